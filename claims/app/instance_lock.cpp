/*
 * Takes an exclusive flock on a file and keeps its descriptor open, since the lock lasts as long
 * as that descriptor. The destructor closes it and leaves the file in place.
 */
#include "instance_lock.h"

#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace corvix {

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::string InstanceLock::DefaultPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/corvix.lock";
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    // For user id 1000 with neither variable set this gives "/tmp/corvix-1000.lock".
    return base + "/corvix-" + std::to_string(::getuid()) + ".lock";
}

bool InstanceLock::Acquire(const std::string& path) {
    // Already holding a lock counts as success, whatever path is passed.
    if (fd_ >= 0) return true;
    // O_NOFOLLOW: in a shared temporary folder the name could be a link
    // planted by someone else.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

} // namespace corvix
