// The claim editor's model of one opened processing summary: the claim files
// the summary names with the byte position of every form page in each, the
// page on screen as fixed-width text slots, a 220-line window of the summary
// text, and the index of the summary's errors against the day's brief error
// file. It also names the working copies that hold the edits until the user
// saves or reprocesses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvix {

// One error of the summary: which claim file (from 0), its 1-based line in
// the summary and its 1-based line in the day's brief error file. The index
// ends with a record of file index -1 and brief line 0.
struct ClaimErrorRecord {
    int32_t fileIndex = 0;
    int32_t summaryLine = 0;
    int32_t briefLine = 0;
};

// The rectangle the claim view stores on every click; nothing else reads it.
struct ClickRectangle {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 1;
    int32_t bottom = 1;
};

class CClaim {
public:
    // A summary window holds 220 lines of at most 100 characters and steps
    // by 140 lines.
    static constexpr int kSummaryWindowLines = 220;
    static constexpr int kSummaryWindowStep = 140;
    static constexpr int kSummarySlotWidth = 101;
    static constexpr int kSummaryWindowBytes = kSummaryWindowLines * kSummarySlotWidth + 1;

    // Reads the lines per page from ub92_db.dat of the program directory.
    CClaim();

    // The click rectangle as 16 bytes (four little-endian 32-bit integers).
    void Serialize(bool storing, std::string& bytes);

    // ---- allocation: each drops its previous block first ----
    void AllocatePageLines(int32_t width);
    void AllocateSummaryWindow(int32_t summaryLineCount);
    void AllocateErrorIndex(int32_t briefLineCount);
    void FreePageLines();
    void FreeSummaryWindow();
    void FreeErrorIndex();

    // ---- claim positions of the current claim file ----
    void BuildClaimOffsets();
    uint32_t GetClaimOffset(int32_t i) const;
    uint32_t GetNextClaimOffset(int32_t i) const { return GetClaimOffset(i + 1); }
    uint32_t GetPreviousClaimOffset(int32_t i) const { return GetClaimOffset(i - 1); }
    int32_t GetLastClaimIndex() const;
    // Bytes from page i to the next page start; 0 for the page that starts
    // last and for a page that shares its offset with a later-sorted one.
    uint32_t GetClaimLength(int32_t i) const;
    // Adds delta to every offset of the current file above page i's.
    void ShiftClaimOffsets(int32_t i, int32_t delta);

    // ---- the page ----
    // Makes the working copy of `path` current and reads page i of `path`
    // (offset 0 for a negative i). False when the file cannot be opened; the
    // page then keeps what it held.
    bool ReadClaim(std::string_view path, int32_t i);
    // Reads and normalises the page at the byte offset of `path`, every slot
    // cleared first. False when the file cannot be opened.
    bool ReadPageAt(std::string_view path, uint32_t offset);
    std::string GetWorkingCopyPath() const { return workingCopyPath_; }
    std::string GetWorkingTempPath() const;
    void SetWorkingCopyPath(std::string path) { workingCopyPath_ = std::move(path); }

    // Slot of 0-based row r (page line r + 1): lineWidth bytes; the text runs
    // to its first terminator, or to the slot's end.
    char* PageLine(int32_t row);
    const char* PageLine(int32_t row) const;
    // The text of row r up to its first terminator, line feed included.
    std::string PageLineText(int32_t row) const;
    bool HasPageLines() const { return !pageLines_.empty(); }

    // ---- summary and errors ----
    void BuildErrorIndex();
    int32_t FindErrorAtSummaryLine(int32_t line) const;
    int32_t GetErrorBriefLine(int32_t n) const;
    int32_t GetErrorSummaryLine(int32_t n) const;
    // -1 for an n outside the index.
    int32_t GetErrorFileIndex(int32_t n) const;
    int32_t GetErrorEnd() const;
    // Makes the window hold the 1-based summary line, reloading it when
    // needed, and returns the slot (1 to 219) the line stands at.
    int32_t PositionSummaryWindow(int32_t line);
    // Loads window k (lines 140k + 1 to 140k + 220) from the summary file.
    void LoadSummaryWindow(int32_t k);
    // The text of 1-based window slot n (summary line 140k + n), or "".
    std::string SummaryWindowLine(int32_t n) const;
    int32_t SummaryWindowIndex() const { return summaryWindowIndex_; }

    // ---- plain state ----
    int32_t summaryLoaded = 0;
    ClickRectangle clickRectangle;
    int32_t pageChanged = 0;
    int32_t editsPending = 0;
    int32_t currentFileIndex = -1;
    int32_t linesPerPage = 0;
    int32_t lineWidth = 0;
    int32_t summaryLineCount = 0;
    int32_t briefLineCount = 0;
    // The all-claims printing iteration: the claim file and its page printed
    // last; the page index goes on to count the printed summary pages.
    int32_t printFileIndex = 0;
    int32_t printPageIndex = -1;
    std::string summaryPath;
    std::string briefPath;
    // Per claim file: its page offsets, in claim-list order.
    std::vector<std::vector<uint32_t>> claimOffsets;
    // Per claim file: the offsets of its claim list, each followed by a blank.
    std::vector<std::string> claimLists;
    std::vector<std::string> claimFiles;

    int32_t FileCount() const { return static_cast<int32_t>(claimLists.size()); }
    const std::vector<ClaimErrorRecord>& ErrorIndex() const { return errorIndex_; }

private:
    const std::vector<uint32_t>* CurrentOffsets() const;

    std::vector<ClaimErrorRecord> errorIndex_;
    std::vector<char> pageLines_;
    std::vector<char> summaryWindow_;
    int32_t summaryWindowIndex_ = 0;
    std::string workingCopyPath_;
};

// The working copy of a claim file: its name with the extension "edi" in the
// "cvx" sub-directory of its directory; a directory that already holds "cvx"
// (with either separator) is kept, so a working copy maps to itself.
std::string MakeWorkingCopyPath(std::string_view claimPath);
// The temporary file that closing the editor removes: the name with the
// extension "tmp", always in the "cvx" sub-directory of the claim's directory.
std::string MakeCloseTempPath(std::string_view claimPath);

// 374 for UB-92 claims (run type 1), else 0.
int32_t GetClaimFieldCount();

} // namespace corvix
