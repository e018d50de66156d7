// Recognises the lines and fields that mark a continued claim page: the
// practice's own marker (the CONT= value of the special-handling options) or
// one of the built-in words "CONT", "PAGE" and "NEXT".
#pragma once

#include <string>
#include <string_view>

namespace corvix {

// The practice's configured marker; empty for none. Set when the options
// are loaded.
void SetContinuationText(std::string text);
std::string ContinuationText();

// True when the line holds the configured marker or "CONT", "PAGE" or "NEXT"
// (case counts, anywhere in the line).
bool IsContinuationText(std::string_view line);

} // namespace corvix
