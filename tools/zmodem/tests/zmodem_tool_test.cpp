// The zmodem tool paired with sz and rz over a pseudo-terminal.
#include "testsupport/pty_peer.h"

#include <gtest/gtest.h>

using testsupport::ChildProgram;
using testsupport::PtyPair;
using testsupport::TempDir;

namespace {

constexpr int kLimitMs = 60000;

TEST(ZmodemTool, SendsToRz) {
    TempDir from, to;
    std::string a = testsupport::WriteRandomFile(from / "a.bin", 100000, 1);
    std::string b = testsupport::WriteRandomFile(from / "b.bin", 0, 2);
    PtyPair pty;
    ChildProgram rz({"rz", "-y", "-b"}, to.Path(), pty.Master());
    ChildProgram tool({ZMODEM_TOOL, "send", "a.bin", "b.bin"}, from.Path(), pty.Slave());
    pty.CloseMaster();
    pty.CloseSlave();
    EXPECT_EQ(tool.Wait(kLimitMs), 0) << tool.ErrorOutput();
    EXPECT_EQ(rz.Wait(kLimitMs), 0) << rz.ErrorOutput();
    EXPECT_TRUE(testsupport::ReadWholeFile(to / "a.bin") == a);
    EXPECT_TRUE(testsupport::ReadWholeFile(to / "b.bin") == b);
}

TEST(ZmodemTool, ReceivesFromSz) {
    TempDir from, to;
    std::string a = testsupport::WriteRandomFile(from / "a.bin", 70000, 3);
    PtyPair pty;
    ChildProgram sz({"sz", "-b", "a.bin"}, from.Path(), pty.Master());
    ChildProgram tool({ZMODEM_TOOL, "receive", to.Path()}, "", pty.Slave());
    pty.CloseMaster();
    pty.CloseSlave();
    EXPECT_EQ(tool.Wait(kLimitMs), 0) << tool.ErrorOutput();
    EXPECT_EQ(sz.Wait(kLimitMs), 0) << sz.ErrorOutput();
    EXPECT_TRUE(testsupport::ReadWholeFile(to / "a.bin") == a);
}

TEST(ZmodemTool, FailurePrintsTheResultText) {
    TempDir from, to;
    PtyPair pty;
    ChildProgram rz({"rz", "-y", "-b"}, to.Path(), pty.Master());
    ChildProgram tool({ZMODEM_TOOL, "send", "missing.bin"}, from.Path(), pty.Slave());
    pty.CloseMaster();
    pty.CloseSlave();
    EXPECT_EQ(tool.Wait(kLimitMs), 1);
    EXPECT_EQ(tool.ErrorOutput(), ": File open error in ZModem Transfer!\n");
    rz.Wait(kLimitMs);
}

TEST(ZmodemTool, WrongCommandLine) {
    TempDir dir;
    PtyPair pty;
    ChildProgram tool({ZMODEM_TOOL, "receive"}, dir.Path(), pty.Slave());
    EXPECT_EQ(tool.Wait(kLimitMs), 2);
    EXPECT_NE(tool.ErrorOutput().find("usage:"), std::string::npos);
}

} // namespace
