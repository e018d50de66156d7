/*
 * Walks the entries of a ZIP archive and unpacks them through minizip, one open archive and one
 * open entry at a time. A caller opens the archive, takes entries from ForEachEntry, passes one to
 * OpenEntry, calls Read until it gives 0 or a negative error, then CloseEntry. The walk and
 * OpenEntry move the same current position inside minizip, so a visitor that opens a different
 * entry changes where the walk goes on.
 */
#include "platform/zip/zip_reader.h"

#include <unzip.h>

#include <cstring>
#include <vector>

#include "zip_io.h"

namespace platform::zip {
namespace {

unzFile Zip(void* zip) {
    return static_cast<unzFile>(zip);
}

} // namespace

ZipReader::~ZipReader() {
    Close();
}

// The earlier archive is closed before ioStatus_ is reset, because closing can record a failure
// that would otherwise pass for this archive's.
fs::Status ZipReader::Open(std::string_view path) {
    Close();
    zlib_filefunc64_def funcs{};
    FillFileFuncs(funcs, &ioStatus_);
    ioStatus_ = {};
    const std::string p(path);
    zip_ = unzOpen2_64(p.c_str(), &funcs);
    if (zip_) return {};
    if (!ioStatus_) return ioStatus_;
    fs::Status notArchive;
    notArchive.code = kNotAnArchive;
    notArchive.message = "not a ZIP archive or damaged";
    return notArchive;
}

void ZipReader::Close() {
    if (zip_) unzClose(Zip(zip_));
    zip_ = nullptr;
}

// A visitor that returns false ends the walk early, and the result is still true; false means no
// open archive or a directory that could not be read.
bool ZipReader::ForEachEntry(const std::function<bool(const ZipEntry&)>& visit) {
    if (!zip_) return false;
    unzFile z = Zip(zip_);
    // minizip ends the name with a NUL only when it fits the buffer, so the
    // buffer takes the longest name an entry can have (65535 bytes) and one more.
    std::vector<char> name(65536);
    int rc = unzGoToFirstFile(z);
    for (; rc == UNZ_OK; rc = unzGoToNextFile(z)) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(z, &info, name.data(), static_cast<uLong>(name.size()), nullptr,
                                    0, nullptr, 0) != UNZ_OK)
            return false;
        unz64_file_pos pos{};
        if (unzGetFilePos64(z, &pos) != UNZ_OK) return false;
        ZipEntry e;
        const size_t stored =
            info.size_filename < name.size() ? info.size_filename : name.size() - 1;
        e.name.assign(name.data(), strnlen(name.data(), stored));
        e.versionMadeBy = static_cast<uint16_t>(info.version);
        e.flag = static_cast<uint16_t>(info.flag);
        e.method = static_cast<uint16_t>(info.compression_method);
        e.crc = static_cast<uint32_t>(info.crc);
        e.compressedSize = info.compressed_size;
        e.uncompressedSize = info.uncompressed_size;
        e.externalAttributes = static_cast<uint32_t>(info.external_fa);
        e.year = static_cast<int>(info.tmu_date.tm_year);
        // minizip counts months from 0, so January's 0 becomes 1.
        e.month = static_cast<int>(info.tmu_date.tm_mon) + 1;
        e.day = static_cast<int>(info.tmu_date.tm_mday);
        e.hour = static_cast<int>(info.tmu_date.tm_hour);
        e.minute = static_cast<int>(info.tmu_date.tm_min);
        e.second = static_cast<int>(info.tmu_date.tm_sec);
        e.directoryPos = pos.pos_in_zip_directory;
        e.fileNumber = pos.num_of_file;
        if (!visit(e)) return true;
    }
    return rc == UNZ_END_OF_LIST_OF_FILE;
}

// Goes straight to the recorded directory position without a name search, so entries sharing a
// name stay distinct; the position fits only the archive it came from.
bool ZipReader::OpenEntry(const ZipEntry& entry) {
    if (!zip_) return false;
    unz64_file_pos pos{entry.directoryPos, entry.fileNumber};
    return unzGoToFilePos64(Zip(zip_), &pos) == UNZ_OK && unzOpenCurrentFile(Zip(zip_)) == UNZ_OK;
}

int ZipReader::Read(void* data, unsigned size) {
    if (!zip_) return -1;
    return unzReadCurrentFile(Zip(zip_), data, size);
}

// minizip compares the CRC here once the entry was read to its end, so damaged contents can show
// up only as this false.
bool ZipReader::CloseEntry() {
    if (!zip_) return false;
    return unzCloseCurrentFile(Zip(zip_)) == UNZ_OK;
}

} // namespace platform::zip
