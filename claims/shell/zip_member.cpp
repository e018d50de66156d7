/*
 * Reads one member of a ZIP archive into memory, with a limit on its size. It checks the file,
 * searches the archive's directory, vets the entry found and then reads it piece by piece. Each
 * failure returns false with a reason in error and leaves contents empty, so a caller never sees
 * part of a member.
 */
#include "claims/shell/zip_member.h"

#include <cerrno>
#include <optional>

#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/zip/zip_reader.h"

namespace corvix {

bool ReadZipMember(std::string_view archivePath, std::string_view memberName, std::string& contents,
                   std::string& error, size_t maxSize) {
    contents.clear();
    error.clear();
    const std::string path = platform::fs::ResolveCase(archivePath);
    // A missing path and one that is not a regular file get the same message.
    if (!platform::fs::IsRegularFile(path)) {
        error = platform::fs::ReasonText(ENOENT);
        return false;
    }
    platform::zip::ZipReader zip;
    if (const platform::fs::Status opened = zip.Open(path); !opened) {
        error = opened.code == platform::zip::ZipReader::kNotAnArchive
                    ? "not a ZIP archive or damaged"
                    : opened.message;
        return false;
    }

    // The exact name first, else the first entry whose name matches ignoring
    // case.
    std::optional<platform::zip::ZipEntry> exact, folded;
    // The callback returns false to stop at an exact match. The code relies on ForEachEntry still
    // returning true then, since false is taken as a damaged directory.
    const bool intact = zip.ForEachEntry([&](const platform::zip::ZipEntry& e) {
        if (e.name == memberName) {
            exact = e;
            return false;
        }
        // A match that ignores case does not stop the walk, because an exact one may still follow.
        if (!folded && platform::text::EqualsNoCase(e.name, memberName)) folded = e;
        return true;
    });
    if (!intact) {
        error = "damaged archive directory";
        return false;
    }
    const std::optional<platform::zip::ZipEntry>& member = exact ? exact : folded;
    if (!member) {
        error = "the archive holds no member " + std::string(memberName);
        return false;
    }
    if (member->Encrypted()) {
        error = "the member is encrypted";
        return false;
    }
    // Checked before anything is unpacked; it also bounds the memory reserved below.
    if (member->uncompressedSize > maxSize) {
        error = "the member is too large";
        return false;
    }
    if (!zip.OpenEntry(*member)) {
        error = "the member cannot be read";
        return false;
    }
    // The size in the directory is not trusted: reading stops one byte past
    // the limit.
    contents.reserve(static_cast<size_t>(member->uncompressedSize));
    char buffer[16384];
    for (;;) {
        int n = zip.Read(buffer, sizeof buffer);
        if (n < 0) {
            zip.CloseEntry();
            contents.clear();
            error = "the member is damaged";
            return false;
        }
        if (n == 0) break;
        contents.append(buffer, static_cast<size_t>(n));
        // Tested after each piece is added, so contents can briefly exceed maxSize by up to one
        // buffer before it is dropped.
        if (contents.size() > maxSize) {
            zip.CloseEntry();
            contents.clear();
            error = "the member is too large";
            return false;
        }
    }
    // The CRC verdict comes only on closing, so the bytes read count as good only after this.
    if (!zip.CloseEntry()) {
        contents.clear();
        error = "the member fails its CRC check";
        return false;
    }
    return true;
}

} // namespace corvix
