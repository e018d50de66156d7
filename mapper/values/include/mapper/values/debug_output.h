// The mapper's diagnostics that do not fail an operation ("debugger output"):
// narrow lines, as a rule ending in "\r\n". They are dropped unless a sink is
// installed or CORVIX_DEBUG_OUTPUT is set in the environment, in which case
// they go to standard error.
#pragma once

#include <string_view>

namespace mapper::values {

using DebugOutputSink = void (*)(std::string_view text, void* context);

void OutputDebugText(std::string_view text);

// Installs a sink for every later line (nullptr restores the default); tests
// use it to see the diagnostics.
void SetDebugOutputSink(DebugOutputSink sink, void* context);

} // namespace mapper::values
