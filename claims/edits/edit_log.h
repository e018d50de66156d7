// The edit engine's lines in the process log corvix.out: written as they
// stand (no prefix) when the log is open, and, for a misuse of the edit
// definitions, counted as a processing error whether or not the log is open.
#pragma once

#include <string>
#include <string_view>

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

} // namespace corvix
