// Keeps the user interface responsive during long work on its thread: the
// run drivers, the UB-92 run and the edit-definition reader call
// PumpMessages() between steps. The main window installs the real pump; a
// batch run, a tool or a test has none, and the call does nothing.
#pragma once

#include <functional>

namespace corvix {

using MessagePumpHook = std::function<void()>;

// Installs the pump (nullptr removes it) and returns the previous one.
MessagePumpHook SetMessagePumpHook(MessagePumpHook hook);

// Calls the installed pump; does nothing without one.
void PumpMessages();

} // namespace corvix
