// The main dialog running a real session: the session library linked in,
// against the fake modem and the fake QNX host. With CORVLINK_SHOTS naming a
// folder (and a real X display) the dialogs are also captured there with
// xwd while they show, for a person to look at.
#include "bbs/qnx/LinkedExports.h"
#include "comm_setup_dlg_view.h"
#include "commfront/comm_worker.h"
#include "front_end_dlg_view.h"
#include "platform/process/process.h"
#include "testsupport/bbs/qnx_host.h"
#include "testsupport/common/peer_wait.h"
#include "testsupport/common/qt_app.h"
#include "testsupport/common/temp_dir.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using testsupport::common::PumpUntil;

using platform::prompt::ScriptedPrompter;
using testsupport::common::TempDir;
using testsupport::fakemodem::FakeModem;

// Captures `widget`'s window when CORVLINK_SHOTS names a folder.
void Shoot(QWidget& widget, const std::string& name) {
    // An unset variable and an empty one both skip the capture, so an ordinary run never starts
    // xwd.
    const char* folder = std::getenv("CORVLINK_SHOTS");
    if (!folder || !*folder) return;
    // The window has to be painted before xwd reads it. Each round handles pending events for at
    // most 20 ms, so the ten rounds add no more than about 200 ms.
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // The result is not looked at: a missing xwd or a failed capture leaves the test's outcome
    // alone.
    platform::process::RunProgramAndWait({"xwd", "-id", std::to_string(widget.winId()), "-out",
                                          std::string(folder) + "/" + name + ".xwd"});
}

// A modem list without hardware behind it. Every call succeeds, so only `entries` decides what the
// setup dialog offers.
struct Modems : corvix::CommunicationModems {
    std::vector<std::string> entries;
    bool Initialize() override { return true; }
    std::vector<std::string> List() override { return entries; }
    bool Configure(size_t) override { return true; }
    void Shutdown() override {}
};

// Plays one full upload per pass through the real worker and checks the dialog during and after
// it. Both passes use the same script, so what differs in the log box comes from `showLog` alone.
TEST(FrontEndDlgLive, ASessionShowsTheHostsTextOnlyWithShowLog) {
    testsupport::common::EnsureQtApp();
    for (bool showLog : {true, false}) {
        SCOPED_TRACE(showLog ? "/SHOWLOG" : "plain");
        // Made anew in each pass, so a file received in the first pass cannot satisfy the size
        // check of the second.
        TempDir received{"corvlink-host"};
        FakeModem modem(testsupport::bbs::QnxHostScript(
                            {"CONNECT 28800"}, R"("receive_dir": ")" + received.path() + "\""),
                        testsupport::bbs::QnxHostSession());
        TempDir practice{"corvlink-practice"};
        practice.Put("Corvlink.ini", "UserID=user1\r\nPassword=secret1\r\nModemType=" +
                                         testsupport::bbs::FakeModemListed(modem) +
                                         "\r\nPhoneNumber=5551212\r\nOutsideTown=0\r\n");
        // Program folder and claims folder both lie inside the temporary folder that the dialog
        // also starts in, so the session finds its files there and leaves nothing behind
        // elsewhere.
        practice.Put("corvix1.ini", "[Setup]\r\nCorvixDir=" + practice.path() +
                                        "\r\nClaimDir=" + practice.path() + "/claims\r\n");
        practice.Put("claims/.keep", "");
        practice.Put("dialtor.ini", testsupport::bbs::FakeModemDialtorIni(modem));
        // The host's copy is checked for the same 200000 bytes at the end of the pass, so the two
        // numbers have to change together.
        practice.Put("a.nsf", std::string(200000, 'c'));
        // Session time twelve times slower: the shortest wait of a step
        // gives the host a minute.
        dialtor::SetDefaultSessionClock(std::make_shared<dialtor::StretchedSessionClock>(12));

        // The view gets this prompter's address and the session lambda refers to `exports`, so
        // both are declared before the view and outlive it.
        ScriptedPrompter prompter;
        const dialtor::DialtorExports exports = dialtor::LinkedDialtorExports();
        corvlink::app::CFrontEndDlgView view(
            practice.path(), showLog,
            [&exports](const corvlink::WorkerContext& c) {
                return corvlink::CommWorkerThread(c, exports);
            },
            &prompter);
        view.show();
        view.ConnectButton()->click();
        // The second condition ends the wait when a session stops before it uploads. The button
        // checks below then fail at once, because Connect is enabled again, instead of the wait
        // running to its limit.
        ASSERT_TRUE(PumpUntil([&]() {
            return view.StatusLine()->text().startsWith("Uploading") ||
                   !view.Model().SessionRunning();
        }));
        if (showLog) Shoot(view, "main-dialog-session");
        EXPECT_FALSE(view.ConnectButton()->isEnabled());
        EXPECT_FALSE(view.ExitButton()->isEnabled());
        EXPECT_TRUE(view.AbortButton()->isEnabled());

        ASSERT_TRUE(PumpUntil([&]() { return !view.Model().SessionRunning(); }));
        // One box is expected for the whole session. The compared text stops after "0 hours "
        // because the rest of the duration varies from run to run.
        ASSERT_EQ(prompter.Texts().size(), 1u);
        EXPECT_TRUE(prompter.Texts()[0].starts_with(
            "End of connection. No reports were waiting, 1 claim file(s)  was(were) sent to "
            "Corvix BBS.\nYou were connected 0 hours "))
            << prompter.Texts()[0];
        EXPECT_EQ(view.StatusLine()->text(), "");
        EXPECT_TRUE(view.ConnectButton()->isEnabled());
        EXPECT_FALSE(view.AbortButton()->isEnabled());
        // The log box exists in both modes. Without "/SHOWLOG" it simply stays empty.
        const QString log = view.LogBox()->toPlainText();
        if (showLog) {
            EXPECT_TRUE(log.contains("Goodbye")) << log.toStdString();
        } else {
            EXPECT_TRUE(log.isEmpty()) << log.toStdString();
        }
        // This counts most in the pass with the log, where the host's dialogue fills the box: the
        // password from Corvlink.ini must not turn up in it.
        EXPECT_FALSE(log.contains("secret1"));
        EXPECT_EQ(received.Read("a.nsf").size(), 200000u);
        if (showLog) Shoot(view, "main-dialog-after");
        // Takes the stretched clock of this pass back out, so that it is not left in place for a
        // later test.
        dialtor::SetDefaultSessionClock(nullptr);
    }
}

// Fills the model by hand instead of from files, shows the dialog for a capture, then checks that
// OK refuses an incomplete form.
TEST(FrontEndDlgLive, TheSetupDialogAsTheUserSeesIt) {
    testsupport::common::EnsureQtApp();
    Modems modems;
    modems.entries = {"Test Modem (on /dev/ttyUSB0)", "Other Modem (on /dev/ttyS0)"};
    ScriptedPrompter prompter;
    corvlink::CCommSetupDlg model(modems, prompter);
    model.userId = "user1";
    model.password = "secret1";
    // Has to equal an entry of the modem list to the letter, as the dialog picks its selection by
    // this text. It matches the first entry, hence index 0 below.
    model.modem = "Test Modem (on /dev/ttyUSB0)";
    model.extension = "9";
    model.redialAttempts = "2";
    model.redialWait = "30";
    model.programDirectory = "/srv/practice/";
    model.claimsDirectory = "/srv/practice/claims/";
    corvlink::app::CCommSetupDlgView view(model);
    view.show();
    EXPECT_EQ(view.ModemList()->currentIndex(), 0);
    Shoot(view, "setup-dialog");
    // With the claims folder blank OK has to keep the dialog open, even though a modem is selected
    // and the program folder is filled in.
    view.ClaimsDirectoryField()->clear();
    view.OkButton()->click();
    EXPECT_TRUE(view.isVisible());
}

} // namespace
