/*
 * Shows the main window's model with Qt and turns Qt's events back into its commands. Menu and
 * toolbar share one QAction for a command number, held in actions_, so greying or renaming it
 * shows in both places. Bind supplies the application, Create makes the document area, and the
 * first show builds the status bar, toolbar and menu bar in that order. After that Update pulls
 * the model's state into the widgets, Run checks and routes a chosen command, and closeEvent lets
 * the model and then the documents refuse before the window ends.
 */
#include "main_frame_view.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QUrl>

#include "main_frame.h"
#include "qt_text.h"
#include "tolvane_app.h"

namespace corvix::app {
namespace {

// Our own toolbar images: the style's standard icons that fit each command.
QIcon ToolbarIcon(int command) {
    // The icons come from the running style, so their look follows the platform.
    QStyle* style = QApplication::style();
    switch (command) {
    case kCmdFileOpen:
        return style->standardIcon(QStyle::SP_DialogOpenButton);
    case kCmdFileSave:
        return style->standardIcon(QStyle::SP_DialogSaveButton);
    case kCmdPrint:
        return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case kCmdPrintPreview:
        return style->standardIcon(QStyle::SP_FileDialogInfoView);
    case kCmdSetup:
        return style->standardIcon(QStyle::SP_FileDialogListView);
    case kCmdProcess:
        return style->standardIcon(QStyle::SP_MediaPlay);
    case kCmdFix:
        return style->standardIcon(QStyle::SP_DialogResetButton);
    case kCmdStatements:
        return style->standardIcon(QStyle::SP_FileIcon);
    case kCmdSend:
        return style->standardIcon(QStyle::SP_ArrowUp);
    case kCmdArchivedClaims:
        return style->standardIcon(QStyle::SP_DirClosedIcon);
    case kCmdSummary:
        return style->standardIcon(QStyle::SP_FileDialogContentsView);
    case kCmdInsuranceReports:
        return style->standardIcon(QStyle::SP_ArrowDown);
    case kCmdEligibility:
        return style->standardIcon(QStyle::SP_DialogApplyButton);
    case kCmdHelpIndex:
        return style->standardIcon(QStyle::SP_DialogHelpButton);
    case kCmdSaveClaims:
        // Shares the icon of Save without confusion, since the main toolbar has the one command
        // and the editor's toolbar the other.
        return style->standardIcon(QStyle::SP_DialogSaveButton);
    case kCmdReprocess:
        return style->standardIcon(QStyle::SP_BrowserReload);
    case kCmdPreviousClaim:
        return style->standardIcon(QStyle::SP_ArrowLeft);
    case kCmdNextClaim:
        return style->standardIcon(QStyle::SP_ArrowRight);
    case kCmdPreviousError:
        return style->standardIcon(QStyle::SP_MediaSeekBackward);
    case kCmdNextError:
        return style->standardIcon(QStyle::SP_MediaSeekForward);
    case kCmdContextHelp:
        return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    default:
        // An empty icon leaves the button to show its text.
        return {};
    }
}

// Serves as the button's text too when no menu entry has named the command, as with Help on the
// main toolbar.
QString ToolTip(int command) {
    switch (command) {
    case kCmdFileOpen:
        return "Open";
    case kCmdFileSave:
        return "Save";
    case kCmdPrint:
        return "Print";
    case kCmdPrintPreview:
        return "Print Preview";
    case kCmdSetup:
        return "Setup";
    case kCmdProcess:
        return "Process UB92 Claims";
    case kCmdFix:
        return "Fix UB92 Claims";
    case kCmdStatements:
        return "Process Patient Statements";
    case kCmdSend:
        return "Send Processed Files and Recv Reports";
    case kCmdArchivedClaims:
        return "Archived Claims";
    case kCmdSummary:
        return "Processing Summary";
    case kCmdInsuranceReports:
        return "Insurance Reports";
    case kCmdEligibility:
        return "Check Eligibility";
    case kCmdHelpIndex:
        return "Help Topics";
    case kCmdSaveClaims:
        return "Save Claims";
    case kCmdReprocess:
        return "Reprocess UB92 Claims";
    case kCmdPreviousClaim:
        return "Previous Claim";
    case kCmdNextClaim:
        return "Next Claim";
    case kCmdPreviousError:
        return "Go To Previous Error";
    case kCmdNextError:
        return "Go To Next Error";
    case kCmdContextHelp:
        return "Help";
    default:
        return {};
    }
}

// These must equal the numbers of the View entries in main_frame.cpp. If they differed, ActionFor
// would treat those entries as ordinary commands, and they would no longer show or hide the bars.
constexpr int kViewToolbar = 59392;
constexpr int kViewStatusBar = 59393;

} // namespace

MainFrameView::MainFrameView(AppDialogs* dialogs) : dialogs_(dialogs) {
    setWindowTitle(kMainWindowTitle);
    // Without this Qt delivers no drag or drop events to the window.
    setAcceptDrops(true);
}

// Until this is called app_ is null, and the methods that need the model return early or, in
// closeEvent, simply let the window close.
void MainFrameView::Bind(CTolvaneApp* app) {
    app_ = app;
}

void MainFrameView::SetTitle(std::string_view title) {
    setWindowTitle(ToQt(title));
}

bool MainFrameView::Create() {
    area_ = new QMdiArea(this);
    setCentralWidget(area_);
    // The size must be set before the centring below, which reads width() and height().
    resize(800, 560);
    // The available area leaves out task bars, so its corner need not be at 0,0; that is why the
    // corner is added again in the move. With no screen, a desktop of 1024 by 768 is assumed,
    // which puts the window at 112,104.
    const QRect desk = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const Point at = CenterOnDesktop(desk.width(), desk.height(), width(), height());
    move(desk.x() + at.x, desk.y() + at.y);
    // The bars do not exist yet at this point, so this has no pane or button to fill.
    Update();
    return true;
}

void MainFrameView::ReloadToolbar() {
    // The toolbar is made at the first show; a call before that has nothing to fill.
    if (toolbar_ == nullptr) return;
    // Clearing takes the command actions off the bar without deleting them, because they belong to
    // the window. The menu goes on using the same ones.
    toolbar_->clear();
    const bool editor = app_ != nullptr && app_->Frame().Toolbar() == ToolbarChoice::Editor;
    // Update compares this with the model's choice to tell whether the buttons must be rebuilt.
    shownToolbar_ = editor ? 1 : 0;
    for (int command : editor ? EditorToolbarCommands() : ToolbarCommands()) {
        if (command == kCmdSeparator) {
            toolbar_->addSeparator();
            continue;
        }
        // The button shares the menu entry's action, whose text (with the
        // shortcut it shows) stays the menu's.
        QAction* action = ActionFor(command, QString());
        // Only an action that no menu has named gets its text here; for the others this would
        // overwrite the menu's wording.
        if (action->text().isEmpty()) action->setText(ToolTip(command));
        action->setToolTip(ToolTip(command));
        if (shown_) action->setIcon(ToolbarIcon(command));
        toolbar_->addAction(action);
    }
}

void MainFrameView::setVisible(bool visible) {
    // The toolbar, the style's images on its buttons and the menu bar are
    // most of what building the window costs (the extension button of
    // either bar makes Qt load every image plugin); they are made, in that
    // order, before the window is laid out to be shown.
    if (visible && !shown_) {
        // Must be set before the three calls below, because MenuChanged returns at once while it
        // is false. It also keeps the bars from being built a second time when the window is
        // hidden and shown again.
        shown_ = true;
        CreateStatusBar();
        CreateToolbar();
        MenuChanged();
    }
    QMainWindow::setVisible(visible);
}

void MainFrameView::CreateStatusBar() {
    // Panes 0 to 7: the message pane stretches, the others keep their widths.
    const int widths[] = {0, 180, 150, 0, 0, 0, 38, 22};
    // The count must match the model's eight texts, since ShowPaneTexts asks for one text per
    // label and PaneText throws for an index past the end.
    for (int i = 0; i < 8; ++i) {
        auto* label = new QLabel(this);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // A width of 0 leaves the label at the size its text needs.
        if (widths[i] > 0) label->setMinimumWidth(widths[i]);
        panes_.push_back(label);
        if (i == 0)
            statusBar()->addWidget(label, 1);
        else
            statusBar()->addPermanentWidget(label);
    }
    ShowPaneTexts();
}

void MainFrameView::CreateToolbar() {
    toolbar_ = addToolBar("Toolbar");
    toolbar_->setObjectName("MainToolbar");
    toolbar_->setMovable(false);
    ReloadToolbar();
}

void MainFrameView::SetViewCommands(std::function<bool(int)> run,
                                    std::function<bool(int)> checked) {
    // `run` returns true when it handled the command, which Run uses to decide whether to pass it
    // on; `checked` supplies the tick of Word Wrap. Either may be left empty, and both are tested
    // before use.
    viewCommands_ = std::move(run);
    viewChecked_ = std::move(checked);
}

QAction* MainFrameView::ActionFor(int command, const QString& text) {
    auto found = actions_.find(command);
    if (found != actions_.end()) {
        // Empty text means "keep what is there", so the toolbar can fetch an action without wiping
        // the menu's text.
        if (!text.isEmpty()) found->second->setText(text);
        return found->second;
    }
    // The window is the parent, so the action outlives each rebuild of the menu and toolbar.
    auto* action = new QAction(text, this);
    // Stored so that the signal is connected once per command. A second connection would run the
    // command twice for one click.
    actions_[command] = action;
    if (command == kViewToolbar || command == kViewStatusBar) {
        action->setCheckable(true);
        // Ticked before the signal is connected, so making the entry does not yet touch the bars.
        action->setChecked(true);
        // Showing and hiding the bars is done right here; these two commands do not pass through
        // Run.
        connect(action, &QAction::toggled, this, [this, command](bool on) {
            if (command == kViewToolbar) {
                if (toolbar_ != nullptr) toolbar_->setVisible(on);
            } else {
                statusBar()->setVisible(on);
            }
        });
    } else {
        // A click flips the tick by itself; RefreshEnabled then sets it to what the document
        // window reports.
        if (command == kCmdWordWrap) action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, command] { Run(command); });
    }
    return action;
}

void MainFrameView::AddEntries(QMenu* menu, const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& entry : entries) {
        // Tested before the id, because a pop-up has id 0 too and would otherwise become a
        // separator.
        if (entry.IsPopup()) {
            QMenu* sub = menu->addMenu(ToQt(entry.text));
            AddEntries(sub, entry.popup);
        } else if (entry.id == kCmdSeparator) {
            menu->addSeparator();
        } else {
            // A backspace in a resource text right-aligns what follows, as a
            // tab does here. The key shown there is bound to the entry.
            QAction* action = ActionFor(entry.id, ToQt(entry.text).replace('\b', '\t'));
            // A text without a key gives an empty sequence, which leaves the entry without a
            // shortcut.
            action->setShortcut(QKeySequence::fromString(ToQt(MenuShortcutText(entry.text)),
                                                         QKeySequence::PortableText));
            menu->addAction(action);
        }
    }
}

void MainFrameView::MenuChanged() {
    if (app_ == nullptr) return;
    // The menu bar is made when the window is first shown (see setVisible).
    if (!shown_) return;
    menuBar()->clear();
    // Only the entries of the menu now shown keep their keys.
    for (auto& [command, action] : actions_)
        action->setShortcut(QKeySequence());
    // A document's menu replaces the whole bar while it is set; when it is empty the application's
    // own menu is used.
    const std::vector<MenuEntry> bar = documentMenu_.empty() ? app_->MenuBar() : documentMenu_;
    for (const MenuEntry& top : bar) {
        QMenu* menu = menuBar()->addMenu(ToQt(top.text));
        AddEntries(menu, top.popup);
        // The rules are asked again as a menu opens, so its entries are right even if the state
        // changed without an Update.
        connect(menu, &QMenu::aboutToShow, this, &MainFrameView::RefreshEnabled);
    }
    // New actions start enabled, so the rules have to be applied once after the build.
    RefreshEnabled();
}

// An empty list brings the main menu back. Before the first show the list is merely stored, and
// setVisible builds the bar from it.
void MainFrameView::SetDocumentMenu(std::vector<MenuEntry> menu) {
    documentMenu_ = std::move(menu);
    MenuChanged();
}

// Changes the shared action but not the menu list it came from, so the next MenuChanged puts the
// listed text back. A command that has no action yet is ignored.
void MainFrameView::SetCommandText(int command, std::string_view text) {
    if (auto found = actions_.find(command); found != actions_.end())
        found->second->setText(ToQt(text));
}

void MainFrameView::RefreshEnabled() {
    if (app_ == nullptr) return;
    const bool child = area_ != nullptr && area_->activeSubWindow() != nullptr;
    // The general rule comes first for the whole map, and the entries below are then corrected. In
    // the other order IsEnabled, which allows the recent-file entry, would undo its greying.
    for (auto& [command, action] : actions_)
        action->setEnabled(app_->Frame().IsEnabled(command, child));
    // The recent-file placeholder stands greyed while the list is empty.
    if (auto placeholder = actions_.find(kCmdRecentFile1); placeholder != actions_.end())
        placeholder->second->setEnabled(!app_->RecentFiles().Entries().empty());
    // Setting the tick by code emits toggled and not triggered, so this does not start Run again.
    if (auto wrap = actions_.find(kCmdWordWrap); wrap != actions_.end() && viewChecked_)
        wrap->second->setChecked(viewChecked_(kCmdWordWrap));
}

// Offers a command in a fixed order until one place takes it: exit, the arrangement of the
// document area, the active document window, then the application. So while a document window is
// active it gets Print or Save before the application does.
void MainFrameView::Run(int command) {
    if (app_ == nullptr) return;
    const bool child = area_ != nullptr && area_->activeSubWindow() != nullptr;
    // The rules are asked again as the command comes: a key bound to an entry
    // can arrive before the entry was greyed (the editor's moves change with
    // every page).
    if (!app_->Frame().IsEnabled(command, child)) {
        RefreshEnabled();
        return;
    }
    if (command == kCmdExit) {
        // Goes through closeEvent, so Exit asks the same questions as the window's close button.
        close();
    } else if (RunWindowCommand(command)) {
        // The document area's own arrangement.
    } else if (child && viewCommands_ && viewCommands_(command)) {
        // The active document window's command (its Open, Save, fonts...).
    } else if (!app_->OnCommand(command) && viewCommands_) {
        // Reached when the application does not know the command. With no document window active,
        // this is the first time viewCommands_ is offered it.
        viewCommands_(command);
    }
    // The command may have changed what is allowed, for example by opening or closing a document.
    RefreshEnabled();
}

bool MainFrameView::RunWindowCommand(int command) {
    if (area_ == nullptr) return false;
    switch (command) {
    case kCmdWindowCascade:
        area_->cascadeSubWindows();
        return true;
    case kCmdWindowTile:
        area_->tileSubWindows();
        return true;
    case kCmdWindowArrange: {
        // The minimised windows in a row along the bottom of the area, in
        // the order they were opened, a new row above when one is full.
        int x = 0;
        // y is the bottom edge of the current row. In an area 500 wide and 400 high, icons of 160
        // by 30 sit at y 370 with x 0, 160 and 320; a fourth would reach 640, so it starts a new
        // row at y 340.
        int y = area_->viewport()->height();
        int rowHeight = 0;
        for (QMdiSubWindow* sub : area_->subWindowList(QMdiArea::CreationOrder)) {
            if (!sub->isMinimized()) continue;
            const QSize size = sub->size();
            if (x > 0 && x + size.width() > area_->viewport()->width()) {
                x = 0;
                y -= rowHeight;
                rowHeight = 0;
            }
            // The first window of a row sets the height for that row, and the next row moves up by
            // it.
            if (rowHeight == 0) rowHeight = size.height();
            sub->move(x, y - rowHeight);
            x += size.width();
        }
        return true;
    }
    default:
        return false;
    }
}

void MainFrameView::ApplyPlacement(const WindowPlacement& p) {
    // An empty or reversed rectangle is ignored, so the window keeps the centred place from
    // Create. The state is not applied here; Show does that.
    if (p.right > p.left && p.bottom > p.top)
        setGeometry(p.left, p.top, p.right - p.left, p.bottom - p.top);
}

WindowPlacement MainFrameView::CurrentPlacement() const {
    WindowPlacement p;
    // For a maximised window this is the rectangle it returns to, so the next start does not take
    // the full screen as its normal size.
    const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
    p.showState = isMaximized() ? kShowMaximized : isMinimized() ? kShowMinimized : kShowNormal;
    p.left = r.left();
    p.top = r.top();
    // QRect's own right() is one less than left plus width, so the sum is used. With left 100 and
    // width 800 this stores 900, and ApplyPlacement gets 900 - 100 = 800 back.
    p.right = r.left() + r.width();
    p.bottom = r.top() + r.height();
    return p;
}

void MainFrameView::Show(int showState) {
    switch (showState) {
    case kShowHide:
        hide();
        break;
    case kShowMinimized:
    case kShowMinimize:
    case kShowMinNoActive:
        showMinimized();
        break;
    case kShowMaximized:
        showMaximized();
        break;
    // Every state not listed above is shown as a normal window.
    default:
        showNormal();
        break;
    }
}

void MainFrameView::ShowPaneTexts() {
    if (app_ == nullptr) return;
    CMainFrame& frame = app_->Frame();
    // Before the first show there are no labels and the loop does nothing; CreateStatusBar calls
    // this again once they exist.
    for (int i = 0; i < static_cast<int>(panes_.size()); ++i)
        panes_[static_cast<size_t>(i)]->setText(ToQt(frame.PaneText(i)));
}

// The model calls this after each change of a text or of the toolbar choice, so the buttons are
// rebuilt only when the choice really differs.
void MainFrameView::Update() {
    if (app_ == nullptr || area_ == nullptr) return;
    CMainFrame& frame = app_->Frame();
    ShowPaneTexts();
    if (shownToolbar_ != (frame.Toolbar() == ToolbarChoice::Editor ? 1 : 0)) ReloadToolbar();
    RefreshEnabled();
    update();
}

void MainFrameView::Destroy() {
    // Makes a later close event pass without questions. The model's OnDestroy is not called from
    // here.
    destroyed_ = true;
    hide();
}

void MainFrameView::closeEvent(QCloseEvent* event) {
    if (app_ == nullptr || destroyed_) {
        event->accept();
        return;
    }
    // The model goes first because it stores the placement and may ask about unreprocessed
    // changes; its refusal leaves the documents untouched.
    if (!app_->Frame().OnClose()) {
        event->ignore();
        return;
    }
    // The document windows close first; one whose changes the user does
    // not want to lose keeps the program open.
    if (area_ != nullptr) {
        area_->closeAllSubWindows();
        // A window still in the list is taken as one that refused to close. Those that did close
        // stay closed, though the program goes on.
        if (!area_->subWindowList().isEmpty()) {
            event->ignore();
            return;
        }
    }
    event->accept();
    // Set before OnDestroy, so that a further close event is accepted at once and the model's
    // clean-up does not run twice.
    destroyed_ = true;
    app_->Frame().OnDestroy();
}

void MainFrameView::dragEnterEvent(QDragEnterEvent* event) {
    // Qt sends the drop only if the drag was accepted on entry, so a drag without URLs ends here.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainFrameView::dropEvent(QDropEvent* event) {
    for (const QUrl& url : event->mimeData()->urls()) {
        // A link that is not a local file is passed over, and the rest of the drop still opens,
        // one document per file in the order given.
        if (!url.isLocalFile() || app_ == nullptr) continue;
        app_->OpenDocumentFile(url.toLocalFile().toStdString());
    }
    event->acceptProposedAction();
}

} // namespace corvix::app
