// The transfer dialog under Qt: what a worker thread writes through the
// dialog's controls reaches the widgets, its boxes are asked on the
// user-interface thread while it waits, and "Abort Connection" asks the
// running worker to stop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <atomic>
#include <thread>

#include "comment_comm_dlg_view.h"
#include "hold_for_looking.h"
#include "testsupport/common/peer_wait.h"

namespace corvix::app {
namespace {

// Runs the event loop until `done` or the peer wait has passed.
template <class Done> bool ProcessUntil(Done done) {
    // Returns false on a timeout instead of failing by itself, so callers wrap it in ASSERT_TRUE.
    // The condition is tested before the clock, so one that already holds succeeds without running
    // any event.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > testsupport::common::kPeerWaitMs) return false;
        // Each turn handles pending events for at most 20 ms, so a steady stream of events cannot
        // keep the loop from testing the condition and the deadline again.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

TEST(TransferDialogView, AWorkerThreadFillsTheControlsAndAsksOnTheUserInterfaceThread) {
    QWidget parent;
    parent.setGeometry(100, 100, 900, 700);
    CCommentCommDlg model;
    platform::prompt::ScriptedPrompter boxes;
    CCommentCommDlgView view(model, &parent, &boxes);
    view.ShowCentred();
    EXPECT_EQ(view.windowTitle(), "Sending Claims And Receiving Reports...");
    EXPECT_FALSE(view.isModal());
    EXPECT_EQ(view.AbortButton()->text(), "Abort Connection");
    const CCommentCommDlg::Controls& c = model.controls;
    // The worker below writes through these pointers without testing them, so each must be bound
    // before the thread starts.
    for (dialtor::CWnd* w : {c.status, c.speed, c.modemType, c.modemPort, c.fileName, c.percent,
                             c.elapsed, c.timeLeft, c.progress, c.owner})
        EXPECT_NE(w, nullptr);

    std::atomic<bool> done{false};
    std::thread worker([&] {
        c.status->SetWindowText("Sending D0412.nsf...");
        c.modemType->SetWindowText("Test Modem");
        c.modemPort->SetWindowText("/dev/ttyS0");
        c.speed->SetWindowText("28800");
        c.fileName->SetWindowText("D0412.nsf");
        c.percent->SetWindowText("42%");
        c.elapsed->SetWindowText("0:07");
        c.timeLeft->SetWindowText("0:10");
        c.progress->SetRange(0, 100);
        c.progress->SetPos(42);
        c.owner->GetPrompter()->Ask("End of connection.", "", platform::prompt::Buttons::Ok,
                                    platform::prompt::Icon::Warning);
        // Set after the box has been answered, so a true value means that Ask returned as well as
        // that the controls were written.
        done = true;
    });
    // Events must run here before the join: the worker's Ask waits for this thread to show the
    // box, and joining at once would leave both threads waiting for each other.
    ASSERT_TRUE(ProcessUntil([&] { return done.load(); }));
    worker.join();
    // The end of the worker does not prove that the widgets have changed yet. SetPos(42) is its
    // last control write, so the bar is awaited before the texts are compared.
    ASSERT_TRUE(ProcessUntil([&] { return view.ProgressBar()->value() == 42; }));
    EXPECT_EQ(view.Control(1177)->text(), "Sending D0412.nsf...");
    EXPECT_EQ(view.Control(1194)->text(), "Test Modem");
    EXPECT_EQ(view.Control(1193)->text(), "/dev/ttyS0");
    EXPECT_EQ(view.Control(1192)->text(), "28800");
    EXPECT_EQ(view.Control(1235)->text(), "D0412.nsf");
    EXPECT_EQ(view.Control(1236)->text(), "42%");
    EXPECT_EQ(view.Control(1237)->text(), "0:07");
    EXPECT_EQ(view.Control(1238)->text(), "0:10");
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"End of connection."});

    // Centred over the main window.
    const QRect p = parent.frameGeometry();
    // Half of the spare width goes to the left: over a frame 900 wide at x 100, a dialog 400 wide
    // would stand at 100 + 500 / 2 = 350.
    EXPECT_EQ(view.x(), p.left() + (p.width() - view.width()) / 2);
    EXPECT_EQ(view.y(), p.top() + (p.height() - view.height()) / 2);
    HoldForLooking();

    // Abort Connection: the status says so; the worker's flag is asked only
    // while a worker runs.
    std::atomic<int> abort{0};
    // No abort pointer is bound yet, so this click may change the status text but must leave the
    // counter at 0.
    view.AbortButton()->click();
    EXPECT_EQ(abort, 0);
    model.SetAbortPointer(&abort);
    view.AbortButton()->click();
    EXPECT_EQ(abort, 1);
    ASSERT_TRUE(
        ProcessUntil([&] { return view.Control(1177)->text() == "Aborting connection..."; }));
    // The flag is a local that is destroyed before the model, so the model must let go of it
    // first.
    model.SetAbortPointer(nullptr);
}

TEST(TransferDialogView, TheProgramsWindowBindsAFreshDialogForEachTransfer) {
    QWidget parent;
    QtTransferDialogWindow window(&parent);
    CCommentCommDlg model;
    window.Create(model);
    ASSERT_NE(window.View(), nullptr);
    EXPECT_TRUE(window.View()->isVisible());
    EXPECT_NE(model.controls.status, nullptr);
    // The model outlives the dialog's widgets, so Destroy has to null its control pointers too;
    // otherwise a later write would go to a widget that is gone.
    window.Destroy();
    EXPECT_EQ(window.View(), nullptr);
    EXPECT_EQ(model.controls.status, nullptr);
    EXPECT_EQ(model.controls.owner, nullptr);
}

} // namespace
} // namespace corvix::app
