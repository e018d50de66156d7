/*
 * Turns validation error numbers into message text and builds the records that carry the findings.
 * A number selects a printf-style format from one table; the text functions widen it to UTF-16,
 * filling in two counts where the format takes them. The record constructors store whatever text
 * they are given and do not look it up from the number.
 */
#include "msglib/instances/ValidationError.h"

#include "msglib/text/CharString.h"
#include "platform/text/text.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace msglib {

namespace {

// Position is meaning: entry i belongs to error number kFirstValidationError + i, so inserting or
// reordering an entry shifts the text of those after it.
constexpr std::array<const char*, 37> kTexts = {
    "Required segment missing",
    "Required group missing",
    ": Unknown segment, ignored",
    "Unexpected segment, ignored",
    "Failed to parse embedded %S message",
    "Required field missing",
    "Field too short: %d < %d",
    "Field too long: %d > %d",
    "Extra data found after field: ",
    "Extra data found at end of composite: ",
    "Specified field count does not match actual count",
    "Field value does not match regular expression",
    "Field too long, truncated: %d > %d",
    "Field value not found in validation table",
    "Invalid characters in field",
    "Not enough messages: %d < %d",
    "Too many messages: %d > %d",
    "Not enough repeats: %d < %d",
    "Too many repeats: %d > %d",
    "Repeat separator not defined, only first will be output",
    "Only one item allowed in a choice group",
    "Extra data found at end of segment: ",
    "Message Item Match-List failed to match correctly",
    "Paired Syntax Rule Violated: ",
    "Conditional Syntax Rule Violated: Field ",
    "Conditional List Syntax Rule Violated: Field ",
    "Required Syntax Rule Violated: None of the fields ",
    "Exclusive Syntax Rule Violated: Field ",
    "Not enough message items in unordered group",
    "Too many message items in unordered group",
    "Array has Less than Minimum Items: %d < %d",
    "Array has More than Maximum Items: %d > %d",
    "Array separator not defined, only first will be output",
    "Field value violates validation regular expression",
    "Situational Rule Violated",
    "Required According to Situational Rule",
    "Specified field value does not match validation equation value",
};

} // namespace

// Out-of-range numbers give an empty string, not null, so callers can widen or format the result
// unchecked. kFirstValidationError + 6 reads index 6, "Field too short: %d < %d".
const char* ValidationErrorFormat(int32_t number) {
    if (number < kFirstValidationError || number > kLastValidationError) return "";
    return kTexts[size_t(number - kFirstValidationError)];
}

// Conversions stay unfilled here: a format with %d comes back with the %d in it.
std::u16string ValidationErrorText(int32_t number) {
    return platform::text::Widen(ValidationErrorFormat(number));
}

std::u16string InvalidCharacterText() {
    return u"Invalid character in field";
}

// An empty name takes its own wording, which avoids a double space.
std::u16string EmbeddedMessageFailedText(std::string_view messageName) {
    if (messageName.empty()) return u"Failed to parse embedded message";
    // The name counts up to a NUL it may hold: the text is built as a C string.
    return platform::text::Widen(
        ("Failed to parse embedded " + std::string(messageName) + " message").c_str());
}

// The counts appear in argument order: 2 and 5 for kFieldTooShort give "Field too short: 2 < 5".
// Other numbers ignore both counts.
std::u16string FormatCounts(int32_t number, int32_t first, int32_t second) {
    // A number may be listed only if its format holds exactly two %d, since snprintf is always
    // passed two ints.
    switch (number) {
    case kFieldTooShort:
    case kFieldTooLong:
    case kFieldTruncated:
    case kNotEnoughMessages:
    case kTooManyMessages:
    case kNotEnoughRepeats:
    case kTooManyRepeats:
    case kArrayTooFewItems:
    case kArrayTooManyItems:
        break;
    default:
        return ValidationErrorText(number);
    }
    // The longest of these formats needs 60 characters with two 11-character ints, plus the
    // terminator.
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, ValidationErrorFormat(number), int(first), int(second));
    return platform::text::Widen(buffer);
}

// Leaves segmentNumber and numericalPath at the initial values the class gives them.
ValidationError::ValidationError(std::string p, std::u16string t, int32_t number)
    : path(std::move(p)), text(std::move(t)), errorNumber(number) {}

ValidationError::ValidationError(std::string p, std::u16string t, int32_t number, int32_t segment,
                                 std::string numerical)
    : path(std::move(p)), text(std::move(t)), segmentNumber(segment),
      numericalPath(std::move(numerical)), errorNumber(number) {}

} // namespace msglib
