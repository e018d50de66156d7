// Reads one named file out of a ZIP archive into memory, for the option files
// that are shipped zipped. Nothing is written to disk, so there is no scratch
// folder to clean up and no other member of the archive is ever extracted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvix {

// The largest member ReadZipMember accepts; option files are a few kilobytes.
constexpr size_t kMaxZipMemberSize = 16u << 20;

// Reads the member `memberName` of the archive at `archivePath` (found
// ignoring case) into `contents`. Only a member at the top of the archive is
// taken, matched exactly or else ignoring case. False, with the reason in
// `error`, when the archive is missing or damaged, holds no such member, the
// member is encrypted, larger than `maxSize`, or fails its CRC check.
bool ReadZipMember(std::string_view archivePath, std::string_view memberName, std::string& contents,
                   std::string& error, size_t maxSize = kMaxZipMemberSize);

} // namespace corvix
