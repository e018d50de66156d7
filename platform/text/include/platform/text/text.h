// Text conversions shared by every program: the Windows-1252 code page of the
// practices' files, the UTF-16 "wide" text of the message library and the
// mapper, ASCII-only case folding, and locale-independent number conversions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

// ---- Windows-1252 ----------------------------------------------------------

// The Unicode code point of one Windows-1252 byte. The five bytes the code
// page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control
// with the same value, as Windows maps them.
char32_t Cp1252ToCodePoint(unsigned char byte);
// The Windows-1252 byte for a code point, or nullopt when it has none.
std::optional<unsigned char> CodePointToCp1252(char32_t cp);

std::string Cp1252ToUtf8(std::string_view bytes);
std::u16string Cp1252ToUtf16(std::string_view bytes);
// Characters without a Windows-1252 byte become `replacement`; malformed
// UTF-8 sequences count as one character each.
std::string Utf8ToCp1252(std::string_view utf8, char replacement = '?');
std::string Utf16ToCp1252(std::u16string_view utf16, char replacement = '?');

// ---- UTF-16 / UTF-8 ----------------------------------------------------------

std::string Utf16ToUtf8(std::u16string_view utf16);
std::u16string Utf8ToUtf16(std::string_view utf8);

// Each byte as the code point of the same unsigned value (ISO 8859-1), the way
// the C runtime widens narrow text in its default locale.
std::u16string Latin1ToUtf16(std::string_view bytes);

// ---- UTF-16 / wchar_t --------------------------------------------------------

// For libraries that work on wchar_t (32 bits here): a high surrogate
// followed by a low one becomes the one character they encode; every other
// unit, an unpaired surrogate and NUL included, becomes the character of the
// same value.
std::wstring Utf16ToWide(std::u16string_view utf16);
// The reverse: a character above U+FFFF becomes its surrogate pair, one
// beyond U+10FFFF becomes U+FFFD.
std::u16string WideToUtf16(std::wstring_view wide);

// ---- wide/narrow conversions of stored texts ------------------------------------

// Widens each byte taken as a signed value: 0x41 -> U+0041, 0xE9 -> U+FFE9.
std::u16string Widen(std::string_view narrow);
// Keeps the low byte of each unit: U+20AC -> 0xAC.
std::string Narrow(std::u16string_view wide);

// ---- trimming and searching ------------------------------------------------------

// The C library's white space (isspace in the "C" locale): space, tab, line
// feed, vertical tab, form feed, carriage return. A blank set for Trim.
inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

// The text without the leading and trailing characters that occur in
// `blanks`. Callers name the exact set their format defines as blank (a
// profile line, an HTTP header, a list item), so no set is assumed here.
std::string_view Trim(std::string_view text, std::string_view blanks);
std::string_view TrimLeft(std::string_view text, std::string_view blanks);
std::string_view TrimRight(std::string_view text, std::string_view blanks);

// True when `part` occurs in `text` (the empty part occurs in every text).
inline bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// ---- ASCII-only case -----------------------------------------------------------

constexpr char ToUpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}
constexpr char ToLowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
constexpr char16_t ToUpperAscii(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
}
constexpr char16_t ToLowerAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}

std::string UpperAscii(std::string_view s);
std::string LowerAscii(std::string_view s);
std::u16string UpperAscii(std::u16string_view s);
std::u16string LowerAscii(std::u16string_view s);

// Compares after folding ASCII letters to upper case; other bytes compare by
// their unsigned value. Returns <0, 0 or >0.
int CompareNoCase(std::string_view a, std::string_view b);
int CompareNoCase(std::u16string_view a, std::u16string_view b);
inline bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}
inline bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}
// Contains after folding ASCII letters to one case.
bool ContainsNoCase(std::string_view text, std::string_view part);

// ---- numbers ---------------------------------------------------------------------

// Strict conversions: the whole text must be the number (an optional leading
// '+' or '-' is allowed); nullopt on anything else or on overflow.
std::optional<int32_t> ParseInt32(std::string_view s);
std::optional<int64_t> ParseInt64(std::string_view s);
std::optional<double> ParseDouble(std::string_view s);

// C-runtime style prefix conversions, independent of the locale: leading
// blanks are skipped, an optional sign and the longest number prefix are read,
// and anything after is ignored. No number gives 0; an integer that overflows
// saturates at the type's limit (stored files hold such numbers).
int32_t AtoiPrefix(std::string_view s);
int64_t Atoi64Prefix(std::string_view s);
double AtofPrefix(std::string_view s, size_t* consumed = nullptr);

std::string FormatInt(int64_t value);
// Shortest text that reads back as the same double ('.' as decimal point).
std::string FormatDouble(double value);
// printf-style fixed notation with `decimals` digits after the point.
std::string FormatFixed(double value, int decimals);

} // namespace platform::text
