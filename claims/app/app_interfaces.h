// What the application object and the main window hand work to: the run
// drivers, the patient-statement run, the claim editor's template, the
// dialogs of other windows, the splash window and the window itself. The
// program passes its windows; tests pass recording ones.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "run_outcome.h"

namespace corvix {

// A window's placement as the profile stores it: flags (2 restores to
// maximised), show state, minimised and maximised positions, and the normal
// rectangle.
struct WindowPlacement {
    uint32_t flags = 0;
    uint32_t showState = 1;
    int32_t minX = -1, minY = -1;
    int32_t maxX = -1, maxY = -1;
    int32_t left = 0, top = 0, right = 0, bottom = 0;

    bool operator==(const WindowPlacement&) const = default;
};
inline constexpr uint32_t kRestoreToMaximized = 2;

// Process and Send.
class RunDrivers {
public:
    virtual ~RunDrivers() = default;
    // Process with the reprocess flag (1 only for the claim editor's
    // reprocess).
    virtual void Process(int reprocess) = 0;
    virtual void Send() = 0;
    // True when the communication worker brought an upgrade, which the main
    // window starts when it is destroyed.
    virtual bool UpgradeReported() const = 0;
    // How the last Process and the last Send ended (a batch run's exit
    // status follows from them).
    virtual ProcessOutcome LastProcess() const { return {}; }
    virtual SendOutcome LastSend() const { return {}; }
};

// The patient-statement run with its progress dialog.
class PatientStatementRun {
public:
    virtual ~PatientStatementRun() = default;
    virtual void Run() = 0;
};

// The claim editor's document template.
class EditorTemplate {
public:
    virtual ~EditorTemplate() = default;
    virtual bool HasOpenDocument() const = 0;
    // Opens the summary as an editor document; false when it could not.
    virtual bool OpenDocument(std::string_view path) = 0;
    // Whether an open document holds claims changed and not reprocessed,
    // and clearing that mark on every document.
    virtual bool HasUnreprocessedChanges() const = 0;
    virtual void ClearUnreprocessedChanges() = 0;
};

// The modal dialogs and settings of other windows.
class AppDialogs {
public:
    virtual ~AppDialogs() = default;
    virtual void RunAbout() = 0;
    virtual void RunPageSetup() = 0;
    // The setup sheet with its title; true for OK.
    virtual bool RunSetupSheet(std::string_view title) = 0;
    // Shows a text file in the report viewer as an unmodified document.
    virtual void ShowTextDocument(std::string_view path, std::string_view title) = 0;
    // Opens a file as a document of the report viewer, titled with its path;
    // false when it could not be read.
    virtual bool OpenTextDocument(std::string_view path) = 0;
    // The viewer's and the page setup's settings in the application profile.
    virtual void LoadViewerSettings() = 0;
    virtual void SaveViewerSettings() = 0;
    virtual void LoadPageSetup() = 0;
    virtual void SavePageSetup() = 0;
};

// The splash window shown while the program starts.
class SplashWindow {
public:
    virtual ~SplashWindow() = default;
    // Creates and paints it over the main window; false when it could not.
    virtual bool Create() = 0;
    virtual void Destroy() = 0;
    // Brings it back above the main window, which was shown after it.
    virtual void Raise() {}
};

// Window show states, with the values stored placements use.
enum ShowState {
    kShowHide = 0,
    kShowNormal = 1,
    kShowMinimized = 2,
    kShowMaximized = 3,
    kShowNoActivate = 4,
    kShowShow = 5,
    kShowMinimize = 6,
    kShowMinNoActive = 7,
    kShowNA = 8,
    kShowRestore = 9,
    kShowDefault = 10,
};

// The main window as a window: what the model asks of it.
class FrameWindow {
public:
    virtual ~FrameWindow() = default;
    // Creates the window with its toolbar and status bar; false on failure.
    virtual bool Create() = 0;
    virtual void ApplyPlacement(const WindowPlacement& placement) = 0;
    virtual WindowPlacement CurrentPlacement() const = 0;
    virtual void Show(int showState) = 0;
    virtual void Update() = 0;
    virtual bool IsMinimized() const = 0;
    virtual bool IsMaximized() const = 0;
    // The menu model changed: build the menu bar again.
    virtual void MenuChanged() = 0;
    // Replaces the window's title.
    virtual void SetTitle(std::string_view title) { (void)title; }
    virtual void Destroy() = 0;
};

} // namespace corvix
