// Creates a ZIP archive through minizip, with the archive file written
// through platform/fs (so a test can fail any of its writes).
#pragma once

#include <string_view>

#include <zip.h>

#include "platform/fs/fs.h"

namespace platform::zip {

// An entry's header fields with its time stamp as ZIP stores it: local time,
// month 1 to 12 given, 1980-01-01 00:00:00 for anything before 1980 (the
// format cannot hold earlier dates).
zip_fileinfo EntryInfoAt(int year, int month, int day, int hour, int minute, int second);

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
    // The open archive, for minizip's entry calls (zipOpenNewFileInZip...).
    zipFile Handle() const { return zip_; }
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
