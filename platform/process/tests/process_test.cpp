#include "platform/process/process.h"

#include <gtest/gtest.h>

#include "testsupport/common/peer_wait.h"
#include "testsupport/common/temp_dir.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace platform::process;

namespace {

using testsupport::common::TempDir;

// Writes each argument after the program name on a line of its own into a
// file in the working directory.
const char kEcho[] = "import sys\nopen('args.out','w').write('\\n'.join(sys.argv[1:]))";

} // namespace

TEST(RunProgramAndWaitTest, ArgumentsReachTheChildUnchanged) {
    TempDir temp;
    const std::string& dir = temp.path();
    std::vector<std::string> argv = {"python3", "-c",      kEcho, "a b;c \"d\"",
                                     "$HOME",   "`x`|y>z", "*"};
    RunResult r = RunProgramAndWait(argv, dir);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(temp.Read("args.out"), "a b;c \"d\"\n$HOME\n`x`|y>z\n*");
}

TEST(RunProgramAndWaitTest, ReportsExitCodeSignalAndStartFailure) {
    RunResult r = RunProgramAndWait({"python3", "-c", "import sys; sys.exit(7)"});
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 7);
    EXPECT_FALSE(r.signaled);

    r = RunProgramAndWait(
        {"python3", "-c", "import os, signal; os.kill(os.getpid(), signal.SIGTERM)"});
    EXPECT_TRUE(r.signaled);
    EXPECT_EQ(r.exitCode, 128 + 15);

    r = RunProgramAndWait({"/nonexistent/program"});
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.error, "No such file or directory");

    r = RunProgramAndWait({"python3", "-c", "pass"}, "/nonexistent-dir");
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(r.error.empty());

    r = RunProgramAndWait({});
    EXPECT_FALSE(r.started);
}

TEST(RunProgramAndWaitTest, CallsBackWhileTheChildRuns) {
    // The child ends once the callback has run three times: it blocks reading
    // a named pipe that the third call writes, so the test waits for events,
    // not for a fixed time.
    TempDir temp;
    const std::string& dir = temp.path();
    std::atomic<int> calls{0};
    std::string flag = dir + "/go";
    ASSERT_EQ(::mkfifo(flag.c_str(), 0600), 0);
    RunResult r = RunProgramAndWait(
        {"python3", "-c", "open('go').read()"}, dir,
        [&] {
            if (++calls == 3) std::ofstream(flag) << "1";
        },
        std::chrono::milliseconds(10));
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_GE(calls.load(), 3);
}

TEST(StartDetachedTest, StartsWithoutWaiting) {
    TempDir temp;
    const std::string& dir = temp.path();
    StartResult s = StartDetached({"python3", "-c", kEcho, "one arg"}, dir);
    ASSERT_TRUE(s.started) << s.error;
    EXPECT_GT(s.pid, 0);
    // Wait (at most the peer wait) for the child to end; it may have ended and
    // been reaped already, which the failing pidfd_open says.
    int pidfd = int(::syscall(SYS_pidfd_open, s.pid, 0));
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, testsupport::common::kPeerWaitMs), 1) << "the child did not end";
        ::close(pidfd);
    }
    EXPECT_EQ(temp.Read("args.out"), "one arg");
    EXPECT_FALSE(StartDetached({"/nonexistent/program"}).started);
}

TEST(ProgramNameTest, DropsWindowsExtensions) {
    EXPECT_EQ(ProgramName("openssl.exe"), "openssl");
    EXPECT_EQ(ProgramName("FILTER.BAT"), "FILTER");
    EXPECT_EQ(ProgramName("write"), "write");
    EXPECT_EQ(ProgramName(".exe"), ".exe");
    EXPECT_EQ(ProgramName("tool.exe.txt"), "tool.exe.txt");
}

TEST(RunProgramAndWaitTest, PassedDescriptorReachesTheChildUnderItsNumber) {
    // Both pipes are close-on-exec, as a caller's secret pipe is: only the
    // one passed may be open in the child, under the same number.
    TempDir temp;
    int passed[2];
    int other[2];
    ASSERT_EQ(::pipe2(passed, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(other, O_CLOEXEC), 0);
    ASSERT_EQ(::write(passed[1], "secret\n", 7), 7);
    ::close(passed[1]);
    const char script[] = "import os, sys\n"
                          "n, m = int(sys.argv[1]), int(sys.argv[2])\n"
                          "text = os.read(n, 100).decode()\n"
                          "try:\n"
                          "    os.fstat(m); state = 'open'\n"
                          "except OSError:\n"
                          "    state = 'closed'\n"
                          "open('fd.out', 'w').write(text + state)\n";
    RunOptions options;
    options.workingDir = temp.path();
    options.passFds = {passed[0]};
    RunResult r = RunProgramAndWait(
        {"python3", "-c", script, std::to_string(passed[0]), std::to_string(other[0])}, options);
    ::close(passed[0]);
    ::close(other[0]);
    ::close(other[1]);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(temp.Read("fd.out"), "secret\nclosed");

    options.passFds = {-1};
    r = RunProgramAndWait({"python3", "-c", "pass"}, options);
    EXPECT_FALSE(r.started);
}
