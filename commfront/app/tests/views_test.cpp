// The front end's two dialogs offscreen: the Communication Setup dialog over
// a fake modem list, and the main dialog over a session that the test plays.
#include "comm_setup_dlg_view.h"
#include "front_end_dlg_view.h"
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
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>

namespace {

using testsupport::common::PumpUntil;

using platform::prompt::Answer;
using platform::prompt::Buttons;
using platform::prompt::Icon;
using platform::prompt::ScriptedPrompter;
using testsupport::common::TempDir;

// A modem list whose answers the test chooses. It counts the calls of Initialize and records each
// index given to Configure, also when the call is set to fail, so a test can tell "not tried" from
// "tried and refused".
struct FakeModems : corvix::CommunicationModems {
    std::vector<std::string> entries;
    bool initializes = true;
    bool configures = true;
    std::vector<size_t> configured;
    int initialized = 0;
    bool Initialize() override {
        ++initialized;
        return initializes;
    }
    std::vector<std::string> List() override { return entries; }
    bool Configure(size_t index) override {
        configured.push_back(index);
        return configures;
    }
    void Shutdown() override {}
};

// ---- Communication Setup dialog ----------------------------------------------------

TEST(CommSetupDlgView, SelectsTheStoredModemAndHidesThePortControls) {
    // Qt widgets cannot be built without an application object, so this comes before any view.
    testsupport::common::EnsureQtApp();
    FakeModems modems;
    modems.entries = {"Alpha (on /dev/ttyS0)", "Beta (on /dev/ttyUSB0)"};
    ScriptedPrompter prompter;
    corvlink::CCommSetupDlg model(modems, prompter);
    model.modem = "Beta (on /dev/ttyUSB0)";
    model.password = "pw";
    corvlink::app::CCommSetupDlgView view(model);
    // The caption shows the template's title without its mnemonic mark.
    EXPECT_EQ(view.windowTitle(), "Communication Setup");
    // "Beta" is the second entry, so the stored text leads to index 1 and not to the first entry
    // by default.
    EXPECT_EQ(view.ModemList()->currentIndex(), 1);
    EXPECT_EQ(view.ModemLabel()->text(), "&Dial Using:");
    // The controls still exist and can be reached through the view. They are only hidden, and the
    // port list has no entries.
    EXPECT_TRUE(view.ComPortList()->isHidden());
    EXPECT_TRUE(view.BaudRateList()->isHidden());
    EXPECT_TRUE(view.ExtraSettingsField()->isHidden());
    EXPECT_EQ(view.ComPortList()->count(), 0);
    EXPECT_EQ(view.PasswordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(view.RedialAttemptsField()->maxLength(), 4);

    // A stored modem that is no longer listed is forgotten.
    corvlink::CCommSetupDlg gone(modems, prompter);
    // Building the view over a model with an unlisted modem changes the model too: `modem` becomes
    // empty, nothing is selected and no box appears.
    gone.modem = "Gamma (on /dev/ttyS1)";
    corvlink::app::CCommSetupDlgView goneView(gone);
    EXPECT_EQ(goneView.ModemList()->currentIndex(), -1);
    EXPECT_EQ(gone.modem, "");
    EXPECT_TRUE(prompter.History().empty());
}

// Each row fills the dialog, presses OK and compares the boxes shown and whether the dialog
// closed. A refused OK shows exactly one box, the one for the first check that fails.
TEST(CommSetupDlgView, OkChecksLengthsThenFoldersThenTheModem) {
    testsupport::common::EnsureQtApp();
    FakeModems modems;
    modems.entries = {"Alpha (on /dev/ttyS0)"};
    const std::string folders =
        "You need to enter a <Program Directory> and a <Claims Directory> to be able to send!";
    const std::string noModem =
        "You need to select a modem in the <Dial Using> list to be able to send!";
    // `modem` is the index to select, with -1 for none, and `boxes` holds the expected texts in
    // order.
    struct Case {
        const char* name;
        std::string program, claims, attempts;
        int modem;
        std::vector<std::string> boxes;
        bool closes;
    };
    // The third row lacks both the program folder and a modem, yet expects only the folder text,
    // which pins the folder check ahead of the modem check. Its "\xA0" is a Latin-1 no-break space
    // and has to count as blank, just like the two spaces in the second row.
    const Case cases[] = {
        {"five characters", "/p", "/c", "12345", 0, {"Enter no more than 4 characters."}, false},
        {"blank claims folder", "/p", "  ", "2", 0, {folders}, false},
        {"blank program folder", "\xA0", "/c", "2", -1, {folders}, false},
        {"no modem", "/p", "/c", "2", -1, {noModem}, false},
        {"complete", "/p", "/c", "2", 0, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompter prompter;
        corvlink::CCommSetupDlg model(modems, prompter);
        corvlink::app::CCommSetupDlgView view(model);
        view.show();
        // Latin-1 is needed for the lone byte A0. Read as UTF-8 it would be invalid and become a
        // replacement character, which is not blank.
        view.ProgramDirectoryField()->setText(QString::fromLatin1(c.program.c_str()));
        view.ClaimsDirectoryField()->setText(QString::fromLatin1(c.claims.c_str()));
        // The edit refuses typing past four characters; a text set from
        // outside still meets the model's own check.
        view.RedialAttemptsField()->setMaxLength(32767);
        view.RedialAttemptsField()->setText(QString::fromStdString(c.attempts));
        view.ModemList()->setCurrentIndex(c.modem);
        view.OkButton()->click();
        EXPECT_EQ(prompter.Texts(), c.boxes);
        // A dialog that was never accepted has the result Rejected, so this holds for the refused
        // rows as well, where the dialog is still open.
        EXPECT_EQ(view.result() == QDialog::Accepted, c.closes);
        EXPECT_EQ(view.isVisible(), !c.closes);
    }
}

TEST(CommSetupDlgView, SetupSelectedModemOpensTheSelectedEntry) {
    testsupport::common::EnsureQtApp();
    FakeModems modems;
    modems.entries = {"Alpha (on /dev/ttyS0)", "Beta (on /dev/ttyUSB0)"};
    ScriptedPrompter prompter;
    corvlink::CCommSetupDlg model(modems, prompter);
    corvlink::app::CCommSetupDlgView view(model);
    // Taken after the view is built, because filling the list may already have called Initialize.
    // The comparison below then covers the click alone.
    const int listings = modems.initialized;

    view.SetupModemButton()->click(); // nothing selected
    EXPECT_EQ(modems.initialized, listings);
    ASSERT_EQ(prompter.History().size(), 1u);
    EXPECT_EQ(prompter.History()[0].text,
              "You need to select to modem in order to be able to set it up");
    EXPECT_EQ(prompter.History()[0].icon, Icon::Information);

    // Listing still works here and only Configure fails. The fake records the index before it
    // answers, so `configured` shows that the selected entry was asked for: 1, the second one.
    view.ModemList()->setCurrentIndex(1);
    modems.configures = false;
    view.SetupModemButton()->click();
    EXPECT_EQ(modems.configured, std::vector<size_t>{1});
    ASSERT_EQ(prompter.History().size(), 2u);
    EXPECT_EQ(prompter.History()[1].text,
              "A TAPI error occurred: Could not display modem setup! Please close all other "
              "programs that are using the modem and try again.");

    // `configures` is still false, so both calls would fail now. The different text shows that a
    // failing Initialize is reported first.
    modems.initializes = false;
    view.SetupModemButton()->click();
    ASSERT_EQ(prompter.History().size(), 3u);
    EXPECT_EQ(prompter.History()[2].icon, Icon::Error);
    EXPECT_EQ(prompter.History()[2].text,
              "Could not use modem. Please close all other programs that are using the modem, "
              "or try different settings of the port speed (baud rate) of your modem.");
}

// ---- main dialog -------------------------------------------------------------------

// A session the test plays on the worker thread: it writes to the dialog's
// windows, then waits until the abort flag is set (or it is released). With
// `refuseAbort` it plays the user answering No to the library's abort
// question: the flag goes back to 0 and the session goes on.
struct PlayedSession {
    // Atomic because the test's thread and the worker thread both use them while the session runs.
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<bool> refuseAbort{false};
    std::atomic<bool> refused{false};
    std::atomic<int> runs{0};
    std::string logText = "host text";

    // The runner keeps a pointer to this object, so the object has to outlive the worker that runs
    // it.
    corvlink::CFrontEndDlg::SessionRunner Runner() {
        return [this](const corvlink::WorkerContext& c) {
            ++runs;
            // The session's abort flag is pointed at the dialog's own flag, so an abort from the
            // dialog is what the loop below sees. The pointer is set before `workerRunning`
            // announces the session and is cleared first at the end.
            c.flags->sessionAbortFlag = &c.flags->abortFlag;
            c.flags->workerRunning = 1;
            c.statusLine->SetWindowText("Connecting");
            // The log window may be null, so it is tested before use. The status line is expected
            // in each run.
            if (c.logWindow) c.logWindow->SetWindowText(logText);
            // Set after both texts were written. A test that sees it knows the worker has got this
            // far, but still has to pump events until the texts show.
            started = true;
            // Looks at the flags every 5 ms. It ends by `release`, or by the abort flag when
            // `refuseAbort` is off.
            while (!release) {
                if (c.flags->abortFlag.load() != 0) {
                    if (!refuseAbort) break;
                    // The flag is put back before `refused` is set, so a test that sees `refused`
                    // knows that the abort request has already been withdrawn.
                    c.flags->abortFlag = 0;
                    refused = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            c.flags->sessionAbortFlag = nullptr;
            c.flags->workerRunning = 0;
            return 0;
        };
    }
};

// All that a main dialog needs in a test: its folders, scripted answers, modems and the played
// session. The view refers to these members, so a test declares the MainDialog first and the view
// after it, and the view is destroyed first.
struct MainDialog {
    TempDir start;
    TempDir program;
    ScriptedPrompter prompter;
    FakeModems modems;
    PlayedSession session;
    std::vector<std::string> started;

    // With `withFolders` false no corvix1.ini is written, so the dialog starts without a program
    // folder or claims folder.
    explicit MainDialog(bool withFolders = true) {
        testsupport::common::EnsureQtApp();
        if (withFolders)
            start.Put("corvix1.ini", "[Setup]\r\nClaimDir=" + program.path() +
                                         "/claims\r\nCorvixDir=" + program.path() + "\r\n");
        // SetupSavesBothFilesOnOk compares the saved file with these values, so a change here has
        // to be carried over there.
        start.Put("Corvlink.ini", "UserID=u\r\nPassword=p\r\nOutsideTown=1\r\nClientName=Dr X\r\n"
                                  "ModemType=Alpha (on /dev/ttyS0)\r\n");
        // The same text as ModemType above, otherwise the setup dialog would find no stored modem
        // and drop it.
        modems.entries = {"Alpha (on /dev/ttyS0)"};
    }
    std::unique_ptr<corvlink::app::CFrontEndDlgView>
    Open(bool showLog, corvlink::CFrontEndDlg::SetupRunner runSetup = {}) {
        // The program starter only notes the path and reports success, so no received program is
        // really run.
        auto view = std::make_unique<corvlink::app::CFrontEndDlgView>(
            start.path(), showLog, session.Runner(), &prompter,
            [this](const std::string& path) {
                started.push_back(path);
                return true;
            },
            std::move(runSetup), &modems);
        view->show();
        return view;
    }
};

// The order is Connect, Abort, Setup, Help, Exit. One comparison then covers the whole row: {true,
// false, true, false, true} is the idle state and {false, true, true, false, false} a running
// session.
std::vector<bool> States(const corvlink::app::CFrontEndDlgView& v) {
    return {v.ConnectButton()->isEnabled(), v.AbortButton()->isEnabled(),
            v.SetupButton()->isEnabled(), v.HelpButton()->isEnabled(), v.ExitButton()->isEnabled()};
}

TEST(FrontEndDlgView, ButtonsFollowTheSessionAndTheLogBoxNeedsShowLog) {
    for (bool showLog : {false, true}) {
        SCOPED_TRACE(showLog ? "/SHOWLOG" : "plain");
        MainDialog d;
        auto view = d.Open(showLog);
        EXPECT_EQ(view->windowTitle(), "Corvlink");
        EXPECT_TRUE(view->ConnectButton()->isDefault());
        EXPECT_EQ(States(*view), (std::vector<bool>{true, false, true, false, true}));

        view->ConnectButton()->click();
        // Checked right after the click without pumping events, so the buttons have to change
        // within the click itself. Setup stays usable during a session, and Help is off in both
        // states.
        EXPECT_EQ(States(*view), (std::vector<bool>{false, true, true, false, false}));
        ASSERT_TRUE(PumpUntil([&]() { return d.session.started.load(); }));
        // `started` comes straight from the worker, while the text on the label needs this
        // thread's event loop, so it gets a wait of its own.
        ASSERT_TRUE(PumpUntil([&]() { return view->StatusLine()->text() == "Connecting"; }));
        EXPECT_EQ(view->LogBox()->toPlainText(), showLog ? "host text" : "");

        // Ends the played session without an abort, the way a finished transfer would. The buttons
        // have to return to the idle state.
        d.session.release = true;
        ASSERT_TRUE(PumpUntil([&]() { return !view->Model().SessionRunning(); }));
        EXPECT_EQ(States(*view), (std::vector<bool>{true, false, true, false, true}));
    }
}

TEST(FrontEndDlgView, ConnectWithoutFoldersAsksForThem) {
    MainDialog d(false);
    auto view = d.Open(false);
    view->ConnectButton()->click();
    EXPECT_EQ(d.prompter.Texts(),
              std::vector<std::string>{"You need to enter an <Corvix Program Directory> and a "
                                       "<Claims Directory> in the setup dialog box to be able to "
                                       "send!"});
    // The refusal has to come before a worker is started, not from within the session.
    EXPECT_EQ(d.session.runs.load(), 0);
    EXPECT_EQ(States(*view), (std::vector<bool>{true, false, true, false, true}));
}

TEST(FrontEndDlgView, AbortShowsItsTextUntilTheWorkerHasEnded) {
    MainDialog d;
    auto view = d.Open(false);
    view->ConnectButton()->click();
    // Waits for the text and not just for `started`: "Connecting" has to be on the line already,
    // or it could arrive late and replace the abort text checked below.
    ASSERT_TRUE(PumpUntil([&]() { return view->StatusLine()->text() == "Connecting"; }));
    // The user answers No: the session goes on, and so does the wait.
    d.session.refuseAbort = true;
    // `refuseAbort` is set before this click. Were it set after, the worker could see the flag
    // first and end the session.
    view->AbortButton()->click();
    EXPECT_EQ(view->StatusLine()->text(), "Aborting connection...");
    EXPECT_TRUE(view->Model().Aborting());
    ASSERT_TRUE(PumpUntil([&]() { return d.session.refused.load(); }));
    // Lets events that are already waiting take effect, so the checks below would notice a refusal
    // that wrongly reset the buttons or the text.
    QApplication::processEvents();
    EXPECT_TRUE(view->Model().SessionRunning());
    EXPECT_EQ(States(*view), (std::vector<bool>{false, true, true, false, false}));
    EXPECT_EQ(view->StatusLine()->text(), "Aborting connection...");

    // The abort was refused, so the session needs this to end. Only then may the abort text go
    // away.
    d.session.release = true;
    ASSERT_TRUE(PumpUntil([&]() { return !view->Model().SessionRunning(); }));
    EXPECT_EQ(view->StatusLine()->text(), "");
    EXPECT_EQ(States(*view), (std::vector<bool>{true, false, true, false, true}));
}

TEST(FrontEndDlgView, ClosingDuringASessionAbortsAndWaits) {
    MainDialog d;
    auto view = d.Open(false);
    view->ConnectButton()->click();
    ASSERT_TRUE(PumpUntil([&]() { return d.session.started.load(); }));
    // The close has to be put off while the worker runs: the dialog stays visible, remembers the
    // wish and asks the session to abort.
    view->close(); // the close box
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->Model().CloseWhenDone());
    EXPECT_EQ(view->StatusLine()->text(), "Aborting connection...");
    // `release` is never set here. The played session ends because it sees the abort flag, and the
    // dialog then closes without another click.
    ASSERT_TRUE(PumpUntil([&]() { return !view->isVisible(); }));
    EXPECT_FALSE(view->Model().SessionRunning());
}

TEST(FrontEndDlgView, SetupSavesBothFilesOnOk) {
    MainDialog d;
    TempDir newProgram;
    // Stands in for the user at the setup dialog. It is not run modally: the fields are set, OK is
    // clicked, and the returned value tells the main dialog whether to save.
    auto view = d.Open(false, [&](corvlink::CCommSetupDlg& model) {
        corvlink::app::CCommSetupDlgView setup(model, nullptr);
        EXPECT_EQ(setup.ModemList()->currentIndex(), 0);
        EXPECT_EQ(setup.UserIdField()->text(), "u");
        setup.ProgramDirectoryField()->setText(QString::fromStdString(newProgram.path()));
        // Only the leading digits count, so "45x" is saved as RedialWait=45.
        setup.RedialWaitField()->setText("45x");
        setup.OkButton()->click();
        return setup.result() == QDialog::Accepted;
    });
    view->SetupButton()->click();
    const std::string ini = d.start.Read("Corvlink.ini");
    // The start file had ClientName=Dr X and OutsideTown=1. After saving the name is empty while
    // OutsideTown keeps its 1. The leading line break in the search makes sure that a whole key is
    // matched.
    EXPECT_NE(ini.find("\r\nClientName=\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\r\nOutsideTown=1\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\r\nRedialWait=45\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("BaudRate=\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\r\nComPort=\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\r\nModemType=Alpha (on /dev/ttyS0)\r\n"), std::string::npos) << ini;
    // The file goes to the program folder just entered, not to the one the dialog was opened with.
    EXPECT_TRUE(newProgram.Has("corvix1.ini"));
    EXPECT_NE(newProgram.Read("corvix1.ini").find("CorvixDir=" + newProgram.path() + "\r\n"),
              std::string::npos);
}

// Each row marks a program as received, leaves through Exit, and checks whether the user was asked
// and whether the program was started.
TEST(FrontEndDlgView, AReceivedProgramRunsOnlyWhenTheUserSaysSo) {
    struct Case {
        const char* name;
        bool upgrade;
        const char* file;
        std::vector<Answer> answers;
        bool asked;
        bool starts;
    };
    // In the last row the flag is set but there is no such file: no question may appear and
    // nothing may start, although a Yes is planned. The patch row takes the other flag and another
    // file name.
    const Case cases[] = {
        {"upgrade, yes", true, "upgrade", {Answer::Yes}, true, true},
        {"upgrade, no", true, "upgrade", {Answer::No}, true, false},
        {"patch, yes", false, "patch.cvx", {Answer::Yes}, true, true},
        {"upgrade missing", true, nullptr, {Answer::Yes}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainDialog d;
        if (c.file) d.program.Put(c.file, "#!/bin/sh\n");
        // Planned before Exit is clicked, because the question is asked and answered within that
        // click.
        for (Answer a : c.answers)
            d.prompter.Plan(a);
        auto view = d.Open(false);
        (c.upgrade ? view->Model().Flags().upgradeReceived : view->Model().Flags().patchReceived) =
            1;
        view->ExitButton()->click();
        EXPECT_FALSE(view->isVisible());
        ASSERT_EQ(d.prompter.History().size(), c.asked ? 1u : 0u);
        // The row without a file falls back to "upgrade" here. Its path is not compared with
        // anything, as that row expects neither a question nor a start.
        const std::string path = d.program.path() + "/" + (c.file ? c.file : "upgrade");
        if (c.asked) {
            EXPECT_NE(d.prompter.History()[0].text.find(path), std::string::npos);
            EXPECT_EQ(d.prompter.History()[0].buttons, Buttons::YesNo);
        }
        EXPECT_EQ(d.started,
                  c.starts ? std::vector<std::string>{path} : std::vector<std::string>{});
    }
}

} // namespace
