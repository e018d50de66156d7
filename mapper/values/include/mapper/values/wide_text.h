// Narrow/wide conversions of the mapper and the number-text trimming of its
// value texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mapper::values {

// Narrow text in the ANSI code page (Windows-1252) to wide; the result ends at
// the first zero unit. A null text gives "".
std::u16string NarrowToWide(std::string_view narrow);
std::u16string NarrowToWide(const char* narrow);

// Keeps the low byte of every unit (no code-page conversion); the result ends
// at the first zero byte. A null text gives "".
std::string WideToNarrow(std::u16string_view wide);
std::string WideToNarrow(const char16_t* wide);

// Stores each byte, taken as signed, as one unit in `destination` and a zero
// unit after them: `destination` must hold count + 1 units.
void WidenBytes(char16_t* destination, const char* bytes, size_t count);

// The prefix followed by `utf8` decoded from UTF-8 (malformed sequences
// become U+FFFD). Used to quote narrow names in wide messages.
std::u16string ConcatUtf8(std::u16string_view prefix, std::string_view utf8);
std::u16string ConcatUtf8(const char16_t* prefix, const char* utf8);

// Drops the trailing '0' characters of a number text and then the decimal
// point when it became last; a text without `decimalPoint` is left alone.
void TrimTrailingZeros(std::u16string& text, char16_t decimalPoint);
// With the module's decimal-point character.
void TrimTrailingZeros(std::u16string& text);

} // namespace mapper::values
