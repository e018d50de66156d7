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

std::recursive_mutex& ShellProcess::PartsMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

void ShellProcess::Reset() {
    // The parts first, the latest made first: a library's state may hold on
    // to the shell's but not the other way round.
    {
        std::lock_guard<std::recursive_mutex> lock(PartsMutex());
        for (size_t i = parts_.size(); i-- > 0;)
            if (parts_[i]) parts_[i]->Renew();
    }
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
