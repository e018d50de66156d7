// The value rules of a simple field, apart from the element tree: how a token
// read from a message becomes the field's text, how the text to write is
// formatted and brought to its length, and which findings the value checks
// give. The field elements feed these from their definition and their
// message's separator state.
#pragma once

#include "msglib/format/FieldText.h"
#include "msglib/format/Formatter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace msglib {

// What a field's definition says about its value.
struct FieldRules {
    int32_t dataType = 4; // the definition's own code
    int32_t baseType = 4; // with custom, array and variable types resolved
    int32_t alignment = v3Left;
    int32_t minLength = 0;
    int32_t maxLength = 0; // 0: none
    bool required = false;
    const Formatter* formatter = nullptr;
    // The values of the field's validation table; null or empty: no table.
    const std::vector<std::u16string>* table = nullptr;
};

// What the separator state around the field says.
struct FieldContext {
    bool nullDefined = false;
    std::u16string nullValue;
    // First character of the Filler separator (0 when it is empty).
    char16_t fill = u' ';
    bool fillerEmpty = false;
    // The current level has no separator, or is fixed-width.
    bool paddedContext = false;
    // Decimal separator's value; empty means ".".
    std::u16string decimalMark;
};

// A token read into a field.
struct FieldToken {
    bool isNull = false;
    std::u16string text;
    bool normalizePending = false;
};

// Reading a token (the whole text between the field's separators): the Null
// value makes the field null; zero-aligned values lose leading zeros, others
// their fill characters; numeric codes 0-3 get normalisation pending.
FieldToken ReadFieldToken(std::u16string_view token, const FieldRules& rules,
                          const FieldContext& context);
// The same where the value is a piece of the token (whenever no leading
// zeros are to go): that piece, viewed in the token; nullopt for a value
// only ReadFieldToken makes.
struct FieldTokenView {
    bool isNull = false;
    std::u16string_view text;
    bool normalizePending = false;
};
std::optional<FieldTokenView> ReadFieldTokenView(std::u16string_view token, const FieldRules& rules,
                                                 const FieldContext& context);

// The presentation of a value with normalisation pending: the number through
// the formatter, when there is one.
void PresentNumber(const FieldRules& rules, std::u16string& text);

// Formats and shapes a text to write. `pad` is false for a trimmable field
// that is not required; otherwise whether the context pads.
std::u16string ShapeFieldText(std::u16string text, const FieldRules& rules,
                              const FieldContext& context, bool pad);
// The same, shaping `text` where it is (the writer shapes every value in
// one buffer); `fill` is the context's fill character.
void ShapeFieldTextInPlace(std::u16string& text, const FieldRules& rules, char16_t fill, bool pad);

// One finding of the value checks.
struct FieldFinding {
    int32_t number;
    std::string text;
};

// The value checks of a present value, in order: regular expression (1012),
// length of the written text (1007, 1008, 1013), validation table (1014),
// characters (1015 for numbers). `writtenLength` is the length of the field as
// written; `delimited` tells whether the level is delimited (not padded).
// Character checks of text fields are the separator list's; they are not
// made here.
std::vector<FieldFinding> CheckFieldValue(std::u16string_view text, int32_t writtenLength,
                                          const FieldRules& rules, const FieldContext& context,
                                          bool delimited);

} // namespace msglib
