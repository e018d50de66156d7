/*
 * Takes field values from tokens, shapes them for writing and checks them against the rules of
 * their field. Reading tries a view into the token first and copies only where that will not do.
 * Numbers are not normalized while reading: normalizePending is set, and PresentNumber does that
 * work as a separate step. Shaping formats the number first and fits the length afterwards, while
 * CheckFieldValue only reports and changes nothing.
 */
#include "msglib/format/FieldValue.h"

#include <cstdio>
#include <string>

namespace msglib {

// Gives the value as a part of the token itself, so the token's characters must outlive the
// result. It returns nullopt for a non-empty token with a zero alignment, because "-7" is no
// single piece of "-007".
std::optional<FieldTokenView> ReadFieldTokenView(std::u16string_view token, const FieldRules& rules,
                                                 const FieldContext& context) {
    FieldTokenView result;
    // The null value is compared with the token before any trimming, so one that contains fill
    // characters is still recognized.
    if (context.nullDefined && token == context.nullValue) {
        result.isNull = true;
        return result;
    }
    std::u16string_view text = token;
    if (!text.empty()) {
        if (rules.alignment == v3ZeroMin || rules.alignment == v3ZeroMax) return std::nullopt;
        if (rules.baseType != 5)
            text = TrimFillView(token, rules.alignment, context.fill, context.paddedContext);
    }
    // Tested after trimming, so a token of fill alone leaves nothing pending.
    result.normalizePending = !text.empty() && rules.dataType >= 0 && rules.dataType <= 3;
    result.text = text;
    return result;
}

// Gives the same answer as ReadFieldTokenView but owns its text, and also handles the zero-aligned
// tokens which that function declines.
FieldToken ReadFieldToken(std::u16string_view token, const FieldRules& rules,
                          const FieldContext& context) {
    FieldToken result;
    if (std::optional<FieldTokenView> view = ReadFieldTokenView(token, rules, context)) {
        result.isNull = view->isNull;
        result.text.assign(view->text);
        result.normalizePending = view->normalizePending;
        return result;
    }
    // Leading zeros go: the value is made anew.
    result.text = TrimZeroAligned(token);
    result.normalizePending = !result.text.empty() && rules.dataType >= 0 && rules.dataType <= 3;
    return result;
}

// The result of NormalizeNumber is ignored on purpose of the contract here: a text that does not
// parse simply stays as it is.
void PresentNumber(const FieldRules& rules, std::u16string& text) {
    if (rules.formatter) NormalizeNumber(*rules.formatter, rules.baseType, text);
}

std::u16string ShapeFieldText(std::u16string text, const FieldRules& rules,
                              const FieldContext& context, bool pad) {
    ShapeFieldTextInPlace(text, rules, context.fill, pad);
    return text;
}

void ShapeFieldTextInPlace(std::u16string& text, const FieldRules& rules, char16_t fill, bool pad) {
    // Must come before ShapeLength, because the picture can change the length of the text. A
    // number that cannot be formatted goes on unformatted.
    if (!text.empty() && rules.formatter) FormatFieldText(*rules.formatter, rules.baseType, text);
    LengthShape shape;
    shape.alignment = rules.alignment;
    shape.minLength = rules.minLength;
    shape.maxLength = rules.maxLength;
    shape.pad = pad;
    shape.fill = fill;
    shape.baseType = rules.baseType;
    ShapeLength(text, shape);
}

namespace {

// The format must take exactly two int arguments. A message longer than 95 characters is cut.
std::string Printf2(const char* format, int32_t a, int32_t b) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, format, int(a), int(b));
    return buffer;
}

} // namespace

// Runs every check and collects what each one finds, so one value can yield several findings and
// an empty result means none. The length checks use writtenLength, not the size of the text.
std::vector<FieldFinding> CheckFieldValue(std::u16string_view text, int32_t writtenLength,
                                          const FieldRules& rules, const FieldContext& context,
                                          bool delimited) {
    std::vector<FieldFinding> findings;
    if (rules.baseType == 4 && rules.formatter && !rules.formatter->Matches(text))
        findings.push_back({1012, "Field value does not match regular expression"});

    // A short value is no finding when its alignment fills to the minimum length and there is a
    // filler to do it with.
    bool fillShort = (rules.alignment == v3LeftMin || rules.alignment == v3RightMin ||
                      rules.alignment == v3ZeroMin) &&
                     !context.fillerEmpty;
    if (writtenLength < rules.minLength && !fillShort)
        findings.push_back(
            {1007, Printf2("Field too short: %d < %d", writtenLength, rules.minLength)});
    // A maximum of 0 means no limit. The delimited flag only chooses which code and message are
    // reported.
    if (rules.maxLength != 0 && writtenLength > rules.maxLength) {
        if (delimited)
            findings.push_back(
                {1008, Printf2("Field too long: %d > %d", writtenLength, rules.maxLength)});
        else
            findings.push_back({1013, Printf2("Field too long, truncated: %d > %d", writtenLength,
                                              rules.maxLength)});
    }

    // A missing or empty table accepts every value; otherwise the text must equal an entry
    // exactly.
    if (rules.table && !rules.table->empty()) {
        bool found = false;
        for (const std::u16string& entry : *rules.table)
            if (entry == text) {
                found = true;
                break;
            }
        if (!found) findings.push_back({1014, "Field value not found in validation table"});
    }

    if (rules.baseType >= 0 && rules.baseType <= 3 &&
        !HasValidNumericCharacters(text, rules.baseType, context.decimalMark))
        findings.push_back({1015, "Invalid character in field"});
    return findings;
}

} // namespace msglib
