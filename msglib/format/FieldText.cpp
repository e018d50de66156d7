/*
 * Changes field text between the form written in a message and the plain value: it trims fill and
 * leading zeros, pads or cuts to a length, prints and reads numbers through a Formatter, escapes
 * separators and splits default values. NormalizeNumber and FormatFieldText work in opposite
 * directions, and both leave the text alone when they return false. ShapeLengthKeeps predicts what
 * ShapeLength does, so a change to the decisions of one must be made in the other as well. The
 * functions share no state.
 */
#include "msglib/format/FieldText.h"

#include "msglib/format/NumberText.h"
#include "msglib/text/Characters.h"
#include "msglib/text/Exceptions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <type_traits>

namespace msglib {

namespace {

bool IsSign(char16_t c) {
    return c == u'+' || c == u'-';
}

// Returns i itself when no digit stands there, so callers accept an empty run of digits.
size_t SkipDigits(std::u16string_view text, size_t i) {
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    return i;
}

} // namespace

// Takes zeros off behind an optional sign but keeps one where the number needs it: "-007" becomes
// "-7", "000" becomes "0" and "+00.5" becomes "+0.5".
std::u16string TrimZeroAligned(std::u16string_view text) {
    size_t start = (!text.empty() && IsSign(text[0])) ? 1 : 0;
    std::u16string_view rest = text.substr(start);
    size_t zeros = 0;
    while (zeros < rest.size() && rest[zeros] == u'0')
        ++zeros;
    // This covers an empty text and a lone sign as well. Past this line there is at least one
    // zero, so zeros - 1 below cannot wrap around.
    if (zeros == 0) return std::u16string(text);
    std::u16string out(text.substr(0, start));
    if (zeros == rest.size()) {
        out.push_back(u'0'); // zeros only: the last one stays
    } else if (rest[zeros] == u'.') {
        out.append(rest.substr(zeros - 1)); // one zero stays before the point
    } else {
        out.append(rest.substr(zeros));
    }
    return out;
}

std::u16string TrimFill(std::u16string_view text, int32_t alignment, char16_t fill,
                        bool paddedContext) {
    return std::u16string(TrimFillView(text, alignment, fill, paddedContext));
}

namespace {

// TrimFillView over characters of any width; each compares with `fill` by
// its value.
template <class Char>
std::basic_string_view<Char> TrimFillOf(std::basic_string_view<Char> text, int32_t alignment,
                                        char16_t fill, bool paddedContext) {
    // In a padded context the three right alignments all trim the front, and every other
    // alignment, the zero alignments included, trims the end.
    if (paddedContext) {
        alignment = (alignment == v3Right || alignment == v3RightMin || alignment == v3RightMax)
                        ? v3RightMax
                        : v3LeftMax;
    }
    const auto isFill = [fill](Char c) {
        // The step through the unsigned type matters where char is signed: byte 0xE9 must compare
        // as 0x00E9 and would otherwise be sign-extended to 0xFFE9.
        return static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(c)) == fill;
    };
    // Fill stands behind left-aligned text and before right-aligned text. A text made only of fill
    // becomes empty, and an alignment without a case here, such as plain v3Right, trims nothing.
    switch (alignment) {
    case v3LeftMin:
    case v3LeftMax: {
        size_t end = text.size();
        while (end > 0 && isFill(text[end - 1]))
            --end;
        return text.substr(0, end);
    }
    case v3RightMin:
    case v3RightMax: {
        size_t begin = 0;
        while (begin < text.size() && isFill(text[begin]))
            ++begin;
        return text.substr(begin);
    }
    default:
        return text;
    }
}

} // namespace

// The result points into the caller's characters, so these must outlive it; TrimFill returns a
// copy instead.
std::u16string_view TrimFillView(std::u16string_view text, int32_t alignment, char16_t fill,
                                 bool paddedContext) {
    return TrimFillOf(text, alignment, fill, paddedContext);
}

std::string_view TrimFillView(std::string_view bytes, int32_t alignment, char16_t fill,
                              bool paddedContext) {
    return TrimFillOf(bytes, alignment, fill, paddedContext);
}

// Cuts or fills the text to the length its shape asks for. A text that is too long is cut only
// when pad is set, and an empty text is filled only when pad is set, even if there is a minimum
// length.
void ShapeLength(std::u16string& text, const LengthShape& shape) {
    if (text.empty() && !shape.pad) return;
    size_t length = text.size();
    // The cut takes characters off the end whatever the alignment. The text then has exactly its
    // maximum length, so no filling can follow.
    if (shape.pad && shape.maxLength > 0 && length > size_t(shape.maxLength)) {
        text.resize(size_t(shape.maxLength));
        return;
    }
    int32_t alignment = shape.alignment;
    if (alignment == v3ZeroMin || alignment == v3ZeroMax) {
        // Padding always aims at the maximum length; without it v3ZeroMin fills only up to the
        // minimum.
        if (shape.pad) alignment = v3ZeroMax;
        int32_t target = alignment == v3ZeroMin ? shape.minLength : shape.maxLength;
        if (target > 0 && length < size_t(target)) {
            // Zeros go in behind a sign, so "-5" with a target of 4 becomes "-005" and stays
            // readable as a number.
            size_t at = (!text.empty() && IsSign(text[0])) ? 1 : 0;
            text.insert(at, size_t(target) - length, u'0');
        }
        return;
    }
    // Base type 5 gets no fill characters. The test stands after the cut and the zero alignments,
    // which do apply to it.
    if (shape.baseType == 5) return;
    if (shape.pad) {
        alignment = (alignment == v3Right || alignment == v3RightMin || alignment == v3RightMax)
                        ? v3RightMax
                        : v3LeftMax;
    }
    int32_t target = 0;
    bool front = false;
    switch (alignment) {
    case v3LeftMin:
        target = shape.minLength;
        break;
    case v3RightMin:
        target = shape.minLength;
        front = true;
        break;
    case v3LeftMax:
        target = shape.maxLength;
        break;
    case v3RightMax:
        target = shape.maxLength;
        front = true;
        break;
    default:
        return;
    }
    // A target of 0 means that no length is set. This test also keeps the subtraction below from
    // wrapping around.
    if (target <= 0 || length >= size_t(target)) return;
    text.insert(front ? 0 : text.size(), size_t(target) - length, shape.fill);
}

// Answers whether ShapeLength would leave a text of this length unchanged, so that a caller can do
// without a copy. The length is enough, because the characters only decide where zeros are put,
// not whether any are.
bool ShapeLengthKeeps(size_t length, const LengthShape& shape) {
    // ShapeLength's decisions, without the text.
    if (length == 0 && !shape.pad) return true;
    if (shape.pad && shape.maxLength > 0 && length > size_t(shape.maxLength)) return false;
    int32_t alignment = shape.alignment;
    int32_t target = 0;
    if (alignment == v3ZeroMin || alignment == v3ZeroMax) {
        if (shape.pad) alignment = v3ZeroMax;
        target = alignment == v3ZeroMin ? shape.minLength : shape.maxLength;
        return target <= 0 || length >= size_t(target);
    }
    if (shape.baseType == 5) return true;
    if (shape.pad) {
        alignment = (alignment == v3Right || alignment == v3RightMin || alignment == v3RightMax)
                        ? v3RightMax
                        : v3LeftMax;
    }
    switch (alignment) {
    // Left and right share a case, since the side on which fill goes does not matter here.
    case v3LeftMin:
    case v3RightMin:
        target = shape.minLength;
        break;
    case v3LeftMax:
    case v3RightMax:
        target = shape.maxLength;
        break;
    default:
        return true;
    }
    return target <= 0 || length >= size_t(target);
}

// Checks the form of a number, not its value. Base types 0 and 1 allow a sign and digits; 2 and 3
// also allow a decimal mark and an exponent. Empty text and other base types pass unchecked.
bool HasValidNumericCharacters(std::u16string_view text, int32_t baseType,
                               std::u16string_view decimalMark) {
    if (baseType < 0 || baseType > 3 || text.empty()) return true;
    size_t i = 0;
    if (IsSign(text[0])) {
        if (text.size() == 1) return false;
        i = 1;
    }
    i = SkipDigits(text, i);
    if (baseType <= 1) return i == text.size();
    // An empty mark would match without moving on, and "1.5" would then fail at its point.
    if (decimalMark.empty()) decimalMark = u".";
    if (text.substr(i, decimalMark.size()) == decimalMark)
        i = SkipDigits(text, i + decimalMark.size());
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < text.size() && IsSign(text[i])) ++i;
        i = SkipDigits(text, i);
    }
    return i == text.size();
}

// Reads the text by the formatter's picture and rewrites it as a plain number. On false, which
// covers empty text, base types outside 0 to 3 and text that does not parse, the text is
// unchanged.
bool NormalizeNumber(const Formatter& formatter, int32_t baseType, std::u16string& text) {
    if (text.empty() || baseType < 0 || baseType > 3) return false;
    double value = 0.0;
    if (!formatter.ParseValue(text, value)) return false;
    if (baseType >= 2) {
        std::u16string printed = ShortestDoubleText(value);
        // Zeros at the end may go only behind a point and without an exponent: "2.50" becomes
        // "2.5", but "100" would become "1", and the last zero of "1.5e+20" belongs to the
        // exponent.
        if (printed.find(u'.') != std::u16string::npos &&
            printed.find(u'e') == std::u16string::npos) {
            while (!printed.empty() && printed.back() == u'0')
                printed.pop_back();
            if (!printed.empty() && printed.back() == u'.') printed.pop_back();
        }
        if (printed.size() > 50) printed.resize(50);
        text = printed;
    } else {
        text = IntText(TruncateToInt32(value));
    }
    return true;
}

// Reads a plain number and rewrites it by the formatter's picture. A text that is not wholly a
// number stays as it is.
bool FormatFieldText(const Formatter& formatter, int32_t baseType, std::u16string& text) {
    if (text.empty()) return false;
    double value = 0.0;
    if (baseType == 2 || baseType == 3) {
        if (!ReadWholeDouble(text, value)) return false;
    } else if (baseType == 0 || baseType == 1) {
        int32_t integer = 0;
        if (!ReadWholeLong(text, integer)) return false;
        value = integer;
    } else {
        return false;
    }
    // The formatter writes into a separate string, so a failure cannot leave the text half
    // changed.
    std::u16string out;
    if (!formatter.FormatValue(value, out)) return false;
    text = std::move(out);
    return true;
}

// Base types 0 and 1 give an integer; all others give exactly six decimals, so 2.5 becomes
// "2.500000".
std::u16string EquationResultText(long double value, int32_t baseType) {
    if (baseType == 0 || baseType == 1) return IntText(TruncateToInt32(double(value)));
    double v = double(value);
    if (std::isnan(v)) return u"nan";
    if (std::isinf(v)) return v < 0 ? u"-inf" : u"inf";
    // The largest double has 309 digits before the point; with a sign, the point and six decimals
    // that makes 317 characters.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
    if (ec != std::errc()) return u"";
    return std::u16string(buffer, end);
}

std::u16string EscapeCustomValue(std::u16string_view text, const SeparatorTexts& separators,
                                 const std::array<bool, kSeparatorKinds>& exempt) {
    // A text in which no replaced separator's first character stands (the
    // common case) comes back as it is, without a look at every kind for
    // every character.
    std::array<char16_t, kSeparatorKinds> firsts{};
    size_t firstCount = 0;
    // This test for a replaced separator must stay the same as the one in the main loop. A kind
    // missing here could let the early return pass over a separator that needs replacing.
    for (int kind = 0; kind < kSeparatorKinds; ++kind) {
        const std::u16string& value = separators.value[size_t(kind)];
        if (!exempt[size_t(kind)] && !value.empty() &&
            !separators.replacement[size_t(kind)].empty())
            firsts[firstCount++] = value[0];
    }
    const auto startsOne = [&](char16_t ch) {
        // Only the first firstCount entries are filled. The rest hold zero characters and must
        // stay out of the search, or a zero character in the text would count as a separator.
        return std::find(firsts.begin(), firsts.begin() + long(firstCount), ch) !=
               firsts.begin() + long(firstCount);
    };
    if (std::none_of(text.begin(), text.end(), startsOne)) return std::u16string(text);

    std::u16string out;
    out.reserve(text.size());
    size_t c = 0;
    while (c < text.size()) {
        int found = -1;
        // Kinds are tried in index order and the first match wins, so the lower kind decides when
        // two separators begin alike.
        for (int kind = 0; kind < kSeparatorKinds; ++kind) {
            const std::u16string& value = separators.value[size_t(kind)];
            if (exempt[size_t(kind)] || value.empty() ||
                separators.replacement[size_t(kind)].empty())
                continue;
            if (text.substr(c, value.size()) == value) {
                found = kind;
                break;
            }
        }
        if (found >= 0) {
            // Reading goes on behind the separator in the source text, so a replacement is not
            // searched again: with "'" replaced by "?'", "a'b" becomes "a?'b".
            out += separators.replacement[size_t(found)];
            c += separators.value[size_t(found)].size();
        } else {
            out.push_back(text[c++]);
        }
    }
    return out;
}

// A text without a leading "#" is the default value itself. A leading "#" marks a counting field:
// "#10" gives value "10" with countKind 1, and "#10#S" gives "10" with countKind 2. Data type 5 is
// refused in both forms, each with its own message.
OverrideDefault ParseOverrideDefault(std::u16string_view text, int32_t dataType) {
    OverrideDefault result;
    if (text.empty() || text[0] != u'#') {
        if (dataType == 5) throw InvalidFile("No length field specified for raw binary field");
        result.value = std::u16string(text);
        return result;
    }
    if (dataType == 5)
        throw InvalidFile(
            "The associated length field of a raw binary field may not be overridden");
    if (dataType != 0 && dataType != 1)
        throw InvalidFile("Default value contains a field identification character for a "
                          "non-counting and non-raw binary field");
    std::u16string_view rest = text.substr(1);
    size_t hash = rest.find(u'#');
    if (hash == std::u16string_view::npos) {
        result.value = std::u16string(rest);
        result.countKind = 1;
        return result;
    }
    result.value = std::u16string(rest.substr(0, hash));
    // A text that ends at its second "#" yields the zero character here and so reaches the
    // throwing default case. Characters behind the letter are not looked at.
    char16_t letter = hash + 1 < rest.size() ? rest[hash + 1] : u'\0';
    switch (letter) {
    case u'S':
    case u's':
        result.countKind = 2;
        break;
    case u'G':
    case u'g':
        result.countKind = 3;
        break;
    case u'M':
    case u'm':
        result.countKind = 4;
        break;
    default:
        throw InvalidFile("Invalid count item specified");
    }
    return result;
}

} // namespace msglib
