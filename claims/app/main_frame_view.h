// The main window drawn with Qt over its model: the menu bar and toolbar
// built from the model's commands (greyed by its enable rules), the status
// bar's panes, an area for document windows, the placement the model saves,
// and dropped files shown in the report viewer.
#pragma once

#include <QMainWindow>

#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "app_interfaces.h"
#include "main_frame.h"

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;

namespace corvix {
class CMainFrame;
class CTolvaneApp;
} // namespace corvix

namespace corvix::app {

class MainFrameView final : public QMainWindow, public FrameWindow {
public:
    explicit MainFrameView(AppDialogs* dialogs);
    // The application whose commands the window routes; set before Create.
    void Bind(CTolvaneApp* app);

    // ---- FrameWindow -----------------------------------------------------------
    bool Create() override;
    void ApplyPlacement(const WindowPlacement& placement) override;
    WindowPlacement CurrentPlacement() const override;
    void Show(int showState) override;
    void Update() override;
    bool IsMinimized() const override { return isMinimized(); }
    bool IsMaximized() const override { return isMaximized(); }
    void MenuChanged() override;
    void SetTitle(std::string_view title) override;
    void Destroy() override;

    // Greys the commands the model's rules disable now.
    void RefreshEnabled();
    // The document windows' commands: `run` handles one (false when it does
    // not), `checked` tells whether its menu entry is checked.
    void SetViewCommands(std::function<bool(int)> run, std::function<bool(int)> checked);
    // Loads the toolbar the model chose again: the 19 main entries, or the
    // claim editor's 22 (a document window got the focus).
    void ReloadToolbar();
    // The active document window's menu bar in place of the program's;
    // empty gives the program's back.
    void SetDocumentMenu(std::vector<MenuEntry> menu);
    // Changes the text of a command's menu entry.
    void SetCommandText(int command, std::string_view text);
    QMdiArea* DocumentArea() const { return area_; }

    // The status bar, the toolbar with its images and the menu bar are made
    // when the window is first shown: a batch run that ends by itself never
    // shows it.
    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Adds the status bar with its panes to the window and shows their texts.
    void CreateStatusBar();
    // The panes take the model's texts (none before the status bar exists).
    void ShowPaneTexts();
    // Adds the toolbar to the window and loads the model's choice into it.
    void CreateToolbar();
    QAction* ActionFor(int command, const QString& text);
    void AddEntries(QMenu* menu, const std::vector<MenuEntry>& entries);
    void Run(int command);
    // Cascade, Tile and Arrange Icons over the document area; false for
    // another command.
    bool RunWindowCommand(int command);

    CTolvaneApp* app_ = nullptr;
    AppDialogs* dialogs_;
    QMdiArea* area_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    std::vector<QLabel*> panes_;
    std::map<int, QAction*> actions_;
    bool destroyed_ = false;
    std::function<bool(int)> viewCommands_;
    std::function<bool(int)> viewChecked_;
    std::vector<MenuEntry> documentMenu_;
    int shownToolbar_ = -1;
    // The window was shown: the toolbar and the menu bar exist, and the
    // toolbar's buttons carry their images.
    bool shown_ = false;
};

} // namespace corvix::app
