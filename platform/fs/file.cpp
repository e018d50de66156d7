/*
 * Owns one POSIX file descriptor and offers opening, reading, writing, seeking and resizing on it.
 * A negative fd_ means closed, and the other operations then fail with EBADF. Failures go through
 * Fail(), which keeps the reason in error_, and come back as false or -1. Opening, reading,
 * writing and truncating first ask InjectedFault(), so tests can force an error before the system
 * call is made.
 */
#include "platform/fs/file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::fs {

File::~File() {
    Close();
}

// The assignment calls Close() on this object first, so fd_ must already be negative here.
File::File(File&& other) noexcept {
    *this = std::move(other);
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        error_ = std::move(other.error_);
        // Without this both objects would close the same descriptor, perhaps after its number had
        // been reused.
        other.fd_ = -1;
    }
    return *this;
}

// Returning false lets callers write "return Fail(err)"; those that return a count add ", -1" to
// it.
bool File::Fail(int err) {
    error_ = Status::FromErrno(err);
    return false;
}

bool File::Open(std::string_view path, Access access, int options, int permissions) {
    Close();
    error_ = {};
    path_ = std::string(path);
    // The path is stored before this check because the hook is given it.
    if (int err = InjectedFault(Op::Open, path_)) return Fail(err);
    int flags = O_CLOEXEC;
    switch (access) {
    case Access::Read:
        flags |= O_RDONLY;
        break;
    case Access::ReadWrite:
        flags |= O_RDWR;
        break;
    case Access::Create:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    case Access::CreateNew:
        flags |= O_RDWR | O_CREAT | O_EXCL;
        break;
    case Access::OpenOrCreate:
        flags |= O_RDWR | O_CREAT;
        break;
    }
    if (options & kNoFollow) flags |= O_NOFOLLOW;
    // O_NOCTTY keeps a terminal opened this way from becoming the controlling terminal of the
    // process.
    if (options & kNonBlocking) flags |= O_NONBLOCK | O_NOCTTY;
    int fd;
    do {
        // The permissions count only when the call creates the file, and the umask is taken off
        // them.
        fd = ::open(path_.c_str(), flags, static_cast<mode_t>(permissions));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Fail(errno);
    fd_ = fd;
    return true;
}

bool File::CreateUnique(std::string_view pattern) {
    Close();
    error_ = {};
    path_ = std::string(pattern);
    if (int err = InjectedFault(Op::Open, path_)) return Fail(err);
    // mkostemp overwrites the six X's that must end the pattern. It works on a copy, so path_
    // still holds the pattern if the call fails.
    std::string name = path_;
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return Fail(errno);
    fd_ = fd;
    path_ = std::move(name);
    return true;
}

bool File::Close() {
    if (fd_ < 0) return true;
    const int rc = ::close(fd_);
    // The descriptor is given up even when close reports an error, as Linux has released it by
    // then and a second close could hit another file.
    fd_ = -1;
    if (rc != 0) return Fail(errno);
    return true;
}

// Makes one successful read at most, so fewer bytes than asked for may come back, and 0 means the
// end of the file.
int64_t File::Read(void* data, size_t size) {
    if (fd_ < 0) return Fail(EBADF), -1;
    if (int err = InjectedFault(Op::Read, path_)) return Fail(err), -1;
    for (;;) {
        const ssize_t got = ::read(fd_, data, size);
        if (got >= 0) return got;
        if (errno != EINTR) return Fail(errno), -1;
    }
}

// Leaves the file position where it was, unlike Read().
int64_t File::ReadAt(int64_t position, void* data, size_t size) {
    if (fd_ < 0) return Fail(EBADF), -1;
    if (int err = InjectedFault(Op::Read, path_)) return Fail(err), -1;
    for (;;) {
        const ssize_t got = ::pread(fd_, data, size, static_cast<off_t>(position));
        if (got >= 0) return got;
        if (errno != EINTR) return Fail(errno), -1;
    }
}

// Goes on after short writes until all is out. On failure part of the data may already be in the
// file.
bool File::Write(const void* data, size_t size) {
    if (fd_ < 0) return Fail(EBADF);
    if (int err = InjectedFault(Op::Write, path_)) return Fail(err);
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd_, p + done, size - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return Fail(errno);
        }
        // No progress without an error would otherwise loop forever.
        if (put == 0) return Fail(EIO);
        done += static_cast<size_t>(put);
    }
    return true;
}

bool File::WriteAt(int64_t position, const void* data, size_t size) {
    if (fd_ < 0) return Fail(EBADF);
    if (int err = InjectedFault(Op::Write, path_)) return Fail(err);
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        // The offset moves along with done: if 1000 of 4096 bytes go out at position 100, the next
        // call writes 3096 bytes at 1100.
        const ssize_t put = ::pwrite(fd_, p + done, size - done,
                                     static_cast<off_t>(position) + static_cast<off_t>(done));
        if (put < 0) {
            if (errno == EINTR) continue;
            return Fail(errno);
        }
        if (put == 0) return Fail(EIO);
        done += static_cast<size_t>(put);
    }
    return true;
}

int64_t File::Seek(int64_t offset, int whence) {
    if (fd_ < 0) return Fail(EBADF), -1;
    const off_t pos = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (pos < 0) return Fail(errno), -1;
    return pos;
}

int64_t File::Size() {
    if (fd_ < 0) return Fail(EBADF), -1;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return Fail(errno), -1;
    return st.st_size;
}

// A size beyond the present end extends the file with zero bytes, and the file position does not
// move.
bool File::Truncate(int64_t size) {
    if (fd_ < 0) return Fail(EBADF);
    if (int err = InjectedFault(Op::Write, path_)) return Fail(err);
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return Fail(errno);
    return true;
}

} // namespace platform::fs
