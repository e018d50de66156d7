// The progress window offscreen: it shows the model's texts when it opens,
// follows every change, sits in the middle of the desktop, and lets go of
// the model when it closes.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <memory>

#include "claims/dialogs/procs_dlg.h"
#include "main_frame.h"
#include "procs_dlg_view.h"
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
