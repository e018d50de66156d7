/*
 * Builds outgoing Zmodem headers and data subpackets and appends them to the string that
 * FrameWriter refers to. Both escape tables and the CRC-16 table are worked out at compile time,
 * and CRC-32 is left to zlib. Binary headers and the checks pass through Escaped(), while Data()
 * runs the same rule in its own loop. Both depend on last_, the previous byte sent, so it has to
 * be carried from one call to the next. The escape and CRC settings must be made before the frame
 * they are to affect.
 */
#include "zmodem_frame.h"

#include <array>
#include <zlib.h>

namespace platform::commlib::zmodem {

namespace {

// Each entry is the CRC of a single byte, shifted out from the high half in eight steps. For i = 1
// the value 0x0100 becomes 0x8000 after seven shifts, and the eighth drops the top bit and leaves
// 0x1021.
constexpr std::array<uint16_t, 256> MakeCrc16Table() {
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint16_t crc = uint16_t(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
        table[size_t(i)] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kCrc16Table = MakeCrc16Table();

// 0: sent as it is; 1: always escaped; 2: escaped after '@' (so "@" CR never
// reaches a modem or a terminal server as a command).
constexpr std::array<unsigned char, 256> MakeEscapeTable(bool controls) {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) {
        // The mask leaves out bit 7, so this takes in 0x00 to 0x1f and also 0x80 to 0x9f.
        if (controls && (c & 0x60) == 0) table[size_t(c)] = 1;
    }
    for (int c : {0x10, 0x11, 0x13, 0x18, 0x90, 0x91, 0x93})
        table[size_t(c)] = 1;
    // With controls on, both CR forms already have kind 1, and setting 2 here would weaken that.
    if (!controls) {
        table[0x0d] = 2;
        table[0x8d] = 2;
    }
    return table;
}

constexpr std::array<unsigned char, 256> kEscapeSome = MakeEscapeTable(false);
constexpr std::array<unsigned char, 256> kEscapeControls = MakeEscapeTable(true);

const char kHexDigits[] = "0123456789abcdef";

} // namespace

// Passing an earlier result as crc carries the sum on over a further piece, as Data() does for its
// end byte.
uint16_t Crc16(const unsigned char* data, size_t size, uint16_t crc) {
    for (size_t i = 0; i < size; ++i)
        crc = uint16_t((crc << 8) ^ kCrc16Table[((crc >> 8) ^ data[i]) & 0xff]);
    return crc;
}

uint32_t Crc32(const unsigned char* data, size_t size, uint32_t crc) {
    // zlib takes at most a uInt at a time.
    while (size > 0) {
        uInt piece = size > 0x40000000u ? 0x40000000u : uInt(size);
        crc = uint32_t(::crc32(crc, data, piece));
        data += piece;
        size -= piece;
    }
    return crc;
}

// An escaped byte goes out as ZDLE and the byte with bit 6 flipped, so 0x18 is sent as 0x18 0x58.
void FrameWriter::Escaped(unsigned char c) {
    unsigned char kind = (escctl_ ? kEscapeControls : kEscapeSome)[c];
    if (kind == 0 || (kind == 2 && (last_ & 0x7f) != '@')) {
        out_ += char(c);
        last_ = c;
        return;
    }
    out_ += char(ZDLE);
    last_ = c ^ 0x40;
    out_ += char(last_);
}

void FrameWriter::HexHeader(const Header& h) {
    unsigned char raw[5] = {static_cast<unsigned char>(h.type), h.b[0], h.b[1], h.b[2], h.b[3]};
    // A hex header carries CRC-16 whatever crc32_ says, and its digits need no escaping.
    uint16_t crc = Crc16(raw, 5);
    out_ += "**";
    out_ += char(ZDLE);
    out_ += char(ZHEX);
    auto hex = [&](unsigned char v) {
        out_ += kHexDigits[v >> 4];
        out_ += kHexDigits[v & 15];
    };
    for (unsigned char v : raw)
        hex(v);
    hex(static_cast<unsigned char>(crc >> 8));
    hex(static_cast<unsigned char>(crc & 0xff));
    out_ += '\r';
    out_ += char(0x8a);
    // The line end and XON wake a receiver that saw an XOFF; ZACK and ZFIN are
    // answered by the other side at once and need none.
    if (h.type != ZACK && h.type != ZFIN) out_ += char(XON);
    last_ = 0;
}

void FrameWriter::BinaryHeader(const Header& h) {
    unsigned char raw[5] = {static_cast<unsigned char>(h.type), h.b[0], h.b[1], h.b[2], h.b[3]};
    out_ += char(ZPAD);
    out_ += char(ZDLE);
    out_ += char(crc32_ ? ZBIN32 : ZBIN);
    last_ = 0;
    for (unsigned char v : raw)
        Escaped(v);
    if (crc32_) {
        // The 32-bit check is sent low byte first, the 16-bit one below high byte first.
        uint32_t crc = Crc32(raw, 5);
        for (int i = 0; i < 4; ++i)
            Escaped(static_cast<unsigned char>(crc >> (8 * i)));
    } else {
        uint16_t crc = Crc16(raw, 5);
        Escaped(static_cast<unsigned char>(crc >> 8));
        Escaped(static_cast<unsigned char>(crc & 0xff));
    }
}

void FrameWriter::Data(const unsigned char* data, size_t size, int end) {
    // Escape straight into the buffer: at most two bytes per data byte.
    size_t start = out_.size();
    out_.resize(start + 2 * size);
    char* p = out_.data() + start;
    const auto& table = escctl_ ? kEscapeControls : kEscapeSome;
    unsigned char last = last_;
    for (size_t i = 0; i < size; ++i) {
        unsigned char c = data[i];
        unsigned char kind = table[c];
        if (kind == 0 || (kind == 2 && (last & 0x7f) != '@')) {
            *p++ = char(c);
            last = c;
        } else {
            *p++ = char(ZDLE);
            last = c ^ 0x40;
            *p++ = char(last);
        }
    }
    // The buffer was grown for the worst case, so the unused tail is cut off before anything more
    // is appended.
    out_.resize(size_t(p - out_.data()));
    last_ = last;
    unsigned char endByte = static_cast<unsigned char>(end);
    // The end byte follows ZDLE unchanged, without the bit flip, which is how it differs from an
    // escaped data byte.
    out_ += char(ZDLE);
    out_ += char(endByte);
    last_ = endByte;
    if (crc32_) {
        uint32_t crc = Crc32(data, size);
        // The check covers the unescaped data and then the end byte, but not the ZDLE between
        // them.
        crc = Crc32(&endByte, 1, crc);
        for (int i = 0; i < 4; ++i)
            Escaped(static_cast<unsigned char>(crc >> (8 * i)));
    } else {
        uint16_t crc = Crc16(data, size);
        crc = Crc16(&endByte, 1, crc);
        Escaped(static_cast<unsigned char>(crc >> 8));
        Escaped(static_cast<unsigned char>(crc & 0xff));
    }
    if (end == ZCRCW) out_ += char(XON);
}

} // namespace platform::commlib::zmodem
