// Reads ZIP archives through minizip: walks the central directory entry by
// entry and reads members, with the archive file opened and read through
// platform/fs. The one place entries of a ZIP file are walked.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/fs/fs.h"

namespace platform::zip {

// One entry of the central directory.
struct ZipEntry {
    // The name as stored, up to a NUL byte in it (names of any length the
    // format allows, up to 65535 bytes).
    std::string name;
    uint16_t versionMadeBy = 0; // the high byte names the system (3: Unix)
    uint16_t flag = 0;
    uint16_t method = 0; // 0 stored, 8 deflated
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint32_t externalAttributes = 0;
    // The modification time as stored (month 1 to 12).
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Where the entry sits in the directory, for OpenEntry.
    uint64_t directoryPos = 0;
    uint64_t fileNumber = 0;

    bool Encrypted() const { return (flag & 1) != 0; }
    // A folder entry: its name ends in '/' (or '\' as some Windows tools wrote).
    bool IsFolder() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
};

class ZipReader {
public:
    // The code of the Status Open returns when the file opened but is no ZIP
    // archive (or its directory cannot be found).
    static constexpr int kNotAnArchive = -1;

    ZipReader() = default;
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Opens the archive at `path` as given. A file that cannot be opened or
    // read gives the system's errno and reason; one that is no archive
    // kNotAnArchive.
    fs::Status Open(std::string_view path);
    void Close();
    bool IsOpen() const { return zip_ != nullptr; }

    // Calls `visit` with each entry in directory order until it returns
    // false. False when the directory is damaged (an entry cannot be read, or
    // the walk does not end at the end of the directory); stopping early is
    // not damage.
    bool ForEachEntry(const std::function<bool(const ZipEntry&)>& visit);

    // Opens an entry found by ForEachEntry for reading its data (inflated
    // when deflated). False when it cannot be read (damaged or encrypted).
    bool OpenEntry(const ZipEntry& entry);
    // Reads up to `size` bytes of the open entry; 0 at its end, negative when
    // the data is damaged.
    int Read(void* data, unsigned size);
    // Closes the open entry; false when it was read to its end and its CRC
    // does not match.
    bool CloseEntry();

private:
    void* zip_ = nullptr;
    fs::Status ioStatus_;
};

} // namespace platform::zip
