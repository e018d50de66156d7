// The claims processor's process-wide state in one owner: the shell's
// directories and flags, the process log and its counters, the run's edit
// messages, the current input file, the open file search and the installed
// prompter. The accessors the rest of the shell uses (Shell(),
// TheProcessLog(), LogCounters(), EditMessageMap(), ...) reach into it, and
// one Reset() puts all of it back to the state of a fresh process.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "claims/shell/edit_message_map.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/run_counters.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "platform/prompt/prompt.h"

namespace corvix {

class ShellProcess {
public:
    // Closes the process log and the open file search, zeroes the log
    // counters, forgets the edit messages, the current input file and the
    // installed prompter, and puts the shell's values back to their defaults.
    void Reset();

    ShellState state;
    ProcessLog log;
    RunLogCounters counters;
    CEditMessageMap editMessages;
    // The input file being processed: base name and extension.
    std::string inputName;
    std::string inputExtension;
    // The one search of FindFirstMatch and FindNextMatch.
    struct Search {
        bool open = false;
        std::vector<FindRecord> entries;
        size_t next = 0;
    } search;
    // The prompter installed by SetShellPrompter; null means the batch one.
    platform::prompt::Prompter* prompter = nullptr;
    // The run counters as last loaded or changed.
    RunCounters runCounters;
};

ShellProcess& TheShellProcess();

} // namespace corvix
