// The Zmodem frame layer: CRC-16 and CRC-32 of headers and data, ZDLE
// escaping, and the constants of the protocol. Shared by the engine and its
// tests; callers outside this library use GFZmodem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::commlib::zmodem {

constexpr unsigned char ZPAD = '*';
constexpr unsigned char ZDLE = 0x18; // also CAN
constexpr unsigned char ZBIN = 'A';
constexpr unsigned char ZHEX = 'B';
constexpr unsigned char ZBIN32 = 'C';
constexpr unsigned char XON = 0x11;
constexpr unsigned char XOFF = 0x13;

enum FrameType : int {
    ZRQINIT = 0,
    ZRINIT,
    ZSINIT,
    ZACK,
    ZFILE,
    ZSKIP,
    ZNAK,
    ZABORT,
    ZFIN,
    ZRPOS,
    ZDATA,
    ZEOF,
    ZFERR,
    ZCRC,
    ZCHALLENGE,
    ZCOMPL,
    ZCAN,
    ZFREECNT,
    ZCOMMAND,
    ZSTDERR
};

// Ends of a data subpacket.
constexpr int ZCRCE = 'h'; // end of frame, header follows
constexpr int ZCRCG = 'i'; // frame goes on, no answer
constexpr int ZCRCQ = 'j'; // frame goes on, ZACK expected
constexpr int ZCRCW = 'k'; // end of frame, ZACK expected
constexpr int ZRUB0 = 'l'; // escaped 0x7f
constexpr int ZRUB1 = 'm'; // escaped 0xff

// Receiver capabilities (ZF0 of ZRINIT).
constexpr unsigned char CANFDX = 0x01;
constexpr unsigned char CANOVIO = 0x02;
constexpr unsigned char CANFC32 = 0x20;
constexpr unsigned char ESCCTL = 0x40;

// ZF0 of ZFILE: binary transfer.
constexpr unsigned char ZCBIN = 1;

// CRC-16 (polynomial 0x1021, initial 0, not reflected) as the protocol uses it.
uint16_t Crc16(const unsigned char* data, size_t size, uint16_t crc = 0);
// CRC-32 as in zlib (the protocol's 32-bit check).
uint32_t Crc32(const unsigned char* data, size_t size, uint32_t crc = 0);

// A header's four data bytes: a position (little-endian) or flags (ZF0 is the
// last byte).
struct Header {
    int type = 0;
    unsigned char b[4] = {0, 0, 0, 0};
    bool crc32 = false; // arrived as a 32-bit-CRC binary header

    uint32_t Position() const {
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    static Header At(int type, uint32_t pos) {
        Header h;
        h.type = type;
        h.b[0] = pos & 0xff;
        h.b[1] = (pos >> 8) & 0xff;
        h.b[2] = (pos >> 16) & 0xff;
        h.b[3] = (pos >> 24) & 0xff;
        return h;
    }
};

// Appends frames to an output buffer, escaping as the receiver asked.
class FrameWriter {
public:
    explicit FrameWriter(std::string& out) : out_(out) {}
    void SetEscapeControls(bool on) { escctl_ = on; }
    void SetCrc32(bool on) { crc32_ = on; }

    void HexHeader(const Header& h);
    void BinaryHeader(const Header& h);
    void Data(const unsigned char* data, size_t size, int end);
    void Escaped(unsigned char c);

private:
    std::string& out_;
    bool escctl_ = false;
    bool crc32_ = false;
    unsigned char last_ = 0;
};

} // namespace platform::commlib::zmodem
