/*
 * Tests, trims, filters, pads and splits text one byte at a time, for callers that treat strings
 * as fixed-size buffers or form fields. The functions keep no state. Those that edit in place
 * mostly use a read index and a write index in one pass, and the write index never overtakes the
 * read index. TrimmedBlanks finds the part to keep, TrimBlanks applies it to a string, and the
 * CSV, directory and filter functions end up there. The filters share FilterRemoves, which maps a
 * byte to a class bit of the caller's mask.
 */
#include "claims/shell/text_helpers.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/text/text.h"

namespace corvix {

// ---- tests ----------------------------------------------------------------------

bool IsBlank(std::string_view text) {
    // An empty text counts as blank, because the loop finds nothing against it.
    for (char c : text)
        if (!IsBlankByte(c)) return false;
    return true;
}

// A count past the end is cut to the text's size, and a count of 0 gives true.
bool IsBlankN(std::string_view text, size_t n) {
    return IsBlank(text.substr(0, std::min(n, text.size())));
}

// An empty text passes, as it does in the two tests below; callers that need at least one byte
// must check for that themselves.
bool IsAllAlpha(std::string_view text) {
    return std::all_of(text.begin(), text.end(), IsAlphaByte);
}

bool IsAllAlnum(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return IsAlphaByte(c) || IsDigitByte(c); });
}

bool IsAllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), IsDigitByte);
}

// Works like strncmp over 61 bytes: the end of a view counts as a NUL, and bytes compare unsigned.
// "AB" against "ABC" differs at index 2 and gives 0 - 67 = -67. Differences from byte 62 on are
// not seen.
int ComparePrefix61(std::string_view a, std::string_view b) {
    for (size_t i = 0; i < 61; ++i) {
        int ca = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        int cb = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        if (ca != cb) return ca - cb;
        // Both texts end here, so they are equal; a NUL inside a view ends the comparison in the
        // same way.
        if (ca == 0) return 0;
    }
    return 0;
}

// ---- trimming and blanks ------------------------------------------------------------

std::string_view TrimmedBlanks(std::string_view text) {
    // Trimming needs more than one byte, white space at an end and at least one ' ' somewhere. A
    // text with tabs at its ends but no ' ' is returned whole.
    const size_t n = text.size();
    // The ends are looked at first: most texts begin and end with neither,
    // and need no search for a blank; one that begins or ends with a blank
    // holds one without a search.
    if (n > 1 && (IsWhiteSpace(text.front()) || IsWhiteSpace(text.back())) &&
        (text.front() == ' ' || text.back() == ' ' || text.find(' ') != std::string_view::npos)) {
        // Trim by kWhiteSpace, a byte at a time: form fields are mostly
        // blanks, and a look-up in the set per byte costs more.
        // A field padded to its width ends in a run of blanks: eight at a
        // time first, then byte by byte.
        constexpr uint64_t kEightBlanks = 0x2020202020202020ull;
        const auto eightBlanksAt = [&](size_t at) {
            uint64_t word;
            // The copy allows a read at any address without an alignment fault. The eight bytes
            // compared are all alike, so the machine's byte order does not matter.
            std::memcpy(&word, text.data() + at, sizeof word);
            return word == kEightBlanks;
        };
        size_t first = 0;
        size_t last = n;
        // The distance test keeps the eight-byte read inside the text. With 20 blanks, first moves
        // to 8 and 16, then goes byte by byte to 20; the loops at the other end then find nothing
        // left and the result is empty.
        while (last - first >= 8 && eightBlanksAt(first))
            first += 8;
        while (first < last && IsWhiteSpace(text[first]))
            ++first;
        while (last - first >= 8 && eightBlanksAt(last - 8))
            last -= 8;
        while (last > first && IsWhiteSpace(text[last - 1]))
            --last;
        // The result is a view into the caller's bytes, valid only as long as they are. TrimBlanks
        // also works out its offset from the view's start.
        return text.substr(first, last - first);
    }
    if (n >= 1 && text.front() == ' ') return text.substr(0, 0); // only the single space
    return text;
}

void TrimBlanks(std::string& text) {
    // The kept part lies within the text itself, so the pointer difference is the number of
    // leading bytes to drop. The tail must be cut before the front is erased, while that offset
    // still holds: "  AB " has first = 2, is cut to 4 bytes, then becomes "AB".
    const std::string_view kept = TrimmedBlanks(text);
    const size_t first = static_cast<size_t>(kept.data() - text.data());
    text.resize(first + kept.size());
    text.erase(0, first);
}

// The destination is cleared before the source is read, so the source must not be a view of it.
// Only ' ' is collapsed; runs of tabs stay.
void CollapseBlanksCopy(std::string_view source, std::string& destination) {
    destination.clear();
    destination.reserve(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        if (source[i] == ' ' && i > 0 && source[i - 1] == ' ') continue;
        destination.push_back(source[i]);
    }
}

void CollapseDoubleBlanks(std::string& text) {
    size_t w = 0;
    for (size_t r = 0; r < text.size(); ++r) {
        // Compares with the last byte kept, not the last byte read, since the bytes before r may
        // already be overwritten. "A   B" becomes "A B".
        if (text[r] == ' ' && w > 0 && text[w - 1] == ' ') continue;
        text[w++] = text[r];
    }
    text.resize(w);
}

// Takes off one newline at most and leaves a carriage return before it in place.
void StripNewline(std::string& text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
}

void AddTrailingBackslash(std::string& directory) {
    TrimBlanks(directory);
    // An empty directory stays empty; a lone backslash would turn it into the root of the drive.
    if (!directory.empty() && directory.back() != '\\') directory.push_back('\\');
}

void ExpandTabs(std::string& line, size_t bufferSize) {
    const size_t tabs = static_cast<size_t>(std::count(line.begin(), line.end(), '\t'));
    // A line without tabs leaves here as it came, so the cut to bufferSize below applies only to
    // lines that held a tab.
    if (tabs == 0) return;
    const size_t oldSize = line.size();
    // Each tab becomes eight blanks whatever its column, so it adds seven bytes. "A\tB" grows from
    // 3 to 10 bytes: B goes to index 9, the blanks to 1 through 8, and A stays at 0.
    line.resize(oldSize + tabs * 7);
    // Expand from the back so every byte moves once.
    size_t w = line.size();
    for (size_t r = oldSize; r > 0; --r) {
        char c = line[r - 1];
        if (c == '\t') {
            w -= 8;
            std::fill_n(line.begin() + static_cast<std::ptrdiff_t>(w), 8, ' ');
        } else {
            line[--w] = c;
        }
    }
    // One byte of bufferSize is left for a terminating NUL, as in a C buffer.
    const size_t limit = bufferSize > 0 ? bufferSize - 1 : 0;
    if (line.size() > limit) line.resize(limit);
}

void BlankControlChars(std::string& line, size_t n) {
    if (n == 0) return;
    // The result ends before the first newline, or is exactly n - 1 bytes long if none comes
    // sooner. With n = 6, "AB" is padded to five bytes, while "AB\nC" becomes "AB".
    const size_t limit = n - 1;
    size_t end = line.find('\n');
    if (end == std::string::npos || end > limit) end = limit;
    // Past the text the buffer holds NUL bytes, which are blanked like any
    // other control byte.
    line.resize(end, ' ');
    for (char& c : line)
        if (IsBlankByte(c) || c == 127) c = ' ';
}

namespace {

constexpr UpperCaseByteTable kUpperCase(false);

} // namespace

void UpperCaseFixed(std::string& buffer, size_t n) {
    // A shorter buffer is filled with NULs so that n bytes can be addressed; bytes beyond n are
    // left unchanged.
    if (buffer.size() < n) buffer.resize(n, '\0');
    char* const bytes = buffer.data();
    for (size_t i = 0; i < n; ++i)
        bytes[i] = kUpperCase.to[static_cast<unsigned char>(bytes[i])];
}

// Returns how many bytes of the original line were used, newline included, which can exceed the
// new size. For the five bytes A, NUL, B, newline, C the line becomes "AB\n" and the result is 4.
size_t RemoveNulChars(std::string& line, size_t length) {
    if (length == 0) {
        line.clear();
        return 0;
    }
    line.resize(length, '\0');
    // This newline is the sentinel that ends the loop below, which has no other bound; it replaces
    // whatever the last byte was.
    line[length - 1] = '\n';
    size_t w = 0;
    size_t r = 0;
    for (; line[r] != '\n'; ++r)
        if (line[r] != '\0') line[w++] = line[r];
    line[w++] = '\n';
    line.resize(w);
    return r + 1;
}

// ---- removing and replacing ------------------------------------------------------------

void RemoveCharZeroFill(std::string& buffer, size_t n, char c) {
    // Only the first n bytes are searched. If one is removed, the text ends after the kept bytes
    // of that part and anything beyond n goes too; if none is, the text stays whole.
    const size_t m = std::min(n, buffer.size());
    size_t w = 0;
    for (size_t r = 0; r < m; ++r)
        if (buffer[r] != c) buffer[w++] = buffer[r];
    // The NUL fill ends the text at the first freed byte.
    if (w < m) buffer.resize(w);
}

// Cuts the text to n bytes, then keeps that length: removing '-' from "12-34" gives "1234 ".
void RemoveCharBlankFill(std::string& text, size_t n, char c) {
    if (text.size() > n) text.resize(n);
    const size_t length = text.size();
    size_t w = 0;
    for (size_t r = 0; r < length; ++r)
        if (text[r] != c) text[w++] = text[r];
    std::fill(text.begin() + static_cast<std::ptrdiff_t>(w), text.end(), ' ');
}

void RemoveBlanksBlankFill(std::string& text, size_t n) {
    // The blanks this pass puts at the end are moved out and refilled by the next one, so the
    // length holds: "A\tB C" becomes "AB C " and then "ABC  ".
    RemoveCharBlankFill(text, n, '\t');
    RemoveCharBlankFill(text, n, ' ');
}

void RemoveDashesBlankFill(std::string& text, size_t n) {
    RemoveCharBlankFill(text, n, '-');
}

void ReplaceChar(std::string& text, size_t limit, char from, char to) {
    if (text.size() > limit) text.resize(limit > 0 ? limit - 1 : 0);
    std::replace(text.begin(), text.end(), from, to);
}

namespace {
constexpr bool IsWordBoundary(char c) {
    // A point is not a boundary, so "JR" is not found as a word in "SMITH JR.".
    return c == ' ' || c == ',' || c == '-';
}
} // namespace

bool RemoveWholeWord(std::string& text, std::string_view word) {
    if (word.empty()) return false;
    // The search goes on one byte after a failed match, so overlapping candidates are tried too.
    // Only the first whole word goes and its neighbours stay: removing "JR" from "SMITH, JR"
    // leaves "SMITH, ".
    for (size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) {
        const size_t after = p + word.size();
        if ((p == 0 || IsWordBoundary(text[p - 1])) &&
            (after == text.size() || IsWordBoundary(text[after]))) {
            text.erase(p, word.size());
            return true;
        }
    }
    return false;
}

// ---- searching ---------------------------------------------------------------------------

size_t FindListSeparator(std::string_view text) {
    return text.find_first_of(";,");
}

// Blanks and points in the text that the phrase lacks are passed over. Both results are indexes of
// bytes, with end inclusive: "PO BOX" in "P.O. BOX" gives 0 and 7.
bool FindPhraseSkippingDots(std::string_view text, std::string_view phrase, size_t& start,
                            size_t& end) {
    start = end = std::string_view::npos;
    if (phrase.empty()) return false;
    const size_t tlen = text.size();
    for (size_t s = 0; s < tlen; ++s) {
        if (text[s] != phrase[0]) continue;
        size_t t = s;
        size_t p = 0;
        for (;;) {
            if (p + 1 == phrase.size()) {
                start = s;
                end = t;
                // One blank or point after the match is counted in, so in "P.O. BOX 12" end is 8
                // rather than 7.
                if (t + 1 < tlen && (text[t + 1] == ' ' || text[t + 1] == '.')) end = t + 1;
                return true;
            }
            ++t;
            ++p;
            // The phrase's own byte is compared first, so a blank the phrase asks for is matched
            // and not skipped.
            while (t < tlen && text[t] != phrase[p] && (text[t] == ' ' || text[t] == '.'))
                ++t;
            if (t >= tlen) return false; // the text ended inside a match
            if (text[t] != phrase[p]) break;
        }
    }
    return false;
}

// ---- fixed-width fields ------------------------------------------------------------------

int PadField(std::string& field, int width, char pad, bool rightJustify) {
    // A negative width counts as 0. Text that is too long loses its front when right-justified and
    // its end otherwise: "12345" at width 3 gives "345" or "123".
    const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
    if (rightJustify) {
        if (field.size() >= w)
            field.erase(0, field.size() - w);
        else
            field.insert(0, w - field.size(), pad);
    } else {
        field.resize(w, pad);
    }
    return width;
}

void KeepDigitsPadded(std::string& field, int width, char pad, bool rightJustify) {
    // The sign must be noted before the digits are packed over it. It takes one place of the width
    // and goes in front of the padding: "-1,234" at width 6 with pad '0', right-justified, becomes
    // "-01234".
    const bool negative = !field.empty() && field.front() == '-';
    size_t w = 0;
    for (char c : field)
        if (IsDigitByte(c)) field[w++] = c;
    field.resize(w);
    if (negative) {
        PadField(field, width - 1, pad, rightJustify);
        field.insert(field.begin(), '-');
    } else {
        PadField(field, width, pad, rightJustify);
    }
}

bool FormatCentsAmount(int64_t cents, std::string& out, int width) {
    const bool negative = cents < 0;
    // Negating as unsigned also works for the lowest int64_t, whose positive value does not fit in
    // int64_t.
    const uint64_t magnitude =
        negative ? uint64_t(0) - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
    char digits[24];
    // The three bytes left free in front take the leading zeros, of which at most two are needed.
    // The 21 bytes after them hold the longest uint64_t, 20 digits.
    auto res = std::to_chars(digits + 3, digits + sizeof digits, magnitude);
    // At least three digits: the two decimals and the one before the point.
    char* first = digits + 3;
    size_t count = static_cast<size_t>(res.ptr - first);
    while (count < 3) {
        *--first = '0';
        ++count;
    }
    // The point and the sign count towards the width. For -5 cents the digits become "005", needed
    // is 5, and width 8 gives three blanks and "-0.05".
    const size_t needed = count + 1 + (negative ? 1 : 0);
    const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
    if (needed > w) {
        // An amount that does not fit is shown as a full field of asterisks, never as cut digits
        // that could pass for a smaller sum.
        out.assign(w, '*');
        return false;
    }
    out.assign(w - needed, ' ');
    if (negative) out.push_back('-');
    out.append(first, count - 2);
    out.push_back('.');
    out.append(first + count - 2, 2);
    return true;
}

// Reads one field and returns where the next one starts, or the line's size at its end. Feed the
// result back as position until it reaches that size; from there on the field is empty and the
// position does not move.
size_t NextCsvField(std::string_view line, size_t position, std::string& field, size_t maximum) {
    field.clear();
    const size_t size = line.size();
    if (position >= size) return position;
    size_t p = position;
    if (line[p] == '"') {
        ++p;
        while (p < size) {
            if (line[p] == '"') {
                if (p + 1 >= size) { // closing quote at the end
                    ++p;
                    break;
                }
                // A quote closes the field only before a comma or at the end of the line. In
                // "A""B",C the second quote yields a quote byte, the fourth closes, the field is
                // A"B and 7 is returned.
                if (line[p + 1] == ',') { // closing quote
                    ++p;
                    break;
                }
                // A quote before any other byte stands for that byte.
                field.push_back(line[p + 1]);
                p += 2;
                continue;
            }
            field.push_back(line[p++]);
        }
    } else {
        const size_t comma = line.find(',', p);
        const size_t stop = comma == std::string_view::npos ? size : comma;
        field.assign(line.substr(p, stop - p));
        p = stop;
    }
    if (p < size && line[p] == ',') ++p;
    TrimBlanks(field);
    if (field.size() > maximum) field.resize(maximum);
    // The cut can leave a blank at the new end: "AB CD" with a maximum of 3 becomes "AB " and is
    // trimmed again.
    TrimBlanks(field);
    return p;
}

void CopyCut(std::string& destination, std::string_view source, size_t n) {
    destination.assign(source.substr(0, std::min(n, source.size())));
}

// ---- the character-class filter ------------------------------------------------------------

bool FilterRemoves(uint32_t mask, char c) {
    // The masked bit turns into true when it is set. '$' answers to two bits, so either one
    // removes it; a byte in no class is kept whatever the mask.
    switch (c) {
    case ' ':
    case '\t':
        return mask & kFilterBlanks;
    case ',':
        return mask & kFilterComma;
    case '.':
        return mask & kFilterPoint;
    case '-':
        return mask & kFilterDash;
    case '(':
    case ')':
        return mask & kFilterParentheses;
    case '/':
        return mask & kFilterSlash;
    case '\\':
        return mask & kFilterBackslash;
    case '&':
        return mask & kFilterAmpersand;
    case '#':
        return mask & kFilterNumberSign;
    case '\'':
    case '`':
        return mask & kFilterApostrophes;
    case ':':
        return mask & kFilterColon;
    case '$':
        return mask & (kFilterSymbols | kFilterDollar);
    case '!':
    case '"':
    case '%':
    case '*':
    case '+':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '[':
    case ']':
    case '^':
    case '_':
    case '{':
    case '|':
    case '}':
    case '~':
    case '@':
        return mask & kFilterSymbols;
    default:
        break;
    }
    if (IsDigitByte(c)) return mask & kFilterDigits;
    if (IsAlphaByte(c)) return mask & kFilterLetters;
    return false;
}

namespace {
// Filters the text in place: the filter never makes a text longer.
void FilterInPlace(std::string& text, uint32_t mask) {
    // With kFilterBlankOut a removed byte leaves a blank and the length stays. With kFilterDash
    // alone "12-34" becomes "1234"; with both it becomes "12 34".
    size_t w = 0;
    for (size_t r = 0; r < text.size(); ++r) {
        const char c = text[r];
        if (!FilterRemoves(mask, c))
            text[w++] = c;
        else if (mask & kFilterBlankOut)
            text[w++] = ' ';
    }
    text.resize(w);
}
} // namespace

void StripCharacters(std::string& text, uint32_t mask) {
    // Filtering comes first, since it can leave blanks at the ends and in runs, which the next two
    // steps clear away.
    FilterInPlace(text, mask);
    TrimBlanks(text);
    CollapseDoubleBlanks(text);
}

void FilterLine(uint32_t mask, std::string& line) {
    // The length is given because the set starts with a NUL, at which a plain literal would end
    // and leave the set empty.
    const size_t stop = line.find_first_of(std::string_view("\0\r\n", 3));
    if (stop != std::string::npos) line.resize(stop);
    // Runs before the filter, so the blanks made here fall under kFilterBlanks. The signed cast
    // makes bytes from 128 up negative and so blanks them; '{', '|', '}' and '~' lie above 'z' and
    // go the same way.
    for (char& c : line)
        if (static_cast<signed char>(c) < ' ' || c > 'z') c = ' ';
    FilterInPlace(line, mask);
}

} // namespace corvix
