// The claims processor's start-up checks: the settings file corvix1.ini is
// made to exist and loaded, the process log corvix.out and the system-error
// file options.err start empty, the run-option values of the shell are
// filled, the reference objects (titles, payer list, Medigap list) are
// loaded, the previous check file goes and an old installation's provider
// data is converted. Every problem is written to options.err and corvix.out
// and counted in ErrorPreProc, which keeps Process from running.
#pragma once

#include <string_view>

namespace corvix {

class CAppOptions;

// What the checks open besides message boxes. The program passes its
// windows; tests pass recording ones.
class StartupWindows {
public:
    virtual ~StartupWindows() = default;
    // The setup sheet, modal, with its title; true when the user pressed OK.
    virtual bool RunSetupSheet(std::string_view title) = 0;
    // Shows a text file in the report viewer as an unmodified document with
    // the given title.
    virtual void ShowTextDocument(std::string_view path, std::string_view title) = 0;
};

// The command line's requests that the checks put in the shell's state.
struct StartupRequests {
    // Cleared by "-nochk".
    bool checkFile = true;
    // "TEST": the regression mode.
    bool test = false;
};

// Runs the checks over the program directory of the shell's state (which
// start-up has set). 1 when no problem was counted, else 0. Only log files
// that cannot be created end the checks early.
int RunStartupChecks(const StartupRequests& requests, StartupWindows& windows);

// The options record the checks loaded and published (created on first use).
CAppOptions& StartupOptions();

// The shell's directories that follow from the options and the program
// directory: the data, setup-files and check-file directories, the claims
// directory and its archive folder "cvx", which is created when missing.
void DeriveShellDirectories(CAppOptions& options);

// Loads the titles table and the payer list and makes the empty Medigap list;
// the payer list is published for the carrier classification.
void LoadReferenceObjects();
// Releases what LoadReferenceObjects made (the main window's destroy).
void FreeReferenceObjects();

} // namespace corvix
