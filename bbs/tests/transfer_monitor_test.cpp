// The transfer monitor's displays and abort question, result handling and the
// library's working directory.
#include "bbs/AllModem.h"
#include "bbs/TransferMonitor.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "testsupport/zmodempeer/pty_peer.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace dialtor;
using platform::prompt::Answer;
using platform::prompt::Buttons;
using platform::prompt::Icon;
using platform::prompt::ScriptedPrompter;

namespace {

// Time stands still until a test moves t or ms, so elapsed times and display intervals come out
// exact. The value in ms has to stay below 1000, which AdvanceMs sees to.
class SteppingClock : public platform::clock::Clock {
public:
    platform::clock::LocalTime Now() const override {
        platform::clock::LocalTime now = platform::clock::ToLocalTime(t);
        now.millisecond = ms;
        return now;
    }
    std::time_t t = 1000000000;
    int ms = 0;
};

// Wires one monitor to plain CWnd objects whose texts and positions the tests read back. No
// session is attached here; the abort tests bring their own.
class MonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = std::make_shared<SteppingClock>();
        // The clock goes in before startTime is read below. The other way round, the start would
        // be real time and the elapsed time would be measured against the fixed 1000000000.
        platform::clock::SetCurrentClock(clock_);
        // What was last displayed is remembered outside the monitor object, so a name or a display
        // time from the previous test would otherwise still count in this one.
        CTransferMonitor::ResetDisplayMemory();
        m.startTime = CTransferMonitor::Now();
        m.abortFlag = &flag;
        m.percentText = &percent;
        m.fileNameText = &name;
        m.elapsedText = &elapsed;
        m.timeLeftText = &left;
        m.progressBar = &bar;
    }
    // The current clock is shared by the whole process; left in place, this one would stand still
    // for later tests as well.
    void TearDown() override { platform::clock::ResetCurrentClock(); }
    void Advance(int seconds) { clock_->t += seconds; }
    void AdvanceMs(int ms) {
        clock_->ms += ms;
        // Whole seconds are carried over into t: with ms at 950, advancing by 100 gives 1050,
        // which becomes one second more and ms 50.
        clock_->t += clock_->ms / 1000;
        clock_->ms %= 1000;
    }
    // Stands in for one progress report of the transfer engine. The result is Update's verdict: 0
    // to go on, a negative code to stop. A confirmed abort leaves by exception instead.
    int Show(const std::string& file, uint32_t length, uint32_t bytes) {
        m.SetFileName(file);
        m.SetFileLength(length);
        m.SetByteCount(bytes);
        return m.Update(0);
    }

    std::shared_ptr<SteppingClock> clock_;
    std::atomic<int> flag{0};
    CWnd percent, name, elapsed, left, bar;
    CTransferMonitor m;
};

TEST_F(MonitorTest, ShowsNamePercentElapsedAndTimeLeft) {
    EXPECT_EQ(Show("CLM00001.NSF", 1000, 0), 0);
    EXPECT_EQ(name.GetWindowText(), "CLM00001.NSF");
    Advance(65);
    EXPECT_EQ(Show("CLM00001.NSF", 1000, 250), 0);
    EXPECT_EQ(elapsed.GetWindowText(), "1 mn 5 s");
    // The 195 seconds are split into 3 * 60 + 15.
    EXPECT_EQ(left.GetWindowText(), "3 mn 15 s"); // 1000 * 65 / 250 - 65 = 195
    EXPECT_EQ(percent.GetWindowText(), "25%");
    EXPECT_EQ(bar.RangeUpper(), 100);
    EXPECT_EQ(bar.Pos(), 25);
}

// Each estimate lacks a divisor here. Without bytes there is no speed, so the time left is a
// question mark; with a length of 0 there is no percentage, so its text stays empty and the bar
// stays at 0 even after 7 bytes.
TEST_F(MonitorTest, ZeroLengthAndZeroBytes) {
    Advance(3);
    Show("empty.dat", 0, 0);
    EXPECT_EQ(left.GetWindowText(), "?");
    EXPECT_EQ(percent.GetWindowText(), ""); // bytes unchanged: nothing shown yet
    Advance(1);
    Show("empty.dat", 0, 7);
    EXPECT_EQ(percent.GetWindowText(), "");
    EXPECT_EQ(bar.Pos(), 0);
}

// The estimate has to be worked out with signed numbers although length and count are unsigned.
// Division truncates towards zero, so -5 seconds splits into 0 minutes and -5 seconds. The
// percentage is not capped either: 200 of 100 bytes reads 200%.
TEST_F(MonitorTest, MoreBytesThanTheLengthGiveANegativeTimeLeft) {
    Show("a", 100, 0);
    Advance(10);
    Show("a", 100, 200); // 100 * 10 / 200 - 10 = -5
    EXPECT_EQ(left.GetWindowText(), "0 mn -5 s");
    EXPECT_EQ(percent.GetWindowText(), "200%");
}

TEST_F(MonitorTest, NewNameRestartsTheClockSameNameDoesNot) {
    Show("one", 10, 0);
    Advance(30);
    Show("two", 10, 1); // new name: elapsed shown from the old start, then restart
    EXPECT_EQ(elapsed.GetWindowText(), "0 mn 30 s");
    Advance(5);
    Show("two", 10, 2);
    EXPECT_EQ(elapsed.GetWindowText(), "0 mn 5 s");

    // A second transfer of a file with the same name: the monitor does not
    // restart the clock; only the transfer's set-up does.
    CTransferMonitor second;
    // Elapsed time is counted from this monitor's own startTime, so 100 seconds read as 1 mn 40 s
    // whatever the first monitor has counted. The controls not set here must be tolerated by
    // Update.
    second.startTime = CTransferMonitor::Now() - 100;
    second.fileNameText = &name;
    second.elapsedText = &elapsed;
    second.SetFileName("two");
    second.SetByteCount(3);
    second.Update(0);
    EXPECT_EQ(elapsed.GetWindowText(), "1 mn 40 s");
}

// The change of name is noticed only along with the name control. Without that control three
// different names cause no restart, and 20 + 20 seconds add up to 40.
TEST_F(MonitorTest, WithoutANameControlTheClockRunsFromTheStart) {
    m.fileNameText = nullptr;
    Show("one", 10, 0);
    Advance(20);
    Show("two", 10, 1);
    Advance(20);
    Show("three", 10, 2);
    EXPECT_EQ(elapsed.GetWindowText(), "0 mn 40 s");
}

TEST_F(MonitorTest, PercentageShownAtMostEveryQuarterSecond) {
    // The engine calls once per 1 KiB subpacket.
    Show("big.zip", 100000, 10000);
    EXPECT_EQ(percent.GetWindowText(), "10%");
    AdvanceMs(100);
    Show("big.zip", 100000, 20000);
    AdvanceMs(100);
    Show("big.zip", 100000, 30000);
    EXPECT_EQ(percent.GetWindowText(), "10%");
    EXPECT_EQ(bar.Pos(), 10);
    // The waits add up to 100 + 100 + 50 = 250 ms, so exactly a quarter of a second is already
    // enough. The 20% and 30% in between are dropped, not shown late.
    AdvanceMs(50); // a quarter of a second since the last display
    Show("big.zip", 100000, 40000);
    EXPECT_EQ(percent.GetWindowText(), "40%");
    EXPECT_EQ(bar.Pos(), 40);
    // The file's last byte always shows, and so does a new file.
    AdvanceMs(10);
    // Only 10 ms have passed, but the byte count has reached the length, and that overrides the
    // interval.
    Show("big.zip", 100000, 100000);
    EXPECT_EQ(percent.GetWindowText(), "100%");
    AdvanceMs(10);
    Show("next.zip", 100000, 1000);
    EXPECT_EQ(percent.GetWindowText(), "1%");
    AdvanceMs(10);
    // The display of the new file's 1% started a new interval, so 2% after 10 ms is held back.
    Show("next.zip", 100000, 2000);
    EXPECT_EQ(percent.GetWindowText(), "1%");
}

// An error status is handed back before any control is touched, although a new name is set and
// nine seconds have gone by.
TEST_F(MonitorTest, NonZeroStatusPassesThroughUnshown) {
    Advance(9);
    m.SetFileName("x");
    EXPECT_EQ(m.Update(-903), -903);
    EXPECT_EQ(name.GetWindowText(), "");
    EXPECT_EQ(elapsed.GetWindowText(), "");
}

// An owner window that brings its own prompter, so its boxes are recorded here and do not go to
// the application's.
class PromptingWindow : public CWnd {
public:
    platform::prompt::Prompter* GetPrompter() override { return &prompter; }
    ScriptedPrompter prompter;
};

TEST_F(MonitorTest, AbortRefusedReturnsToZeroWithUserCancel) {
    CAllModem session;
    ScriptedPrompter prompter({Answer::No});
    session.SetPrompter(&prompter);
    m.session = &session;
    // 1 is the request to abort. The next Update finds it and puts the question to the session's
    // prompter, in the middle of a progress report.
    flag = 1;
    EXPECT_EQ(Show("a", 10, 1), -901);
    // Back at 0, the flag does not bring up the same question again at the next report, yet the
    // current transfer still ends with the user cancel code.
    EXPECT_EQ(flag.load(), 0);
    ASSERT_EQ(prompter.History().size(), 1u);
    const auto& box = prompter.History()[0];
    EXPECT_EQ(box.text,
              "Do you want to abort the file transfer and the rest of the communication?");
    EXPECT_EQ(box.caption, "Communication Abort");
    EXPECT_EQ(box.buttons, Buttons::YesNo);
    EXPECT_EQ(box.icon, Icon::Question);
    // Values other than 1 are not an abort request.
    for (int v : {2, 3}) {
        flag = v;
        EXPECT_EQ(Show("a", 10, 2), 0);
    }
}

TEST_F(MonitorTest, AbortConfirmedShowsTheNoticeAndUnwinds) {
    CAllModem session;
    // The single scripted answer goes to the question. The notice that follows has only an Ok
    // button.
    ScriptedPrompter prompter({Answer::Yes});
    session.SetPrompter(&prompter);
    m.session = &session;
    flag = 1;
    EXPECT_THROW(Show("a", 10, 1), CTransferMonitor::AbortConfirmed);
    EXPECT_EQ(flag.load(), 2); // the transfer layer sets 3 once the line is released
    ASSERT_EQ(prompter.History().size(), 2u);
    EXPECT_EQ(prompter.History()[1].text, "Some files may not have been transfered completely. "
                                          "Please restart the communication and let "
                                          "it finish completely.");
    EXPECT_EQ(prompter.History()[1].caption, "Communication Abort");
    EXPECT_EQ(prompter.History()[1].buttons, Buttons::Ok);
    EXPECT_EQ(prompter.History()[1].icon, Icon::Warning);
}

// Neither the session nor the application has a prompter here, so the abort counts as confirmed
// and a trace line takes the place of the boxes. This depends on other tests taking back any
// application prompter they set.
TEST_F(MonitorTest, AbortWithNobodyToAskIsCarriedOutAndTraced) {
    CAllModem session;
    std::vector<std::string> trace;
    session.SetTraceHandler([&](std::string_view t) { trace.emplace_back(t); });
    m.session = &session;
    flag = 1;
    EXPECT_THROW(Show("a", 10, 1), CTransferMonitor::AbortConfirmed);
    EXPECT_EQ(flag.load(), 2); // the transfer layer sets 3 once the line is released
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_NE(trace[0].find("could not be confirmed"), std::string::npos) << trace[0];
}

TEST_F(MonitorTest, WithoutASessionPrompterTheApplicationIsAsked) {
    CAllModem session;
    ScriptedPrompter application({Answer::No});
    SetApplicationPrompter(&application);
    m.session = &session;
    flag = 1;
    EXPECT_EQ(Show("a", 10, 1), -901);
    // Taken back before the ASSERT below, which may leave the test early. The prompter is a local
    // object, so the application's pointer to it must not outlive this test.
    SetApplicationPrompter(nullptr);
    EXPECT_EQ(flag.load(), 0);
    ASSERT_EQ(application.History().size(), 1u);
    EXPECT_EQ(application.History()[0].caption, "Communication Abort");
}

// The box goes to the owner's prompter if there is one and to the application's otherwise. Both
// ways of having none are tried: no owner window at all, and a plain CWnd.
TEST(CheckZmodemResult, WithoutAnOwnerTheBoxIsTheApplications) {
    ScriptedPrompter application;
    SetApplicationPrompter(&application);
    std::string error;
    CommParams p;
    p.ErrorText = &error;
    EXPECT_EQ(CheckZmodemResult(-908, &p, 0, ""), 0); // no owner window
    CWnd silentOwner;                                 // an owner without boxes of its own
    p.OwnerWindow = &silentOwner;
    // The error text still holds the message for -908, and the new one is appended to it. The
    // second box therefore shows both sentences, run together.
    EXPECT_EQ(CheckZmodemResult(-914, &p, 0, ""), 0);
    SetApplicationPrompter(nullptr);
    ASSERT_EQ(application.History().size(), 2u);
    EXPECT_EQ(application.History()[0].text, "Too many errors during ZModem Transfer!");
    EXPECT_EQ(application.History()[1].text,
              "Too many errors during ZModem Transfer!Remote cancelled ZModem Transfer!");
    EXPECT_EQ(application.History()[1].caption, "Communication Error");
    // Nobody at all: the text is still kept for the caller.
    error.clear();
    // With the application prompter gone there is no place for a box, and the result is still 0.
    EXPECT_EQ(CheckZmodemResult(-931, &p, 0, ""), 0);
    EXPECT_EQ(error, "General transfer error in ZModem Transfer!");
}

TEST(CheckZmodemResult, CountersMessagesAndBoxes) {
    int upgrades = 0, reports = 0, claims = 0, stats = 0, statements = 0;
    std::string error = "Upload: ";
    PromptingWindow owner;
    CommParams p;
    p.UpgradeFiles = &upgrades;
    p.ReportFiles = &reports;
    p.ClaimFilesSent = &claims;
    p.StatsFilesSent = &stats;
    p.StatementFilesSent = &statements;
    p.ErrorText = &error;
    p.OwnerWindow = &owner;

    // The selection picks which counter a successful transfer raises. 4 comes twice, hence the 2
    // in stats, while -1 and 5 match no counter and still return 1. The counters not named by a
    // selection stay as they are.
    for (int sel : {0, 1, 2, 3, 4, 4, -1, 5})
        EXPECT_EQ(CheckZmodemResult(0, &p, sel, ""), 1);
    EXPECT_EQ(claims, 1);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(upgrades, 1);
    EXPECT_EQ(statements, 1);
    EXPECT_EQ(stats, 2);

    // Codes outside the table count as going on, with nothing shown or counted.
    EXPECT_EQ(CheckZmodemResult(-905, &p, 0, ""), 1);
    EXPECT_EQ(CheckZmodemResult(7, &p, 0, ""), 1);
    EXPECT_EQ(claims, 1);

    // A user cancel ends the work with 0 and adds its message to the caller's "Upload: ", but
    // brings up no box.
    EXPECT_EQ(CheckZmodemResult(-901, &p, 0, ""), 0);
    EXPECT_EQ(error, "Upload: : User cancelled ZModem Transfer!");
    EXPECT_TRUE(owner.prompter.History().empty());

    EXPECT_EQ(CheckZmodemResult(-907, &p, 0, ""), 0);
    EXPECT_EQ(error,
              "Upload: : User cancelled ZModem Transfer!Too many retries in ZModem Transfer!");
    ASSERT_EQ(owner.prompter.History().size(), 1u);
    // The box repeats the whole collected text, with the caller's prefix and the earlier cancel
    // message, not just the latest sentence.
    EXPECT_EQ(owner.prompter.History()[0].text, error);
    EXPECT_EQ(owner.prompter.History()[0].caption, "Communication Error");
    EXPECT_EQ(owner.prompter.History()[0].icon, Icon::Warning);

    // Some messages begin with a colon and a space and others do not. As they are appended to
    // whatever the caller wrote before, the difference is visible to the user and is compared
    // exactly.
    const std::pair<int, const char*> texts[] = {
        {-902, ": File open error in ZModem Transfer!"},
        {-903, "File read error in ZModem Transfer!"},
        {-904, ": File write error in ZModem Transfer!"},
        {-908, "Too many errors during ZModem Transfer!"},
        {-914, "Remote cancelled ZModem Transfer!"},
        {-920, ": Insufficient memory for transfer in ZModem Transfer!"},
        {-924, ": Cannot put character during ZModem Transfer!"},
        {-925, ": Cannot put buffer during ZModem Transfer!"},
        {-927, "File engine not created in ZModem Transfer!"},
        {-928, "File transfer protocol error in ZModem Transfer!"},
        {-931, "General transfer error in ZModem Transfer!"},
        {-932, "Sent no file in ZModem Transfer!"},
    };
    for (const auto& [code, text] : texts) {
        // Messages add up, so without clearing, the second code would already be compared with two
        // sentences.
        error.clear();
        EXPECT_EQ(CheckZmodemResult(code, &p, 1, ""), 0) << code;
        EXPECT_EQ(error, text) << code;
    }
    // The 12 codes of the table add one box each to the one from -907, which makes 13. Reports is
    // still 1 although selection 1 was passed each time, since failures are not counted.
    EXPECT_EQ(owner.prompter.History().size(), 1u + std::size(texts));
    EXPECT_EQ(reports, 1);
}

TEST(ChangeDriveAndDirectory, SetsTheSessionsFolderNotTheProcesss) {
    CAllModem session;
    EXPECT_EQ(session.WorkingDirectory(), ".");
    testsupport::common::TempDir dir;
    ASSERT_TRUE(platform::fs::MakeDirectory(dir / "Data"));
    // The process's own directory is noted here and compared at the end. Changing it would affect
    // everything else in the process that uses relative paths, so the session keeps a folder of
    // its own.
    char before[4096];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);

    EXPECT_EQ(session.ChangeDriveAndDirectory((dir / "Data").c_str()), 0);
    EXPECT_EQ(session.WorkingDirectory(), dir / "Data");
    // The Windows spelling with a drive, a trailing backslash and other case.
    std::string windows = "C:" + dir.path() + "\\data\\";
    // With every slash turned round, the path looks like C:\tmp\x\data\. The drive and the last
    // backslash have to be dropped, and "data" has to be matched to the "Data" on disk, because
    // the result is expected in the spelling of the disk.
    for (auto& c : windows)
        if (c == '/') c = '\\';
    EXPECT_EQ(session.ChangeDriveAndDirectory(windows.c_str()), 0);
    EXPECT_EQ(session.WorkingDirectory(), dir / "Data");
    // Relative to the session's folder, as a change of directory would be.
    ASSERT_TRUE(platform::fs::MakeDirectory(dir / "Data/sub"));
    EXPECT_EQ(session.ChangeDriveAndDirectory("sub"), 0);
    EXPECT_EQ(session.WorkingDirectory(), dir / "Data/sub");
    // Failures change nothing.
    EXPECT_EQ(session.ChangeDriveAndDirectory(""), -1);
    // A folder that does not exist is refused at once and not remembered for later, so the session
    // stays in the last folder that worked.
    EXPECT_EQ(session.ChangeDriveAndDirectory((dir / "missing").c_str()), -1);
    EXPECT_EQ(session.ChangeDriveAndDirectory(nullptr), -1);
    EXPECT_EQ(session.WorkingDirectory(), dir / "Data/sub");
    // A bare drive is the root of that drive.
    EXPECT_EQ(session.ChangeDriveAndDirectory("C:"), 0);
    EXPECT_EQ(session.WorkingDirectory(), "/");

    char after[4096];
    ASSERT_NE(::getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
}

} // namespace
