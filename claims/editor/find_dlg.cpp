/*
 * Searches the summary file or the claim files for a text, ignoring ASCII case. Find and Find Next
 * both enter Search, which picks the summary or the claims; either search opens its files anew on
 * each call and stops at the first match. That match is stored in the continuation fields, from
 * which Find Next resumes, and a new search text or dialog initialisation resets them. In the
 * claims, FilterLine blanks the columns that must not match and FieldAt turns a hit into a form
 * record, which the document then shows.
 */
#include "claims/editor/find_dlg.h"

#include <algorithm>
#include <new>

#include "claims/shell/main_frame_host.h"
#include "claims/shell/shell_state.h"
#include "platform/fs/textfile.h"
#include "platform/prompt/prompt.h"
#include "platform/text/text.h"

namespace corvix {

namespace {

using platform::prompt::Buttons;
using platform::prompt::Icon;

// A summary line is read at most this long.
constexpr size_t kSummaryReadChars = 100;

constexpr const char* kNoMemory =
    "Could not allocate memory for buf or buf2  in CFindDlg::OnFind().";

// The line up to its first NUL byte, upper-cased: lines compare as the
// C strings they are in the files.
std::string UpperLine(const std::string& line) {
    // Without a NUL, find gives npos and substr keeps the whole line.
    return platform::text::UpperAscii(std::string_view(line).substr(0, line.find('\0')));
}

// The first occurrence of the text at or after column `from`.
size_t FindFrom(const std::string& line, std::string_view text, size_t from) {
    // A stored column can lie past the end of the line, for instance when FilterLine returned an
    // empty one; that counts as no match.
    if (from > line.size()) return std::string::npos;
    return line.find(text, from);
}

} // namespace

CFindDlg::CFindDlg(CEditorDoc& doc, FindPanes* panes) : doc_(doc), panes_(panes) {}

// labelLine uses -1 for "no match outside a field", because 0 is a real line number.
void CFindDlg::ClearContinuation() {
    summaryColumn = 0;
    summaryLine = 0;
    fileIndex = 0;
    pageIndex = 0;
    visitedUpTo = 0;
    labelLine = -1;
    labelColumn = 0;
}

void CFindDlg::OnInitDialog() {
    ChooseClaims();
    fieldNames.assign(1, kAllFieldsEntry);
    if (Shell().runType == kRunUb92) {
        for (int32_t i = 0; i < kFindRecordCount; ++i) {
            const FormFieldSpec* spec = doc_.GetFieldSpec(i);
            if (spec != nullptr && !spec->name.empty()) fieldNames.push_back(spec->name);
        }
    }
    std::sort(fieldNames.begin(), fieldNames.end(), [](const std::string& a, const std::string& b) {
        return platform::text::CompareNoCase(a, b) < 0;
    });
    // The preselected entry is the one that sorts first, so it is read only after the sort.
    fieldText = fieldNames.front();
    ClearContinuation();
    doc_.foundField = 0;
}

// Setting the same text again keeps the position, so Find Next still goes on from the last match.
void CFindDlg::SetSearchText(std::string_view text) {
    if (text == searchText) return;
    searchText = std::string(text);
    ClearContinuation();
    doc_.foundField = 0;
}

// 0 marks the chosen side and -1 the other. Switching leaves the continuation alone, and as
// summary and claims keep theirs in separate fields, each side retains its own place.
void CFindDlg::ChooseSummary() {
    summaryChoice = 0;
    claimsChoice = -1;
}

void CFindDlg::ChooseClaims() {
    claimsChoice = 0;
    summaryChoice = -1;
}

void CFindDlg::OnFind() {
    Search(false);
}

void CFindDlg::OnFindNext() {
    Search(true);
}

// Removes both highlights but not the continuation fields.
void CFindDlg::OnCancel() {
    doc_.foundField = 0;
    if (panes_ != nullptr) panes_->SetSearchMark(-1, -1, 0);
    SetMessage("");
}

void CFindDlg::SetMessage(std::string_view text) const {
    if (MainFrameHost* host = TheMainFrameHost()) host->SetMessageText(text);
}

void CFindDlg::Search(bool next) {
    SetMessage("");
    // The text as the files would hold it: a C string.
    const std::string text =
        platform::text::UpperAscii(std::string_view(searchText).substr(0, searchText.find('\0')));
    // An empty text would "match" at the start of every line without ever
    // moving on.
    if (text.empty()) return;
    try {
        if (summaryChoice == 0)
            SearchSummary(next, text);
        else
            SearchClaims(next, text);
    } catch (const std::bad_alloc&) {
        ShellPrompter().Ask(kNoMemory, "", Buttons::Ok, Icon::Warning);
    }
}

// ---- the summary ---------------------------------------------------------------------------

void CFindDlg::SearchSummary(bool next, std::string_view text) {
    const CClaim* claim = doc_.Claim();
    if (claim == nullptr) return;
    platform::fs::TextFile file;
    if (!file.Open(claim->summaryPath, "r")) {
        ShellPrompter().Ask("Could not open file: " + claim->summaryPath, "", Buttons::Ok,
                            Icon::Warning);
        return;
    }
    std::string line;
    // n counts the reads from the start of the file, so summaryLine is comparable only while the
    // read length stays the same.
    for (int32_t n = 0; file.Gets(line, kSummaryReadChars + 1); ++n) {
        if (next && n < summaryLine) continue;
        // On the line of the last match the search goes on after it; the
        // columns before are never searched again, so the search always
        // moves forward.
        const size_t from = next && n == summaryLine ? static_cast<size_t>(summaryColumn) : 0;
        const size_t at = FindFrom(UpperLine(line), text, from);
        if (at == std::string::npos) continue;
        const auto column = static_cast<int32_t>(at);
        const auto length = static_cast<int32_t>(text.size());
        summaryLine = n;
        // The column just after the match: a 3-character text found at column 5 stores 8, and Find
        // Next starts there on the same line.
        summaryColumn = column + length;
        if (panes_ != nullptr) {
            panes_->SetSearchMark(column, n, length);
            // The flag is up only during this repaint, so later ones do not see it.
            doc_.scrollToHighlight = 1;
            panes_->RepaintSummary();
            doc_.scrollToHighlight = 0;
        }
        return;
    }
    // The stored position stays, so another Find Next reports the end again instead of wrapping
    // round.
    SetMessage(kEndOfFileText);
}

// ---- the claims --------------------------------------------------------------------------------

std::string CFindDlg::FilterLine(const std::string& line, int32_t pageLine, int32_t visited) const {
    const bool filtered = !fieldText.empty() && fieldText != kAllFieldsEntry;
    std::string out = line;
    auto blank = [&out](const FormFieldSpec& spec) {
        for (int32_t j = spec.column; j < spec.column + spec.length; ++j)
            if (j >= 0 && static_cast<size_t>(j) < out.size()) out[static_cast<size_t>(j)] = ' ';
    };
    if (filtered) {
        // Only the columns of the fields whose names hold the text stay;
        // a line without such a field has nothing to search.
        const std::string name = platform::text::UpperAscii(fieldText);
        out.assign(line.size(), ' ');
        bool any = false;
        for (int32_t i = 0; i < kFindRecordCount; ++i) {
            const FormFieldSpec* spec = doc_.GetFieldSpec(i);
            if (spec == nullptr || spec->line != pageLine ||
                !platform::text::Contains(spec->name, name))
                continue;
            any = true;
            for (int32_t j = spec->column; j < spec->column + spec->length; ++j)
                if (j >= 0 && static_cast<size_t>(j) < line.size())
                    out[static_cast<size_t>(j)] = line[static_cast<size_t>(j)];
        }
        if (!any) return {};
    }
    // Blanks the records already reported: with visited 12, records 0 to 12 on this page line can
    // no longer match, while text outside them can.
    for (int32_t i = 0; i <= visited && i < kFindRecordCount; ++i) {
        const FormFieldSpec* spec = doc_.GetFieldSpec(i);
        if (spec != nullptr && spec->line == pageLine) blank(*spec);
    }
    return out;
}

// Returns the highest matching record from `from` on, with the column after the field counted as
// inside: a field at column 10 of length 5 takes 10 to 15. Since 0 means none, record 0 is never
// reported as a field.
int32_t CFindDlg::FieldAt(int32_t pageLine, int32_t column, int32_t from) const {
    int32_t found = 0;
    for (int32_t i = std::max(from, 0); i < kFindRecordCount; ++i) {
        const FormFieldSpec* spec = doc_.GetFieldSpec(i);
        if (spec != nullptr && spec->line == pageLine && spec->column <= column &&
            column <= spec->column + spec->length)
            found = i;
    }
    return found;
}

void CFindDlg::SearchClaims(bool next, std::string_view text) {
    const CClaim* claim = doc_.Claim();
    if (claim == nullptr) return;
    const int32_t perPage = claim->linesPerPage;
    const int32_t width = claim->lineWidth;
    // perPage is a divisor below, so zero must not get past here.
    if (perPage <= 0 || width < 2) {
        SetMessage(kEndOfClaimsText);
        return;
    }
    const int32_t first = next ? std::max(fileIndex, 0) : 0;
    for (int32_t f = first; f < claim->FileCount(); ++f) {
        platform::fs::TextFile file;
        // The claim file itself; one that cannot be opened is passed over.
        if (static_cast<size_t>(f) >= claim->claimFiles.size() ||
            static_cast<size_t>(f) >= claim->claimOffsets.size() ||
            !file.Open(claim->claimFiles[static_cast<size_t>(f)], "r"))
            continue;
        // The stored position applies only to the file of the last match; later files are searched
        // from their first page.
        const bool lastFile = next && f == fileIndex;
        const int32_t pages =
            static_cast<int32_t>(claim->claimOffsets[static_cast<size_t>(f)].size());
        std::string line;
        for (int32_t n = 0; file.Gets(line, static_cast<size_t>(width)); ++n) {
            const int32_t page = n / perPage;
            if (lastFile && page < pageIndex) continue;
            // A page the claim list does not hold cannot be shown.
            if (page >= pages) break;
            const bool lastPage = lastFile && page == pageIndex;
            // After a match outside any field, the lines above it are skipped. After a field match
            // labelLine is -1, and the page is searched from its top with the reported records
            // blanked.
            if (lastPage && labelLine >= 0 && n < labelLine) continue;
            const int32_t pageLine = n % perPage + 1;
            const std::string searched =
                FilterLine(UpperLine(line), pageLine, lastPage ? visitedUpTo : -1);
            const size_t from = lastPage && n == labelLine ? static_cast<size_t>(labelColumn) : 0;
            const size_t at = FindFrom(searched, text, from);
            if (at == std::string::npos) continue;

            const auto column = static_cast<int32_t>(at);
            // On the page of the last match only records after visitedUpTo qualify, so visitedUpTo
            // rises with each field match there and Find Next cannot report the same record twice
            // in a row.
            const int32_t found = FieldAt(pageLine, column, lastPage ? visitedUpTo + 1 : 0);
            if (found > 0) {
                visitedUpTo = found;
                labelLine = -1;
            } else {
                // No field holds the match: Find Next goes on after it.
                if (!lastPage) visitedUpTo = 0;
                labelLine = n;
                labelColumn = column + static_cast<int32_t>(text.size());
            }
            fileIndex = f;
            pageIndex = page;
            doc_.ShowFoundPage(f, page);
            // Set after ShowFoundPage, which leaves no field selected, and before the repaint,
            // which needs it to invert the field.
            doc_.foundField = found;
            doc_.scrollToHighlight = 1;
            if (panes_ != nullptr) panes_->RepaintClaim();
            doc_.scrollToHighlight = 0;
            return;
        }
    }
    SetMessage(kEndOfClaimsText);
}

} // namespace corvix
