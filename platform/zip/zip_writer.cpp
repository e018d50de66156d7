/*
 * Builds a new ZIP archive through minizip, entry by entry. The AddEntry forms for bytes in memory
 * and for a file wrap their input as a source and pass it to the general form, which pulls blocks
 * until the source is done. Close then finishes the archive, so it has to follow the last entry.
 */
#include "platform/zip/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "zip_io.h"

namespace platform::zip {

namespace {

// Bytes handed to minizip per write.
constexpr size_t kBlock = 16384;

} // namespace

// ZIP's DOS dates start in 1980, so an earlier year becomes 1 January 1980, 00:00:00, the zeroed
// month being January. Otherwise only the month is shifted: March, 3, is passed as 2.
zip_fileinfo EntryInfoAt(int year, int month, int day, int hour, int minute, int second) {
    zip_fileinfo info{};
    if (year < 1980) {
        info.tmz_date.tm_year = 1980;
        info.tmz_date.tm_mday = 1;
        return info;
    }
    info.tmz_date.tm_year = static_cast<uInt>(year);
    info.tmz_date.tm_mon = static_cast<uInt>(month - 1);
    info.tmz_date.tm_mday = static_cast<uInt>(day);
    info.tmz_date.tm_hour = static_cast<uInt>(hour);
    info.tmz_date.tm_min = static_cast<uInt>(minute);
    info.tmz_date.tm_sec = static_cast<uInt>(second);
    return info;
}

ZipWriter::~ZipWriter() {
    Close();
}

fs::Status ZipWriter::Create(std::string_view path) {
    Close();
    zlib_filefunc64_def funcs{};
    FillFileFuncs(funcs, &ioStatus_);
    ioStatus_ = {};
    const std::string p(path);
    zip_ = zipOpen2_64(p.c_str(), APPEND_STATUS_CREATE, nullptr, &funcs);
    if (zip_) return {};
    // The recorded I/O failure gives the system's reason; EIO stands in when none was recorded.
    if (!ioStatus_) return ioStatus_;
    return fs::Status::FromErrno(EIO);
}

AddResult ZipWriter::AddEntry(const ZipEntrySpec& spec, const EntrySource& source) {
    if (!zip_) return AddResult::ArchiveFailed;
    zip_fileinfo info =
        EntryInfoAt(spec.year, spec.month, spec.day, spec.hour, spec.minute, spec.second);
    info.external_fa = spec.externalAttributes;
    const bool deflated = spec.method == Method::Deflated;
    // minizip must know before the data whether the local header needs room for 64-bit sizes:
    // 4294967294 gives 0, 4294967295 gives 1.
    const int zip64 = spec.size >= 0xFFFFFFFFLL ? 1 : 0;
    // The negative window bits ask zlib for raw deflate data without its own header, as ZIP
    // entries hold it.
    if (zipOpenNewFileInZip3_64(zip_, spec.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                deflated ? Z_DEFLATED : 0, deflated ? spec.level : 0, 0,
                                -(deflated ? spec.windowBits : MAX_WBITS),
                                deflated ? spec.memLevel : 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                zip64) != ZIP_OK)
        return AddResult::ArchiveFailed;
    std::vector<unsigned char> buffer(kBlock);
    bool read = true, written = true;
    for (;;) {
        // A positive count is data, 0 the end, and a negative count a failed source.
        const int64_t got = source(buffer.data(), buffer.size());
        if (got < 0) read = false;
        if (got <= 0) break;
        if (zipWriteInFileInZip(zip_, buffer.data(), static_cast<unsigned>(got)) != ZIP_OK) {
            written = false;
            break;
        }
    }
    // The entry is closed whatever happened, so the archive stays usable
    // after a failed source.
    const bool closed = zipCloseFileInZip(zip_) == ZIP_OK;
    // An archive failure outranks a source failure. After SourceFailed the archive still holds an
    // entry with the bytes that came before the failure.
    if (!written || !closed) return AddResult::ArchiveFailed;
    return read ? AddResult::Added : AddResult::SourceFailed;
}

// Each call consumes the front of the view: 20000 bytes go out as 16384, then 3616, then 0 to end.
AddResult ZipWriter::AddEntry(ZipEntrySpec spec, std::string_view bytes) {
    spec.size = static_cast<int64_t>(bytes.size());
    return AddEntry(spec, [&bytes](void* buffer, size_t capacity) -> int64_t {
        const size_t n = std::min(capacity, bytes.size());
        std::copy_n(bytes.data(), n, static_cast<char*>(buffer));
        bytes.remove_prefix(n);
        return static_cast<int64_t>(n);
    });
}

// A negative size asks the file for its own, which here only settles the 64-bit choice.
AddResult ZipWriter::AddEntry(ZipEntrySpec spec, fs::File& file) {
    if (spec.size < 0) spec.size = file.Size();
    return AddEntry(spec,
                    [&file](void* buffer, size_t capacity) { return file.Read(buffer, capacity); });
}

// zipClose writes the central directory, so false means an unfinished archive. The handle is
// dropped even then, and a second call returns true; the destructor ignores the result, so a
// caller who needs it calls this first.
bool ZipWriter::Close() {
    if (!zip_) return true;
    const int rc = zipClose(zip_, nullptr);
    zip_ = nullptr;
    return rc == ZIP_OK;
}

} // namespace platform::zip
