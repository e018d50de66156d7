/*
 * Gives sessions their time and their sleeps through a clock that can be exchanged for the whole
 * process, running at real speed or slowed by a factor.
 */
#include "bbs/SessionClock.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace dialtor {

namespace {

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::mutex& DefaultMutex() {
    static std::mutex m;
    return m;
}

// Callers hold DefaultMutex while they use this reference.
std::shared_ptr<SessionClock>& DefaultSlot() {
    static std::shared_ptr<SessionClock> clock = std::make_shared<RealSessionClock>();
    return clock;
}

} // namespace

int64_t RealSessionClock::NowMs() {
    return SteadyMs();
}

void RealSessionClock::Sleep(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// With a factor of 10, 5000 real milliseconds read as 500, and Sleep(50) blocks for 500.
int64_t StretchedSessionClock::NowMs() {
    return SteadyMs() / factor_;
}

void StretchedSessionClock::Sleep(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(int64_t(ms) * factor_));
}

// The product is formed in 64 bits and capped to fit an int.
int StretchedSessionClock::ReadTimeoutMs(int ms) {
    int64_t real = int64_t(ms) * factor_;
    return real > 1000000000 ? 1000000000 : int(real);
}

std::shared_ptr<SessionClock> DefaultSessionClock() {
    std::lock_guard<std::mutex> lock(DefaultMutex());
    return DefaultSlot();
}

void SetDefaultSessionClock(std::shared_ptr<SessionClock> clock) {
    std::lock_guard<std::mutex> lock(DefaultMutex());
    // A null clock restores the real one.
    DefaultSlot() = clock ? std::move(clock) : std::make_shared<RealSessionClock>();
}

} // namespace dialtor
