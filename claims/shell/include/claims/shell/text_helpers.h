// The claims processor's toolbox for the short texts of print-image lines,
// comma-separated lists and option values: blank tests, trimming, removal and
// replacement of characters, fixed-width fields, a comma-separated field
// reader and a character-class filter.
//
// Texts are bytes in std::string, in the single-byte code page of the
// practices' files. Every operation keeps its exact contract, quirks included,
// since callers all over the program rely on them: a "blank" byte is one of 32 or
// below taken as a signed byte, so bytes 0x80 to 0xFF count as blank too.
// In-place operations never allocate unless the text grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/text/sized_text.h"
#include "platform/text/text.h"

namespace corvix {

// ---- single bytes -----------------------------------------------------------

// At most 32 as a signed byte: controls, the space and bytes 0x80-0xFF.
constexpr bool IsBlankByte(char c) {
    return static_cast<signed char>(c) <= 32;
}
// Each byte upper-cased and blanked as fixed records and print lines show
// it: a byte below 32 as a signed byte (the controls and 0x80-0xFF) a space,
// and DEL too when `delIsBlank`; a lower-case letter upper case; the rest
// itself.
struct UpperCaseByteTable {
    char to[256];
    constexpr explicit UpperCaseByteTable(bool delIsBlank) : to() {
        for (int i = 0; i < 256; ++i) {
            const char c = static_cast<char>(i);
            if (static_cast<signed char>(c) < 32 || (delIsBlank && c == 127))
                to[i] = ' ';
            else if (c >= 'a' && c <= 'z')
                to[i] = static_cast<char>(c - 'a' + 'A');
            else
                to[i] = c;
        }
    }
};
// The C library's white space: space, tab, line feed, vertical tab, form feed,
// carriage return.
constexpr bool IsWhiteSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
// The same bytes as a set, for platform::text::Trim.
using platform::text::kWhiteSpace;
constexpr bool IsDigitByte(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool IsAlphaByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// ---- tests ---------------------------------------------------------------------

// True for the empty text and for a text made only of blank bytes.
bool IsBlank(std::string_view text);
inline bool IsBlank(const char* text) {
    return text == nullptr || IsBlank(std::string_view(text));
}
// True when the first n bytes (or all, when the text is shorter) are blank.
bool IsBlankN(std::string_view text, size_t n);
// ASCII classification; true for the empty text.
bool IsAllAlpha(std::string_view text);
bool IsAllAlnum(std::string_view text);
bool IsAllDigits(std::string_view text);
// strncmp over the first 61 bytes (unsigned byte order; a text that ends
// first sorts first). Negative, 0 or positive.
int ComparePrefix61(std::string_view a, std::string_view b);

// ---- trimming and blanks ------------------------------------------------------

// Removes white space from both ends, but only when the text is longer than
// one byte, holds at least one space and begins or ends with white space. A
// text without any space (say "AB\n") is left alone; the single-space text
// becomes empty.
void TrimBlanks(std::string& text);
// The part of the text that TrimBlanks would keep, without copying.
std::string_view TrimmedBlanks(std::string_view text);
// Copies `source` to `destination` writing each run of spaces as one space.
void CollapseBlanksCopy(std::string_view source, std::string& destination);
// Every run of spaces becomes one space.
void CollapseDoubleBlanks(std::string& text);
// Removes one trailing line feed.
void StripNewline(std::string& text);
// TrimBlanks, then a backslash is appended to a non-empty text that does not
// end in one.
void AddTrailingBackslash(std::string& directory);
// Only when the line holds a tab: each tab becomes eight spaces and the line
// is cut to bufferSize - 1 bytes.
void ExpandTabs(std::string& line, size_t bufferSize);

// The following take the text as the content of an n-byte buffer; bytes past
// the end of the text are taken as NUL, as in a zero-filled buffer.

// Puts a line feed at n-1, turns every byte before the first line feed that
// is blank or 127 into a space and ends the text at that line feed (the line
// feed itself is not kept).
void BlankControlChars(std::string& line, size_t n);
// Over the first n bytes: a byte below 32 as a signed byte (NUL included)
// becomes a space, a-z become upper case. The text is at least n bytes after.
void UpperCaseFixed(std::string& buffer, size_t n);
// For a fixed-length record read with NUL bytes in it: the last byte of the
// `length` bytes becomes a line feed, the non-NUL bytes up to the first line
// feed move to the front and the text ends with that line feed. Returns the
// number of bytes consumed (up to and including the line feed).
size_t RemoveNulChars(std::string& line, size_t length);

// ---- removing and replacing ------------------------------------------------------

// Removes every `c` from the first n bytes, closing the gaps; the freed bytes
// at the end of the n are NUL, so anything after them is cut off.
void RemoveCharZeroFill(std::string& buffer, size_t n, char c);
// Cuts the text to n bytes, removes every `c` and pads with spaces back to
// the cut length.
void RemoveCharBlankFill(std::string& text, size_t n, char c);
// Tabs then spaces go to the end as spaces.
void RemoveBlanksBlankFill(std::string& text, size_t n);
void RemoveDashesBlankFill(std::string& text, size_t n);
// A text longer than `limit` is cut to limit - 1 bytes; then every `from`
// becomes `to`.
void ReplaceChar(std::string& text, size_t limit, char from, char to);
// Removes the first occurrence of `word` that stands alone (text start,
// space, "," or "-" on either side); only the word goes, not its neighbours.
// False when none was removed or the word is empty.
bool RemoveWholeWord(std::string& text, std::string_view word);

// ---- searching -------------------------------------------------------------------

// Position of the first ";" or ","; npos when there is none.
size_t FindListSeparator(std::string_view text);
// Matches `phrase` at each start position in turn; between two phrase bytes,
// spaces and points of the text are skipped when the next text byte does not
// match the next phrase byte directly. On a match `start` is its first byte
// and `end` its last matched byte, or the space or point right after it. A
// text that ends inside a match stops the search. No match: false, both npos.
bool FindPhraseSkippingDots(std::string_view text, std::string_view phrase, size_t& start,
                            size_t& end);

// ---- fixed-width fields ------------------------------------------------------------

// Makes the field exactly `width` bytes. Right-justified, the text's last
// bytes go to the right end (a longer text loses its leftmost bytes) and the
// left is filled with `pad`; left-justified, the text is kept from the left
// and filled on the right. Returns the width.
int PadField(std::string& field, int width, char pad, bool rightJustify);
// Keeps only the digits; a field that began with "-" gets its digits padded
// to width - 1 and the "-" in front, any other is padded to the width.
void KeepDigitsPadded(std::string& field, int width, char pad, bool rightJustify);
// A whole number of cents right-justified in `width` with a point before the
// last two digits; the decimals and the digit before the point are
// zero-filled, the rest of the field is blank. A negative amount has its "-"
// before the digits. An amount that does not fit the width is never cut:
// the field is filled with "*" and the result is false.
[[nodiscard]] bool FormatCentsAmount(int64_t cents, std::string& out, int width);
// Reads the comma-separated field starting at `position` into `field`
// (a field beginning with a double quote runs to a quote followed by "," or
// the end, and a quote before any other byte stands for that byte), trims it,
// cuts it to `maximum` and trims again. Returns the position after the
// field's "," (or the end); at the end the field is empty and the position
// comes back unchanged.
size_t NextCsvField(std::string_view line, size_t position, std::string& field, size_t maximum);
// At most n bytes of the source.
void CopyCut(std::string& destination, std::string_view source, size_t n);

// ---- the character-class filter ------------------------------------------------------

// Classes of characters that FilterCharacter removes.
enum CharFilterFlags : uint32_t {
    kFilterBlanks = 0x1,        // space and tab
    kFilterComma = 0x2,         // ,
    kFilterPoint = 0x4,         // .
    kFilterDash = 0x8,          // -
    kFilterParentheses = 0x10,  // ( )
    kFilterSlash = 0x20,        // /
    kFilterBackslash = 0x40,    // the backslash
    kFilterAmpersand = 0x80,    // &
    kFilterNumberSign = 0x100,  // #
    kFilterApostrophes = 0x200, // ' and `
    kFilterDigits = 0x400,      // 0-9
    kFilterLetters = 0x800,     // A-Z a-z
    kFilterSymbols = 0x1000,    // ! " $ % * + ; < = > ? [ ] ^ _ { | } ~ @
    kFilterBlankOut = 0x8000,   // write a space in place of a removed byte
    kFilterColon = 0x10000,     // :
    kFilterDollar = 0x20000,    // $
};

// True when the mask removes `c` (the modifier bit aside).
bool FilterRemoves(uint32_t mask, char c);
// Appends `c` to `out` unless the mask removes it; a removed byte becomes a
// space when kFilterBlankOut is set.
inline void FilterCharacter(uint32_t mask, char c, std::string& out) {
    if (!FilterRemoves(mask, c))
        out.push_back(c);
    else if (mask & kFilterBlankOut)
        out.push_back(' ');
}
// Filters every byte, then TrimBlanks and CollapseDoubleBlanks. A zero mask
// keeps every byte.
void StripCharacters(std::string& text, uint32_t mask);
// The line ends at its first NUL, carriage return or line feed; bytes
// outside space to "z" become spaces, then every byte goes through the filter.
void FilterLine(uint32_t mask, std::string& line);

// ---- formatting ------------------------------------------------------------------------

// The claims code's name for platform::text::Format: snprintf into a
// std::string of any length.
template <typename... Args> std::string FormatText(const char* format, const Args&... args) {
    return platform::text::Format(format, args...);
}

} // namespace corvix
