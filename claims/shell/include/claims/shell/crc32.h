// The standard CRC-32 (ISO 3309 / IEEE 802.3: reflected polynomial
// 0xEDB88320, register inverted before and after), equal to zlib's crc32.
// The upload packaging uses it to send a setup file only when it changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::fs {
class TextFile;
}

namespace corvix {

// Continues `crc` over n bytes; Crc32Update(0, "abc", 3) is 0x352441C2.
uint32_t Crc32Update(uint32_t crc, const void* data, size_t n);

// Continues `crc` over the text up to its first NUL byte (a text ends there
// for every C-string caller).
uint32_t Crc32String(std::string_view text, uint32_t crc);

// The CRC of an open file from its current position to its end, starting
// from 0, read in pieces of at most 259 bytes as a line buffer reads text
// lines (each piece counted up to a NUL byte it may hold). Through text-mode
// reading the CRC is that of the file's lines with LF line ends.
uint32_t Crc32File(platform::fs::TextFile& file);

} // namespace corvix
