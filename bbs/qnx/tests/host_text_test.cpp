// The host-text pieces every dialogue shares, over a pseudo-terminal whose far
// side the test writes as the host: the wait for expected texts (passes,
// aborts, empty texts), the log window (its 16 pieces, the password never
// shown), the reads without a call, the result file's bytes and the file copy
// that must not report a short copy as done.
#include "QnxModem.h"
#include "bbs/AllModem.h"
#include "bbs/ResultFile.h"
#include "bbs/TransferMonitor.h"
#include "platform/fs/fs.h"
#include "testsupport/bbs/qnx_host.h"
#include "testsupport/common/files.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/zmodempeer/pty_peer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using dialtor::CAllModem;
using dialtor::FastSessionClock;
using testsupport::bbs::RecordingWindow;

// A session over a pseudo-terminal: what the test writes to Host() is the
// host's text; session time runs fast, so a wait of seconds on a silent host
// takes none.
struct PtySession {
    PtySession() {
        clock = std::make_shared<FastSessionClock>();
        session.SetClock(clock);
        EXPECT_TRUE(session.CreateConnectionObjects(pty.Master()));
    }
    void HostSends(const std::string& text) {
        ASSERT_EQ(::write(pty.Slave(), text.data(), text.size()), ssize_t(text.size()));
    }
    testsupport::zmodempeer::PtyPair pty;
    std::shared_ptr<FastSessionClock> clock;
    CAllModem session;
};

struct WaitCase {
    const char* name;
    std::string host; // everything the host sends before the wait
    const char* texts[3];
    int abortFlag;
    int result;
    std::string lastPass; // the buffer after the wait
};

void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << c.name;
}

class WaitForHostText : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitForHostText, FindsOnlyWithinOnePass) {
    const WaitCase& c = GetParam();
    PtySession s;
    s.HostSends(c.host);
    std::atomic<int> abort{c.abortFlag};
    RecordingWindow log;
    char buffer[998];
    int64_t start = s.clock->NowMs();
    EXPECT_EQ(s.session.WaitForHostText(buffer, c.texts[0], c.texts[1], c.texts[2], 5, &log, 0,
                                        &abort, nullptr),
              c.result);
    EXPECT_EQ(std::string(buffer), c.lastPass);
    if (c.result == 0 && c.abortFlag == 0) { // ran until its seconds had passed
        EXPECT_GE(s.clock->NowMs() - start, 4000);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaitForHostText,
    ::testing::Values(
        // A CR alone ends a read, so "Sel" and "ect action:" are two reads of
        // one pass (no empty read between them).
        WaitCase{"SplitOverTwoReadsOfOnePass",
                 "Sel\rect action:\r\n",
                 {"elect action", "", ""},
                 0,
                 1,
                 "Select action:"},
        // The bare line end between them is an empty read: it ends the pass.
        WaitCase{
            "SplitOverTwoPasses", "Sel\r\n\r\nect action:\r\n", {"elect action", "", ""}, 0, 0, ""},
        WaitCase{"SecondTextFound",
                 "Download Failed\r\n",
                 {"Download successful", "Download Failed", ""},
                 0,
                 1,
                 "Download Failed"},
        WaitCase{"ThirdTextFound", "x*\r\n", {"", "", "*"}, 0, 1, "x*"},
        WaitCase{"ThreeEmptyTextsNeverMatch", "Select action:\r\n", {"", "", ""}, 0, 0, ""},
        WaitCase{
            "NullTextsNeverMatch", "Select action:\r\n", {nullptr, nullptr, nullptr}, 0, 0, ""},
        // An abort ends the wait after the pass, which matched: still 0.
        WaitCase{"AbortGivesZeroEvenOnAMatch",
                 "Select action:\r\n",
                 {"elect action", "", ""},
                 1,
                 0,
                 "Select action:"},
        WaitCase{"AbortEndsASilentWaitAfterOnePass", "", {"elect action", "", ""}, 2, 0, ""}));

TEST(HostTextWait, PassStopsTakingReadsAt499Characters) {
    PtySession s;
    // Two reads of 499 characters: the second starts beyond 499 and is
    // dropped, and the match after it is in the next pass.
    s.HostSends(std::string(499, 'a') + std::string(499, 'b') + "\r\nSelect action:\r\n");
    std::atomic<int> abort{0};
    char buffer[998];
    ASSERT_EQ(
        s.session.WaitForHostText(buffer, "elect action", "", "", 5, nullptr, 0, &abort, nullptr),
        1);
    EXPECT_STREQ(buffer, "Select action:");
}

TEST(HostTextWait, EveryPassIsShownInTheLogWindow) {
    PtySession s;
    s.HostSends("one\r\n\r\ntwo\r\n");
    std::atomic<int> abort{0};
    RecordingWindow log;
    RecordingWindow owner;
    char buffer[998];
    ASSERT_EQ(s.session.WaitForHostText(buffer, "two", "", "", 5, &log, 0, &abort, &owner), 1);
    EXPECT_EQ(log.GetWindowText(), "\r\none\r\ntwo");
    EXPECT_EQ(owner.redraws, 2);
}

TEST(HostTextLog, TwentyAppendsKeepSixteenPieces) {
    CAllModem session;
    RecordingWindow log;
    RecordingWindow owner;
    for (int i = 1; i <= 20; ++i) {
        session.AppendLogText(&log, ("t" + std::to_string(i)).c_str(), &owner);
        EXPECT_EQ(session.LogPieceCount(), std::min(i, 16)) << i;
    }
    // From the seventeenth append on, each append first removes the text up
    // to the window's first line feed: the empty start, then t1, t2, t3.
    std::string expected = "t4";
    for (int i = 5; i <= 20; ++i)
        expected += "\r\nt" + std::to_string(i);
    EXPECT_EQ(log.GetWindowText(), expected);
    EXPECT_EQ(owner.redraws, 20);
    // No window: nothing happens, nothing is counted.
    session.AppendLogText(nullptr, "x", &owner);
    EXPECT_EQ(session.LogPieceCount(), 16);
}

TEST(HostTextLog, MaskedTextsNeverReachTheWindow) {
    CAllModem session;
    session.SetMaskedTexts({"s3cret", ""});
    RecordingWindow log;
    session.AppendLogText(&log, "password: s3cret and s3cret again", nullptr);
    EXPECT_EQ(log.GetWindowText(), "\r\npassword: ****** and ****** again");
}

TEST(HostTextRead, WithoutACallReadsGiveMinusOneAndAnEmptyText) {
    CAllModem session;
    auto clock = std::make_shared<FastSessionClock>();
    session.SetClock(clock);
    char buffer[500] = "stale";
    EXPECT_EQ(session.ReadLine(buffer, 499, 300), -1);
    EXPECT_STREQ(buffer, "");
    // The read's time-out passes even so: a wait on a dead line does not spin.
    EXPECT_EQ(clock->NowMs(), 300);
    session.SendText("q"); // nothing to send it on; no failure
    std::atomic<int> abort{0};
    char text[998];
    EXPECT_EQ(session.WaitForHostText(text, "x", "", "", 3, nullptr, 0, &abort, nullptr), 0);
    EXPECT_GE(clock->NowMs(), 3000);
}

TEST(HostTextRead, SilenceIsAnEmptyTextAndAGoneHostMinusOne) {
    PtySession s;
    char buffer[500];
    EXPECT_EQ(s.session.ReadLine(buffer, 499, 500), 0);
    EXPECT_STREQ(buffer, "");
    s.HostSends("login:\r\n");
    EXPECT_EQ(s.session.ReadLine(buffer, 499, 500), 0);
    EXPECT_STREQ(buffer, "login:");
    s.pty.CloseSlave();
    EXPECT_EQ(s.session.ReadLine(buffer, 499, 500), -1);
    EXPECT_STREQ(buffer, "");
}

// ---------------------------------------------------------------------------
// Result file and copy, in a session's working folder.

class ResultFileTest : public ::testing::Test {
protected:
    void SetUp() override { cwd = std::filesystem::current_path(); }
    void TearDown() override { platform::fs::SetFaultHook(nullptr); }
    testsupport::common::TempDir dir{"bbs-result"};
    std::filesystem::path cwd;
};

TEST_F(ResultFileTest, LinesAppendWithCrLfInTheWorkingDirectory) {
    dialtor::AppendResultLine(dir.path(), dialtor::kInvalidUserResultLine, dialtor::CommResultFile);
    dialtor::AppendResultLine(dir.path(), dialtor::kTimeOutResultLine,
                              "COMM.RST"); // found ignoring case
    EXPECT_EQ(testsupport::common::ReadWholeFile(dir / "comm.rst"),
              "-4\tInvalid user ID and/or password. Check your communication setup\r\n"
              "-8\tTime out. Check your communication setup or try again. Check your "
              "communication setup\r\n");
    EXPECT_FALSE(std::filesystem::exists(cwd / "comm.rst"));
}

TEST_F(ResultFileTest, AnUnopenableResultFileLosesTheLineSilently) {
    std::filesystem::create_directory(dir / "comm.rst");
    dialtor::AppendResultLine(dir.path(), "1\tx", dialtor::CommResultFile);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "comm.rst"));
}

TEST_F(ResultFileTest, CopyWholeFileCopiesEveryByte) {
    std::string bytes;
    for (int i = 0; i < 2500; ++i)
        bytes += char(i * 7);
    testsupport::common::WriteWholeFile(dir / "claims.nsf", bytes);
    testsupport::common::WriteWholeFile(dir / "claims.nsx", "older and longer content");
    EXPECT_TRUE(dialtor::CopyWholeFile(dir.path(), "claims.nsf", "claims.nsx"));
    EXPECT_EQ(testsupport::common::ReadWholeFile(dir / "claims.nsx"), bytes);
    EXPECT_FALSE(dialtor::CopyWholeFile(dir.path(), "missing.nsf", "copy.nsx"));
    EXPECT_FALSE(std::filesystem::exists(dir / "copy.nsx"));
}

// A copy onto the file itself, by any spelling, fails and keeps the bytes.
TEST_F(ResultFileTest, CopyWholeFileOntoItselfFailsAndKeepsTheFile) {
    testsupport::common::WriteWholeFile(dir / "claims.nsf", "CLAIM 1\r\n");
    std::filesystem::create_symlink(dir / "claims.nsf", dir / "alias.nsf");
    for (const char* target : {"claims.nsf", "CLAIMS.NSF", "alias.nsf"}) {
        EXPECT_FALSE(dialtor::CopyWholeFile(dir.path(), "claims.nsf", target)) << target;
        EXPECT_EQ(testsupport::common::ReadWholeFile(dir / "claims.nsf"), "CLAIM 1\r\n") << target;
    }
}

// A result text with a line break inside stays one line.
TEST_F(ResultFileTest, AResultLineHoldsNoLineBreak) {
    dialtor::AppendResultLine(dir.path(), "-9\tHost said: one\r\ntwo\n", dialtor::CommResultFile);
    EXPECT_EQ(testsupport::common::ReadWholeFile(dir / "comm.rst"), "-9\tHost said: one  two \r\n");
}

TEST_F(ResultFileTest, CopyWholeFileFailsWhenAWriteFails) {
    testsupport::common::WriteWholeFile(dir / "claims.nsf", std::string(2500, 'c'));
    int writes = 0;
    // The second block's write fails (a full disk): the copy is short.
    platform::fs::SetFaultHook([&](platform::fs::Op op, const std::string& path) {
        if (op == platform::fs::Op::Write && path.find("claims.nsx") != std::string::npos)
            return ++writes == 2 ? ENOSPC : 0;
        return 0;
    });
    EXPECT_FALSE(dialtor::CopyWholeFile(dir.path(), "claims.nsf", "claims.nsx"));
    EXPECT_EQ(writes, 2);
}

// Two sessions each keep the folder they were given: a change in one leaves
// the other where it was, its relative changes and its result lines included.
TEST(SessionFolder, TwoSessionsKeepTheirOwnFolders) {
    testsupport::common::TempDir dir{"bbs-sessions"};
    std::filesystem::create_directories(dir / "one/sub");
    std::filesystem::create_directories(dir / "two");
    dialtor::CQnxModem first;
    dialtor::CQnxModem second;
    EXPECT_EQ(first.WorkingDirectory(), ".");
    ASSERT_EQ(first.ChangeDriveAndDirectory((dir / "one").c_str()), 0);
    ASSERT_EQ(second.ChangeDriveAndDirectory((dir / "two").c_str()), 0);
    EXPECT_EQ(first.WorkingDirectory(), dir / "one");
    EXPECT_EQ(second.WorkingDirectory(), dir / "two");

    // "sub" exists only below the first session's folder.
    EXPECT_EQ(second.ChangeDriveAndDirectory("sub"), -1);
    EXPECT_EQ(first.ChangeDriveAndDirectory("sub"), 0);
    EXPECT_EQ(first.WorkingDirectory(), dir / "one/sub");
    EXPECT_EQ(second.WorkingDirectory(), dir / "two");

    dialtor::AppendResultLine(first.WorkingDirectory(), "1\tfirst", dialtor::CommResultFile);
    dialtor::AppendResultLine(second.WorkingDirectory(), "2\tsecond", dialtor::CommResultFile);
    EXPECT_EQ(testsupport::common::ReadWholeFile(dir / "one/sub/comm.rst"), "1\tfirst\r\n");
    EXPECT_EQ(testsupport::common::ReadWholeFile(dir / "two/comm.rst"), "2\tsecond\r\n");
}

} // namespace
