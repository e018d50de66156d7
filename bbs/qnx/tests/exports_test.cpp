// The entry points: the frame that lets nothing escape, the steps without a
// session, and a whole session (install, call and log in, hang up) against
// the fake modem and the fake QNX host.
#include "Session.h"
#include "bbs/qnx/Dialtor.h"
#include "testsupport/bbs/qnx_host.h"
#include "testsupport/common/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using dialtor::CommParams;
using ::testing::ElementsAre;
using testsupport::bbs::RecordingOwner;
using testsupport::bbs::RecordingWindow;
using testsupport::fakemodem::FakeModem;

// The step throws EndThreadRequest while the flag is at 2. The frame has to swallow the exception
// and also move the flag on to 3, so both the result and the flag are checked.
TEST(ExportFrame, ConfirmedAbortGivesZeroWithTheFlagAtThree) {
    CommParams p;
    std::atomic<int> abort{2};
    p.AbortFlag = &abort;
    EXPECT_EQ(dialtor::RunExportStep(&p, [&]() -> int { throw dialtor::EndThreadRequest(1); }), 0);
    EXPECT_EQ(abort, 3);
}

// One throw derives from std::exception, one is a plain int and one is bad_alloc, so a handler for
// std::exception alone would let 42 escape. The flag starts at 0 and must stay there, because none
// of these is an abort.
TEST(ExportFrame, AnyOtherExceptionGivesZero) {
    CommParams p;
    std::atomic<int> abort{0};
    p.AbortFlag = &abort;
    EXPECT_EQ(dialtor::RunExportStep(&p, []() -> int { throw std::runtime_error("x"); }), 0);
    EXPECT_EQ(dialtor::RunExportStep(&p, []() -> int { throw 42; }), 0);
    EXPECT_EQ(dialtor::RunExportStep(&p, []() -> int { throw std::bad_alloc(); }), 0);
    EXPECT_EQ(abort, 0);
    // A step that returns normally has its own result passed on, which shows that the zeros above
    // come from the exceptions.
    EXPECT_EQ(dialtor::RunExportStep(&p, []() -> int { return 1; }), 1);
}

// The block with recording windows, the data directory (where dialtor.ini
// names the fake modem) and the session clock for new sessions: fast, unless
// a test runs against a live host.
struct Caller : testsupport::bbs::CallerBlock {
    Caller() {
        params.DataDir = dir.path();
        params.RedialAttempts = 2;
        params.RedialWait = 30;
        // The default applies to sessions created later, so a Caller has to exist before the first
        // install of a test.
        dialtor::SetDefaultSessionClock(std::make_shared<dialtor::FastSessionClock>());
    }
    // Takes the default clock away again, so that the next test does not inherit it.
    ~Caller() { dialtor::SetDefaultSessionClock(nullptr); }
    // Selects `modem` for the sessions, with a stretched clock for a live host.
    void UseLiveHost(FakeModem& modem) {
        // Replaces the fast clock set by the constructor, so this has to run before
        // QnxFindAndInstall creates the session. The ini file and ModemType are both built from
        // the same modem, which keeps the selected name among those the ini lists.
        dialtor::SetDefaultSessionClock(std::make_shared<dialtor::StretchedSessionClock>(2));
        dir.Put("dialtor.ini", testsupport::bbs::FakeModemDialtorIni(modem));
        params.ModemType = testsupport::bbs::FakeModemListed(modem);
    }
    testsupport::common::TempDir dir{"bbs-exports"};
};

TEST(Exports, WithoutASessionEveryStepGivesZeroAndDoesNothing) {
    Caller c;
    // Stops here if an earlier test left its session behind, since the zeros below would then
    // prove nothing.
    ASSERT_EQ(dialtor::SessionObject(), nullptr);
    CommParams* p = &c.params;
    const char* key = "a key of at least 24 characters";
    // The braces run the calls from top to bottom, and the results are compared afterwards, so one
    // wrong result does not keep the remaining steps from being tried.
    const int results[] = {
        QnxCallAndConnect(p),
        QnxCallAndConnectForValidation(p),
        QnxDisconnectAndHangUp(p),
        QnxGetUserList(p),
        QnxSubmitEligibility(p),
        GetUpgrade(p),
        GetUbUpgrade(p),
        GetZavHuxStatus(p),
        UploadNSFFiles(p, key),
        UploadNSFFilesChoice(p, key, "8"),
        UploadZipStatsFile(p, key),
        Upload837Files(p, key),
        UploadNSXFiles(p, key),
        UploadZbkStatsFile(p, key),
        GetReports(p, key),
        Get837Reports(p, key),
    };
    for (int r : results)
        EXPECT_EQ(r, 0);
    EXPECT_EQ(QnxCallAndConnect(nullptr), 0);
    // These three checks cover the whole series of calls: no status text, no message box and no
    // result file.
    EXPECT_TRUE(c.status.Texts().empty());
    EXPECT_TRUE(c.owner.prompter.History().empty());
    EXPECT_FALSE(c.dir.Has("comm.rst"));
}

TEST(Exports, InstallTwiceThenHangUpTwice) {
    FakeModem modem(testsupport::bbs::QnxHostScript(), testsupport::bbs::QnxHostSession());
    Caller c;
    // UseLiveHost is not used here: no call is made, so the fast clock can stay.
    c.dir.Put("dialtor.ini", testsupport::bbs::FakeModemDialtorIni(modem));
    c.params.ModemType = testsupport::bbs::FakeModemListed(modem);
    EXPECT_EQ(QnxFindAndInstall(&c.params), 1);
    dialtor::CQnxModem* first = dialtor::SessionObject();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(c.modemName.GetWindowText(), "Test Modem");
    EXPECT_EQ(c.modemPort.GetWindowText(), modem.DevicePath());
    EXPECT_EQ(QnxFindAndInstall(&c.params), 1);
    EXPECT_NE(dialtor::SessionObject(), nullptr);
    // Never connected: the quit sends nothing and reads nothing for its
    // three seconds (of session time).
    EXPECT_EQ(QnxDisconnectAndHangUp(&c.params), 1);
    EXPECT_EQ(dialtor::SessionObject(), nullptr);
    EXPECT_EQ(c.status.Texts().back(), "End of connection!");
    // The hang-up before this one removed the session, so this is again a step without a session
    // and gives 0.
    EXPECT_EQ(QnxDisconnectAndHangUp(&c.params), 0);
    // rfind with position 0 matches only at the start of the command, so this checks that nothing
    // sent to the modem was a dial command.
    for (const auto& command : modem.Commands())
        EXPECT_EQ(command.rfind("ATD", 0), std::string::npos) << command;
}

TEST(Exports, SecondInstallHangsUpTheFirstCallBeforeSelectingTheModem) {
    FakeModem modem(testsupport::bbs::QnxHostScript(), testsupport::bbs::QnxHostSession());
    Caller c;
    c.UseLiveHost(modem);
    ASSERT_EQ(QnxFindAndInstall(&c.params), 1);
    ASSERT_EQ(QnxCallAndConnect(&c.params), 1);
    // When the second install shows the modem's port, the first call is over.
    std::vector<std::string> eventsAtSelection;
    // Set after the first install, so that it records only the second. The events are copied at
    // the moment the port is shown, so a hang-up that came later could not satisfy the checks. If
    // the port were never shown, the list would stay empty and both checks would fail.
    c.modemPort.onText = [&](const std::string&) { eventsAtSelection = modem.Events(); };
    EXPECT_EQ(QnxFindAndInstall(&c.params), 1);
    EXPECT_THAT(eventsAtSelection, ::testing::Contains("OFFLINE"));
    EXPECT_THAT(eventsAtSelection, ::testing::Contains("RX ATH0"));
    EXPECT_EQ(QnxDisconnectAndHangUp(&c.params), 1);
}

TEST(Exports, FailedInstallKeepsTheSession) {
    FakeModem modem(testsupport::bbs::QnxHostScript(), testsupport::bbs::QnxHostSession());
    Caller c;
    // Records the message box of the failed install, so it has to exist before that call.
    testsupport::bbs::ApplicationBoxes boxes;
    c.dir.Put("dialtor.ini", testsupport::bbs::FakeModemDialtorIni(modem));
    // The ini file describes the fake modem, so this name matches nothing there and the install
    // gives 0.
    c.params.ModemType = "Another Modem (on COM1)";
    EXPECT_EQ(QnxFindAndInstall(&c.params), 0);
    EXPECT_NE(dialtor::SessionObject(), nullptr);
    EXPECT_EQ(boxes.prompter.History().size(), 1u);
    // The session outlives the failed install, so it still takes a hang-up to remove it, and that
    // gives 1.
    EXPECT_EQ(QnxDisconnectAndHangUp(&c.params), 1);
    EXPECT_EQ(dialtor::SessionObject(), nullptr);
}

TEST(Exports, WholeSessionAgainstTheHost) {
    FakeModem modem(testsupport::bbs::QnxHostScript(), testsupport::bbs::QnxHostSession());
    Caller c;
    c.UseLiveHost(modem);
    ASSERT_EQ(QnxFindAndInstall(&c.params), 1);
    ASSERT_EQ(QnxCallAndConnect(&c.params), 1)
        << ::testing::PrintToString(c.owner.prompter.Texts());
    EXPECT_EQ(QnxDisconnectAndHangUp(&c.params), 1);
    // The login name, two empty lines, the user and the password come from the connect step, and
    // the final "q" from the hang-up.
    EXPECT_THAT(testsupport::bbs::HostTranscript(modem),
                ElementsAre("corvix", "", "", "user1", "secret1", "q"));
    EXPECT_TRUE(modem.WaitForEvent("OFFLINE"));
    EXPECT_THAT(c.log.GetWindowText(), ::testing::HasSubstr("Goodbye"));
    // The host did receive the password, as the transcript shows, but the log must not hold it.
    // The "Goodbye" check above makes sure that the log is not simply empty.
    EXPECT_THAT(c.log.GetWindowText(), ::testing::Not(::testing::HasSubstr("secret1")));
    EXPECT_EQ(c.status.Texts().back(), "End of connection!");
}

} // namespace
