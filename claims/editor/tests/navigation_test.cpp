// Claim and error navigation over a processed day: Next and Previous Error
// through every error of the day's brief error file, Next and Previous
// Claim within and across claim files, and the four navigation flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "claims/editor/editor_doc.h"
#include "editor_fixture.h"
#include "platform/prompt/prompt.h"

namespace corvix::testing {
namespace {

using platform::prompt::Answer;

// Drives the document's next and previous commands for errors and claims, then compares the state
// they leave with fixed expectations. Open() has to come before any command, while changes to the
// input files or fixture switches have to come before Open(). Moves within a claim file need no
// answer, but a move across files by a claim command takes one planned on the prompter beforehand.
// The results are read from the document, the page lines, the frame's flags, and the repaints and
// clears recorded by the views.
const char* const kLastClaim = "Last claim in File!\nDo you want to jump to the next file?";
const char* const kFirstClaim = "First claim in File!\nDo you want to jump to the previous file?";

class NavigationTest : public EditorFixture {
protected:
    // The first line of the page shown begins with its page's tag.
    std::string Tag() const { return PageLines()[0].substr(0, 3); }
    // Returns a reference into the open document, so it can be used only after Open().
    CClaim& Claim() { return *doc_->Claim(); }
};

// What the document should hold after landing on one error. The file and page are 0-based. The
// errorPage counts within the claim, so the first page of claim 2 has page 2 but errorPage 0. The
// number starts again at 1 in each claim file, unlike currentError, which runs through the whole
// day.
struct ErrorStop {
    int32_t file;
    int32_t page;
    std::string tag;
    std::string box;
    int32_t line, errorPage, number;
    NavigationFlags flags;
};

// The four errors of the day in order, each with the flags it leaves.
const std::vector<ErrorStop>& Stops() {
    // Flags are in the order noNextClaim, noPreviousClaim, noNextError, noPreviousError. The first
    // error leaves noPreviousError at 0, because stepping back from it is still a move, to
    // position 0.
    static const std::vector<ErrorStop> stops = {
        {0, 0, "AL1", "FL12", 2, 0, 1, {0, 1, 0, 0}},
        {0, 1, "BL1", "FL14", 3, 1, 2, {0, 0, 0, 0}},
        {0, 2, "CL1", "FL20", 4, 0, 3, {0, 0, 0, 0}},
        {1, 0, "DL1", "FL42", 5, 0, 1, {1, 0, 0, 0}},
    };
    return stops;
}

TEST_F(NavigationTest, NextErrorVisitsEveryErrorThenIsNotFound) {
    Open();
    for (size_t n = 0; n < Stops().size(); ++n) {
        const ErrorStop& stop = Stops()[n];
        SCOPED_TRACE("error " + std::to_string(n + 1));
        doc_->OnGoToNextError();
        // Positions are 1-based, so loop index 0 expects error 1.
        EXPECT_EQ(doc_->currentError, static_cast<int32_t>(n) + 1);
        EXPECT_EQ(Claim().currentFileIndex, stop.file);
        EXPECT_EQ(doc_->currentPage, stop.page);
        EXPECT_EQ(Tag(), stop.tag);
        EXPECT_EQ(doc_->errorBox, stop.box);
        EXPECT_EQ(doc_->errorLine, stop.line);
        EXPECT_EQ(doc_->errorPage, stop.errorPage);
        EXPECT_EQ(doc_->errorDisplayState, stop.number);
        EXPECT_EQ(frame_.flags, stop.flags);
        // The summary window shows the error's own line.
        const std::string summaryLine =
            Claim().SummaryWindowLine(Claim().GetErrorSummaryLine(static_cast<int32_t>(n) + 1));
        // The third error of the day is a warning, so its summary line has a different prefix from
        // the other three.
        EXPECT_TRUE(summaryLine.starts_with(n == 2 ? "WARN :" : "ERROR:")) << summaryLine;
    }
    doc_->OnGoToNextError();
    EXPECT_EQ(doc_->errorDisplayState, kNextErrorNotFound);
    // With four errors, 5 is the position just past the last one. It must not grow on further
    // calls, or Previous Error would need extra steps to get back to error 4.
    EXPECT_EQ(doc_->currentError, 5);
    EXPECT_EQ(frame_.flags, (NavigationFlags{1, 0, 1, 0}));
    // Again: still not found, nothing moves.
    doc_->OnGoToNextError();
    EXPECT_EQ(doc_->currentError, 5);
    EXPECT_EQ(Claim().currentFileIndex, 1);
    // Every error command repainted with the scroll-to-highlight flag.
    EXPECT_EQ(views_->scrollFlags, std::vector<int>(6, 1));
    EXPECT_EQ(doc_->scrollToHighlight, 0);
    EXPECT_EQ(views_->clears, 0);
    EXPECT_TRUE(prompter_.History().empty());
}

TEST_F(NavigationTest, PreviousErrorWalksBackToBeforeTheFirst) {
    Open();
    // Four calls reach the last error and the fifth moves past it, so the first step back lands on
    // error 4.
    for (int i = 0; i < 5; ++i)
        doc_->OnGoToNextError();
    for (int n = 4; n >= 1; --n) {
        SCOPED_TRACE("error " + std::to_string(n));
        doc_->OnGoToPreviousError();
        const ErrorStop& stop = Stops()[static_cast<size_t>(n) - 1];
        EXPECT_EQ(doc_->currentError, n);
        EXPECT_EQ(Claim().currentFileIndex, stop.file);
        EXPECT_EQ(doc_->currentPage, stop.page);
        EXPECT_EQ(Tag(), stop.tag);
        EXPECT_EQ(doc_->errorBox, stop.box);
        EXPECT_EQ(frame_.flags.noPreviousError, 0);
        EXPECT_EQ(frame_.flags.noNextError, 0);
    }
    doc_->OnGoToPreviousError();
    EXPECT_EQ(doc_->errorDisplayState, kPreviousErrorNotFound);
    EXPECT_EQ(doc_->currentError, 0);
    EXPECT_EQ(frame_.flags.noPreviousError, 1);
    // The page of error 1 stays.
    EXPECT_EQ(Tag(), "AL1");
    // Position 0 lies before the first error, so one step forward selects error 1 again without
    // skipping it.
    doc_->OnGoToNextError();
    EXPECT_EQ(doc_->currentError, 1);
    EXPECT_EQ(doc_->errorBox, "FL12");
}

TEST_F(NavigationTest, ClaimsStepThroughPagesAndAcrossFilesWithConsent) {
    Open();
    doc_->OnNextClaim();
    EXPECT_EQ(Tag(), "BL1");
    EXPECT_EQ(frame_.flags.noPreviousClaim, 0);
    doc_->OnNextClaim();
    EXPECT_EQ(Tag(), "CL1");
    EXPECT_EQ(doc_->currentPage, 2);
    // The next file is one more question away.
    EXPECT_EQ(frame_.flags.noNextClaim, 0);
    prompter_.Plan(Answer::Ok);
    doc_->OnNextClaim();
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{kLastClaim});
    EXPECT_EQ(Claim().currentFileIndex, 1);
    EXPECT_EQ(doc_->currentPage, 0);
    EXPECT_EQ(Tag(), "DL1");
    EXPECT_EQ(Claim().GetWorkingCopyPath(), Path("claims/cvx/CLM2.edi"));
    // CLM2 is the last file and has a single page, so arriving there already leaves nowhere to go.
    EXPECT_EQ(frame_.flags.noNextClaim, 1);

    prompter_.Plan(Answer::Ok);
    doc_->OnPreviousClaim();
    EXPECT_EQ(prompter_.Texts().back(), kFirstClaim);
    EXPECT_EQ(Claim().currentFileIndex, 0);
    // Going back across files lands on the last page of the earlier file, index 2 of its three
    // pages, not on its first.
    EXPECT_EQ(doc_->currentPage, 2);
    EXPECT_EQ(Tag(), "CL1");
    EXPECT_EQ(frame_.flags, (NavigationFlags{0, 0, 0, 1}));
    doc_->OnPreviousClaim();
    doc_->OnPreviousClaim();
    EXPECT_EQ(Tag(), "AL1");
    EXPECT_EQ(frame_.flags.noPreviousClaim, 1);
    // Only the two file changes asked; the four moves inside CLM1 did not.
    EXPECT_EQ(prompter_.History().size(), 2u);
    EXPECT_EQ(views_->scrollFlags, std::vector<int>(6, 0));
    EXPECT_EQ(views_->clears, 6);
}

TEST_F(NavigationTest, EndsAskNothingAndCancelKeepsFileAndPage) {
    Open();
    // Clears the flags that opening may have set, so the check below proves that the command
    // itself sets noPreviousClaim.
    frame_.flags = NavigationFlags{0, 0, 0, 0};
    doc_->OnPreviousClaim();
    EXPECT_TRUE(prompter_.History().empty());
    EXPECT_EQ(frame_.flags.noPreviousClaim, 1);
    EXPECT_EQ(Tag(), "AL1");

    doc_->OnNextClaim();
    doc_->OnNextClaim();
    prompter_.Plan(Answer::Cancel);
    doc_->OnNextClaim();
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{kLastClaim});
    EXPECT_EQ(Claim().currentFileIndex, 0);
    EXPECT_EQ(doc_->currentPage, 2);
    EXPECT_EQ(Tag(), "CL1");

    prompter_.Plan(Answer::Ok);
    doc_->OnNextClaim();
    prompter_.Plan(Answer::Cancel);
    doc_->OnPreviousClaim();
    EXPECT_EQ(Claim().currentFileIndex, 1);
    EXPECT_EQ(doc_->currentPage, 0);
    EXPECT_EQ(Tag(), "DL1");

    // The last page of the last file.
    const size_t asked = prompter_.History().size();
    // Reset for the same reason: the flag was already 1 on arrival, and only the command can set
    // it again.
    frame_.flags.noNextClaim = 0;
    doc_->OnNextClaim();
    EXPECT_EQ(prompter_.History().size(), asked);
    EXPECT_EQ(frame_.flags.noNextClaim, 1);
}

TEST_F(NavigationTest, ClaimCommandsClearTheSelectedError) {
    Open();
    doc_->OnGoToNextError();
    doc_->OnGoToNextError();
    ASSERT_EQ(doc_->errorDisplayState, 2);
    doc_->OnNextClaim();
    EXPECT_EQ(doc_->errorDisplayState, 0);
    EXPECT_EQ(views_->clears, 1);
    EXPECT_EQ(views_->scrollFlags.back(), 0);
}

TEST_F(NavigationTest, ChangedPageIsWrittenBackBeforeMoving) {
    Open();
    // Marks the page as changed, which is what makes the next move write it to the working copy.
    ApplyFieldText(Claim(), editField_.line, editField_.column, editField_.length, "ZZ");
    doc_->OnNextClaim();
    EXPECT_EQ(Claim().pageChanged, 0);
    const std::string copy = Read("claims/cvx/CLM1.edi");
    EXPECT_NE(copy, clm1_);
    // The write must keep the total length, since a longer or shorter page would shift the pages
    // that follow it.
    EXPECT_EQ(copy.size(), clm1_.size());
    doc_->OnPreviousClaim();
    // The field's line is 1-based while PageLines() is indexed from 0.
    EXPECT_TRUE(PageLines()[editField_.line - 1].ends_with("ZZ\n"));
}

TEST_F(NavigationTest, AShortLastPageShowsEmptyLinesBelowTheEnd) {
    // CLM2 ends after five lines of its page.
    std::string shortFile;
    size_t at = 0;
    // Each pass moves just past the next line feed, so after five passes the offset is the length
    // of the first five lines, line ends included.
    for (int n = 0; n < 5; ++n)
        at = clm2_.find('\n', at) + 1;
    Put("claims/CLM2.TXT", clm2_.substr(0, at));
    Open();
    doc_->OnNextClaim();
    doc_->OnNextClaim();
    prompter_.Plan(Answer::Ok);
    doc_->OnNextClaim();
    ASSERT_EQ(Claim().currentFileIndex, 1);
    std::vector<std::string> lines = PageLines();
    EXPECT_EQ(lines[4], FileLine(clm2_, 0, 5) + "\n");
    // Rows without file text read as one blank and a line end, so nothing of the CLM1 page shown
    // before may remain in them.
    for (size_t r = 5; r < lines.size(); ++r)
        EXPECT_EQ(lines[r], " \n") << r;
}

class OnePageFirstTest : public NavigationTest {
protected:
    // Set in the constructor because GoogleTest runs it before SetUp().
    OnePageFirstTest() { clm2First_ = true; }
};

TEST_F(OnePageFirstTest, MovingToAThreePageLastFileLeavesNextClaimEnabled) {
    Open();
    EXPECT_EQ(Claim().claimFiles[0], Path("claims/CLM2.TXT"));
    prompter_.Plan(Answer::Ok);
    doc_->OnNextClaim();
    EXPECT_EQ(Claim().currentFileIndex, 1);
    EXPECT_EQ(Tag(), "AL1");
    // This is the last file, but two of its three pages still lie ahead, so the flag must depend
    // on the page as well as the file.
    EXPECT_EQ(frame_.flags.noNextClaim, 0);
}

class NoErrorsTest : public NavigationTest {
protected:
    NoErrorsTest() { withErrors_ = false; }
};

TEST_F(NoErrorsTest, NextErrorIsNotFoundAtOnce) {
    Open();
    // The end is one past the last error, so an empty day gives 1 and the first step forward
    // already reaches it.
    EXPECT_EQ(Claim().GetErrorEnd(), 1);
    doc_->OnGoToNextError();
    EXPECT_EQ(doc_->errorDisplayState, kNextErrorNotFound);
    EXPECT_EQ(doc_->currentError, 1);
    EXPECT_EQ(frame_.flags.noNextError, 1);
    EXPECT_EQ(Tag(), "AL1");
    doc_->OnGoToPreviousError();
    EXPECT_EQ(doc_->errorDisplayState, kPreviousErrorNotFound);
    EXPECT_EQ(doc_->currentError, 0);
    EXPECT_EQ(frame_.flags.noPreviousError, 1);
}

TEST_F(NavigationTest, AnErrorOnAPageTheListDoesNotHoldIsNotShown) {
    Open();
    // The claim list of CLM1 loses its last page, which error 3 is on.
    Claim().claimOffsets[0].pop_back();
    doc_->OnGoToNextError();
    doc_->OnGoToNextError();
    doc_->OnGoToNextError();
    EXPECT_EQ(doc_->errorDisplayState, kNextErrorNotFound);
    // The position advances even though the error cannot be shown. Otherwise Next Error would
    // stick here and never reach error 4, which lies in the other file.
    EXPECT_EQ(doc_->currentError, 3);
    EXPECT_EQ(doc_->currentPage, 0);
    EXPECT_EQ(Tag(), "AL1");
    doc_->OnGoToNextError();
    EXPECT_EQ(doc_->errorBox, "FL42");
}

} // namespace
} // namespace corvix::testing
