// Keeps the user interface responsive during long work on its thread: the
// run drivers, the UB-92 run and the edit-definition reader call
// PumpMessages() between steps. The main window installs the real pump; a
// batch run, a tool or a test has none, and the call does nothing.
#pragma once

#include <cstdint>
#include <functional>

namespace corvix {

using MessagePumpHook = std::function<void()>;

// Installs the pump (nullptr removes it) and returns the previous one.
MessagePumpHook SetMessagePumpHook(MessagePumpHook hook);

// Calls the installed pump; does nothing without one.
void PumpMessages();

// ---- waiting with the user interface alive ------------------------------------------

// Milliseconds of a monotonic clock (the machine's steady clock unless a test
// or a program installs another).
using MonotonicMillis = std::function<int64_t()>;
// Blocks until an event for the user interface arrives or the given number
// of milliseconds has passed. Without one installed the thread just sleeps.
using EventWaitHook = std::function<void(int64_t milliseconds)>;

// The monotonic clock's reading now.
int64_t MonotonicMillisNow();

// Each installs its hook (nullptr restores the default) and returns the
// previous one.
MonotonicMillis SetMonotonicClock(MonotonicMillis clock);
EventWaitHook SetEventWaitHook(EventWaitHook hook);

// Returns once the given time has passed on the monotonic clock, calling
// PumpMessages meanwhile and waiting for events between calls rather than
// spinning. A time of 0 or less still pumps once.
void WaitPumpingMessages(int32_t milliseconds);

} // namespace corvix
