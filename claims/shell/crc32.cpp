#include "claims/shell/crc32.h"

#include <array>
#include <cstring>
#include <string>

#include <zlib.h>

#include "platform/fs/textfile.h"

namespace corvix {
namespace {

// Slicing-by-16 tables: table[0] is the classic byte table, table[k] advances
// a byte that still has k more bytes to pass through the register, so sixteen
// bytes take sixteen independent lookups per step.
constexpr size_t kSlices = 16;
using Tables = std::array<std::array<uint32_t, 256>, kSlices>;

constexpr Tables MakeTables() {
    Tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
        for (size_t k = 1; k < kSlices; ++k)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr Tables kTables = MakeTables();

// The input size from which zlib does the work.
constexpr size_t kZlibFrom = 1024;

inline uint32_t LoadLe32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

uint32_t Crc32Update(uint32_t crc, const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    // zlib's braided CRC outruns the table from a few KiB up; below about
    // 1 KiB (claim fields, setup file lines) the table's lower start-up cost
    // wins. Both compute the same function, so the choice never shows.
    if (n >= kZlibFrom) return static_cast<uint32_t>(crc32_z(crc, p, n));
    uint32_t c = ~crc;
    while (n >= 16) {
        const uint32_t a = LoadLe32(p) ^ c;
        const uint32_t b = LoadLe32(p + 4);
        const uint32_t d = LoadLe32(p + 8);
        const uint32_t e = LoadLe32(p + 12);
        c = kTables[15][a & 0xFF] ^ kTables[14][(a >> 8) & 0xFF] ^ kTables[13][(a >> 16) & 0xFF] ^
            kTables[12][a >> 24] ^ kTables[11][b & 0xFF] ^ kTables[10][(b >> 8) & 0xFF] ^
            kTables[9][(b >> 16) & 0xFF] ^ kTables[8][b >> 24] ^ kTables[7][d & 0xFF] ^
            kTables[6][(d >> 8) & 0xFF] ^ kTables[5][(d >> 16) & 0xFF] ^ kTables[4][d >> 24] ^
            kTables[3][e & 0xFF] ^ kTables[2][(e >> 8) & 0xFF] ^ kTables[1][(e >> 16) & 0xFF] ^
            kTables[0][e >> 24];
        p += 16;
        n -= 16;
    }
    while (n--)
        c = (c >> 8) ^ kTables[0][(c ^ *p++) & 0xFF];
    return ~c;
}

uint32_t Crc32String(std::string_view text, uint32_t crc) {
    const void* nul = std::memchr(text.data(), '\0', text.size());
    const size_t n =
        nul ? static_cast<size_t>(static_cast<const char*>(nul) - text.data()) : text.size();
    return Crc32Update(crc, text.data(), n);
}

uint32_t Crc32File(platform::fs::TextFile& file) {
    // Pieces of a 260-byte line buffer: a piece ends at a line end or when
    // full, and a NUL byte ends what a piece adds (see the header).
    uint32_t crc = 0;
    std::string piece;
    piece.reserve(260);
    while (file.Gets(piece, 260))
        crc = Crc32String(piece, crc);
    return crc;
}

} // namespace corvix
