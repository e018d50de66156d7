// Locale-independent number reading and writing for field values, in the
// forms the message format relies on, and integer arithmetic that reports
// the cases the processor would trap on instead of running them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace msglib {

// Reads a decimal real at the start of `text` the way the C library's strtod
// does in the "C" locale: leading white space, an optional sign, digits with
// an optional "." and fraction, an optional exponent. Returns the number of
// characters used (0 when no number starts there; `value` is then 0). Values
// beyond the double range give an infinity, tiny ones 0.
size_t ReadCDouble(std::u16string_view text, double& value);

// Reads a base-10 integer at the start of `text` the way strtol does for a
// 32-bit long: leading white space, an optional sign, digits; a value out of
// range is clamped to INT32_MIN or INT32_MAX. Returns the characters used.
size_t ReadCLong(std::u16string_view text, int32_t& value);

// The whole text as a number: true only when every character is used and at
// least one was.
bool ReadWholeDouble(std::u16string_view text, double& value);
bool ReadWholeLong(std::u16string_view text, int32_t& value);

// The shortest decimal text that reads back to the same double ("0.1",
// "1e+20", "-2.5"). Not-a-number and infinities give "nan", "inf", "-inf".
std::u16string ShortestDoubleText(double value);

// Decimal text of an integer.
std::u16string IntText(int64_t value);

// A double truncated toward zero to 32 bits. A value outside the 32-bit range
// (or not a number) gives INT32_MIN, the processor's "integer indefinite".
int32_t TruncateToInt32(double value);

// 32-bit quotient and remainder truncated toward zero (the remainder takes the
// sign of the dividend). False, with `result` untouched, for a zero divisor
// and for INT32_MIN divided by -1, whose result does not fit.
bool CheckedDivide(int32_t dividend, int32_t divisor, int32_t& result);
bool CheckedRemainder(int32_t dividend, int32_t divisor, int32_t& result);

// A length taken from the data (the value of a raw binary field's length
// field, a count in a record) applied to the input that remains: a negative
// length is refused (-1), a length beyond the input is cut to what remains.
int64_t ClampTakenLength(int64_t announced, size_t remaining);

} // namespace msglib
