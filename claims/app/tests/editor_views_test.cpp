// The claim editor's window offscreen over a processed day: both panes with
// their names and the editor toolbar, the first activation maximised, two
// windows and the toolbars, field clicks and the edit box, the keys, Set
// Font with the profile, the summary pane's clicks, and Reprocess.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QToolBar>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "app_fakes.h"
#include "app_profile.h"
#include "claims/editor/editor_geometry.h"
#include "claims/shell/shell_state.h"
#include "editor_fixture.h"
#include "editor_font.h"
#include "editor_print_view.h"
#include "editor_views.h"
#include "editor_window.h"
#include "find_dlg_view.h"
#include "hold_for_looking.h"
#include "main_frame_view.h"
#include "platform/profile/profile.h"
#include "print_summary_view.h"
#include "qt_app_dialogs.h"
#include "tolvane_app.h"

namespace corvix::app {
namespace {

// Delivers a lone key press straight to the widget's event handler, without a release. Because
// `sendEvent` bypasses the window system, focus does not matter and menu shortcuts are not
// consulted, so what happens is the widget's own key handling. The menu shortcuts need
// `QTest::keySequence` on an active window instead.
void Key(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// Feeds the text as one press per character, with key code 0 and the character as the event's
// text. A line edit inserts that text through its normal input path, so its length limit applies
// to each character just as it does to a user's typing.
void Type(QWidget* w, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

class EditorViewsTest : public corvix::testing::EditorFixture {
protected:
    // The order matters: the base fixture comes first because `Path` and the profile depend on it,
    // then the parts, then the application built from them, and last the links back from window,
    // drivers and dialogs, which need the finished application. A fatal failure here makes gtest
    // skip the test body but still run `TearDown`.
    void SetUp() override {
        EditorFixture::SetUp();
        Shell().appProfilePath = Path("config/corvix.ini");
        ASSERT_TRUE(CreatePrivateProfile(Shell().appProfilePath));
        // `parts_` holds plain pointers to members of this fixture, so those members have to
        // outlive the application that is built from them.
        parts_.window = &window_;
        parts_.drivers = &drivers_;
        parts_.dialogs = &dialogs_;
        parts_.chooser = &chooser_;
        parts_.editor = &editor_;
        app_ = std::make_unique<CTolvaneApp>(parts_);
        // The frame belongs to the application, so this pointer can be set only once the
        // application exists.
        drivers_.frame = &app_->Frame();
        window_.Bind(app_.get());
        dialogs_.Bind(&window_, app_.get(), &chooser_);
        // The editor is offered each command first; `||` passes it to the dialogs only when the
        // editor returns false. Swapping the two would let the dialogs take a command meant for
        // the open editor.
        window_.SetViewCommands(
            [this](int c) { return editor_.RunCommand(c) || dialogs_.RunCommand(c); },
            [this](int c) { return dialogs_.IsChecked(c); });
        ASSERT_EQ(app_->InitInstance("-nochk", kShowNormal), StartResult::RunMessageLoop);
        // Fix Claims opens the editor on UB-92 claims.
        Shell().runType = kRunUb92;
        // A fixed size gives the panes a definite viewport, on which scroll ranges and edit box
        // placement depend.
        window_.resize(900, 700);
        // The lambda reads `chosen_` when it is called, not now, so a test can change the answer
        // later. An empty optional stands for a cancelled font dialog.
        editor_.SetFontChooser([this](const QFont&) { return chosen_; });
    }
    // Document windows go first, while the application they work with is still alive; then the
    // application, while the window and the other parts still exist; the base fixture's own data
    // goes last.
    void TearDown() override {
        window_.DocumentArea()->closeAllSubWindows();
        // Closed windows are deleted through posted deferred-delete events, which wait for an
        // event loop that the tests do not run. Sending them by hand makes the deletion happen
        // here, before the application is reset.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app_.reset();
        EditorFixture::TearDown();
    }

    // Opens the same summary document on each call, so a second call gives a second window over
    // the same files. A failed open is reported with EXPECT because gtest's ASSERT macros cannot
    // be used in a function returning a value; callers check the returned pointer for null
    // themselves.
    CEdChild* OpenEditor() {
        EXPECT_TRUE(editor_.OpenDocument(SummaryPath()));
        QApplication::processEvents();
        return editor_.ActiveEditor();
    }
    // Looked up by object name on each call instead of being kept, so callers see the toolbar as
    // it is at that moment. The result is dereferenced unchecked by the tests.
    QToolBar* Toolbar() { return window_.findChild<QToolBar*>("MainToolbar"); }
    // Separators are actions too, so this count differs from `actions().size()`: the editor
    // toolbar's 23 actions are 16 buttons and 7 separators.
    int ToolbarButtons() {
        int n = 0;
        for (QAction* a : Toolbar()->actions())
            if (!a->isSeparator()) ++n;
        return n;
    }
    std::string Pane(int i) { return app_->Frame().PaneText(i); }
    // The viewport point at the centre of form record i.
    QPoint FieldPoint(CEdChild& child, int32_t i) {
        CEditorView& view = *child.ClaimPane();
        // `FieldRect` works in page coordinates, so the scroll position is subtracted to reach the
        // viewport. With left 100, right 180 and a horizontal scroll of 30, x is 140 - 30 = 110.
        // The point lies outside the viewport if the field is scrolled away, and it goes stale as
        // soon as the view scrolls.
        const EditorRect r = FieldRect(*child.Doc().GetFieldSpec(i), view.Metrics());
        const ScrollPosition s = view.Scroll();
        return QPoint((r.left + r.right) / 2 - s.x, (r.top + r.bottom) / 2 - s.y);
    }
    // Finds the form record that starts at the same line and column as `field`; the length is not
    // compared. Records count from 1 up to and including `GetClaimFieldCount()`, and numbers
    // without a specification are skipped. Returns -1 when nothing matches, which callers rule out
    // with `ASSERT_GT(record, 0)`.
    int32_t RecordOf(CEdChild& child, const FormFieldSpec& field) {
        for (int32_t i = 1; i <= GetClaimFieldCount(); ++i) {
            const FormFieldSpec* f = child.Doc().GetFieldSpec(i);
            if (f != nullptr && f->line == field.line && f->column == field.column) return i;
        }
        return -1;
    }

    // Declaration order is part of the setup: `window_` takes the address of `dialogs_`, and
    // `editor_` that of `window_`. Members are destroyed in reverse, so each one is gone before
    // the object it points to.
    QtAppDialogs dialogs_;
    MainFrameView window_{&dialogs_};
    QtEditorTemplate editor_{&window_};
    corvix::testing::RecordingDrivers drivers_;
    corvix::testing::RecordingChooser chooser_;
    AppParts parts_;
    std::unique_ptr<CTolvaneApp> app_;
    // The font the chooser will hand back; while it is empty, the chooser answers as if cancelled.
    std::optional<QFont> chosen_;
};

TEST_F(EditorViewsTest, TheWindowOpensWithBothPanesItsTitleAndTheEditorToolbar) {
    CEdChild* child = OpenEditor();
    ASSERT_NE(child, nullptr);
    HoldForLooking();
    EXPECT_EQ(child->ClaimPane()->objectName(), "ClaimView");
    EXPECT_EQ(child->SummaryPane()->objectName(), "SummaryView");
    EXPECT_EQ(child->Splitter()->orientation(), Qt::Vertical);
    EXPECT_EQ(child->Splitter()->widget(0), child->ClaimPane());
    EXPECT_EQ(child->Splitter()->widget(1), child->SummaryPane());
    QMdiSubWindow* sub = window_.DocumentArea()->activeSubWindow();
    EXPECT_EQ(sub->windowTitle(), QString::fromStdString("Claim Editor: " + summaryName_));
    EXPECT_EQ(Toolbar()->actions().size(), 23);
    EXPECT_EQ(ToolbarButtons(), 16);
    EXPECT_TRUE(sub->isMaximized());
    // The editor's menu, with Reprocess renamed on activation.
    QStringList menus;
    for (QAction* a : window_.menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus,
              QStringList({"&File", "&Edit", "&View", "&Process", "&Reports", "&Window", "&Help"}));
    bool renamed = false;
    // The menu bar's own actions are just the top-level menus, so the renamed entry is searched
    // among all actions below the window. The UB-92 wording is expected because `SetUp` set the
    // run type to `kRunUb92`.
    for (QAction* a : window_.findChildren<QAction*>())
        if (a->text() == kReprocessUb92Text) renamed = true;
    EXPECT_TRUE(renamed);
    // Pane 2 names the claim and its file.
    EXPECT_EQ(Pane(2), "Claim 1 in CLM1.TXT");
}

TEST_F(EditorViewsTest, OnlyTheFirstActivationMaximises) {
    CEdChild* first = OpenEditor();
    ASSERT_NE(first, nullptr);
    QMdiSubWindow* sub = window_.DocumentArea()->activeSubWindow();
    EXPECT_TRUE(sub->isMaximized());
    // The user's state stays when the window is activated again.
    sub->showNormal();
    // Deactivating first makes the next call a real activation. Asking for a window that is
    // already active would change nothing, and the test would pass without exercising the
    // activation code.
    window_.DocumentArea()->setActiveSubWindow(nullptr);
    window_.DocumentArea()->setActiveSubWindow(sub);
    EXPECT_EQ(window_.DocumentArea()->activeSubWindow(), sub);
    EXPECT_FALSE(sub->isMaximized());
    EXPECT_EQ(Toolbar()->actions().size(), 23);
}

TEST_F(EditorViewsTest, ClosingOneOfTwoRestoresTheMainToolbarUntilTheOtherHasTheFocus) {
    CEdChild* first = OpenEditor();
    ASSERT_NE(first, nullptr);
    CEdChild* second = OpenEditor();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    // The window opened last is the active one, so this is the second editor's.
    QMdiSubWindow* secondSub = window_.DocumentArea()->activeSubWindow();
    EXPECT_EQ(Toolbar()->actions().size(), 23);

    secondSub->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window_.DocumentArea()->subWindowList().size(), 1);
    // The main toolbar has 19 actions against the editor's 23, so the size alone tells which is
    // loaded. It comes back although one editor is still open: closing any editor restores it, and
    // the remaining one has to claim its toolbar again through focus.
    EXPECT_EQ(Toolbar()->actions().size(), 19);
    EXPECT_EQ(app_->Frame().Toolbar(), ToolbarChoice::Main);

    // The focus event is sent by hand, so the result does not depend on whether the platform
    // considers this window active.
    QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(first->ClaimPane(), &focus);
    EXPECT_EQ(app_->Frame().Toolbar(), ToolbarChoice::Editor);
    EXPECT_EQ(Toolbar()->actions().size(), 23);
}

TEST_F(EditorViewsTest, AClickOnAFieldOpensTheBoxAndBetweenFieldsNothing) {
    CEdChild* child = OpenEditor();
    ASSERT_NE(child, nullptr);
    CEditorView& view = *child->ClaimPane();
    const int32_t last = GetClaimFieldCount();
    // The placement below is computed from the current scroll position, so it starts from a known
    // one.
    view.SetScroll({0, 0});
    const FormFieldSpec& field = *child->Doc().GetFieldSpec(last);
    // The expected box comes from the same geometry function, fed with the live viewport size. It
    // yields two things: the scroll position needed to show the field, and the box's place in the
    // viewport at that scroll.
    const EditBoxPlacement expected =
        PlaceEditBox(field.line, field.column, field.length, view.Metrics(),
                     view.viewport()->width(), view.viewport()->height(), view.Scroll());
    // Scrolling has to come before `FieldPoint`, which subtracts the current scroll. With the view
    // already where the placement wants it, the box must land exactly on `expected.box`.
    view.SetScroll(expected.scroll);
    view.ClickAt(FieldPoint(*child, last));
    EXPECT_EQ(view.SelectedField(), last);
    ASSERT_NE(view.EditBox(), nullptr);
    EXPECT_EQ(view.EditBox()->maxLength(), field.length);
    EXPECT_EQ(view.EditBox()->geometry().topLeft(), QPoint(expected.box.left, expected.box.top));
    EXPECT_EQ(Pane(1), field.name);

    // Into the empty first pitch above line 1.
    view.SetScroll({0, 0});
    view.ClickAt(QPoint(3, 2));
    // -1 means no field is selected. The click also has to remove the box and blank the field name
    // in pane 1, so all three are checked.
    EXPECT_EQ(view.SelectedField(), -1);
    EXPECT_EQ(view.EditBox(), nullptr);
    EXPECT_EQ(Pane(1), "");
}

// Both panes hand a left-button release on their viewport to their own
// click and ignore the other buttons, and show the editor toolbar when they
// get the focus.
TEST_F(EditorViewsTest, EachPaneTakesTheLeftButtonsReleaseAndShowsTheEditorToolbarOnFocus) {
    CEdChild* child = OpenEditor();
    ASSERT_NE(child, nullptr);
    CEditorView& view = *child->ClaimPane();
    CEditorErrorView& summary = *child->SummaryPane();
    view.SetScroll({0, 0});
    summary.verticalScrollBar()->setValue(0);
    const QPoint field = FieldPoint(*child, 1);
    const QPoint header(5, summary.Metrics().Pitch() + 2);
    const int32_t state = child->Doc().errorDisplayState;
    // If the document started in the not-found state, the header click further down would prove
    // nothing, since the state would already have the expected value.
    ASSERT_NE(state, kErrorNotFound);
    // The event goes to the viewport because a scroll area receives its mouse input there. The
    // held-buttons argument is `NoButton`, as the released button is no longer down when a release
    // is delivered.
    const auto release = [](QAbstractScrollArea& pane, QPoint at, Qt::MouseButton button) {
        QMouseEvent event(QEvent::MouseButtonRelease, QPointF(at), QPointF(pane.mapToGlobal(at)),
                          button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(pane.viewport(), &event);
    };

    // The right button is tried first, on the very points the left button uses afterwards. That
    // shows the points are good ones and that the button alone decides.
    release(view, field, Qt::RightButton);
    release(summary, header, Qt::RightButton);
    EXPECT_EQ(view.EditBox(), nullptr);
    EXPECT_EQ(child->Doc().errorDisplayState, state);
    release(view, field, Qt::LeftButton);
    EXPECT_EQ(view.SelectedField(), 1);
    ASSERT_NE(view.EditBox(), nullptr);
    // Return closes the box opened by the left click, so the header click starts without a pending
    // edit.
    Key(view.EditBox(), Qt::Key_Return);
    release(summary, header, Qt::LeftButton);
    EXPECT_EQ(child->Doc().errorDisplayState, kErrorNotFound);

    for (QAbstractScrollArea* pane :
         {static_cast<QAbstractScrollArea*>(&view), static_cast<QAbstractScrollArea*>(&summary)}) {
        SCOPED_TRACE(pane->objectName().toStdString());
        // Going back to the main toolbar in each round keeps the first pane's success from hiding
        // a failure of the second.
        app_->Frame().ChooseToolbar(ToolbarChoice::Main);
        ASSERT_EQ(app_->Frame().Toolbar(), ToolbarChoice::Main);
        QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(pane, &focus);
        EXPECT_EQ(app_->Frame().Toolbar(), ToolbarChoice::Editor);
    }
}

TEST_F(EditorViewsTest, EnterEscapeAndAClickElsewhereAllApplyTheText) {
    CEdChild* child = OpenEditor();
    ASSERT_NE(child, nullptr);
    CEditorView& view = *child->ClaimPane();
    const int32_t record = RecordOf(*child, editField_);
    ASSERT_GT(record, 0);
    // Each case is one way of leaving the box. Escape is listed with the others on purpose: here
    // it applies the text and does not discard it.
    struct Case {
        const char* how;
        std::function<void(CEditorChangeDlg*)> leave;
    } cases[] = {
        {"Enter", [](CEditorChangeDlg* box) { Key(box, Qt::Key_Return); }},
        {"Escape", [](CEditorChangeDlg* box) { Key(box, Qt::Key_Escape); }},
        {"click elsewhere",
         [&view](CEditorChangeDlg*) {
             // The press goes to the claim view's viewport, not to the box, at a point near the
             // top left corner away from the field.
             QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2),
                               Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(view.viewport(), &press);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        view.SetScroll({0, 0});
        view.ClickAt(FieldPoint(*child, record));
        CEditorChangeDlg* box = view.EditBox();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->ZeroMargins());
        box->clear();
        // A new text per round, TYPED1 to TYPED3, so that a value left by the round before cannot
        // satisfy the check. Each is six characters long, which is the length compared below.
        const QString typed = QString("TYPED%1").arg(++n);
        Type(box, typed);
        c.leave(box);
        // The box may be read here because its deletion is still pending; it must not be touched
        // after the deferred deletes are sent at the end of the round.
        EXPECT_TRUE(box->Applied());
        // Form lines count from 1 while `PageLineText` counts from 0, hence the `- 1`. The column
        // is used directly as an index into the line.
        const std::string line = child->Doc().Claim()->PageLineText(editField_.line - 1);
        EXPECT_EQ(line.substr(static_cast<size_t>(editField_.column), 6), typed.toStdString());
        EXPECT_EQ(child->Doc().Claim()->pageChanged, 1);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(EditorViewsTest, AOneCharacterFieldKeepsTheDefaultMargins) {
    CEdChild* child = OpenEditor();
    ASSERT_NE(child, nullptr);
    CClaim* claim = child->Doc().Claim();
    CEditorChangeDlg one(child->ClaimPane(), claim, 2, 3, 1);
    EXPECT_FALSE(one.ZeroMargins());
    EXPECT_EQ(one.maxLength(), 1);
    CEditorChangeDlg five(child->ClaimPane(), claim, 2, 3, 5);
    EXPECT_TRUE(five.ZeroMargins());
    EXPECT_EQ(five.maxLength(), 5);
    // At most N characters are taken.
    Type(&five, "ABCDEFG");
    EXPECT_EQ(five.text(), "ABCDE");
}

TEST_F(EditorViewsTest, KeysScrollThePanesAndMoveOnlyWhereTheFlagsAllow) {
    CEdChild* child = OpenEditor();
    ASSERT_NE(child, nullptr);
    CEditorView& claim = *child->ClaimPane();
    CEditorErrorView& summary = *child->SummaryPane();
    CEditorDoc& doc = child->Doc();
    // One key press moves a pane by 25, so starting at 100 leaves room to move both ways without
    // reaching the upper end.
    claim.SetScroll({0, 100});
    Key(&claim, Qt::Key_Down);
    EXPECT_EQ(claim.Scroll().y, 125);
    // The key goes to the summary pane and yet the claim pane moves: Up and Down scroll the claim,
    // Page Up and Page Down scroll the summary, even when the other pane receives the key.
    Key(&summary, Qt::Key_Up);
    EXPECT_EQ(claim.Scroll().y, 100);
    summary.verticalScrollBar()->setValue(100);
    Key(&claim, Qt::Key_PageDown);
    EXPECT_EQ(summary.verticalScrollBar()->value(), 125);
    Key(&claim, Qt::Key_PageUp);
    EXPECT_EQ(summary.verticalScrollBar()->value(), 100);

    // Home and Left: no previous error or claim at the start.
    Key(&claim, Qt::Key_Home);
    Key(&claim, Qt::Key_Left);
    EXPECT_EQ(doc.currentError, 0);
    EXPECT_EQ(doc.currentPage, 0);
    Key(&claim, Qt::Key_End);
    EXPECT_EQ(doc.currentError, 1);
    // End steps to the next error. The second one belongs to another claim, so the current page
    // has to follow from 0 to 1.
    Key(&summary, Qt::Key_End);
    EXPECT_EQ(doc.currentError, 2);
    EXPECT_EQ(doc.currentPage, 1);
    Key(&claim, Qt::Key_Home);
    EXPECT_EQ(doc.currentError, 1);
    Key(&claim, Qt::Key_Right);
    EXPECT_EQ(doc.currentPage, 1);
    Key(&summary, Qt::Key_Left);
    EXPECT_EQ(doc.currentPage, 0);
    // A set flag stops its key.
    app_->Frame().Navigation().noNextClaim = 1;
    // The same key moved from page 0 to page 1 a few lines above, so staying on 0 can come only
    // from the flag.
    Key(&claim, Qt::Key_Right);
    EXPECT_EQ(doc.currentPage, 0);
}

TEST_F(EditorViewsTest, SetFontClampsToTwentyAndOnlyTheClaimViewWritesTheProfile) {
    CEdChild* child = OpenEditor();
    ASSERT_NE(child, nullptr);
    const std::string& ini = Shell().appProfilePath;
    QFont big("Courier New");
    // 28 is above the limit of 20, so the clamped height and the chosen one can be told apart
    // wherever they turn up.
    big.setPixelSize(28);
    chosen_ = big;
    editor_.SetFontChooser([this](const QFont&) { return chosen_; });
    // The chooser of an open window was fixed when it opened: open another.
    child = OpenEditor();
    ASSERT_NE(child, nullptr);

    // The summary pane changes the document's font and writes nothing.
    child->SummaryPane()->setFocus();
    child->SummaryPane()->SetFontCommand();
    EXPECT_EQ(child->Doc().font.height, 20);
    // The default of 0 is returned when the key is absent, so 0 shows that the summary pane wrote
    // nothing.
    EXPECT_EQ(platform::profile::GetInt(ini, kEditorFontSection, "Height", 0), 0);

    child->ClaimPane()->SetFontCommand();
    EXPECT_EQ(child->Doc().font.height, 20);
    // The two heights differ by design: the document uses the clamped 20, while the profile keeps
    // the 28 that was chosen.
    EXPECT_EQ(platform::profile::GetInt(ini, kEditorFontSection, "Height", 0), 28);
    // After the change the last page line is still reachable: two spare
    // pitches below it.
    CEditorView& view = *child->ClaimPane();
    const int32_t lpp = child->Doc().Claim()->linesPerPage;
    // Scroll maximum plus viewport height is the full height of the content. With 60 lines and a
    // pitch of 20 that is 62 * 20 = 1240, so a 400-pixel viewport would need a maximum of 840. A
    // range not recomputed after the font change would fail here.
    EXPECT_EQ(view.verticalScrollBar()->maximum() + view.viewport()->height(),
              (lpp + 2) * view.Metrics().Pitch());

    // Cancel still writes the description.
    platform::profile::WriteString(ini, kEditorFontSection, "Height", "0");
    chosen_.reset();
    // The new chooser reaches only editors opened from now on, which is why another one is opened
    // before the command is run.
    editor_.SetFontChooser([](const QFont&) { return std::optional<QFont>(); });
    child = OpenEditor();
    ASSERT_NE(child, nullptr);
    child->ClaimPane()->SetFontCommand();
    // The height was set to 0 beforehand, so any other value proves that a write took place
    // despite the cancelled dialog.
    EXPECT_NE(platform::profile::GetInt(ini, kEditorFontSection, "Height", 0), 0);
}

TEST_F(EditorViewsTest, TheSummaryPaneSelectsAnErrorByClickAndNotTheHeader) {
    CEdChild* child = OpenEditor();
    ASSERT_NE(child, nullptr);
    CEditorErrorView& summary = *child->SummaryPane();
    summary.verticalScrollBar()->setValue(0);
    const int32_t pitch = summary.Metrics().Pitch();
    summary.ClickAt(QPoint(5, pitch + 2));
    EXPECT_EQ(child->Doc().errorDisplayState, kErrorNotFound);
    EXPECT_EQ(Pane(0), "Error not found!");

    const int32_t s = child->Doc().Claim()->GetErrorSummaryLine(3);
    const int32_t y = SummaryScrollOfLine(summary.ScrollState(), s - 3);
    summary.verticalScrollBar()->setValue(y);
    // The row's position is reduced by the text offset because the pane has just been scrolled.
    // The extra 2 pixels put the click inside the row and not on the border between two rows.
    summary.ClickAt(QPoint(5, (s + 3) * pitch - summary.TextOffset() + 2));
    EXPECT_EQ(child->Doc().currentError, 3);
    EXPECT_EQ(child->Doc().currentPage, 2);
    EXPECT_GT(child->Doc().errorDisplayState, 0);
    // The fixture's box names resolve to no field of the form: the claim
    // view keeps the position the error's summary line gives.
    ASSERT_EQ(
        FindErrorFieldRecord(child->Doc(), GetClaimFieldCount(), ErrorFieldNumber(child->Doc())),
        -1);
    QScrollBar* bar = child->ClaimPane()->verticalScrollBar();
    // A scroll bar clamps its value to its maximum, so the expected position is limited the same
    // way; otherwise an error far down the page would ask for a value the bar cannot hold.
    EXPECT_EQ(bar->value(),
              std::min(ErrorFallbackScrollY(s, child->ClaimPane()->Metrics()), bar->maximum()));
    HoldForLooking();
}

TEST_F(EditorViewsTest, ReprocessWritesTheEditBackClosesAndRunsProcess) {
    CEdChild* child = OpenEditor();
    ASSERT_NE(child, nullptr);
    // Changes the claim in memory without opening a box, so the file can contain the text only if
    // Reprocess writes the page back.
    ApplyFieldText(*child->Doc().Claim(), editField_.line, editField_.column, editField_.length,
                   "REDONE");
    EXPECT_TRUE(editor_.RunCommand(kCmdReprocess));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_NE(Read("claims/CLM1.TXT").find("REDONE"), std::string::npos);
    EXPECT_TRUE(window_.DocumentArea()->subWindowList().isEmpty());
    ASSERT_EQ(drivers_.calls.size(), 1u);
    // Only the first nine characters are compared, which leaves the rest of the recorded call free
    // to vary.
    EXPECT_EQ(drivers_.calls[0].substr(0, 9), "process 1");
}

// Text typed into a box still open when the window closes or reprocesses is
// applied first: closing asks about it (No keeps the window and the text),
// Reprocess writes it back.
TEST_F(EditorViewsTest, AnOpenBoxIsAppliedBeforeTheWindowClosesOrReprocesses) {
    // Types into the field's box and leaves it open, with no key or click that would apply the
    // text. An ASSERT in here returns from the lambda only; the test itself goes on.
    const auto typeIntoOpenBox = [this](CEdChild& child, const QString& text) {
        CEditorView& view = *child.ClaimPane();
        const int32_t record = RecordOf(child, editField_);
        ASSERT_GT(record, 0);
        view.SetScroll({0, 0});
        view.ClickAt(FieldPoint(child, record));
        ASSERT_NE(view.EditBox(), nullptr);
        view.EditBox()->clear();
        Type(view.EditBox(), text);
    };
    CEdChild* child = OpenEditor();
    ASSERT_NE(child, nullptr);
    typeIntoOpenBox(*child, "LEFT OPEN");
    QMdiSubWindow* sub = window_.DocumentArea()->activeSubWindow();
    // Closing asks one question, and the planned answer must be used up: `PlannedLeft()` being 0
    // proves that the question was asked.
    prompter_.Plan(platform::prompt::Answer::No);
    sub->close();
    EXPECT_EQ(prompter_.PlannedLeft(), 0u);
    ASSERT_EQ(window_.DocumentArea()->subWindowList().size(), 1);
    // The box is gone although the window stayed, because its text was applied before the question
    // was asked. Declining keeps that text in the claim.
    EXPECT_EQ(child->ClaimPane()->EditBox(), nullptr);
    EXPECT_NE(child->Doc().Claim()->PageLineText(editField_.line - 1).find("LEFT OPEN"),
              std::string::npos);
    prompter_.Plan(platform::prompt::Answer::Yes);
    sub->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window_.DocumentArea()->subWindowList().isEmpty());

    child = OpenEditor();
    ASSERT_NE(child, nullptr);
    typeIntoOpenBox(*child, "REDONE IN BOX");
    EXPECT_TRUE(editor_.RunCommand(kCmdReprocess));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_NE(Read("claims/CLM1.TXT").find("REDONE IN BOX"), std::string::npos);
    EXPECT_TRUE(window_.DocumentArea()->subWindowList().isEmpty());
}

// The Find dialog over the editor: the Find command shows it modeless with
// its controls; a match in the claims shows its page with the found field
// inverted, one in the summary is marked there; the end is said in the
// message pane; Cancel hides the dialog and clears the field, the mark and
// the message.
bool HasBackground(const QImage& image, const QRect& r) {
    // Looks for at least one pixel of the exact grey (187, 187, 187). Both loops are clipped to
    // the image, so `pixelColor` is not called outside it, and a rectangle wholly outside gives
    // false. The bounds are inclusive because `QRect::bottom()` and `right()` name the last row
    // and column.
    for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), image.height() - 1); ++y)
        for (int x = std::max(r.left(), 0); x <= std::min(r.right(), image.width() - 1); ++x)
            if (image.pixelColor(x, y) == QColor(187, 187, 187)) return true;
    return false;
}

TEST_F(EditorViewsTest, FindShowsItsPagesAndMarksUntilCancel) {
    CEdChild* child = OpenEditor();
    ASSERT_NE(child, nullptr);
    window_.setGeometry(0, 0, 1000, 760);
    window_.show();
    // Edit > Find... of the editor's menu.
    QAction* command = nullptr;
    for (QAction* a : window_.findChildren<QAction*>())
        if (a->text() == "&Find...") command = a;
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->isEnabled());
    // The dialog object exists before the command is triggered; the command merely shows it. That
    // is why it can be checked for being hidden first.
    CFindDlgView& find = *child->FindDialog();
    EXPECT_FALSE(find.isVisible());
    command->trigger();
    EXPECT_TRUE(find.isVisible());
    EXPECT_FALSE(find.isModal());
    EXPECT_EQ(find.windowTitle(), "Find...");
    EXPECT_TRUE(find.ClaimsRadio()->isChecked());
    EXPECT_FALSE(find.SummaryRadio()->isChecked());
    EXPECT_EQ(find.FieldCombo()->count(), static_cast<int>(find.Model().fieldNames.size()));
    EXPECT_EQ(find.FieldCombo()->currentText(), kAllFieldsEntry);
    EXPECT_TRUE(find.FindFirstButton()->isDefault());
    EXPECT_EQ(find.FindFirstButton()->text(), "&Find First");
    EXPECT_EQ(find.FindNextButton()->text(), "Find Next");

    // The third line of page B: its first field.
    find.TextEdit()->setText("bl3");
    find.FindFirstButton()->click();
    CEditorDoc& doc = child->Doc();
    EXPECT_EQ(doc.currentPage, 1);
    const int32_t found = find.Model().FoundField();
    ASSERT_GT(found, 0);
    EXPECT_EQ(doc.GetFieldSpec(found)->line, 3);
    CEditorView& view = *child->ClaimPane();
    // Taken after the search, since finding may change the page and scroll the view. The same
    // rectangle is used again after Cancel, so nothing in between may scroll the claim pane.
    const EditorRect r = FieldInvertRect(*doc.GetFieldSpec(found), view.Metrics(), view.Scroll());
    // The right half of the field holds no text: inverted, no background.
    const QRect blank(QPoint((r.left + r.right) / 2, r.top + 1), QPoint(r.right - 2, r.bottom - 2));
    // Inverting turns the grey into another colour, so a marked area is recognised by the absence
    // of the background and an unmarked one by its presence.
    EXPECT_FALSE(HasBackground(view.viewport()->grab().toImage(), blank));
    HoldForLooking();

    // There is no further match, so the message appears and the page of the last match stays on
    // show.
    find.FindNextButton()->click();
    EXPECT_EQ(Pane(0), kEndOfClaimsText);
    EXPECT_EQ(doc.currentPage, 1);

    // The summary: the first "Message of" is marked.
    find.SummaryRadio()->click();
    EXPECT_EQ(find.Model().summaryChoice, 0);
    find.TextEdit()->setText("Message of");
    find.FindFirstButton()->click();
    EXPECT_EQ(Pane(0), "");
    CEditorErrorView& summary = *child->SummaryPane();
    const EditorMetrics& m = summary.Metrics();
    const int32_t line = find.Model().summaryLine;
    // The model's column points just past the match. "Message of" has 10 characters, so
    // subtracting 10 gives its first column, and the mark below is 10 character widths wide.
    const int32_t column = find.Model().summaryColumn - 10;
    const QRect mark(QPoint(column * m.charWidth - summary.horizontalScrollBar()->value(),
                            (line + 1) * m.Pitch() - summary.TextOffset()),
                     QSize(10 * m.charWidth, m.Pitch()));
    EXPECT_FALSE(HasBackground(summary.viewport()->grab().toImage(), mark));

    find.CancelButton()->click();
    EXPECT_FALSE(find.isVisible());
    EXPECT_EQ(find.Model().FoundField(), 0);
    EXPECT_EQ(Pane(0), "");
    // The same two rectangles must show the background again, which also confirms that the earlier
    // checks looked at the right places.
    EXPECT_TRUE(HasBackground(summary.viewport()->grab().toImage(), mark));
    EXPECT_TRUE(HasBackground(view.viewport()->grab().toImage(), blank));
}

TEST_F(EditorViewsTest, AUserGoesToTheNextErrorTypesIntoAFieldAndScrollsTheSummary) {
    CEdChild* child = OpenEditor();
    ASSERT_NE(child, nullptr);
    window_.setGeometry(0, 0, 1000, 760);
    window_.show();
    CEditorView& view = *child->ClaimPane();
    EXPECT_TRUE(window_.DocumentArea()->activeSubWindow() != nullptr);
    // Go To Next Error through the main window's command.
    const std::vector<int>& commands = EditorToolbarCommands();
    // The toolbar's actions stand in the same order as the command list, so a command's index
    // there is also the index of its action. Separators have to take a place in both for this to
    // hold.
    const auto at = std::find(commands.begin(), commands.end(), kCmdNextError) - commands.begin();
    QAction* next = Toolbar()->actions().at(static_cast<int>(at));
    EXPECT_TRUE(next->isEnabled());
    next->trigger();
    EXPECT_EQ(child->Doc().currentError, 1);
    const int32_t record = RecordOf(*child, editField_);
    ASSERT_GT(record, 0);
    view.SetScroll({0, 0});
    view.ClickAt(FieldPoint(*child, record));
    ASSERT_NE(view.EditBox(), nullptr);
    view.EditBox()->clear();
    Type(view.EditBox(), "TYPED BY HAND");
    Key(view.EditBox(), Qt::Key_Return);
    CEditorErrorView& summary = *child->SummaryPane();
    summary.verticalScrollBar()->setValue(summary.verticalScrollBar()->value() + 30);
    view.SetScroll({0, view.Scroll().y});
    EXPECT_NE(child->Doc().Claim()->PageLineText(editField_.line - 1).find("TYPED BY HAND"),
              std::string::npos);
    HoldForLooking();
    // Runs only when the hold variable is set, for someone watching the screen; an ordinary run
    // ends with the checks above.
    if (std::getenv("CORVIX_VIEW_HOLD_MS") != nullptr) {
        // The Set Font dialog the claim view opens, shown for looking.
        QFontDialog dialog(view.font(), &window_);
        dialog.setOptions(QFontDialog::MonospacedFonts);
        dialog.setWindowTitle("Font");
        // Alone on the screen, it paints without a window manager too.
        window_.hide();
        dialog.move(100, 100);
        dialog.show();
        HoldForLooking();
    }
}

// Every menu entry of the main and the editor's menu bar.
void CollectActions(const QList<QAction*>& actions, std::vector<QAction*>& out) {
    // Walks the menus depth first, so entries come out in the order they are shown. An action that
    // opens a submenu is replaced by that submenu's entries and is not listed itself.
    for (QAction* a : actions) {
        if (a->isSeparator()) continue;
        if (QMenu* sub = a->menu())
            CollectActions(sub->actions(), out);
        else
            out.push_back(a);
    }
}

std::vector<QAction*> MenuActions(MainFrameView& window) {
    std::vector<QAction*> out;
    CollectActions(window.menuBar()->actions(), out);
    return out;
}

// Compares the whole text, with the ampersand and any key shown after the tab, so "&New" and
// "&New\tCtrl+N" are different entries. Returns the first match in menu order, or null.
QAction* MenuAction(MainFrameView& window, const QString& text) {
    for (QAction* a : MenuActions(window))
        if (a->text() == text) return a;
    return nullptr;
}

TEST_F(EditorViewsTest, EveryKeyAMenuShowsTriggersItsEntry) {
    CEdChild* child = OpenEditor();
    ASSERT_NE(child, nullptr);
    window_.show();
    window_.activateWindow();
    // Qt delivers shortcuts only to the active window, so without this wait the key sequences
    // below could go nowhere.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    // Every move possible, so that every entry is enabled.
    app_->Frame().Navigation() = NavigationFlags{0, 0, 0, 0};
    // The flags were changed directly, so the actions have to be refreshed to match; a disabled
    // entry would not react to its key.
    window_.RefreshEnabled();
    child->ClaimPane()->setFocus();

    int shown = 0;
    std::vector<std::string> keys;
    for (QAction* action : MenuActions(window_)) {
        const QString text = action->text();
        const int tab = text.indexOf('\t');
        // An entry that shows no key must not bind one either, or a key would work without the
        // menu saying so.
        if (tab < 0) {
            EXPECT_TRUE(action->shortcut().isEmpty()) << text.toStdString();
            continue;
        }
        ++shown;
        const QKeySequence key = action->shortcut();
        keys.push_back(key.toString().toStdString());
        EXPECT_FALSE(key.isEmpty()) << text.toStdString() << " shows a key it does not bind";
        if (key.isEmpty()) continue;
        EXPECT_TRUE(action->isEnabled()) << text.toStdString();
        // Only the key press, not the command behind it: the entry's own
        // handlers are taken off.
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        int triggered = 0;
        QObject::connect(action, &QAction::triggered, [&triggered] { ++triggered; });
        // Read anew for each key, with the window as fallback when no widget has the focus.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window_;
        QTest::keySequence(target, key);
        // Exactly one: if two enabled actions shared the key, Qt would report it as ambiguous and
        // would not trigger either.
        EXPECT_EQ(triggered, 1) << text.toStdString();
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"Ctrl+N", "Ctrl+O", "Ctrl+P", "Alt+F4", "Home", "End",
                                              "Left", "Right", "F1", "Shift+F1"}));
    EXPECT_EQ(shown, 10);
}

TEST_F(EditorViewsTest, KeysFollowTheMenuThatShowsThem) {
    // The shown key may follow a tab or a `\b`, with blanks around it. "Left Arrow" is shortened
    // to "Left", the name `QKeySequence` understands.
    EXPECT_EQ(MenuShortcutText("&Print...\bCtrl+P"), "Ctrl+P");
    EXPECT_EQ(MenuShortcutText("Help &On...\t Shift+F1"), "Shift+F1");
    EXPECT_EQ(MenuShortcutText("Pre&vious Claim \tLeft Arrow"), "Left");
    EXPECT_EQ(MenuShortcutText("&Find..."), "");
    CEdChild* child = OpenEditor();
    ASSERT_NE(child, nullptr);
    QAction* newFile = MenuAction(window_, "&New\tCtrl+N");
    ASSERT_NE(newFile, nullptr);
    EXPECT_EQ(newFile->shortcut(), QKeySequence("Ctrl+N"));
    // The main menu, back when the editor closes, shows no keys and binds none.
    window_.DocumentArea()->closeAllSubWindows();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The same action object is kept across the menu change; its text and its shortcut are what
    // change.
    EXPECT_EQ(MenuAction(window_, "&New"), newFile);
    EXPECT_TRUE(newFile->shortcut().isEmpty());
    // A toolbar reload leaves the menu's texts alone.
    ASSERT_NE(OpenEditor(), nullptr);
    window_.ReloadToolbar();
    EXPECT_NE(MenuAction(window_, "&Print...\tCtrl+P"), nullptr);
}

TEST_F(EditorViewsTest, TheWindowMenuArrangesTheDocumentWindows) {
    ASSERT_NE(OpenEditor(), nullptr);
    ASSERT_NE(OpenEditor(), nullptr);
    window_.resize(900, 700);
    window_.show();
    QCoreApplication::processEvents();
    QMdiArea* area = window_.DocumentArea();
    // Creation order keeps `subs[0]` the window opened first, whatever the stacking or activation
    // order becomes.
    const QList<QMdiSubWindow*> subs = area->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(subs.size(), 2);
    // Puts both windows on the same rectangle, so that the layout found after a command can come
    // only from that command.
    auto piled = [&] {
        for (QMdiSubWindow* sub : subs) {
            sub->showNormal();
            sub->setGeometry(20, 20, 300, 200);
        }
    };
    QAction* tile = MenuAction(window_, "&Tile");
    QAction* cascade = MenuAction(window_, "&Cascade");
    QAction* arrange = MenuAction(window_, "&Arrange Icons");
    ASSERT_TRUE(tile && cascade && arrange);

    piled();
    tile->trigger();
    EXPECT_FALSE(subs[0]->geometry().intersects(subs[1]->geometry()));
    for (QMdiSubWindow* sub : subs)
        EXPECT_TRUE(area->viewport()->rect().contains(sub->geometry()));

    piled();
    cascade->trigger();
    EXPECT_NE(subs[0]->pos(), subs[1]->pos());
    EXPECT_TRUE(subs[0]->geometry().intersects(subs[1]->geometry()));

    // Arrange Icons lines the minimised windows up along the bottom.
    for (QMdiSubWindow* sub : subs)
        sub->showMinimized();
    // The first window is placed to the right of the second, yet it must end up leftmost: the
    // icons are lined up by creation order and not by where they were.
    subs[0]->move(200, 100);
    subs[1]->move(40, 60);
    arrange->trigger();
    const int bottom = area->viewport()->height();
    // `QRect::bottom()` is the last row inside the rectangle, one less than top plus height, so 1
    // is added before comparing with the viewport's height.
    EXPECT_EQ(subs[0]->geometry().bottom() + 1, bottom);
    EXPECT_EQ(subs[1]->geometry().bottom() + 1, bottom);
    EXPECT_EQ(subs[0]->x(), 0);
    EXPECT_EQ(subs[1]->x(), subs[0]->width());
    HoldForLooking();
}

TEST_F(EditorViewsTest, PrintPreviewAndDirectPrintAreOnTheFileMenuAndPreviewOnTheToolbar) {
    CEdChild* child = OpenEditor();
    ASSERT_NE(child, nullptr);
    int asked = 0;
    // Returning false cancels the print, so nothing is sent to a printer, while the count shows
    // that each command got as far as asking.
    child->Printing().UseDialogs().askWhat = [&asked](CPrintSummary&) {
        ++asked;
        return false;
    };
    QAction* preview = MenuAction(window_, "Print Pre&view");
    QAction* direct = MenuAction(window_, "Print &Direct");
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(direct, nullptr);
    EXPECT_TRUE(preview->isEnabled());
    EXPECT_TRUE(direct->isEnabled());
    preview->trigger();
    EXPECT_EQ(asked, 1);
    direct->trigger();
    EXPECT_EQ(asked, 2);
    // The toolbar's button beside Print is the same entry.
    const std::vector<int>& commands = EditorToolbarCommands();
    const auto print = std::find(commands.begin(), commands.end(), kCmdPrint) - commands.begin();
    EXPECT_EQ(commands.at(static_cast<size_t>(print) + 1), kCmdPrintPreview);
    // Compares pointers: the button and the menu entry are one action, so enabling or renaming it
    // affects both.
    EXPECT_EQ(Toolbar()->actions().at(static_cast<int>(print) + 1), preview);
    EXPECT_EQ(preview->toolTip(), "Print Preview");
}

TEST(PrintSummaryView, TheBoxesFollowTheModelAndOkReturnsTheValues) {
    CPrintSummary model;
    model.label = CPrintSummary::LabelFor("Office Printer");
    {
        // The inner scope ends the first dialog before a second is opened on the same model, so
        // the second shows what a rejected dialog leaves behind.
        CPrintSummaryView dialog(model);
        EXPECT_EQ(dialog.windowTitle(), "Printing Summary & Claims");
        EXPECT_EQ(dialog.Label()->text(), "Printing on: Office Printer");
        EXPECT_TRUE(dialog.Box(kPrintHighQuality)->isChecked());
        EXPECT_FALSE(dialog.Box(kPrintDraft)->isChecked());
        dialog.Box(kPrintActiveClaim)->click();
        dialog.Box(kPrintAllClaims)->click();
        EXPECT_FALSE(dialog.Box(kPrintActiveClaim)->isChecked());
        EXPECT_TRUE(dialog.Box(kPrintAllClaims)->isChecked());
        // Clicking the checked box of the High Quality and Draft pair leaves it checked; the pair
        // behaves like radio buttons, and one is left only by choosing the other.
        dialog.Box(kPrintHighQuality)->click();
        EXPECT_TRUE(dialog.Box(kPrintHighQuality)->isChecked());
        EXPECT_FALSE(dialog.Box(kPrintDraft)->isChecked());
        dialog.Box(kPrintDraft)->click();
        EXPECT_FALSE(dialog.Box(kPrintHighQuality)->isChecked());
        if (std::getenv("CORVIX_VIEW_HOLD_MS") != nullptr) dialog.show();
        HoldForLooking();
        dialog.reject();
        // Several boxes were changed, yet the model still has its default values: rejecting the
        // dialog copies nothing back.
        EXPECT_EQ(model.values, PrintSummaryChecks{});
    }
    CPrintSummaryView dialog(model);
    dialog.Box(kPrintSummaryFile)->click();
    dialog.accept();
    // Two values are set: the summary file clicked here and High Quality, checked at opening. The
    // Draft and All Claims choices from the rejected dialog did not carry over.
    EXPECT_EQ(model.values, (PrintSummaryChecks{0, 0, 1, 0, 1}));
}

TEST(PrintSummaryView, TheWholeTitleFitsAndAMachineWithoutPrinterSaysSo) {
    CPrintSummary model;
    model.label = CPrintSummary::LabelFor("");
    CPrintSummaryView dialog(model);
    EXPECT_EQ(dialog.Label()->text(), "Printing on: (no printer)");
    // The caption's bold title, with room for the window's icon and buttons.
    QFont caption = dialog.font();
    caption.setBold(true);
    const int title = QFontMetrics(caption).horizontalAdvance(dialog.windowTitle());
    dialog.show();
    EXPECT_GE(dialog.width(), title + 120);
    // The minimum width is checked as well, so the user cannot shrink the dialog until its title
    // is cut off.
    EXPECT_GE(dialog.minimumWidth(), title + 120);
    HoldForLooking();
}

} // namespace
} // namespace corvix::app
