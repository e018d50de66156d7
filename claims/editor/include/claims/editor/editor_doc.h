// The claim editor's document, without its windows: it opens a processing
// summary with the day's brief error file and the claim files it names,
// makes a working copy of every claim file, writes the page on screen back
// into its working copy, saves the working copies over the claim files or
// moves them there for reprocessing, and removes them when the editor
// closes. It also carries the navigation commands that step through the
// pages and the reported errors.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "claims/editor/claim.h"
#include "claims/input/ub92_form_database.h"
#include "claims/shell/main_frame_host.h"

namespace corvix {

// The font of both editor panes as a plain record; the views make a real
// font of it.
struct EditorFont {
    std::string face = "Courier New";
    int32_t height = 16;
    int32_t weight = 400;
    bool fixedPitch = true;
    int32_t charset = 0; // ANSI
};

// What the document asks of its views.
class EditorViews {
public:
    virtual ~EditorViews() = default;
    // The claim view forgets its selected field (-1).
    virtual void ClearSelectedField() = 0;
    // Every view of the document repaints now.
    virtual void RepaintAll() = 0;
};

// The error display states besides a selected error's claim number.
inline constexpr int32_t kNextErrorNotFound = -1;
inline constexpr int32_t kPreviousErrorNotFound = -2;
inline constexpr int32_t kErrorNotFound = -3;

class CEditorDoc {
public:
    // How the move back waits between its retries; by default 500 ms of the
    // message pump.
    using RetryWait = std::function<void()>;

    CEditorDoc();
    ~CEditorDoc();
    CEditorDoc(const CEditorDoc&) = delete;
    CEditorDoc& operator=(const CEditorDoc&) = delete;

    bool OnNewDocument();
    // Opens the summary at `path` (Fix Claims, File Open); false refuses it,
    // after the box that says so, and leaves no claim files.
    bool OnOpenDocument(std::string_view path);
    // Close: false when the user keeps the editor open.
    bool OnCloseDocument();
    bool IsClosed() const { return closed_; }

    // ---- the form ----
    int32_t GetFieldNumber(int32_t i) const;
    int32_t GetFieldLine(int32_t i) const;
    int32_t GetFieldColumn(int32_t i) const;
    int32_t GetFieldLength(int32_t i) const;
    const FormFieldSpec* GetFieldSpec(int32_t i) const;

    // ---- commands and operations ----
    // Save Claims. False when something the user asked for was not written:
    // a claim file changed since its working copy was made (nothing is
    // written then), or a file could not be saved; a box says which.
    bool OnSaveClaims();
    // Find reaches the document and does nothing here.
    void OnFind() {}
    // Shows page `page` of claim file `file` where the find dialog found its
    // text: a changed page is written back first, the page is read from the
    // file's working copy, no error and no field stay selected, and the
    // claim navigation flags follow the new page.
    void ShowFoundPage(int32_t file, int32_t page);
    // The form record the find dialog found last in the claims, which the
    // claim view inverts; 0 none.
    int32_t foundField = 0;
    bool OpenClaimFile(std::string_view claimPath);
    bool CountBriefLines(std::string_view briefPath);
    void WriteBackClaim();
    // Moves every working copy over its claim file. Moves nothing, keeps the
    // working copies and shows a box naming the file when a claim file
    // changed since its working copy was made (false); false too when a
    // move was given up.
    bool MoveWorkingCopiesBack();
    void ApplyBriefErrorLine(int32_t pageIndex, std::string_view briefLine);
    void SetCurrentPage(int32_t i) { currentPage = i; }
    std::string GetSummaryPath() const { return pathName_; }
    // The working copy of claim file `index`.
    std::string WorkingCopyOf(size_t index) const;

    // ---- navigation ----
    void OnPreviousClaim();
    void OnNextClaim();
    void OnGoToPreviousError();
    void OnGoToNextError();
    // A click on the summary pane at summary line `line` (1-based; none when
    // the pane's font has no metrics): selects the error whose block holds
    // the line and shows its page, or sets "Error not found!", sets the
    // navigation flags and repaints every view.
    void OnSummaryClick(std::optional<int32_t> line);
    // The model side of Reprocess: writes a changed page back, moves the
    // working copies over the claim files, clears the edits-pending mark and
    // closes the document without asking. The caller then ends the window
    // and starts the run. False, with the document still open and nothing
    // moved, when a claim file changed since its working copy was made: the
    // run must not start then.
    bool PrepareReprocess();

    // The main window's navigation flags, or the document's own without one.
    NavigationFlags& Flags();

    void SetViews(EditorViews* views) { views_ = views; }
    void SetRetryWait(RetryWait wait) { retryWait_ = std::move(wait); }

    CClaim* Claim() { return claim_.get(); }
    const CClaim* Claim() const { return claim_.get(); }

    // ---- plain state ----
    int32_t scrollToHighlight = 0;
    // Positive: the claim number of the selected error; or one of the
    // not-found states above; 0 none.
    int32_t errorDisplayState = 0;
    int32_t hasClaim = 0;
    int32_t currentError = 0;
    int32_t currentPage = 0;
    EditorFont font;
    std::string errorBox;
    int32_t errorLine = 0;
    int32_t errorPage = 0;

private:
    // What a claim file was when its working copy was made from it.
    struct ClaimFileStamp {
        int64_t size = -1;
        int64_t modifiedSeconds = 0;
        int64_t modifiedNanoseconds = 0;
        uint32_t crc = 0;
        int64_t bytes = 0;
    };
    enum class MoveResult { kMoved, kRefused, kGivenUp };
    // MoveWorkingCopiesBack: kRefused when a claim file changed (nothing
    // moved), kGivenUp when the user gave a failed move up.
    MoveResult MoveBack();
    bool Load(const std::string& summaryPath, const std::string& lowerPath);
    // Reads every claim file and makes its working copy; false, after a box
    // naming the file and the cause, when a claim file cannot be read (no
    // working copy is made then).
    bool MakeWorkingCopies();
    // The first claim file that differs from its stamp (changed, grown,
    // replaced or gone), shown in a box; empty when none does.
    std::string FindChangedClaimFile();
    // Stamps claim file `index` from its current status and `contents`.
    void StampClaimFile(size_t index, std::string_view contents);
    void RemoveWorkingCopies();
    void Repaint(bool scroll);
    void SetClaimFlags();
    // Shows error n (1-based): its page, summary line and selected field.
    bool ShowError(int32_t n);
    bool ReadPage(uint32_t offset);

    std::unique_ptr<CClaim> claim_;
    std::unique_ptr<Ub92FormDatabase> form_;
    std::vector<std::string> workingCopies_;
    std::vector<ClaimFileStamp> stamps_;
    std::string pathName_;
    EditorViews* views_ = nullptr;
    RetryWait retryWait_;
    NavigationFlags ownFlags_;
    bool closed_ = false;
};

// Writes the edit box's text into page line `line` (1-based) of the claim
// for a field at `column` (0-based) of `length` characters: a short line is
// padded up to the field, the field takes the text (at most `length`
// characters) padded with blanks, and a line that ended inside the field
// ends right after the text. Sets the claim's edits-pending and
// page-changed flags.
void ApplyFieldText(CClaim& claim, int32_t line, int32_t column, int32_t length,
                    std::string_view text);

} // namespace corvix
