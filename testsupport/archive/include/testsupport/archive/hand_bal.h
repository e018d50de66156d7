// A BAL archive written byte by byte, independently of the archive library:
// the objects stored with the copy engine, then the directory, big-endian
// throughout. Tests use it for entries a real archiver would not write (names
// with folder parts, names that are no file names).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport::archive {

inline uint32_t HandBalCrc(const std::string& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc; // the register, not inverted, as the archive records it
}

// `entries`: stored name and bytes, in archive order.
inline std::string HandWrittenBal(const std::vector<std::pair<std::string, std::string>>& entries) {
    auto be16 = [](std::string& out, int v) {
        out += static_cast<char>((v >> 8) & 0xff);
        out += static_cast<char>(v & 0xff);
    };
    auto be32 = [](std::string& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char>((v >> shift) & 0xff);
    };
    std::string objects;
    std::string directory;
    be16(directory, 256); // version
    be16(directory, 0);   // reserved
    be16(directory, 0);   // empty comment
    for (const auto& [name, data] : entries) {
        const uint32_t offset = static_cast<uint32_t>(4 + objects.size());
        objects += data;
        be16(directory, static_cast<int>(name.size()));
        directory += name;
        directory += '\0';  // copy engine
        be16(directory, 0); // no engine data
        directory += '\1';  // disk file
        be16(directory, 0); // no storage data
        be32(directory, static_cast<uint32_t>(data.size()));
        be32(directory, static_cast<uint32_t>(data.size()));
        be32(directory, HandBalCrc(data));
        be32(directory, offset);
        be16(directory, 0); // no comment
        be32(directory, 0); // time stamp
        be16(directory, 8); // attributes
    }
    be16(directory, 0); // the empty name that ends the directory
    std::string archive;
    be32(archive, static_cast<uint32_t>(4 + objects.size()));
    return archive + objects + directory;
}

} // namespace testsupport::archive
