// The progress window offscreen: it shows the model's texts when it opens,
// follows the changes (before the pump's next frame is painted, or in the
// next turn of any event loop), sits in the middle of the desktop, and lets
// go of the model when it closes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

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
