#include "claims/shell/shell_process.h"

#include <atomic>

namespace corvix {

ShellProcess& TheShellProcess() {
    static ShellProcess process;
    return process;
}

size_t ShellProcess::NewPartSlot() {
    static std::atomic<size_t> next{0};
    return next++;
}

void ShellProcess::Reset() {
    // The parts first, the latest made first: a library's state may hold on
    // to the shell's but not the other way round.
    for (auto part = parts_.rbegin(); part != parts_.rend(); ++part)
        if (*part) (*part)->Renew();
    processErrorFile.Close();
    log.Close();
    counters.Reset();
    editMessages.RemoveAll();
    inputName.clear();
    inputExtension.clear();
    search = Search{};
    prompter = nullptr;
    messagePump = nullptr;
    runCounters = RunCounters{};
    state = ShellState{};
}

} // namespace corvix
