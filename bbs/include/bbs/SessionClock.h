// The one clock of a bulletin-board session: every duration of the host
// dialogues (the login's allowance, the waits' seconds, the reads' time-outs,
// the pauses, the quit's three seconds) is measured and spent through it, so
// a test can stretch it against a live host or run it fast against a silent
// one. The telephony limits are settings of their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace dialtor {

class SessionClock {
public:
    virtual ~SessionClock() = default;
    // Session time in milliseconds from an arbitrary start; never goes back.
    virtual int64_t NowMs() = 0;
    // A pause of `ms` session milliseconds.
    virtual void Sleep(int ms) = 0;
    // A read of the host's text may wait `ms` session milliseconds: how many
    // real milliseconds it waits.
    virtual int ReadTimeoutMs(int ms) = 0;

    // Whole seconds, the resolution the dialogues compare their limits with.
    int64_t NowSeconds() { return NowMs() / 1000; }
};

// Real time.
class RealSessionClock : public SessionClock {
public:
    int64_t NowMs() override;
    void Sleep(int ms) override;
    int ReadTimeoutMs(int ms) override { return ms; }
};

// Real time running `factor` times slower: every limit, pause and read lasts
// `factor` times longer (a host on a loaded machine gets more time).
class StretchedSessionClock : public SessionClock {
public:
    explicit StretchedSessionClock(int factor) : factor_(factor < 1 ? 1 : factor) {}
    int64_t NowMs() override;
    void Sleep(int ms) override;
    int ReadTimeoutMs(int ms) override;

private:
    int factor_;
};

// Session time that passes only when the session spends it: a pause or a
// read's whole time-out moves it on at once (reads then take only what has
// already arrived), so a limit of a minute against a silent host takes no
// real time.
class FastSessionClock : public SessionClock {
public:
    int64_t NowMs() override { return now_.load(); }
    void Sleep(int ms) override { now_ += ms < 0 ? 0 : ms; }
    int ReadTimeoutMs(int ms) override {
        now_ += ms < 0 ? 0 : ms;
        return 0;
    }

private:
    std::atomic<int64_t> now_{0};
};

// The clock that new session objects take: the real clock unless replaced
// (tests and the inspection tool replace it before a session starts).
std::shared_ptr<SessionClock> DefaultSessionClock();
void SetDefaultSessionClock(std::shared_ptr<SessionClock> clock);

} // namespace dialtor
