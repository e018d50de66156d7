// Frame layer: check values against published ones and frames against bytes
// written out by hand from the protocol's rules.
#include "zmodem_frame.h"

#include <gtest/gtest.h>
#include <zlib.h>

using namespace platform::commlib::zmodem;

namespace {

const unsigned char kCheck[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

TEST(ZmodemFrame, CheckValuesMatchPublishedOnes) {
    // CRC-16/XMODEM and CRC-32 of "123456789".
    EXPECT_EQ(Crc16(kCheck, 9), 0x31C3);
    EXPECT_EQ(Crc32(kCheck, 9), 0xCBF43926u);
    // Chaining gives the same as one pass.
    EXPECT_EQ(Crc16(kCheck + 4, 5, Crc16(kCheck, 4)), 0x31C3);
    EXPECT_EQ(Crc32(kCheck + 4, 5, Crc32(kCheck, 4)), 0xCBF43926u);
}

TEST(ZmodemFrame, HexHeaderBytes) {
    std::string out;
    FrameWriter w(out);
    Header h;
    h.type = ZRINIT;
    h.b[3] = CANFDX | CANOVIO | CANFC32;
    w.HexHeader(h);
    unsigned char raw[5] = {1, 0, 0, 0, 0x23};
    char crc[5];
    std::snprintf(crc, sizeof crc, "%04x", Crc16(raw, 5));
    std::string expected = std::string("**\x18"
                                       "B01") +
                           "00000023" + crc + "\r\x8a\x11";
    EXPECT_EQ(out, expected);

    // ZFIN and ZACK carry no XON.
    out.clear();
    w.HexHeader(Header::At(ZFIN, 0));
    EXPECT_EQ(out.substr(0, 4), "**\x18"
                                "B");
    EXPECT_EQ(out.substr(4, 10), "0800000000");
    EXPECT_EQ(out.back(), '\x8a');
}

TEST(ZmodemFrame, BinaryHeadersEscapeAndCarryTheirCheck) {
    std::string out;
    FrameWriter w(out);
    // Position 0x11 needs its XON escaped: ZDLE, 0x11 ^ 0x40.
    w.BinaryHeader(Header::At(ZDATA, 0x11));
    unsigned char raw[5] = {ZDATA, 0x11, 0, 0, 0};
    uint16_t crc = Crc16(raw, 5);
    std::string expected = "*\x18"
                           "A";
    expected += char(ZDATA);
    expected += "\x18\x51";
    expected += std::string(3, '\0');
    auto esc = [](unsigned char c) {
        if (c == 0x10 || c == 0x11 || c == 0x13 || c == 0x18 || c == 0x90 || c == 0x91 || c == 0x93)
            return std::string{'\x18', char(c ^ 0x40)};
        return std::string(1, char(c));
    };
    expected += esc(crc >> 8) + esc(crc & 0xff);
    EXPECT_EQ(out, expected);

    out.clear();
    w.SetCrc32(true);
    w.BinaryHeader(Header::At(ZEOF, 5));
    unsigned char raw32[5] = {ZEOF, 5, 0, 0, 0};
    uint32_t c32 = uint32_t(::crc32(0, raw32, 5));
    std::string e32 = "*\x18"
                      "C";
    e32 += char(ZEOF);
    e32 += '\x05';
    e32 += std::string(3, '\0');
    for (int i = 0; i < 4; ++i)
        e32 += esc((c32 >> (8 * i)) & 0xff);
    EXPECT_EQ(out, e32);
}

TEST(ZmodemFrame, DataEscapesTheSpecialBytesOnly) {
    struct Case {
        std::string data;
        std::string wire; // the escaped data before ZDLE and the frame end
        bool controls;
    };
    const Case cases[] = {
        {"abc", "abc", false},
        {"\x18", "\x18\x58", false},
        {"\x10\x11\x13", "\x18\x50\x18\x51\x18\x53", false},
        {"\x90\x91\x93", "\x18\xd0\x18\xd1\x18\xd3", false},
        {"\r", "\r", false},
        {"@\r", "@\x18\x4d", false},   // CR after '@' is escaped
        {"@\x8d", "@\x18\xcd", false}, // also with the high bit
        {"\x01\x7f", "\x01\x7f", false},
        {"\x01\x1f", "\x18\x41\x18\x5f", true}, // controls escaped on request
        {"\x81", "\x18\xc1", true},
    };
    for (const auto& c : cases) {
        std::string out;
        FrameWriter w(out);
        w.SetEscapeControls(c.controls);
        w.Data(reinterpret_cast<const unsigned char*>(c.data.data()), c.data.size(), ZCRCG);
        ASSERT_GE(out.size(), c.wire.size() + 2) << c.wire;
        EXPECT_EQ(out.substr(0, c.wire.size()), c.wire) << "data " << c.data.size() << " bytes";
        EXPECT_EQ(out.substr(c.wire.size(), 2), std::string("\x18") + char(ZCRCG));
    }
}

TEST(ZmodemFrame, DataCheckCoversTheFrameEnd) {
    std::string out;
    FrameWriter w(out);
    const unsigned char data[] = {'h', 'i'};
    w.Data(data, 2, ZCRCW);
    unsigned char withEnd[] = {'h', 'i', ZCRCW};
    uint16_t crc = Crc16(withEnd, 3);
    std::string expected = "hi\x18k";
    expected += char(crc >> 8);
    expected += char(crc & 0xff);
    expected += '\x11'; // ZCRCW is followed by XON
    // None of the check bytes needs escaping for this input.
    EXPECT_EQ(out, expected);
}

} // namespace
