/*
 * Prints claim pages and the summary, either drawn on a canvas in high quality or appended as raw
 * text to a draft string. A job begins with BeginPrintJob, gets its length from CountPrintPages
 * and runs through RunPrintPages, which calls PrintEditorPage until the count is reached or the
 * chosen parts are done. The active page comes first, then all claims, then the summary. The claim
 * itself holds the print position, and the claim and summary passes share its printPageIndex, so
 * they cannot be interleaved. High-quality printing of all claims loads each page into the
 * document and then puts the earlier page back.
 */
#include "claims/editor/editor_print.h"

#include <cstdio>
#include <cstdlib>

#include "claims/shell/shell_state.h"
#include "platform/fs/textfile.h"
#include "platform/text/sized_text.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

using platform::fs::TextFile;

// Claim lines and skipped summary lines are read as the page reader reads
// them; summary lines are printed up to 100 characters each, the rest of a
// longer line coming as a line of its own.
constexpr size_t kLineRead = 999;
constexpr size_t kSummaryLineRead = 101;
// A summary line lower than this above the printable bottom goes on afresh.
constexpr int32_t kSummaryBottomMargin = 50;
// Printed lines start this far below the top, under the title.
constexpr int32_t kPrintTopMargin = 100;

// Gives -1 both for a file index out of range and for a file without pages, which makes
// PrintNextClaimPage move on to the next file.
int32_t LastPageOf(const CClaim& claim, int32_t file) {
    if (file < 0 || file >= static_cast<int32_t>(claim.claimOffsets.size())) return -1;
    return static_cast<int32_t>(claim.claimOffsets[static_cast<size_t>(file)].size()) - 1;
}

// The title centred at the top on a light grey band as wide as its text and
// as high as the font.
void DrawTitle(PrintCanvas& canvas, const std::string& title, const PrintTextMetrics& m) {
    const int32_t width = canvas.TextWidth(title);
    const int32_t x = (canvas.Area().width - width) / 2;
    canvas.FillRect({x, 0, x + width, m.height}, kPrintTitleBand);
    canvas.DrawText(x, 0, title);
}

void FillPage(PrintCanvas& canvas) {
    const PrintArea area = canvas.Area();
    canvas.FillRect({0, 0, area.width, area.height}, kPrintWhite);
}

// The page in memory as the claim view shows it: the words of every line,
// then every field's box.
void DrawClaimPage(PrintCanvas& canvas, const CEditorDoc& doc, const std::string& title) {
    const CClaim& claim = *doc.Claim();
    const PrintTextMetrics m = canvas.SelectFont(
        PrintFontKind::Claim, ClaimPrintFont(canvas.Area(), claim.linesPerPage, claim.lineWidth));
    const int32_t p = m.Pitch();
    FillPage(canvas);
    DrawTitle(canvas, title, m);
    for (int32_t row = 0; row < claim.linesPerPage; ++row) {
        const int32_t y = p * (row + 1) + kPrintTopMargin;
        // Drawing each word at its own column keeps the columns aligned even if the font's
        // characters are not all charWidth wide.
        for (const LineWord& word : SplitWords(claim.PageLineText(row)))
            canvas.DrawText(word.column * m.charWidth, y, word.text);
    }
    const int32_t count = GetClaimFieldCount();
    for (int32_t i = 0; i <= count; ++i) {
        const FormFieldSpec* field = doc.GetFieldSpec(i);
        if (field == nullptr) break;
        if (field->length <= 0) continue;
        const int32_t x = field->column * m.charWidth;
        const int32_t y = p * field->line + kPrintTopMargin - 1;
        canvas.DrawBox({x, y, x + field->length * m.charWidth, y + p}, kPrintBoxGrey);
    }
}

// Raw text as a file opened in text mode writes it: each line feed becomes
// CR LF, as a printer fed raw text expects.
void AppendText(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
}

// Reads and drops `count` lines of up to 998 characters; false at the end.
bool SkipLines(TextFile& file, int64_t count) {
    std::string line;
    for (int64_t i = 0; i < count; ++i)
        if (!file.Gets(line, kLineRead)) return false;
    return true;
}

// What is needed to return to the page on screen. It holds its own copy of the path, because
// opening another file changes the claim's state.
struct CurrentPage {
    int32_t file = 0;
    int32_t page = 0;
    std::string copy;
};

CurrentPage TakeCurrentPage(const CEditorDoc& doc) {
    const CClaim& claim = *doc.Claim();
    return {claim.currentFileIndex, doc.currentPage, claim.GetWorkingCopyPath()};
}

// Opens claim file `file` as the current one, reading its page 0.
bool OpenAsCurrent(CEditorDoc& doc, int32_t file) {
    CClaim& claim = *doc.Claim();
    if (file < 0 || file >= static_cast<int32_t>(claim.claimFiles.size())) return false;
    // The index is changed before the file is opened and stays changed if opening fails, so
    // callers must restore the earlier page even after a false result.
    claim.currentFileIndex = file;
    return doc.OpenClaimFile(claim.claimFiles[static_cast<size_t>(file)]);
}

// Reopening the file reads its page 0, so the page number is set again and the page read from the
// saved working copy. The copy's path is put back last, so it ends as saved whatever the earlier
// calls did to it.
void RestoreCurrentPage(CEditorDoc& doc, const CurrentPage& was) {
    CClaim& claim = *doc.Claim();
    OpenAsCurrent(doc, was.file);
    claim.currentFileIndex = was.file;
    doc.currentPage = was.page;
    claim.ReadClaim(was.copy, was.page);
    claim.SetWorkingCopyPath(was.copy);
}

// Prints the page from memory, so it includes edits not yet written back. The caller marks this
// part done even when nothing could be drawn, which keeps the job from repeating it.
void PrintActivePage(CEditorDoc& doc, PrintCanvas* canvas, const PrintChoice& choice,
                     std::string& draft) {
    const CClaim& claim = *doc.Claim();
    if (choice.highQuality) {
        if (canvas == nullptr || doc.GetSummaryPath().empty()) return;
        DrawClaimPage(*canvas, doc,
                      ClaimPageTitle(doc.currentPage + 1, claim.GetWorkingCopyPath()));
        return;
    }
    for (int32_t row = 0; row < claim.linesPerPage; ++row)
        AppendText(draft, claim.PageLineText(row));
}

void PrintNextClaimPage(EditorViews* views, CEditorDoc& doc, PrintCanvas* canvas,
                        const PrintChoice& choice, PrintDone& done, std::string& draft) {
    CClaim& claim = *doc.Claim();
    // Moves on before printing, so the position names the page last printed and a job has to start
    // at -1. Two files of 3 and 2 pages go through (0,0), (0,1), (0,2), (1,0) and (1,1).
    if (claim.printPageIndex < LastPageOf(claim, claim.printFileIndex)) {
        ++claim.printPageIndex;
    } else if (claim.printFileIndex + 1 < claim.FileCount()) {
        ++claim.printFileIndex;
        claim.printPageIndex = 0;
    } else {
        done.allDone = 1;
        return;
    }
    const int32_t file = claim.printFileIndex;
    const int32_t page = claim.printPageIndex;
    const std::string copy = doc.WorkingCopyOf(static_cast<size_t>(file));

    if (choice.highQuality) {
        // DrawClaimPage draws what the document holds, so the page must be loaded there first. The
        // page on screen has to be noted before OpenAsCurrent changes the index.
        const CurrentPage was = TakeCurrentPage(doc);
        if (canvas != nullptr && OpenAsCurrent(doc, file) && claim.ReadClaim(copy, page))
            DrawClaimPage(*canvas, doc, ClaimPageTitle(page + 1, claim.GetWorkingCopyPath()));
        // This runs even if opening or reading failed, since the document may have been changed by
        // then. The views are repainted afterwards to show the restored page.
        RestoreCurrentPage(doc, was);
        if (views != nullptr) views->RepaintAll();
    } else {
        // The working copy holds the edits of this session, as on screen.
        TextFile in;
        // Each page takes up linesPerPage lines of the copy, so with 60 lines page 2 starts after
        // 120. This path leaves the document alone and needs no restore.
        if (in.Open(copy, "r") && SkipLines(in, static_cast<int64_t>(claim.linesPerPage) * page)) {
            std::string line;
            for (int32_t i = 0; i < claim.linesPerPage && in.Gets(line, kLineRead); ++i) {
                // A form feed sent to the printer would eject the sheet in the middle of the page.
                for (char& c : line)
                    if (c == '\f') c = ' ';
                AppendText(draft, line);
            }
        }
    }
    // Marking the end together with the last page spares the job a further call that would print
    // nothing. The index goes back to -1 because the summary pass takes its next page from the
    // same field.
    if (file == claim.FileCount() - 1 && page >= LastPageOf(claim, file)) {
        claim.printPageIndex = -1;
        done.allDone = 1;
    }
}

// Prints the summary page after printPageIndex, skipping the lines of the pages before it. If the
// file cannot be opened, summaryDone stays unset and the page count in RunPrintPages ends the job.
void PrintSummaryPage(CEditorDoc& doc, PrintCanvas* canvas, const PrintChoice& choice,
                      PrintDone& done, std::string& draft) {
    CClaim& claim = *doc.Claim();
    const int32_t k = claim.printPageIndex + 1;
    const int64_t skip = static_cast<int64_t>(kSummaryPrintLines) * k;
    if (choice.highQuality) {
        if (canvas != nullptr && !doc.GetSummaryPath().empty() && claim.summaryLoaded) {
            const PrintTextMetrics m =
                canvas->SelectFont(PrintFontKind::Summary, SummaryPrintFont(canvas->Area()));
            const int32_t p = m.Pitch();
            const int32_t bottom = canvas->Area().height - kSummaryBottomMargin;
            FillPage(*canvas);
            DrawTitle(*canvas, SummaryPageTitle(k + 1, claim.summaryPath), m);
            TextFile in;
            if (in.Open(claim.summaryPath, "r")) {
                if (!SkipLines(in, skip)) done.summaryDone = 1;
                std::string line;
                // Starting at 1 leaves one line free between the title and the text.
                int32_t n = 1;
                int32_t sheetNumber = 1;
                for (int32_t i = 0; !done.summaryDone && i < kSummaryPrintLines; ++i, ++n) {
                    if (!in.Gets(line, kSummaryLineRead)) {
                        done.summaryDone = 1;
                        break;
                    }
                    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                        line.pop_back();
                    if (p * n + kPrintTopMargin > bottom) {
                        // A line below the bottom margin goes to the top of
                        // the same sheet, into the free line under the
                        // title; the new title's band covers the old title.
                        DrawTitle(*canvas, SummaryPageTitle(++sheetNumber, claim.summaryPath), m);
                        n = 0;
                    }
                    canvas->DrawText(0, p * n + kPrintTopMargin, line);
                }
            }
        }
    } else {
        TextFile in;
        if (in.Open(claim.summaryPath, "r")) {
            std::string line;
            bool more = SkipLines(in, skip);
            for (int32_t i = 0; more && i < kSummaryPrintLines; ++i) {
                more = in.Gets(line, kLineRead);
                if (more) AppendText(draft, line);
            }
            // The end is noticed when a read fails, so a summary that ends exactly with a page is
            // marked done by the next call, which appends nothing.
            if (!more) done.summaryDone = 1;
        }
    }
    ++claim.printPageIndex;
}

} // namespace

// Takes off the 100 units of top margin and allows three spare lines and columns. An area 3100
// high and 2000 wide with 57 lines of 77 characters gives 3000 / 60 - 10 = 40 and 2000 / 80 = 25.
PrintFontRequest ClaimPrintFont(PrintArea area, int32_t linesPerPage, int32_t lineWidth) {
    return {(area.height - 100) / (linesPerPage + 3) - 10, area.width / (lineWidth + 3)};
}

// Sized for a fixed 60 lines and 104 columns, so the 100 characters of a printed summary line
// leave room to spare.
PrintFontRequest SummaryPrintFont(PrintArea area) {
    return {(area.height - 100) / 60 - 10, area.width / 104};
}

std::string ClaimPageTitle(int32_t pageNumber, std::string_view path) {
    std::string shown(path);
    // The length test comes first because size() - 4 would wrap round for a shorter path and make
    // substr throw. A path ending in .edi, in any case, is shown with .clm.
    if (shown.size() >= 4 &&
        platform::text::EqualsNoCase(std::string_view(shown).substr(shown.size() - 4), ".edi"))
        shown.replace(shown.size() - 4, 4, ".clm");
    return platform::text::Format("*** Claim #%ld in File '%s' ***", static_cast<long>(pageNumber),
                                  shown.c_str());
}

std::string SummaryPageTitle(int32_t pageNumber, std::string_view summaryPath) {
    return platform::text::Format("*** Page %ld of File '%s' ***", static_cast<long>(pageNumber),
                                  std::string(summaryPath).c_str());
}

// Call this before the first page of each job. The page index starts at -1 because both passes
// step forward from the page last printed.
void BeginPrintJob(CEditorDoc& doc, PrintDone& done) {
    done = PrintDone{};
    if (CClaim* claim = doc.Claim()) {
        claim->printFileIndex = 0;
        claim->printPageIndex = -1;
    }
}

// This does more than count: for all claims it opens each file in turn as the current one and then
// restores the page on screen.
int32_t CountPrintPages(CEditorDoc& doc, const PrintChoice& choice) {
    CClaim* claim = doc.Claim();
    if (claim == nullptr) return 0;
    int32_t count = 0;
    if (choice.activeClaim) {
        count = 1;
    } else if (choice.allClaims) {
        // Edits must be written back first, because opening the other files replaces the page in
        // memory and the restore reads it from the working copy.
        if (claim->pageChanged == 1) doc.WriteBackClaim();
        const CurrentPage was = TakeCurrentPage(doc);
        for (int32_t f = 0; f < claim->FileCount(); ++f) {
            OpenAsCurrent(doc, f);
            count += claim->GetLastClaimIndex() + 1;
        }
        RestoreCurrentPage(doc, was);
    }
    // The division rounds down and one is added, so even an empty summary counts as one page.
    if (choice.summaryFile) count += claim->summaryLineCount / kSummaryCountLines + 1;
    return count;
}

// Each call advances one part, the first chosen one not yet done, so a page never mixes claims
// with the summary.
void PrintEditorPage(EditorViews* views, CEditorDoc& doc, PrintCanvas* canvas,
                     const PrintChoice& choice, PrintDone& done, std::string& draft) {
    if (doc.Claim() == nullptr) return;
    if (choice.activeClaim && !done.activeDone) {
        PrintActivePage(doc, canvas, choice, draft);
        done.activeDone = 1;
    } else if (choice.allClaims && !done.allDone) {
        PrintNextClaimPage(views, doc, canvas, choice, done, draft);
    } else if (choice.summaryFile && !done.summaryDone) {
        PrintSummaryPage(doc, canvas, choice, done, draft);
    }
}

// A part that was not chosen cannot hold the job open, even though its done flag stays unset.
bool ContinuePrintingCheck(const PrintChoice& choice, const PrintDone& done) {
    return (choice.activeClaim && !done.activeDone) || (choice.allClaims && !done.allDone) ||
           (choice.summaryFile && !done.summaryDone);
}

// Two limits end the loop: the page count stops a part that never reports its end, and the check
// stops a count that was too high. startPage runs after both tests, so no page is begun once
// everything is done. Returns the number of pages begun, whether or not anything was drawn on
// them.
int32_t RunPrintPages(EditorViews* views, CEditorDoc& doc, PrintCanvas* canvas,
                      const PrintChoice& choice, PrintDone& done, int32_t pageCount,
                      std::string& draft, const std::function<void(int32_t)>& startPage) {
    int32_t printed = 0;
    for (int32_t page = 1; page <= pageCount && ContinuePrintingCheck(choice, done); ++page) {
        if (startPage) startPage(page);
        PrintEditorPage(views, doc, canvas, choice, done, draft);
        ++printed;
    }
    return printed;
}

} // namespace corvix
