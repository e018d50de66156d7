// The session's Zmodem sends and receives against sz and rz on a pseudo-
// terminal, with the caller's controls, counters and abort flag.
#include "bbs/AllModem.h"
#include "bbs/TransferMonitor.h"
#include "platform/commlib/zmodem_codes.h"
#include "platform/fs.h"
#include "testsupport/pty_peer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace dialtor;
using platform::prompt::Answer;
using platform::prompt::ScriptedPrompter;
using testsupport::ChildProgram;
using testsupport::PtyPair;
using testsupport::TempDir;

namespace {

constexpr int kPeerLimitMs = 60000;

// A control that keeps every text it was given.
class RecordingControl : public CWnd {
public:
    void SetWindowText(const std::string& text) override {
        CWnd::SetWindowText(text);
        texts.push_back(text);
        if (onText) onText(text);
    }
    std::vector<std::string> texts;
    std::function<void(const std::string&)> onText;
};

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
    std::atomic<int> abort{0};
};

// The session connected to a peer program over a pseudo-terminal. The
// session gets its own copy of the descriptor, as it gets the call's handle.
struct Connected {
    Connected(const std::vector<std::string>& args, const std::string& dir)
        : peer(args, dir, pty.Slave()) {
        pty.CloseSlave();
        handle = ::fcntl(pty.Master(), F_DUPFD_CLOEXEC, 0);
        session.CreateConnectionObjects(handle);
        session.SetZmodemTimeoutMs(20000);
    }
    ~Connected() { ::close(handle); }
    PtyPair pty;
    ChildProgram peer;
    int handle = -1;
    CAllModem session;
};

class ZmodemTransfer : public ::testing::Test {
protected:
    void SetUp() override {
        CTransferMonitor::ResetDisplayMemory();
        ASSERT_EQ(ChangeDriveAndDirectory(data.Path().c_str()), 0);
    }
    TempDir data, host;
};

TEST_F(ZmodemTransfer, SendsClaimFilesFromTheDataDirectory) {
    std::string a = testsupport::WriteRandomFile(data / "CLM00001.NSF", 50000, 1);
    std::string b = testsupport::WriteRandomFile(data / "CLM00002.NSF", 10, 2);
    testsupport::WriteRandomFile(data / "other.txt", 10, 3);
    Caller c;
    Connected line({"rz", "-y", "-b"}, host.Path());
    int result = line.session.ZmodemSend(&c.p, "*.nsf");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(CheckZmodemResult(result, &c.p, 0, ""), 1);
    EXPECT_EQ(c.claims, 1);
    EXPECT_EQ(line.peer.Wait(kPeerLimitMs), 0) << line.peer.ErrorOutput();
    EXPECT_TRUE(testsupport::ReadWholeFile(host / "CLM00001.NSF") == a);
    EXPECT_TRUE(testsupport::ReadWholeFile(host / "CLM00002.NSF") == b);
    EXPECT_EQ(testsupport::ListDirectory(host.Path()).size(), 2u);
    // Set up, shown, and emptied at the end.
    EXPECT_EQ(c.elapsed.texts.front(), "0mn 0s");
    EXPECT_EQ(c.timeLeft.texts.front(), "?");
    EXPECT_EQ(c.fileName.texts, (std::vector<std::string>{"CLM00001.NSF", "CLM00002.NSF", ""}));
    EXPECT_NE(std::find(c.percent.texts.begin(), c.percent.texts.end(), "100%"),
              c.percent.texts.end());
    EXPECT_EQ(c.percent.GetWindowText(), "");
    EXPECT_EQ(c.elapsed.GetWindowText(), "");
    EXPECT_EQ(c.bar.Pos(), 0);
    EXPECT_EQ(line.session.RunningTransfer(), nullptr);
}

TEST_F(ZmodemTransfer, ReceivesIntoTheDataDirectoryUnderBareNames) {
    ASSERT_TRUE(platform::fs::MakeDirectory(host / "sub"));
    std::string report = testsupport::WriteRandomFile(host / "report.zip", 30000, 4);
    Caller c;
    Connected line({"sz", "-f", "-b", "../report.zip"}, host / "sub");
    int result = line.session.ZmodemReceive(&c.p);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(CheckZmodemResult(result, &c.p, 1, ""), 1);
    EXPECT_EQ(c.reports, 1);
    EXPECT_EQ(line.peer.Wait(kPeerLimitMs), 0) << line.peer.ErrorOutput();
    EXPECT_TRUE(testsupport::ReadWholeFile(data / "report.zip") == report);
    EXPECT_EQ(testsupport::ListDirectory(data.Path()), std::vector<std::string>{"report.zip"});
}

TEST_F(ZmodemTransfer, AbortRefusedEndsTheTransferAsAUserCancel) {
    testsupport::WriteRandomFile(host / "big.bin", 1 << 20, 5);
    Caller c;
    ScriptedPrompter prompter({Answer::No});
    Connected line({"sz", "-b", "big.bin"}, host.Path());
    line.session.SetPrompter(&prompter);
    // The user presses the abort button once the percentage shows 10%.
    c.percent.onText = [&](const std::string& t) {
        if (t == "10%") c.abort = 1;
    };
    int result = line.session.ZmodemReceive(&c.p);
    EXPECT_EQ(result, platform::commlib::ZM_USER_CANCEL);
    EXPECT_EQ(c.abort.load(), 0);
    EXPECT_EQ(prompter.History().size(), 1u);
    EXPECT_EQ(CheckZmodemResult(result, &c.p, 1, ""), 0);
    EXPECT_EQ(c.error, ": User cancelled ZModem Transfer!");
    EXPECT_EQ(c.reports, 0);
    EXPECT_TRUE(testsupport::ListDirectory(data.Path()).empty());
    EXPECT_NE(line.peer.Wait(kPeerLimitMs), -1);   // sz saw the cancel and ended
    EXPECT_NE(line.session.SerialPort(), nullptr); // the line stays up
}

TEST_F(ZmodemTransfer, AbortConfirmedReleasesTheLineAndEndsTheThread) {
    testsupport::WriteRandomFile(host / "big.bin", 1 << 20, 6);
    Caller c;
    ScriptedPrompter prompter({Answer::Yes});
    Connected line({"sz", "-b", "big.bin"}, host.Path());
    line.session.SetPrompter(&prompter);
    c.percent.onText = [&](const std::string& t) {
        if (t == "10%") c.abort = 1;
    };
    int exitCode = 0;
    try {
        line.session.ZmodemReceive(&c.p);
        ADD_FAILURE() << "the transfer returned";
    } catch (const EndThreadRequest& e) {
        exitCode = e.ExitCode();
    }
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(c.abort.load(), 3);
    EXPECT_EQ(prompter.History().size(), 2u);
    EXPECT_EQ(line.session.SerialPort(), nullptr);
    EXPECT_EQ(line.session.RunningTransfer(), nullptr);
    EXPECT_TRUE(testsupport::ListDirectory(data.Path()).empty());
    line.pty.CloseMaster();
    ::close(line.handle);
    line.handle = -1;
    EXPECT_NE(line.peer.Wait(kPeerLimitMs), -1);
}

TEST_F(ZmodemTransfer, NoConnectionMeansNoFileEngine) {
    Caller c;
    CAllModem session;
    EXPECT_EQ(session.ZmodemSend(&c.p, "x.nsf"), platform::commlib::ZM_NO_FILE_ENGINE);
    EXPECT_EQ(session.ZmodemReceive(&c.p), platform::commlib::ZM_NO_FILE_ENGINE);
    EXPECT_EQ(CheckZmodemResult(-927, &c.p, 0, ""), 0);
    EXPECT_EQ(c.error, "File engine not created in ZModem Transfer!");
}

} // namespace
