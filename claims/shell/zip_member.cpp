#include "claims/shell/zip_member.h"

#include <unzip.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

struct ZipCloser {
    void operator()(void* zip) const { unzClose(static_cast<unzFile>(zip)); }
};

// The member's name (up to a NUL in it), or false when the entry cannot be
// read. minizip ends the name with a NUL only when it fits the buffer, so the
// buffer takes the longest name a ZIP entry can have (65535 bytes).
bool CurrentName(unzFile zip, std::string& name, unz_file_info64& info) {
    name.resize(65536);
    if (unzGetCurrentFileInfo64(zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr,
                                0, nullptr, 0) != UNZ_OK)
        return false;
    name.resize(std::strlen(name.c_str()));
    return true;
}

// Positions the archive on the member: the exact name first, else the first
// top-level entry whose name matches ignoring case.
bool LocateMember(unzFile zip, std::string_view memberName, std::string& error) {
    bool haveFolded = false;
    unz_file_pos folded{};
    std::string name;
    unz_file_info64 info{};
    int rc = unzGoToFirstFile(zip);
    for (; rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        if (!CurrentName(zip, name, info)) {
            error = "damaged archive directory";
            return false;
        }
        if (name == memberName) return true;
        if (!haveFolded && platform::text::EqualsNoCase(name, memberName)) {
            haveFolded = unzGetFilePos(zip, &folded) == UNZ_OK;
        }
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE) {
        error = "damaged archive directory";
        return false;
    }
    if (haveFolded && unzGoToFilePos(zip, &folded) == UNZ_OK) return true;
    error = "the archive holds no member " + std::string(memberName);
    return false;
}

} // namespace

bool ReadZipMember(std::string_view archivePath, std::string_view memberName, std::string& contents,
                   std::string& error, size_t maxSize) {
    contents.clear();
    error.clear();
    const std::string path = platform::fs::ResolveCase(archivePath);
    if (!platform::fs::IsRegularFile(path)) {
        error = platform::fs::ReasonText(ENOENT);
        return false;
    }
    std::unique_ptr<void, ZipCloser> zip(unzOpen64(path.c_str()));
    if (!zip) {
        error = "not a ZIP archive or damaged";
        return false;
    }
    unzFile z = static_cast<unzFile>(zip.get());
    if (!LocateMember(z, memberName, error)) return false;

    std::string name;
    unz_file_info64 info{};
    if (!CurrentName(z, name, info)) {
        error = "damaged archive directory";
        return false;
    }
    if (info.flag & 1) {
        error = "the member is encrypted";
        return false;
    }
    if (info.uncompressed_size > maxSize) {
        error = "the member is too large";
        return false;
    }
    if (unzOpenCurrentFile(z) != UNZ_OK) {
        error = "the member cannot be read";
        return false;
    }
    // The size in the directory is not trusted: reading stops one byte past
    // the limit.
    contents.reserve(static_cast<size_t>(info.uncompressed_size));
    char buffer[16384];
    for (;;) {
        int n = unzReadCurrentFile(z, buffer, sizeof buffer);
        if (n < 0) {
            unzCloseCurrentFile(z);
            contents.clear();
            error = "the member is damaged";
            return false;
        }
        if (n == 0) break;
        contents.append(buffer, static_cast<size_t>(n));
        if (contents.size() > maxSize) {
            unzCloseCurrentFile(z);
            contents.clear();
            error = "the member is too large";
            return false;
        }
    }
    if (unzCloseCurrentFile(z) != UNZ_OK) {
        contents.clear();
        error = "the member fails its CRC check";
        return false;
    }
    return true;
}

} // namespace corvix
