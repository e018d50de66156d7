// The report viewer, its dialogs, the about box and the splash window
// offscreen: bytes through the widget and back, word wrap, the caret's
// position on the status bar, printing with headers and footers to PDF, and
// the splash's idle and input rules on a fixed clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPrinter>
#include <QProcess>
#include <QToolBar>

#include <cstdlib>
#include <string>
#include <vector>

#include "about_splash_view.h"
#include "app_fakes.h"
#include "app_profile.h"
#include "claims/shell/message_pump.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/app_options.h"
#include "hold_for_looking.h"
#include "main_frame_view.h"
#include "platform/fs/fs.h"
#include "platform/profile/profile.h"
#include "platform/sysinfo/sysinfo.h"
#include "qt_app_dialogs.h"
#include "splash_closer.h"
#include "testsupport/claims/shell_fixture.h"
#include "tolvane_app.h"
#include "tolvane_view.h"

namespace corvix::app {
namespace {

using platform::prompt::Answer;

// Both events are sent straight to the widget and are handled before this returns, so a test can
// check the result on its next line. They carry no text, so this suits navigation keys and
// shortcuts, while a text field would get no character from it.
void Key(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Runs the event loop until `done` holds, for at most a minute.
template <typename Done> bool WaitUntil(Done done) {
    // This is a real clock, separate from the fixed one that tests move through now_, so the time
    // limit works even while now_ stands still.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The condition is asked once more after the loop, so one that came true in the last pass
    // still counts even when the minute is up.
    return done();
}

// The main window with the program's viewer and dialogs over recording
// drivers.
class ViewerViewsTest : public testsupport::claims::ShellFixture {
protected:
    // This prepares the profile, the clock and the parts but does not start the application. Tests
    // first put their files in place, and SplashTest adds its splash to parts_, before they call
    // Start.
    void SetUp() override {
        ShellFixture::SetUp();
        Shell().appProfilePath = Path("config/corvix.ini");
        ASSERT_TRUE(CreatePrivateProfile(Shell().appProfilePath));
        // The clock reads now_ on each call, so a test moves the program's time just by changing
        // that member.
        SetMonotonicClock([this] { return now_; });
        parts_.window = &window_;
        parts_.drivers = &drivers_;
        parts_.dialogs = &dialogs_;
        parts_.chooser = &chooser_;
    }
    void TearDown() override {
        // The clock function holds a pointer to this fixture, so it is taken out before the
        // fixture goes away.
        SetMonotonicClock(nullptr);
        ShellFixture::TearDown();
    }
    // Starts the application with its window up.
    void Start(std::string_view line = "-nochk") {
        // The application is built from parts_ as they stand now; later changes to parts_ belong
        // before this call. The window and the dialogs need the application's address, so they are
        // bound after it exists and before InitInstance runs.
        app_ = std::make_unique<CTolvaneApp>(parts_);
        window_.Bind(app_.get());
        dialogs_.Bind(&window_, app_.get(), &chooser_);
        // Menu commands of the view go through the window to the dialogs object, which also
        // answers whether a command is checked. RunCommand in the tests takes the same path from
        // its second half on.
        window_.SetViewCommands([this](int c) { return dialogs_.RunCommand(c); },
                                [this](int c) { return dialogs_.IsChecked(c); });
        // A fatal assertion in a helper leaves only the helper, so after a failure here the
        // calling test still goes on to its next line.
        ASSERT_EQ(app_->InitInstance(line, kShowNormal), StartResult::RunMessageLoop);
    }

    // Milliseconds, as the splash tests use it: adding 2500 means two and a half seconds.
    int64_t now_ = 1000;
    // The order of these members matters. window_ is built with the address of dialogs_, so
    // dialogs_ comes first, and app_ comes last so that it is destroyed before the window, drivers
    // and chooser it was given.
    QtAppDialogs dialogs_;
    MainFrameView window_{&dialogs_};
    corvix::testing::RecordingDrivers drivers_;
    corvix::testing::RecordingChooser chooser_;
    AppParts parts_;
    std::unique_ptr<CTolvaneApp> app_;
};

TEST_F(ViewerViewsTest, EveryByteComesBackAsItWentInWithItsCrLf) {
    std::string bytes;
    for (int line = 0; line < 14; ++line) {
        for (int b = 0x20 + line * 16; b < 0x30 + line * 16 && b <= 0xFF; ++b)
            bytes += static_cast<char>(b);
        bytes += "\r\n";
    }
    // The five bytes the code page leaves undefined are among them.
    for (char b : {'\x81', '\x8D', '\x8F', '\x90', '\x9D'})
        ASSERT_NE(bytes.find(b), std::string::npos);
    Put("every.txt", bytes);
    Start();
    ASSERT_TRUE(app_->OpenDocumentFile(Path("every.txt")));
    CTolvaneView* view = dialogs_.ActiveView();
    ASSERT_NE(view, nullptr);
    HoldForLooking();
    EXPECT_FALSE(view->Document().IsModified());
    // Fourteen line ends give fifteen blocks, since the empty text after the last CR LF is a block
    // of its own.
    EXPECT_EQ(view->blockCount(), 15);
    EXPECT_EQ(view->FileBytes(), bytes);

    // The answer has to be in the chooser before the command runs, because Save As asks for the
    // name while RunCommand is still working.
    chooser_.saveAnswer = Path("copy.txt");
    EXPECT_TRUE(window_.findChild<QMdiArea*>()->activeSubWindow() != nullptr);
    EXPECT_TRUE(dialogs_.RunCommand(kCmdFileSaveAs));
    EXPECT_EQ(Read("copy.txt"), bytes);
    EXPECT_EQ(view->Document().PathName(), Path("copy.txt"));
    // Saved under a new name, the file heads the recent files.
    EXPECT_EQ(app_->RecentFiles().Entries().front(), Path("copy.txt"));
}

TEST_F(ViewerViewsTest, ClosingOverUnsavedChangesAsksToSaveThem) {
    struct Case {
        Answer answer;
        bool closed;
        const char* onDisk;
    };
    // Cancel must leave the window and the file alone, No closes without writing, and Yes writes
    // first. The expected text for Yes is the inserted "new " followed by the old line.
    const Case cases[] = {
        {Answer::Cancel, false, "old\r\n"},
        {Answer::No, true, "old\r\n"},
        {Answer::Yes, true, "new old\r\n"},
    };
    Start();
    for (const Case& c : cases) {
        // The file is written afresh in each pass, so every case starts from the same content
        // whatever the case before did to it.
        Put("note.txt", "old\r\n");
        ASSERT_TRUE(app_->OpenDocumentFile(Path("note.txt")));
        CTolvaneView* view = dialogs_.ActiveView();
        ASSERT_NE(view, nullptr);
        view->moveCursor(QTextCursor::Start);
        view->insertPlainText("new ");
        EXPECT_TRUE(view->Document().IsModified());
        QMdiArea* area = window_.findChild<QMdiArea*>();
        // The count is taken before closing and compared relatively, so the check does not depend
        // on how many windows are open.
        const qsizetype before = area->subWindowList().size();
        prompter_.Plan(c.answer);
        area->activeSubWindow()->close();
        // No main loop runs in this test, so deletions queued with deleteLater would stay pending.
        // Carrying them out here makes the closed window leave the list before it is counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(prompter_.History().back().text, "Save changes to " + Path("note.txt") + "?");
        EXPECT_EQ(area->subWindowList().size(), before - (c.closed ? 1 : 0));
        EXPECT_EQ(Read("note.txt"), c.onDisk);
        // After Cancel the window is still open with its changes. Clearing the modified flag lets
        // it close without another question, for which no answer is planned, and the next pass
        // opens the file anew.
        if (!c.closed) {
            view->document()->setModified(false);
            area->activeSubWindow()->close();
        }
    }
}

TEST_F(ViewerViewsTest, FocusTitlesTheWindowWithItsPathAndReloadsTheToolbar) {
    Put("report.txt", "x\r\n");
    Start();
    ASSERT_TRUE(app_->OpenDocumentFile(Path("report.txt")));
    CTolvaneView* view = dialogs_.ActiveView();
    ASSERT_NE(view, nullptr);
    QMdiSubWindow* sub = window_.DocumentArea()->activeSubWindow();
    // The title, the toolbar's buttons and the toolbar choice are all put wrong first, so the
    // checks below pass only if the focus event itself restores them.
    view->setWindowTitle("something else");
    QToolBar* toolbar = window_.findChild<QToolBar*>();
    toolbar->clear();
    app_->Frame().ChooseToolbar(ToolbarChoice::Editor);
    // The event is sent by hand, so the test does not depend on the platform's window activation.
    QFocusEvent focus(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(view, &focus);
    EXPECT_EQ(view->windowTitle(), QString::fromStdString(Path("report.txt")));
    EXPECT_EQ(sub->windowTitle(), QString::fromStdString(Path("report.txt")));
    EXPECT_EQ(toolbar->actions().size(), 19);
    EXPECT_EQ(app_->Frame().Toolbar(), ToolbarChoice::Main);
}

TEST_F(ViewerViewsTest, TheSystemErrorFileKeepsItsTitleInTheWindowTheUserSees) {
    Put("options.err", "x\r\n");
    Start();
    // The title is given apart from the path, and the checks below show that gaining focus does
    // not replace it with the path, unlike for a file opened by OpenDocumentFile.
    dialogs_.ShowTextDocument(Path("options.err"), "OPTIONS.ERR");
    CTolvaneView* view = dialogs_.ActiveView();
    ASSERT_NE(view, nullptr);
    QMdiSubWindow* sub = window_.DocumentArea()->activeSubWindow();
    ASSERT_NE(sub, nullptr);
    window_.show();
    QCoreApplication::processEvents();
    // The window gets the focus (and gets it again later): its title stays.
    for (int turn = 0; turn < 2; ++turn) {
        QFocusEvent focus(QEvent::FocusIn, Qt::OtherFocusReason);
        QApplication::sendEvent(view, &focus);
        QCoreApplication::processEvents();
        EXPECT_EQ(sub->windowTitle(), "OPTIONS.ERR");
        EXPECT_EQ(view->windowTitle(), "OPTIONS.ERR");
    }
    // Being opened with a title of its own must not mark the document as changed, or closing it
    // would ask to save.
    EXPECT_FALSE(view->Document().IsModified());
    HoldForLooking();
    // Saved under a name, it shows that name.
    chooser_.saveAnswer = Path("errors.txt");
    // Saving under a name gives up the fixed title: from here on the window is titled with the
    // path like an ordinary document.
    EXPECT_TRUE(dialogs_.RunCommand(kCmdFileSaveAs));
    EXPECT_EQ(sub->windowTitle(), QString::fromStdString(Path("errors.txt")));
}

TEST_F(ViewerViewsTest, ReportsOpenInTheViewer) {
    Put("claims/cvx/ub090101.sum", "SUMMARY\r\n");
    Start();
    CAppOptions options;
    // An external editor is named in the options, yet the summary has to open in the built-in
    // viewer.
    options.TextEditor = "write.exe";
    // The program keeps a pointer to this local object, so the pointer is withdrawn again before
    // the test ends.
    SetAppOptions(&options);
    // The Processing Summary chooser over the archive folder, as the user
    // picks today's summary.
    chooser_.answer = Path("claims/cvx/ub090101.sum");
    // A fresh prompter forgets whatever startup asked, so the check for an empty history below
    // speaks for the command alone.
    prompter_ = platform::prompt::ScriptedPrompter();
    EXPECT_TRUE(app_->OnCommand(kCmdSummary));
    // The check above does not stop the test when it fails, so this line is reached either way and
    // no pointer to the local options is left behind.
    SetAppOptions(nullptr);
    CTolvaneView* view = dialogs_.ActiveView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->toPlainText(), "SUMMARY\n");
    EXPECT_EQ(window_.DocumentArea()->activeSubWindow()->windowTitle(),
              QString::fromStdString(Path("claims/cvx/ub090101.sum")));
    EXPECT_TRUE(prompter_.History().empty());
    EXPECT_EQ(app_->RecentFiles().Entries().front(), Path("claims/cvx/ub090101.sum"));
}

TEST_F(ViewerViewsTest, AFirstStartShowsCourierNewWithEightCharacterTabsUnwrapped) {
    Put("tabs.txt", "a\tb\r\n");
    Start();
    ASSERT_TRUE(app_->OpenDocumentFile(Path("tabs.txt")));
    CTolvaneView* view = dialogs_.ActiveView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->font().family(), "Courier New");
    // Eight characters are stored as 32, which makes four units to a character. The pixel distance
    // below is the same width measured with the view's own font.
    EXPECT_EQ(view->TabStops(), 32);
    EXPECT_FALSE(view->WordWrap());
    const QFontMetricsF metrics(view->font());
    EXPECT_DOUBLE_EQ(view->tabStopDistance(), 8 * metrics.horizontalAdvance(' '));
}

TEST_F(ViewerViewsTest, WordWrapOnAndOffKeepsTheTextTheCaretAndTheSetting) {
    Put("long.txt", std::string(300, 'x') + "\r\nsecond line\r\n");
    Start();
    ASSERT_TRUE(app_->OpenDocumentFile(Path("long.txt")));
    CTolvaneView* view = dialogs_.ActiveView();
    ASSERT_NE(view, nullptr);
    QTextCursor cursor = view->textCursor();
    // The 300 x's and one line break take positions 0 to 300, because CR LF counts as a single
    // position in the widget. The second line starts at 301, so 305 lies four characters into it.
    cursor.setPosition(305);
    view->setTextCursor(cursor);
    const QString text = view->toPlainText();

    ASSERT_TRUE(dialogs_.RunCommand(kCmdWordWrap));
    EXPECT_TRUE(view->WordWrap());
    EXPECT_TRUE(dialogs_.IsChecked(kCmdWordWrap));
    EXPECT_EQ(dialogs_.Settings().wordWrap, 1);
    // Wrapping may change only the display: if it put line breaks into the text, this comparison
    // and the caret position would both differ.
    EXPECT_EQ(view->toPlainText(), text);
    EXPECT_EQ(view->textCursor().position(), 305);

    ASSERT_TRUE(dialogs_.RunCommand(kCmdWordWrap));
    EXPECT_FALSE(view->WordWrap());
    EXPECT_EQ(dialogs_.Settings().wordWrap, 0);
    EXPECT_EQ(view->toPlainText(), text);
    EXPECT_EQ(view->textCursor().position(), 305);
}

TEST_F(ViewerViewsTest, KeysAndClicksReportTheCaretBeforeTheyMoveIt) {
    Put("pos.txt", "first\r\nsecond\r\nthird\r\n");
    Start();
    ASSERT_TRUE(app_->OpenDocumentFile(Path("pos.txt")));
    CTolvaneView* view = dialogs_.ActiveView();
    ASSERT_NE(view, nullptr);
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(6 + 2); // line 1, column 2
    view->setTextCursor(cursor);

    Key(view, Qt::Key_Right);
    EXPECT_EQ(app_->Frame().PaneText(6), "00002");
    EXPECT_EQ(app_->Frame().PaneText(7), "003");
    EXPECT_EQ(view->textCursor().position(), 9);
    Key(view, Qt::Key_Down);
    // Down reports column 4, which is where the Right key left the caret, and not anything about
    // the line it moves to.
    EXPECT_EQ(app_->Frame().PaneText(7), "004");
    Key(view, Qt::Key_Home);
    // Home shows the third line that Down reached, with column 4 kept. The caret then goes to
    // column 1, which is what the click below reports.
    EXPECT_EQ(app_->Frame().PaneText(6), "00003");
    EXPECT_EQ(app_->Frame().PaneText(7), "004");

    // A click reports where the caret was, then moves it.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // A scroll area gets its mouse events through its viewport, so the click goes there and not to
    // the view itself. The point (2, 2) lies on the first character, so the caret ends at position
    // 0.
    QApplication::sendEvent(view->viewport(), &press);
    EXPECT_EQ(app_->Frame().PaneText(6), "00003");
    EXPECT_EQ(app_->Frame().PaneText(7), "001");
    EXPECT_EQ(view->textCursor().position(), 0);
}

TEST_F(ViewerViewsTest, PrintingPutsTheFileOnEveryPageAndTheNumberInTheFooter) {
    std::string bytes;
    for (int i = 1; i <= 400; ++i)
        bytes += "Report line " + std::to_string(i) + "\r\n";
    Put("112504.i01", bytes);
    Start();
    ASSERT_TRUE(app_->OpenDocumentFile(Path("112504.i01")));
    CTolvaneView* view = dialogs_.ActiveView();
    ASSERT_NE(view, nullptr);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(Path("out.pdf")));
    view->PrintTo(printer);

    QProcess text;
    // This needs the pdftotext program on the machine. "-layout" keeps the text placed as on the
    // page, and "-" sends it to standard output, where a form feed ends each page.
    text.start("pdftotext", {"-layout", QString::fromStdString(Path("out.pdf")), "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    ASSERT_EQ(text.exitCode(), 0);
    // A form feed after each page leaves an empty piece at the end, so three pages give four
    // pieces. The size check below also guards the fixed indexes up to 2 used further down.
    const QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split('\f');
    ASSERT_GE(pages.size(), 3);
    const QString file = "File: " + QString::fromStdString(Path("112504.i01"));
    int printed = 0;
    for (int i = 0; i < pages.size(); ++i) {
        if (pages[i].trimmed().isEmpty()) continue; // after the last form feed
        ++printed;
        EXPECT_TRUE(pages[i].contains(file)) << "page " << i + 1;
        // This looks for a substring, so "Page: 1" would also be found in "Page: 10". The two
        // checks on "Page: 3" after the loop pin down that a number belongs to its own page.
        EXPECT_TRUE(pages[i].contains(QString("Page: %1").arg(i + 1))) << "page " << i + 1;
    }
    EXPECT_GE(printed, 3);
    EXPECT_TRUE(pages[2].contains("Page: 3"));
    EXPECT_FALSE(pages[1].contains("Page: 3"));
    EXPECT_TRUE(pages[0].contains("Report line 1\n") || pages[0].contains("Report line 1 "));
    EXPECT_TRUE(pages.join("").contains("Report line 400"));
}

TEST_F(ViewerViewsTest, PortraitInsuranceReportsAskBeforePrinting) {
    Put("112504.i01", "x\r\n");
    Start();
    ASSERT_TRUE(app_->OpenDocumentFile(Path("112504.i01")));
    CTolvaneView* view = dialogs_.ActiveView();
    ASSERT_NE(view, nullptr);
    QPrinter printer;
    printer.setPageOrientation(QPageLayout::Portrait);
    const size_t before = prompter_.History().size();
    prompter_.Plan(Answer::No);
    // No in portrait stops the printing and Yes goes on, with one question asked each time.
    EXPECT_FALSE(view->ConfirmOrientation(printer));
    ASSERT_EQ(prompter_.History().size(), before + 1);
    EXPECT_EQ(prompter_.History().back().text, kPortraitQuestion);
    prompter_.Plan(Answer::Yes);
    EXPECT_TRUE(view->ConfirmOrientation(printer));
    EXPECT_EQ(prompter_.History().size(), before + 2);
    printer.setPageOrientation(QPageLayout::Landscape);
    // Landscape goes through without a question, so no answer is planned and the history stays at
    // two more than before.
    EXPECT_TRUE(view->ConfirmOrientation(printer));
    EXPECT_EQ(prompter_.History().size(), before + 2);
}

TEST_F(ViewerViewsTest, TheTabStopDialogRefusesZeroAndSeventeen) {
    struct Case {
        const char* typed;
        bool accepted;
    };
    // The values sit on both sides of each limit: 0 and 17 are just outside, 1 and 16 just inside,
    // and "x" is not a number at all.
    const Case cases[] = {{"0", false}, {"17", false}, {"x", false}, {"16", true}, {"1", true}};
    for (const Case& c : cases) {
        CSetTabStopsView dialog(8);
        dialog.show();
        HoldForLooking();
        dialog.Field()->setText(c.typed);
        const size_t asked = prompter_.History().size();
        // When the value is refused the dialog's result stays at its starting value, which equals
        // Rejected, and exactly one message is added to the history.
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.typed;
        EXPECT_EQ(prompter_.History().size(), asked + (c.accepted ? 0 : 1)) << c.typed;
        if (c.accepted) {
            EXPECT_EQ(dialog.Characters(), std::atoi(c.typed));
        } else {
            EXPECT_EQ(prompter_.History().back().text, "Please enter an integer between 1 and 16.");
        }
    }
}

TEST_F(ViewerViewsTest, PageSetupCancelChangesNothingOkTakesTheFields) {
    Start();
    // Both dialogs below and ExitInstance work on this one model, so what the first dialog leaves
    // in it is what the second one starts from.
    CPageSetupDlg& pages = dialogs_.PageSetup();
    {
        CPageSetupDlgView dialog(pages, &window_);
        if (std::getenv("CORVIX_VIEW_HOLD_MS")) window_.hide(); // see the splash test
        dialog.show();
        HoldForLooking();
        EXPECT_EQ(dialog.findChild<QLineEdit*>("header")->text(), "File: &f");
        EXPECT_EQ(dialog.findChild<QLineEdit*>("footer")->text(), "Page: &p");
        dialog.findChild<QLineEdit*>("footer")->setText("Sheet &p");
        dialog.reject();
    }
    EXPECT_EQ(pages.Values().footer, "Page: &p");
    // Leaving the instance is what writes the page setup to the profile. After Cancel there is
    // nothing to write, so reading the key gives back the default "-".
    app_->ExitInstance();
    EXPECT_EQ(platform::profile::GetString(Shell().appProfilePath, "PageSetup", "Footer", "-"),
              "-");
    {
        CPageSetupDlgView dialog(pages, &window_);
        dialog.findChild<QLineEdit*>("footer")->setText("Sheet &p");
        dialog.accept();
    }
    EXPECT_EQ(pages.Values().footer, "Sheet &p");
    app_->ExitInstance();
    // The section holds the footer alone: the header still has its original text and is not
    // written.
    EXPECT_EQ(platform::profile::GetSection(Shell().appProfilePath, "PageSetup"),
              (std::vector<std::pair<std::string, std::string>>{{"Footer", "Sheet &p"}}));
}

TEST_F(ViewerViewsTest, TheAboutBoxShowsTheMachinesValues) {
    Start();
    // The expected values are collected here from the same machine, so the test holds wherever it
    // runs.
    platform::sysinfo::CSysInfo info;
    info.Collect();
    // The size is fixed, so the row can be checked exactly: 10737418240 bytes divided by 1024 is
    // 10485760 KB.
    dialogs_.SetFreeDiskBytes([](const std::string&) { return int64_t{10737418240}; });
    std::unique_ptr<CAboutBoxView> box = dialogs_.MakeAboutBox();
    if (std::getenv("CORVIX_VIEW_HOLD_MS")) window_.hide(); // see the splash test
    box->show();
    HoldForLooking();
    EXPECT_EQ(box->windowTitle(), "About Pellora Claims Claim Processor");
    EXPECT_EQ(box->Value("operatingSystem"), QString::fromStdString(info.operatingSystem));
    EXPECT_EQ(box->Value("processor"), QString::fromStdString(info.processorName));
    // The Windows browser row has nothing to show here and is left out.
    EXPECT_EQ(box->findChild<QLabel*>("browser"), nullptr);
    for (const QLabel* label : box->findChildren<QLabel*>())
        EXPECT_NE(label->text(), "Internet Explorer:");
    EXPECT_EQ(box->Value("physicalMemory"), QString("%1 KB Total").arg(info.totalPhysical / 1024));
    // Free memory changes between two readings, so only the unit at the end is checked.
    EXPECT_TRUE(box->Value("availableMemory").endsWith(" KB Free"));
    EXPECT_EQ(box->Value("diskSpace"), "10485760 KB Free");
    EXPECT_EQ(box->Value("workingDirectory"), QString::fromStdString(Shell().programDir));

    std::string asked;
    // A negative size means the space could not be found out, and the row then says "Unavailable".
    // The function also records which directory it was asked about, which must be the program's
    // own.
    dialogs_.SetFreeDiskBytes([&asked](const std::string& dir) {
        asked = dir;
        return int64_t{-1};
    });
    EXPECT_EQ(dialogs_.MakeAboutBox()->Value("diskSpace"), "Unavailable");
    EXPECT_EQ(asked, Shell().programDir);
}

class SplashTest : public ViewerViewsTest {
protected:
    void SetUp() override {
        ViewerViewsTest::SetUp();
        // The splash has to be in parts_ before Start builds the application from them.
        parts_.splash = &splash_;
    }
    CSplashWnd splash_;
};

TEST_F(SplashTest, GoesAfterTwoAndAHalfSecondsOfIdleTimeNotBefore) {
    Start("");
    ASSERT_TRUE(app_->SplashShown());
    EXPECT_TRUE(splash_.isVisible());
    SplashCloser closer(*app_);
    closer.Start();
    if (std::getenv("CORVIX_VIEW_HOLD_MS")) {
        // Alone on the screen, it paints without a window manager too.
        window_.hide();
        HoldForLooking();
        window_.show();
    }
    // The clock goes from 1000 to 3500, exactly 2500 after the start. That is not yet enough, and
    // the single millisecond added further down is.
    now_ += 2500;
    // Idle time passes on the real clock; the fixed one says 2.5 s exactly.
    QElapsedTimer real;
    // The events run for 300 real milliseconds so that the closer gets its chances to act. Without
    // them the splash would still be visible merely because nothing had run.
    real.start();
    while (real.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(splash_.isVisible());
    now_ += 1;
    EXPECT_TRUE(WaitUntil([this] { return !splash_.isVisible(); }));
    EXPECT_FALSE(app_->SplashShown());
}

TEST_F(SplashTest, GoesAtOnceOnAKeyPress) {
    Start("");
    ASSERT_TRUE(app_->SplashShown());
    SplashCloser closer(*app_);
    closer.Start();
    // The key goes to the main window and not to the splash, and the checks follow without running
    // events, so the closer has to act while the event is being delivered.
    Key(&window_, Qt::Key_A);
    EXPECT_FALSE(splash_.isVisible());
    EXPECT_FALSE(app_->SplashShown());
}

TEST_F(SplashTest, GoesAtOnceOnAMouseClick) {
    Start("");
    ASSERT_TRUE(app_->SplashShown());
    SplashCloser closer(*app_);
    closer.Start();
    // A release or a move does nothing; the press does.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&window_, &move);
    EXPECT_TRUE(splash_.isVisible());
    // The right button is used here, so closing is not tied to the left one.
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&window_, &click);
    EXPECT_FALSE(splash_.isVisible());
    EXPECT_FALSE(app_->SplashShown());
}

TEST_F(SplashTest, StaysAboveTheMainWindowShownAfterIt) {
    Start("");
    ASSERT_TRUE(app_->SplashShown());
    // The flags are checked rather than the stacking on a screen: the main window is shown later
    // and would otherwise be free to cover the splash.
    EXPECT_TRUE(splash_.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(splash_.windowFlags().testFlag(Qt::SplashScreen));
    EXPECT_TRUE(splash_.isVisible());
    EXPECT_TRUE(window_.isVisible());
}

TEST_F(SplashTest, AnyCommandLineKeepsItAway) {
    // The splash belongs to a start with an empty command line; even a switch that has nothing to
    // do with it keeps it hidden.
    Start("-nochk");
    EXPECT_FALSE(app_->SplashShown());
    EXPECT_FALSE(splash_.isVisible());
}

} // namespace
} // namespace corvix::app
