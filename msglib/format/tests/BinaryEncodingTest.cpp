#include "msglib/format/BinaryEncoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msglib {
namespace {

using Bytes = std::vector<unsigned char>;

struct EncodingCase {
    const char* name;
    Bytes bytes;
    std::u16string base64;
    std::u16string uu;
    std::u16string hex;
};

const std::vector<EncodingCase>& PythonCases() {
    static const std::vector<EncodingCase> cases = {
#include "BinaryFixture.inc"
    };
    return cases;
}

std::u16string Encode(int32_t encoding, const Bytes& bytes) {
    std::u16string out;
    EXPECT_TRUE(EncodeBinary(encoding, bytes.data(), int32_t(bytes.size()), out));
    return out;
}

Bytes Decode(int32_t encoding, std::u16string_view text) {
    Bytes bytes;
    EXPECT_TRUE(DecodeBinary(encoding, text, bytes)) << "decoding failed";
    return bytes;
}

TEST(BinaryEncoding, AgreesWithPythonInBothDirections) {
    for (const EncodingCase& c : PythonCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Encode(kEncodingBase64, c.bytes), c.base64);
        EXPECT_EQ(Encode(kEncodingUUEncode, c.bytes), c.uu);
        EXPECT_EQ(Encode(kEncodingHex, c.bytes), c.hex);
        EXPECT_EQ(Decode(kEncodingBase64, c.base64), c.bytes);
        EXPECT_EQ(Decode(kEncodingUUEncode, c.uu), c.bytes);
        EXPECT_EQ(Decode(kEncodingHex, c.hex), c.bytes);
    }
}

TEST(BinaryEncoding, EncodersAppendToTheText) {
    std::u16string out = u"x:";
    const unsigned char data[] = {0x01, 0xAB};
    ASSERT_TRUE(EncodeBinary(kEncodingHex, data, 2, out));
    EXPECT_EQ(out, u"x:01AB");
}

TEST(BinaryEncoding, RefusesNoDataAndUnknownEncodings) {
    const unsigned char data[] = {0x61};
    std::u16string out = u"keep";
    EXPECT_FALSE(EncodeBinary(kEncodingBase64, data, 0, out));
    EXPECT_FALSE(EncodeBinary(kEncodingBase64, data, -1, out));
    EXPECT_FALSE(EncodeBinary(kEncodingBase64, nullptr, 1, out));
    EXPECT_FALSE(EncodeBinary(5, data, 1, out));
    EXPECT_FALSE(EncodeBinary(9, data, 1, out));
    EXPECT_EQ(out, u"keep");

    Bytes bytes = {1, 2, 3};
    EXPECT_FALSE(DecodeBinary(kEncodingBase64, u"", bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(DecodeBinary(5, u"YQ==", bytes));
    EXPECT_FALSE(DecodeBinary(4, u"YQ==", bytes));
}

TEST(BinaryEncoding, Base64DecodesOnlyWholeGroups) {
    EXPECT_EQ(Decode(kEncodingBase64, u"YQ=="), Bytes({0x61}));
    EXPECT_EQ(Decode(kEncodingBase64, u"YQ"), Bytes());                    // fewer than 4: nothing
    EXPECT_EQ(Decode(kEncodingBase64, u"YWJjYQ"), Bytes({'a', 'b', 'c'})); // tail ignored
    // A "=" inside the text shortens the result but every group still moves
    // the output by three bytes; the bytes no group wrote are zero.
    EXPECT_EQ(Decode(kEncodingBase64, u"YQ==YWJj"), Bytes({0x61, 0x00, 0x00, 0x61}));
}

TEST(BinaryEncoding, Base64OtherCharactersSpillTheirBits) {
    EXPECT_EQ(Base64DigitValue(u'A'), 0);
    EXPECT_EQ(Base64DigitValue(u'z'), 51);
    EXPECT_EQ(Base64DigitValue(u'9'), 61);
    EXPECT_EQ(Base64DigitValue(u'+'), 62);
    EXPECT_EQ(Base64DigitValue(u'/'), 63);
    EXPECT_EQ(Base64DigitValue(u'-'), 64);
    EXPECT_EQ(Base64DigitValue(u'\x00C1'), 64);
    // "*" is worth 64: in the second place its bits reach the first byte
    // (64 >> 4 = 4) and vanish from the second (64 << 4 is cut to 8 bits).
    EXPECT_EQ(Decode(kEncodingBase64, u"A*AA"), Bytes({0x04, 0x00, 0x00}));
}

TEST(BinaryEncoding, UUEncodeLines) {
    Bytes block(45, 0x41);
    std::u16string text = Encode(kEncodingUUEncode, block);
    ASSERT_EQ(text.size(), 1u + 60u + 2u);
    EXPECT_EQ(text[0], u'M');
    EXPECT_EQ(text.substr(text.size() - 2), u"\r\n");
    EXPECT_EQ(Encode(kEncodingUUEncode, Bytes({0x00})), u"!````\r\n");
    EXPECT_EQ(UUEncodeChar(0), u'`');
    EXPECT_EQ(UUEncodeChar(1), u'!');
    EXPECT_EQ(UUEncodeChar(63), u'_');
}

TEST(BinaryEncoding, UUDecodeRefusesShortLinesWithoutReadingPastTheText) {
    Bytes bytes;
    // "#" announces 3 bytes, which need 4 characters; only 3 follow.
    EXPECT_FALSE(DecodeBinary(kEncodingUUEncode, u"#86)", bytes));
    EXPECT_TRUE(bytes.empty());
    // 4 bytes need two groups (8 characters); 5 remain after the length.
    EXPECT_FALSE(DecodeBinary(kEncodingUUEncode, u"$86)C8", bytes));
    // A lone length character announcing bytes.
    EXPECT_FALSE(DecodeBinary(kEncodingUUEncode, u"M", bytes));
    // Exactly enough characters, no line end.
    EXPECT_EQ(Decode(kEncodingUUEncode, u"#86)C"), Bytes({'a', 'b', 'c'}));
}

TEST(BinaryEncoding, UUDecodeAcceptsSpacesLineFeedsAndEmptyLines) {
    // A space is worth 0 like the grave accent; a bare LF is read as an empty
    // line; the traditional closing "`" line holds nothing.
    EXPECT_EQ(Decode(kEncodingUUEncode, u"!    \n`\r\n"), Bytes({0x00}));
    EXPECT_EQ(Decode(kEncodingUUEncode, u"`\r\n"), Bytes());
}

TEST(BinaryEncoding, HexDecodeReadsPairs) {
    EXPECT_EQ(Decode(kEncodingHex, u"01AB"), Bytes({0x01, 0xAB}));
    EXPECT_EQ(Decode(kEncodingHex, u"01ab"), Bytes({0x01, 0xAB}));
    EXPECT_EQ(Decode(kEncodingHex, u"1"), Bytes());
    EXPECT_EQ(Decode(kEncodingHex, u"0G"), Bytes({0x00}));
    EXPECT_EQ(Decode(kEncodingHex, u"G0"), Bytes({0x00}));
    EXPECT_EQ(Decode(kEncodingHex, u"A "), Bytes({0x0A}));
    EXPECT_EQ(Decode(kEncodingHex, u"ABC"), Bytes({0xAB}));
    // Only the low 8 bits of a character count.
    EXPECT_EQ(Decode(kEncodingHex, u"\x0141"
                                   u"1"),
              Bytes({0xA1}));
}

} // namespace
} // namespace msglib
