// The resident memory of the running process, for benchmarks that show a
// transfer's memory staying flat as the file grows.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace testsupport::transfer {

namespace detail {
inline long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    return -1;
}
} // namespace detail

// Peak resident memory since the last ResetPeakRss, in KB.
inline long PeakRssKb() {
    return detail::StatusKb("VmHWM");
}
inline void ResetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
inline long CurrentRssKb() {
    return detail::StatusKb("VmRSS");
}

} // namespace testsupport::transfer
