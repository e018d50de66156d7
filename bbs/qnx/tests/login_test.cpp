// The host login dialogue: against the fake QNX host for the whole dialogue
// and its switches, and over a pseudo-terminal with the host's text written
// in advance where the outcome hangs on how many passes a text takes.
#include "QnxModem.h"
#include "bbs/ResultFile.h"
#include "bbs/TransferMonitor.h"
#include "testsupport/bbs/qnx_host.h"
#include "testsupport/common/files.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/zmodempeer/pty_peer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using dialtor::CommParams;
using dialtor::CQnxModem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::bbs::HostTranscript;
using testsupport::bbs::RecordingOwner;
using testsupport::bbs::RecordingWindow;
using testsupport::fakemodem::FakeModem;

const char kTimeOutBox[] =
    "Time out. Check your communication setup or Server is busy. Please try again later.";
const char kInvalidBox[] = "Invalid user ID and/or password. Check your communication setup.";
const char kNoLogOnBox[] = "Could not log on. Check your communication setup.";
const std::string kTimeOutLine = std::string(dialtor::kTimeOutResultLine) + "\r\n";
const std::string kInvalidLine = std::string(dialtor::kInvalidUserResultLine) + "\r\n";

// The session's working folder is a fresh one for each test: comm.rst
// lands there.
class LoginTest : public ::testing::Test {
protected:
    LoginTest() {
        params.OutsideTown = 2;
        session.SetMaskedTexts({params.Password});
    }
    void SetUp() override { ASSERT_EQ(session.ChangeDriveAndDirectory(dir.path().c_str()), 0); }

    // Starts the fake host and connects to it; the clock runs fast once the
    // host reports that it has fallen silent.
    void Connect(const std::string& hostKeys) {
        modem = std::make_unique<FakeModem>(
            testsupport::bbs::QnxHostScript({"CONNECT 28800"}, hostKeys),
            testsupport::bbs::QnxHostSession());
        session.SetClock(clock);
        session.LineManager().SetTelephonySettings(testsupport::bbs::FakeModemSettings(*modem));
        params.ModemType = testsupport::bbs::FakeModemListed(*modem);
        ASSERT_EQ(session.InstallModem(&params), 1);
        ASSERT_EQ(session.DialBbs(&params), 1);
        // Short waits in turn, so the test's own look at the events is never
        // held up for long.
        watcher = std::thread([this] {
            while (!stopWatching)
                if (modem->WaitForEvent("SILENT", 100)) {
                    clock->GoFast();
                    return;
                }
        });
    }
    int LogIn() {
        int result = session.LogIn(&params);
        return result;
    }
    ~LoginTest() override {
        stopWatching = true;
        if (watcher.joinable()) watcher.join();
        session.ReleaseConnection(); // while the fake modem still answers
    }
    std::vector<std::string> Boxes() const { return owner.prompter.Texts(); }
    std::string ResultFile() const { return testsupport::common::ReadWholeFile(dir / "comm.rst"); }

    testsupport::common::TempDir dir{"bbs-login"};
    testsupport::bbs::CallerBlock caller;
    CommParams& params = caller.params;
    RecordingWindow& status = caller.status;
    RecordingWindow& speed = caller.speed;
    RecordingWindow& log = caller.log;
    RecordingOwner& owner = caller.owner;
    std::atomic<int>& abort = caller.abort;
    std::shared_ptr<testsupport::bbs::SwitchingClock> clock =
        std::make_shared<testsupport::bbs::SwitchingClock>();
    CQnxModem session;
    std::unique_ptr<FakeModem> modem;
    std::thread watcher;
    std::atomic<bool> stopWatching{false};
};

TEST_F(LoginTest, BannerAndPromptsGetCorvixTwoEmptyLinesIdAndPassword) {
    Connect("");
    ASSERT_EQ(LogIn(), 1) << ::testing::PrintToString(Boxes());
    EXPECT_THAT(HostTranscript(*modem), ElementsAre("corvix", "", "", "user1", "secret1"));
    EXPECT_EQ(status.Texts().back(), "Connecting to BBS...");
    EXPECT_EQ(speed.GetWindowText(), "connected at 28800");
    EXPECT_THAT(log.GetWindowText(), HasSubstr("Welcome to the Corvix"));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "comm.rst"));
    session.HangUp();
}

TEST_F(LoginTest, EchoedPromptsAreNotAnsweredAndThePasswordNeverShows) {
    params.OutsideTown = 1; // no speed display
    Connect(R"("echo": true)");
    ASSERT_EQ(LogIn(), 1) << ::testing::PrintToString(Boxes());
    // "login: user1" and "password: secret1" came back; neither was answered.
    EXPECT_THAT(HostTranscript(*modem), ElementsAre("corvix", "", "", "user1", "secret1"));
    EXPECT_THAT(log.GetWindowText(), HasSubstr("password: *******"));
    EXPECT_THAT(log.GetWindowText(), HasSubstr("login: user1"));
    EXPECT_THAT(log.GetWindowText(), Not(HasSubstr("secret1")));
    EXPECT_TRUE(speed.Texts().empty());
    session.HangUp();
}

TEST_F(LoginTest, MenuOnTheLastLoginLineIsMissed) {
    Connect(R"("menu_on_last_login": true)");
    EXPECT_EQ(LogIn(), 0);
    // The host said nothing more: the dialogue ran out of time on silence.
    EXPECT_THAT(Boxes(), ElementsAre(kTimeOutBox));
    EXPECT_EQ(ResultFile(), kTimeOutLine);
    EXPECT_EQ(status.Texts().back(), "Disconnecting...");
}

TEST_F(LoginTest, WrongPasswordEndsWithTheInvalidUserLine) {
    Connect(R"("password": "other")");
    EXPECT_EQ(LogIn(), 0);
    EXPECT_THAT(Boxes(), ElementsAre(kInvalidBox));
    EXPECT_EQ(ResultFile(), kInvalidLine);
}

TEST_F(LoginTest, ZmodemHeaderEndsAtOnceAsATimeOut) {
    Connect(R"("zmodem_header": true)");
    int64_t before = clock->NowMs();
    EXPECT_EQ(LogIn(), 0);
    EXPECT_THAT(Boxes(), ElementsAre(kTimeOutBox));
    EXPECT_EQ(ResultFile(), kTimeOutLine);
    // It did not wait for its allowance to run out.
    EXPECT_LT(clock->NowMs() - before, 40000);
}

TEST_F(LoginTest, SilentHostGivesTheTimeOutLine) {
    Connect(R"("silent_after": 0)");
    EXPECT_EQ(LogIn(), 0);
    EXPECT_THAT(Boxes(), ElementsAre(kTimeOutBox));
    EXPECT_EQ(ResultFile(), kTimeOutLine);
    EXPECT_TRUE(HostTranscript(*modem).empty());
}

TEST_F(LoginTest, HostFallingSilentAfterTheLoginPromptTimesOut) {
    // Banner, system name, copyright, login prompt: then nothing.
    Connect(R"("silent_after": 4)");
    EXPECT_EQ(LogIn(), 0);
    EXPECT_THAT(Boxes(), ElementsAre(kTimeOutBox));
    EXPECT_EQ(ResultFile(), kTimeOutLine);
    EXPECT_THAT(HostTranscript(*modem), ElementsAre("corvix", "", ""));
}

// ---------------------------------------------------------------------------
// Over a pseudo-terminal, with everything the host says written before the
// dialogue starts and session time charged a read's whole time-out per read.

class PtyLoginTest : public LoginTest {
protected:
    PtyLoginTest() {
        session.SetClock(fast);
        EXPECT_TRUE(session.CreateConnectionObjects(pty.Master()));
    }
    // The serial objects go before the pseudo-terminal they read.
    ~PtyLoginTest() override { session.ReleaseConnection(); }
    void HostSends(const std::string& text) {
        ASSERT_EQ(::write(pty.Slave(), text.data(), text.size()), ssize_t(text.size()));
    }
    testsupport::zmodempeer::PtyPair pty;
    std::shared_ptr<dialtor::FastSessionClock> fast = std::make_shared<dialtor::FastSessionClock>();
};

TEST_F(PtyLoginTest, FiveIncorrectLinesGiveTheInvalidUserLineWhileTimeIsLeft) {
    for (int i = 0; i < 5; ++i)
        HostSends("Login incorrect\r\n");
    EXPECT_EQ(LogIn(), 0);
    EXPECT_THAT(Boxes(), ElementsAre(kInvalidBox));
    EXPECT_EQ(ResultFile(), kInvalidLine);
    EXPECT_LT(fast->NowMs(), 40000);
}

TEST_F(PtyLoginTest, TimeRunningOutWhileTheHostTalksGivesNoLine) {
    // The host keeps sending text nobody expects: every pass has text, so the
    // last one was not silent when the allowance ran out.
    std::string noise;
    for (int i = 0; i < 200; ++i)
        noise += "noise\r\n";
    HostSends(noise);
    EXPECT_EQ(LogIn(), 0);
    EXPECT_THAT(Boxes(), ElementsAre(kNoLogOnBox));
    EXPECT_FALSE(std::filesystem::exists(dir / "comm.rst"));
    // 40 seconds of allowance at half a second a read.
    EXPECT_GE(fast->NowMs(), 40000);
    EXPECT_LT(fast->NowMs(), 42000);
}

TEST_F(PtyLoginTest, RecognisedLinesExtendTheAllowance) {
    // Each recognised line adds ten seconds: 50 s of noise after the banner
    // and the copyright line still leaves time for the menu.
    std::string text = "Welcome to QNX\r\nCopyright\r\n";
    for (int i = 0; i < 100; ++i)
        text += "noise\r\n";
    text += "Select action:\r\n";
    HostSends(text);
    EXPECT_EQ(LogIn(), 1);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(PtyLoginTest, AbortGivesNeitherBoxNorLine) {
    HostSends("Welcome to QNX\r\nCopyright\r\nlogin:\r\n");
    log.onText = [&](const std::string& text) {
        if (text.find("pyright") != std::string::npos) abort = 1;
    };
    EXPECT_EQ(LogIn(), 0);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "comm.rst"));
    EXPECT_EQ(status.Texts().back(), "Disconnecting...");
    // The pass that saw the abort was the last: the login prompt was not read.
    EXPECT_THAT(log.GetWindowText(), Not(HasSubstr("login:")));
}

TEST_F(PtyLoginTest, AbortBeforeTheDialogueReadsNothing) {
    HostSends("Select action:\r\n");
    abort = 1;
    EXPECT_EQ(LogIn(), 0);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(log.Texts().empty());
    EXPECT_EQ(status.Texts().back(), "Disconnecting...");
}

TEST_F(PtyLoginTest, ConnectLineWithoutTheSpeedDisplayChangesNothing) {
    params.OutsideTown = 1;
    // 79 passes of noise, the connect line, then the menu: with the connect
    // line adding ten seconds the menu would come in time; without it, not.
    std::string text;
    for (int i = 0; i < 79; ++i)
        text += "noise\r\n";
    text += "Connected at 28800\r\nSelect action:\r\n";
    HostSends(text);
    EXPECT_EQ(LogIn(), 0);
    EXPECT_TRUE(speed.Texts().empty());
    EXPECT_THAT(Boxes(), ElementsAre(kNoLogOnBox));
}

TEST_F(PtyLoginTest, SpeedDisplayTakesTheFirstDigitsOfThePass) {
    HostSends("Connected at 33600 bps, V.34\r\nSelect action:\r\n");
    EXPECT_EQ(LogIn(), 1);
    EXPECT_EQ(speed.GetWindowText(), "connected at 33600");
}

} // namespace
