// Printing from the claim editor over the processed day: the page geometry,
// the titles, the order of a job's pages, the all-claims iteration that
// writes an edit back first and leaves the current page as it was, the
// summary's pages, draft text and its delivery to a file or through lp.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "claims/editor/draft_printer.h"
#include "claims/editor/editor_print.h"
#include "editor_fixture.h"
#include "testsupport/common/temp_dir.h"

namespace corvix {
namespace {

namespace stdfs = std::filesystem;

// A page as the canvas saw it, in drawing order.
struct DrawnText {
    int32_t x = 0;
    int32_t y = 0;
    std::string text;
};
// The vectors keep drawing order, which the tests rely on: the title is read as the first text and
// the white ground as the first fill. Each fill is stored with its grey.
struct DrawnPage {
    std::vector<PrintFontKind> fonts;
    std::vector<std::pair<EditorRect, int32_t>> fills;
    std::vector<DrawnText> texts;
    std::vector<EditorRect> boxes;

    // Position and text must match exactly, but the place in the drawing order does not count.
    // Text drawn one unit off is therefore not found.
    bool HasText(int32_t x, int32_t y, const std::string& text) const {
        for (const DrawnText& t : texts)
            if (t.x == x && t.y == y && t.text == text) return true;
        return false;
    }
};

// A canvas whose fonts measure exactly what they were asked for.
class RecordingCanvas final : public PrintCanvas {
public:
    PrintArea Area() const override { return area; }
    // Handing the request back as the measured size lets a test work out positions from
    // ClaimPrintFont or SummaryPrintFont alone, with no rounding by a real font.
    PrintTextMetrics SelectFont(PrintFontKind kind, PrintFontRequest request) override {
        Page().fonts.push_back(kind);
        metrics_ = {request.width, request.height};
        return metrics_;
    }
    // Text is as wide as its byte count times the width of the font selected last, so at width 28
    // ten bytes measure 280. A font has to be selected first.
    int32_t TextWidth(std::string_view text) override {
        return static_cast<int32_t>(text.size()) * metrics_.charWidth;
    }
    void FillRect(const EditorRect& rect, int32_t grey) override {
        Page().fills.emplace_back(rect, grey);
    }
    void DrawText(int32_t x, int32_t y, std::string_view text) override {
        Page().texts.push_back({x, y, std::string(text)});
    }
    // The grey is checked here for every box, so the page keeps only the rectangles.
    void DrawBox(const EditorRect& rect, int32_t grey) override {
        EXPECT_EQ(grey, kPrintBoxGrey);
        Page().boxes.push_back(rect);
    }

    PrintArea area{2400, 3200};
    std::vector<DrawnPage> pages;

private:
    // Drawing before the page callback has run fails the test, but a page is still added, because
    // back() on an empty vector is undefined. The reference lasts only until the next page is
    // appended, so callers use it at once.
    DrawnPage& Page() {
        if (pages.empty()) ADD_FAILURE() << "drawing before the first page";
        if (pages.empty()) pages.emplace_back();
        return pages.back();
    }
    PrintTextMetrics metrics_;
};

class EditorPrintTest : public corvix::testing::EditorFixture {
protected:
    // Runs a whole job as the print loop does; the pages printed.
    int32_t Job(const PrintChoice& choice, std::string* draftOut = nullptr) {
        // The job is begun before the pages are counted, and the count is then handed to the run
        // as its limit. As the tests use it, the last value of the choice selects the canvas (1)
        // or the draft text (0), and the three before it select all claims, the active page and
        // the summary.
        BeginPrintJob(*doc_, done_);
        count_ = CountPrintPages(*doc_, choice);
        std::string draft;
        // The callback appends an empty page for each sheet started, so the recorded pages show
        // sheets on which nothing was drawn too. They are not cleared here, and a second job in
        // the same test would append to the first one's pages.
        const int32_t printed =
            RunPrintPages(views_.get(), *doc_, &canvas_, choice, done_, count_, draft,
                          [this](int32_t) { canvas_.pages.emplace_back(); });
        if (draftOut != nullptr) *draftOut = draft;
        return printed;
    }

    // This takes the first text drawn, so it holds only while the title is drawn before the body.
    // A blank page gives an empty string.
    std::string Title(const DrawnPage& page) const {
        return page.texts.empty() ? std::string() : page.texts.front().text;
    }

    // The page in memory as a draft writes it.
    std::string MemoryPage() const {
        // Lines in memory end in a bare line feed, while the draft carries CR LF. Only the line
        // feeds are expanded and all other characters pass unchanged.
        std::string out;
        for (const std::string& line : PageLines())
            for (char c : line)
                out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return out;
    }

    // This replaces the file on disk and the claim's line count together, since the page count is
    // derived from the latter. It needs an opened document and does not reload the summary window.
    void WriteSummaryLines(int n) {
        std::string text;
        for (int i = 1; i <= n; ++i)
            text += "summary line " + std::to_string(i) + "\r\n";
        platform::fs::WriteFileAtomically(doc_->Claim()->summaryPath, text);
        doc_->Claim()->summaryLineCount = n;
    }

    RecordingCanvas canvas_;
    PrintDone done_;
    // Kept apart from the number Job returns, so a test can compare the pages counted with the
    // pages printed.
    int32_t count_ = 0;
};

TEST(EditorPrintGeometry, FontsAndTitles) {
    // The height 3200 less the 100 above the text is shared by 27 + 3 lines: 3100 / 30 = 103, less
    // 10 of leading gives 93. The width is shared by 80 + 3 columns: 2400 / 83 = 28.
    EXPECT_EQ(ClaimPrintFont({2400, 3200}, 27, 80), (PrintFontRequest{3100 / 30 - 10, 2400 / 83}));
    // The same steps with 60 lines and 104 columns give 51 - 10 = 41 and 23.
    EXPECT_EQ(SummaryPrintFont({2400, 3200}), (PrintFontRequest{3100 / 60 - 10, 2400 / 104}));
    // Only an .edi at the end of the path, in either case, is shown as .clm. An .edi inside a
    // directory name and other extensions stay as they are.
    struct Case {
        std::string path, title;
    } cases[] = {
        {"/d/claims/cvx/CLM1.edi", "*** Claim #2 in File '/d/claims/cvx/CLM1.clm' ***"},
        {"/d/claims/cvx/CLM1.EDI", "*** Claim #2 in File '/d/claims/cvx/CLM1.clm' ***"},
        {"/d/x.edi/CLM1.TXT", "*** Claim #2 in File '/d/x.edi/CLM1.TXT' ***"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClaimPageTitle(2, c.path), c.title) << c.path;
    EXPECT_EQ(SummaryPageTitle(3, "/d/s.sum"), "*** Page 3 of File '/d/s.sum' ***");
}

TEST_F(EditorPrintTest, TheActivePageComesFirstThenTheSummary) {
    Open();
    const CClaim& claim = *doc_->Claim();
    // The division by 59 rounds down and one page is added, so 58 lines count as one page and 59
    // already as two.
    const int32_t summaryPages = claim.summaryLineCount / 59 + 1;
    EXPECT_EQ(Job({0, 1, 1, 1}), 1 + summaryPages);
    EXPECT_EQ(count_, 1 + summaryPages);
    EXPECT_EQ(done_.activeDone, 1);
    EXPECT_EQ(done_.summaryDone, 1);
    ASSERT_EQ(canvas_.pages.size(), static_cast<size_t>(1 + summaryPages));

    // The claim page: white, the title centred on its band, the words of
    // every line at their columns, every field's box.
    const DrawnPage& page = canvas_.pages[0];
    const PrintFontRequest font = ClaimPrintFont(canvas_.area, claim.linesPerPage, claim.lineWidth);
    const int32_t cw = font.width, p = font.height + 10;
    ASSERT_EQ(page.fonts, std::vector<PrintFontKind>{PrintFontKind::Claim});
    const std::string title = "*** Claim #1 in File '" + Path("claims/cvx/CLM1.clm") + "' ***";
    EXPECT_EQ(Title(page), title);
    const int32_t titleWidth = static_cast<int32_t>(title.size()) * cw;
    const int32_t x = (canvas_.area.width - titleWidth) / 2;
    // The order matters: the white ground has to come before the title band, or it would cover it.
    ASSERT_EQ(page.fills.size(), 2u);
    EXPECT_EQ(page.fills[0].first, (EditorRect{0, 0, 2400, 3200}));
    EXPECT_EQ(page.fills[0].second, kPrintWhite);
    EXPECT_EQ(page.fills[1].first, (EditorRect{x, 0, x + titleWidth, font.height}));
    EXPECT_EQ(page.fills[1].second, kPrintTitleBand);
    EXPECT_TRUE(page.HasText(x, 0, title));
    for (int line = 1; line <= linesPerPage_; ++line) {
        for (const LineWord& word : SplitWords(FileLine(clm1_, 0, line)))
            EXPECT_TRUE(page.HasText(word.column * cw, p * line + 100, word.text))
                << "line " << line << " word " << word.text;
    }
    // The box starts one unit above the text (99 against 100) and is one pitch high, so boxes on
    // neighbouring lines meet without a gap.
    const EditorRect box{editField_.column * cw, p * editField_.line + 99,
                         (editField_.column + editField_.length) * cw,
                         p * editField_.line + 99 + p};
    EXPECT_NE(std::find(page.boxes.begin(), page.boxes.end(), box), page.boxes.end());

    // Then the summary with its own font and title, its first line first.
    const DrawnPage& summary = canvas_.pages[1];
    ASSERT_EQ(summary.fonts, std::vector<PrintFontKind>{PrintFontKind::Summary});
    EXPECT_EQ(Title(summary), "*** Page 1 of File '" + claim.summaryPath + "' ***");
    // The file's first line is cut at its first CR or LF, because the line is drawn without its
    // ending. At height 41 it stands at 51 + 100 = 151.
    const std::string first = Read("claims/cvx/" + summaryName_);
    const int32_t sp = SummaryPrintFont(canvas_.area).height + 10;
    EXPECT_TRUE(summary.HasText(0, sp + 100, first.substr(0, first.find_first_of("\r\n"))));
}

TEST_F(EditorPrintTest, ASummaryOf120LinesCountsThreePagesTheLastOnlyATitle) {
    Open();
    WriteSummaryLines(120);
    // 120 / 59 + 1 = 3 pages are counted, but a sheet takes 60 lines, so two sheets use up the
    // text.
    EXPECT_EQ(Job({0, 0, 1, 1}), 3);
    EXPECT_EQ(count_, 3);
    EXPECT_EQ(done_.summaryDone, 1);
    ASSERT_EQ(canvas_.pages.size(), 3u);
    const int32_t p = SummaryPrintFont(canvas_.area).height + 10;
    for (int sheet = 0; sheet < 2; ++sheet) {
        const DrawnPage& page = canvas_.pages[static_cast<size_t>(sheet)];
        std::vector<std::string> lines;
        // Index 0 is the title, which is skipped. The prefix test keeps only texts that begin as
        // body lines.
        for (size_t i = 1; i < page.texts.size(); ++i)
            if (page.texts[i].text.rfind("summary line ", 0) == 0)
                lines.push_back(page.texts[i].text);
        ASSERT_EQ(lines.size(), 60u) << "sheet " << sheet;
        EXPECT_EQ(lines.front(), "summary line " + std::to_string(sheet * 60 + 1));
        EXPECT_EQ(lines.back(), "summary line " + std::to_string(sheet * 60 + 60));
        EXPECT_TRUE(page.HasText(0, p + 100, lines.front()));
        EXPECT_EQ(Title(page), SummaryPageTitle(sheet + 1, doc_->Claim()->summaryPath));
    }
    // The last line below the bottom margin goes to the free line under the
    // title, which counts on.
    EXPECT_TRUE(canvas_.pages[0].HasText(0, 100, "summary line 60"));
    ASSERT_EQ(canvas_.pages[2].texts.size(), 1u);
    EXPECT_EQ(Title(canvas_.pages[2]), SummaryPageTitle(3, doc_->Claim()->summaryPath));
}

TEST_F(EditorPrintTest, AllClaimsPrintEveryPageWithItsTitleAndRestoreTheCurrentPage) {
    Open();
    // Starting from the second page makes the restore visible; from page 0 a job that simply went
    // back to the start would pass as well.
    doc_->OnNextClaim();
    ASSERT_EQ(doc_->currentPage, 1);
    const std::vector<std::string> before = PageLines();
    const std::string copy = doc_->Claim()->GetWorkingCopyPath();
    // Cleared so that the count at the end covers only the repaints made during the job.
    views_->scrollFlags.clear();

    // Three claims in CLM1 and one in CLM2 make four pages. The claim number in the title starts
    // again at 1 with the second file.
    EXPECT_EQ(Job({1, 0, 0, 1}), 4);
    EXPECT_EQ(done_.allDone, 1);
    std::vector<std::string> titles;
    for (const DrawnPage& page : canvas_.pages)
        titles.push_back(Title(page));
    const std::string clm1 = Path("claims/cvx/CLM1.clm"), clm2 = Path("claims/cvx/CLM2.clm");
    EXPECT_EQ(titles, (std::vector<std::string>{
                          "*** Claim #1 in File '" + clm1 + "' ***",
                          "*** Claim #2 in File '" + clm1 + "' ***",
                          "*** Claim #3 in File '" + clm1 + "' ***",
                          "*** Claim #1 in File '" + clm2 + "' ***",
                      }));
    // Page 2 of CLM1 carries that page's text.
    const std::string word = SplitWords(FileLine(clm1_, 1, 1)).front().text;
    const int32_t p =
        ClaimPrintFont(canvas_.area, linesPerPage_, doc_->Claim()->lineWidth).height + 10;
    EXPECT_TRUE(canvas_.pages[1].HasText(0, p + 100, word));

    // File, page, working copy path and text are all compared, because the job walks through the
    // other file and pages using the same document.
    EXPECT_EQ(doc_->Claim()->currentFileIndex, 0);
    EXPECT_EQ(doc_->currentPage, 1);
    EXPECT_EQ(doc_->Claim()->GetWorkingCopyPath(), copy);
    EXPECT_EQ(PageLines(), before);
    EXPECT_EQ(views_->scrollFlags.size(), 4u);
}

TEST_F(EditorPrintTest, AnEditIsWrittenBackBeforeAllClaimsAndShows) {
    Open();
    ApplyFieldText(*doc_->Claim(), editField_.line, editField_.column, editField_.length,
                   "PRINTED EDIT");
    // Without a pending change the check for 0 after the job would prove nothing.
    ASSERT_EQ(doc_->Claim()->pageChanged, 1);
    Job({1, 0, 0, 1});
    EXPECT_EQ(doc_->Claim()->pageChanged, 0);
    EXPECT_NE(Read("claims/cvx/CLM1.edi").find("PRINTED EDIT"), std::string::npos);
    const int32_t p =
        ClaimPrintFont(canvas_.area, linesPerPage_, doc_->Claim()->lineWidth).height + 10;
    const int32_t cw = ClaimPrintFont(canvas_.area, linesPerPage_, doc_->Claim()->lineWidth).width;
    // Words are drawn one by one, so the edit arrives as two texts and only its first word stands
    // at the field's column.
    EXPECT_TRUE(
        canvas_.pages[0].HasText(editField_.column * cw, p * editField_.line + 100, "PRINTED"));
    // The page on screen still holds the edit.
    EXPECT_NE(PageLines()[static_cast<size_t>(editField_.line - 1)].find("PRINTED EDIT"),
              std::string::npos);
}

TEST_F(EditorPrintTest, WithoutALoadedSummaryHighQualityPrintsNothingAndEndsAtTheCount) {
    Open();
    doc_->Claim()->summaryLoaded = 0;
    WriteSummaryLines(130);
    // 130 / 59 + 1 = 3. The summary is never marked done here, so it is the count that ends the
    // loop.
    EXPECT_EQ(Job({0, 0, 1, 1}), 3);
    EXPECT_EQ(done_.summaryDone, 0);
    // The sheets are started but stay blank, without even the title or the white ground.
    for (const DrawnPage& page : canvas_.pages) {
        EXPECT_TRUE(page.texts.empty());
        EXPECT_TRUE(page.fills.empty());
    }
}

TEST_F(EditorPrintTest, DraftWritesThePageInMemoryAndTheSummaryInOrder) {
    Open();
    ApplyFieldText(*doc_->Claim(), editField_.line, editField_.column, editField_.length,
                   "NOT SAVED");
    std::string draft;
    // The edit exists only in memory at this point, so finding it in the draft shows that the
    // active page is not read from disk.
    Job({0, 1, 1, 0}, &draft);
    EXPECT_TRUE(canvas_.pages.size() >= 2u);
    for (const DrawnPage& page : canvas_.pages)
        EXPECT_TRUE(page.texts.empty());
    const std::string summary = Read("claims/cvx/" + summaryName_);
    // The summary is compared byte for byte, so its file has to hold CR LF already; the draft adds
    // no separator between page and summary.
    ASSERT_NE(summary.find("\r\n"), std::string::npos);
    EXPECT_NE(MemoryPage().find("NOT SAVED"), std::string::npos);
    EXPECT_EQ(draft, MemoryPage() + summary);

    const std::string target = Path("draft.prn");
    // With a target path the text goes to that file and the printer name plays no part.
    EXPECT_TRUE(DeliverDraft(draft, "Ignored", target));
    EXPECT_EQ(Read("draft.prn"), draft);
}

TEST_F(EditorPrintTest, AllClaimsDraftCopiesTheWorkingCopiesWithFormFeedsAsBlanks) {
    Open();
    std::string copy = Read("claims/cvx/CLM1.edi");
    const size_t at = copy.find("\r\n") + 2; // line 2 of page 1
    copy.insert(at, "\f");
    // The copy is changed after opening, so the form feed can reach the draft only if the job
    // reads the working copy from disk.
    Put("claims/cvx/CLM1.edi", copy);
    std::string draft;
    EXPECT_EQ(Job({1, 0, 0, 0}, &draft), 4);
    EXPECT_EQ(draft.find('\f'), std::string::npos);
    std::string expected = copy;
    // The form feed is replaced, not dropped, so the length and the columns after it stay the
    // same.
    expected[at] = ' ';
    EXPECT_EQ(draft, expected + Read("claims/cvx/CLM2.edi"));
}

class FakeLpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The path is saved before the first assertion, because TearDown also runs after a failed
        // SetUp and writes this value back.
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        const char* source = std::getenv("CORVIX_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        stdfs::copy_file(std::string(source) + "/testsupport/claims/programs/fake_lp.py",
                         dir_ / "lp");
        // The script needs its execute bit to be run as a command from PATH.
        stdfs::permissions(dir_ / "lp", stdfs::perms(0755));
        // The directory goes in front so that the fake lp is found before an installed one, while
        // the rest of PATH stays usable.
        setenv("PATH", (dir_.path() + ":" + savedPath_).c_str(), 1);
        // The draft's temporary file is then made in this directory, which is the location the
        // test expects in the recorded arguments.
        setenv("TMPDIR", dir_.path().c_str(), 1);
    }
    // The environment belongs to the whole process, so later tests would otherwise look for
    // programs in a directory that is gone.
    void TearDown() override {
        setenv("PATH", savedPath_.c_str(), 1);
        unsetenv("TMPDIR");
    }
    std::string Read(const std::string& name) const {
        std::string bytes;
        platform::fs::ReadFile(dir_ / name, bytes);
        return bytes;
    }

    testsupport::common::TempDir dir_{"corvix-lp"};
    std::string savedPath_;
};

TEST_F(FakeLpTest, ARawJobGoesToLpOnceAndItsFileIsRemoved) {
    const std::string bytes = "LINE ONE\r\n\fLINE TWO\r\n";
    EXPECT_TRUE(DeliverDraft(bytes, "Office Printer", ""));
    const std::string record = Read("lp.record");
    // The fake writes one line per call, so a single line feed means lp ran once.
    ASSERT_EQ(std::count(record.begin(), record.end(), '\n'), 1) << record;
    const std::string prefix = "-d\tOffice Printer\t-o\traw\t" + dir_.path() + "/corvix-draft-";
    EXPECT_EQ(record.rfind(prefix, 0), 0u) << record;
    // A raw job keeps its form feed; the replacement by a blank belongs to copying the working
    // copies, not to delivery.
    EXPECT_EQ(Read("lp.job"), bytes);
    // The file is the last tab-separated argument, taken without the closing line feed. For a
    // record of 6 bytes with its last tab at 1, this takes 6 - 1 - 1 - 1 = 3 bytes from position
    // 2.
    const std::string file =
        record.substr(record.rfind('\t') + 1, record.size() - 1 - record.rfind('\t') - 1);
    EXPECT_FALSE(stdfs::exists(file)) << file;
}

TEST_F(FakeLpTest, AFailingSpoolerOrNoPrinterIsReported) {
    platform::fs::WriteFileAtomically(dir_ / "lp.exit", "1");
    // The spooler's failing exit status has to come back as false, even though lp was found and
    // ran.
    EXPECT_FALSE(DeliverDraft("X\r\n", "Office", ""));
    // With neither a printer nor a target file there is nowhere to deliver to, and the call fails
    // without starting lp.
    EXPECT_FALSE(DeliverDraft("X\r\n", "", ""));
    // Only the named printer reached the spooler.
    const std::string record = Read("lp.record");
    EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 1);
}

} // namespace
} // namespace corvix
