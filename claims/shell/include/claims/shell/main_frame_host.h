// The main window as the claim editor's models see it: the status bar's
// panes, the editor's navigation flags that enable the Previous/Next
// commands, the toolbar choice, the reprocess run and the report viewer. The main window
// installs itself; without one (a tool, a test) the calls go nowhere.
#pragma once

#include <string_view>

namespace corvix {

// Which of the claim editor's moves are impossible now (1) and possible (0).
struct NavigationFlags {
    int noNextClaim = 0;
    int noPreviousClaim = 1;
    int noNextError = 0;
    int noPreviousError = 1;

    bool operator==(const NavigationFlags&) const = default;
};

// The toolbars the main window can show: its own, or the editor's.
enum class ToolbarChoice { Main, Editor };

class MainFrameHost {
public:
    virtual ~MainFrameHost() = default;
    // The status bar's message pane (pane 0).
    virtual void SetMessageText(std::string_view text) = 0;
    // Pane 1.
    virtual void SetStatusMessage(std::string_view text) = 0;
    // Pane 2: "Claim <n> in <file name>", empty for claim 0 or no path.
    virtual void SetStatusClaim(int claim, std::string_view path) = 0;
    virtual NavigationFlags& Navigation() = 0;
    virtual void ChooseToolbar(ToolbarChoice choice) = 0;
    // Process with the reprocess flag.
    virtual void RunProcess(int reprocess) = 0;
    // Shows a text file in the program's report viewer; false without one
    // or when the file could not be read.
    virtual bool ShowReport(std::string_view path) {
        (void)path;
        return false;
    }
};

// The installed main window, or null.
MainFrameHost* TheMainFrameHost();
void SetMainFrameHost(MainFrameHost* host);

} // namespace corvix
