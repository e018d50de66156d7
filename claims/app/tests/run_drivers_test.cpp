// Process and Send in process over temporary practices written by the
// practice writer, on the pinned clock, with recording windows, viewer,
// chooser and report opener and a fake communication worker.
#include "run_drivers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "app_fakes.h"
#include "claims/checks/pre_run_checks.h"
#include "claims/dialogs/errors_dlg.h"
#include "claims/dialogs/procs_dlg.h"
#include "claims/edits/edit_provider_validations.h"
#include "claims/run/ub92_run.h"
#include "claims/shell/message_pump.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/app_options.h"
#include "claims/tables/insurance_table.h"
#include "claims/tables/payor_data.h"
#include "platform/fs/fs.h"
#include "testsupport/claims/clock_scope.h"
#include "testsupport/claims/practice_files.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

using testing::RecordingChooser;
using testing::RecordingDialogs;
using testing::RecordingWindow;
using testsupport::claims::ClockScope;

// The progress window and the results dialog, recorded; the results dialog
// keeps what it showed and ends with the planned answer.
struct RecordingRunWindows final : RunWindows {
    // Calls in the order they came; the tests compare the whole list, so an extra, missing or
    // misplaced window fails them.
    std::vector<std::string> calls;
    bool resultsOk = false;
    std::string passed, failed;
    std::string runTotalAtClose;
    void ShowProgress(CProcsDlg& dialog) override {
        // The suffix makes the comparison of calls fail if Process passes a dialog whose Create
        // has not been called yet.
        calls.push_back(std::string("show progress") + (dialog.Exists() ? "" : " (no window)"));
    }
    void CloseProgress(CProcsDlg& dialog) override {
        // The text is copied during the call because the dialog belongs to the caller and the test
        // looks only after Process has returned.
        runTotalAtClose = dialog.Text(CProcsDlg::kRunTotal);
        calls.push_back("close progress");
    }
    bool RunResults(CErrorsDlg& dialog) override {
        // No real window opens here to trigger the initialisation, so it is called by hand, and
        // before Passed and Failed are read.
        dialog.OnInitDialog();
        passed = dialog.Passed();
        failed = dialog.Failed();
        calls.push_back("results");
        return resultsOk;
    }
};

// A worker without a thread: its "thread" ends after `endAfterLooks` looks at
// it, clearing the running flag first unless `leavesFlagSet`.
struct FakeWorker final : CommunicationWorker {
    std::vector<std::string> calls;
    // Null until Start is called; Ended tests it before clearing the flag, so a look at a worker
    // that was not started does no harm.
    std::atomic<int>* running = nullptr;
    int looks = 0;
    int endAfterLooks = 1;
    bool leavesFlagSet = false;
    bool reports = false;
    bool upgrade = false;
    std::string busyAtStart;
    // Reads the fixture's busy value at the moment of Start. When it is not set, Start records -1
    // instead.
    std::function<int()> busy;

    void CreateDialog() override { calls.push_back("create dialog"); }
    // Keeps the address of the driver's flag for Ended, and records the flag and the busy state as
    // they are now. "start running 1 busy 1" therefore proves that both were raised before the
    // worker started.
    void Start(std::atomic<int>& flag) override {
        running = &flag;
        calls.push_back("start running " + std::to_string(flag.load()) + " busy " +
                        std::to_string(busy ? busy() : -1));
    }
    // With endAfterLooks at 3, the first two looks return false and the third clears the flag and
    // returns true. With leavesFlagSet the third look still returns true, but the flag stays at 1.
    bool Ended() override {
        ++looks;
        if (looks < endAfterLooks) return false;
        if (!leavesFlagSet && running) *running = 0;
        return true;
    }
    void DestroyDialog() override { calls.push_back("destroy dialog"); }
    bool ReportsReceived() const override { return reports; }
    bool UpgradeArrived() const override { return upgrade; }
};

// A fragment without the outer braces, so that a test can put other keys such as "leave_out" or
// "options" in front of it. The defaults serve both claims; the second has an empty patient
// control number, and the tests count on one claim passing and one failing.
constexpr const char* kClaims = R"("files": {"claims.a": {"defaults": {
    "PRACTICE_NAME": "GENERAL HOSPITAL", "PRACTICE_ADDRESS": "100 MAIN ST",
    "PRACTICE_CITY": "ALBUQUERQUE", "PRACTICE_STATE": "NM", "PRACTICE_ZIP": "87101",
    "FEDERAL_TAX_ID": "85-0123456", "COVERS_PERIOD_FROM": "06/01/04",
    "COVERS_PERIOD_TO": "06/03/04", "TYPE_OF_BILL": "131", "PRIN_DIAG_CODE": "25000",
    "PAYER_1": "MEDICARE", "PROVIDER_NO_1": "32-0001", "CERT_SSN_HIC_ID_NO_1": "123456789A"},
    "claims": [[{"PATIENT_CONTROL_NUMBER": "ACCT1", "PATIENT_NAME": "DOE, JANE",
                 "REVENUE_CODE_1": "0300", "TOTAL_CHARGES_1": "10.00",
                 "REVENUE_CODE_2": "0001", "TOTAL_CHARGES_2": "10.00"}],
               [{"PATIENT_CONTROL_NUMBER": "", "PATIENT_NAME": "ROE, RICHARD",
                 "REVENUE_CODE_1": "0300", "TOTAL_CHARGES_1": "12.00",
                 "REVENUE_CODE_2": "0001", "TOTAL_CHARGES_2": "12.00"}]]}})";

// Joins the real UbRunDrivers to the recorders above. Process needs WritePractice first, since
// that sets the options, payors and shell state it reads; Send and OpenTodaysReports get by with
// the few options their tests set themselves.
class RunDriversTest : public testsupport::claims::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        parts_.window = &window_;
        parts_.dialogs = &dialogs_;
        parts_.chooser = &chooser_;
        parts_.windows = &windows_;
        parts_.worker = &worker_;
        parts_.setBusy = [this](int busy) { busy_ = busy; };
        // Only the base name is kept, so expectations do not depend on the temporary directory.
        parts_.openInEditor = [this](std::string_view path, bool) {
            opened_.push_back(platform::fs::BaseName(path));
            return 1;
        };
        worker_.busy = [this] { return busy_; };
        drivers_.SetParts(parts_);
        // The flag outlives a single test, and a worker that leaves it set ends its test with the
        // flag at 1, so each test starts by clearing it.
        CommunicationRunning() = 0;
        // Waits run on a clock that each wait moves on.
        previousClock_ = SetMonotonicClock([this] { return millis_; });
        previousWait_ = SetEventWaitHook([this](int64_t ms) { millis_ += ms; });
    }
    // The two hooks capture this, and the payor and option pointers lead to members of the
    // fixture. All of them must be put back before the fixture is destroyed, or a later test would
    // reach a dead object.
    void TearDown() override {
        SetMonotonicClock(previousClock_);
        SetEventWaitHook(previousWait_);
        SetPayorData(nullptr);
        SetAppOptions(nullptr);
        ShellFixture::TearDown();
    }

    // Writes the practice into the program directory and sets what start-up
    // sets for Process.
    void WritePractice(const std::string& description) {
        testsupport::claims::WritePracticeFiles(description, dir_);
        // A void helper cannot stop the test by itself, so it returns before loading anything from
        // a practice that was not written. HasFailure also counts failures from earlier in the
        // same test, so in a loop over cases one failed expectation cuts the set-up of the later
        // cases short too.
        if (HasFailure()) return;

        ShellState& shell = Shell();
        shell.testMode = true;
        options_.Load();
        // Set after Load, so that the shell's directory replaces whatever Load left there.
        options_.DataDir = shell.dataDir;
        SetAppOptions(&options_);
        shell.claimsDir = options_.ClaimDir;
        shell.archiveDir = WithTrailingSeparator(options_.ClaimDir) + "cvx/";
        std::filesystem::create_directories(shell.archiveDir);
        shell.upload = options_.Upload;
        shell.ubPattern = options_.ClaimFileNameUb;
        shell.hcfaPattern = options_.ClaimFileName;
        payors_.Load(dir_);
        SetPayorData(&payors_);
        // Clears errorPreProc along with the other counters, so a test that wants start-up errors
        // must set it after calling WritePractice.
        LogCounters().Reset();
    }

    // corvix.out from this run's log position, the practice's path masked.
    std::string RunLog() const {
        std::string log = Read("corvix.out");
        // The check is not fatal: a negative position would turn into a huge offset in the cast
        // below, and substr would throw.
        EXPECT_GE(drivers_.LogPosition(), 0);
        log = log.substr(static_cast<size_t>(drivers_.LogPosition()));
        for (size_t at; (at = log.find(dir_)) != std::string::npos;)
            log.replace(at, dir_.size(), "<DIR>");
        return log;
    }

    // The recorders are declared before drivers_, which holds pointers to them, so they are built
    // earlier and destroyed later than it.
    RecordingWindow window_;
    RecordingDialogs dialogs_;
    RecordingChooser chooser_;
    RecordingRunWindows windows_;
    FakeWorker worker_;
    std::vector<std::string> opened_;
    int busy_ = 0;
    RunDriverParts parts_;
    UbRunDrivers drivers_;
    CAppOptions options_;
    CPayorData payors_;
    // The test's time in milliseconds. The clock hook reads it and the wait hook adds to it, so
    // waits take no real time and their total length can be checked exactly.
    int64_t millis_ = 0;
    MonotonicMillis previousClock_;
    EventWaitHook previousWait_;
};

// Read in binary so that the bytes are compared as stored. A file that cannot be opened gives an
// empty string, which then shows up as a mismatch with the log.
std::string ReadGolden(const std::string& name) {
    std::ifstream in(std::string(CORVIX_APP_TEST_DATA) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(RunDriversTest, ProcessWritesItsRunToTheLog) {
    WritePractice(std::string("{") + kClaims + "}");
    drivers_.Process(0);

    std::string log = RunLog();
    // The golden holds the text as the log's reader sees it.
    for (size_t at; (at = log.find("\r\n")) != std::string::npos;)
        log.replace(at, 2, "\n");
    EXPECT_EQ(log, ReadGolden("process_log.golden"));
    EXPECT_EQ(windows_.calls,
              (std::vector<std::string>{"show progress", "close progress", "results"}));
    // The total counts both claims, the one that passed and the one that failed, and it must
    // already be on the dialog when the progress window closes.
    EXPECT_EQ(windows_.runTotalAtClose, "2");
    EXPECT_EQ(windows_.passed, "1");
    EXPECT_EQ(windows_.failed, "1");
    EXPECT_TRUE(dialogs_.calls.empty());
    EXPECT_TRUE(chooser_.asked.empty());
    EXPECT_TRUE(worker_.calls.empty());
    EXPECT_EQ(Shell().runType, kRunNone);
    EXPECT_EQ(busy_, 0);
    EXPECT_FALSE(TheProcessLog().IsOpen());
}

TEST_F(RunDriversTest, ResultsOkOpensTheChooserOnTodaysSummary) {
    WritePractice(std::string("{") + kClaims + "}");
    // OK in the results dialog is what leads on to the chooser; with the default false the test
    // above sees no chooser at all.
    windows_.resultsOk = true;
    drivers_.Process(0);
    ASSERT_EQ(chooser_.asked.size(), 1u);
    EXPECT_EQ(chooser_.asked[0].initialDirectory, dir_ + "/claims/cvx");
    EXPECT_EQ(chooser_.asked[0].defaultName, "UB090101.s*");
    EXPECT_EQ(chooser_.asked[0].filter.rfind("Summary (*.sum;*.s0*", 0), 0u)
        << chooser_.asked[0].filter;
}

TEST_F(RunDriversTest, PicturesCheckInsuredIdsOnlyDuringProcess) {
    // While the run works the pictures its insured-id check reads are
    // loaded, and the run's edits check the Medicare ids (insurance 2) with
    // them; after Process they are freed and every id is accepted again.
    WritePractice(std::string(R"({"neic_ids": "00401 9n1a\n@%2 9n2a\n", )") + kClaims + "}");
    // ShowProgress is called from inside Process, which makes it a way to look at the state in the
    // middle of a run. accepted starts at -1, so a ShowProgress that never came cannot pass for
    // the expected 0.
    struct Peek final : RunWindows {
        int accepted = -1;
        int number = 0;
        void ShowProgress(CProcsDlg&) override {
            std::string message;
            accepted = ValidateInsuredId(2, "00401", "AETNA", "1", number, message);
        }
        void CloseProgress(CProcsDlg&) override {}
        bool RunResults(CErrorsDlg&) override { return false; }
    } peek;
    parts_.windows = &peek;
    // The parts were already handed over in SetUp, so the changed set has to be given to the
    // drivers again.
    drivers_.SetParts(parts_);
    drivers_.Process(0);

    EXPECT_EQ(peek.accepted, 0);
    EXPECT_EQ(peek.number, 109);
    // Both claims' insured id "123456789A" broke the picture: the warning
    // of the insured-id edit is in the input's brief error file twice.
    const std::string brief = Read("claims/cvx/CLAIMS.BRF");
    size_t warnings = 0;
    // Each search starts one character past the last hit, so every occurrence is counted once. The
    // spaces around the codes keep longer numbers from matching.
    for (size_t at = brief.find(" 6011 60a "); at != std::string::npos;
         at = brief.find(" 6011 60a ", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 2u) << brief;
    EXPECT_FALSE(InsuredIdPicturesLoaded());
    // The same id that was refused with number 109 during the run is now accepted: the result is 1
    // and number is set to -1.
    int number = 0;
    std::string message;
    EXPECT_EQ(ValidateInsuredId(2, "00401", "AETNA", "1", number, message), 1);
    EXPECT_EQ(number, -1);
}

TEST_F(RunDriversTest, StartupOrCheckErrorsReportAndNothingRuns) {
    struct Case {
        const char* what;
        bool withoutPayers;
        int errorPreProc;
        bool batch;
        const char* box;
    };
    const Case cases[] = {
        {"start-up errors", false, 2, false,
         "Found Some Errors: Can't Run Process! CheckAllBeforeRun reports 0 errors, "
         "ErrorPreProc=2\n"},
        {"check errors", true, 0, false,
         "Found Some Errors: Can't Run Process! CheckAllBeforeRun reports 1 errors, "
         "ErrorPreProc=0\n"},
        {"check errors in a batch run", true, 0, true,
         "Found Some Errors: Can't Run Process! CheckAllBeforeRun reports 1 errors, "
         "ErrorPreProc=0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WritePractice("{}");
        // Removed after WritePractice has loaded the payors, so the table in memory is intact and
        // the one error reported comes from the missing file.
        if (c.withoutPayers) std::filesystem::remove(Path("payor.dat"));
        // Replaces the log with a known line, which the checks below look for in options.err; it
        // also drops what the previous case logged.
        Put("corvix.out", "start-up log\r\n");
        prompter_ = platform::prompt::ScriptedPrompter();
        dialogs_.calls.clear();
        windows_.calls.clear();
        LogCounters().errorPreProc = c.errorPreProc;
        Shell().batchRun = c.batch;
        drivers_.Process(0);

        const std::vector<std::string> texts = prompter_.Texts();
        ASSERT_FALSE(texts.empty());
        // Only the last box is compared, because the checks may put up boxes of their own before
        // the closing warning. The third case shows that a batch run gets this warning too.
        EXPECT_EQ(texts.back(), c.box);
        EXPECT_EQ(prompter_.History().back().icon, platform::prompt::Icon::Warning);
        EXPECT_EQ(dialogs_.calls, std::vector<std::string>{"show OPTIONS.ERR"});
        EXPECT_TRUE(windows_.calls.empty());
        EXPECT_EQ(Read("corvix.out").find("Now begin PROCESS"), std::string::npos);
        // The log so far is appended to options.err.
        EXPECT_NE(Read("options.err").find("start-up log"), std::string::npos);
        EXPECT_EQ(busy_, 0);
        // The log is appended to this file, so a copy left behind would let the next case find
        // "start-up log" even if nothing had been added.
        std::filesystem::remove(Path("options.err"));
    }
}

TEST_F(RunDriversTest, WithoutSettingsFileNothingRuns) {
    drivers_.Process(0);
    EXPECT_EQ(prompter_.Texts(),
              std::vector<std::string>{
                  "You need to complete the Setup procedure before you can process claims. Select "
                  "Setup from the Process menu and fill in the fields on each section."});
    EXPECT_TRUE(windows_.calls.empty());
    EXPECT_FALSE(std::filesystem::exists(Path("corvix.out")));
}

TEST_F(RunDriversTest, BatchRunShowsNoResultsDialog) {
    WritePractice(std::string("{") + kClaims + "}");
    Shell().batchRun = true;
    drivers_.Process(0);
    EXPECT_EQ(windows_.calls, (std::vector<std::string>{"show progress", "close progress"}));
    EXPECT_TRUE(prompter_.Texts().empty());
}

TEST_F(RunDriversTest, SystemErrorOpensTheLogInTheViewer) {
    WritePractice(std::string(R"({"leave_out": ["pin.rules"], )") + kClaims + "}");
    drivers_.Process(0);
    const std::vector<std::string> texts = prompter_.Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "System error(s) have occurred. Unable to process claims until "
                            "resolved. Hit Ok to view description.");
    EXPECT_EQ(dialogs_.calls, std::vector<std::string>{"show corvix.out"});
    // The progress window had already opened when the missing pin.rules stopped the run, so it
    // must be closed again, but no results follow.
    EXPECT_EQ(windows_.calls, (std::vector<std::string>{"show progress", "close progress"}));
    EXPECT_NE(Read("corvix.out").find("!!!!!!!!!!!!! END OF PROCESS"), std::string::npos);
}

TEST_F(RunDriversTest, UploadStartsTheWorkerOnlyWhenSet) {
    struct Case {
        const char* upload;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"NO", {}},
        {"YES", {"create dialog", "start running 1 busy 1", "destroy dialog"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.upload);
        WritePractice(std::string(R"({"options": {"Upload": ")") + c.upload + R"("}, )" + kClaims +
                      "}");
        // Assigned over in place because the drivers hold the worker's address. The assignment
        // also wipes busy, which has to be set again. Three looks make the driver go round its
        // wait more than once.
        worker_ = FakeWorker();
        worker_.busy = [this] { return busy_; };
        worker_.endAfterLooks = 3;
        drivers_.Process(0);
        EXPECT_EQ(worker_.calls, c.calls);
        EXPECT_EQ(Read("corvix.out").find("UPLOAD: Now begin to UPLOAD claims to Corvix.") !=
                      std::string::npos,
                  !c.calls.empty());
        EXPECT_EQ(CommunicationRunning().load(), 0);
        // Without this the next case would search a log that still holds the lines of this one.
        std::filesystem::remove(Path("corvix.out"));
    }
}

TEST_F(RunDriversTest, WaitEndsOnTheFlagOrTheThreadsEnd) {
    // Looked at every 200 ms on the test's clock: a worker that clears its
    // flag and one that ends with the flag still set both end the wait.
    struct Case {
        bool leavesFlagSet;
        int endAfterLooks;
        int runningAfter;
    };
    // First case: four looks at 200 ms each put the clock at 800, and the worker has cleared the
    // flag. Second: the same 800 ms, but the flag stays at 1, so only Ended can have stopped the
    // wait. Third: the first look already ends it, at 200 ms.
    const Case cases[] = {{false, 4, 0}, {true, 4, 1}, {true, 1, 1}};
    for (const Case& c : cases) {
        worker_ = FakeWorker();
        worker_.endAfterLooks = c.endAfterLooks;
        worker_.leavesFlagSet = c.leavesFlagSet;
        millis_ = 0;
        drivers_.Send();
        EXPECT_EQ(worker_.looks, c.endAfterLooks);
        // Send waits once before its first look.
        EXPECT_EQ(millis_, 200 * c.endAfterLooks);
        EXPECT_EQ(CommunicationRunning().load(), c.runningAfter);
        EXPECT_EQ(worker_.calls.back(), "destroy dialog");
    }
}

TEST_F(RunDriversTest, SendOpensReportsAndTellsOfAnUpgrade) {
    // The report's file name carries the date, 121306 for 13 December 2006, so the clock must be
    // set to that day for the driver to find it.
    ClockScope clock(2006, 12, 13);
    options_.ClaimDir = dir_ + "/claims/";
    SetAppOptions(&options_);
    Put("claims/cvx/121306.i00", "report");
    worker_.reports = true;
    worker_.upgrade = true;
    // A value other than kRunNone, so that the check after Send can tell a run type that was kept
    // or restored from one that was merely reset.
    Shell().runType = kRunStatements;
    drivers_.Send();
    EXPECT_EQ(opened_, std::vector<std::string>{"121306.i00"});
    EXPECT_TRUE(drivers_.UpgradeReported());
    EXPECT_EQ(window_.title, kUpgradeTitle);
    EXPECT_EQ(Shell().runType, kRunStatements);
    EXPECT_EQ(busy_, 0);
}

TEST_F(RunDriversTest, SendOverInternetRunsTheClientAndNothingElse) {
    options_.CorvixDir = dir_ + "/";
    SetAppOptions(&options_);
    Put("Corvlink.ini", "SendOverInternet=1\r\n");
    // The client of the program directory, started without arguments; its
    // exit code is not looked at.
    Put("Ferrix", "#!/bin/sh\necho \"$#\" > \"$(dirname \"$0\")/ran\"\nexit 5\n");
    // The client is started as a program, which needs the execute bit. The script writes its
    // argument count to a file beside itself, hence the "0" expected in "ran".
    ASSERT_EQ(chmod(Path("Ferrix").c_str(), 0755), 0);
    // Reports are announced on purpose: opened_ staying empty then shows that this path does not
    // ask the worker or open anything.
    worker_.reports = true;
    drivers_.Send();
    EXPECT_EQ(Read("ran"), "0\n");
    EXPECT_TRUE(prompter_.Texts().empty());
    EXPECT_TRUE(worker_.calls.empty());
    EXPECT_TRUE(opened_.empty());
    // No box about it, but a batch run learns that the exchange did not
    // complete.
    EXPECT_EQ(drivers_.LastSend().end, SendEnd::Failed);
    EXPECT_NE(drivers_.LastSend().reason.find("exit status 5"), std::string::npos)
        << drivers_.LastSend().reason;

    // No second chmod follows, so the rewritten client must keep its execute bit for this Send to
    // end in Done.
    Put("Ferrix", "#!/bin/sh\nexit 0\n");
    drivers_.Send();
    EXPECT_EQ(drivers_.LastSend(), (SendOutcome{SendEnd::Done, ""}));

    std::filesystem::remove(Path("Ferrix"));
    drivers_.Send();
    EXPECT_EQ(drivers_.LastSend().end, SendEnd::Failed);
    EXPECT_NE(drivers_.LastSend().reason.find("could not start"), std::string::npos);
    // The prompter is not cleared between the three sends, so a single box in all means that only
    // the client that could not start was reported to the user.
    ASSERT_EQ(prompter_.Texts().size(), 1u);
    EXPECT_EQ(prompter_.Texts()[0].rfind("The external program '", 0), 0u);
}

TEST_F(RunDriversTest, ProcessTellsHowItEnded) {
    EXPECT_EQ(drivers_.LastProcess().end, ProcessEnd::NotRun);
    // No settings file: refused.
    drivers_.Process(0);
    EXPECT_EQ(drivers_.LastProcess().end, ProcessEnd::Refused);
    EXPECT_NE(drivers_.LastProcess().reason.find("corvix1.ini"), std::string::npos)
        << drivers_.LastProcess().reason;

    struct Case {
        const char* what;
        std::string practice;
        int errorPreProc;
        bool withoutPayers;
        bool packingFails;
        ProcessEnd end;
        // A piece of text that the reason must contain, not the whole of it.
        const char* reasonHolds;
    };
    const std::string claims = std::string("{") + kClaims + "}";
    const Case cases[] = {
        {"start-up errors", claims, 1, false, false, ProcessEnd::Refused, "1 start-up error(s)"},
        {"pre-run check errors", claims, 0, true, false, ProcessEnd::Refused, "1 pre-run error(s)"},
        {"the run's set-up stopped",
         std::string(R"({"leave_out": ["pin.rules"], )") + kClaims + "}", 0, false, false,
         ProcessEnd::Refused, "pin.rules"},
        {"packing the upload failed", claims, 0, false, true, ProcessEnd::Failed,
         "could not be packed"},
        {"a good run, a failed claim among its claims", claims, 0, false, false, ProcessEnd::Done,
         ""},
        {"nothing waiting", "{}", 0, false, false, ProcessEnd::Done, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each practice afresh: nothing of the last one stays behind.
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            std::filesystem::remove_all(entry.path());
        WritePractice(c.practice);
        if (c.withoutPayers) std::filesystem::remove(Path("payor.dat"));
        LogCounters().errorPreProc = c.errorPreProc;
        // The hook fails only writes to a path containing combined.out, as if the disk were full;
        // 0 lets every other operation through, so the run gets as far as packing.
        if (c.packingFails)
            platform::fs::SetFaultHook([](platform::fs::Op op, const std::string& path) {
                return op == platform::fs::Op::Write &&
                               path.find("combined.out") != std::string::npos
                           ? ENOSPC
                           : 0;
            });
        Shell().batchRun = true;
        drivers_.Process(0);
        // Taken out right after Process, since the hook is shared by all file access and the next
        // case has to write its practice.
        platform::fs::SetFaultHook(nullptr);
        EXPECT_EQ(drivers_.LastProcess().end, c.end);
        EXPECT_NE(drivers_.LastProcess().reason.find(c.reasonHolds), std::string::npos)
            << drivers_.LastProcess().reason;
    }
}

TEST_F(RunDriversTest, TodaysReportsInNameOrderWithEitherClaimDirSpelling) {
    ClockScope clock(2006, 12, 13);
    // Only the first two names should be opened: the others have the wrong day, the wrong
    // extension or an extra digit. I01 is expected although its letter is a capital, and after
    // i00, which a plain byte comparison would put second; the order therefore ignores case.
    for (const char* name : {"121306.I01", "121306.i00", "121206.i00", "121306.s00", "1213060.i00"})
        Put(std::string("claims/cvx/") + name, "x");
    for (const std::string& claimDir : {dir_ + "/claims", dir_ + "/claims/"}) {
        SCOPED_TRACE(claimDir);
        options_.ClaimDir = claimDir;
        SetAppOptions(&options_);
        opened_.clear();
        drivers_.OpenTodaysReports();
        EXPECT_EQ(opened_, (std::vector<std::string>{"121306.i00", "121306.I01"}));
    }
}

TEST_F(RunDriversTest, ProgressRowsFromTheRunsGroupSums) {
    // Classes 47 and 27 through the run's own sums: Medicaid and Other direct.
    CInsuranceTable table;
    InsuranceStruct medicaid, other;
    medicaid.insuranceId = 1;
    medicaid.carrierId = 47;
    other.insuranceId = 2;
    other.carrierId = 27;
    table.Build({medicaid, other});
    // writtenRun ends up in the row's current column and writtenGrand in its run column:
    // Medicaid's 2 and 5 here, Other direct's 1 and 3 below.
    table.GetAt(0)->writtenRun.claims = 2;
    table.GetAt(0)->writtenGrand.claims = 5;
    table.GetAt(1)->writtenRun.claims = 1;
    table.GetAt(1)->writtenGrand.claims = 3;
    ProgressDisplay::RunCounts counts;
    // The total shown is 3 passed plus 2 failed, so 5. It does not come from the carrier rows,
    // whose run column adds up to 8.
    counts.runPassed = 3;
    counts.runFailed = 2;
    SumCarrierGroups(table, counts);

    CProcsDlg dialog;
    dialog.Create();
    dialog.BeginRun();
    dialog.ShowCounts(counts);
    const auto& rows = CProcsDlg::kRows;
    EXPECT_EQ(dialog.Text(rows[1].label), "Medicaid");
    EXPECT_EQ(dialog.Text(rows[1].current), "2");
    EXPECT_EQ(dialog.Text(rows[1].run), "5");
    EXPECT_EQ(dialog.Text(rows[4].label), "Other direct");
    EXPECT_EQ(dialog.Text(rows[4].current), "1");
    EXPECT_EQ(dialog.Text(rows[4].run), "3");
    // The rows without a carrier in the table must read "0" and not stay blank.
    for (size_t row : {0u, 2u, 3u, 5u, 6u})
        EXPECT_EQ(dialog.Text(rows[row].run), "0") << row;
    EXPECT_EQ(dialog.Text(CProcsDlg::kRunTotal), "5");
}

} // namespace
} // namespace corvix
