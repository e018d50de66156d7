// The edit engine's lines in the process log corvix.out: written as they
// stand (no prefix) when the log is open, and, for a misuse of the edit
// definitions, counted as a processing error whether or not the log is open.
#pragma once

#include <string>
#include <string_view>

#include "claims/edits/edit_evaluation.h"
#include "claims/shell/run_log.h"
#include "claims/shell/text_helpers.h"

namespace corvix {

inline void WriteEditLogLine(std::string_view text, bool countError) {
    ProcessLog& log = TheProcessLog();
    if (log.IsOpen()) {
        std::string line(text);
        line += '\n';
        log.Write(line);
    }
    if (countError) ++LogCounters().hcfa;
}

// A line written while a claim is evaluated: the run's edit state counts it
// too (counted as a processing error or not, written or not), so that the
// walk knows the evaluation that wrote it must be asked again rather than
// its answer taken for an alike restriction. The count is the run's own: a
// process-wide one would mix the lines of two runs in one process.
inline void WriteEditLogLine(EditEngineState& state, std::string_view text, bool countError) {
    ++state.logLines;
    WriteEditLogLine(text, countError);
}

} // namespace corvix
