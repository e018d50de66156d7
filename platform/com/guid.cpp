/*
 * Converts GUIDs to and from their braced text form. Printing gives upper case; parsing takes
 * either case but insists on the braces and hyphens, so parsed text may come back in different
 * case. One template serves both narrow and UTF-16 input.
 */
#include "platform/com/types.h"

#include "platform/text/text.h"

namespace platform::com {
namespace {

const char kHex[] = "0123456789ABCDEF";

// Writes the highest digit first and pads with zeros: 0x2A with 4 digits gives "002A".
void PutHex(std::string& out, uint64_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i)
        out += kHex[(value >> (4 * i)) & 0xF];
}

// Takes char32_t so that a wide character is compared whole and not cut down to something that
// looks like a digit.
int HexValue(char32_t c) {
    if (c >= '0' && c <= '9') return int(c - '0');
    if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
    return -1;
}

template <class Char> std::optional<GUID> Parse(std::basic_string_view<Char> t) {
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (t.size() != 38 || t.front() != '{' || t.back() != '}') return std::nullopt;
    uint8_t bytes[16];
    size_t pos = 1;
    int byte = 0;
    // Bytes per group, two digits each; they add up to the 16 of the array.
    static const int kGroups[] = {4, 2, 2, 2, 6};
    for (int g = 0; g < 5; ++g) {
        if (g > 0) {
            if (t[pos] != '-') return std::nullopt;
            ++pos;
        }
        for (int b = 0; b < kGroups[g]; ++b) {
            int hi = HexValue(char32_t(t[pos])), lo = HexValue(char32_t(t[pos + 1]));
            if (hi < 0 || lo < 0) return std::nullopt;
            bytes[byte++] = uint8_t(hi * 16 + lo);
            pos += 2;
        }
    }
    GUID g;
    // The text has the highest byte first, so the fields are put together by shifts and do not
    // depend on the machine's byte order. "0000002A" gives 0x2A.
    g.Data1 =
        uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    g.Data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    g.Data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = bytes[8 + i];
    return g;
}

} // namespace

std::string GuidToString(const GUID& g) {
    std::string s;
    s.reserve(38);
    s += '{';
    PutHex(s, g.Data1, 8);
    s += '-';
    PutHex(s, g.Data2, 4);
    s += '-';
    PutHex(s, g.Data3, 4);
    s += '-';
    // The fourth group is the first two bytes of Data4, and the last group is the other six.
    PutHex(s, g.Data4[0], 2);
    PutHex(s, g.Data4[1], 2);
    s += '-';
    for (int i = 2; i < 8; ++i)
        PutHex(s, g.Data4[i], 2);
    s += '}';
    return s;
}

std::u16string GuidToU16String(const GUID& guid) {
    return text::Widen(GuidToString(guid));
}

std::optional<GUID> GuidFromString(std::string_view text) {
    return Parse(text);
}
std::optional<GUID> GuidFromString(std::u16string_view text) {
    return Parse(text);
}

} // namespace platform::com
