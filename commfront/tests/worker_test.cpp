// The front end's worker over a scripted transfer library: every entry point
// is recorded, answers as the test planned and may change the abort flag or
// the counters, as the library does.
#include "commfront/comm_worker.h"
#include "commfront/front_end_dlg.h"
#include "testsupport/archive/update_signer.h"
#include "testsupport/common/temp_dir.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using platform::prompt::Icon;
using platform::prompt::ScriptedPrompter;
using testsupport::common::TempDir;

// One planned answer of a library entry point. In Play the effect runs first, then the flag is
// set, then the result is returned.
struct Step {
    Step(int r, int flag = -1, std::function<void(dialtor::CommParams*)> e = {})
        : result(r), flagAfter(flag), effect(std::move(e)) {}
    int result;
    int flagAfter; // the abort flag as the call leaves it; -1 unchanged
    std::function<void(dialtor::CommParams*)> effect;
};

// Holds the answers still to give, by entry point name, and a record of what the worker called.
struct Script {
    std::map<std::string, std::deque<Step>> planned;
    std::vector<std::string> calls;
    // Filled by the entry points that take a key, once per call, so retries are included.
    std::vector<std::string> keys;

    // Logs the call, then uses up the next planned step. With none left it answers 1, a success
    // that leaves the flag alone, so a test plans just the calls that should differ.
    int Play(const char* name, dialtor::CommParams* p) {
        calls.push_back(name);
        std::deque<Step>& steps = planned[name];
        if (steps.empty()) return 1;
        // Copied out first: pop_front destroys the step in the queue.
        Step s = steps.front();
        steps.pop_front();
        if (s.effect) s.effect(p);
        // Writes through the pointer the worker handed over, which is how a stop during the call
        // reaches it.
        if (s.flagAfter >= 0) *p->AbortFlag = s.flagAfter;
        return s.result;
    }
};

// The entry points are bare function pointers with no room for a context, so they find their
// script here. Worker's constructor sets it, so the Worker built last is the one being recorded.
Script* g_script = nullptr;

// The name is a template argument, which gives each entry point its own function and thus its own
// address to put in the table.
template <const char* Name> int Plain(dialtor::CommParams* p) {
    return g_script->Play(Name, p);
}
template <const char* Name> int Keyed(dialtor::CommParams* p, const char* key) {
    g_script->keys.push_back(key);
    return g_script->Play(Name, p);
}

// Named arrays, because a string literal is not allowed as a template argument.
constexpr char kFind[] = "QnxFindAndInstall";
constexpr char kCall[] = "QnxCallAndConnect";
constexpr char kUpload[] = "UploadNSFFiles";
constexpr char kStats[] = "UploadZipStatsFile";
constexpr char kUpgrade[] = "GetUpgrade";
constexpr char kHangUp[] = "QnxDisconnectAndHangUp";

dialtor::DialtorExports ScriptedExports() {
    dialtor::DialtorExports e;
    e.QnxFindAndInstall = &Plain<kFind>;
    e.QnxCallAndConnect = &Plain<kCall>;
    e.UploadNSFFiles = &Keyed<kUpload>;
    e.UploadZipStatsFile = &Keyed<kStats>;
    e.GetUpgrade = &Plain<kUpgrade>;
    e.QnxDisconnectAndHangUp = &Plain<kHangUp>;
    return e;
}

struct Owner : dialtor::CWnd {
    ScriptedPrompter prompter;
    platform::prompt::Prompter* GetPrompter() override { return &prompter; }
};

// A session ready to run: two folders, a script, and the windows and flags the worker context
// points at. These members must outlive Run, since the context holds bare pointers to them.
struct Worker {
    TempDir start;
    TempDir program;
    Script script;
    Owner owner;
    dialtor::CWnd status;
    corvlink::FrontEndFlags flags;
    int resets = 0;
    // Its time moves on when Sleep is called, without waiting; the summary test passes 25 hours
    // with it.
    std::shared_ptr<dialtor::FastSessionClock> clock =
        std::make_shared<dialtor::FastSessionClock>();

    // The default settings get past both checks made before the library is called: an area is
    // chosen and a logon is present.
    explicit Worker(
        const std::string& settings = "UserID=bob\r\nPassword=pw\r\nOutsideTown=0\r\n") {
        start.Put("Corvlink.ini", settings);
        g_script = &script;
    }
    ~Worker() { g_script = nullptr; }

    // Calls the worker function directly, on the test's thread, so its results can be read without
    // waiting. logWindow stays null, the case of a start without the log box.
    int Run() {
        corvlink::WorkerContext c;
        c.startDirectory = start.path();
        c.programDirectory = program.path() + "/";
        c.claimsDirectory = program.path() + "/claims/";
        c.flags = &flags;
        c.statusLine = &status;
        c.owner = &owner;
        c.resetButtons = [this]() { ++resets; };
        // Some text to begin with, so that an empty line afterwards shows the worker cleared it.
        status.SetWindowText("something");
        return corvlink::CommWorkerThread(c, ScriptedExports(), clock);
    }
    std::vector<std::string> Boxes() const { return owner.prompter.Texts(); }
};

const std::vector<std::string> kWholeSession = {kFind, kCall, kUpload, kStats, kUpgrade, kHangUp};

// Each case makes one step go wrong and compares the calls, the boxes and the state left behind.
TEST(FrontEndWorker, EachFailureGivesItsTextAndItsHangUp) {
    const std::string noneSent = "0 claim file(s)  was(were) sent to Corvix BBS.";
    struct Case {
        const char* name;
        // Steps by entry point; a name not listed here succeeds.
        std::map<std::string, std::deque<Step>> planned;
        std::string errorText;
        std::vector<std::string> calls;
        std::vector<std::string> boxes;
    };
    const Step failed{0};
    // Flag 1 is the user's wish to stop. The next constant raises it while the call itself
    // succeeds, so the worker has to look at the flag and not just at the result.
    const Step abortedFailed{0, 1};
    const Step abortedPassed{1, 1};
    // The rules behind the call lists: no hang-up follows when finding the modem or connecting
    // fails, and one follows any later step. A failing upload, statistics or upgrade step is tried
    // three times, but an abort ends the tries at once. A failed call without an abort shows no
    // box, and failed statistics let the session go on.
    const std::vector<Case> cases = {
        {"modem selection failed",
         {{kFind, {failed}}},
         "",
         {kFind},
         {"Unable to connect to modem. Be sure the settings for it are correct and it is turned "
          "on. No files were sent."}},
        {"call failed after an abort",
         {{kCall, {abortedFailed}}},
         "",
         {kFind, kCall},
         {"Transfer Aborted during connection. No files were sent, and no reports were "
          "received. "}},
        {"call failed otherwise", {{kCall, {failed}}}, "", {kFind, kCall}, {}},
        {"abort during the claim upload",
         {{kUpload, {abortedFailed}}},
         "",
         {kFind, kCall, kUpload, kHangUp},
         {"Transfer Aborted. No claims were sent, and no reports were waiting. "}},
        {"abort as the statements start, after two claim files went",
         {{kUpload,
           {Step(0, 1,
                 [](dialtor::CommParams* p) {
                     *p->ClaimFilesSent = 2;
                     *p->StatementFilesSent = 0;
                 })}}},
         "",
         {kFind, kCall, kUpload, kHangUp},
         {"Transfer Aborted. No reports were received, 2 claim file(s)  was(were) sent to "
          "Corvix BBS."}},
        {"claim upload failed three times with a reason",
         {{kUpload, {failed, failed, failed}}},
         "disk full",
         {kFind, kCall, kUpload, kUpload, kUpload, kHangUp},
         {"ERROR: Couldn't upload files (disk full). No files were sent."}},
        {"claim upload failed three times",
         {{kUpload, {failed, failed, failed}}},
         "",
         {kFind, kCall, kUpload, kUpload, kUpload, kHangUp},
         {"ERROR: Couldn't upload files. No files were sent."}},
        {"abort after the statistics upload",
         {{kStats, {abortedPassed}}},
         "",
         {kFind, kCall, kUpload, kStats, kHangUp},
         {"Transfer Aborted. No reports were received, " + noneSent}},
        {"abort during the upgrade step",
         {{kUpgrade, {abortedFailed}}},
         "",
         {kFind, kCall, kUpload, kStats, kUpgrade, kHangUp},
         {"Upgrade transfer aborted. No reports were received, " + noneSent}},
        {"upgrade step failed three times",
         {{kUpgrade, {failed, failed, failed}}},
         "",
         {kFind, kCall, kUpload, kStats, kUpgrade, kUpgrade, kUpgrade, kHangUp},
         {"ERROR: Couldn't get upgrade. No reports were received, " + noneSent}},
        {"upgrade step failed with a reason",
         {{kUpgrade, {failed, failed, failed}}},
         "no line",
         {kFind, kCall, kUpload, kStats, kUpgrade, kUpgrade, kUpgrade, kHangUp},
         {"ERROR: Couldn't get upgrade (no line). No reports were received, " + noneSent}},
        {"statistics failing is not reported",
         {{kStats, {failed, failed, failed}}},
         "",
         {kFind, kCall, kUpload, kStats, kStats, kStats, kUpgrade, kHangUp},
         {"End of connection. No reports were waiting, " + noneSent +
          "\nYou were connected 0 hours 0 minutes 0 seconds."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Worker w;
        w.script.planned = c.planned;
        // Gives the reason to each planned step in place of its own effect; the cases with a
        // reason have no effect to lose.
        if (!c.errorText.empty())
            for (auto& [name, steps] : w.script.planned)
                for (Step& s : steps)
                    s.effect = [text = c.errorText](dialtor::CommParams* p) {
                        *p->ErrorText = text;
                    };
        // A session that fails or is aborted still ends with 0.
        EXPECT_EQ(w.Run(), 0);
        EXPECT_EQ(w.script.calls, c.calls);
        EXPECT_EQ(w.Boxes(), c.boxes);
        for (const auto& shown : w.owner.prompter.History())
            EXPECT_EQ(shown.icon, Icon::Warning);
        EXPECT_EQ(w.status.GetWindowText(), "");
        EXPECT_EQ(w.flags.workerRunning.load(), 0);
        // Must be null again: the flag it pointed at belongs to the session, and Abort Transfer
        // would write through a stale pointer.
        EXPECT_EQ(w.flags.sessionAbortFlag.load(), nullptr);
        // The number of resets is left open; the buttons just have to be given back at least once.
        EXPECT_GE(w.resets, 1);
    }
}

// Both checks come before the modem is touched. The second case has an area chosen, so it is the
// missing password that stops it; the two stops differ in their exit code.
TEST(FrontEndWorker, StopsBeforeTheLibraryWithoutCallingAreaOrLogon) {
    struct Case {
        const char* settings;
        int exitCode;
        std::string box;
    };
    const Case cases[] = {
        {"UserID=bob\r\nPassword=pw\r\nOutsideTown=-1\r\n", 1,
         "To be able to start the communication process, please select Yes or No in the "
         "<Calling from outside Tessmoor?> field of the Communication Tab in the Setup dialog "
         "box (Accessed by clicking on Setup in the Process menu) ."},
        {"UserID=bob\r\nOutsideTown=1\r\n", 0,
         "Before you can try to connect and send claims, you need to enter a user-ID and "
         "password in the communication section of the Setup dialog box (called from the "
         "Process menu)."},
    };
    for (const Case& c : cases) {
        Worker w(c.settings);
        EXPECT_EQ(w.Run(), c.exitCode);
        EXPECT_TRUE(w.script.calls.empty());
        EXPECT_EQ(w.Boxes(), std::vector<std::string>{c.box});
        // Even a session that never reached the library must give the buttons back.
        EXPECT_EQ(w.resets, 1);
        EXPECT_EQ(w.status.GetWindowText(), "");
    }
}

// Two failures are within the three tries, so the success of the third leaves no trace but the
// extra calls.
TEST(FrontEndWorker, FailFailPassGoesOnWithoutABoxAndEveryCallGetsTheKey) {
    Worker w("UserID=bob\r\nPassword=pw\r\n");
    w.program.Put("dialtor.ini", "[Dialtor]\r\nKeyFiller=0123456789\r\n");
    w.script.planned[kUpload] = {Step{0}, Step{0}, Step{1}};
    w.Run();
    EXPECT_EQ(w.script.calls, (std::vector<std::string>{kFind, kCall, kUpload, kUpload, kUpload,
                                                        kStats, kUpgrade, kHangUp}));
    ASSERT_EQ(w.Boxes().size(), 1u);
    EXPECT_TRUE(w.Boxes()[0].starts_with("End of connection."));
    // Password, upper-cased user id, filler, repeated to 24 characters.
    const std::string key = "pwBOB0123456789pwBOB0123456789";
    // One copy has 2 + 3 + 10 = 15 characters, short of 24, so a second is added: 30, with nothing
    // cut off. Four keys are expected, from three upload tries and one statistics upload.
    EXPECT_EQ(w.script.keys, std::vector<std::string>(4, key));
}

// Flag 3 differs from the plain abort with 1: no hang-up, no box and no button reset. The shared
// flags are cleared all the same, so a later session finds them idle.
TEST(FrontEndWorker, AConfirmedAbortEndsTheSessionAtOnce) {
    Worker w;
    w.script.planned[kUpload] = {Step{0, 3}};
    EXPECT_EQ(w.Run(), 0);
    EXPECT_EQ(w.script.calls, (std::vector<std::string>{kFind, kCall, kUpload}));
    EXPECT_TRUE(w.Boxes().empty());
    EXPECT_EQ(w.resets, 0);
    EXPECT_EQ(w.flags.workerRunning.load(), 0);
    EXPECT_EQ(w.flags.sessionAbortFlag.load(), nullptr);
}

TEST(FrontEndWorker, SummaryCountsTheFilesAndTheConnectedTime) {
    Worker w;
    w.script.planned[kUpload] = {Step{1, -1, [](dialtor::CommParams* p) {
                                          *p->ClaimFilesSent = 3;
                                          *p->StatementFilesSent = 2;
                                      }}};
    // 90061 seconds are one day, one hour, one minute and one second. They pass inside the upgrade
    // step, between connecting and hanging up, so they count as connected time.
    w.script.planned[kUpgrade] = {
        Step{1, -1, [&w](dialtor::CommParams*) { w.clock->Sleep(90061 * 1000); }}};
    w.Run();
    EXPECT_EQ(w.Boxes(), std::vector<std::string>{
                             "End of connection. No reports were waiting, 3 claim file(s)  and 2 "
                             "patient statements(s)  was(were) sent to Corvix BBS.\nYou were "
                             "connected 1 hours 1 minutes 1 seconds."});

    // A second worker takes over g_script, so w cannot run from here on.
    Worker reports;
    reports.script.planned[kUpload] = {Step{1, -1, [](dialtor::CommParams* p) {
                                                *p->ClaimFilesSent = 1;
                                                *p->StatementFilesSent = 4;
                                                *p->ReportFiles = 2;
                                            }}};
    reports.Run();
    // A report count above zero changes the whole sentence, not just its first half: the claim and
    // statement parts are joined without the doubled blanks.
    EXPECT_EQ(reports.Boxes(), std::vector<std::string>{
                                   "End of connection. Received some reports and sent 1 claim "
                                   "file(s) and 4 patient statements(s) to Corvix BBS.\nYou were "
                                   "connected 0 hours 0 minutes 0 seconds."});
}

// Runs the upgrade step twice, once with patch.cvx in the program folder. That file decides which
// flag is set and whether the line about the automatic start is shown.
TEST(FrontEndWorker, AnUpgradeSetsItsFlagAndAddsItsLines) {
    for (bool patch : {false, true}) {
        SCOPED_TRACE(patch ? "patch.cvx" : "upgrade");
        Worker w;
        if (patch) w.program.Put("patch.cvx", "x");
        w.flags.upgradeReceived = 1; // from an earlier session: cleared at the start
        w.script.planned[kUpgrade] = {
            Step{1, -1, [](dialtor::CommParams* p) { *p->UpgradeFiles = 1; }}};
        w.Run();
        ASSERT_EQ(w.Boxes().size(), 1u);
        const std::string lines =
            patch ? "BBS.\n\n**** You have received an upgrade! ****\n\nYou were connected"
                  : "BBS.\n\n**** You have received an upgrade! ****\n\n**** The upgrade will "
                    "run automatically when you exit this program.****\n\nYou were connected";
        EXPECT_NE(w.Boxes()[0].find(lines), std::string::npos) << w.Boxes()[0];
        EXPECT_EQ(w.flags.patchReceived.load(), patch ? 1 : 0);
        // In the patch round the 0 also proves that the 1 set before the run was cleared.
        EXPECT_EQ(w.flags.upgradeReceived.load(), patch ? 0 : 1);
    }
}

// patchlog.all is gone after either session. With the marker present its content lives on as
// patchlog.nsf in the data folder.
TEST(FrontEndWorker, ThePatchLogGoesUpOnlyWhenAnUpgradeIsAwaited) {
    for (bool awaited : {false, true}) {
        SCOPED_TRACE(awaited ? "NeedUpgr.tmp" : "no marker");
        Worker w;
        w.program.Put("patchlog.all", "patched\r\n");
        if (awaited) w.program.Put("NeedUpgr.tmp", "");
        // Filled during the upload call, since the CommParams is the worker's and may be gone once
        // Run returns.
        std::string seenByUpload;
        w.script.planned[kUpload] = {
            Step{1, -1, [&](dialtor::CommParams* p) { seenByUpload = p->DataDir; }}};
        w.Run();
        EXPECT_FALSE(w.program.Has("patchlog.all"));
        EXPECT_EQ(w.program.Has("patchlog.nsf"), awaited);
        if (awaited) {
            EXPECT_EQ(w.program.Read("patchlog.nsf"), "patched\r\n");
        }
        EXPECT_EQ(seenByUpload, w.program.path() + "/");
    }
}

TEST(FrontEndWorker, ConnectedTimeDropsWholeDays) {
    struct Case {
        int64_t seconds;
        const char* text;
    };
    // 90061 = 86400 + 3661: the day goes, and 3661 is 1 hour, 1 minute, 1 second. 86399 is the
    // last value before the hours go back to 0.
    const Case cases[] = {
        {0, "You were connected 0 hours 0 minutes 0 seconds."},
        {90061, "You were connected 1 hours 1 minutes 1 seconds."},
        {86399, "You were connected 23 hours 59 minutes 59 seconds."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(corvlink::ConnectedTimeText(c.seconds), c.text);
}

} // namespace

namespace {

TEST(FrontEndCommandLine, ShowLogCountsAnywhereAsWritten) {
    struct Case {
        std::vector<std::string> arguments;
        bool shows;
    };
    // The text may sit inside a longer argument, as in x/SHOWLOGx, but case matters and two
    // arguments are not joined: /SHOW and LOG do not count.
    const Case cases[] = {
        {{}, false},           {{"/SHOWLOG"}, true},      {{"-x", "x/SHOWLOGx"}, true},
        {{"/showlog"}, false}, {{"/SHOW", "LOG"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(corvlink::CommandLineShowsLog(c.arguments), c.shows);
}

} // namespace

namespace {

using platform::prompt::Answer;

// The end of the program after a session that received an upgrade: the
// received program starts by itself only when the release's manifest, signed
// by the update key of dialtor.ini, names it with exactly its bytes in a
// release not older than the last applied; otherwise the user is asked. A
// start that fails is reported.
TEST(FrontEndExit, AReceivedProgramStartsWhenSignedOrConfirmedAndAFailedStartIsReported) {
    // How the manifest relates to the received file: matching, absent, made for other bytes, or
    // with a serial below the last applied.
    enum Signing { kSigned, kUnsigned, kOtherBytes, kOlderRelease };
    const struct Case {
        const char* label;
        Signing signing;
        // Replies for the prompter; empty where no question is expected.
        std::vector<Answer> answers;
        bool starts;  // what the starter reports
        bool asked;   // the question
        bool tried;   // the starter was called
        bool failure; // the failure box
    } cases[] = {
        {"signed", kSigned, {}, true, false, true, false},
        {"signed, start fails", kSigned, {}, false, false, true, true},
        {"unsigned, Yes", kUnsigned, {Answer::Yes}, true, true, true, false},
        {"unsigned, Yes, start fails", kUnsigned, {Answer::Yes}, false, true, true, true},
        {"unsigned, No", kUnsigned, {Answer::No}, true, true, false, false},
        {"other bytes than signed, No", kOtherBytes, {Answer::No}, true, true, false, false},
        {"an older release, No", kOlderRelease, {Answer::No}, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir start;
        TempDir program;
        // The dialog learns the program folder from the start folder's file.
        start.Put("corvix1.ini", "[Setup]\r\nCorvixDir=" + program.path() +
                                     "\r\nClaimDir=" + program.path() + "/claims\r\n");
        program.Put("upgrade", "#!/bin/sh\necho installing\n");
        // These bytes go into the manifest under the name upgrade. In the other-bytes case they
        // differ from the received program, so its entry does not fit.
        program.Put("signed", c.signing == kOtherBytes ? "#!/bin/sh\necho other\n"
                                                       : "#!/bin/sh\necho installing\n");
        testsupport::archive::UpdateSigner signer(program / "keys", program / "update.pub");
        // dialtor.ini below has UpdateSerial=5. Release 5 is equal and accepted; release 4 is
        // older and leads to the question.
        if (c.signing != kUnsigned)
            signer.WriteSigned(program.path(), c.signing == kOlderRelease ? 4 : 5,
                               {{"upgrade", program / "signed"}});
        program.Put("dialtor.ini", "[Dialtor]\r\nUpdateKey=update.pub\r\nUpdateSerial=5\r\n");

        ScriptedPrompter prompter(c.answers);
        std::vector<std::string> started;
        corvlink::CFrontEndDlg::Services services;
        services.prompter = &prompter;
        // Runs posted tasks on the spot, as the test has no message loop to deliver them.
        services.post = [](std::function<void()> task) { task(); };
        // Notes the path and gives the planned result; no program is started.
        services.startProgram = [&](const std::string& path) {
            started.push_back(path);
            return c.starts;
        };
        corvlink::CFrontEndDlg dialog(start.path(), services);
        dialog.OnInitDialog(false);
        // What a session that received an upgrade leaves behind; OnDestroy acts on it.
        dialog.Flags().upgradeReceived = 1;
        dialog.OnDestroy();

        const std::vector<ScriptedPrompter::Shown>& shown = prompter.History();
        // Walks the boxes in order: the question first if there is one, then the failure box. The
        // final size check catches extra ones.
        size_t box = 0;
        if (c.asked) {
            ASSERT_GT(shown.size(), box);
            EXPECT_EQ(shown[box].buttons, platform::prompt::Buttons::YesNo);
            EXPECT_NE(shown[box].text.find(program / "upgrade"), std::string::npos);
            ++box;
        }
        // After No the starter must not be called, so the list stays empty.
        EXPECT_EQ(started, c.tried ? std::vector<std::string>{program / "upgrade"}
                                   : std::vector<std::string>{});
        if (c.failure) {
            ASSERT_GT(shown.size(), box);
            EXPECT_EQ(shown[box].text, "The program received from Corvix BBS could not be "
                                       "started:\n" +
                                           (program / "upgrade") + "\n\nIt is not executable.");
            ++box;
        }
        EXPECT_EQ(shown.size(), box);
    }
}

} // namespace
