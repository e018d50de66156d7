// The application object's model: the single-instance test, the command
// line's switches, the start-up sequence with the batch flow, the splash
// rules, the exit, and the application's own commands (About, Page Setup,
// File Open, Fix, Setup). Qt-free; main.cpp gives it the windows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app_interfaces.h"
#include "main_frame.h"
#include "recent_file_list.h"

namespace corvix {

// The switches, each a case-sensitive text found anywhere in the command
// line ("XTESTX" holds "TEST").
struct CommandLineSwitches {
    bool checkFile = true; // cleared by "-nochk"
    bool test = false;     // "TEST"
    bool batch = false;    // "BATCHRUN"
    bool noSend = false;   // "NOSEND", only with BATCHRUN
    bool exit = false;     // "EXIT", only with BATCHRUN

    bool operator==(const CommandLineSwitches&) const = default;
};
CommandLineSwitches ReadCommandLine(std::string_view line);

// The arguments after the program's name, joined by blanks: the command line
// as the program received it.
std::string JoinArguments(int argc, const char* const* argv);

// The product title the single-instance message names.
inline constexpr const char* kProductTitle = "Pellora Claims Claim Processor";
// The main window's title.
inline constexpr const char* kMainWindowTitle = "Pellora Claims Processor";

// Input messages that remove the splash window.
enum class InputKind { KeyDown, MouseButtonDown, Other };

struct AppParts : MainFrameParts {
    SplashWindow* splash = nullptr;
    // Takes the single-instance lock; false when another copy holds it.
    std::function<bool()> acquireInstance;
};

enum class StartResult {
    Failed,         // start-up ended; the program ends
    ExitAtOnce,     // a batch run with EXIT: the program ends with 0
    RunMessageLoop, // the window is up
};

class CTolvaneApp {
public:
    explicit CTolvaneApp(const AppParts& parts);

    // The start-up sequence; `startState` is the show state the program was
    // started with.
    StartResult InitInstance(std::string_view commandLine, int startState);
    // Saves the page setup and the viewer's settings.
    void ExitInstance();

    // The splash rules: idle time keeps being wanted until 2.5 s have passed
    // since start-up, then the splash goes; a key press or a mouse click
    // removes it at once.
    bool OnIdle(int count);
    void PreTranslateMessage(InputKind kind);
    bool SplashShown() const { return splashShown_; }

    // Runs a command of the application object, else of the main window;
    // false for one neither handles (the view's own commands).
    bool OnCommand(int command);
    void OnFileOpen();
    void OnHcfaFix();
    void OnSetup();

    // ---- the recent-file list ---------------------------------------------------
    // Opens a file in the report viewer; an opened file goes to the top of
    // the recent-file list.
    bool OpenDocumentFile(std::string_view path);
    // Puts a path first in the list (a document opened or saved under a
    // name), stores the list and rebuilds the menu.
    void AddToRecentFileList(std::string_view path);
    // Opens entry `index`; an entry that cannot be opened leaves the list.
    void OnOpenRecentFile(size_t index);
    const RecentFileList& RecentFiles() const { return recent_; }
    // The main window's menu with the recent files in place of their
    // placeholder (which stays, greyed, while the list is empty).
    std::vector<MenuEntry> MenuBar() const;

    CMainFrame& Frame() { return frame_; }
    const CommandLineSwitches& Switches() const { return switches_; }
    // How a batch run that ended at once (ExitAtOnce) ended: the program's
    // exit status and the line that says why.
    const BatchExit& BatchEnd() const { return batchEnd_; }

    static constexpr int64_t kSplashMillis = 2500;

private:
    void CloseSplash();

    AppParts parts_;
    CMainFrame frame_;
    CommandLineSwitches switches_;
    RecentFileList recent_;
    bool splashShown_ = false;
    int64_t splashStart_ = 0;
    BatchExit batchEnd_;
};

} // namespace corvix
