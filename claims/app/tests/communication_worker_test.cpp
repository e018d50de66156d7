// The communication worker over a scripted bulletin-board library: which
// entry points it calls, with which block and key, what it tells the user,
// which files it moves and renames, which flags and counters it leaves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bbs/DialtorSettings.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/run_counters.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/statement_preparation.h"
#include "claims/tables/app_options.h"
#include "communication_worker.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

// The library as a script: each entry point gives its planned results in
// turn (1 once they run out), and `during` runs inside every call, where a
// real transfer would count files, set an error text or see the user's abort.
struct FakeLibrary {
    // Planned results by the name given to Step. A plan of {0, 0, 1} for "Upload8" makes two tries
    // fail and the third succeed.
    std::map<std::string, std::vector<int>> results;
    // Here nth counts the earlier calls of the same name, so it is 0 on the first try.
    std::function<void(const std::string& call, int nth, dialtor::CommParams& params)> during;
    std::vector<std::string> calls;
    // Filled only by the entry points that take a key, so its length also shows how many keyed
    // calls were made.
    std::vector<std::string> keys;
    std::vector<std::string> statusTexts;
    // A copy of the parameters as they stood at the first call of the run, kept so that a test can
    // compare them after the worker has returned.
    dialtor::CommParams block;

    // The common body of all the fake entry points: it records the call, writes to the status
    // line, runs the hook and then picks the planned result.
    int Step(const char* name, dialtor::CommParams* params, const char* key = nullptr) {
        // Counted before the name is added, which makes the number zero-based and usable as an
        // index into the planned results.
        const int nth = static_cast<int>(std::count(calls.begin(), calls.end(), std::string(name)));
        calls.emplace_back(name);
        if (key) keys.emplace_back(key);
        if (calls.size() == 1) block = *params;
        if (params->StatusLine) params->StatusLine->SetWindowText(std::string("in ") + name);
        // The hook runs before the result is returned, so whatever it writes through the parameter
        // block is in place when the worker looks at the outcome.
        if (during) during(name, nth, *params);
        // A name without a plan gets an empty list here and so falls through to the default
        // success of 1.
        std::vector<int>& planned = results[name];
        if (static_cast<size_t>(nth) < planned.size()) return planned[nth];
        return 1;
    }
};

// The entry points below capture nothing and can reach the current script only through this
// pointer. SetUp points it at the fixture's library and TearDown clears it, so calls are valid
// only between the two.
FakeLibrary* g_library = nullptr;

dialtor::DialtorExports FakeExports() {
    dialtor::DialtorExports e;
    e.QnxFindAndInstall = [](dialtor::CommParams* p) { return g_library->Step("Find", p); };
    e.QnxCallAndConnect = [](dialtor::CommParams* p) { return g_library->Step("Connect", p); };
    e.UploadNSFFiles = [](dialtor::CommParams* p, const char* k) {
        return g_library->Step("UploadAll", p, k);
    };
    e.UploadNSFFilesChoice = [](dialtor::CommParams* p, const char* k, const char* choice) {
        // The menu choice becomes part of the recorded name, so a choice of "8" appears as
        // "Upload8" and a wrong choice shows up in the list of calls.
        return g_library->Step((std::string("Upload") + choice).c_str(), p, k);
    };
    e.UploadZipStatsFile = [](dialtor::CommParams* p, const char* k) {
        return g_library->Step("Stats", p, k);
    };
    e.GetReports = [](dialtor::CommParams* p, const char* k) {
        return g_library->Step("Reports", p, k);
    };
    e.GetUbUpgrade = [](dialtor::CommParams* p) { return g_library->Step("UbUpgrade", p); };
    e.GetUpgrade = [](dialtor::CommParams* p) { return g_library->Step("Upgrade", p); };
    e.QnxDisconnectAndHangUp = [](dialtor::CommParams* p) { return g_library->Step("HangUp", p); };
    return e;
}

// A statement side that reports archived statements when told to.
struct FakeStatements final : StatementPreparation {
    // Directory and first number are joined into one string, so a single comparison checks both
    // arguments; the result is whatever count the test has planned.
    int PrepareUploads(std::string_view dir, int32_t first) override {
        calls.push_back(std::string(dir) + " " + std::to_string(first));
        return archived;
    }
    int archived = 0;
    std::vector<std::string> calls;
};

// The texts the user sees, written out here as the user reads them.
const std::string kCounts0 = "0 claim file(s) ";
const std::string kNext =
    "The files will be automatically transferred on the next successful connection.";
const std::string kShortRemaining = " The remaining files, if there are some, will be "
                                    "automatically transferred on the next successful "
                                    "connection.";
const std::string kProblems = "\n\nIf you continue to have problems, try turning your modem off "
                              "and back on if it is external, ";

class WorkerTest : public testsupport::claims::ShellFixture {
protected:
    // Several tests call TearDown and SetUp again for each case of a loop. The fixture object is
    // not rebuilt then, so state left by the previous case has to be reset here by hand.
    void SetUp() override {
        ShellFixture::SetUp();
        library_ = FakeLibrary{};
        owner_.prompter = platform::prompt::ScriptedPrompter();
        statements_.archived = 0;
        statements_.calls.clear();
        seconds_.clear();
        dialog_.controls = {};
        dialog_.SetReportsReceived(0);
        options_.CorvixDir = dir_ + "/";
        options_.ClaimDir = dir_ + "/claims/";
        SetAppOptions(&options_);
        SetStatementPreparation(&statements_);
        g_library = &library_;
        dialog_.controls.status = &status_;
        dialog_.controls.owner = &owner_;
        services_.exports = FakeExports();
        // Hands out the planned times one by one, and 0 once they run out. A test that plans none
        // therefore sees a connection of zero seconds.
        services_.nowSeconds = [this] { return seconds_.empty() ? 0 : Next(); };
        TheCommunicationFlags().abort = 0;
        TheCommunicationFlags().upgradeOnExit = 0;
        TheCommunicationFlags().patchOnExit = 0;
        // Counts of earlier runs, so the counters file is not read first.
        RunCounters& c = TheRunCounters();
        c = RunCounters{};
        c.grandPassed = 12;
        c.grandStatements = 3;
        // Both are nonzero so that a save can be seen: it sets them to 0, while a run that ends
        // before the save leaves passedSinceSend at 4. Later tests check for exactly these two
        // values.
        c.passedSinceSend = 4;
        c.failedSinceSend = 1;
        c.lastSendDate = c.grandDate = "08/01/2001";
        c.lastSendTime = c.grandTime = "10:00:0";
        Put("Corvlink.ini", "UserID=user1\r\nPassword=secret1\r\nModemType=Test Modem (on "
                            "/dev/null)\r\nOutsideTown=0\r\n");
        // A processed claim file, its list, today's summary and the upload.
        Put("claims/a.ub", "claim");
        // The list names the claim by its full path, and the worker has to archive the file named
        // here.
        Put("files_ub.lst", dir_ + "/claims/a.ub\r\n");
        Put("claims/cvx/ub" + CurrentRunClock().DateMmddyy + ".sum", "summary");
        Put("combined.out", "upload");
    }
    void TearDown() override {
        // These globals point at members of the fixture, so they are cleared before the members
        // can go away.
        g_library = nullptr;
        SetStatementPreparation(nullptr);
        SetAppOptions(nullptr);
        ShellFixture::TearDown();
    }
    // Needs at least one planned time, since front() on an empty vector is undefined; the
    // nowSeconds hook tests for that before calling.
    int64_t Next() {
        int64_t s = seconds_.front();
        seconds_.erase(seconds_.begin());
        return s;
    }
    int Run() {
        // Set as it would be for a started worker, so that a 0 afterwards proves that the worker
        // cleared it.
        running_ = 1;
        return RunCommunicationWorker(dialog_, services_, running_);
    }
    std::vector<std::string> Boxes() const { return owner_.prompter.Texts(); }
    // Both halves matter: the dated copy must exist and the original must be gone, so a plain copy
    // would not pass.
    bool ClaimsArchived() const {
        return Has("claims/cvx/" + CurrentRunClock().DateMmddyy + ".c00") && !Has("claims/a.ub");
    }
    // The claim, its list, the upload and the summary must all be in place, and the statement side
    // must not have been called. Together they show that the worker stopped before it prepared
    // anything.
    bool NothingMoved() const {
        return Has("claims/a.ub") && Has("files_ub.lst") && Has("combined.out") &&
               Has("claims/cvx/ub" + CurrentRunClock().DateMmddyy + ".sum") &&
               statements_.calls.empty();
    }

    CAppOptions options_;
    FakeStatements statements_;
    FakeLibrary library_;
    CCommentCommDlg dialog_;
    dialtor::CWnd status_;
    // Stands in for the dialog as the owner of the boxes: the worker asks it for a prompter, and
    // the scripted one records each text for Boxes().
    struct Owner : dialtor::CWnd {
        platform::prompt::Prompter* GetPrompter() override { return &prompter; }
        platform::prompt::ScriptedPrompter prompter;
    } owner_;
    WorkerServices services_;
    std::vector<int64_t> seconds_;
    std::atomic<int> running_{0};
};

TEST_F(WorkerTest, NoConnectionWithoutTheCallingAreaAnswerOrTheLogon) {
    struct Case {
        const char* settings;
        std::string box;
        // The two refusals differ here: an unanswered calling area returns 1, while a missing user
        // ID or password returns 0.
        int exitCode;
    };
    // The logon counts as missing both when its value is empty, as with the user ID in the second
    // case, and when its line is absent, as with the password in the third.
    const std::vector<Case> cases = {
        {"UserID=user1\r\nPassword=secret1\r\nOutsideTown=-1\r\n",
         "To be able to start the communication process, please select Yes or No in the "
         "<Calling from outside Tessmoor?> field of the Communication Tab in the Setup dialog box "
         "(Accessed by clicking on Setup in the Process menu) .",
         1},
        {"UserID=\r\nPassword=secret1\r\nOutsideTown=0\r\n",
         "Before you can try to connect and send claims, you need to enter a user-ID and "
         "password in the communication section of the Setup dialog box (called from the "
         "Process menu).",
         0},
        {"UserID=user1\r\nOutsideTown=0\r\n",
         "Before you can try to connect and send claims, you need to enter a user-ID and "
         "password in the communication section of the Setup dialog box (called from the "
         "Process menu).",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        Put("Corvlink.ini", c.settings);
        // A new prompter for each case, because the old one still holds the previous case's box
        // and ElementsAre expects exactly one.
        owner_.prompter = platform::prompt::ScriptedPrompter();
        EXPECT_EQ(Run(), c.exitCode);
        EXPECT_THAT(Boxes(), ElementsAre(c.box));
        EXPECT_EQ(owner_.prompter.History().at(0).icon, platform::prompt::Icon::Warning);
        EXPECT_TRUE(library_.calls.empty());
        // The settings are checked before the files are archived or renamed, so a refused start
        // leaves everything ready for the next attempt.
        EXPECT_TRUE(NothingMoved());
        EXPECT_EQ(running_, 0);
        EXPECT_EQ(dialog_.AbortPointer(), nullptr);
    }
}

TEST_F(WorkerTest, ModemNotFoundAfterTheFilesWereArchivedAndRenamed) {
    // One archived statement is enough to bring up the fourth box, the one about patient
    // statements.
    statements_.archived = 1;
    // A result of 0 means that no modem was found. The run then ends without Connect and without
    // HangUp, yet the files have been moved already, which is why the boxes explain where they
    // went.
    library_.results["Find"] = {0};
    EXPECT_EQ(Run(), 0);
    EXPECT_THAT(library_.calls, ElementsAre("Find"));
    EXPECT_THAT(
        Boxes(),
        ElementsAre("Unable to connect to modem. Be sure the settings for it are correct and it "
                    "is turned on. No files were sent.",
                    kNext,
                    "Your claims and summary have been archived in the 'cvx' directory (which is "
                    "a subdirectory of your claim directory). Claims have been renamed with "
                    "today's date and an extension beginning with 'c'. Summaries have been "
                    "renamed with today's date and an extension beginning with 's'.",
                    "Your Patient Statements have been archived in the 'cvx' directory (which is "
                    "a subdirectory of your patient statement directory). Patient Statements "
                    "have been renamed with today's date and an extension beginning with 'p'."));
    EXPECT_TRUE(ClaimsArchived());
    EXPECT_FALSE(Has("files_ub.lst"));
    EXPECT_TRUE(Has("claims/cvx/" + CurrentRunClock().DateMmddyy + ".s00"));
    // The upload name counts on from the grand passed count.
    EXPECT_FALSE(Has("combined.out"));
    EXPECT_EQ(Read("D0412.nsf"), "upload");
    // The 3 is grandStatements from SetUp, handed over as the number from which the statement
    // uploads count on.
    EXPECT_THAT(statements_.calls, ElementsAre(dir_ + "/ 3"));
    EXPECT_EQ(running_, 0);
    // The counters are saved only after a connection.
    EXPECT_EQ(TheRunCounters().passedSinceSend, 4);
}

TEST_F(WorkerTest, TheBlockHoldsTheSettingsAndTheKeyIsTheLibrarysAndNeverShown) {
    Put("Corvlink.ini", "ExtraSettings=X1\r\nBaudRate=19200\r\nUserID=user1\r\n"
                        "Password=secret1\r\nClientName=Client\r\nComPort=COM2\r\n"
                        "ModemType=Test Modem (on /dev/ttyS1)\r\nOutsideTown=1\r\n"
                        "WindowsOpt=NO\r\nSendViaCorvix=YES\r\nExtension=9\r\n"
                        "RedialAttempts=4\r\nRedialWait=45\r\nPhoneNumber=555 1212\r\n"
                        "SendOverInternet=0\r\n");
    Put("dialtor.ini", "[Dialtor]\r\nKeyFiller=FILLER1234\r\n");
    // Each control is a separate window, so two pointers swapped on their way into the block would
    // fail the comparisons below.
    dialtor::CWnd speed, type, port, file, percent, elapsed, left, progress;
    // This is a positional list: its order must follow the members of Controls, from the status
    // line to the owner.
    dialog_.controls = {&status_, &speed,   &type, &port,     &file,
                        &percent, &elapsed, &left, &progress, &owner_};
    library_.during = [](const std::string& call, int, dialtor::CommParams& p) {
        if (call == "Reports") *p.ReportFiles = 1;
    };
    ASSERT_EQ(Run(), 0);
    // The count pointers in this copy are only compared with null. The run that supplied them is
    // over, so they must not be read through here.
    const dialtor::CommParams& b = library_.block;
    EXPECT_EQ(b.ComPort, "COM2");
    EXPECT_EQ(b.ModemType, "Test Modem (on /dev/ttyS1)");
    EXPECT_EQ(b.BaudRate, "19200");
    EXPECT_EQ(b.ExtraSettings, "X1");
    EXPECT_EQ(b.UserID, "user1");
    EXPECT_EQ(b.Password, "secret1");
    EXPECT_EQ(b.PhoneNumber, "555 1212");
    EXPECT_EQ(b.OutsideTown, 1);
    EXPECT_EQ(b.Extension, "9");
    EXPECT_EQ(b.ClientName, "Client");
    EXPECT_EQ(b.DataDir, dir_ + "/");
    EXPECT_EQ(b.ClaimDir, dir_ + "/claims/");
    EXPECT_EQ(b.RedialAttempts, 4);
    EXPECT_EQ(b.RedialWait, 45);
    // The setting WindowsOpt=NO arrives as the number 0.
    EXPECT_EQ(b.WindowsOpt, 0);
    EXPECT_NE(b.UpgradeFiles, nullptr);
    EXPECT_NE(b.ReportFiles, nullptr);
    EXPECT_NE(b.ClaimFilesSent, nullptr);
    EXPECT_NE(b.StatsFilesSent, nullptr);
    EXPECT_NE(b.StatementFilesSent, nullptr);
    EXPECT_NE(b.ErrorText, nullptr);
    EXPECT_EQ(b.StatusLine, &status_);
    EXPECT_EQ(b.SpeedText, &speed);
    EXPECT_EQ(b.ModemNameText, &type);
    EXPECT_EQ(b.ModemPortText, &port);
    EXPECT_EQ(b.FileNameText, &file);
    EXPECT_EQ(b.PercentText, &percent);
    EXPECT_EQ(b.ElapsedText, &elapsed);
    EXPECT_EQ(b.TimeLeftText, &left);
    EXPECT_EQ(b.LogWindow, nullptr);
    EXPECT_EQ(b.ProgressBar, &progress);
    // The library gets the address of the shared flag and not a copy of its value, so an abort
    // raised during a call is still visible to the worker when the call returns.
    EXPECT_EQ(b.AbortFlag, &TheCommunicationFlags().abort);
    EXPECT_EQ(b.OwnerWindow, &owner_);

    // The claim upload, the statistics and the reports get the key.
    const std::string key = dialtor::MakeTransferKey("secret1", "user1", "FILLER1234");
    // The key is the password as typed, the user ID in capitals and the filler from dialtor.ini,
    // with that whole sequence written twice.
    EXPECT_EQ(key, "secret1USER1FILLER1234secret1USER1FILLER1234");
    // Three equal keys from three calls: Upload8, Stats and Reports. The upgrade fetch takes no
    // key and adds none.
    EXPECT_THAT(library_.keys, ElementsAre(key, key, key));
    ASSERT_FALSE(Boxes().empty());
    for (const std::string& text : Boxes()) {
        // The password is searched for on its own as well, because a text could show it without
        // containing the whole key.
        EXPECT_THAT(text, Not(HasSubstr(key)));
        EXPECT_THAT(text, Not(HasSubstr("secret1")));
    }
    EXPECT_THAT(status_.GetWindowText(), Not(HasSubstr("secret1")));
}

// Whole connections: the calls made, the one box and the flags and counters
// each outcome leaves.
TEST_F(WorkerTest, EachOutcomeOfAConnection) {
    using Hook = std::function<void(const std::string&, int, dialtor::CommParams&)>;
    auto abortIn = [](std::string call, int nth) -> Hook {
        // Name and number are captured by value, since the returned hook runs long after this
        // function's own parameters are gone.
        return [call, nth](const std::string& c, int n, dialtor::CommParams& p) {
            // The value 1 means that an abort was asked but not yet confirmed. Only the chosen try
            // raises it, and nothing in the fake takes it back.
            if (c == call && n == nth) *p.AbortFlag = 1;
        };
    };
    auto counts = [](int claims, int statements, int reports, const std::string& error) -> Hook {
        return [=](const std::string& c, int, dialtor::CommParams& p) {
            // The claim and statement counts are set during the upload and the report count during
            // the fetch, so a run that stops in between still reports no reports. An error text is
            // written on every call.
            if (c == "Upload8") {
                *p.ClaimFilesSent = claims;
                *p.StatementFilesSent = statements;
            }
            if (c == "Reports") *p.ReportFiles = reports;
            if (!error.empty()) *p.ErrorText = error;
        };
    };
    // The claim count ends in a space of its own and the sentence adds another. The boxes are
    // compared exactly, so the double spaces have to stay.
    const std::string sent21 = "2 claim file(s)  and 1 patient statements(s) ";
    struct Case {
        const char* name;
        std::map<std::string, std::vector<int>> results;
        Hook during;
        std::vector<std::string> calls;
        std::string box;
        // True where a connection was made, even if the transfer then failed or was aborted; false
        // where Connect itself failed.
        bool countersSaved;
    };
    // A step that returns 0 is tried up to three times, and the third failure ends the run with an
    // error box. A raised abort flag stops the tries at once, and even a successful upgrade fetch
    // then counts as aborted. After a connection the run closes with HangUp, but a failed Connect
    // is followed by no further call.
    const std::vector<Case> cases = {
        {"fail, fail, succeed",
         {{"Upload8", {0, 0, 1}}},
         {},
         {"Find", "Connect", "Upload8", "Upload8", "Upload8", "Stats", "Reports", "UbUpgrade",
          "HangUp"},
         "End of connection. No reports were waiting, " + kCounts0 +
             " was(were) sent to Corvix BBS.\nYou were connected 1 hours 2 minutes 5 seconds.",
         true},
        {"abort after the first upload try",
         {{"Upload8", {0}}},
         abortIn("Upload8", 0),
         {"Find", "Connect", "Upload8", "HangUp"},
         "Transfer Aborted. No claims were sent, and no reports were waiting. The claims will be "
         "automatically transferred on the next successful connection.",
         true},
        {"abort as the statements start, after two claim files went",
         {{"Upload8", {0}}},
         [&](const std::string& c, int n, dialtor::CommParams& p) {
             // Both hooks act on the same upload call: two claim files are counted and then the
             // abort is raised, so the box has to mention the files that did go out.
             counts(2, 0, 0, "")(c, n, p);
             abortIn("Upload8", 0)(c, n, p);
         },
         {"Find", "Connect", "Upload8", "HangUp"},
         "Transfer Aborted. No reports were received, 2 claim file(s)  was(were) sent to Corvix "
         "BBS." +
             kShortRemaining,
         true},
        {"three failed uploads",
         {{"Upload8", {0, 0, 0}}},
         counts(0, 0, 0, "Line is busy"),
         {"Find", "Connect", "Upload8", "Upload8", "Upload8", "HangUp"},
         "ERROR: Couldn't upload files (Line is busy). No files were sent. The remaining files, "
         "if there are some, will be automatically transferred on the next successful "
         "connection." +
             kProblems + "otherwise shutdown and restart your machine.",
         true},
        {"connection failed while an abort was asked",
         {{"Connect", {0}}},
         abortIn("Connect", 0),
         {"Find", "Connect"},
         "Transfer Aborted during connection. No files were sent, and no reports were "
         "received. " +
             kNext,
         false},
        {"connection failed", {{"Connect", {0}}}, {}, {"Find", "Connect"}, kNext, false},
        {"three failed report fetches",
         {{"Reports", {0, 0, 0}}},
         counts(2, 1, 0, ""),
         {"Find", "Connect", "Upload8", "Stats", "Reports", "Reports", "Reports", "HangUp"},
         "ERROR: Couldn't get reports. No reports were received, " + sent21 +
             " was(were) sent to Corvix BBS. The remaining files, if there are some, will be "
             "automatically transferred on the next successful connection." +
             kProblems + "or shutdown and restart your machine.",
         true},
        {"report fetch aborted",
         {{"Reports", {0}}},
         [&](const std::string& c, int n, dialtor::CommParams& p) {
             // The counts are filled in during the upload, while the abort comes only with the
             // first report fetch, so the box lists the files sent but no reports.
             counts(2, 1, 0, "")(c, n, p);
             abortIn("Reports", 0)(c, n, p);
         },
         {"Find", "Connect", "Upload8", "Stats", "Reports", "HangUp"},
         "Transfer Aborted. No reports were received, " + sent21 +
             " was(were) sent to Corvix BBS." + kShortRemaining,
         true},
        {"three failed upgrade fetches after some reports",
         {{"UbUpgrade", {0, 0, 0}}},
         counts(2, 0, 1, "No carrier"),
         {"Find", "Connect", "Upload8", "Stats", "Reports", "UbUpgrade", "UbUpgrade", "UbUpgrade",
          "HangUp"},
         "ERROR: Couldn't get upgrade (No carrier). Some reports were received, 2 claim file(s)  "
         "was(were) sent to Corvix BBS. The remaining files, if there are some, will be "
         "automatically transferred on the next successful connection." +
             kProblems + "or shutdown and restart your machine.",
         true},
        {"upgrade fetch aborted",
         {{"UbUpgrade", {1}}},
         abortIn("UbUpgrade", 0),
         {"Find", "Connect", "Upload8", "Stats", "Reports", "UbUpgrade", "HangUp"},
         "Upgrade transfer aborted. No reports were received, " + kCounts0 +
             " was(were) sent to Corvix BBS." + kShortRemaining,
         true},
        {"reports received",
         {},
         counts(2, 1, 3, ""),
         {"Find", "Connect", "Upload8", "Stats", "Reports", "UbUpgrade", "HangUp"},
         "End of connection. Received some reports and sent 2 claim file(s) and 1 patient "
         "statements(s) to Corvix BBS.\nClicking on OK will now open the insurance reports you "
         "just received.\nYou were connected 1 hours 2 minutes 5 seconds.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous run has moved the files and changed the counters, so each case rebuilds the
        // fixture. The pair also keeps the framework's own SetUp and TearDown balanced.
        TearDown();
        SetUp();
        // The plan goes in after SetUp, which replaces the whole library and would wipe it.
        library_.results = c.results;
        library_.during = c.during;
        // Start and end of the connection are 3725 seconds apart: 3600 + 2 * 60 + 5, shown as 1
        // hours 2 minutes 5 seconds.
        seconds_ = {1000000, 1003725};
        EXPECT_EQ(Run(), 0);
        EXPECT_THAT(library_.calls, ElementsAreArray(c.calls));
        EXPECT_THAT(Boxes(), ElementsAre(c.box));
        EXPECT_EQ(running_, 0);
        EXPECT_EQ(dialog_.AbortPointer(), nullptr);
        // Only the run that fetched reports and ended normally hands them on. The case with failed
        // upgrade fetches also received one report, yet must leave this at 0.
        EXPECT_EQ(dialog_.ReportsReceived(), std::string(c.name) == "reports received" ? 1 : 0);
        EXPECT_EQ(TheRunCounters().passedSinceSend, c.countersSaved ? 0 : 4);
        EXPECT_EQ(TheCommunicationFlags().upgradeOnExit, 0);
        // Archiving comes before the connection, so it holds for every outcome here, including a
        // Connect that failed.
        EXPECT_TRUE(ClaimsArchived());
    }
}

TEST_F(WorkerTest, AFailedUploadStillSavesTheCountersAndTheFiveSetupFileCrcs) {
    // Three zeros use up all the tries, so the run ends before the report and upgrade fetches but
    // after a connection, which is enough for the counters to be saved.
    library_.results["Upload8"] = {0, 0, 0};
    // CRC-32 of "123456789" is CBF43926.
    for (const char* name : {"drInfo.dat", "warnings.dat", "corvix1.ini", "hcfa_db.dat",
                             "ub92_db.dat", "insData.dat", "xtraPr.dat"})
        Put(name, "123456789");
    RunCounters& c = TheRunCounters();
    // Known old values show which checksums the save renews. The files behind 111 and 222 exist
    // with the same content as the others, yet both values must stay, while 333 must be replaced.
    c.crcInsData = 111;
    c.crcXtraPr = 222;
    c.crcUb92Db = 333;
    ASSERT_EQ(Run(), 0);
    EXPECT_THAT(library_.calls, Not(::testing::Contains("Reports")));
    EXPECT_THAT(library_.calls, Not(::testing::Contains("UbUpgrade")));
    RunCounters saved;
    saved.grandPassed = 99; // the file's values replace the record's
    LoadRunCounters(saved);
    // The same checks run on the record in memory and on the one read back from disk, so a value
    // set but not written, or written but not set, fails.
    for (const RunCounters* r : {&c, &saved}) {
        EXPECT_EQ(r->passedSinceSend, 0);
        EXPECT_EQ(r->failedSinceSend, 0);
        EXPECT_EQ(r->grandPassed, 12);
        EXPECT_EQ(r->crcDrInfo, 0xCBF43926u);
        EXPECT_EQ(r->crcWarnings, 0xCBF43926u);
        EXPECT_EQ(r->crcCorvixIni, 0xCBF43926u);
        EXPECT_EQ(r->crcHcfaDb, 0xCBF43926u);
        EXPECT_EQ(r->crcUb92Db, 0xCBF43926u);
        EXPECT_EQ(r->crcInsData, 111u);
        EXPECT_EQ(r->crcXtraPr, 222u);
        // The date has moved on from the 08/01/2001 put in by SetUp, which shows that the save
        // stamps the time of this run.
        EXPECT_EQ(r->lastSendDate, "09/01/2001");
        EXPECT_EQ(r->lastSendTime, CurrentRunClock().TimeColon);
    }
}

TEST_F(WorkerTest, AnUpgradeSetsItsFlagWithOrWithoutAPatch) {
    for (bool patch : {false, true}) {
        SCOPED_TRACE(patch);
        TearDown();
        SetUp();
        // The presence of this file alone decides between the two flags; the library's answers are
        // the same in both rounds.
        if (patch) Put("patch.cvx", "patch");
        library_.during = [](const std::string& call, int, dialtor::CommParams& p) {
            if (call == "UbUpgrade") *p.UpgradeFiles = 1;
        };
        seconds_ = {10, 20};
        ASSERT_EQ(Run(), 0);
        const std::string upgrade = "\n\n**** You have received an upgrade! ****\n";
        const std::string onExit =
            "\n**** The upgrade will run automatically when you exit this program.****\n";
        EXPECT_THAT(Boxes(),
                    ElementsAre("End of connection. No reports were waiting, " + kCounts0 +
                                " was(were) sent to Corvix BBS." + upgrade + (patch ? "" : onExit) +
                                "\nYou were connected 0 hours 0 minutes 10 seconds."));
        // Exactly one of the two flags is set in each round, so the upgrade and the patch are not
        // both started on exit.
        EXPECT_EQ(TheCommunicationFlags().upgradeOnExit, patch ? 0 : 1);
        EXPECT_EQ(TheCommunicationFlags().patchOnExit, patch ? 1 : 0);
    }
}

TEST_F(WorkerTest, StatisticsAreSentAgainWhileAnAbortIsAskedAndLeftAfterTheThirdTry) {
    // The abort asked during the first statistics call is still there when
    // it returns: the call is repeated so the library can ask, and after
    // the third the report fetch sees the abort.
    library_.during = [](const std::string& call, int nth, dialtor::CommParams& p) {
        if (call == "Stats" && nth == 0) *p.AbortFlag = 1;
    };
    ASSERT_EQ(Run(), 0);
    // The fake leaves the flag at 1, so Stats is repeated although each call returned 1. The abort
    // then decides the outcome at Reports, whose own result is also 1, and the upgrade fetch is
    // skipped.
    EXPECT_THAT(library_.calls, ElementsAre("Find", "Connect", "Upload8", "Stats", "Stats", "Stats",
                                            "Reports", "HangUp"));
    EXPECT_THAT(Boxes().at(0), HasSubstr("Transfer Aborted. No reports were received, "));
}

TEST_F(WorkerTest, AnAbortConfirmedInsideTheLibraryEndsTheWorkerAtOnce) {
    for (const char* step : {"Connect", "Upload8", "Stats", "Reports", "UbUpgrade"}) {
        SCOPED_TRACE(step);
        TearDown();
        SetUp();
        library_.results[step] = {0};
        library_.during = [step](const std::string& call, int, dialtor::CommParams& p) {
            // The value 3 marks an abort that the user has already confirmed inside the library.
            // Unlike the 1 of a mere request, it makes the worker return without a further call or
            // box.
            if (call == step) *p.AbortFlag = 3;
        };
        EXPECT_EQ(Run(), 1);
        EXPECT_EQ(library_.calls.back(), step);
        EXPECT_THAT(library_.calls, Not(::testing::Contains("HangUp")));
        EXPECT_TRUE(Boxes().empty());
        // The worker returns 1 without clearing its running flag, so whoever waits for it must
        // also watch for the end of its thread.
        EXPECT_EQ(running_, 1);
        // The counters are saved between the uploads and the reports only.
        const bool saved = std::string(step) == "Reports" || std::string(step) == "UbUpgrade";
        // For Connect, Upload8 and Stats the run ends before the save and the count stays at 4;
        // for Reports and UbUpgrade it has already been set to 0.
        EXPECT_EQ(TheRunCounters().passedSinceSend, saved ? 0 : 4);
    }
}

// Send starts the worker on its own thread with the dialog and waits for
// it: the wait ends when the worker clears its running flag, or when its
// thread ends after an abort confirmed inside the library left it set.
TEST_F(WorkerTest, SendsWaitEndsWithTheWorkerThread) {
    struct Window final : TransferDialogWindow {
        // Takes the place of the Qt window: it binds the two controls this test needs and notes
        // the call, so no widget or event loop is required.
        void Create(CCommentCommDlg& dialog) override {
            dialog.controls.status = status;
            dialog.controls.owner = owner;
            calls.push_back("create");
        }
        void Destroy() override { calls.push_back("destroy"); }
        dialtor::CWnd* status = nullptr;
        dialtor::CWnd* owner = nullptr;
        std::vector<std::string> calls;
    } window;
    window.status = &status_;
    window.owner = &owner_;
    for (bool confirmedAbort : {true, false}) {
        SCOPED_TRACE(confirmedAbort);
        TearDown();
        SetUp();
        window.calls.clear();
        library_.during = [confirmedAbort](const std::string& call, int, dialtor::CommParams& p) {
            if (call == "Upload8" && confirmedAbort) *p.AbortFlag = 3;
            if (call == "Reports") *p.ReportFiles = 1;
        };
        // Built after SetUp, which has just put fresh entry points into the services.
        ThreadedCommunicationWorker worker(window, services_);
        RunDriverParts parts;
        parts.worker = &worker;
        UbRunDrivers drivers(parts);
        // This flag is global and the round with the confirmed abort leaves it at 1, so it is
        // cleared before each Send.
        CommunicationRunning() = 0;
        drivers.Send();
        EXPECT_TRUE(worker.Ended());
        // The window is taken down after a confirmed abort too, although the running flag is still
        // set then.
        EXPECT_THAT(window.calls, ElementsAre("create", "destroy"));
        // A 1 here means that Send came back because the thread had ended, since the flag it also
        // waits on was not cleared.
        EXPECT_EQ(CommunicationRunning(), confirmedAbort ? 1 : 0);
        EXPECT_EQ(library_.calls.back(), confirmedAbort ? "Upload8" : "HangUp");
        EXPECT_EQ(worker.ReportsReceived(), !confirmedAbort);
        EXPECT_EQ(Boxes().size(), confirmedAbort ? 0u : 1u);
    }
    // Cleared once more so that no later test starts with a transfer that seems to be running.
    CommunicationRunning() = 0;
}

TEST_F(WorkerTest, TheLibraryIsBoundOnceWhenTheFirstTransferStarts) {
    struct Window final : TransferDialogWindow {
        void Create(CCommentCommDlg& dialog) override {
            dialog.controls.status = status;
            dialog.controls.owner = owner;
        }
        void Destroy() override {}
        dialtor::CWnd* status = nullptr;
        dialtor::CWnd* owner = nullptr;
    } window;
    window.status = &status_;
    window.owner = &owner_;
    const std::string notLoaded =
        "The communication library could not be loaded (no such file). No files were sent.";
    for (bool loads : {true, false}) {
        SCOPED_TRACE(loads);
        TearDown();
        SetUp();
        int binds = 0;
        // SetUp has filled in the fake entry points. Emptying them leaves the binding hook as the
        // only source, so a transfer that reaches the library proves that the hook ran.
        services_.exports = {};
        services_.bindExports = [&binds, loads](WorkerServices& services) {
            ++binds;
            if (loads)
                services.exports = FakeExports();
            else
                services.exportsError = "no such file";
        };
        ThreadedCommunicationWorker worker(window, services_);
        RunDriverParts parts;
        parts.worker = &worker;
        UbRunDrivers drivers(parts);
        // Building the worker and the drivers must not bind the library; only the first Send may.
        EXPECT_EQ(binds, 0);
        CommunicationRunning() = 0;
        drivers.Send();
        EXPECT_EQ(binds, 1);
        const size_t firstCalls = library_.calls.size();
        drivers.Send();
        // The count stays at 1 in both rounds, so a failed load is remembered just like a
        // successful one and is not tried again.
        EXPECT_EQ(binds, 1);
        if (loads) {
            EXPECT_GT(firstCalls, 0u);
            // The second transfer reaches the library through the entry points bound by the first.
            EXPECT_GT(library_.calls.size(), firstCalls);
        } else {
            EXPECT_TRUE(library_.calls.empty());
            // Each Send shows the box with the stored reason, so the second attempt tells the user
            // as much as the first.
            EXPECT_THAT(Boxes(), ElementsAre(notLoaded, notLoaded));
        }
    }
    CommunicationRunning() = 0;
}

TEST(ConnectedTime, HoursMinutesAndSecondsOfTheSuccessBox) {
    // 3725 is 1 * 3600 + 2 * 60 + 5. The units keep their plural form even for a count of one.
    EXPECT_EQ(ConnectedTimeText(3725), "1 hours 2 minutes 5 seconds");
    EXPECT_EQ(ConnectedTimeText(0), "0 hours 0 minutes 0 seconds");
    // Whole days are dropped, as the box always did.
    EXPECT_EQ(ConnectedTimeText(86400 + 61), "0 hours 1 minutes 1 seconds");
}

TEST(TransferDialog, AbortButtonSaysSoAndAsksTheRunningWorker) {
    CCommentCommDlg dialog;
    dialtor::CWnd status;
    dialog.controls.status = &status;
    // No worker has bound its flag yet, so the button has to cope with a null abort pointer and
    // still write the status text.
    dialog.OnAbortConnection();
    EXPECT_EQ(status.GetWindowText(), "Aborting connection...");
    std::atomic<int> flag{0};
    dialog.SetAbortPointer(&flag);
    dialog.OnAbortConnection();
    EXPECT_EQ(flag, 1);
    // While the library asks its abort question (2), or after it confirmed
    // the abort (3), the button changes nothing: a 1 there would ask again
    // or undo the confirmation.
    for (int libraryState : {2, 3}) {
        flag = libraryState;
        dialog.OnAbortConnection();
        EXPECT_EQ(flag, libraryState);
    }
    // The first argument is left, top, width and height. The left edge is 100 + (800 - 400) / 2 =
    // 300; the odd height of 201 leaves 399, and halving that in whole numbers gives 199, so the
    // top is 50 + 199 = 249.
    const CCommentCommDlg::Rect placed =
        CCommentCommDlg::CentredOver({100, 50, 800, 600}, 400, 201);
    EXPECT_EQ(placed.left, 300);
    EXPECT_EQ(placed.top, 249);
}

} // namespace
} // namespace corvix
