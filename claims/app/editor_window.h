// The claim editor's document template in the program: a summary opens as
// an editor window in the main window's document area; while an editor
// window is active the main window shows the editor's menu and toolbar, and
// Reprocess reads "&Reprocess UB92 Claims"; each window opens maximised on
// its first activation only; closing the last one brings the main toolbar
// back. The active editor window runs the editor's commands.
#pragma once

#include <QObject>

#include <string_view>

#include "app_interfaces.h"
#include "editor_views.h"

class QMdiSubWindow;

namespace corvix::app {

class MainFrameView;

class QtEditorTemplate final : public QObject, public EditorTemplate {
public:
    explicit QtEditorTemplate(MainFrameView* window);

    // ---- EditorTemplate ----------------------------------------------------------
    bool HasOpenDocument() const override;
    // A refused summary (the document says why) goes back to the caller,
    // which shows the file in the text viewer.
    bool OpenDocument(std::string_view path) override;
    bool HasUnreprocessedChanges() const override;
    void ClearUnreprocessedChanges() override;

    // The active editor window's command; false when no editor window is
    // active or the command is not the editor's.
    bool RunCommand(int command);
    // The active editor window, or null.
    CEdChild* ActiveEditor() const;
    // Set Font's chooser for the windows opened from now on (tests choose
    // without a dialog).
    void SetFontChooser(FontChooser chooser) { chooseFont_ = std::move(chooser); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Connect();
    void Activated(QMdiSubWindow* sub);
    std::vector<CEdChild*> Editors() const;

    MainFrameView* window_;
    FontChooser chooseFont_;
    bool connected_ = false;
};

} // namespace corvix::app
