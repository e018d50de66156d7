// The uploads through the entry points against the fake QNX host, whose rz
// (lrzsz) receives what the session sends: which files go, under which name,
// what leaves the data folder, the counters, the result-file lines, the
// failures of the host, of the transfer and of the file system, and aborts.
#include "live_host.h"

#include "platform/commlib/zmodem_codes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

using bbs_test::Line;
using bbs_test::LiveHost;
using platform::fs::Op;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testsupport::zmodempeer::ListDirectory;

const char* const kKey = "a key of at least 24 characters";

// Fails every `op` on the data folder's file `name`.
void FailOn(Op failing, const std::string& name) {
    // The lambda captures `failing` and `name` by value because it runs long after this function
    // has returned. A match yields EACCES as the error of that operation, and 0 lets it go ahead.
    // Only the last part of the path is compared, case-sensitively, so a file of that name in
    // another folder would fail too.
    platform::fs::SetFaultHook([failing, name](Op op, const std::string& path) {
        return op == failing && platform::fs::BaseName(path) == name ? EACCES : 0;
    });
}

// Two claim files and one statement file go out in a single call. The mixed-case "B.NSF" shows
// that the extension is matched without regard to case while the name reaches the host unchanged.
TEST(Uploads, ClaimsThenStatementsWithTheCallersMenuText) {
    LiveHost h;
    std::string a = testsupport::zmodempeer::WriteRandomFile(h.data / "a.nsf", 40000, 1);
    std::string b = testsupport::zmodempeer::WriteRandomFile(h.data / "B.NSF", 700, 2);
    std::string l = testsupport::zmodempeer::WriteRandomFile(h.data / "ledrio.ldr", 5000, 3);
    // All three counters start at values the upload could not produce itself. Claims end at 2 and
    // statements at 1, so both are restarted and not added to (9 + 2 would give 11), while the
    // statistics counter has to keep its 4.
    h.claims = 9;
    h.statements = 9;
    h.stats = 4;
    ASSERT_TRUE(h.Connect());
    EXPECT_EQ(UploadNSFFilesChoice(h.Params(), kKey, "8"), 1) << testing::PrintToString(h.Boxes());
    // Byte for byte, under their own names, and gone from the data folder.
    EXPECT_TRUE(h.host.Read("a.nsf") == a);
    EXPECT_TRUE(h.host.Read("B.NSF") == b);
    EXPECT_TRUE(h.host.Read("ledrio.ldr") == l);
    EXPECT_EQ(ListDirectory(h.host.path()).size(), 3u);
    // The setup's dialtor.ini is the one file that may remain, so this also catches a result file
    // or temporary copy left behind.
    EXPECT_THAT(ListDirectory(h.data.path()), ElementsAre("dialtor.ini"));
    EXPECT_EQ(h.claims, 2);
    EXPECT_EQ(h.statements, 1);
    EXPECT_EQ(h.stats, 4);
    EXPECT_FALSE(h.data.Has("comm.rst"));
    EXPECT_TRUE(h.Boxes().empty());
    // The menu text before each file, each file received before the next text.
    EXPECT_THAT(
        h.EventsStartingWith({"LINE 8", "RECEIVED"}),
        ElementsAre("LINE 8", "RECEIVED 1 0", "LINE 8", "RECEIVED 2 0", "LINE 8", "RECEIVED 3 0"));
    std::vector<std::string> status = h.caller.status.Texts();
    // A superset match leaves room for other status texts between these and does not check their
    // order; the order of the transfers is covered by the events above.
    EXPECT_THAT(status,
                testing::IsSupersetOf(
                    {"Uploading NSF Files...", "Uploading NSF files: sending B.NSF...",
                     "Uploading NSF files: sending B.NSF done!", "Uploading Patient Statements...",
                     "Uploading Patient Statements: sending "
                     "ledrio.ldr done!"}));
}

// Having nothing to send counts as success: each upload returns 1 without touching the host's
// menu. The claim counter still drops from 3 to 0, so it is reset even when no file matches.
TEST(Uploads, NothingToSendSendsNoMenuText) {
    LiveHost h;
    h.data.Put("a.837", "not a claim file of this upload");
    h.claims = 3;
    ASSERT_TRUE(h.Connect());
    EXPECT_EQ(UploadNSFFilesChoice(h.Params(), kKey, "8"), 1);
    EXPECT_EQ(UploadNSFFiles(h.Params(), kKey), 1);
    EXPECT_EQ(UploadZipStatsFile(h.Params(), kKey), 1);
    EXPECT_EQ(UploadZbkStatsFile(h.Params(), kKey), 1);
    EXPECT_TRUE(h.MenuTexts().empty());
    EXPECT_EQ(h.claims, 0);
    EXPECT_FALSE(h.data.Has("comm.rst"));
}

// UploadNSFFiles takes no menu text from its caller and sends "1", unlike UploadNSFFilesChoice,
// which sends what it is given. A statement file is enough to start the upload, with the claim
// counter at 0.
TEST(Uploads, StatementsAloneAndTheFrontEndsMenuText) {
    LiveHost h;
    h.data.Put("s1.LDR", "statement one");
    ASSERT_TRUE(h.Connect());
    EXPECT_EQ(UploadNSFFiles(h.Params(), kKey), 1);
    EXPECT_THAT(h.MenuTexts(), ElementsAre("1"));
    EXPECT_EQ(h.host.Read("s1.LDR"), "statement one");
    EXPECT_EQ(h.claims, 0);
    EXPECT_EQ(h.statements, 1);
}

// A sent claim file that cannot be deleted would go to the payer again with
// the next session: the user is told, and the call goes on.
TEST(Uploads, SentFileThatCannotBeDeletedIsShownAndNotSentTwice) {
    LiveHost h;
    h.data.Put("a.nsf", "first claim file");
    h.data.Put("b.nsf", "second claim file");
    ASSERT_TRUE(h.Connect());
    // The fault hits the deletion of the first file alone. The second one must still be sent and
    // deleted, which shows that the loop carries on after the message.
    FailOn(Op::Remove, "a.nsf");
    EXPECT_EQ(UploadNSFFilesChoice(h.Params(), kKey, "8"), 1);
    // The message shows the full path, so the expected text is built from the session's own
    // working directory and not from the test's folder object.
    std::string path =
        platform::fs::JoinPath(dialtor::SessionObject()->WorkingDirectory(), "a.nsf");
    EXPECT_THAT(h.Boxes(), ElementsAre("Failed to remove " + path + ".  Please check if " + path +
                                       " is read-only and also delete it."));
    EXPECT_TRUE(h.data.Has("a.nsf"));
    EXPECT_FALSE(h.data.Has("b.nsf"));
    // rz renames a second copy of a name; there is none.
    EXPECT_THAT(ListDirectory(h.host.path()), ElementsAre("a.nsf", "b.nsf"));
    EXPECT_THAT(h.MenuTexts(), ElementsAre("8", "8"));
    // Both files reached the host, so both count as sent, although one of them is still in the
    // data folder.
    EXPECT_EQ(h.claims, 2);
    EXPECT_FALSE(h.data.Has("comm.rst"));
}

// Both "edi0101.zip" and "editStat0101.zip" are taken by this upload, while "other.zip" stays
// where it is. The statistics counter is added to, 5 + 2 = 7, in contrast to the claim counter,
// which the claim uploads restart; here the claim counter keeps its 7.
TEST(Uploads, StatisticsArchivesIncludingEditStatAddUpInTheCounter) {
    LiveHost h;
    h.data.Put("edi0101.zip", "daily statistics");
    h.data.Put("editStat0101.zip", "edit statistics");
    h.data.Put("other.zip", "not statistics");
    h.stats = 5;
    h.claims = 7;
    ASSERT_TRUE(h.Connect());
    EXPECT_EQ(UploadZipStatsFile(h.Params(), kKey), 1);
    EXPECT_EQ(h.host.Read("edi0101.zip"), "daily statistics");
    EXPECT_EQ(h.host.Read("editStat0101.zip"), "edit statistics");
    EXPECT_THAT(ListDirectory(h.data.path()), ElementsAre("dialtor.ini", "other.zip"));
    EXPECT_THAT(h.MenuTexts(), ElementsAre("1", "1"));
    EXPECT_EQ(h.stats, 7);
    EXPECT_EQ(h.claims, 7);
}

TEST(Uploads, EditStatArchivesGoAsZbkCopies) {
    LiveHost h;
    h.data.Put("editStat0101.zip", "edit statistics");
    h.data.Put("edi0101.zip", "daily statistics");
    // The old copy has different content from the archive, so the host's file reveals whether a
    // fresh copy was made or the old one was sent.
    h.data.Put("editStat0101.zbk", "a copy left over");
    ASSERT_TRUE(h.Connect());
    EXPECT_EQ(UploadZbkStatsFile(h.Params(), kKey), 1);
    EXPECT_THAT(ListDirectory(h.host.path()), ElementsAre("editStat0101.zbk"));
    EXPECT_EQ(h.host.Read("editStat0101.zbk"), "edit statistics");
    // After a successful send both the archive and its .zbk copy are gone. The daily archive is
    // not part of this upload and stays.
    EXPECT_THAT(ListDirectory(h.data.path()), ElementsAre("dialtor.ini", "edi0101.zip"));
    EXPECT_EQ(h.stats, 1);
    EXPECT_THAT(h.caller.status.Texts(),
                testing::IsSupersetOf({"Uploading Files...", "Uploading Files to BBS server ...",
                                       "Uploading file: sending editStat0101.zbk done!"}));
}

TEST(Uploads, EditStatFailuresStopTheCall) {
    {
        LiveHost h;
        h.data.Put("editStat0101.zip", "edit statistics");
        ASSERT_TRUE(h.Connect());
        // Opening the .zbk fails, so the copy cannot be made. Nothing may be sent or deleted in
        // that case, and the archive is still there for a later call.
        FailOn(Op::Open, "editStat0101.zbk");
        EXPECT_EQ(UploadZbkStatsFile(h.Params(), kKey), 0);
        EXPECT_THAT(h.Boxes(), ElementsAre("Failed to backup editStat*.zip file."));
        EXPECT_TRUE(h.data.Has("editStat0101.zip"));
        EXPECT_FALSE(h.data.Has("comm.rst"));
    }
    {
        LiveHost h;
        h.data.Put("editStat0101.zip", "edit statistics");
        ASSERT_TRUE(h.Connect());
        // This fault strikes after the transfer: the host already has the copy when deleting the
        // archive fails. The result is 0 all the same, unlike the claim upload, which shows its
        // message and goes on.
        FailOn(Op::Remove, "editStat0101.zip");
        EXPECT_EQ(UploadZbkStatsFile(h.Params(), kKey), 0);
        std::string path = platform::fs::JoinPath(dialtor::SessionObject()->WorkingDirectory(),
                                                  "editStat0101.zip");
        EXPECT_THAT(h.Boxes(), ElementsAre("Failed to remove " + path + ".  Please check if " +
                                           path + " is read-only and also delete it."));
        EXPECT_EQ(h.host.Read("editStat0101.zbk"), "edit statistics");
        // The .zbk copy is removed even though the archive could not be. The 837 and NSX uploads
        // differ here: they leave their copy in the data folder when the source cannot be deleted.
        EXPECT_THAT(ListDirectory(h.data.path()), ElementsAre("dialtor.ini", "editStat0101.zip"));
    }
}

// ---- 837 and NSX uploads ------------------------------------------------------------------

TEST(Uploads, Upload837SendsCopiesAndStopsAtTheFailedSend) {
    // The host cancels the second upload of the session, so a.837 goes through, b.837 fails and
    // c.837 should never be tried.
    LiveHost h(R"("cancel_uploads": [2])");
    std::string a = testsupport::zmodempeer::WriteRandomFile(h.data / "a.837", 20000, 4);
    h.data.Put("b.837", "second");
    h.data.Put("c.837", "third");
    h.statements = 4;
    ASSERT_TRUE(h.Connect());
    EXPECT_EQ(Upload837Files(h.Params(), kKey), 0);
    EXPECT_THAT(ListDirectory(h.host.path()), ElementsAre("a.83x"));
    EXPECT_TRUE(h.host.Read("a.83x") == a);
    // The exact list shows that the copy made for the failed send, b.83x, was removed again while
    // its source was kept. The sent file has lost both source and copy.
    EXPECT_THAT(ListDirectory(h.data.path()),
                ElementsAre("b.837", "c.837", "comm.rst", "dialtor.ini"));
    EXPECT_EQ(h.ResultFile(),
              Line("2\tSome claim files have been successfully uploaded but not all"));
    // Two menu texts for three files: one for the file that went through and one for the cancelled
    // send. A third "6" would mean that the loop went on after the failure.
    EXPECT_THAT(h.MenuTexts(), ElementsAre("6", "6"));
    EXPECT_EQ(h.claims, 1);
    // The statement counter drops from 4 to 0 although this upload sends claims alone.
    EXPECT_EQ(h.statements, 0);
    // The transfer layer's message for the cancelled send.
    ASSERT_EQ(h.Boxes().size(), 1u);
    EXPECT_EQ(h.errorText,
              platform::commlib::ZmodemResultText(platform::commlib::ZM_REMOTE_CANCEL));
}

TEST(Uploads, Upload837WithoutFilesOrWithAllSent) {
    {
        LiveHost h;
        h.data.Put("a.nsf", "claims of another upload");
        ASSERT_TRUE(h.Connect());
        // An .nsf file is no candidate for the 837 upload. Finding nothing returns 1 as in the
        // other uploads, but here a "0" line is written to the result file, where the NSF upload
        // writes none.
        EXPECT_EQ(Upload837Files(h.Params(), kKey), 1);
        EXPECT_EQ(h.ResultFile(), Line("0\tNo claim file to upload"));
        EXPECT_TRUE(h.MenuTexts().empty());
    }
    {
        LiveHost h;
        h.data.Put("a.NSF", "claims");
        // The left-over copy must be replaced, not sent as it is: the host has to end up with
        // "claims", the content of the source.
        h.data.Put("a.nsx", "a copy left over");
        ASSERT_TRUE(h.Connect());
        EXPECT_EQ(UploadNSXFiles(h.Params(), kKey), 1);
        EXPECT_THAT(ListDirectory(h.host.path()), ElementsAre("a.nsx"));
        EXPECT_EQ(h.host.Read("a.nsx"), "claims");
        EXPECT_THAT(ListDirectory(h.data.path()), ElementsAre("comm.rst", "dialtor.ini"));
        EXPECT_EQ(h.ResultFile(), Line("1\tAll claim files have been successfully uploaded"));
        EXPECT_THAT(h.MenuTexts(), ElementsAre("1"));
        EXPECT_EQ(h.claims, 1);
    }
}

// One row of the fault table. `op` and `faultOnCopy` together select the failing step: Remove on
// the copy is the clearing of a left-over, while Remove on the source comes after the send.
struct FileFault {
    const char* name;
    // Upload837Files and UploadNSXFiles share this signature, so one test body can run either.
    int (*upload)(dialtor::CommParams*, const char*);
    const char* source;
    const char* copy;
    Op op;
    bool faultOnCopy; // else on the source
    bool before;      // a copy left over from an earlier call is there
    std::string box;
    bool delivered; // the copy reached the host (and stays in the data folder)
};

// GoogleTest finds this through argument-dependent lookup and prints the case name in failure
// messages instead of the bytes of the struct.
void PrintTo(const FileFault& c, std::ostream* os) {
    *os << c.name;
}

class CopyingUploadFileFaults : public ::testing::TestWithParam<FileFault> {};

// The first file stops the call, so none went through: the "-1" line (with
// its blank after the tab), and result 0. The source always stays.
TEST_P(CopyingUploadFileFaults, ShowTheMessageAndWriteTheFailureLine) {
    const FileFault& c = GetParam();
    LiveHost h;
    h.data.Put(c.source, "claims");
    // The clearing of an old copy can only fail if there is one, so the rows that fail Remove on
    // the copy set `before`.
    if (c.before) h.data.Put(c.copy, "left over");
    ASSERT_TRUE(h.Connect());
    // Installed after Connect, so the fault can only affect the upload and not the setup of the
    // call.
    FailOn(c.op, c.faultOnCopy ? c.copy : c.source);
    EXPECT_EQ(c.upload(h.Params(), kKey), 0);
    EXPECT_THAT(h.Boxes(), ElementsAre(c.box));
    EXPECT_EQ(h.ResultFile(), Line("-1\t All claim files have failed to upload"));
    // This vector has to be in the order ListDirectory returns, since the two are compared element
    // by element. A copy goes in at index 1, directly after its source: a.837, a.83x, comm.rst,
    // dialtor.ini. It is expected there if it could not be cleared or if it was delivered.
    std::vector<std::string> data = {c.source, "comm.rst", "dialtor.ini"};
    if (c.before || c.delivered) data.insert(data.begin() + 1, c.copy);
    EXPECT_EQ(ListDirectory(h.data.path()), data);
    if (c.delivered)
        EXPECT_EQ(h.host.Read(c.copy), "claims");
    else
        EXPECT_TRUE(ListDirectory(h.host.path()).empty());
}

// Each upload runs through the same three faults in the order of its steps: making the copy,
// clearing an old copy, deleting the sent source. Only the last leaves a file on the host. The
// names at the end become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyingUploadFileFaults,
    ::testing::Values(
        FileFault{"Backup837", Upload837Files, "a.837", "a.83x", Op::Open, true, false,
                  "Failed to backup 837 file", false},
        FileFault{"LeftOverCopy837", Upload837Files, "a.837", "a.83x", Op::Remove, true, true,
                  "Failed to remove *.83x file. Please check if *.83x is read-only", false},
        // Delivered, but the source stays: so does the copy, until the next call.
        FileFault{"SentSource837", Upload837Files, "a.837", "a.83x", Op::Remove, false, false,
                  "Failed to remove *.837 file. Please check if *.837 is read-only", true},
        FileFault{"BackupNsx", UploadNSXFiles, "a.nsf", "a.nsx", Op::Open, true, false,
                  "Failed to backup nsf file", false},
        FileFault{"LeftOverCopyNsx", UploadNSXFiles, "a.nsf", "a.nsx", Op::Remove, true, true,
                  "Failed to remove *.nsx file and please check if *.nsx is read-only", false},
        FileFault{"SentSourceNsx", UploadNSXFiles, "a.nsf", "a.nsx", Op::Remove, false, false,
                  "Failed to remove *.nsf file and please check if *.nsf is read-only", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A later file stopped by the file system: the partial-failure line, spelt
// as the result file has always had it.
TEST(Uploads, Upload837BackupFailingAfterAFileWentThrough) {
    LiveHost h;
    h.data.Put("a.837", "first");
    h.data.Put("b.837", "second");
    ASSERT_TRUE(h.Connect());
    // The copy for a.837 is named a.83x and is not affected, so the first file is sent and deleted
    // before the second one fails.
    FailOn(Op::Open, "b.83x");
    EXPECT_EQ(Upload837Files(h.Params(), kKey), 0);
    EXPECT_THAT(h.Boxes(), ElementsAre("Failed to backup 837 file"));
    // The wording is compared exactly and is not the same string as the line for a cancelled send,
    // so the two expectations cannot share a constant.
    EXPECT_EQ(h.ResultFile(),
              Line("2\tSome claim files have been sucessfully uploaded but not all"));
    EXPECT_THAT(ListDirectory(h.host.path()), ElementsAre("a.83x"));
    EXPECT_THAT(ListDirectory(h.data.path()), ElementsAre("b.837", "comm.rst", "dialtor.ini"));
    EXPECT_EQ(h.claims, 1);
}

// ---- the host does not answer, aborts --------------------------------------------------------

TEST(Uploads, NoUploadPromptStopsWithoutALine) {
    // The host falls silent on the menu text itself, before any transfer starts. The upload then
    // returns 0 with no result line and the file kept, whereas silence after the transfer, tested
    // below, does write a line.
    LiveHost h(R"("silent_on": ["8"])");
    h.data.Put("a.nsf", "claims");
    ASSERT_TRUE(h.Connect());
    EXPECT_EQ(UploadNSFFilesChoice(h.Params(), kKey, "8"), 0);
    EXPECT_TRUE(h.data.Has("a.nsf"));
    EXPECT_FALSE(h.data.Has("comm.rst"));
    EXPECT_EQ(h.claims, 0);
}

// A case in which the file arrives but the upload never gets back to the menu, either because the
// host is silent or because the user aborts while waiting.
struct NoMenuCase {
    const char* name;
    int (*upload)(dialtor::CommParams*, const char*);
    const char* file;
    bool abortInWait; // the abort button instead of a silent host
    const char* line;
};

void PrintTo(const NoMenuCase& c, std::ostream* os) {
    *os << c.name;
}

// Adapts UploadNSFFilesChoice, which takes a third argument, to the function pointer type of
// NoMenuCase.
int ClaimsWithEight(dialtor::CommParams* p, const char* key) {
    return UploadNSFFilesChoice(p, key, "8");
}

class UploadsWithoutTheMenu : public ::testing::TestWithParam<NoMenuCase> {};

TEST_P(UploadsWithoutTheMenu, EndWithTheUnknownErrorLine) {
    const NoMenuCase& c = GetParam();
    // The aborted cases use a host that answers normally, so only the abort can end the wait.
    LiveHost h(c.abortInWait ? "" : R"("silent_at": ["upload"])");
    h.data.Put(c.file, "sent");
    ASSERT_TRUE(h.Connect());
    // The abort button, pressed once the file has gone.
    h.caller.status.onText = [&](const std::string& t) {
        if (c.abortInWait && t.find(" done!") != std::string::npos) h.caller.abort = 1;
    };
    // Read after connecting, so the time spent on the call setup does not count towards the limit
    // checked below.
    int64_t before = h.clock->NowMs();
    EXPECT_EQ(c.upload(h.Params(), kKey), 0);
    EXPECT_EQ(h.ResultFile(), Line(c.line));
    // The transfer itself succeeded in every case: a result of 0 with this line does not mean that
    // the host lacks the file.
    EXPECT_EQ(h.host.Read(c.file), "sent");
    if (!c.abortInWait) {
        // The limit counts whole seconds from the second it started in.
        EXPECT_GE(h.clock->NowMs() - before, 34000);
    }
    // The callback refers to locals of this test, so it is taken off before they go out of scope.
    h.caller.status.onText = nullptr;
}

// Both uploads run with both causes, and the cause makes no difference to the line. The wording
// depends on the upload: the claims line ends in "uploading files", the statistics line in
// "upload." with a full stop.
INSTANTIATE_TEST_SUITE_P(
    Cases, UploadsWithoutTheMenu,
    ::testing::Values(NoMenuCase{"Claims", ClaimsWithEight, "a.nsf", false,
                                 "-5\tUnknown error happened during uploading files"},
                      NoMenuCase{"Statistics", UploadZipStatsFile, "edi01.zip", false,
                                 "-5\tUnknown error happened during upload."},
                      NoMenuCase{"ClaimsAborted", ClaimsWithEight, "a.nsf", true,
                                 "-5\tUnknown error happened during uploading files"},
                      NoMenuCase{"StatisticsAborted", UploadZipStatsFile, "edi01.zip", true,
                                 "-5\tUnknown error happened during upload."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Uploads, AbortConfirmedDuringTheSendHangsUpAndKeepsTheFile) {
    LiveHost h;
    // One megabyte (1 << 20 is 1048576 bytes) keeps the transfer running long enough for the abort
    // to arrive in the middle of it.
    testsupport::zmodempeer::WriteRandomFile(h.data / "big.nsf", 1 << 20, 5);
    ASSERT_TRUE(h.Connect());
    // The answer has to be planned before the upload starts, because the question comes up while
    // the call below is still running.
    h.caller.owner.prompter.Plan(platform::prompt::Answer::Yes);
    h.percent.onText = [&](const std::string& t) {
        // Pressed once, at the first progress text. Without the check for 0, a later text would
        // set the flag back to 1 after the session had moved it on; it has to end at 3.
        if (!t.empty() && h.caller.abort == 0) h.caller.abort = 1;
    };
    EXPECT_EQ(UploadNSFFilesChoice(h.Params(), kKey, "8"), 0);
    EXPECT_EQ(h.caller.abort.load(), 3);
    EXPECT_TRUE(h.modem->WaitForEvent("OFFLINE"));
    EXPECT_TRUE(h.data.Has("big.nsf"));
    EXPECT_EQ(h.claims, 0);
    EXPECT_EQ(h.caller.owner.prompter.History().size(), 2u); // the question, then the warning
    EXPECT_FALSE(h.data.Has("comm.rst"));
    h.percent.onText = nullptr;
}

TEST(Uploads, AbortBeforeTheCallDoesNothing) {
    LiveHost h;
    h.data.Put("a.nsf", "claims");
    h.data.Put("a.837", "claims");
    ASSERT_TRUE(h.Connect());
    h.caller.abort = 1;
    EXPECT_EQ(UploadNSFFilesChoice(h.Params(), kKey, "8"), 0);
    EXPECT_EQ(Upload837Files(h.Params(), kKey), 0);
    // There is no statistics archive here, and without an abort that would return 1. The 0 shows
    // that the abort is looked at before the search for files.
    EXPECT_EQ(UploadZipStatsFile(h.Params(), kKey), 0);
    EXPECT_TRUE(h.MenuTexts().empty());
    EXPECT_FALSE(h.data.Has("comm.rst"));
    h.caller.abort = 0;
}

} // namespace
