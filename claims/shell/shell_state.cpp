#include "claims/shell/shell_state.h"

namespace corvix {

ShellState& Shell() {
    static ShellState state;
    return state;
}

namespace {
platform::prompt::Prompter* g_prompter = nullptr;
} // namespace

platform::prompt::Prompter& ShellPrompter() {
    if (g_prompter) return *g_prompter;
    // Without a window every box takes its default button.
    static platform::prompt::ScriptedPrompter batch;
    return batch;
}

void SetShellPrompter(platform::prompt::Prompter* prompter) { g_prompter = prompter; }

bool EndsWithSeparator(const std::string& path) {
    return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

std::string WithTrailingSeparator(std::string dir) {
    if (!EndsWithSeparator(dir)) dir += '/';
    return dir;
}

} // namespace corvix
