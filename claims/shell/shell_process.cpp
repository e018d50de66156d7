#include "claims/shell/shell_process.h"

namespace corvix {

ShellProcess& TheShellProcess() {
    static ShellProcess process;
    return process;
}

void ShellProcess::Reset() {
    log.Close();
    counters.Reset();
    editMessages.RemoveAll();
    inputName.clear();
    inputExtension.clear();
    search = Search{};
    prompter = nullptr;
    runCounters = RunCounters{};
    state = ShellState{};
}

} // namespace corvix
