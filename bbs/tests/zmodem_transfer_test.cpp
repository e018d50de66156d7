// The session's Zmodem sends and receives against sz and rz on a pseudo-
// terminal, against the scripted peer that never lets a transfer finish, and
// over a call through the fake modem that loses its carrier; with the
// caller's controls, counters and abort flag.
#include "bbs/AllModem.h"
#include "bbs/TransferMonitor.h"
#include "platform/commlib/zmodem_codes.h"
#include "platform/fs/fs.h"
#include "testsupport/common/peer_wait.h"
#include "testsupport/common/wait_for_text.h"
#include "testsupport/fakemodem/fake_modem.h"
#include "testsupport/zmodempeer/pty_peer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

using namespace dialtor;
using platform::prompt::Answer;
using platform::prompt::ScriptedPrompter;
using testsupport::common::TempDir;
using testsupport::zmodempeer::ChildProgram;
using testsupport::zmodempeer::PtyPair;

namespace {

constexpr int kPeerLimitMs = testsupport::common::kPeerWaitMs;

// A control that keeps every text it was given.
class RecordingControl : public CWnd {
public:
    // The base class is called first so that GetWindowText is already up to date when onText runs.
    // The callback comes last and runs inside the monitor's own call, which lets a test act at an
    // exact point of a running transfer.
    void SetWindowText(const std::string& text) override {
        CWnd::SetWindowText(text);
        texts.push_back(text);
        if (onText) onText(text);
    }
    std::vector<std::string> texts;
    std::function<void(const std::string&)> onText;
};

// Holds everything a caller passes in, with p pointing at the other members. A copy would still
// point into the original, so a Caller has to stay where it was made until the transfer is over.
struct Caller {
    Caller() {
        p.ClaimFilesSent = &claims;
        p.ReportFiles = &reports;
        p.ErrorText = &error;
        p.FileNameText = &fileName;
        p.PercentText = &percent;
        p.ElapsedText = &elapsed;
        p.TimeLeftText = &timeLeft;
        p.ProgressBar = &bar;
        p.AbortFlag = &abort;
        p.OwnerWindow = &owner;
    }
    CommParams p;
    int claims = 0, reports = 0;
    std::string error;
    RecordingControl fileName, percent, elapsed, timeLeft;
    CWnd bar, owner;
    // Atomic because one of the tests sets it from a second thread while the transfer is reading
    // it.
    std::atomic<int> abort{0};
};

// The session connected to a peer program over a pseudo-terminal, working in
// `workIn`. The session gets its own copy of the descriptor, as it gets the
// call's handle.
struct Connected {
    Connected(const std::vector<std::string>& args, const std::string& dir,
              const std::string& workIn)
        : peer(args, dir, pty.Slave()) {
        // The peer has its own slave end by now. If this process kept one open as well, the master
        // would not notice when the peer goes away.
        pty.CloseSlave();
        EXPECT_EQ(session.ChangeDriveAndDirectory(workIn.c_str()), 0);
        // The copy is closed on exec, so a program started later does not inherit it and hold the
        // line open.
        handle = ::fcntl(pty.Master(), F_DUPFD_CLOEXEC, 0);
        session.CreateConnectionObjects(handle);
        session.SetZmodemTimeoutMs(20000);
    }
    // Tests that have closed the handle themselves set it to -1, for which close merely returns an
    // error.
    ~Connected() { ::close(handle); }
    // The order of the members matters: peer is started in the initializer list with pty.Slave(),
    // so pty must be built before it.
    PtyPair pty;
    ChildProgram peer;
    int handle = -1;
    CAllModem session;
};

class ZmodemTransfer : public ::testing::Test {
protected:
    // Several tests use the same file names. A name remembered from an earlier transfer would not
    // count as new, and its control would stay empty.
    void SetUp() override { CTransferMonitor::ResetDisplayMemory(); }
    TempDir data, host;
};

// The pattern is in lower case and the files are in upper case, so matching must ignore case. The
// third file does not match, and the host must end up with exactly two.
TEST_F(ZmodemTransfer, SendsClaimFilesFromTheDataDirectory) {
    std::string a = testsupport::zmodempeer::WriteRandomFile(data / "CLM00001.NSF", 50000, 1);
    std::string b = testsupport::zmodempeer::WriteRandomFile(data / "CLM00002.NSF", 10, 2);
    testsupport::zmodempeer::WriteRandomFile(data / "other.txt", 10, 3);
    Caller c;
    Connected line({"rz", "-y", "-b"}, host.path(), data.path());
    int result = line.session.ZmodemSend(&c.p, "*.nsf");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(CheckZmodemResult(result, &c.p, 0, ""), 1);
    EXPECT_EQ(c.claims, 1);
    // The end of rz is awaited before its files are read, so that they are complete by then. Its
    // error output is printed if it fails.
    EXPECT_EQ(line.peer.Wait(kPeerLimitMs), 0) << line.peer.ErrorOutput();
    EXPECT_TRUE(testsupport::common::ReadWholeFile(host / "CLM00001.NSF") == a);
    EXPECT_TRUE(testsupport::common::ReadWholeFile(host / "CLM00002.NSF") == b);
    EXPECT_EQ(testsupport::zmodempeer::ListDirectory(host.path()).size(), 2u);
    // Set up, shown, and emptied at the end.
    EXPECT_EQ(c.elapsed.texts.front(), "0mn 0s");
    EXPECT_EQ(c.timeLeft.texts.front(), "?");
    // The name is written once per file, not at every progress report, and the empty text at the
    // end comes from the clearing of the controls.
    EXPECT_EQ(c.fileName.texts, (std::vector<std::string>{"CLM00001.NSF", "CLM00002.NSF", ""}));
    // Whatever the speed of the transfer, 100% must turn up: the last byte of a file is displayed
    // even within the quarter second that holds back other percentages.
    EXPECT_NE(std::find(c.percent.texts.begin(), c.percent.texts.end(), "100%"),
              c.percent.texts.end());
    EXPECT_EQ(c.percent.GetWindowText(), "");
    EXPECT_EQ(c.elapsed.GetWindowText(), "");
    EXPECT_EQ(c.bar.Pos(), 0);
    EXPECT_EQ(line.session.RunningTransfer(), nullptr);
}

TEST_F(ZmodemTransfer, ReceivesIntoTheDataDirectoryUnderBareNames) {
    ASSERT_TRUE(platform::fs::MakeDirectory(host / "sub"));
    std::string report = testsupport::zmodempeer::WriteRandomFile(host / "report.zip", 30000, 4);
    Caller c;
    // With -f, sz sends the name together with its path. Taken literally, "../report.zip" would
    // land outside the data directory, so only the last part of the name may be used.
    Connected line({"sz", "-f", "-b", "../report.zip"}, host / "sub", data.path());
    int result = line.session.ZmodemReceive(&c.p);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(CheckZmodemResult(result, &c.p, 1, ""), 1);
    EXPECT_EQ(c.reports, 1);
    EXPECT_EQ(line.peer.Wait(kPeerLimitMs), 0) << line.peer.ErrorOutput();
    EXPECT_TRUE(testsupport::common::ReadWholeFile(data / "report.zip") == report);
    EXPECT_EQ(testsupport::zmodempeer::ListDirectory(data.path()),
              std::vector<std::string>{"report.zip"});
}

TEST_F(ZmodemTransfer, AbortRefusedEndsTheTransferAsAUserCancel) {
    // At 1 << 20 bytes, a megabyte, the file is long enough for the first percentage to appear
    // well before its end.
    testsupport::zmodempeer::WriteRandomFile(host / "big.bin", 1 << 20, 5);
    Caller c;
    ScriptedPrompter prompter({Answer::No});
    Connected line({"sz", "-b", "big.bin"}, host.path(), data.path());
    line.session.SetPrompter(&prompter);
    // The user presses the abort button once a percentage shows.
    c.percent.onText = [&](const std::string& t) {
        // This runs within the monitor's update, on the transfer's own thread. Empty texts are
        // skipped because the control is also cleared at the end; reacting to that would set the
        // flag to 1 again after the refusal had put it back to 0.
        if (!t.empty()) c.abort = 1;
    };
    int result = line.session.ZmodemReceive(&c.p);
    EXPECT_EQ(result, platform::commlib::ZM_USER_CANCEL);
    EXPECT_EQ(c.abort.load(), 0);
    EXPECT_EQ(prompter.History().size(), 1u);
    EXPECT_EQ(CheckZmodemResult(result, &c.p, 1, ""), 0);
    EXPECT_EQ(c.error, ": User cancelled ZModem Transfer!");
    EXPECT_EQ(c.reports, 0);
    // The part of the file that had already arrived must not be left behind.
    EXPECT_TRUE(testsupport::zmodempeer::ListDirectory(data.path()).empty());
    EXPECT_NE(line.peer.Wait(kPeerLimitMs), -1);   // sz saw the cancel and ended
    EXPECT_NE(line.session.SerialPort(), nullptr); // the line stays up
}

// A confirmed abort does not return a code. The transfer layer releases the line, sets the flag
// from 2 to 3 and leaves with EndThreadRequest, which the caller's thread is meant to end on.
TEST_F(ZmodemTransfer, AbortConfirmedReleasesTheLineAndEndsTheThread) {
    testsupport::zmodempeer::WriteRandomFile(host / "big.bin", 1 << 20, 6);
    Caller c;
    ScriptedPrompter prompter({Answer::Yes});
    Connected line({"sz", "-b", "big.bin"}, host.path(), data.path());
    line.session.SetPrompter(&prompter);
    c.percent.onText = [&](const std::string& t) {
        if (!t.empty()) c.abort = 1;
    };
    int exitCode = 0;
    try {
        line.session.ZmodemReceive(&c.p);
        // Reached only if no exception came, which is a failure in itself.
        ADD_FAILURE() << "the transfer returned";
    } catch (const EndThreadRequest& e) {
        exitCode = e.ExitCode();
    }
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(c.abort.load(), 3);
    EXPECT_EQ(prompter.History().size(), 2u);
    EXPECT_EQ(line.session.SerialPort(), nullptr);
    EXPECT_EQ(line.session.RunningTransfer(), nullptr);
    EXPECT_TRUE(testsupport::zmodempeer::ListDirectory(data.path()).empty());
    // Both descriptors of the master, this one and the session's copy, are closed before the wait,
    // so that a peer still reading or writing sees the line hang up.
    line.pty.CloseMaster();
    ::close(line.handle);
    // Keeps the destructor from closing the same number again, which might belong to another file
    // by then.
    line.handle = -1;
    EXPECT_NE(line.peer.Wait(kPeerLimitMs), -1);
}

// ---- the scripted peer: a receiver that answers every window with ZNAK ----------------

TEST_F(ZmodemTransfer, ReceiverAnsweringEveryWindowWithZnakEndsAtTheErrorLimit) {
    // The file is far larger than the 4096-byte window, so the sender has to stop for an answer
    // long before the end. Each ZNAK counts as an error, and the count must reach its limit
    // instead of the window being repeated for ever.
    testsupport::zmodempeer::WriteRandomFile(data / "CLM00001.NSF", 100000, 7);
    Caller c;
    platform::prompt::ScriptedPrompter boxes;
    // Gives the owner a prompter so that the error box is recorded; the plain CWnd in Caller has
    // none.
    struct : CWnd {
        platform::prompt::Prompter* GetPrompter() override { return prompter; }
        platform::prompt::Prompter* prompter = nullptr;
    } owner;
    owner.prompter = &boxes;
    c.p.OwnerWindow = &owner;
    Connected line(testsupport::zmodempeer::ScriptedZmodemPeer(
                       {"receiver", "--window", "4096", "--answer", "nak"}),
                   host.path(), data.path());
    line.session.SetZmodemTimeoutMs(kPeerLimitMs); // only counting can end it
    int result = line.session.ZmodemSend(&c.p, "CLM00001.NSF");
    EXPECT_EQ(result, platform::commlib::ZM_TOO_MANY_ERRORS);
    EXPECT_EQ(CheckZmodemResult(result, &c.p, 0, ""), 0);
    EXPECT_EQ(c.claims, 0);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Too many errors during ZModem Transfer!"});
    EXPECT_EQ(line.session.RunningTransfer(), nullptr);
    EXPECT_EQ(line.peer.Wait(kPeerLimitMs), 0); // the peer saw the cancel and ended
    EXPECT_NE(line.peer.ErrorOutput().find("CANCELLED"), std::string::npos);
}

// The abort button pressed while the engine waits for a window's
// acknowledgement and the receiver keeps answering ZNAK.
struct AbortCase {
    // Also becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    bool prompter;   // the session has someone to ask
    Answer answer;   // what that someone answers
    bool threadEnds; // EndThreadRequest rather than a result
    int flagAfter;   // the abort flag afterwards
    size_t boxes;    // boxes shown
    bool tracedUnconfirmed;
};

// GoogleTest finds this function by the type of its argument and prints the case's name in
// messages instead of the raw bytes of the struct.
void PrintTo(const AbortCase& c, std::ostream* os) {
    *os << c.name;
}

class AbortDuringWait : public ZmodemTransfer, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(AbortDuringWait, IsAskedAboutAndHonoured) {
    const AbortCase& a = GetParam();
    testsupport::zmodempeer::WriteRandomFile(data / "CLM00002.NSF", 100000, 8);
    Caller c;
    // Made in every case but attached only if a.prompter is set. With nobody to ask its history
    // therefore stays empty, which matches the 0 boxes of that case.
    ScriptedPrompter prompter({a.answer});
    Connected line(testsupport::zmodempeer::ScriptedZmodemPeer(
                       {"receiver", "--window", "4096", "--answer", "nak"}),
                   host.path(), data.path());
    line.session.SetZmodemTimeoutMs(kPeerLimitMs);
    if (a.prompter) line.session.SetPrompter(&prompter);
    std::vector<std::string> trace;
    line.session.SetTraceHandler([&](std::string_view t) { trace.emplace_back(t); });
    // The user's interface thread presses the button once the peer has said
    // ZNAK five times (the peer reports each one).
    std::thread user([&] {
        // Waiting for the fifth ZNAK makes sure that the engine is really in its wait for an
        // acknowledgement when the flag changes. If the text does not come in time, the flag is
        // left alone and the checks below fail.
        if (testsupport::common::WaitForFileToHold(line.peer.ErrorPath(), "ZNAK 5\n", kPeerLimitMs))
            c.abort = 1;
    });
    bool threadEnded = false;
    int result = 0;
    try {
        result = line.session.ZmodemSend(&c.p, "CLM00002.NSF");
    } catch (const EndThreadRequest& e) {
        threadEnded = true;
        EXPECT_EQ(e.ExitCode(), 1);
    }
    // Both ways out of the transfer come through here. A std::thread destroyed while still
    // joinable ends the program, so the exception has to be caught before this point, and the flag
    // is read only after the other thread is done.
    user.join();
    EXPECT_EQ(threadEnded, a.threadEnds);
    if (!a.threadEnds) {
        EXPECT_EQ(result, platform::commlib::ZM_USER_CANCEL);
        EXPECT_NE(line.session.SerialPort(), nullptr); // the line stays up
    } else {
        EXPECT_EQ(line.session.SerialPort(), nullptr); // released
    }
    EXPECT_EQ(c.abort.load(), a.flagAfter);
    EXPECT_EQ(prompter.History().size(), a.boxes);
    // Only the last trace line is looked at, as the session may have traced other things before
    // it.
    bool traced =
        !trace.empty() && trace.back().find("could not be confirmed") != std::string::npos;
    EXPECT_EQ(traced, a.tracedUnconfirmed);
    EXPECT_EQ(line.session.RunningTransfer(), nullptr);
    line.pty.CloseMaster();
    ::close(line.handle);
    line.handle = -1;
    EXPECT_EQ(line.peer.Wait(kPeerLimitMs), 0);
}

// Yes gives the question and the notice, two boxes, and flag 3. No gives the question alone and
// flag 0. With nobody to ask, the outcome is that of Yes but without boxes and with the trace
// line; the Answer::No in that row is not used.
INSTANTIATE_TEST_SUITE_P(
    Answers, AbortDuringWait,
    ::testing::Values(AbortCase{"Confirmed", true, Answer::Yes, true, 3, 2, false},
                      AbortCase{"Refused", true, Answer::No, false, 0, 1, false},
                      AbortCase{"NobodyToAsk", false, Answer::No, true, 3, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a call whose carrier drops -------------------------------------------------------

TEST_F(ZmodemTransfer, CarrierLostOnTheFakeModemEndsTheTransferAsALostConnection) {
    // The file has 1048576 bytes and the carrier goes after 300000, so the loss falls in the
    // middle of the data.
    testsupport::zmodempeer::WriteRandomFile(data / "CLM00003.NSF", 1 << 20, 9);
    // The far end is rz behind the fake modem, which drops the carrier once
    // 300000 bytes of the file went down the line.
    std::string script = R"({"rules": [{"match": "ATD", "replies": [["CONNECT 33600"]]}],
        "default": ["OK"], "program": ["rz", "-y", "-b"], "program_dir": ")" +
                         host.path() + R"(", "drop_after_bytes": 300000})";
    testsupport::fakemodem::FakeModem modem(
        script, testsupport::fakemodem::FakeModem::SessionFile("program"));
    platform::telephony::TelephonySettings settings;
    // Without scanning, the list holds just the fake modem, which makes it device 0 in the call
    // below.
    settings.scanDevices = false;
    settings.assumeCarrier = true; // a pseudo-terminal has no carrier line
    settings.modems = {{"Test Modem", modem.DevicePath()}};
    settings.connectTimeoutMs = kPeerLimitMs;
    settings.replyTimeoutMs = kPeerLimitMs;
    settings.commandTimeoutMs = kPeerLimitMs;
    // The hang-up and pause times are kept short, unlike the limits above, because they are spent
    // waiting and not merely allowed.
    settings.hangupTimeoutMs = 1000;
    settings.dtrDropMs = 0;
    settings.reinitPauseMs = 0;
    settings.pollSliceMs = 10;
    Caller c;
    CAllModem session;
    ASSERT_EQ(session.ChangeDriveAndDirectory(data.path().c_str()), 0);
    // The steps depend on each other: the settings name the device before the lines are
    // initialised, a device is chosen before the call, and the handle for the transfer is taken
    // only once the connection stands.
    session.LineManager().SetTelephonySettings(settings);
    ASSERT_TRUE(session.LineManager().InitializeTapi());
    session.LineManager().SetDeviceId(0);
    ASSERT_TRUE(session.LineManager().MakeCall("5551212", "BBS"))
        << session.LineManager().GetLastErrorText();
    std::atomic<int> abort{0};
    ASSERT_TRUE(session.LineManager().WaitForConnect(&abort))
        << session.LineManager().GetLastErrorText();
    ASSERT_TRUE(session.CreateConnectionObjects(session.LineManager().GetCommHandle()));
    session.SetZmodemTimeoutMs(kPeerLimitMs); // the drop must not wait for a time-out

    int result = session.ZmodemSend(&c.p, "CLM00003.NSF");
    // A lost carrier gives the general error, not a user cancel or a time-out, and below it is
    // reported as such without counting a claim file.
    EXPECT_EQ(result, platform::commlib::ZM_GENERAL);
    EXPECT_TRUE(modem.WaitForEvent("CARRIER LOST", kPeerLimitMs));
    EXPECT_EQ(CheckZmodemResult(result, &c.p, 0, ""), 0);
    EXPECT_EQ(c.error, "General transfer error in ZModem Transfer!");
    EXPECT_EQ(c.claims, 0);
    // The session can still be released and hung up.
    session.ReleaseConnection();
    EXPECT_EQ(session.SerialPort(), nullptr);
}

// Without CreateConnectionObjects there is no line to work on. Both directions must return the
// code at once, before the file name or the peer matters, and must not throw.
TEST_F(ZmodemTransfer, NoConnectionMeansNoFileEngine) {
    Caller c;
    CAllModem session;
    EXPECT_EQ(session.ZmodemSend(&c.p, "x.nsf"), platform::commlib::ZM_NO_FILE_ENGINE);
    EXPECT_EQ(session.ZmodemReceive(&c.p), platform::commlib::ZM_NO_FILE_ENGINE);
    EXPECT_EQ(CheckZmodemResult(-927, &c.p, 0, ""), 0);
    EXPECT_EQ(c.error, "File engine not created in ZModem Transfer!");
}

} // namespace
