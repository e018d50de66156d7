// comreg and comcall against the test server, as separate processes.
#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "testsupport/common/com_modules.h"
#include "testsupport/common/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Checks the command-line contract of both tools: what they print, which exit code they return and
// what they leave in the registry store. The fixture gives each test its own store through an
// environment variable, which child processes inherit, so a class registered by one comreg run is
// found by later comreg and comcall runs of the same test. Tests that create objects therefore
// register the server first. Expected texts are compared whole, so a change of wording, order or
// spacing in a tool's output fails here.
extern char** environ;

namespace {

using namespace platform::com;
namespace reg = platform::registry;

struct Outcome {
    // Stays -1 when the pipe or the spawn fails, a value no finished child can give, since those
    // yield 0 or more.
    int exitCode = -1;
    std::string out;
};

// Runs a program and collects its standard output.
Outcome RunProgram(const std::vector<std::string>& argv) {
    // Only descriptor 1 is redirected; standard error goes wherever the test's own goes, so
    // comreg's messages never reach out.
    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // posix_spawn finds the end of the arguments by this null pointer. The other pointers borrow
    // from argv, which outlives the call.
    args.push_back(nullptr);
    pid_t pid;
    // Unlike posix_spawnp this does no PATH search, so argv must hold at least one element and the
    // first must be a usable path. Passing environ hands on what SetUp has set.
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    // With the child started, the parent gives up its own write end before reading; while that
    // stayed open, read would never report the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    Outcome r;
    if (rc != 0) {
        ::close(fds[0]);
        return r;
    }
    char buf[4096];
    ssize_t n;
    // Drains the pipe before waiting: a child with more output than the pipe holds would block in
    // write, and waitpid would then never return.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        r.out.append(buf, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal gets 128 plus the signal number, as shells report it: signal 11
    // gives 139. It cannot be mistaken for the 0, 1 or 2 the tests expect.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

class ComTools : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so temp_ and the store below it start empty
    // every time. The module path is widened byte by byte, which is right only for ASCII paths.
    void SetUp() override {
        dir_ = temp_.path();
        ::setenv("CORVIX_REGISTRY", (dir_ + "/registry").c_str(), 1);
        std::string modules = COMTEST_DIR;
        testsupport::common::SetComModulePath(std::u16string(modules.begin(), modules.end()));
    }
    void TearDown() override { ::unsetenv("CORVIX_REGISTRY"); }

    // Each call overwrites the same script file. Objects and variables last for one comcall run,
    // so every script creates its own, while registrations persist between calls.
    Outcome Script(const std::string& text) {
        std::string path = dir_ + "/script.txt";
        testsupport::common::WriteWholeFile(path, text);
        return RunProgram({COMCALL_EXE, path});
    }

    testsupport::common::TempDir temp_;
    std::string dir_;
};

TEST_F(ComTools, ComregWritesTheGoldenKeysAndRemovesThem) {
    EXPECT_EQ(RunProgram({COMREG_EXE, "--dump"}).out, "");
    ASSERT_EQ(RunProgram({COMREG_EXE, "libcomtest.so"}).exitCode, 0);
    Outcome dump = RunProgram({COMREG_EXE, "--dump"});
    EXPECT_EQ(dump.exitCode, 0);
    EXPECT_EQ(dump.out,
              testsupport::common::ReadWholeFile(std::string(GOLDEN_DIR) + "/comtest.dump"));

    // Registering again changes nothing.
    ASSERT_EQ(RunProgram({COMREG_EXE, "libcomtest.so"}).exitCode, 0);
    EXPECT_EQ(RunProgram({COMREG_EXE, "--dump"}).out, dump.out);

    ASSERT_EQ(RunProgram({COMREG_EXE, "-u", "libcomtest.so"}).exitCode, 0);
    // Unregistering takes away the server's entries but leaves the three parent keys, now empty,
    // so the dump does not return to the empty text of the start.
    EXPECT_EQ(RunProgram({COMREG_EXE, "--dump"}).out,
              "[HKEY_CLASSES_ROOT\\CLSID]\n[HKEY_CLASSES_ROOT\\Interface]\n[HKEY_CLASSES_"
              "ROOT\\TypeLib]\n");
}

TEST_F(ComTools, ComregRefusesPathsAndUnknownModules) {
    // The file exists, but a name with a directory part is refused before loading. Refused modules
    // exit with 1, wrong usage with 2.
    EXPECT_EQ(RunProgram({COMREG_EXE, std::string(COMTEST_DIR) + "/libcomtest.so"}).exitCode, 1);
    EXPECT_EQ(RunProgram({COMREG_EXE, "libnosuch.so"}).exitCode, 1);
    EXPECT_EQ(RunProgram({COMREG_EXE}).exitCode, 2);
    EXPECT_EQ(RunProgram({COMREG_EXE, "-x", "libcomtest.so"}).exitCode, 2);
    EXPECT_EQ(RunProgram({COMREG_EXE, "--dump"}).out, "");
}

TEST_F(ComTools, ComcallCallsThroughInvoke) {
    ASSERT_EQ(RunProgram({COMREG_EXE, "libcomtest.so"}).exitCode, 0);
    // The explicit length 7 keeps the zero byte and the z after it. The temporary stream closes at
    // the end of the statement, so the file is complete before comcall reads it.
    std::ofstream(dir_ + "/text.bin", std::ios::binary) << std::string("caf\xE9\x80\0z", 7);
    Outcome r = Script("' a comment\n"
                       "set w = new ComTest.Widget\n"
                       "set v = new {5D3C1A10-7B2E-4C11-9A41-102233445501}\n"
                       "\n"
                       "put w.Name = \"say \"\"hi\"\"\"\n"
                       "print w.Name\n"
                       "print W.NAME()\n"
                       "print w.Add(40)\n"
                       "print w.Add(40, 2)\n"
                       "print w.Add(-5, \"7\")\n"
                       "set n = w.Add(1, 2)\n"
                       "print v.Add(n, n)\n"
                       "print n\n"
                       "put v.Flag = 1\n"
                       "print v.Flag\n"
                       "print v.Scale\n"
                       "set p = w.MakePart(17)\n"
                       "print p.Value\n"
                       "print w.PartValue(p)\n"
                       "print p\n"
                       "print w.Echo(@" +
                       dir_ +
                       "/text.bin)\n"
                       "release p\n"
                       "release v\n"
                       "call w.Echo(\"x\")\n"
                       "release w\n");
    // Traced: the doubled quotes become single ones, names match in any case, Add(40) counts the
    // absent argument as 0, and Add(-5, "7") converts the text to give 2. With n = 3, v.Add(n, n)
    // gives 6. The flag put as 1 reads back as True, and the echoed file keeps all 7 bytes.
    EXPECT_EQ(r.out, "say \"hi\"\nsay \"hi\"\n40\n42\n2\n6\n3\nTrue\n1\n17\n17\n(object)\n" +
                         std::string("caf\xE9\x80\0z", 7) + "\n");
    EXPECT_EQ(r.exitCode, 0);
}

TEST_F(ComTools, ComcallReportsFailures) {
    ASSERT_EQ(RunProgram({COMREG_EXE, "libcomtest.so"}).exitCode, 0);
    Outcome r = Script("set w = new ComTest.Widget\n"
                       "call w.Fail(-2147352567, \"it broke\")\n"
                       "call w.Fail(-2147219503, \"Invalid message name\")\n"
                       "set p = new ComTest.Part\n"
                       "set q = new No.Such\n"
                       "call w.Nothing()\n"
                       "call w.Add()\n"
                       "call w.Add(\"ten\")\n"
                       "call p.Value\n"
                       "frobnicate w\n"
                       "print w.Echo(@/no/such/file)\n"
                       "print w.Add(2)\n");
    // Errors go to standard output, one line each, and the script carries on: the first command is
    // silent and the other eleven print a line. The decimal codes are signed HRESULTs, so
    // -2147219503 appears as 0x800407D1. Since creating p failed, its later use is an unknown
    // variable.
    EXPECT_EQ(r.out, "error 0x80020009 ComTest.Widget.1: it broke\n"
                     "error 0x800407D1 ComTest.Widget.1: Invalid message name\n"
                     "error 0x80040111 comcall: Class not available\n"
                     "error 0x800401F3 comcall: Invalid class string: No.Such\n"
                     "error 0x80020006 comcall: Unknown name: Nothing\n"
                     "error 0x8002000E comcall: Invalid number of parameters\n"
                     "error 0x80020005 comcall: Type mismatch\n"
                     "error 0x80070057 comcall: unknown variable p\n"
                     "error 0x80070057 comcall: syntax error\n"
                     "error 0x80070002 comcall: cannot read /no/such/file\n"
                     "2\n");
    // One failed command is enough for exit code 1, even though the last command succeeded.
    EXPECT_EQ(r.exitCode, 1);
}

TEST_F(ComTools, ComcallRefusesDirectoriesAndOversizedFiles) {
    Outcome r = RunProgram({COMCALL_EXE, dir_});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "error 0x80070005 comcall: cannot read " + dir_ + ": it is a directory\n");

    ASSERT_EQ(RunProgram({COMREG_EXE, "libcomtest.so"}).exitCode, 0);
    const std::string big = dir_ + "/big.bin";
    { std::ofstream(big, std::ios::binary) << ""; }
    // Extends the empty file to 67108865 bytes, one above the limit, without writing the content
    // out.
    ASSERT_EQ(::truncate(big.c_str(), 64 * 1024 * 1024 + 1), 0);
    // A device that never ends is cut off at the limit too.
    r = Script("set w = new ComTest.Widget\n"
               "print w.Echo(@" +
               dir_ +
               ")\n"
               "print w.Echo(@" +
               big +
               ")\n"
               "print w.Echo(@/dev/zero)\n"
               "print w.Add(1)\n");
    EXPECT_EQ(r.out, "error 0x80070005 comcall: cannot read " + dir_ + ": it is a directory\n" +
                         "error 0x8007000E comcall: cannot read " + big +
                         ": larger than 64 MiB\n"
                         "error 0x8007000E comcall: cannot read /dev/zero: larger than 64 MiB\n"
                         "1\n");
    EXPECT_EQ(r.exitCode, 1);
}

TEST_F(ComTools, ComregDumpEscapesControlCharacters) {
    // Writes to the store from the test process itself, to get names and texts that registering
    // the test server would not produce.
    reg::Store().Update([](reg::Tree& t) {
        reg::Key* k = t.createKey(reg::Root::ClassesRoot, u"Odd\u0085Key");
        k->setString(u"", u"\x1B[31mred\x1B[0m\r\nline\ttab\x7F\x9B \u00E9");
        k->setString(u"name\nwith break", u"quote \" back \\");
        return true;
    });
    Outcome dump = RunProgram({COMREG_EXE, "--dump"});
    EXPECT_EQ(dump.exitCode, 0);
    // The value with the empty name prints as @. C0 and C1 controls and 0x7F are escaped, whereas
    // the printable U+00E9 comes out as its UTF-8 bytes C3 A9.
    EXPECT_EQ(dump.out, "[HKEY_CLASSES_ROOT\\Odd\\u0085Key]\n"
                        "@=\"\\u001B[31mred\\u001B[0m\\r\\nline\\ttab\\u007F\\u009B \xC3\xA9\"\n"
                        "\"name\\nwith break\"=\"quote \\\" back \\\\\"\n");
}

TEST_F(ComTools, ModulesInDirectoriesOthersCanWriteAreNeitherRegisteredNorLoaded) {
    // Registered from the build's directory, then the setting points at a
    // directory anyone may write, holding a module anyone may write.
    ASSERT_EQ(RunProgram({COMREG_EXE, "libcomtest.so"}).exitCode, 0);
    const std::string open = dir_ + "/open";
    ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
    // mkdir's mode is cut by the umask (022 would leave 0755), so chmod sets the write bits the
    // refusal depends on.
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    const std::string copy = open + "/libcomtest.so";
    std::filesystem::copy_file(std::string(COMTEST_DIR) + "/libcomtest.so", copy);
    ASSERT_EQ(::chmod(copy.c_str(), 0777), 0);
    testsupport::common::SetComModulePath(std::u16string(open.begin(), open.end()));
    const std::string before = RunProgram({COMREG_EXE, "--dump"}).out;
    // Unregistering has to load the module to call its entry point, so the unchanged dump below
    // shows that this code did not run.
    EXPECT_EQ(RunProgram({COMREG_EXE, "-u", "libcomtest.so"}).exitCode, 1);
    EXPECT_EQ(RunProgram({COMREG_EXE, "--dump"}).out, before) << "nothing ran";
    Outcome r = Script("set w = new ComTest.Widget\n");
    // The class is still registered, so the lookup succeeds and it is the load that fails; the
    // runtime's own error text, naming the directory, reaches the script's output.
    EXPECT_EQ(r.out, "error 0x800401F8 COM runtime: libcomtest.so not loaded: module directory " +
                         open + " is writable by group or others\n");
    EXPECT_EQ(r.exitCode, 1);
}

} // namespace
