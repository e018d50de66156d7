// Creates a ZIP archive through minizip, with the archive file written
// through platform/fs (so a test can fail any of its writes).
#pragma once

#include <string_view>

#include <zip.h>

#include "platform/fs/fs.h"

namespace platform::zip {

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
