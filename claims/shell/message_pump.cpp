/*
 * Waits for a given time while still pumping messages, using hooks held in the shell process that
 * callers can swap. Each setter hands back the hook it replaced, so a caller can restore it later.
 * An empty clock or wait hook falls back to the steady clock and a plain sleep, and an empty pump
 * hook makes pumping do nothing.
 */
#include "claims/shell/message_pump.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "claims/shell/shell_process.h"

namespace corvix {
namespace {

MessagePumpHook& Hook() {
    return TheShellProcess().messagePump;
}

struct WaitHooks {
    MonotonicMillis clock;
    EventWaitHook wait;
};

WaitHooks& Waits() {
    return TheShellProcess().Part<WaitHooks>();
}

int64_t NowMillis() {
    if (const MonotonicMillis& clock = Waits().clock) return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void WaitForEvents(int64_t milliseconds) {
    if (const EventWaitHook& wait = Waits().wait) {
        wait(milliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The longest single wait, so that a pump whose working call comes only
// every tenth time still sees its events soon after they arrive.
constexpr int64_t kLongestWait = 10;

} // namespace

MessagePumpHook SetMessagePumpHook(MessagePumpHook hook) {
    return std::exchange(Hook(), std::move(hook));
}

void PumpMessages() {
    if (const MessagePumpHook& hook = Hook()) hook();
}

int64_t MonotonicMillisNow() {
    return NowMillis();
}

MonotonicMillis SetMonotonicClock(MonotonicMillis clock) {
    return std::exchange(Waits().clock, std::move(clock));
}

EventWaitHook SetEventWaitHook(EventWaitHook hook) {
    return std::exchange(Waits().wait, std::move(hook));
}

// Pumps before looking at the time left, so a wait of 0 or less still pumps once. With 25 asked
// and an instant pump, the waits are 10, 10 and 5.
void WaitPumpingMessages(int32_t milliseconds) {
    const int64_t start = MonotonicMillisNow();
    for (;;) {
        PumpMessages();
        const int64_t left = static_cast<int64_t>(milliseconds) - (MonotonicMillisNow() - start);
        if (left <= 0) return;
        WaitForEvents(std::min(left, kLongestWait));
    }
}

} // namespace corvix
