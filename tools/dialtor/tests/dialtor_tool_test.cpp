// The dialtor tool against the fake modem and the fake QNX host: the results
// it prints for a whole session, for steps without a session, and for a
// second install that ends the first call before it selects the modem again.
#include "bbs/DialtorSettings.h"
#include "testsupport/archive/hand_bal.h"
#include "testsupport/bbs/qnx_host.h"
#include "testsupport/common/files.h"
#include "testsupport/common/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Each scenario starts the real tool as a child process and judges it from outside: by its printed
// lines, its exit status, the files it leaves and what the fake modem recorded. The FakeModem
// comes first, because ToolSetup writes that modem's details into the settings files through which
// the tool finds it. RunTool then blocks until the tool has ended, so the checks after it see
// final output and files. The usage test at the end needs no modem and spawns the tool itself,
// since RunTool expects exit status 0.
extern char** environ;

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::fakemodem::FakeModem;

// Runs the tool with `args` and returns its standard output.
std::string RunTool(const testsupport::common::TempDir& dir, const std::vector<std::string>& args) {
    // The first element becomes argv[0] and is also what posix_spawn starts. That call does not
    // search PATH, so DIALTOR_TOOL has to be a usable path.
    std::vector<std::string> all = {DIALTOR_TOOL};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers refer into the strings of `all`, so that vector must stay alive and unchanged
    // until the spawn. The list needs the closing null pointer that exec-style calls require.
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string outPath = dir / "out.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only descriptor 1 goes to the file; stderr stays that of the test run. O_TRUNC makes a
    // repeated run in the same folder start from an empty file.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The marker does not begin with "Qnx", so Results gives an empty list for it and the caller's
    // comparison fails with the marker as its message.
    if (spawned != 0) return "<not started>";
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The tool has to exit with 0 even when its steps print 0, as in the test without a session.
    // EXPECT rather than ASSERT lets the output still be returned. The printed status is the raw
    // wait value, so on Linux exit code 1 shows as 256.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return testsupport::common::ReadWholeFile(outPath);
}

// The "Name result" lines of the output.
std::vector<std::string> Results(const std::string& output) {
    std::vector<std::string> results;
    std::istringstream in(output);
    // rfind with start position 0 can match only at the beginning of the line, so
    // "QnxDisconnectAndHangUp 1" is kept and "UploadZipStatsFile 1" is not. Tests with upload or
    // download steps therefore filter by the colon instead.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Qnx", 0) == 0) results.push_back(line);
    return results;
}

// A data folder with the settings and dialtor.ini for the fake modem.
struct ToolSetup {
    // `dir` is declared below but is already built when this body runs, because members are
    // initialised before the constructor body.
    explicit ToolSetup(FakeModem& modem) {
        dir.Put("Corvlink.ini", "UserID=user1\r\nPassword=secret1\r\nModemType=" +
                                    testsupport::bbs::FakeModemListed(modem) +
                                    "\r\nPhoneNumber=5551212\r\nOutsideTown=2\r\n");
        dir.Put("dialtor.ini", testsupport::bbs::FakeModemDialtorIni(modem));
    }
    // Puts the fixed options before the commands: {"install", "hangup"} becomes --settings, the
    // folder, --stretch, 2, install, hangup. Tests that need another stretch or more options build
    // their list themselves.
    std::vector<std::string> Args(std::vector<std::string> commands) const {
        std::vector<std::string> args = {"--settings", dir.path(), "--stretch", "2"};
        args.insert(args.end(), commands.begin(), commands.end());
        return args;
    }
    testsupport::common::TempDir dir{"dialtor-tool"};
};

TEST(DialtorTool, InstallConnectHangUp) {
    FakeModem modem(testsupport::bbs::QnxHostScript(), testsupport::bbs::QnxHostSession());
    ToolSetup setup(modem);
    std::string out = RunTool(setup.dir, setup.Args({"install", "connect", "hangup"}));
    EXPECT_THAT(Results(out), ElementsAre("QnxFindAndInstall 1", "QnxCallAndConnect 1",
                                          "QnxDisconnectAndHangUp 1"))
        << out;
    EXPECT_THAT(out, HasSubstr("ModemNameText: Test Modem\n"));
    EXPECT_THAT(out, HasSubstr("SpeedText: connected at 28800\n"));
    EXPECT_THAT(out, HasSubstr("StatusLine: End of connection!\n"));
    EXPECT_THAT(out, HasSubstr("LogWindow: Goodbye\n"));
    // The password stands in Corvlink.ini, so the tool has read it; this checks that it does not
    // reach the output.
    EXPECT_THAT(out, Not(HasSubstr("secret1")));
    EXPECT_THAT(out, Not(HasSubstr("BOX ")));
    auto transcript = testsupport::bbs::HostTranscript(modem);
    // ASSERT stops the test here, since back() on an empty vector is undefined.
    ASSERT_FALSE(transcript.empty());
    EXPECT_EQ(transcript.back(), "q");
}

// The settings are complete, so the zeros come from the missing install step alone. An empty
// command list shows that the tool did not even try to reset or dial the modem.
TEST(DialtorTool, StepsWithoutASessionGiveZeroAndTheModemGetsNothing) {
    FakeModem modem(testsupport::bbs::QnxHostScript(), testsupport::bbs::QnxHostSession());
    ToolSetup setup(modem);
    std::string out = RunTool(setup.dir, setup.Args({"connect", "hangup"}));
    EXPECT_THAT(Results(out), ElementsAre("QnxCallAndConnect 0", "QnxDisconnectAndHangUp 0"));
    EXPECT_TRUE(modem.Commands().empty());
    EXPECT_THAT(out, Not(HasSubstr("StatusLine")));
}

TEST(DialtorTool, SecondInstallEndsTheFirstCall) {
    FakeModem modem(testsupport::bbs::QnxHostScript(), testsupport::bbs::QnxHostSession());
    ToolSetup setup(modem);
    // The first hangup ends the session of the second install, which exists though it was not
    // dialled, and gives 1. The second hangup finds no session left and gives 0.
    std::string out =
        RunTool(setup.dir, setup.Args({"install", "connect", "install", "hangup", "hangup"}));
    EXPECT_THAT(Results(out),
                ElementsAre("QnxFindAndInstall 1", "QnxCallAndConnect 1", "QnxFindAndInstall 1",
                            "QnxDisconnectAndHangUp 1", "QnxDisconnectAndHangUp 0"))
        << out;
    // The first call went off line (the second install waits for the
    // modem's answer to the hang-up before it selects the modem again), the
    // second session never dialled, and the host never got "q".
    std::vector<std::string> events = modem.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "OFFLINE"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "RX ATH0"), 1);
    int dials = 0;
    // The comparison yields 0 or 1, so the sum counts the dial commands whatever number follows
    // ATD.
    for (const auto& e : events)
        dials += e.rfind("RX ATD", 0) == 0;
    EXPECT_EQ(dials, 1);
    for (const auto& line : testsupport::bbs::HostTranscript(modem))
        EXPECT_NE(line, "q");
}

TEST(DialtorTool, UploadsAndTheCountersAtTheEnd) {
    testsupport::common::TempDir received{"dialtor-tool-host"};
    // The second argument is a piece of the host's script text: the raw string ends with the
    // opening quote of the path and "\"" closes it. Files the host receives land in `received`.
    FakeModem modem(testsupport::bbs::QnxHostScript({"CONNECT 28800"},
                                                    R"("receive_dir": ")" + received.path() + "\""),
                    testsupport::bbs::QnxHostSession());
    ToolSetup setup(modem);
    setup.dir.Put("a.nsf", "claims");
    setup.dir.Put("b.837", "837 claims");
    // Session time twelve times slower: the shortest wait of these steps (5 s)
    // gives the host a minute.
    std::vector<std::string> args = {
        "--settings", setup.dir.path(),    "--stretch", "12",           "install",
        "connect",    "upload-nsf-choice", "8",         "upload-stats", "upload-837",
        "hangup"};
    std::string out = RunTool(setup.dir, args);
    std::vector<std::string> results;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.find(':') == std::string::npos) results.push_back(line);
    EXPECT_THAT(results,
                ElementsAre("QnxFindAndInstall 1", "QnxCallAndConnect 1", "UploadNSFFilesChoice 1",
                            "UploadZipStatsFile 1", "Upload837Files 1", "QnxDisconnectAndHangUp 1"))
        << out;
    EXPECT_THAT(out, HasSubstr("StatusLine: Uploading NSF files: sending a.nsf done!\n"));
    EXPECT_THAT(out, HasSubstr("\nCounters: upgrades=0 reports=0 claims=1 stats=0 "
                               "statements=0\nErrorText: \n"));
    // The host's copies are compared by content. The 837 file arrives under another extension,
    // b.83x, so looking for b.837 on the host side would fail.
    EXPECT_EQ(received.Read("a.nsf"), "claims");
    EXPECT_EQ(received.Read("b.83x"), "837 claims");
    // An uploaded file is gone from the tool's folder after a successful transfer.
    EXPECT_FALSE(setup.dir.Has("a.nsf"));
    EXPECT_FALSE(setup.dir.Has("b.837"));
    // The whole file is compared, so a second status line would fail the test too.
    EXPECT_EQ(setup.dir.Read("comm.rst"), "1\tAll claim files have been successfully uploaded\r\n");
}

// The tool's lines that are results (no control's or box's text).
std::vector<std::string> ResultLines(const std::string& out) {
    std::vector<std::string> results;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.find(':') == std::string::npos) results.push_back(line);
    return results;
}

TEST(DialtorTool, DownloadsWithTheTransferKeyFromTheSettings) {
    testsupport::common::TempDir outgoing{"dialtor-tool-out"};
    testsupport::common::TempDir claims{"dialtor-tool-claims"};
    outgoing.Put("insur.ins", testsupport::archive::HandWrittenBal(
                                  {{"insur.sum", "summary"}, {"r1.rpt", "report"}}));
    // The host encrypts with the key the tool must build: the password, the
    // upper-cased id and the filler of dialtor.ini.
    const std::string key = dialtor::MakeTransferKey("secret1", "user1", "0123456789");
    ::setenv("TOOL_TEST_KEY", key.c_str(), 1);
    // Cipher, key derivation, digest and iteration count have to match what the tool decrypts
    // with. The key travels through the environment, so the variable must stay set until the
    // command has finished.
    const std::string encrypt = "openssl enc -aes-256-cbc -pbkdf2 -md sha256 -iter 10000 -in " +
                                (outgoing / "insur.ins") + " -out " + (outgoing / "insur.tempinx") +
                                " -pass env:TOOL_TEST_KEY";
    // A missing openssl also gives a non-zero result, so the test stops here and not later with a
    // confusing download failure.
    ASSERT_EQ(std::system(encrypt.c_str()), 0);
    ::unsetenv("TOOL_TEST_KEY");
    FakeModem modem(testsupport::bbs::QnxHostScript({"CONNECT 28800"},
                                                    R"("reports": [")" +
                                                        (outgoing / "insur.tempinx") + R"("])"),
                    testsupport::bbs::QnxHostSession());
    ToolSetup setup(modem);
    // Must follow the ToolSetup constructor, which writes a dialtor.ini without this section, and
    // come before the tool starts.
    setup.dir.Put("dialtor.ini", testsupport::bbs::FakeModemDialtorIni(modem) +
                                     "[Dialtor]\r\nKeyFiller=0123456789\r\n");
    std::string out =
        RunTool(setup.dir,
                {"--settings", setup.dir.path(), "--claim-dir", claims.path(), "--stretch", "12",
                 "install", "connect", "reports", "reports837", "upgrade", "ubupgrade", "hangup"});
    EXPECT_THAT(ResultLines(out), ElementsAre("QnxFindAndInstall 1", "QnxCallAndConnect 1",
                                              "GetReports 1", "Get837Reports 1", "GetUpgrade 1",
                                              "GetUbUpgrade 1", "QnxDisconnectAndHangUp 1"))
        << out;
    // The report from inside the archive is left in the settings folder, while the decrypted
    // archive itself is removed after unpacking.
    EXPECT_EQ(setup.dir.Read("r1.rpt"), "report");
    EXPECT_FALSE(setup.dir.Has("insur.ins"));
    // One line per download command, in command order: reports gives 4, reports837 gives 3, and
    // the two upgrade commands give 5 each. Finding nothing to download still counts as success,
    // as the results of 1 above show. The texts are compared byte for byte, spelling included.
    EXPECT_EQ(setup.dir.Read("comm.rst"), "4\tAll report files have sucessfully download\r\n"
                                          "3\tNo report files to download\r\n"
                                          "5\tNo Upgrade to Download\r\n"
                                          "5\tNo Upgrade to Download\r\n");
    EXPECT_THAT(out, HasSubstr("\nCounters: upgrades=0 reports=0 claims=0"));
    EXPECT_THAT(out, Not(HasSubstr(key)));
    EXPECT_THAT(out, Not(HasSubstr("secret1")));
    // Checks only that each of these lines was sent to the host; their order and any further lines
    // are left open.
    EXPECT_THAT(testsupport::bbs::HostTranscript(modem),
                ::testing::IsSupersetOf({"2", "7", "3", "9"}));
}

TEST(DialtorTool, ValidationWithTheBuiltInAccount) {
    testsupport::common::TempDir list{"dialtor-tool-list"};
    list.Put("user.lst", "user1\r\n");
    // The host is set up with an account that is not in the settings, which hold user1. The logon
    // can therefore succeed only if connect-validation supplies that account itself.
    FakeModem modem(testsupport::bbs::QnxHostScript({"CONNECT 28800"},
                                                    R"("user": "tevo4", "password": "rusk582", )"
                                                    R"("user_list": ")" +
                                                        (list / "user.lst") + "\""),
                    testsupport::bbs::QnxHostSession());
    ToolSetup setup(modem);
    std::string out =
        RunTool(setup.dir, {"--settings", setup.dir.path(), "--user", "@REFRESH", "--stretch", "12",
                            "install", "connect-validation", "hangup"});
    EXPECT_THAT(ResultLines(out),
                ElementsAre("QnxFindAndInstall 1", "QnxCallAndConnectForValidation 1",
                            "QnxDisconnectAndHangUp 1"))
        << out;
    // The validation status goes to comm.vld, not to the comm.rst that uploads and downloads
    // write.
    EXPECT_EQ(setup.dir.Read("comm.vld"), "901\tuser list is downloaded\r\n");
    EXPECT_EQ(setup.dir.Read("user.lst"), "user1\r\n");
    EXPECT_THAT(out, Not(HasSubstr("rusk582")));
}

TEST(DialtorTool, UnknownCommandAndMissingMenuText) {
    testsupport::common::TempDir dir{"dialtor-tool"};
    // The first case is a command the tool does not know. The second is a known command without
    // the menu text that has to follow it, such as the "8" in the upload test.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"upload-everything"},
                                                 std::vector<std::string>{"upload-nsf-choice"}}) {
        std::vector<std::string> all = {DIALTOR_TOOL};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Exit status 2 stands for bad usage and is reached here without a --settings option.
        // args[0] tells which of the two cases failed.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args[0];
    }
}

} // namespace
