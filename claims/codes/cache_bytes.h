// The byte forms the table caches share: 32-bit counts and starts stored
// little-endian whatever the machine, and whole reads that fail on a short
// file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/fs/file.h"

namespace corvix {

inline void PutInt32(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

inline uint32_t GetUint32(const char* p) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(p[i]);
    return value;
}

// Reads exactly `size` bytes; false on a failure or a short file.
inline bool ReadExact(platform::fs::File& file, char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const int64_t n = file.Read(data + done, size - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace corvix
