// The editor document over a processed day: opening and refusing summaries,
// the working copies, write-back with its offsets, Save Claims, the move
// back for reprocessing and closing.
#include "claims/editor/editor_doc.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "platform/fs/fs.h"
#include "platform/prompt/prompt.h"

namespace corvix::testing {
namespace {

using platform::prompt::Answer;
using platform::prompt::Icon;

// The tests drive a document over the fixture's two claim files, three pages and one, and compare
// whole files on disk with strings built from clm1_ and clm2_. Answers are planned before the call
// that asks, since the prompt appears inside that call. Page indexes count from 0 and line numbers
// from 1.
class EditorDocTest : public EditorFixture {
protected:
    // Names of the .edi working copies and .tmp files in the archive directory. The summary and
    // brief files there have other extensions, so an empty result means that no working copy is
    // left over.
    std::vector<std::string> CvxCopies() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Path("claims/cvx"))) {
            const std::string name = entry.path().filename().string();
            if (name.size() > 4 && (name.ends_with(".edi") || name.ends_with(".tmp")))
                names.push_back(name);
        }
        return names;
    }
    // The claim file with line `line` of page `page` replaced.
    std::string WithLine(const std::string& bytes, int page, int line,
                         const std::string& text) const {
        size_t at = 0;
        for (int n = 0; n < page * linesPerPage_ + line - 1; ++n)
            at = bytes.find('\n', at) + 1;
        // The cut ends before the CR, so the new text takes over the old line end. Text of another
        // length moves all bytes behind it.
        size_t end = bytes.find("\r\n", at);
        return bytes.substr(0, at) + text + bytes.substr(end);
    }
    // The line of CLM1 that an edit with "ABCDEFGHIJKLMN" should give. The edited field is the
    // last on its line and holds "AB", so exchanging the two last characters is enough, and the
    // line grows by 14 - 2 = 12 bytes.
    std::string EditedLine(int page) const {
        std::string line = FileLine(clm1_, page, editField_.line);
        EXPECT_TRUE(line.ends_with("AB")) << line;
        return line.substr(0, line.size() - 2) + "ABCDEFGHIJKLMN";
    }
};

TEST_F(EditorDocTest, OpeningMakesWorkingCopiesAndShowsTheFirstPage) {
    Open();
    CClaim& claim = *doc_->Claim();
    ASSERT_EQ(claim.FileCount(), 2);
    EXPECT_EQ(claim.claimFiles[0], Path("claims/CLM1.TXT"));
    const std::vector<int32_t> offsets = PageOffsets(clm1_);
    // The claim keeps unsigned offsets while the fixture counts signed ones, so the vector is
    // rebuilt in the claim's type for the comparison.
    EXPECT_EQ(claim.claimOffsets[0], std::vector<uint32_t>(offsets.begin(), offsets.end()));
    EXPECT_EQ(claim.claimOffsets[0].size(), 3u);
    EXPECT_EQ(Read("claims/cvx/CLM1.edi"), clm1_);
    EXPECT_EQ(Read("claims/cvx/CLM2.edi"), clm2_);
    EXPECT_EQ(claim.summaryLoaded, 1);
    EXPECT_EQ(claim.currentFileIndex, 0);
    EXPECT_EQ(doc_->currentPage, 0);
    EXPECT_EQ(claim.GetWorkingCopyPath(), Path("claims/cvx/CLM1.edi"));
    EXPECT_EQ(claim.GetErrorEnd(), 5);
    EXPECT_EQ(claim.SummaryWindowLine(1), std::string(79, '*') + "\n");
    // Every line of the page as the file has it.
    std::vector<std::string> lines = PageLines();
    ASSERT_EQ(static_cast<int>(lines.size()), linesPerPage_);
    for (int l = 1; l <= linesPerPage_; ++l)
        EXPECT_EQ(lines[l - 1], FileLine(clm1_, 0, l) + "\n") << l;
    // The widest field end plus three.
    int32_t widest = 0;
    // The widest field is the one whose column plus length reaches furthest right, which need not
    // be the longest field.
    for (const FormFieldSpec& f : form_.fields)
        widest = std::max(widest, f.column + f.length);
    EXPECT_EQ(claim.lineWidth, widest + 3);
    EXPECT_TRUE(prompter_.History().empty());
}

// A summary opens when three things hold: its name has an accepted extension, its content starts
// as a summary does, and the matching brief file exists. Each refused case breaks one of them and
// checks the message and icon that go with it.
TEST_F(EditorDocTest, SummaryNamesAndContentsDecideTheOpen) {
    const std::string summary = Read("claims/cvx/" + summaryName_);
    const std::string brief = Read("claims/cvx/eu090101.brf");
    const std::string notSummary = "You tried to open a file that does not look like a summary "
                                   "file. It will be opened as a text file!";
    const std::string noBrief = "No corresponding brief file (This may be an archived summary): "
                                "Will open it as a text file.";
    // One open attempt. The files stay in the directory for the following cases, which is why the
    // case without a brief file uses a day number of its own: eu121599.brf from the first case
    // would otherwise still be found for that day.
    struct Case {
        std::string name;    // the summary's name in the archive directory
        std::string briefAs; // the brief file's name, "" for none
        std::string content;
        bool opens;
        std::string text;
        Icon icon;
    } cases[] = {
        {"ub121599.SUM", "eu121599.brf", summary, true, "", Icon::None},
        {"ub121599.s07", "eu121599.b07", summary, true, "", Icon::None},
        {"ub121599.txt", "eu121599.brf", summary, false, notSummary, Icon::Error},
        {"ub121599.s7", "eu121599.b7", summary, false, notSummary, Icon::Error},
        {"ub121598.sum", "eu121598.brf", std::string(78, '*') + "\r\n" + summary.substr(81), false,
         notSummary, Icon::Warning},
        {"ub121597.sum", "", summary, false, noBrief, Icon::Warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put("claims/cvx/" + c.name, c.content);
        if (!c.briefAs.empty()) Put("claims/cvx/" + c.briefAs, brief);
        // A prompter for this case alone, so that the history holds this case's boxes and not
        // those of earlier ones.
        platform::prompt::ScriptedPrompter prompter;
        SetShellPrompter(&prompter);
        CEditorDoc doc;
        EXPECT_EQ(doc.OnOpenDocument(Path("claims/cvx/" + c.name)), c.opens);
        if (c.opens) {
            EXPECT_TRUE(prompter.History().empty());
            EXPECT_EQ(doc.Claim()->FileCount(), 2);
            EXPECT_TRUE(doc.OnCloseDocument());
        } else {
            ASSERT_EQ(prompter.History().size(), 1u);
            EXPECT_EQ(prompter.History()[0].text, c.text);
            EXPECT_EQ(prompter.History()[0].icon, c.icon);
            // A refused document may have a claim object or none, depending on how far the open
            // got. If there is one, it must list no claim files.
            if (doc.Claim() != nullptr) {
                EXPECT_TRUE(doc.Claim()->claimFiles.empty());
            }
        }
        // Holds on both paths: closing removed the copies of an opened summary, and a refused one
        // leaves none behind.
        EXPECT_TRUE(CvxCopies().empty());
        // The case's prompter dies at the end of this pass, so the shell must point at the
        // fixture's again before that.
        SetShellPrompter(&prompter_);
    }
}

TEST_F(EditorDocTest, GrowingPageTwoMovesOnlyLaterOffsetsAndSaveWritesTheClaimFile) {
    Open();
    CClaim& claim = *doc_->Claim();
    const std::vector<uint32_t> before = claim.claimOffsets[0];
    doc_->OnNextClaim();
    ASSERT_EQ(doc_->currentPage, 1);
    // Puts 14 characters where the page had "AB". This changes the page in memory and sets both
    // flags; the files follow with the save.
    ApplyFieldText(claim, editField_.line, editField_.column, editField_.length, "ABCDEFGHIJKLMN");
    EXPECT_EQ(claim.pageChanged, 1);
    EXPECT_EQ(claim.editsPending, 1);

    prompter_.Plan(Answer::Ok);
    doc_->OnSaveClaims();
    ASSERT_EQ(prompter_.Texts(),
              (std::vector<std::string>{
                  "You are about to overwrite the claim files. Do you want to continue?"}));
    // Pages 0 and 1 start before the edited line, so their offsets stay. Page 2 starts behind it
    // and moves by the 12 added bytes.
    EXPECT_EQ(claim.claimOffsets[0][0], before[0]);
    EXPECT_EQ(claim.claimOffsets[0][1], before[1]);
    EXPECT_EQ(claim.claimOffsets[0][2], before[2] + 12);
    EXPECT_EQ(claim.pageChanged, 0);
    EXPECT_EQ(claim.editsPending, 0);
    // Comparing the whole file also shows that the pages around the edited one were copied byte
    // for byte.
    const std::string expected = WithLine(clm1_, 1, editField_.line, EditedLine(1));
    EXPECT_EQ(Read("claims/CLM1.TXT"), expected);
    EXPECT_EQ(Read("claims/cvx/CLM1.edi"), expected);
    EXPECT_EQ(Read("claims/CLM2.TXT"), clm2_);

    // Page 3 still reads from its moved offset.
    doc_->OnNextClaim();
    EXPECT_EQ(PageLines()[0], FileLine(clm1_, 2, 1) + "\n");
}

// The question comes before any writing: after Cancel even the working copy is as it was opened,
// and the edit is still pending.
TEST_F(EditorDocTest, CancelledSaveWritesNothing) {
    Open();
    ApplyFieldText(*doc_->Claim(), editField_.line, editField_.column, editField_.length, "XY");
    prompter_.Plan(Answer::Cancel);
    doc_->OnSaveClaims();
    EXPECT_EQ(Read("claims/CLM1.TXT"), clm1_);
    EXPECT_EQ(Read("claims/cvx/CLM1.edi"), clm1_);
    EXPECT_EQ(doc_->Claim()->editsPending, 1);
}

TEST_F(EditorDocTest, SavingTwiceNormalisesThePageBothTimes) {
    // The first line of CLM2 carries trailing blanks, a tab and a control
    // character.
    const std::string line1 = FileLine(clm2_, 0, 1);
    // Appends a tab, a control character and three blanks to the first line. CLM2 has a single
    // page at offset 0, so the longer line does not upset the offsets already recorded for the
    // day.
    const std::string messy = WithLine(clm2_, 0, 1, line1 + "\t\x01   ");
    Put("claims/CLM2.TXT", messy);
    clm2_ = messy;
    Open();
    // This answer is used by the third step below: the first two go to pages 1 and 2 of CLM1, and
    // the third leaves the file, which asks first.
    prompter_.Plan(Answer::Ok); // to the next file
    doc_->OnNextClaim();
    doc_->OnNextClaim();
    doc_->OnNextClaim();
    ASSERT_EQ(doc_->Claim()->currentFileIndex, 1);

    // What a save should make of the line: the tab, the control character and the blanks at its
    // end are gone, and the rest of the file is unchanged.
    const std::string normal = WithLine(messy, 0, 1, line1);
    prompter_.Plan(Answer::Ok);
    doc_->OnSaveClaims();
    EXPECT_EQ(Read("claims/CLM2.TXT"), normal);

    // Something puts blanks back into the working copy: the second save
    // writes the page again though nothing changed.
    Put("claims/cvx/CLM2.edi", messy);
    prompter_.Plan(Answer::Ok);
    doc_->OnSaveClaims();
    EXPECT_EQ(Read("claims/CLM2.TXT"), normal);
}

// Closing with pending edits needs a Yes. No makes OnCloseDocument return false with the claim and
// the working copies intact, so the user can go on editing.
TEST_F(EditorDocTest, CloseWithEditsAsksAndNoKeepsEverything) {
    Open();
    ApplyFieldText(*doc_->Claim(), editField_.line, editField_.column, editField_.length, "XY");
    prompter_.Plan(Answer::No);
    EXPECT_FALSE(doc_->OnCloseDocument());
    ASSERT_EQ(prompter_.History().size(), 1u);
    EXPECT_EQ(prompter_.History()[0].text,
              "Do you want to quit the editor without reprocessing the claims? (If you chose to "
              "click YES and quit, your changes will be lost)");
    EXPECT_EQ(prompter_.History()[0].buttons, platform::prompt::Buttons::YesNo);
    EXPECT_NE(doc_->Claim(), nullptr);
    EXPECT_TRUE(Has("claims/cvx/CLM1.edi"));
    EXPECT_TRUE(Has("claims/cvx/CLM2.edi"));

    // A stray .tmp beside the working copies must go as well when the document closes.
    Put("claims/cvx/CLM1.tmp", "left over");
    prompter_.Plan(Answer::Yes);
    EXPECT_TRUE(doc_->OnCloseDocument());
    EXPECT_EQ(doc_->Claim(), nullptr);
    EXPECT_TRUE(CvxCopies().empty());
    // Yes drops the edit: it was made in the editor and never reached the claim file.
    EXPECT_EQ(Read("claims/CLM1.TXT"), clm1_);
}

TEST_F(EditorDocTest, CloseWithoutEditsAsksNothing) {
    Open();
    EXPECT_TRUE(doc_->OnCloseDocument());
    EXPECT_TRUE(prompter_.History().empty());
    EXPECT_TRUE(CvxCopies().empty());
}

TEST_F(EditorDocTest, WriteBackOfTheLastPageKeepsATrailingPartialPage) {
    // Three lines after the last listed page, which the claim list does not
    // index.
    const std::string tail = "TAIL ONE\r\nTAIL TWO\r\nTAIL THREE\r\n";
    // The tail is added after the day was written, so the recorded offsets know three pages and
    // nothing of these lines.
    Put("claims/CLM1.TXT", clm1_ + tail);
    Open();
    doc_->OnNextClaim();
    doc_->OnNextClaim();
    ASSERT_EQ(doc_->currentPage, 2);
    // The edited page is the last listed one, so no following offset says where it ends. A
    // write-back that took the rest of the file for this page would lose the tail.
    ApplyFieldText(*doc_->Claim(), editField_.line, editField_.column, editField_.length,
                   "ABCDEFGHIJKLMN");
    doc_->WriteBackClaim();
    EXPECT_EQ(Read("claims/cvx/CLM1.edi"),
              WithLine(clm1_, 2, editField_.line, EditedLine(2)) + tail);
}

TEST_F(EditorDocTest, WriteBackOfAPageSharingItsOffsetKeepsThePagesAfterIt) {
    Open();
    CClaim& claim = *doc_->Claim();
    // Pages 2 and 3 of the list share page 2's start.
    std::vector<uint32_t>& offsets = claim.claimOffsets[0];
    // With the offsets {p0, p1, p1}, the length of page 1, taken as the distance to the next
    // offset, is p1 - p1 = 0.
    offsets = {offsets[0], offsets[1], offsets[1]};
    doc_->OnNextClaim();
    ASSERT_EQ(claim.GetClaimLength(1), 0u);
    ApplyFieldText(claim, editField_.line, editField_.column, editField_.length, "ABCDEFGHIJKLMN");
    doc_->WriteBackClaim();
    // The old page must be replaced although its listed length is 0. Trusting that length would
    // insert the edited page in front of the old one, and the file would hold it twice.
    EXPECT_EQ(Read("claims/cvx/CLM1.edi"), WithLine(clm1_, 1, editField_.line, EditedLine(1)));
}

TEST_F(EditorDocTest, FailedWriteBackLeavesTheWorkingCopy) {
    Open();
    ApplyFieldText(*doc_->Claim(), editField_.line, editField_.column, editField_.length, "XY");
    // The hook's result is the error number the file operation fails with, and 0 lets it pass.
    // Here the disk is full for the .tmp file that the write-back fills before it touches the
    // working copy.
    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string& path) {
        return op == platform::fs::Op::Write && path.ends_with(".tmp") ? ENOSPC : 0;
    });
    doc_->WriteBackClaim();
    // The hook applies to all file operations until it is taken out, so it goes before the results
    // are read.
    platform::fs::SetFaultHook(nullptr);
    EXPECT_EQ(Read("claims/cvx/CLM1.edi"), clm1_);
    EXPECT_FALSE(Has("claims/cvx/CLM1.tmp"));
    // The page stays marked as changed, so the edit is still there for a later write-back.
    EXPECT_EQ(doc_->Claim()->pageChanged, 1);
}

TEST_F(EditorDocTest, MoveBackReplacesEveryClaimFile) {
    Open();
    ApplyFieldText(*doc_->Claim(), editField_.line, editField_.column, editField_.length,
                   "ABCDEFGHIJKLMN");
    doc_->WriteBackClaim();
    // Read before the move, because the move takes the working copy away.
    const std::string edited = Read("claims/cvx/CLM1.edi");
    doc_->MoveWorkingCopiesBack();
    EXPECT_EQ(Read("claims/CLM1.TXT"), edited);
    // CLM2 was not edited, and its working copy is moved over the claim file all the same.
    EXPECT_EQ(Read("claims/CLM2.TXT"), clm2_);
    EXPECT_FALSE(Has("claims/cvx/CLM1.edi"));
    EXPECT_FALSE(Has("claims/cvx/CLM2.edi"));
    // No wait means that the first attempt at both files succeeded.
    EXPECT_EQ(waits_, 0);
    EXPECT_TRUE(prompter_.History().empty());
}

TEST_F(EditorDocTest, MoveBackThatSucceedsOnTheFifthRetryShowsNothing) {
    Open();
    int failures = 0;
    platform::fs::SetFaultHook([&](platform::fs::Op op, const std::string& path) {
        if (op != platform::fs::Op::Rename || !path.ends_with("CLM1.edi")) return 0;
        // The count goes up on each matching rename: calls one to five see 0 to 4 and fail, and
        // the sixth sees 5 and passes. That leaves failures at 6, with one wait before each of the
        // five retries.
        return failures++ < 5 ? EACCES : 0;
    });
    doc_->MoveWorkingCopiesBack();
    platform::fs::SetFaultHook(nullptr);
    EXPECT_EQ(failures, 6);
    EXPECT_EQ(waits_, 5);
    EXPECT_TRUE(prompter_.History().empty());
    EXPECT_EQ(Read("claims/CLM1.TXT"), clm1_);
    EXPECT_FALSE(Has("claims/cvx/CLM1.edi"));
}

TEST_F(EditorDocTest, MoveBackThatKeepsFailingAsksAndCancelKeepsBothFiles) {
    Open();
    const std::string edited = "EDITED CLAIM\r\n";
    // Content unlike the claim file's, so that the checks below can tell which of the two files
    // was kept.
    Put("claims/cvx/CLM1.edi", edited);
    platform::fs::SetFaultHook([&](platform::fs::Op op, const std::string& path) {
        return op == platform::fs::Op::Rename && path.ends_with("CLM1.edi") ? EACCES : 0;
    });
    prompter_.Plan(Answer::Ok); // once more
    prompter_.Plan(Answer::Cancel);
    doc_->MoveWorkingCopiesBack();
    platform::fs::SetFaultHook(nullptr);
    const std::string question = "Error while saving claim <" + Path("claims/CLM1.TXT") +
                                 ">. It may be in used by another program or your original "
                                 "claim is read-only! Try to save it again?";
    EXPECT_EQ(prompter_.Texts(), (std::vector<std::string>{question, question}));
    EXPECT_EQ(prompter_.History()[0].icon, Icon::Question);
    // Two questions but only five waits: the automatic retries run before the first question, and
    // the attempt after Ok leads straight to the second one.
    EXPECT_EQ(waits_, 5);
    EXPECT_EQ(Read("claims/CLM1.TXT"), clm1_);
    EXPECT_EQ(Read("claims/cvx/CLM1.edi"), edited);
    // The next file was moved all the same.
    EXPECT_FALSE(Has("claims/cvx/CLM2.edi"));
    EXPECT_EQ(Read("claims/CLM2.TXT"), clm2_);
}

// Claim files are compared with what the editor read when it opened them. If one differs, neither
// Save Claims nor reprocessing may replace any of them, since that would wipe out the other
// program's change.
TEST_F(EditorDocTest, AClaimFileChangedUnderTheEditorIsNeitherSavedNorMovedBack) {
    const std::string appended = "LINE A BILLING SYSTEM APPENDED\r\n";
    const std::string save = "You are about to overwrite the claim files. Do you want to continue?";
    // Builds the expected box. Saving and reprocessing differ just in the words passed as tail.
    auto changedBox = [&](const std::string& tail) {
        return "The claim file <" + Path("claims/CLM2.TXT") +
               "> was changed by another program since the editor opened it. " + tail +
               ": your changes stay in the editor. Close the editor and open the summary again "
               "to edit the claims as they are now.";
    };
    struct Case {
        const char* name;
        // An empty string stands for a deleted file.
        std::string changed; // CLM2.TXT after the editor opened it
    } cases[] = {
        {"lines appended", clm2_ + appended},
        // The same size and a new byte: only the bytes tell.
        {"rewritten in place", std::string(clm2_).replace(0, 1, "#")},
        {"deleted", ""},
    };
    // The prompter's history grows through all cases, so each check looks at the texts added since
    // its mark.
    auto textsSince = [&](size_t mark) {
        const std::vector<std::string> all = prompter_.Texts();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t mark = prompter_.History().size();
        Open();
        // The edit is in CLM1 while the outside change is in CLM2, so the refusal must come from a
        // file the user did not touch.
        ApplyFieldText(*doc_->Claim(), editField_.line, editField_.column, editField_.length, "XY");
        if (c.changed.empty())
            std::filesystem::remove(Path("claims/CLM2.TXT"));
        else
            Put("claims/CLM2.TXT", c.changed);

        // Save writes nothing at all, not even the file that did not change.
        prompter_.Plan(Answer::Ok);
        EXPECT_FALSE(doc_->OnSaveClaims());
        EXPECT_EQ(textsSince(mark),
                  (std::vector<std::string>{save, changedBox("Nothing was saved")}));
        EXPECT_EQ(prompter_.History().back().icon, Icon::Warning);
        EXPECT_EQ(Read("claims/CLM1.TXT"), clm1_);
        EXPECT_EQ(Has("claims/CLM2.TXT"), !c.changed.empty());
        if (!c.changed.empty()) {
            EXPECT_EQ(Read("claims/CLM2.TXT"), c.changed);
        }
        EXPECT_EQ(doc_->Claim()->editsPending, 1);
        EXPECT_TRUE(Has("claims/cvx/CLM1.edi"));
        EXPECT_EQ(Read("claims/cvx/CLM2.edi"), clm2_);

        // Reprocess moves nothing back and leaves the editor open.
        mark = prompter_.History().size();
        // Reprocessing does not ask about overwriting, so the box about the changed file is the
        // one new text.
        EXPECT_FALSE(doc_->PrepareReprocess());
        EXPECT_EQ(textsSince(mark), (std::vector<std::string>{changedBox(
                                        "Nothing was saved and the claims were not reprocessed")}));
        ASSERT_NE(doc_->Claim(), nullptr);
        EXPECT_FALSE(doc_->IsClosed());
        EXPECT_EQ(Read("claims/CLM1.TXT"), clm1_);
        EXPECT_NE(Read("claims/cvx/CLM1.edi"), clm1_); // the edit, written back
        EXPECT_EQ(Read("claims/cvx/CLM2.edi"), clm2_);

        // The edit is still pending after both refusals, so closing asks and needs this Yes.
        prompter_.Plan(Answer::Yes);
        EXPECT_TRUE(doc_->OnCloseDocument());
        // Puts the original bytes back, so that the next case opens an unchanged day.
        Put("claims/CLM2.TXT", clm2_);
    }
}

// A save must renew the content the editor compares against. Otherwise its own saved file would
// look like another program's change and PrepareReprocess would refuse.
TEST_F(EditorDocTest, AClaimFileSavedByTheEditorIsItsNewStartingPoint) {
    Open();
    ApplyFieldText(*doc_->Claim(), editField_.line, editField_.column, editField_.length, "XY");
    prompter_.Plan(Answer::Ok);
    EXPECT_TRUE(doc_->OnSaveClaims());
    const std::string saved = Read("claims/CLM1.TXT");
    EXPECT_NE(saved, clm1_);
    // Moved back after the save: the saved file is no change of another
    // program's.
    EXPECT_TRUE(doc_->PrepareReprocess());
    // The one text is the overwrite question of the save; moving back and closing added none.
    EXPECT_EQ(prompter_.Texts().size(), 1u);
    EXPECT_EQ(doc_->Claim(), nullptr);
    EXPECT_EQ(Read("claims/CLM1.TXT"), saved);
}

TEST_F(EditorDocTest, AClaimFileThatCannotBeReadRefusesTheSummary) {
    // Its working copy would be empty, and saving it would empty the claim
    // file.
    platform::fs::SetFaultHook([&](platform::fs::Op op, const std::string& path) {
        // Fails the opening of CLM2 alone, so CLM1 can be read and the refusal has to clean up
        // after it. EACCES is what gives "Permission denied" in the message.
        return op == platform::fs::Op::Open && path == Path("claims/CLM2.TXT") ? EACCES : 0;
    });
    // A document of its own, because the fixture's Open() asserts that the summary opens.
    CEditorDoc doc;
    const bool opened = doc.OnOpenDocument(SummaryPath());
    platform::fs::SetFaultHook(nullptr);
    EXPECT_FALSE(opened);
    EXPECT_EQ(prompter_.Texts(),
              (std::vector<std::string>{"Can't read the claim file <" + Path("claims/CLM2.TXT") +
                                        ">: Permission denied. The summary will be opened as a "
                                        "text file."}));
    EXPECT_TRUE(CvxCopies().empty());
    ASSERT_NE(doc.Claim(), nullptr);
    EXPECT_TRUE(doc.Claim()->claimFiles.empty());
    // The claim object exists but lists no files, so even a save that is answered with Ok has
    // nothing to write.
    prompter_.Plan(Answer::Ok);
    doc.OnSaveClaims();
    EXPECT_EQ(Read("claims/CLM1.TXT"), clm1_);
    EXPECT_EQ(Read("claims/CLM2.TXT"), clm2_);
}

TEST_F(EditorDocTest, SelectedErrorComesFromItsBriefLine) {
    Open();
    struct Case {
        std::string line;
        int32_t state;
        std::string box;
        int32_t line0, page0;
    } cases[] = {
        {" 0007 FL12 03 02 message", 7, "FL12", 2, 1},
        {" 0012 AB   00    message", 12, "AB", 0, 0},
        {" 0003", 3, "", 0, 0},
    };
    for (const Case& c : cases) {
        // The first argument is the page to show and is independent of the page number inside the
        // line, so it is 4 in all cases.
        doc_->ApplyBriefErrorLine(4, c.line);
        EXPECT_EQ(doc_->currentPage, 4);
        EXPECT_EQ(doc_->errorDisplayState, c.state) << c.line;
        EXPECT_EQ(doc_->errorBox, c.box) << c.line;
        EXPECT_EQ(doc_->errorLine, c.line0) << c.line;
        EXPECT_EQ(doc_->errorPage, c.page0) << c.line;
    }
}

TEST_F(EditorDocTest, FormAccessorsExistOnlyForUb92Runs) {
    Open();
    EXPECT_EQ(doc_->GetFieldNumber(editField_.field_number), editField_.field_number);
    EXPECT_EQ(doc_->GetFieldLine(editField_.field_number), editField_.line);
    EXPECT_EQ(doc_->GetFieldColumn(editField_.field_number), editField_.column);
    EXPECT_EQ(doc_->GetFieldLength(editField_.field_number), editField_.length);
    EXPECT_EQ(doc_->GetFieldNumber(0), 0);
    EXPECT_EQ(doc_->GetFieldSpec(375), nullptr);
    // The run type is looked up at each call, so changing it after the open turns the accessors
    // off at once: the spec is null and the line number 0.
    Shell().runType = kRunStatements;
    EXPECT_EQ(doc_->GetFieldSpec(1), nullptr);
    EXPECT_EQ(doc_->GetFieldLine(1), 0);
}

class SameBaseNameTest : public EditorDocTest {
protected:
    // The flag has to be set in the constructor, because SetUp writes the day from it and runs
    // before the test body.
    SameBaseNameTest() { sameBaseName_ = true; }
};

TEST_F(SameBaseNameTest, ClaimFilesDifferingInTheirExtensionGetTheirOwnWorkingCopies) {
    Open();
    ASSERT_EQ(doc_->Claim()->claimFiles,
              (std::vector<std::string>{Path("claims/CLM.A"), Path("claims/CLM.B")}));
    // The first file gets the plain base name. CLM.edi is then taken, so the second keeps its
    // extension in the name and becomes CLM.B.edi; with one shared copy, saving would write one
    // claim's bytes over the other.
    EXPECT_EQ(doc_->WorkingCopyOf(0), Path("claims/cvx/CLM.edi"));
    EXPECT_EQ(doc_->WorkingCopyOf(1), Path("claims/cvx/CLM.B.edi"));
    EXPECT_EQ(Read("claims/cvx/CLM.edi"), clm1_);
    EXPECT_EQ(Read("claims/cvx/CLM.B.edi"), clm2_);

    prompter_.Plan(Answer::Ok);
    doc_->OnSaveClaims();
    EXPECT_EQ(Read("claims/CLM.A"), clm1_);
    EXPECT_EQ(Read("claims/CLM.B"), clm2_);

    doc_->OnNextClaim();
    doc_->OnNextClaim();
    // Planned here because the next step passes from the last page of CLM.A to CLM.B, which asks
    // first.
    prompter_.Plan(Answer::Ok);
    doc_->OnNextClaim();
    EXPECT_EQ(PageLines()[0].substr(0, 3), "DL1");
    EXPECT_EQ(doc_->Claim()->GetWorkingCopyPath(), Path("claims/cvx/CLM.B.edi"));

    doc_->MoveWorkingCopiesBack();
    EXPECT_EQ(Read("claims/CLM.A"), clm1_);
    EXPECT_EQ(Read("claims/CLM.B"), clm2_);
    // The copies are already moved away, and closing must still succeed without them.
    EXPECT_TRUE(doc_->OnCloseDocument());
    EXPECT_TRUE(CvxCopies().empty());
}

// The day with CLM.A and clm.a. It needs a file system that tells case apart, since elsewhere
// writing the second file would replace the first.
class CaseOnlyNamesTest : public EditorDocTest {
protected:
    CaseOnlyNamesTest() { caseOnlyNames_ = true; }
};

TEST_F(CaseOnlyNamesTest, ClaimFilesDifferingOnlyInCaseGetTheirOwnWorkingCopies) {
    Open();
    ASSERT_EQ(doc_->Claim()->claimFiles,
              (std::vector<std::string>{Path("claims/CLM.A"), Path("claims/clm.a")}));
    EXPECT_EQ(doc_->WorkingCopyOf(0), Path("claims/cvx/CLM.edi"));
    // The plain name would be clm.edi, which differs from CLM.edi in case alone, so it counts as
    // taken and the extension is kept.
    EXPECT_EQ(doc_->WorkingCopyOf(1), Path("claims/cvx/clm.a.edi"));
    EXPECT_EQ(Read("claims/cvx/CLM.edi"), clm1_);
    EXPECT_EQ(Read("claims/cvx/clm.a.edi"), clm2_);

    prompter_.Plan(Answer::Ok);
    EXPECT_TRUE(doc_->OnSaveClaims());
    EXPECT_EQ(Read("claims/CLM.A"), clm1_);
    EXPECT_EQ(Read("claims/clm.a"), clm2_);
    EXPECT_TRUE(doc_->MoveWorkingCopiesBack());
    EXPECT_EQ(Read("claims/CLM.A"), clm1_);
    EXPECT_EQ(Read("claims/clm.a"), clm2_);
    EXPECT_TRUE(doc_->OnCloseDocument());
    EXPECT_TRUE(CvxCopies().empty());
}

} // namespace
} // namespace corvix::testing
