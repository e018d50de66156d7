// Selecting the modem and dialling the bulletin board against the fake
// modem: the listed text's name and port, letter case, the dial strings,
// redialling a busy number with its countdown, and aborts.
#include "QnxModem.h"
#include "bbs/TransferMonitor.h"
#include "platform/telephony/dial_in_numbers.h"
#include "testsupport/bbs/qnx_host.h"
#include "testsupport/common/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using dialtor::CommParams;
using dialtor::CQnxModem;
using platform::prompt::Icon;
using ::testing::ElementsAre;
using testsupport::bbs::RecordingOwner;
using testsupport::bbs::RecordingWindow;
using testsupport::fakemodem::FakeModem;

using Block = testsupport::bbs::CallerBlock;
using testsupport::bbs::ApplicationBoxes;

TEST(QnxDialString, ExtensionAndBuiltInNumbers) {
    CQnxModem session;
    struct Case {
        const char* extension;
        const char* number;
        int outsideTown;
        std::string dialled;
    };
    const std::string tollFree(platform::telephony::kBuiltInDialInNumber);
    const std::string local(platform::telephony::kLocalDialInNumber);
    const Case cases[] = {
        {"9", "5551212", 0, "9,,,5551212"},
        {"", "5551212", 1, "5551212"},
        {"9", "", 1, "9,,," + local},
        {"", "", 0, tollFree},
        {"", "", 1, local},
        {"", "", 2, tollFree},
        {"", "", -1, tollFree},
    };
    for (const Case& c : cases) {
        CommParams p;
        p.Extension = c.extension;
        p.PhoneNumber = c.number;
        p.OutsideTown = c.outsideTown;
        EXPECT_EQ(session.DialString(&p), c.dialled)
            << c.extension << "|" << c.number << "|" << c.outsideTown;
    }
    // Both toll-free defaults are the one number of DefaultNumber's default.
    EXPECT_EQ(session.FirstTollFreeNumber(), tollFree);
    EXPECT_EQ(session.SecondTollFreeNumber(), tollFree);
    EXPECT_EQ(session.LocalNumber(), local);
}

TEST(QnxInstallModem, ListedTextGivesNameAndPort) {
    FakeModem modem(FakeModem::DialScript({"CONNECT 28800"}));
    // A device named COM2 (a link to the fake modem) lists as "... (on COM2)".
    testsupport::common::TempDir dir("bbs-install");
    std::filesystem::create_symlink(modem.DevicePath(), dir / "COM2");
    auto settings = testsupport::bbs::FakeModemSettings(modem);
    settings.modems = {{"Standard Modem", "COM2"}};
    ApplicationBoxes boxes;
    Block b;
    CQnxModem session;
    session.LineManager().SetTelephonySettings(settings);
    // The listed text is the device as configured.
    std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    b.params.ModemType = "Standard Modem (on COM2)";
    int result = session.InstallModem(&b.params);
    std::filesystem::current_path(cwd);
    ASSERT_EQ(result, 1) << ::testing::PrintToString(boxes.prompter.Texts());
    EXPECT_EQ(b.modemName.GetWindowText(), "Standard Modem");
    EXPECT_EQ(b.modemPort.GetWindowText(), "COM2");
    EXPECT_TRUE(boxes.prompter.History().empty());
}

TEST(QnxInstallModem, LetterCaseMismatchIsRefused) {
    FakeModem modem(FakeModem::DialScript({"CONNECT 28800"}));
    ApplicationBoxes boxes;
    Block b;
    b.params.ModemNameText = nullptr; // null controls are skipped
    CQnxModem session;
    session.LineManager().SetTelephonySettings(testsupport::bbs::FakeModemSettings(modem));
    b.params.ModemType = "test modem (on " + modem.DevicePath() + ")";
    EXPECT_EQ(session.InstallModem(&b.params), 0);
    ASSERT_EQ(boxes.prompter.History().size(), 1u);
    EXPECT_EQ(boxes.prompter.History()[0].text,
              "The selected modem is invalid. Please check the communication setup and select a "
              "modem from the list.");
    EXPECT_EQ(boxes.prompter.History()[0].icon, Icon::Information);
    EXPECT_TRUE(b.modemPort.Texts().empty());

    b.params.ModemType = testsupport::bbs::FakeModemListed(modem);
    EXPECT_EQ(session.InstallModem(&b.params), 1);
    EXPECT_EQ(b.modemPort.GetWindowText(), modem.DevicePath());
}

// A session with its modem selected, on a fast clock (only the countdown
// spends session time here).
struct DialSession {
    explicit DialSession(const std::vector<std::string>& dialReplies)
        : modem(FakeModem::DialScript(dialReplies)) {
        session.SetClock(clock);
        session.LineManager().SetTelephonySettings(testsupport::bbs::FakeModemSettings(modem));
        b.params.ModemType = testsupport::bbs::FakeModemListed(modem);
        b.params.PhoneNumber = "5551212";
        EXPECT_EQ(session.InstallModem(&b.params), 1);
    }
    int Dials() {
        int n = 0;
        for (const auto& c : modem.Commands())
            n += c.rfind("ATDT", 0) == 0;
        return n;
    }
    FakeModem modem;
    std::shared_ptr<dialtor::FastSessionClock> clock =
        std::make_shared<dialtor::FastSessionClock>();
    ApplicationBoxes boxes;
    Block b;
    CQnxModem session;
};

TEST(QnxDialBbs, BusyTwiceThenConnectRedialsWithACountdown) {
    DialSession d({"BUSY", "BUSY", "CONNECT 28800"});
    d.b.params.Extension = "9";
    d.b.params.RedialAttempts = 2;
    d.b.params.RedialWait = 2;
    ASSERT_EQ(d.session.DialBbs(&d.b.params), 1);
    EXPECT_NE(d.session.SerialPort(), nullptr);
    EXPECT_THAT(d.b.status.Texts(), ElementsAre("Dialing and connecting to BBS...",
                                                "2 seconds before next redial (1 of 2 redials) ...",
                                                "1 seconds before next redial (1 of 2 redials) ...",
                                                "0 seconds before next redial (1 of 2 redials) ...",
                                                "Dialing and connecting to BBS...",
                                                "2 seconds before next redial (2 of 2 redials) ...",
                                                "1 seconds before next redial (2 of 2 redials) ...",
                                                "0 seconds before next redial (2 of 2 redials) ...",
                                                "Dialing and connecting to BBS..."));
    // Three seconds a countdown, counted on the session clock.
    EXPECT_EQ(d.clock->NowMs(), 6000);
    EXPECT_EQ(d.Dials(), 3);
    EXPECT_THAT(d.modem.Commands(), ::testing::Contains("ATDT9,,,5551212"));
    EXPECT_TRUE(d.b.owner.prompter.History().empty());
    EXPECT_TRUE(d.boxes.prompter.History().empty());
    d.session.HangUp();
}

TEST(QnxDialBbs, BusyWithNoRedialsLeftFailsWithTheBusyText) {
    DialSession d({"BUSY"});
    d.b.params.RedialAttempts = 0;
    d.b.params.RedialWait = 30;
    EXPECT_EQ(d.session.DialBbs(&d.b.params), 0);
    EXPECT_EQ(d.Dials(), 1);
    ASSERT_EQ(d.b.owner.prompter.History().size(), 1u);
    EXPECT_THAT(d.b.owner.prompter.History()[0].text, ::testing::StartsWith("Line is "));
    EXPECT_EQ(d.b.owner.prompter.History()[0].caption, "Communication Error");
    EXPECT_EQ(d.clock->NowMs(), 0); // no countdown
    EXPECT_EQ(d.session.SerialPort(), nullptr);
}

TEST(QnxDialBbs, AbortDuringTheCountdownGivesZeroAndNoBox) {
    DialSession d({"BUSY", "CONNECT 28800"});
    d.b.params.RedialAttempts = 2;
    d.b.params.RedialWait = 30;
    d.b.status.onText = [&](const std::string& text) {
        if (text.rfind("28 seconds", 0) == 0) d.b.abort = 1; // the user presses Abort
    };
    EXPECT_EQ(d.session.DialBbs(&d.b.params), 0);
    // Ended within the second that followed the press.
    EXPECT_EQ(d.b.status.Texts().back(), "28 seconds before next redial (1 of 2 redials) ...");
    EXPECT_EQ(d.clock->NowMs(), 3000);
    EXPECT_EQ(d.Dials(), 1);
    EXPECT_TRUE(d.b.owner.prompter.History().empty());
    EXPECT_TRUE(d.boxes.prompter.History().empty());
}

TEST(QnxDialBbs, NoAnswerFailsWithTheLineManagersText) {
    DialSession d({"NO CARRIER"});
    d.b.params.RedialAttempts = 2;
    EXPECT_EQ(d.session.DialBbs(&d.b.params), 0);
    EXPECT_EQ(d.Dials(), 1); // not busy: no redial
    ASSERT_EQ(d.b.owner.prompter.History().size(), 1u);
    EXPECT_FALSE(d.b.owner.prompter.History()[0].text.empty());
    EXPECT_EQ(d.b.owner.prompter.History()[0].caption, "Communication Error");
}

// Abort Transfer pressed as the status says "Dialing": no call is placed at
// all (the modem never gets a dial command), and there is no box: the
// caller says the connection was aborted.
TEST(QnxDialBbs, AnAbortAskedBeforeTheCallIsPlacedPlacesNone) {
    DialSession d({"CONNECT 28800"});
    d.b.status.onText = [&](const std::string& text) {
        if (text == "Dialing and connecting to BBS...") d.b.abort = 1;
    };
    EXPECT_EQ(d.session.DialBbs(&d.b.params), 0);
    EXPECT_EQ(d.Dials(), 0);
    EXPECT_TRUE(d.b.owner.prompter.History().empty());
    EXPECT_TRUE(d.boxes.prompter.History().empty());
    EXPECT_EQ(d.session.SerialPort(), nullptr);
}

// Abort Transfer pressed while the modem is still being set up for the call
// (it has not answered yet): the wait for it ends there, without its time
// running out, and no dial follows.
TEST(QnxDialBbs, AnAbortWhileTheCallIsBeingPlacedEndsTheWaitForTheModem) {
    DialSession d({"CONNECT 28800"});
    d.session.HangUp();
    // The same modem, now silent to the set-up of a call.
    FakeModem silent(R"({"rules": [{"match": "ATE0", "replies": [[]]},
                                   {"match": "ATD", "replies": [["CONNECT 28800"]]}],
                        "default": ["OK"]})");
    CQnxModem session;
    session.SetClock(d.clock);
    session.LineManager().SetTelephonySettings(testsupport::bbs::FakeModemSettings(silent));
    Block b;
    b.params.ModemType = testsupport::bbs::FakeModemListed(silent);
    b.params.PhoneNumber = "5551212";
    ApplicationBoxes boxes;
    ASSERT_EQ(session.InstallModem(&b.params), 1);
    std::thread user([&] {
        // The user presses Abort once the modem has the set-up command.
        if (silent.WaitForEvent("RX ATE0")) b.abort = 1;
    });
    EXPECT_EQ(session.DialBbs(&b.params), 0);
    user.join();
    // Ended by the abort, not by the modem's silence outlasting its limit.
    EXPECT_EQ(session.LineManager().GetLastErrorText(), "Connection aborted while dialing.");
    for (const std::string& c : silent.Commands())
        EXPECT_NE(c.rfind("ATD", 0), 0u) << c;
    EXPECT_TRUE(b.owner.prompter.History().empty());
    EXPECT_TRUE(boxes.prompter.History().empty());
}

} // namespace
