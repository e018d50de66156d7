// The single-instance test: a lock on a per-user file, held for the
// program's life. Another copy of the program (of the same user) finds it
// taken.
#pragma once

#include <string>

namespace corvix {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // The lock file: "corvix.lock" in $XDG_RUNTIME_DIR, else
    // "corvix-<user id>.lock" in the temporary folder ($TMPDIR or /tmp).
    static std::string DefaultPath();

    // Takes the lock without waiting; false when another process holds it or
    // the file cannot be opened.
    bool Acquire(const std::string& path = DefaultPath());

private:
    int fd_ = -1;
};

} // namespace corvix
