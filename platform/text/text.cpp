/*
 * Converts text between Windows-1252, UTF-8, UTF-16 and wchar_t, and reads and writes numbers
 * independently of the locale. Most encoding conversions meet in the code point: a decoder takes
 * one character and moves the caller's index on, then an appender or the code page lookup writes
 * it. Malformed input travels as U+FFFD, which has no Windows-1252 byte and so ends as the
 * caller's replacement there. Widen, Narrow and Latin1ToUtf16 map unit by unit without decoding.
 * No state is kept between calls; the trims return views into the caller's text, which must
 * outlive them.
 */
#include "platform/text/text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace platform::text {
namespace {

// Code points of the bytes 0x80 to 0x9F; the rest of the code page equals
// Latin-1.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The range picks the length, and the bits are written from the top down: U+20AC gives 0xE2 0x82
// 0xAC. Surrogates are not checked for; the decoders have already turned lone ones into U+FFFD.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Above U+FFFF, the 20 bits left after subtracting 0x10000 are split into two tens: U+1F600 leaves
// 0xF600 and gives 0xD83D 0xDE00. Callers must keep out values beyond U+10FFFF, which would not
// fit.
void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += char16_t(cp);
    } else {
        cp -= 0x10000;
        out += char16_t(0xD800 | (cp >> 10));
        out += char16_t(0xDC00 | (cp & 0x3FF));
    }
}

// Decodes one UTF-8 character at s[i], advancing i. Malformed input yields
// U+FFFD and consumes one byte.
char32_t DecodeUtf8(std::string_view s, size_t& i) {
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    // A sequence cut off by the end of the text costs only its lead byte. The bytes after it are
    // decoded again by themselves, so 0xE2 0x82 gives two U+FFFD.
    if (i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        // Only the lead byte is given up, so a letter that interrupts the sequence is still read
        // as itself by a later call.
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // The smallest code point that needs each length, indexed by len. 0xC0 0x80 decodes to 0,
    // below the 0x80 for two bytes, and is refused as overlong.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return cp;
}

// Moves i past one unit, or two for a pair. A surrogate without its partner becomes U+FFFD, and
// the unit after it is left for the next call.
char32_t DecodeUtf16(std::u16string_view s, size_t& i) {
    char16_t u = s[i++];
    if (u >= 0xD800 && u <= 0xDBFF && i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
        // For 0xD83D 0xDE00: 0x3D shifted by ten bits is 0xF400, and adding 0x200 and 0x10000
        // gives U+1F600.
        char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(s[i]) - 0xDC00);
        ++i;
        return cp;
    }
    if (u >= 0xD800 && u <= 0xDFFF) return 0xFFFD;
    return u;
}

// The first unit that differs after folding decides; if there is none, the shorter text sorts
// first. The unsigned type matters where char is signed: 0xE9 would otherwise be negative and sort
// before the letters.
template <typename Char>
int CompareFolded(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    using U = std::make_unsigned_t<Char>;
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        U ca = static_cast<U>(ToUpperAscii(a[i]));
        U cb = static_cast<U>(ToUpperAscii(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool IsBlankChar(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

template <typename T> std::optional<T> ParseIntStrict(std::string_view s) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    T value{};
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // from_chars stops at the first character it cannot use, so "1x" yields 1 but leaves ptr short
    // of the end and is refused. Overflow arrives through ec.
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return value;
}

template <typename T> T AtoiPrefixT(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsBlankChar(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // Accumulate as a negative number so the minimum fits.
    T value = 0;
    bool overflow = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        T digit = s[i] - '0';
        if (!overflow) {
            // Tested before multiplying, because signed overflow is undefined. For int32_t with
            // value -214748364, digit 8 gives the bound -214748364 and passes, reaching exactly
            // -2147483648; digit 9 gives -214748363 and counts as overflow.
            if (value < (std::numeric_limits<T>::min() + digit) / 10) {
                overflow = true;
            } else {
                value = value * 10 - digit;
            }
        }
    }
    if (overflow) return negative ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    if (negative) return value;
    // "2147483648" without a minus reaches the int32_t minimum with no overflow noted, but its
    // negation does not fit, so it saturates here.
    if (value == std::numeric_limits<T>::min()) return std::numeric_limits<T>::max();
    return -value;
}

} // namespace

char32_t Cp1252ToCodePoint(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) return kHigh[byte - 0x80];
    return byte;
}

// U+0080 to U+009F must go through the table and not map to themselves: U+0081 is found there and
// gives 0x81, while U+0080 is absent and gives nullopt.
std::optional<unsigned char> CodePointToCp1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
    for (size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == cp) return static_cast<unsigned char>(0x80 + i);
    }
    return std::nullopt;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    // Only a starting size: a byte such as 0x80 grows to three bytes of UTF-8.
    out.reserve(bytes.size());
    for (char c : bytes)
        AppendUtf8(out, Cp1252ToCodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::u16string Cp1252ToUtf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    // One unit per byte is enough, since no code point of the code page lies above U+FFFF.
    for (char c : bytes)
        out += char16_t(Cp1252ToCodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf8ToCp1252(std::string_view utf8, char replacement) {
    std::string out;
    out.reserve(utf8.size());
    // No step in the loop header: the decoder advances i by at least one byte, even on malformed
    // input.
    for (size_t i = 0; i < utf8.size();) {
        auto b = CodePointToCp1252(DecodeUtf8(utf8, i));
        out += b ? static_cast<char>(*b) : replacement;
    }
    return out;
}

std::string Utf16ToCp1252(std::u16string_view utf16, char replacement) {
    std::string out;
    out.reserve(utf16.size());
    // A pair is decoded as one character and so costs one replacement, not two.
    for (size_t i = 0; i < utf16.size();) {
        auto b = CodePointToCp1252(DecodeUtf16(utf16, i));
        out += b ? static_cast<char>(*b) : replacement;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size();)
        AppendUtf8(out, DecodeUtf16(utf16, i));
    return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for any input: a character never takes more UTF-16 units than UTF-8 bytes, and four
    // bytes give two units.
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();)
        AppendUtf16(out, DecodeUtf8(utf8, i));
    return out;
}

std::u16string Latin1ToUtf16(std::string_view bytes) {
    std::u16string out(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        out[i] = static_cast<unsigned char>(bytes[i]);
    return out;
}

// Joins pairs itself because DecodeUtf16 would turn an unpaired surrogate into U+FFFD, and here it
// has to keep its value.
std::wstring Utf16ToWide(std::u16string_view utf16) {
    std::wstring wide;
    wide.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        }
        wide += wchar_t(c);
    }
    return wide;
}

std::u16string WideToUtf16(std::wstring_view wide) {
    std::u16string out;
    out.reserve(wide.size());
    for (wchar_t w : wide) {
        // Unsigned, so that a negative wchar_t becomes a huge value and ends as U+FFFD; as a
        // signed value it would pass the first test.
        const char32_t c = char32_t(w);
        if (c <= 0xFFFF)
            out += char16_t(c);
        else if (c <= 0x10FFFF)
            AppendUtf16(out, c);
        else
            out += u'\uFFFD';
    }
    return out;
}

std::u16string Widen(std::string_view narrow) {
    std::u16string out(narrow.size(), u'\0');
    for (size_t i = 0; i < narrow.size(); ++i) {
        // The signed char makes the sign bit spread into the high byte: 0xE9 is -23, which is
        // 0xFFE9 in 16 bits, while 0x41 stays 0x0041.
        out[i] = static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(narrow[i])));
    }
    return out;
}

std::string Narrow(std::u16string_view wide) {
    std::string out(wide.size(), '\0');
    for (size_t i = 0; i < wide.size(); ++i)
        out[i] = static_cast<char>(wide[i] & 0xFF);
    return out;
}

std::string_view TrimLeft(std::string_view text, std::string_view blanks) {
    size_t first = text.find_first_not_of(blanks);
    // A text of blanks only gives an empty view at its end, still inside the caller's text.
    return first == std::string_view::npos ? text.substr(text.size()) : text.substr(first);
}

std::string_view TrimRight(std::string_view text, std::string_view blanks) {
    size_t last = text.find_last_not_of(blanks);
    // The npos case needs its own 0 for empty or all-blank text; otherwise last + 1 turns the
    // index into a length.
    return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

std::string_view Trim(std::string_view text, std::string_view blanks) {
    return TrimRight(TrimLeft(text, blanks), blanks);
}

std::string UpperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = ToUpperAscii(c);
    return out;
}
std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = ToLowerAscii(c);
    return out;
}
std::u16string UpperAscii(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out)
        c = ToUpperAscii(c);
    return out;
}
std::u16string LowerAscii(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out)
        c = ToLowerAscii(c);
    return out;
}

int CompareNoCase(std::string_view a, std::string_view b) {
    return CompareFolded(a, b);
}
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
    return CompareFolded(a, b);
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
    // The folded copies live until the call has returned, which is long enough because only a bool
    // comes back.
    return Contains(LowerAscii(text), LowerAscii(part));
}

std::optional<int32_t> ParseInt32(std::string_view s) {
    return ParseIntStrict<int32_t>(s);
}
std::optional<int64_t> ParseInt64(std::string_view s) {
    return ParseIntStrict<int64_t>(s);
}

std::optional<double> ParseDouble(std::string_view s) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    double value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return value;
}

int32_t AtoiPrefix(std::string_view s) {
    return AtoiPrefixT<int32_t>(s);
}
int64_t Atoi64Prefix(std::string_view s) {
    return AtoiPrefixT<int64_t>(s);
}

double AtofPrefix(std::string_view s, size_t* consumed) {
    size_t i = 0;
    while (i < s.size() && IsBlankChar(s[i]))
        ++i;
    size_t start = i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // from_chars rejects a leading '+' and would accept "inf"/"nan"; a number
    // here is digits only, so "inf" reads as no number (0), like any other
    // text the C-runtime style callers pass.
    if (i >= s.size() || !((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) {
        // A count of 0 lets the caller tell "no number" from a real 0: "x1" and "0" both return
        // 0.0, but "0" consumes one character.
        if (consumed) *consumed = 0;
        return 0.0;
    }
    double value = 0;
    auto [ptr, ec] =
        std::from_chars(s.data() + i, s.data() + s.size(), value, std::chars_format::general);
    // A lone "." passes the check above but has no digits, so from_chars does not move and the
    // text counts as no number.
    if (ptr == s.data() + i) {
        if (consumed) *consumed = 0;
        return 0.0;
    }
    if (ec == std::errc::result_out_of_range) {
        // Overflow gives HUGE_VAL, underflow 0, as strtod does.
        value = 0;
        for (const char* p = s.data() + i; p < ptr; ++p) {
            if (*p == 'e' || *p == 'E') {
                value = (p + 1 < ptr && p[1] == '-') ? 0.0 : HUGE_VAL;
                break;
            }
        }
    }
    // Counted from the start of s, so skipped blanks and the sign are included and the caller can
    // continue at s[*consumed].
    if (consumed) *consumed = static_cast<size_t>(ptr - s.data());
    (void)start;
    return negative ? -value : value;
}

std::string FormatInt(int64_t value) {
    // An int64_t needs at most 20 characters. to_chars writes no NUL, so ptr marks the end of the
    // text.
    char buf[24];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, ptr);
}

std::string FormatDouble(double value) {
    char buf[32];
    // Without a format argument to_chars picks the shorter of fixed and scientific notation, so
    // 1e21 becomes "1e+21". The longest results take 24 characters.
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, ptr);
}

std::string FormatFixed(double value, int decimals) {
    if (decimals < 0) decimals = 0;
    // The largest doubles have 309 digits before the point, which leaves room for a sign, the
    // point and 89 decimals.
    char buf[400];
    auto [ptr, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    // A result too long for the buffer gives an empty string, not a shortened number.
    if (ec != std::errc()) return std::string();
    return std::string(buf, ptr);
}

} // namespace platform::text
