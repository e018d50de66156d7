/*
 * Gives access to the shell state and the installed prompter, both held by the single
 * TheShellProcess() object, and prepares that state for a run. StartShellIn installs the prompter
 * first and then fills in the directories; InProgramDirectory relies on the programDir stored
 * there.
 */
#include "claims/shell/shell_state.h"

#include "app_profile.h"

#include "claims/shell/run_clock.h"
#include "claims/shell/shell_process.h"
#include "platform/fs/fs.h"
#include "platform/profile/user_profile.h"

namespace corvix {

ShellState& Shell() {
    return TheShellProcess().state;
}

platform::prompt::Prompter& ShellPrompter() {
    if (platform::prompt::Prompter* installed = TheShellProcess().prompter) return *installed;
    // Without a window every box takes its default button.
    static platform::prompt::ScriptedPrompter batch;
    return batch;
}

// The pointer is kept without taking ownership, so the prompter must outlive its use here; null
// brings back the batch prompter.
void SetShellPrompter(platform::prompt::Prompter* prompter) {
    TheShellProcess().prompter = prompter;
}

bool EndsWithSeparator(const std::string& path) {
    return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

std::string WithTrailingSeparator(std::string dir) {
    if (!EndsWithSeparator(dir)) dir += '/';
    return dir;
}

// An absolute name comes back exactly as given, not in its mapped form, and an empty name stays
// empty instead of turning into the directory itself.
std::string InProgramDirectory(const std::string& name) {
    if (name.empty()) return name;
    const std::string mapped = platform::fs::MapWindowsPath(name);
    if (!mapped.empty() && mapped[0] == '/') return name;
    return platform::fs::JoinPath(TheShellProcess().state.programDir, mapped);
}

std::string ClaimsProcessorProfilePath() {
    return platform::profile::UserProfilePath("corvix.ini");
}

ShellState& StartShellIn(const std::string& dir, platform::prompt::Prompter* prompter, bool test) {
    SetShellPrompter(prompter);
    ShellState& shell = Shell();
    shell.programDir = dir;
    shell.dataDir = WithTrailingSeparator(dir);
    shell.setupFilesDir = shell.dataDir;
    shell.checkFileDir = shell.dataDir;
    shell.testMode = test;
    shell.appProfilePath = ClaimsProcessorProfilePath();
    if (test) PinClockForRegression();
    FormatClockStrings();
    return shell;
}

} // namespace corvix
