// The library's windows under Qt (offscreen): what a worker thread sets
// reaches the widgets only on the user-interface thread, the library reads
// its text back without touching a widget, and a box asked from the worker
// is answered on the user-interface thread while the worker waits.
#include "bbs/qt/QtWindows.h"

#include "testsupport/common/qt_app.h"
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

using testsupport::common::PumpUntil;

using dialtor::qt::QtOwnerWindow;
using dialtor::qt::QtWindow;
using platform::prompt::Answer;
using platform::prompt::Buttons;
using platform::prompt::Icon;

TEST(QtWindows, WorkerTextsReachWidgetsOnlyOnTheUiThread) {
    testsupport::common::EnsureQtApp();
    QLineEdit status;
    QProgressBar bar;
    QPlainTextEdit log;
    QThread* ui = QThread::currentThread();
    std::atomic<int> offThread{0};
    std::atomic<int> changes{0};
    QObject::connect(&status, &QLineEdit::textChanged, [&] {
        ++changes;
        if (QThread::currentThread() != ui) ++offThread;
    });
    QObject::connect(&bar, &QProgressBar::valueChanged, [&] {
        ++changes;
        if (QThread::currentThread() != ui) ++offThread;
    });
    QObject::connect(&log, &QPlainTextEdit::textChanged, [&] {
        ++changes;
        if (QThread::currentThread() != ui) ++offThread;
    });
    QtWindow statusWindow(&status);
    QtWindow barWindow(&bar);
    QtWindow logWindow(&log);

    std::thread worker([&] {
        statusWindow.SetWindowText("Connecting to BBS...");
        barWindow.SetRange(0, 100);
        barWindow.SetPos(42);
        logWindow.SetWindowText("\r\nWelcome to QNX \xe9"); // Windows-1252 bytes
        // The library reads its own text back, not the widget's.
        EXPECT_EQ(logWindow.GetWindowText(), "\r\nWelcome to QNX \xe9");
        EXPECT_EQ(statusWindow.GetWindowText(), "Connecting to BBS...");
    });
    worker.join();
    // Nothing has reached a widget while the user-interface thread was busy.
    EXPECT_EQ(status.text(), "");
    EXPECT_EQ(changes, 0);

    ASSERT_TRUE(PumpUntil([&] { return bar.value() == 42 && !log.toPlainText().isEmpty(); }));
    EXPECT_EQ(status.text(), "Connecting to BBS...");
    EXPECT_EQ(log.toPlainText(), QString::fromUtf8("\nWelcome to QNX \xc3\xa9"));
    EXPECT_EQ(offThread, 0);
    EXPECT_GE(changes, 3);
}

TEST(QtWindows, OnTheUiThreadTextsApplyAtOnce) {
    testsupport::common::EnsureQtApp();
    QLineEdit status;
    QtWindow window(&status);
    window.SetWindowText("Disconnecting...");
    EXPECT_EQ(status.text(), "Disconnecting...");
}

// Answers boxes as a user would, and notes the thread it was asked on.
class RecordingPrompter : public platform::prompt::Prompter {
public:
    Answer Ask(std::string_view text, std::string_view caption, Buttons, Icon) override {
        thread = QThread::currentThread();
        this->text = std::string(text);
        this->caption = std::string(caption);
        return Answer::No;
    }
    QThread* thread = nullptr;
    std::string text;
    std::string caption;
};

TEST(QtWindows, BoxFromTheWorkerIsAnsweredOnTheUiThread) {
    testsupport::common::EnsureQtApp();
    QWidget dialog;
    RecordingPrompter user;
    QtOwnerWindow owner(&dialog, &user);
    std::atomic<bool> done{false};
    Answer answer = Answer::Ok;
    std::thread worker([&] {
        answer = owner.GetPrompter()->Ask(
            "Do you want to abort the file transfer and the rest of the communication?",
            "Communication Abort", Buttons::YesNo, Icon::Question);
        done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(answer, Answer::No);
    EXPECT_EQ(user.thread, QThread::currentThread());
    EXPECT_EQ(user.caption, "Communication Abort");
    // Asked on the user-interface thread itself, the box is shown at once.
    EXPECT_EQ(owner.GetPrompter()->Ask("x", "y", Buttons::Ok, Icon::None), Answer::No);
}

} // namespace
