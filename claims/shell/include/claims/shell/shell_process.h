// The claims processor's process-wide state in one owner: the shell's
// directories and flags, the process log and its counters, the run's edit
// messages, the current input file, the open file search, the installed
// prompter and message pump, the process error file, and, as parts, the
// state of the libraries above the shell (the code tables, the published
// options and payor data, the program's report-type settings, the report
// write failures, ...). What one processing run needs (the claim, its
// carrier file, its insurance and option tables, the edit engine's state,
// the run's totals, the brief error file it keeps open, its insured-id
// check) is not here: the run holds it and passes it on.
// The accessors the rest of the program uses (Shell(), TheProcessLog(),
// LogCounters(), ...) reach into it, and one Reset() puts all of it back to
// the state of a fresh process.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "claims/shell/edit_message_map.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/message_pump.h"
#include "claims/shell/run_counters.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "platform/fs/textfile.h"
#include "platform/prompt/prompt.h"

namespace corvix {

class ShellProcess {
public:
    // Closes the process log, the process error file and the open file
    // search, zeroes the log counters, forgets the
    // edit messages, the current input file, the installed prompter and
    // message pump, puts the shell's values back to their defaults, and
    // gives every part a fresh default value.
    void Reset();

    // The state of one of the libraries above the shell, kept here so that
    // Reset reaches it too: one value of each type, default-constructed at
    // its first use. Each library keys its state by a type of its own
    // (usually one private to a source file), so no two share a part by
    // accident. Like the rest of this state, it is touched only by the
    // thread that runs the claims.
    template <typename T> T& Part();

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
    // The pump PumpMessages calls; empty in a batch run, a tool or a test.
    MessagePumpHook messagePump;
    // The current input's process error file (.gce and its siblings).
    platform::fs::TextFile processErrorFile;

private:
    struct PartBase {
        virtual ~PartBase() = default;
        virtual void Renew() = 0;
    };
    template <typename T> struct PartOf final : PartBase {
        T value{};
        void Renew() override { value = T{}; }
    };
    // The slot of the next type that asks for a part.
    static size_t NewPartSlot();
    // Guards the table of parts: a part may first be asked for on one thread
    // while another (the communication worker reading the published options)
    // looks up its own, and growing the table moves it. Recursive: making or
    // renewing a part may ask for another.
    static std::recursive_mutex& PartsMutex();

    std::vector<std::unique_ptr<PartBase>> parts_;
};

ShellProcess& TheShellProcess();

template <typename T> T& ShellProcess::Part() {
    static const size_t slot = NewPartSlot();
    std::lock_guard<std::recursive_mutex> lock(PartsMutex());
    if (slot >= parts_.size() || !parts_[slot]) {
        // Made before it is placed: its value may ask for a part of its own,
        // which can grow the table.
        auto made = std::make_unique<PartOf<T>>();
        if (slot >= parts_.size()) parts_.resize(slot + 1);
        parts_[slot] = std::move(made);
    }
    return static_cast<PartOf<T>&>(*parts_[slot]).value;
}

} // namespace corvix
