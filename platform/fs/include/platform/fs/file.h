// A binary file handle: open, read, write, seek, size and close on an
// operating-system descriptor, with no translation of the bytes. Every open,
// read and write consults the fault hook of fs.h first, so a test can make
// any of them fail without touching the file system. A failure leaves the
// system's reason in LastError().
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/fs/fs.h"

namespace platform::fs {

class File {
public:
    enum class Access {
        Read,         // an existing file, read only
        ReadWrite,    // an existing file, read and write
        Create,       // read and write; created, or emptied when it exists
        CreateNew,    // read and write; fails with EEXIST when the file exists
        OpenOrCreate, // read and write; created when missing, kept as it is
    };
    // Options of Open, combined with '|'.
    static constexpr int kNoFollow = 1;    // a symbolic link as the last component fails (ELOOP)
    static constexpr int kNonBlocking = 2; // opening a FIFO or device does not wait

    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    // Opens `path` as given (callers that find names ignoring case resolve
    // them first with ResolveCase). A created file gets `permissions` less the
    // process's umask. Closes a file this handle held before.
    bool Open(std::string_view path, Access access, int options = 0, int permissions = 0666);
    // Creates a new file under a name no file has: `pattern` ends in
    // "XXXXXX", which is replaced as mkstemp does. The file is opened for
    // reading and writing with mode 0600; Path() names it.
    bool CreateUnique(std::string_view pattern);
    // Closes the file; false when the system reports a write it could not
    // finish. Closing a closed handle succeeds.
    bool Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

    // Reads up to `size` bytes at the current position; the count read (0 at
    // the end of the file), or -1 on failure.
    int64_t Read(void* data, size_t size);
    // Reads up to `size` bytes at `position` without moving the current
    // position; the count read, or -1.
    int64_t ReadAt(int64_t position, void* data, size_t size);
    // Writes all `size` bytes at the current position, or fails.
    bool Write(const void* data, size_t size);
    bool Write(std::string_view data) { return Write(data.data(), data.size()); }
    // Writes all `size` bytes at `position` without moving the current position.
    bool WriteAt(int64_t position, const void* data, size_t size);

    // Moves the current position (whence: SEEK_SET, SEEK_CUR, SEEK_END); the
    // new position, or -1.
    int64_t Seek(int64_t offset, int whence = SEEK_SET);
    int64_t Tell() { return Seek(0, SEEK_CUR); }
    // The file's size in bytes, or -1.
    int64_t Size();
    // Cuts or extends the file to `size` bytes.
    bool Truncate(int64_t size);

    // The descriptor, for what only the holder of an open file can do to it
    // (its status, times, mode or lock); -1 when closed. It stays owned here.
    int Descriptor() const { return fd_; }

    const Status& LastError() const { return error_; }
    const std::string& ErrorText() const { return error_.message; }

private:
    bool Fail(int err);

    int fd_ = -1;
    std::string path_;
    Status error_;
};

} // namespace platform::fs
