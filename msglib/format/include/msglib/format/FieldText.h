// The text rules of field values that do not depend on the element tree: how
// a token is trimmed when it is read, how a value is shaped to its length when
// it is written, which characters a numeric value may hold, how numbers are
// normalised and formatted, how a custom-typed value escapes separators, and
// how an override's default text names a count.
#pragma once

#include "msglib/format/Formatter.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace msglib {

// Alignment codes of a field definition.
enum EMetaAlignment : int32_t {
    v3Left = 0,
    v3Right = 1,
    v3LeftMin = 2,
    v3RightMin = 3,
    v3LeftMax = 4,
    v3RightMax = 5,
    v3ZeroMin = 6,
    v3ZeroMax = 7,
};

// Number of separator kinds a message carries.
constexpr int kSeparatorKinds = 22;

// Reading a zero-aligned value: leading zeros go (after a kept "+" or "-");
// one zero stays before a "."; a value of zeros only keeps its last one.
// "000120" -> "120", "-0012.5" -> "-12.5", "000.50" -> "0.50", "0000" -> "0".
std::u16string TrimZeroAligned(std::u16string_view text);

// Reading any other alignment: the fill characters of the alignment's padded
// side go. In a padded context (no separator at the level, or a fixed-width
// level) right alignments count as v3RightMax and the others as v3LeftMax;
// outside it v3Left and v3Right keep every character.
std::u16string TrimFill(std::u16string_view text, int32_t alignment, char16_t fill,
                        bool paddedContext);
// The same as the piece of `text` it keeps.
std::u16string_view TrimFillView(std::u16string_view text, int32_t alignment, char16_t fill,
                                 bool paddedContext);
// The same over bytes that stand for the characters of their values.
std::string_view TrimFillView(std::string_view bytes, int32_t alignment, char16_t fill,
                              bool paddedContext);

// How a value is brought to its length when written.
struct LengthShape {
    int32_t alignment = v3Left;
    int32_t minLength = 0;
    int32_t maxLength = 0; // 0: no maximum
    bool pad = false;      // the field is padded (fixed-width or undelimited, not trimmed)
    char16_t fill = u' ';
    int32_t baseType = 4;
};

// Cuts a padded value longer than its maximum, or fills it: zero alignments
// insert "0" after a sign, the others the fill character on their side.
// Nothing happens to an empty value that is not padded.
void ShapeLength(std::u16string& text, const LengthShape& shape);

// True when ShapeLength leaves a text of `length` characters as it is, the
// text's characters aside: it neither cuts nor fills it. Asked where the text
// itself is not at hand, or need not be copied to be shaped.
bool ShapeLengthKeeps(size_t length, const LengthShape& shape);

// The character check of a numeric value. Integers (base types 0 and 1): an
// optional sign and decimal digits. Reals (2 and 3): optional sign, digits,
// optional decimal mark and digits, optional exponent; any part may lack its
// digits. A sign alone fails; an empty text passes. Other types pass.
bool HasValidNumericCharacters(std::u16string_view text, int32_t baseType,
                               std::u16string_view decimalMark);

// Normalises the text of a numeric field read from a message through the
// field's formatter: reals become the shortest text that reads back to the
// same value (at most 50 characters), integers their decimal value. Returns
// false, leaving the text, when the base type is not 0-3, the text is empty
// or the formatter does not read it.
bool NormalizeNumber(const Formatter& formatter, int32_t baseType, std::u16string& text);

// Formats a value for writing: a text that is wholly a number of the field's
// base type (0-3) is written through the formatter. Returns false, leaving the
// text, otherwise.
bool FormatFieldText(const Formatter& formatter, int32_t baseType, std::u16string& text);

// The text of a validation-equation result: truncated decimal for integer base
// types, six decimals for the others.
std::u16string EquationResultText(long double value, int32_t baseType);

// The separator texts of a writer, by kind.
struct SeparatorTexts {
    std::array<std::u16string, kSeparatorKinds> value;
    std::array<std::u16string, kSeparatorKinds> replacement;
};

// A custom-typed value with separators replaced: at each position the first
// kind (0 to 21) that the type does not exempt, whose value and replacement
// are both non-empty and whose value stands there, is replaced.
std::u16string EscapeCustomValue(std::u16string_view text, const SeparatorTexts& separators,
                                 const std::array<bool, kSeparatorKinds>& exempt);

// The default text of a field override, with a count read out of it.
struct OverrideDefault {
    std::u16string value;  // the default value, or the counted path
    int32_t countKind = 0; // 0 none, 1 occurrences, 2 segments, 3 groups, 4 messages
};

// Reads an override's default text for a field of the given data type (own
// code). "#path" on an integer field counts occurrences; "#path#S", "#G",
// "#M" (either case) count segments, groups, messages. Throws InvalidFile with
// the definition loader's texts for a "#" text on any other field, a bad count
// letter, or any default on a raw binary field.
OverrideDefault ParseOverrideDefault(std::u16string_view text, int32_t dataType);

} // namespace msglib
