// The front end's worker, run by corvlink-session with the session library
// linked in, against the fake modem and the fake QNX host: a whole session
// with its summary, an upgrade, and the user's aborts.
#include "testsupport/bbs/qnx_host.h"
#include "testsupport/common/run_program.h"
#include "testsupport/common/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::Contains;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::fakemodem::FakeModem;

// A practice folder: both settings files, dialtor.ini for the fake modem,
// and the claims folder. The program directory is the folder itself.
struct Practice {
    explicit Practice(FakeModem& modem) {
        dir.Put("Corvlink.ini", "UserID=user1\r\nPassword=secret1\r\nModemType=" +
                                    testsupport::bbs::FakeModemListed(modem) +
                                    "\r\nPhoneNumber=5551212\r\nOutsideTown=0\r\n");
        dir.Put("corvix1.ini", "[Setup]\r\nCorvixDir=" + dir.path() + "\r\nClaimDir=" + dir.path() +
                                   "/claims\r\n");
        dir.Put("claims/.keep", "");
        dir.Put("dialtor.ini", testsupport::bbs::FakeModemDialtorIni(modem));
    }
    // Session time twelve times slower than real time: the shortest wait
    // of a session's steps gives the host a minute.
    std::string Run(std::vector<std::string> args = {}) {
        std::vector<std::string> argv = {"/usr/bin/env",        "-C",        dir.path(),
                                         CORVLINK_SESSION_TOOL, "--stretch", "12"};
        argv.insert(argv.end(), args.begin(), args.end());
        testsupport::common::ProgramOutcome r = testsupport::common::RunProgram(argv);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }
    testsupport::common::TempDir dir{"corvlink-session"};
};

std::string HostKeys(const testsupport::common::TempDir& received, const std::string& more = "") {
    return R"("receive_dir": ")" + received.path() + "\"" + (more.empty() ? "" : ", " + more);
}

TEST(CorvlinkSession, ClaimsAndStatementsEndWithTheSummary) {
    testsupport::common::TempDir received{"corvlink-host"};
    FakeModem modem(testsupport::bbs::QnxHostScript({"CONNECT 28800"}, HostKeys(received)),
                    testsupport::bbs::QnxHostSession());
    Practice p(modem);
    for (const char* name : {"a.nsf", "b.nsf", "c.nsf"})
        p.dir.Put(name, std::string("claims of ") + name);
    for (const char* name : {"s1.ldr", "s2.ldr"})
        p.dir.Put(name, std::string("statements of ") + name);
    const std::string out = p.Run();
    EXPECT_THAT(out, HasSubstr("BOX Corvlink: End of connection. No reports were waiting, 3 claim "
                               "file(s)  and 2 patient statements(s)  was(were) sent to Corvix "
                               "BBS.\nYou were connected 0 hours "))
        << out;
    EXPECT_THAT(out, ContainsRegex("\nYou were connected 0 hours [0-9]+ minutes [0-9]+ "
                                   "seconds\\.\nStatusLine: \nFlags: upgrade=0 patch=0\nExit 0\n"));
    EXPECT_EQ(received.Read("a.nsf"), "claims of a.nsf");
    EXPECT_EQ(received.Read("s2.ldr"), "statements of s2.ldr");
    EXPECT_FALSE(p.dir.Has("a.nsf"));
    EXPECT_THAT(out, Not(HasSubstr("secret1")));
    EXPECT_THAT(testsupport::bbs::HostTranscript(modem), Contains("q"));
}

// A host whose receiver keeps the files it already holds (rz -p) skips a
// claim file of a name used on an earlier day (upload names come from the
// date and a count): it was not delivered, so the practice keeps it, nothing
// counts it as sent, and the user is told the upload failed.
TEST(CorvlinkSession, AClaimFileTheHostSkipsIsKeptAndTheFailureShown) {
    testsupport::common::TempDir received{"corvlink-host"};
    received.Put("a.nsf", "an earlier day's claims");
    FakeModem modem(testsupport::bbs::QnxHostScript({"CONNECT 28800"},
                                                    HostKeys(received, R"("protect": true)")),
                    testsupport::bbs::QnxHostSession());
    Practice p(modem);
    p.dir.Put("a.nsf", "today's claims");
    const std::string out = p.Run();
    EXPECT_THAT(out, HasSubstr("BOX Communication Error: Sent no file in ZModem Transfer!\n"))
        << out;
    EXPECT_THAT(out, HasSubstr("BOX Corvlink: ERROR: Couldn't upload files (Sent no file in "
                               "ZModem Transfer!"));
    EXPECT_THAT(out, Not(HasSubstr("BOX Corvlink: End of connection")));
    EXPECT_THAT(out, Not(HasSubstr("1 claim file(s)")));
    EXPECT_EQ(p.dir.Read("a.nsf"), "today's claims");
    EXPECT_EQ(received.Read("a.nsf"), "an earlier day's claims");
    // The session still ends at the host's menu with its goodbye.
    EXPECT_THAT(testsupport::bbs::HostTranscript(modem), Contains("q"));
}

TEST(CorvlinkSession, AReceivedUpgradeAddsItsTwoLines) {
    testsupport::common::TempDir received{"corvlink-host"};
    testsupport::common::TempDir outgoing{"corvlink-out"};
    outgoing.Put("corvix.fup", "new program");
    FakeModem modem(
        testsupport::bbs::QnxHostScript(
            {"CONNECT 28800"},
            HostKeys(received, R"("upgrade_files": [")" + (outgoing / "corvix.fup") + "\"]")),
        testsupport::bbs::QnxHostSession());
    Practice p(modem);
    const std::string out = p.Run();
    EXPECT_THAT(out, HasSubstr("BBS.\n\n**** You have received an upgrade! ****\n\n**** The "
                               "upgrade will run automatically when you exit this "
                               "program.****\n\nYou were connected"))
        << out;
    EXPECT_THAT(out, HasSubstr("Flags: upgrade=1 patch=0\n"));
    EXPECT_EQ(p.dir.Read("corvix.fup"), "new program");
}

TEST(CorvlinkSession, AbortWhileDiallingEndsTheConnection) {
    FakeModem modem(testsupport::bbs::QnxHostScript(), testsupport::bbs::QnxHostSession());
    Practice p(modem);
    const std::string out = p.Run({"--abort-on", "Dialing"});
    EXPECT_THAT(out, HasSubstr("BOX Corvlink: Transfer Aborted during connection. No files were "
                               "sent, and no reports were received. \n"))
        << out;
    EXPECT_THAT(out, HasSubstr("Exit 0\n"));
    EXPECT_THAT(testsupport::bbs::HostTranscript(modem), Not(Contains("q")));
}

TEST(CorvlinkSession, AbortInATransferAnsweredNoGoesOnAndYesEndsAtOnce) {
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "yes" : "no");
        testsupport::common::TempDir received{"corvlink-host"};
        FakeModem modem(testsupport::bbs::QnxHostScript({"CONNECT 28800"}, HostKeys(received)),
                        testsupport::bbs::QnxHostSession());
        Practice p(modem);
        p.dir.Put("a.nsf", std::string(1 << 20, 'c'));
        const std::string out =
            p.Run({"--abort-on", "sending", "--answer", confirm ? "yes" : "no"});
        const std::vector<std::string> transcript = testsupport::bbs::HostTranscript(modem);
        if (confirm) {
            // No further entry point: no statistics, no upgrade, no hang-up
            // dialogue, and no box after the question.
            EXPECT_THAT(out, Not(HasSubstr("BOX Corvlink:"))) << out;
            EXPECT_THAT(transcript, Not(Contains("3")));
            EXPECT_THAT(transcript, Not(Contains("q")));
            EXPECT_THAT(out, HasSubstr("Exit 0\n"));
        } else {
            EXPECT_THAT(out, HasSubstr("BOX Corvlink: End of connection.")) << out;
            EXPECT_THAT(transcript, Contains("3"));
            EXPECT_THAT(transcript, Contains("q"));
        }
    }
}

} // namespace
