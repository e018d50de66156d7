// The edit engine's lines in the process log corvix.out: written as they
// stand (no prefix) when the log is open, and, for a misuse of the edit
// definitions, counted as a processing error whether or not the log is open.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "claims/shell/run_log.h"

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

// snprintf into a std::string of any length.
template <typename... Args> std::string FormatText(const char* format, Args... args) {
    int n = std::snprintf(nullptr, 0, format, args...);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, args...);
    out.resize(static_cast<size_t>(n));
    return out;
}

} // namespace corvix
