// Creates a ZIP archive through minizip, with the archive file written
// through platform/fs (so a test can fail any of its writes). Entries are
// added whole, one call each, from bytes in memory, an open file or a reader
// of the caller's; nothing outside this folder calls minizip itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <zip.h>

#include "platform/fs/file.h"
#include "platform/fs/fs.h"

namespace platform::zip {

// An entry's header fields with its time stamp as ZIP stores it: local time,
// month 1 to 12 given, 1980-01-01 00:00:00 for anything before 1980 (the
// format cannot hold earlier dates).
zip_fileinfo EntryInfoAt(int year, int month, int day, int hour, int minute, int second);

// How an entry's bytes are stored.
enum class Method {
    Stored,   // as they are
    Deflated, // raw deflate (RFC 1951)
};

// What an entry is written as: its name in the archive, its time stamp (local
// time, month 1 to 12; a year before 1980 stores 1980-01-01 00:00:00), how it
// is compressed, and the DOS attribute bits of its external attributes.
struct ZipEntrySpec {
    std::string name;
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    Method method = Method::Deflated;
    // zlib's deflate parameters, used with Method::Deflated only.
    int level = 6;
    int windowBits = 15;
    int memLevel = 8;
    uint32_t externalAttributes = 0;
    // The entry's size when known ahead: one of 4 GiB or more is written
    // with ZIP64 fields. -1 when unknown.
    int64_t size = -1;
};

// Gives the next bytes of an entry: the count put into `buffer` (at most
// `capacity`), 0 at the end, negative when the source failed.
using EntrySource = std::function<int64_t(void* buffer, size_t capacity)>;

// The outcome of AddEntry.
enum class AddResult {
    Added,
    SourceFailed,  // the source failed; the entry is closed and the archive still usable
    ArchiveFailed, // the archive could not be written; it is unusable
};

class ZipWriter {
public:
    ZipWriter() = default;
    // Closes an archive still open, without checking the result.
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Creates (or empties) the archive at `path`. The system's errno and
    // reason when the file cannot be created; EIO when minizip refuses it.
    fs::Status Create(std::string_view path);

    // Writes one entry whose bytes `source` gives until it reports the end.
    AddResult AddEntry(const ZipEntrySpec& spec, const EntrySource& source);
    // Writes one entry holding `bytes`.
    AddResult AddEntry(ZipEntrySpec spec, std::string_view bytes);
    // Writes one entry holding the rest of the open file `file`; a read that
    // fails gives SourceFailed, with the reason in the file's LastError().
    AddResult AddEntry(ZipEntrySpec spec, fs::File& file);

    // Writes the central directory and closes the file; false when any of
    // that fails. Closing a closed writer succeeds.
    bool Close();
    // The first failure of the archive file's own open, write or close, with
    // the system's reason; success when there was none.
    const fs::Status& IoError() const { return ioStatus_; }

private:
    zipFile zip_ = nullptr;
    fs::Status ioStatus_;
};

} // namespace platform::zip
