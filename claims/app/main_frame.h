// The main window's model: its menu, toolbar and status-bar texts, the
// commands it routes, the rules that enable them, its placement in the
// application profile, the first show with the start-up checks, the close
// question and the destroy. Qt-free; MainFrameView draws it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_interfaces.h"
#include "claims/shell/main_frame_host.h"

namespace corvix {

class FileChooser;

// Command numbers of the menus and the toolbar.
enum Command : int {
    kCmdSeparator = 0,
    kCmdSetFont = 1004,
    kCmdTabStops = 1005,
    kCmdWordWrap = 1006,
    kCmdPageSetup = 32769,
    kCmdSetPrinterFont = 32770,
    kCmdProcess = 32783,
    kCmdSend = 32805,
    kCmdSendOther = 32808,
    kCmdCurrentClaims = 32810,
    kCmdFieldsChk = 32811,
    kCmdSummary = 32812,
    kCmdInsuranceReports = 32813,
    kCmdArchivedClaims = 32814,
    kCmdPreviousClaim = 32815,
    kCmdNextClaim = 32816,
    kCmdPreviousError = 32817,
    kCmdNextError = 32818,
    kCmdFix = 32824,
    kCmdSetup = 32825,
    kCmdSetEditorFont = 32819,
    kCmdReprocess = 32821,
    kCmdSaveClaims = 32822,
    kCmdEligibility = 32826,
    kCmdStatements = 32827,
    kCmdSendSummary = 32829,
    kCmdSendClaimToMap = 32830,
    kCmdSendSetupFiles = 32831,
    kCmdFileNew = 57600,
    kCmdFileOpen = 57601,
    kCmdFileClose = 57602,
    kCmdFileSave = 57603,
    kCmdFileSaveAs = 57604,
    kCmdPrintSetup = 57606,
    kCmdPrint = 57607,
    kCmdPrintDirect = 57608,
    kCmdPrintPreview = 57609,
    // The recent-file list's four entries, in order.
    kCmdRecentFile1 = 57616,
    kCmdRecentFileLast = 57619,
    kCmdFind = 57636,
    kCmdWindowArrange = 57649,
    kCmdWindowCascade = 57650,
    kCmdWindowTile = 57651,
    kCmdAbout = 57664,
    kCmdExit = 57665,
    kCmdHelpIndex = 57666,
    kCmdHelpUsing = 57668,
    kCmdContextHelp = 57669,
    kCmdHelpF1 = 57670,
    kCmdHelp = 57671,
};

// One entry of a menu: a command with its text, a separator (id 0, no
// text), or a pop-up (its text and entries).
struct MenuEntry {
    int id = kCmdSeparator;
    std::string text;
    std::vector<MenuEntry> popup;

    bool IsPopup() const { return !popup.empty(); }
};

// The menu bar as the program's resource has it.
std::vector<MenuEntry> MainMenuResource();
// The 19 toolbar entries (0 a separator).
const std::vector<int>& ToolbarCommands();

// The key a menu entry's text shows after its tab (or backspace), as the
// key-sequence text it stands for ("Ctrl+P", "Shift+F1", "Left" for "Left
// Arrow"); empty when the text shows none.
std::string MenuShortcutText(std::string_view text);

// The claim editor's menu bar, shown while an editor window is active.
std::vector<MenuEntry> EditorMenuResource();
// The editor's 23 toolbar entries (0 a separator): the 22 of its resource
// with Print Preview beside Print.
const std::vector<int>& EditorToolbarCommands();
// The text the Reprocess entry takes when an editor window is activated.
inline constexpr const char* kReprocessUb92Text = "&Reprocess UB92 Claims";

// "WindowPos" of section "Settings": ten numbers, "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d".
// Fewer numbers (or a missing value) is no placement.
std::optional<WindowPlacement> ParseWindowPlacement(std::string_view text);
std::string FormatWindowPlacement(const WindowPlacement& placement);

// The top-left corner that centres a window on the desktop (integer halves).
struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};
Point CenterOnDesktop(int desktopWidth, int desktopHeight, int windowWidth, int windowHeight);

// The patterns of the processing summaries the report chooser lists:
// "*.sum" and "*.s0*" to "*.s9*".
std::string SummaryReportPattern();

// The status bar's texts.
std::string StatusClaimText(int claim, std::string_view path);
std::string StatusLineText(int line);
std::string StatusColumnText(int column);

// The message pump's one-in-ten rule: only the 1st, 11th, 21st ... call works.
class PumpCounter {
public:
    bool NextCallWorks() { return count_++ % 10 == 0; }

private:
    uint64_t count_ = 0;
};

// What the main window's model needs from the rest of the program.
struct MainFrameParts {
    FrameWindow* window = nullptr;
    RunDrivers* drivers = nullptr;
    PatientStatementRun* statements = nullptr;
    EditorTemplate* editor = nullptr;
    AppDialogs* dialogs = nullptr;
    FileChooser* chooser = nullptr;
};

class CMainFrame final : public MainFrameHost {
public:
    explicit CMainFrame(const MainFrameParts& parts);
    ~CMainFrame() override;

    // Creates the window; false ends start-up.
    bool Create();

    // The first show: the start-up checks, the saved placement with the menu
    // of a returning user, and Process at once when Options/NoWait is set.
    // `checks` runs the start-up checks (the application object passes them
    // with its command line's requests).
    template <typename Checks> void ShowFirstTime(int requestedState, Checks&& checks) {
        checks();
        AfterStartupChecks(requestedState);
    }
    // The show state the program's window takes at the end of start-up:
    // maximised when the saved placement restores to maximised.
    int StartShowState(int programState) const;

    // ---- commands -------------------------------------------------------------
    bool IsEnabled(int command, bool childWindowActive) const;
    // Runs a command of the main window; false for one it does not handle.
    bool OnCommand(int command);
    void RunProcess(int reprocess) override;
    void RunSend();
    void RunPatientStatements();
    // The report chooser of one of the report commands.
    void OpenReportList(int command);

    // ---- close and destroy ---------------------------------------------------------
    // Saves the placement and asks about unreprocessed editor changes; false
    // keeps the window open.
    bool OnClose();
    // Frees the start-up objects and starts a reported upgrade.
    void OnDestroy();

    // ---- the message pump ------------------------------------------------------------
    PumpCounter& Pump() { return pump_; }

    // ---- the editor's host ---------------------------------------------------------------
    void SetMessageText(std::string_view text) override;
    void SetStatusMessage(std::string_view text) override;
    void SetStatusClaim(int claim, std::string_view path) override;
    void SetStatusPosition(int line, int column);
    NavigationFlags& Navigation() override { return navigation_; }
    void ChooseToolbar(ToolbarChoice choice) override;
    // The report viewer: the opener the application sets, else a document
    // of the viewer's dialogs.
    bool ShowReport(std::string_view path) override;
    void SetReportOpener(std::function<bool(std::string_view)> open) {
        reportOpener_ = std::move(open);
    }

    // ---- state the view shows ---------------------------------------------------------------
    const std::vector<MenuEntry>& Menu() const { return menu_; }
    const std::string& PaneText(int pane) const { return panes_.at(static_cast<size_t>(pane)); }
    ToolbarChoice Toolbar() const { return toolbar_; }
    int Busy() const { return busy_; }
    void SetBusy(int busy) { busy_ = busy; }
    int Reprocess() const { return reprocess_; }
    std::optional<WindowPlacement> SavedPlacement() const { return saved_; }

    // The profile's texts of the window.
    static constexpr const char* kSettingsSection = "Settings";
    static constexpr const char* kWindowPosKey = "WindowPos";

private:
    void AfterStartupChecks(int requestedState);
    void ApplyReturningUserMenu();
    void Redraw();

    MainFrameParts parts_;
    std::vector<MenuEntry> menu_;
    std::vector<std::string> panes_;
    NavigationFlags navigation_;
    ToolbarChoice toolbar_ = ToolbarChoice::Main;
    std::optional<WindowPlacement> saved_;
    PumpCounter pump_;
    int busy_ = 0;
    int reprocess_ = 0;
    std::function<bool(std::string_view)> reportOpener_;
};

} // namespace corvix
