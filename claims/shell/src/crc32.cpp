/*
 * Computes the reflected CRC-32 of memory, strings and text files, eight bytes at a time with
 * tables built at compile time. Crc32File feeds its pieces through Crc32String into Crc32Update,
 * passing each result on as the next starting value; a new checksum starts from 0.
 */
#include "claims/shell/crc32.h"

#include <array>
#include <cstring>
#include <string>

#include "platform/textfile.h"

namespace corvix {
namespace {

// Slicing-by-8 tables: table[0] is the classic byte table, table[k] advances
// a byte that still has k more bytes to pass through the register.
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
    Tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][i] = c;
    }
    // This needs a second loop because each entry may look up any index of t[0], which must be
    // complete by then.
    for (uint32_t i = 0; i < 256; ++i)
        for (size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr Tables kTables = MakeTables();

inline uint32_t LoadLe32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

uint32_t Crc32Update(uint32_t crc, const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    uint32_t c = ~crc;
    while (n >= 8) {
        // The register is folded into the first four bytes. Byte 0 still has seven bytes behind it
        // and so uses table 7, while byte 7 uses table 0.
        const uint32_t lo = LoadLe32(p) ^ c;
        const uint32_t hi = LoadLe32(p + 4);
        c = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
            kTables[4][lo >> 24] ^ kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
            kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
        p += 8;
        n -= 8;
    }
    while (n--) c = (c >> 8) ^ kTables[0][(c ^ *p++) & 0xFF];
    return ~c;
}

// Counts only the bytes before the first NUL, so in Crc32File the rest of a piece after a NUL is
// left out.
uint32_t Crc32String(std::string_view text, uint32_t crc) {
    const void* nul = std::memchr(text.data(), '\0', text.size());
    const size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text.data())
                         : text.size();
    return Crc32Update(crc, text.data(), n);
}

uint32_t Crc32File(platform::fs::TextFile& file) {
    // The original read with a 260-byte line buffer.
    uint32_t crc = 0;
    std::string piece;
    piece.reserve(260);
    while (file.Gets(piece, 260)) crc = Crc32String(piece, crc);
    return crc;
}

} // namespace corvix
