// The progress window offscreen: it shows the model's texts when it opens,
// follows the changes (before the pump's next frame is painted, or in the
// next turn of any event loop), at most once per frame of time when it is
// given one, sits in the middle of the desktop, and lets go of the model when
// it closes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "claims/dialogs/procs_dlg.h"
#include "main_frame.h"
#include "procs_dlg_view.h"
#include "qt_message_pump.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix::app {
namespace {

class ProcsDlgViewTest : public testsupport::claims::ShellFixture {};

TEST_F(ProcsDlgViewTest, LabelsFollowTheModel) {
    CProcsDlg model;
    model.Create();
    model.SetFileLine("claims.a");
    auto view = std::make_unique<CProcsDlgView>(model);
    EXPECT_EQ(view->windowTitle(), "");
    EXPECT_EQ(view->Control(CProcsDlg::kFileLine)->text(), "claims.a");
    EXPECT_EQ(view->Control(CProcsDlg::kPassedLabel)->text(), "Passed:");

    model.BeginRun();
    model.SetStatusLine("UB92:Encrypting Output");
    view->ShowChanges();
    EXPECT_EQ(view->Control(CProcsDlg::kRows[4].label)->text(), "Other direct");
    EXPECT_EQ(view->Control(CProcsDlg::kRows[6].run)->text(), "0");
    EXPECT_EQ(view->Control(CProcsDlg::kRows[7].run)->text(), "");
    EXPECT_EQ(view->Control(CProcsDlg::kStatusLine)->text(), "UB92:Encrypting Output");
    for (const CProcsDlg::CarrierRow& row : CProcsDlg::kRows)
        for (int id : {row.label, row.current, row.run})
            EXPECT_NE(view->Control(id), nullptr) << id;

    view.reset();
    model.SetStatusLine("after the window");
    EXPECT_EQ(model.Text(CProcsDlg::kStatusLine), "after the window");
}

// The texts a label shows each time it is painted.
class PaintedTexts : public QObject {
public:
    explicit PaintedTexts(QLabel* label) : label_(label) { label->installEventFilter(this); }
    std::vector<std::string> texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ && event->type() == QEvent::Paint)
            texts.push_back(label_->text().toStdString());
        return false;
    }

private:
    QLabel* label_;
};

TEST_F(ProcsDlgViewTest, AFramePaintsTheTextsSetBeforeIt) {
    CProcsDlg model;
    model.Create();
    model.BeginRun();
    CProcsDlgView view(model);
    view.ShowCentred();
    QtMessagePump pump(nullptr, nullptr);
    pump.SetBeforeEvents([&view] { view.ShowChanges(); });
    QCoreApplication::processEvents();

    // A run's claims between two frames: the frame shows the last counts.
    PaintedTexts claim(view.Control(CProcsDlg::kClaimNumber));
    PaintedTexts total(view.Control(CProcsDlg::kRunTotal));
    ProgressDisplay::RunCounts counts;
    for (int i = 1; i <= 500; ++i) {
        model.SetClaimCounter(std::to_string(i));
        counts.runPassed = i;
        model.ShowCounts(counts);
    }
    pump.Pump();
    ASSERT_FALSE(claim.texts.empty());
    EXPECT_EQ(claim.texts.back(), "500");
    ASSERT_FALSE(total.texts.empty());
    EXPECT_EQ(total.texts.back(), "500");
    EXPECT_EQ(view.Control(CProcsDlg::kRunPassed)->text(), "500");
    EXPECT_EQ(view.Control(CProcsDlg::kRows[0].run)->text(), "0");
}

TEST_F(ProcsDlgViewTest, AnEventLoopWithoutThePumpShowsTheChanges) {
    CProcsDlg model;
    model.Create();
    CProcsDlgView view(model);
    view.ShowCentred();
    // A box's loop, say: no pump call prepares its frames.
    model.SetStatusLine("UB92:Packing");
    model.SetFileLine("claims.b");
    QCoreApplication::processEvents();
    EXPECT_EQ(view.Control(CProcsDlg::kStatusLine)->text(), "UB92:Packing");
    EXPECT_EQ(view.Control(CProcsDlg::kFileLine)->text(), "claims.b");
}

// A clock the test moves by hand.
struct HandClock {
    std::chrono::steady_clock::time_point now{};
    CProcsDlgView::Clock Reader() {
        return [this] { return now; };
    }
};

TEST_F(ProcsDlgViewTest, WithAFrameTheLabelsTakeNewTextsAtMostOncePerFrame) {
    using namespace std::chrono_literals;
    CProcsDlg model;
    model.Create();
    CProcsDlgView view(model);
    HandClock clock;
    view.SetLabelFrame(100ms, clock.Reader());
    model.SetStatusLine("opening");
    view.ShowCentred();
    QLabel* status = view.Control(CProcsDlg::kStatusLine);
    EXPECT_EQ(status->text(), "opening");
    QtMessagePump pump(nullptr, nullptr);
    pump.SetBeforeEvents([&view] { view.ShowChanges(); });
    PaintedTexts painted(status);

    // Each row: when the pump's frame comes (ms after the window opened),
    // the text set just before it, what the label then shows.
    struct Frame {
        int at;
        const char* set;
        const char* shown;
    };
    const Frame frames[] = {
        {40, "claim 1", "opening"},  {99, "claim 2", "opening"},  {100, "claim 3", "claim 3"},
        {150, "claim 4", "claim 3"}, {230, "claim 5", "claim 5"}, {329, "claim 6", "claim 5"},
    };
    for (const Frame& frame : frames) {
        clock.now = std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(frame.at);
        model.SetStatusLine(frame.set);
        pump.Pump();
        EXPECT_EQ(status->text(), frame.shown) << frame.at;
        if (!painted.texts.empty()) {
            EXPECT_EQ(painted.texts.back(), frame.shown) << frame.at;
        }
    }
    // Only the texts taken were painted, the last one last.
    ASSERT_FALSE(painted.texts.empty());
    EXPECT_EQ(painted.texts.back(), "claim 5");
    for (const std::string& text : painted.texts)
        EXPECT_TRUE(text == "opening" || text == "claim 3" || text == "claim 5") << text;
}

TEST_F(ProcsDlgViewTest, WithAFrameAHeldChangeIsShownByAnyLoopWhenTheFrameEnds) {
    using namespace std::chrono_literals;
    CProcsDlg model;
    model.Create();
    CProcsDlgView view(model);
    HandClock clock;
    view.SetLabelFrame(100ms, clock.Reader());
    model.SetFileLine("claims.a");
    view.ShowCentred();
    QLabel* file = view.Control(CProcsDlg::kFileLine);

    // A box opens while the run waits: no pump call comes again.
    clock.now += 30ms;
    model.SetFileLine("claims.b");
    QCoreApplication::processEvents();
    EXPECT_EQ(file->text(), "claims.a");
    clock.now += 70ms;
    EXPECT_TRUE(QTest::qWaitFor([file] { return file->text() == "claims.b"; }, 10000));
}

TEST_F(ProcsDlgViewTest, ShownInTheMiddleOfTheDesktop) {
    CProcsDlg model;
    model.Create();
    CProcsDlgView view(model);
    view.ShowCentred();
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    const Point at =
        CenterOnDesktop(desktop.width(), desktop.height(), view.width(), view.height());
    EXPECT_EQ(view.pos(), QPoint(desktop.x() + at.x, desktop.y() + at.y));
    EXPECT_TRUE(view.isVisible());
    EXPECT_FALSE(view.isModal());
}

} // namespace
} // namespace corvix::app
