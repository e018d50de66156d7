// The local calendar clock. Programs read the time through a Clock so that a
// regression run or a test can pin it to a fixed moment.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>

namespace platform::clock {

// A moment of local calendar time, broken down as the claims code and its
// stored dates count: month 1-12, weekday 0 (Sunday) to 6, day of the year
// 0-365.
struct LocalTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 4;
    int yearDay = 0;

    bool operator==(const LocalTime&) const = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime Now() const = 0;
};

// The machine's local time.
class SystemClock final : public Clock {
public:
    LocalTime Now() const override;
};

// Always the same moment.
class FixedClock final : public Clock {
public:
    explicit FixedClock(LocalTime at) : at_(Normalise(at)) {}
    FixedClock(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    LocalTime Now() const override { return at_; }
    void Set(LocalTime at) { at_ = Normalise(at); }

    // Fills weekday and day of the year from the date.
    static LocalTime Normalise(LocalTime t);

private:
    LocalTime at_;
};

// The process-wide clock, the system clock unless replaced. Replacing is for
// start-up (a regression run) and tests; the clock passed in must outlive its
// use.
const Clock& CurrentClock();
void SetCurrentClock(std::shared_ptr<const Clock> clock);
void ResetCurrentClock();

// Local calendar time of a time_t, and back; both without time-zone tricks
// beyond the machine's own.
LocalTime ToLocalTime(std::time_t t);
std::time_t FromLocalTime(const LocalTime& t);

} // namespace platform::clock
