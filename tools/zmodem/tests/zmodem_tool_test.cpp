// The zmodem tool paired with sz and rz over a pseudo-terminal.
#include "testsupport/common/peer_wait.h"
#include "testsupport/zmodempeer/pty_peer.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

using testsupport::common::TempDir;
using testsupport::zmodempeer::ChildProgram;
using testsupport::zmodempeer::PtyPair;

namespace {

// One limit bounds the waits for child programs and the inotify poll, so a hung transfer fails its
// test instead of blocking the run.
constexpr int kLimitMs = testsupport::common::kPeerWaitMs;

// Two files go out in one session, 100000 bytes and then an empty one, so a file without data is
// covered too. The contents are compared with EXPECT_TRUE because EXPECT_EQ would print the random
// bytes on a mismatch.
TEST(ZmodemTool, SendsToRz) {
    TempDir from, to;
    std::string a = testsupport::zmodempeer::WriteRandomFile(from / "a.bin", 100000, 1);
    std::string b = testsupport::zmodempeer::WriteRandomFile(from / "b.bin", 0, 2);
    PtyPair pty;
    ChildProgram rz({"rz", "-y", "-b"}, to.path(), pty.Master());
    ChildProgram tool({ZMODEM_TOOL, "send", "a.bin", "b.bin"}, from.path(), pty.Slave());
    // The children hold their own ends by now. While this process kept copies open, the exit of
    // one child would not reach the other as a hang-up.
    pty.CloseMaster();
    pty.CloseSlave();
    EXPECT_EQ(tool.Wait(kLimitMs), 0) << tool.ErrorOutput();
    EXPECT_EQ(rz.Wait(kLimitMs), 0) << rz.ErrorOutput();
    EXPECT_TRUE(testsupport::common::ReadWholeFile(to / "a.bin") == a);
    EXPECT_TRUE(testsupport::common::ReadWholeFile(to / "b.bin") == b);
}

TEST(ZmodemTool, ReceivesFromSz) {
    TempDir from, to;
    std::string a = testsupport::zmodempeer::WriteRandomFile(from / "a.bin", 70000, 3);
    PtyPair pty;
    ChildProgram sz({"sz", "-b", "a.bin"}, from.path(), pty.Master());
    ChildProgram tool({ZMODEM_TOOL, "receive", to.path()}, "", pty.Slave());
    pty.CloseMaster();
    pty.CloseSlave();
    EXPECT_EQ(tool.Wait(kLimitMs), 0) << tool.ErrorOutput();
    EXPECT_EQ(sz.Wait(kLimitMs), 0) << sz.ErrorOutput();
    EXPECT_TRUE(testsupport::common::ReadWholeFile(to / "a.bin") == a);
}

// missing.bin is not created in `from`, so the send fails on the tool's side. The whole error
// output is compared, which means an additional line fails the test as well.
TEST(ZmodemTool, FailurePrintsTheResultText) {
    TempDir from, to;
    PtyPair pty;
    ChildProgram rz({"rz", "-y", "-b"}, to.path(), pty.Master());
    ChildProgram tool({ZMODEM_TOOL, "send", "missing.bin"}, from.path(), pty.Slave());
    pty.CloseMaster();
    pty.CloseSlave();
    EXPECT_EQ(tool.Wait(kLimitMs), 1);
    EXPECT_EQ(tool.ErrorOutput(), ": File open error in ZModem Transfer!\n");
    // How rz ends is left open here, since the test fixes what the tool reports.
    rz.Wait(kLimitMs);
}

// The file's 1048576 bytes are far more than a pipe holds by default on Linux (64 KiB), so the
// tool's write is bound to block once the peer stops reading.
TEST(ZmodemTool, BlockedStandardOutputEndsWithTheTimeOutResult) {
    TempDir from;
    testsupport::zmodempeer::WriteRandomFile(from / "big.bin", 1 << 20, 4);
    // Blocking pipes both ways; the receiver asks for the file and then reads
    // no more, keeping its end open.
    int toTool[2], fromTool[2];
    // O_CLOEXEC keeps the raw descriptors from passing through exec into the other child, where
    // they would hold a pipe end open.
    ASSERT_EQ(::pipe2(toTool, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(fromTool, O_CLOEXEC), 0);
    // The pipes are crossed: the peer reads what the tool writes to fromTool, and the tool reads
    // what the peer writes to toTool.
    ChildProgram peer(
        testsupport::zmodempeer::ScriptedZmodemPeer({"receiver", "--answer", "stall"}), "",
        fromTool[0], toTool[1]);
    // The answers of the peer get the full peer wait, however slowly a busy
    // machine starts it; only the blocked write is given a short limit.
    ChildProgram tool({"env", "ZMODEM_TIMEOUT_MS=" + std::to_string(kLimitMs),
                       "ZMODEM_WRITE_TIMEOUT_MS=300", ZMODEM_TOOL, "send", "big.bin"},
                      from.path(), toTool[0], fromTool[1]);
    for (int fd : {toTool[0], toTool[1], fromTool[0], fromTool[1]})
        ::close(fd);
    EXPECT_EQ(tool.Wait(kLimitMs), 1);
    EXPECT_EQ(tool.ErrorOutput(), ": Cannot put buffer during ZModem Transfer!\n");
}

// Waits (at most the limit) until a file whose name starts with `prefix` is
// written in the directory `watch` watches.
bool WaitForWriteTo(int watch, const std::string& prefix) {
    // The alignment makes the cast to inotify_event valid. The size fits one event with the
    // longest possible name and its terminator, so a read has room for at least one; shorter
    // events may arrive several at a time.
    alignas(inotify_event) char buffer[sizeof(inotify_event) + NAME_MAX + 1];
    for (;;) {
        pollfd p{watch, POLLIN, 0};
        if (::poll(&p, 1, kLimitMs) != 1) return false;
        ssize_t n = ::read(watch, buffer, sizeof buffer);
        if (n <= 0) return false;
        for (char* at = buffer; at < buffer + n;) {
            auto* e = reinterpret_cast<inotify_event*>(at);
            // An event without a name has len 0. Searching backwards from position 0 matches at
            // the start alone.
            if (e->len > 0 && std::string(e->name).rfind(prefix, 0) == 0) return true;
            // len includes the padding after the name, so this step lands on the next event.
            at += sizeof(inotify_event) + e->len;
        }
    }
}

TEST(ZmodemTool, PartialFileOfAKilledReceiveIsGoneAfterTheNextReceive) {
    TempDir from, to;
    testsupport::zmodempeer::WriteRandomFile(from / "big.bin", 8 << 20, 5);
    std::string small = testsupport::zmodempeer::WriteRandomFile(from / "small.bin", 1000, 6);
    int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch is in place before the receiver starts, so its first write cannot be missed.
    // IN_MODIFY reports data written, not the mere creation of a file.
    ASSERT_GE(::inotify_add_watch(watch, to.path().c_str(), IN_MODIFY), 0);
    {
        PtyPair pty;
        ChildProgram sz({"sz", "-b", "big.bin"}, from.path(), pty.Master());
        ChildProgram tool({ZMODEM_TOOL, "receive", to.path()}, "", pty.Slave());
        pty.CloseMaster();
        pty.CloseSlave();
        ASSERT_TRUE(WaitForWriteTo(watch, ".zmodem-"));
        tool.Signal(SIGKILL); // nothing of the receive runs again
        // A death by signal is expected as 128 plus the signal number, here 128 + 9 = 137.
        EXPECT_EQ(tool.Wait(kLimitMs), 128 + SIGKILL);
    } // sz, left talking to no one, is ended too

    ::close(watch);
    std::vector<std::string> left = testsupport::zmodempeer::ListDirectory(to.path());
    // Exactly one file under the temporary prefix shows that the kill came in mid-transfer.
    // Without this leftover the second receive would have nothing to clear away.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(".zmodem-", 0), 0u);

    PtyPair pty;
    ChildProgram sz({"sz", "-b", "small.bin"}, from.path(), pty.Master());
    ChildProgram tool({ZMODEM_TOOL, "receive", to.path()}, "", pty.Slave());
    pty.CloseMaster();
    pty.CloseSlave();
    EXPECT_EQ(tool.Wait(kLimitMs), 0) << tool.ErrorOutput();
    EXPECT_EQ(sz.Wait(kLimitMs), 0) << sz.ErrorOutput();
    // Comparing the full listing proves both that the leftover is gone and that big.bin did not
    // appear.
    EXPECT_EQ(testsupport::zmodempeer::ListDirectory(to.path()),
              std::vector<std::string>{"small.bin"});
    EXPECT_TRUE(testsupport::common::ReadWholeFile(to / "small.bin") == small);
}

// The directory argument is missing and no peer is started. Status 2 sets a wrong command line
// apart from a failed transfer, which gives 1.
TEST(ZmodemTool, WrongCommandLine) {
    TempDir dir;
    PtyPair pty;
    ChildProgram tool({ZMODEM_TOOL, "receive"}, dir.path(), pty.Slave());
    EXPECT_EQ(tool.Wait(kLimitMs), 2);
    EXPECT_NE(tool.ErrorOutput().find("usage:"), std::string::npos);
}

} // namespace
