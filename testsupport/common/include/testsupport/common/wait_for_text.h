// Waiting for a peer to write something to a file (a record, a log, its
// standard error): the wait wakes on every change to the file, so it ends as
// soon as the text is there, however busy the machine is.
#pragma once

#include <chrono>
#include <climits>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

#include "testsupport/common/files.h"
#include "testsupport/common/peer_wait.h"

namespace testsupport::common {

// True once the file at `path` holds `text`; false when `timeoutMs` passed
// first. The file need not exist yet.
inline bool WaitForFileToHold(const std::string& path, const std::string& text,
                              int timeoutMs = kPeerWaitMs) {
    auto holds = [&] { return ReadWholeFile(path).find(text) != std::string::npos; };
    int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0) return holds();
    std::string dir = std::filesystem::path(path).parent_path().string();
    ::inotify_add_watch(watch, dir.empty() ? "." : dir.c_str(),
                        IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool found = holds(); // after the watch, so no change slips between
    while (!found) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        pollfd p{watch, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, int(left)) != 1) break;
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        while (::read(watch, buffer, sizeof buffer) > 0) {
        }
        found = holds();
    }
    ::close(watch);
    return found;
}

} // namespace testsupport::common
