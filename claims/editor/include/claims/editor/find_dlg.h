// The claim editor's Find dialog without its window: it looks for a text in
// the opened summary or in the claim files themselves (never in the working
// copies, so text typed but not saved is not found), in all fields or only
// in the fields whose names hold the chosen text. Every comparison ignores
// the case of ASCII letters and works on the files' bytes. A match in the
// summary is marked in the summary pane; a match in a claim file opens its
// page with the field that holds it inverted. The search never wraps: at the
// end it says so, and the next Find Next starts from the last match again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "claims/editor/editor_doc.h"

namespace corvix {

// The dialog's control ids.
enum FindDlgControl : int {
    kFindFirstButton = 1083,
    kFindNextButton = 1094,
    kFindTextEdit = 1084,
    kLookInSummaryRadio = 1091,
    kLookInClaimsRadio = 1088,
    kFindFieldCombo = 1090,
};

// The combo box's first entry: no field filter.
inline constexpr const char* kAllFieldsEntry = "- ALL FIELDS -";
inline constexpr const char* kEndOfFileText = "Reached the end of file.";
inline constexpr const char* kEndOfClaimsText = "Reached the end of all claims.";

// Only the form records 0 to 227 take part in the search.
inline constexpr int32_t kFindRecordCount = 228;

// What the dialog asks of the editor's panes.
class FindPanes {
public:
    virtual ~FindPanes() = default;
    // The summary pane's search mark; column -1 and line -1 clear it.
    virtual void SetSearchMark(int32_t column, int32_t line, int32_t length) = 0;
    // The pane repaints now; the document's scroll-to-highlight flag says
    // whether it scrolls to what it highlights.
    virtual void RepaintSummary() = 0;
    virtual void RepaintClaim() = 0;
};

class CFindDlg {
public:
    // The document supplies the form and the claim; the panes may be null
    // (nothing is marked or repainted then).
    CFindDlg(CEditorDoc& doc, FindPanes* panes);

    // Selects the claims choice, fills the field list with "- ALL FIELDS -"
    // and the non-empty names of records 0 to 227, sorted, chooses
    // "- ALL FIELDS -" and clears the continuation state and the found
    // field.
    void OnInitDialog();

    // The edit control's text changed: a different text clears the
    // continuation state and the found field, so Find Next starts over.
    void SetSearchText(std::string_view text);
    // The radio buttons: selecting one deselects the other.
    void ChooseSummary();
    void ChooseClaims();
    bool SummaryChosen() const { return summaryChoice == 0; }

    // Find First and Find Next.
    void OnFind();
    void OnFindNext();
    // Clears the found field, the summary pane's search mark and the
    // message pane. The view hides the dialog.
    void OnCancel();

    // The found field: the form record of the last match in the claims; 0
    // none (also for a match that no field holds).
    int32_t FoundField() const { return doc_.foundField; }

    // ---- the dialog's values ----
    std::string searchText;
    // The combo box's text: a field name, part of one, or "- ALL FIELDS -".
    std::string fieldText = kAllFieldsEntry;
    // 0 when the radio button is selected, -1 when not.
    int32_t claimsChoice = 0;
    int32_t summaryChoice = -1;
    // The combo box's list, as OnInitDialog fills it.
    std::vector<std::string> fieldNames;

    // ---- continuation ----
    // The column just after the last summary match and its line (from 0).
    int32_t summaryColumn = 0;
    int32_t summaryLine = 0;
    // The claim file and page of the last claim match.
    int32_t fileIndex = 0;
    int32_t pageIndex = 0;
    // On that page, the records 0 up to this one were visited already.
    int32_t visitedUpTo = 0;
    // After a match that no field holds: its line in the claim file (from
    // 0) and the column just after it, where Find Next goes on; -1 none.
    int32_t labelLine = -1;
    int32_t labelColumn = 0;

    void ClearContinuation();

private:
    void Search(bool next);
    void SearchSummary(bool next, std::string_view text);
    void SearchClaims(bool next, std::string_view text);
    // The line as the field filter and the visited records leave it: ""
    // when the filter keeps nothing of it.
    std::string FilterLine(const std::string& line, int32_t pageLine, int32_t visitedUpTo) const;
    // The last record from `from` to 227 on the page line whose columns,
    // its end included, hold the column; 0 when none.
    int32_t FieldAt(int32_t pageLine, int32_t column, int32_t from) const;
    void SetMessage(std::string_view text) const;

    CEditorDoc& doc_;
    FindPanes* panes_;
};

} // namespace corvix
