// One finding of parsing or validation: where it happened (element path,
// segment number, position below the segment), what was found and its number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace msglib {

enum ValidationErrorNumber : int32_t {
    kRequiredSegmentMissing = 1001,
    kRequiredGroupMissing = 1002,
    kUnknownSegment = 1003,
    kUnexpectedSegment = 1004,
    kEmbeddedMessageFailed = 1005,
    kRequiredFieldMissing = 1006,
    kFieldTooShort = 1007,
    kFieldTooLong = 1008,
    kExtraDataAfterField = 1009,
    kExtraDataEndOfComposite = 1010,
    kFieldCountMismatch = 1011,
    kRegularExpressionMismatch = 1012,
    kFieldTruncated = 1013,
    kNotInValidationTable = 1014,
    kInvalidCharacters = 1015,
    kNotEnoughMessages = 1016,
    kTooManyMessages = 1017,
    kNotEnoughRepeats = 1018,
    kTooManyRepeats = 1019,
    kRepeatSeparatorNotDefined = 1020,
    kChoiceGroupViolation = 1021,
    kExtraDataEndOfSegment = 1022,
    kMatchListFailed = 1023,
    kPairedRuleViolated = 1024,
    kConditionalRuleViolated = 1025,
    kConditionalListRuleViolated = 1026,
    kRequiredRuleViolated = 1027,
    kExclusiveRuleViolated = 1028,
    kUnorderedGroupTooFew = 1029,
    kUnorderedGroupTooMany = 1030,
    kArrayTooFewItems = 1031,
    kArrayTooManyItems = 1032,
    kArraySeparatorNotDefined = 1033,
    kValidationRegexViolated = 1034,
    kSituationalRuleViolated = 1035,
    kRequiredBySituationalRule = 1036,
    kEquationMismatch = 1037,
};
inline constexpr int32_t kFirstValidationError = 1001;
inline constexpr int32_t kLastValidationError = 1037;

// The text a finding of that number carries, as a narrow printf-style
// format where it holds counts ("%d") or a name ("%S" for 1005 with a
// name). Empty for a number outside 1001 to 1037.
const char* ValidationErrorFormat(int32_t number);
// The same text widened; formats keep their conversions.
std::u16string ValidationErrorText(int32_t number);
// The field's own character check uses the singular form of 1015.
std::u16string InvalidCharacterText();
// 1005 naming the embedded message, or without a name when it is empty.
std::u16string EmbeddedMessageFailedText(std::string_view messageName);
// The text of a number whose format holds two counts, filled in ("Field too
// long: 12 > 10"); other numbers give their text unchanged.
std::u16string FormatCounts(int32_t number, int32_t first, int32_t second);

class ValidationError {
public:
    ValidationError(std::string path, std::u16string text, int32_t errorNumber);
    ValidationError(std::string path, std::u16string text, int32_t errorNumber,
                    int32_t segmentNumber, std::string numericalPath);
    ValidationError(const ValidationError&) = default;
    ValidationError& operator=(const ValidationError&) = default;
    virtual ~ValidationError() = default;

    std::string path;
    std::u16string text;
    int32_t segmentNumber = -1;
    std::string numericalPath;
    int32_t errorNumber;
};

} // namespace msglib
