/*
 * Converts bytes to and from three text encodings, base64, uuencode and hexadecimal, with UTF-16
 * on the text side. EncodeBinary and DecodeBinary choose the codec by an encoding number and
 * return false for empty input or a number they do not know. The encoders append to the caller's
 * string, while the decoders replace what the byte vector held. Of the three decoders only
 * UUDecode can refuse a text; the other two make bytes from whatever characters they get.
 */
#include "msglib/format/BinaryEncoding.h"

namespace msglib {

namespace {

constexpr char16_t kBase64Alphabet[] =
    u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

// The value of a uuencode character: c - 32 for "!" to "_", else 0 (so the
// grave accent and a space both stand for 0).
unsigned UUValue(char16_t c) {
    return (c >= u'!' && c <= u'_') ? unsigned(c - 32) : 0u;
}

// Returns -1 for a character that is no hexadecimal digit, which HexDecode uses to end a pair
// early.
int HexValue(char16_t c) {
    unsigned char b = static_cast<unsigned char>(c & 0xFF); // the low 8 bits
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    return -1;
}

} // namespace

// The result 64 lies one past the largest digit value and marks a character outside the alphabet,
// "=" included.
int32_t Base64DigitValue(char16_t c) {
    if (c >= u'A' && c <= u'Z') return c - u'A';
    if (c >= u'a' && c <= u'z') return c - u'a' + 26;
    if (c >= u'0' && c <= u'9') return c - u'0' + 52;
    if (c == u'+') return 62;
    if (c == u'/') return 63;
    return 64;
}

// Three bytes form one 24-bit number, which is written as four 6-bit digits from the top down: 4D
// 61 6E gives 19, 22, 5, 46, which is "TWFu".
void Base64Encode(const unsigned char* data, int32_t length, std::u16string& out) {
    out.reserve(out.size() + size_t((length + 2) / 3) * 4);
    int32_t i = 0;
    for (; i + 2 < length; i += 3) {
        unsigned v = (unsigned(data[i]) << 16) | (unsigned(data[i + 1]) << 8) | data[i + 2];
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        out.push_back(kBase64Alphabet[(v >> 6) & 63]);
        out.push_back(kBase64Alphabet[v & 63]);
    }
    // One byte left over fills two digits, the second with four zero bits at its end: 4D becomes
    // "TQ==". Two bytes left over fill three digits: 4D 61 becomes "TWE=".
    if (length - i == 1) {
        unsigned v = unsigned(data[i]) << 16;
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        out += u"==";
    } else if (length - i == 2) {
        unsigned v = (unsigned(data[i]) << 16) | (unsigned(data[i + 1]) << 8);
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        out.push_back(kBase64Alphabet[(v >> 6) & 63]);
        out.push_back(u'=');
    }
}

// Reads whole groups of four characters only; one to three characters left at the end are ignored.
void Base64Decode(std::u16string_view text, std::vector<unsigned char>& bytes) {
    size_t groups = text.size() / 4;
    // Every group moves the output by 3 bytes whatever it wrote, so a "="
    // inside the text leaves bytes that no group wrote; they stay 0.
    bytes.assign(groups * 3, 0);
    // Starts at three bytes for each group and loses one for each "=" that ends a group early:
    // "TQ==" goes from 3 to 1, which leaves the single byte 4D.
    size_t length = groups * 3;
    for (size_t g = 0; g < groups; ++g) {
        const char16_t* c = text.data() + g * 4;
        unsigned v1 = unsigned(Base64DigitValue(c[0]));
        unsigned v2 = unsigned(Base64DigitValue(c[1]));
        unsigned char* out = bytes.data() + g * 3;
        // The second digit is split: its upper bits end this byte and its low four bits begin the
        // next one. The casts cut off what is shifted above 8 bits.
        out[0] = static_cast<unsigned char>((v1 << 2) | (v2 >> 4));
        if (c[2] == u'=') {
            length = length >= 2 ? length - 2 : 0;
            continue;
        }
        unsigned v3 = unsigned(Base64DigitValue(c[2]));
        out[1] = static_cast<unsigned char>((v2 << 4) | (v3 >> 2));
        if (c[3] == u'=') {
            length = length >= 1 ? length - 1 : 0;
            continue;
        }
        unsigned v4 = unsigned(Base64DigitValue(c[3]));
        out[2] = static_cast<unsigned char>((v3 << 6) | v4);
    }
    bytes.resize(length);
}

// Zero becomes the grave accent instead of character 32, so the encoded text holds no spaces;
// UUValue reads both as 0.
char16_t UUEncodeChar(unsigned value) {
    value &= 63;
    return value == 0 ? u'`' : char16_t(value + 32);
}

// Writes lines of a count character, groups of four characters and a line end. A full line carries
// 45 bytes in 15 groups, so its count character is "M" (45 + 32 = 77).
void UUEncode(const unsigned char* data, int32_t length, std::u16string& out) {
    out.reserve(out.size() + size_t(length) * 2);
    int32_t i = 0;
    while (i < length) {
        int32_t count = length - i < 45 ? length - i : 45;
        out.push_back(char16_t(count + 32));
        for (int32_t j = 0; j < count; j += 3) {
            unsigned b0 = data[i + j];
            // Bytes past the end of the line count as 0, so the last group still has four
            // characters. The count at the start of the line tells the decoder how many bytes are
            // real.
            unsigned b1 = j + 1 < count ? data[i + j + 1] : 0;
            unsigned b2 = j + 2 < count ? data[i + j + 2] : 0;
            out.push_back(UUEncodeChar(b0 >> 2));
            out.push_back(UUEncodeChar(((b0 << 4) | (b1 >> 4)) & 63));
            out.push_back(j + 1 < count ? UUEncodeChar(((b1 << 2) | (b2 >> 6)) & 63) : u'`');
            out.push_back(j + 2 < count ? UUEncodeChar(b2 & 63) : u'`');
        }
        out += u"\r\n";
        i += count;
    }
}

// Reads a count character, then the groups that carry that many bytes, until the text ends. A line
// with count 0 adds nothing and does not stop the reading. When a line is cut short the bytes read
// so far are dropped too.
bool UUDecode(std::u16string_view text, std::vector<unsigned char>& bytes) {
    bytes.clear();
    bytes.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        unsigned n = UUValue(text[pos]);
        ++pos;
        // The groups that carry n bytes must all be there.
        size_t needed = size_t((n + 2) / 3) * 4;
        // The loop below reads four characters at a time without a bound check of its own and
        // relies on this test.
        if (text.size() - pos < needed) {
            bytes.clear();
            return false;
        }
        while (n > 0) {
            unsigned c0 = UUValue(text[pos]);
            unsigned c1 = UUValue(text[pos + 1]);
            unsigned c2 = UUValue(text[pos + 2]);
            unsigned c3 = UUValue(text[pos + 3]);
            pos += 4;
            unsigned char group[3] = {
                static_cast<unsigned char>((c0 << 2) | (c1 >> 4)),
                static_cast<unsigned char>((c1 << 4) | (c2 >> 2)),
                static_cast<unsigned char>((c2 << 6) | c3),
            };
            // The last group of a line may carry only one or two bytes: a count of 4 takes 3 bytes
            // from the first group and 1 from the second.
            unsigned take = n < 3 ? n : 3;
            bytes.insert(bytes.end(), group, group + take);
            n -= take;
        }
        if (pos + 1 < text.size() && text[pos] == u'\r' && text[pos + 1] == u'\n') pos += 2;
    }
    return true;
}

void HexEncode(const unsigned char* data, int32_t length, std::u16string& out) {
    out.reserve(out.size() + size_t(length) * 2);
    for (int32_t i = 0; i < length; ++i) {
        out.push_back(kHexDigits[data[i] >> 4]);
        out.push_back(kHexDigits[data[i] & 15]);
    }
}

// An odd last character has no partner and is dropped.
void HexDecode(std::u16string_view text, std::vector<unsigned char>& bytes) {
    bytes.assign(text.size() / 2, 0);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Each pair is read as a base-16 number that stops at the first
        // character that is no hexadecimal digit.
        int hi = HexValue(text[2 * i]);
        int value = 0;
        if (hi >= 0) {
            int lo = HexValue(text[2 * i + 1]);
            // "4F" gives 79, "4G" gives 4, and "G4" gives 0 because the first character already
            // ends the number.
            value = lo >= 0 ? hi * 16 + lo : hi;
        }
        bytes[i] = static_cast<unsigned char>(value);
    }
}

// When false comes back, out is as the caller passed it.
bool EncodeBinary(int32_t encoding, const unsigned char* data, int32_t length,
                  std::u16string& out) {
    if (!data || length < 1) return false;
    switch (encoding) {
    case kEncodingBase64:
        Base64Encode(data, length, out);
        return true;
    case kEncodingUUEncode:
        UUEncode(data, length, out);
        return true;
    case kEncodingHex:
        HexEncode(data, length, out);
        return true;
    default:
        return false;
    }
}

// The bytes are cleared before the checks, so nothing from an earlier call remains when false
// comes back.
bool DecodeBinary(int32_t encoding, std::u16string_view text, std::vector<unsigned char>& bytes) {
    bytes.clear();
    if (text.empty()) return false;
    switch (encoding) {
    case kEncodingBase64:
        Base64Decode(text, bytes);
        return true;
    case kEncodingUUEncode:
        return UUDecode(text, bytes);
    case kEncodingHex:
        HexDecode(text, bytes);
        return true;
    default:
        return false;
    }
}

} // namespace msglib
