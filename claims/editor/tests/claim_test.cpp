// The editor's claim model on files written by hand: claim offsets and page
// lengths, the page read and its normalisation, the error index and its
// ranges, the summary window's steps and the working-copy names.
#include "claims/editor/claim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "claims/input/ub92_form_database.h"
#include "claims/shell/shell_state.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

using testsupport::claims::ShellFixture;

// Gives each test a form database of four lines per page. A test that needs another count must
// overwrite ub92_db.dat before it constructs its CClaim, because the constructor reads the file.
class ClaimTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        Put("ub92_db.dat", "4\nPATIENT_NAME 1 1 10 0\n");
    }
};

TEST_F(ClaimTest, ConstructionReadsLinesPerPageAndStartsEmpty) {
    CClaim claim;
    EXPECT_EQ(claim.linesPerPage, 4);
    EXPECT_EQ(claim.currentFileIndex, -1);
    EXPECT_EQ(claim.FileCount(), 0);
    EXPECT_EQ(claim.pageChanged, 0);
    EXPECT_EQ(claim.editsPending, 0);
    EXPECT_EQ(claim.clickRectangle.right, 1);
    EXPECT_EQ(claim.clickRectangle.bottom, 1);
}

// A negative, a huge and a non-numeric first line must all end as 0, neither clamped to some limit
// nor left at the fixture's 4.
TEST_F(ClaimTest, DamagedLineCountsLeaveNoLines) {
    for (const char* first : {"-5\n", "100000000\n", "PAGE\n"}) {
        Put("ub92_db.dat", first);
        CClaim claim;
        EXPECT_EQ(claim.linesPerPage, 0) << first;
    }
}

TEST_F(ClaimTest, TheEditorTakesTheLinesPerPageTheRunTakes) {
    // The run and the editor must cut a claim file into the same pages.
    for (const char* first : {"1", "60", "10000", "10001", "2000000000", "0", "-1", "x"}) {
        Put("ub92_db.dat", std::string(first) + "\nPATIENT_NAME 1 1 10 0\n");
        // The run's reading of the count (the rest of this form, too short
        // for the run, does not matter here).
        Ub92FormDatabase form;
        LoadUb92FormDatabase(Shell().programDir, form);
        CClaim claim;
        EXPECT_EQ(claim.linesPerPage, form.linesPerPage) << first;
        // Only agreement is tested, between the run's loader, the editor's constructor and
        // LinesPerPageOf. A changed limit still passes if all three change together.
        EXPECT_EQ(claim.linesPerPage, LinesPerPageOf(first)) << first;
    }
}

TEST_F(ClaimTest, MissingFormDatabaseLeavesNoLinesAndPagesReadEmpty) {
    std::filesystem::remove(Path("ub92_db.dat"));
    CClaim claim;
    EXPECT_EQ(claim.linesPerPage, 0);
    Put("page.txt", "TEXT\n");
    claim.AllocatePageLines(10);
    EXPECT_TRUE(claim.ReadClaim(Path("page.txt"), -1));
    EXPECT_EQ(claim.PageLineText(0), "");
}

// A single blank, tab or line end separates tokens, and two in a row make an empty token that ends
// the list: "0  1234 2468 " keeps only 0. A list that yields nothing still gives one claim at
// offset 0.
TEST_F(ClaimTest, ClaimListsGiveOffsetsUpToAnEmptyToken) {
    struct Case {
        std::string list;
        std::vector<uint32_t> offsets;
    } cases[] = {
        {"0 1234 2468 ", {0, 1234, 2468}},
        {"0  1234 2468 ", {0}},
        {"", {0}},
        {" 77 ", {0}},
        {"512", {512}},
        {"0\t99\n", {0, 99}},
    };
    for (const Case& c : cases) {
        CClaim claim;
        // The second list is there to show that a first list cut short does not affect the next
        // file's offsets.
        claim.claimLists = {c.list, "8 9 "};
        claim.BuildClaimOffsets();
        ASSERT_EQ(claim.claimOffsets.size(), 2u);
        EXPECT_EQ(claim.claimOffsets[0], c.offsets) << "[" << c.list << "]";
        EXPECT_EQ(claim.claimOffsets[1], (std::vector<uint32_t>{8, 9}));
    }
}

TEST_F(ClaimTest, ClaimLengthsAreZeroForTheLastAndForSharedStarts) {
    CClaim claim;
    // Sorted, the second list is 0, 500, 500, 900. Both pages at 500 get length 0; neither is
    // given the 400 bytes up to 900.
    claim.claimLists = {"0 1234 2468 ", "500 0 900 500 "};
    claim.BuildClaimOffsets();
    claim.currentFileIndex = 0;
    EXPECT_EQ(claim.GetClaimLength(0), 1234u);
    EXPECT_EQ(claim.GetClaimLength(1), 1234u);
    // The last page has no later start to subtract from, so its 0 does not mean that the page is
    // empty.
    EXPECT_EQ(claim.GetClaimLength(2), 0u);
    EXPECT_EQ(claim.GetLastClaimIndex(), 2);
    EXPECT_EQ(claim.GetNextClaimOffset(0), 1234u);
    EXPECT_EQ(claim.GetPreviousClaimOffset(2), 1234u);

    // Out of order and with a shared start: the sorted neighbours decide.
    claim.currentFileIndex = 1;
    EXPECT_EQ(claim.GetClaimLength(1), 500u); // 0 -> 500
    EXPECT_EQ(claim.GetClaimLength(0), 0u);   // 500 shares its start
    EXPECT_EQ(claim.GetClaimLength(3), 0u);
    EXPECT_EQ(claim.GetClaimLength(2), 0u); // 900 starts last
}

TEST_F(ClaimTest, ShiftMovesOnlyLaterPages) {
    CClaim claim;
    claim.claimLists = {"0 100 200 300 ", "100 200 "};
    claim.BuildClaimOffsets();
    claim.currentFileIndex = 0;
    // Page 1 grows by 12 bytes: its own start stays at 100, while 200 and 300 become 212 and 312.
    claim.ShiftClaimOffsets(1, 12);
    EXPECT_EQ(claim.claimOffsets[0], (std::vector<uint32_t>{0, 100, 212, 312}));
    // Page 3 is the last one, so there is nothing behind it to move.
    claim.ShiftClaimOffsets(3, -12);
    EXPECT_EQ(claim.claimOffsets[0], (std::vector<uint32_t>{0, 100, 212, 312}));
    // The other file holds the same numbers 100 and 200, which shows that only the current file's
    // list is shifted.
    EXPECT_EQ(claim.claimOffsets[1], (std::vector<uint32_t>{100, 200}));
}

TEST_F(ClaimTest, PageReadCutsBlanksControlsAndHighBytes) {
    // Six lines per page against four lines in the file, so that the last two fall past its end.
    Put("ub92_db.dat", "6\n");
    const std::string longLine(120, 'X');
    // Line 2 is preceded by a long line: its own first character stays.
    Put("claims/page.txt", longLine + "\r\nAB\tC\xE9"
                                      "D   \r\n\r\n  lead\r\n");
    CClaim claim;
    // A width of 83 leaves 82 characters and the line end.
    claim.AllocatePageLines(83); // widest field ends at column 80
    // With no claim lists built, index -1 reads from the start of the file.
    ASSERT_TRUE(claim.ReadClaim(Path("claims/page.txt"), -1));
    EXPECT_EQ(claim.PageLineText(0), std::string(82, 'X') + "\n");
    EXPECT_EQ(claim.PageLineText(1), "AB C D\n");
    EXPECT_EQ(claim.PageLineText(2), " \n");
    EXPECT_EQ(claim.PageLineText(3), "  lead\n");
    // Below the end of the file the lines are empty.
    EXPECT_EQ(claim.PageLineText(4), " \n");
    EXPECT_EQ(claim.PageLineText(5), " \n");
    // Both working paths are expected to follow from the path given to ReadClaim, as nothing else
    // here sets them.
    EXPECT_EQ(claim.GetWorkingCopyPath(), Path("claims/cvx/page.edi"));
    EXPECT_EQ(claim.GetWorkingTempPath(), Path("claims/cvx/page.tmp"));
}

TEST_F(ClaimTest, PageReadStartsAtTheOffsetAndFailsOnAMissingFile) {
    Put("claims/two.txt", "PAGE ONE\r\nONE B\r\nPAGE TWO\r\nTWO B\r\n");
    CClaim claim;
    // Offsets count bytes, line ends included: "PAGE ONE\r\n" is 10 and "ONE B\r\n" is 7, so the
    // second page starts at 17.
    claim.claimLists = {"0 17 "};
    claim.BuildClaimOffsets();
    claim.currentFileIndex = 0;
    claim.AllocatePageLines(20);
    ASSERT_TRUE(claim.ReadClaim(Path("claims/two.txt"), 1));
    EXPECT_EQ(claim.PageLineText(0), "PAGE TWO\n");
    EXPECT_EQ(claim.PageLineText(1), "TWO B\n");
    EXPECT_EQ(claim.PageLineText(2), " \n");
    // A failed open must leave the page read before it untouched, which the next line checks.
    EXPECT_FALSE(claim.ReadClaim(Path("claims/none.txt"), 0));
    EXPECT_EQ(claim.PageLineText(0), "PAGE TWO\n"); // kept
}

// A summary of `lines` lines with "ERROR:" at the given line numbers, and a
// day's brief error file with one error line per error.
class ErrorIndexTest : public ClaimTest {
protected:
    void Write(int lines, const std::vector<int>& errorLines) {
        std::string summary;
        for (int n = 1; n <= lines; ++n) {
            bool error = false;
            for (int e : errorLines)
                error |= e == n;
            summary += error ? "ERROR: at " + std::to_string(n) + "\r\n"
                             : "line " + std::to_string(n) + "\r\n";
        }
        Put("claims/cvx/ub090101.sum", summary);
        std::string brief = "[file]\r\nC:\\claims\\a.txt\r\n[claimlist]\r\n0\r\n[endclaimlist]\r\n"
                            "[errorlist]\r\n";
        for (size_t i = 0; i < errorLines.size(); ++i)
            brief += " 000" + std::to_string(i + 1) + " PN   01 01 message\r\n";
        Put("claims/cvx/eu090101.brf", brief);
        // The paths and both allocations must be in place before BuildErrorIndex, which fills the
        // index from the two files. The index is sized by the brief file's line count.
        claim_.summaryPath = Path("claims/cvx/ub090101.sum");
        claim_.briefPath = Path("claims/cvx/eu090101.brf");
        claim_.AllocateSummaryWindow(lines);
        claim_.AllocateErrorIndex(6 + static_cast<int>(errorLines.size()));
        claim_.BuildErrorIndex();
    }
    // Constructed with the fixture object, before SetUp writes ub92_db.dat, so tests here must not
    // rely on its linesPerPage.
    CClaim claim_;
};

TEST_F(ErrorIndexTest, RangesEndAtTheNextErrorOrAfterNineLines) {
    Write(100, {40, 45, 70});
    // Errors are numbered from 1 and the end is one past the last, so three errors give 4. Number
    // 0 is left free to mean that a line belongs to no error.
    EXPECT_EQ(claim_.GetErrorEnd(), 4);
    // Error 1 stops at 44 because error 2 starts at 45. Error 2 has no near neighbour and runs its
    // full nine lines, 45 to 53, as error 3 does from 70 to 78.
    struct Case {
        int line;
        int error;
    } cases[] = {{39, 0}, {40, 1}, {44, 1}, {45, 2}, {50, 2}, {53, 2},
                 {54, 0}, {60, 0}, {70, 3}, {78, 3}, {79, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(claim_.FindErrorAtSummaryLine(c.line), c.error) << c.line;
    EXPECT_EQ(claim_.GetErrorSummaryLine(2), 45);
    EXPECT_EQ(claim_.GetErrorBriefLine(1), 7);
    EXPECT_EQ(claim_.GetErrorBriefLine(3), 9);
    EXPECT_EQ(claim_.GetErrorBriefLine(4), 0); // the terminator
    EXPECT_EQ(claim_.GetErrorFileIndex(3), 0);
    EXPECT_EQ(claim_.GetErrorFileIndex(4), -1);
    // Numbers below 1 must give 0 instead of reading outside the index.
    EXPECT_EQ(claim_.GetErrorBriefLine(0), 0);
    EXPECT_EQ(claim_.GetErrorSummaryLine(-1), 0);
}

TEST_F(ErrorIndexTest, ARangeNeverExceedsNineLines) {
    // Error 2 is 20 lines away, yet error 1 ends at 48, which is 40 + 8; the lines from 49 to 59
    // belong to neither.
    Write(100, {40, 60});
    EXPECT_EQ(claim_.FindErrorAtSummaryLine(48), 1);
    EXPECT_EQ(claim_.FindErrorAtSummaryLine(49), 0);
    EXPECT_EQ(claim_.FindErrorAtSummaryLine(52), 0);
    EXPECT_EQ(claim_.FindErrorAtSummaryLine(60), 2);
}

TEST_F(ErrorIndexTest, NoErrorsGiveAnEndOfOne) {
    Write(20, {});
    // With no errors the terminator itself takes number 1.
    EXPECT_EQ(claim_.GetErrorEnd(), 1);
    EXPECT_EQ(claim_.FindErrorAtSummaryLine(5), 0);
}

TEST_F(ErrorIndexTest, ErrorListsCountTheirSectionsAsFileIndexes) {
    Put("claims/cvx/ub090101.sum", "ERROR: a\r\nWARN : b\r\nERROR: c\r\n");
    Put("claims/cvx/eu090101.brf",
        "[file]\r\na.txt\r\n[claimlist]\r\n0\r\n[endclaimlist]\r\n[errorlist]\r\n 0001 x\r\n"
        "[file]\r\nb.txt\r\n[claimlist]\r\n0\r\n[endclaimlist]\r\n[errorlist]\r\n 0001 y\r\n"
        " 0002 z\r\n");
    claim_.summaryPath = Path("claims/cvx/ub090101.sum");
    claim_.briefPath = Path("claims/cvx/eu090101.brf");
    claim_.AllocateSummaryWindow(3);
    claim_.AllocateErrorIndex(15);
    claim_.BuildErrorIndex();
    EXPECT_EQ(claim_.GetErrorEnd(), 4);
    EXPECT_EQ(claim_.GetErrorFileIndex(1), 0);
    EXPECT_EQ(claim_.GetErrorBriefLine(1), 7);
    EXPECT_EQ(claim_.GetErrorFileIndex(2), 1);
    EXPECT_EQ(claim_.GetErrorBriefLine(2), 14);
    EXPECT_EQ(claim_.GetErrorSummaryLine(2), 2);
    EXPECT_EQ(claim_.GetErrorBriefLine(3), 15);
}

TEST_F(ErrorIndexTest, SummaryWindowStepsBy140Lines) {
    Write(400, {});
    claim_.LoadSummaryWindow(0);
    EXPECT_EQ(claim_.SummaryWindowLine(1), "line 1\n");
    EXPECT_EQ(claim_.SummaryWindowLine(220), "line 220\n");

    // The file changes under the window: only a reload shows it.
    std::string changed;
    for (int n = 1; n <= 400; ++n)
        changed += "new " + std::to_string(n) + "\r\n";
    Put("claims/cvx/ub090101.sum", changed);

    EXPECT_EQ(claim_.PositionSummaryWindow(3), 3);
    EXPECT_EQ(claim_.SummaryWindowIndex(), 0);
    EXPECT_EQ(claim_.SummaryWindowLine(3), "line 3\n");

    // The argument is a line of the whole summary and the result its place in the window: 300 -
    // 140 = 160.
    EXPECT_EQ(claim_.PositionSummaryWindow(300), 160);
    EXPECT_EQ(claim_.SummaryWindowIndex(), 1);
    EXPECT_EQ(claim_.SummaryWindowLine(1), "new 141\n");
    EXPECT_EQ(claim_.SummaryWindowLine(220), "new 360\n");

    EXPECT_EQ(claim_.PositionSummaryWindow(2), 2);
    EXPECT_EQ(claim_.SummaryWindowIndex(), 0);
    EXPECT_EQ(claim_.SummaryWindowLine(2), "new 2\n");
}

// The working copy goes into a cvx folder beside the claim unless the claim is already in one,
// whatever its case; "cvxs" does not count, since the whole folder name must match. The close-time
// name adds cvx even inside such a folder.
TEST(ClaimPaths, WorkingCopyAndCloseTimeNames) {
    struct Case {
        std::string claim, workingCopy, closeTemp;
    } cases[] = {
        {"C:\\claims\\CLM1.txt", "C:\\claims\\cvx\\CLM1.edi", "C:\\claims\\cvx\\CLM1.tmp"},
        {"C:\\claims\\cvx\\CLM1.edi", "C:\\claims\\cvx\\CLM1.edi",
         "C:\\claims\\cvx\\cvx\\CLM1.tmp"},
        {"/data/claims/claims.a", "/data/claims/cvx/claims.edi", "/data/claims/cvx/claims.tmp"},
        {"/data/claims/CVX/x.txt", "/data/claims/CVX/x.edi", "/data/claims/CVX/cvx/x.tmp"},
        {"/data/cvxs/x", "/data/cvxs/cvx/x.edi", "/data/cvxs/cvx/x.tmp"},
        {"x.txt", "cvx/x.edi", "cvx/x.tmp"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeWorkingCopyPath(c.claim), c.workingCopy) << c.claim;
        EXPECT_EQ(MakeCloseTempPath(c.claim), c.closeTemp) << c.claim;
        // Applying the function to its own result must change nothing, or a working copy opened
        // again would sink one folder deeper.
        EXPECT_EQ(MakeWorkingCopyPath(c.workingCopy), c.workingCopy) << c.claim;
    }
}

TEST_F(ClaimTest, FieldCountOnlyForUb92Runs) {
    // The count follows the run type at the time of the call, so the type must be set first.
    Shell().runType = kRunUb92;
    EXPECT_EQ(GetClaimFieldCount(), 374);
    Shell().runType = kRunStatements;
    EXPECT_EQ(GetClaimFieldCount(), 0);
}

TEST_F(ClaimTest, ClickRectangleRoundTripsAsSixteenBytes) {
    CClaim claim;
    claim.clickRectangle = {-3, 4, 640, 480};
    std::string bytes;
    claim.Serialize(true, bytes);
    ASSERT_EQ(bytes.size(), 16u);
    // Four 32-bit values make the 16 bytes, lowest byte first: -3 is 0xFFFFFFFD and so starts with
    // FD.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xFD\xFF\xFF\xFF", 4));
    CClaim other;
    other.Serialize(false, bytes);
    EXPECT_EQ(other.clickRectangle.left, -3);
    EXPECT_EQ(other.clickRectangle.bottom, 480);
}

} // namespace
} // namespace corvix
