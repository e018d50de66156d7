// Printing from the claim editor without a printer: which pages a job holds
// (the page on screen, every page of every claim file of the summary, the
// summary file), the order they come in, the all-claims iteration that
// leaves the current file and page as they were, and what one page draws in
// high quality or writes as raw text in draft. Both editor panes print
// through PrintEditorPage and stop through ContinuePrintingCheck.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "claims/editor/editor_doc.h"
#include "claims/editor/editor_geometry.h"

namespace corvix {

// What the print-summary dialog chose, 1 or 0 each.
struct PrintChoice {
    int32_t allClaims = 0;
    int32_t activeClaim = 0;
    int32_t summaryFile = 0;
    int32_t highQuality = 0;
};

// The parts of a job already printed.
struct PrintDone {
    int32_t summaryDone = 0;
    int32_t activeDone = 0;
    int32_t allDone = 0;
};

// The printable rectangle of the job in device pixels.
struct PrintArea {
    int32_t width = 0;
    int32_t height = 0;
};

// The font a page asks for: the face is always Courier New with fixed pitch;
// the height is the whole text height of a line, the width the average
// character width.
struct PrintFontRequest {
    int32_t height = 0;
    int32_t width = 0;
    bool operator==(const PrintFontRequest&) const = default;
};

// What the selected font measures: its average character width and its
// text height; a printed line takes the height and 10 pixels.
struct PrintTextMetrics {
    int32_t charWidth = 0;
    int32_t height = 0;
    int32_t Pitch() const { return height + 10; }
};

enum class PrintFontKind { Claim, Summary };

// The claim font: height (H - 100) / (lines per page + 3) - 10, width
// W / (line width + 3).
PrintFontRequest ClaimPrintFont(PrintArea area, int32_t linesPerPage, int32_t lineWidth);
// The summary font: height (H - 100) / 60 - 10, width W / 104.
PrintFontRequest SummaryPrintFont(PrintArea area);

// The grey levels a page uses (red, green and blue alike).
inline constexpr int32_t kPrintWhite = 255;
inline constexpr int32_t kPrintTitleBand = 221;
inline constexpr int32_t kPrintBoxGrey = 85;

// Where a high-quality page is drawn: a printer, a preview or a recorder.
// Coordinates are device pixels from the printable rectangle's corner; a
// text's y is the top of its line.
class PrintCanvas {
public:
    virtual ~PrintCanvas() = default;
    virtual PrintArea Area() const = 0;
    virtual PrintTextMetrics SelectFont(PrintFontKind kind, PrintFontRequest request) = 0;
    virtual int32_t TextWidth(std::string_view text) = 0;
    virtual void FillRect(const EditorRect& rect, int32_t grey) = 0;
    virtual void DrawText(int32_t x, int32_t y, std::string_view text) = 0;
    // A rectangle outlined in one colour on all four sides.
    virtual void DrawBox(const EditorRect& rect, int32_t grey) = 0;
};

// The titles of a printed claim page and of a printed summary page. A
// working copy's ".edi" shows as ".clm", the claim file's own extension.
std::string ClaimPageTitle(int32_t pageNumber, std::string_view path);
std::string SummaryPageTitle(int32_t pageNumber, std::string_view summaryPath);

// The summary's lines per printed page, and the lines the page count
// divides by.
inline constexpr int32_t kSummaryPrintLines = 60;
inline constexpr int32_t kSummaryCountLines = 59;

// Starts a job: the all-claims iteration at its beginning, nothing done.
void BeginPrintJob(CEditorDoc& doc, PrintDone& done);

// The pages of a job: 1 for the active page, otherwise the pages of every
// claim file when all claims are chosen (a changed page is written back
// first; the current file, page and working copy stay as they were), and
// (summary lines / 59) + 1 for the summary.
int32_t CountPrintPages(CEditorDoc& doc, const PrintChoice& choice);

// Prints the next part of the job: the active page, else the next page of
// all claims, else the next summary page. High quality draws on `canvas`;
// draft appends the raw text (CR LF line ends) to `draft`. Sets the done
// flags; repaints `views` after the all-claims iteration moved the page.
void PrintEditorPage(EditorViews* views, CEditorDoc& doc, PrintCanvas* canvas,
                     const PrintChoice& choice, PrintDone& done, std::string& draft);

// Whether another page follows: some chosen part is not done yet.
bool ContinuePrintingCheck(const PrintChoice& choice, const PrintDone& done);

// The print loop of a job of `pageCount` pages: before each page it asks
// ContinuePrintingCheck, calls `startPage` with the page's number (from 1)
// and prints it with PrintEditorPage. Returns the pages printed.
int32_t RunPrintPages(EditorViews* views, CEditorDoc& doc, PrintCanvas* canvas,
                      const PrintChoice& choice, PrintDone& done, int32_t pageCount,
                      std::string& draft, const std::function<void(int32_t)>& startPage);

} // namespace corvix
