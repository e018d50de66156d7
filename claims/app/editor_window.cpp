#include "editor_window.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "claims/shell/main_frame_host.h"
#include "claims/shell/shell_state.h"
#include "editor_font.h"
#include "main_frame.h"
#include "main_frame_view.h"

namespace corvix::app {
namespace {

CEdChild* EditorOf(QMdiSubWindow* sub) {
    return sub != nullptr ? dynamic_cast<CEdChild*>(sub->widget()) : nullptr;
}

} // namespace

QtEditorTemplate::QtEditorTemplate(MainFrameView* window) : window_(window) {}

void QtEditorTemplate::Connect() {
    // The document area exists once the main window was created.
    if (connected_ || window_ == nullptr || window_->DocumentArea() == nullptr) return;
    connect(window_->DocumentArea(), &QMdiArea::subWindowActivated, this,
            &QtEditorTemplate::Activated);
    connected_ = true;
}

std::vector<CEdChild*> QtEditorTemplate::Editors() const {
    std::vector<CEdChild*> editors;
    if (window_ == nullptr || window_->DocumentArea() == nullptr) return editors;
    for (QMdiSubWindow* sub : window_->DocumentArea()->subWindowList())
        if (CEdChild* child = EditorOf(sub)) editors.push_back(child);
    return editors;
}

bool QtEditorTemplate::HasOpenDocument() const {
    return !Editors().empty();
}

bool QtEditorTemplate::HasUnreprocessedChanges() const {
    for (CEdChild* child : Editors())
        if (const CClaim* claim = child->Doc().Claim(); claim != nullptr && claim->editsPending)
            return true;
    return false;
}

void QtEditorTemplate::ClearUnreprocessedChanges() {
    for (CEdChild* child : Editors())
        if (CClaim* claim = child->Doc().Claim()) claim->editsPending = 0;
}

CEdChild* QtEditorTemplate::ActiveEditor() const {
    if (window_ == nullptr || window_->DocumentArea() == nullptr) return nullptr;
    return EditorOf(window_->DocumentArea()->activeSubWindow());
}

bool QtEditorTemplate::RunCommand(int command) {
    CEdChild* child = ActiveEditor();
    if (child == nullptr) return false;
    if (command == kCmdFileClose) {
        window_->DocumentArea()->activeSubWindow()->close();
        return true;
    }
    return child->Command(command);
}

bool QtEditorTemplate::OpenDocument(std::string_view path) {
    if (window_ == nullptr || window_->DocumentArea() == nullptr) return false;
    Connect();
    auto doc = std::make_unique<CEditorDoc>();
    if (!doc->OnOpenDocument(path)) return false;
    // The font the user chose last is the one the editor opens with.
    doc->font = EditorFontOf(ReadFontProfile(Shell().appProfilePath, kEditorFontSection));
    auto* child = new CEdChild(std::move(doc), chooseFont_);
    QMdiSubWindow* sub = window_->DocumentArea()->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(child->windowTitle());
    sub->installEventFilter(this);
    child->SetCloseWindow([sub] { sub->close(); });
    connect(child, &QObject::destroyed, this, [this] {
        // The main toolbar comes back, also while other editor windows stay.
        if (MainFrameHost* host = TheMainFrameHost()) host->ChooseToolbar(ToolbarChoice::Main);
        if (window_ != nullptr) {
            if (ActiveEditor() == nullptr) window_->SetDocumentMenu({});
            window_->ReloadToolbar();
            window_->RefreshEnabled();
        }
    });
    sub->resize(640, 480);
    child->InitialUpdate();
    sub->show();
    Activated(sub);
    return true;
}

void QtEditorTemplate::Activated(QMdiSubWindow* sub) {
    if (window_ == nullptr) return;
    CEdChild* child = EditorOf(sub);
    if (child == nullptr) {
        window_->SetDocumentMenu({});
        return;
    }
    // The editor's toolbar again: another window may have put the main one
    // back.
    if (MainFrameHost* host = TheMainFrameHost()) host->ChooseToolbar(ToolbarChoice::Editor);
    window_->ReloadToolbar();
    window_->SetDocumentMenu(EditorMenuResource());
    window_->SetCommandText(kCmdReprocess, kReprocessUb92Text);
    if (child->TakeFirstActivation()) sub->showMaximized();
    window_->RefreshEnabled();
}

bool QtEditorTemplate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Close) return QObject::eventFilter(watched, event);
    CEdChild* child = EditorOf(qobject_cast<QMdiSubWindow*>(watched));
    if (child == nullptr || child->Doc().IsClosed()) return false;
    // An open edit box is applied first: its text is among the edits the
    // question is about, and the box never writes into a closed document.
    child->ClaimPane()->EndBox();
    // Unsaved edits ask before the editor closes; No keeps it open.
    if (!child->Doc().OnCloseDocument()) {
        event->ignore();
        return true;
    }
    return false;
}

} // namespace corvix::app
