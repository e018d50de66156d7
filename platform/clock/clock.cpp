/*
 * Converts between time_t and broken-down local time, and keeps the one clock the whole process
 * reads. CurrentClock hands out the installed clock or, when none is set, a shared system clock;
 * one mutex guards the pointer that SetCurrentClock replaces. A fixed clock works out weekday and
 * day of the year from its date, while system readings take them from localtime_r.
 */
#include "platform/clock/clock.h"

#include <atomic>
#include <mutex>
#include <sys/time.h>

namespace platform::clock {
namespace {

LocalTime FromTm(const std::tm& tm, int millis) {
    LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.millisecond = millis;
    t.weekday = tm.tm_wday;
    t.yearDay = tm.tm_yday;
    return t;
}

std::mutex g_mutex;
std::shared_ptr<const Clock> g_clock;

const SystemClock& TheSystemClock() {
    static const SystemClock clock;
    return clock;
}

} // namespace

LocalTime SystemClock::Now() const {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm tm{};
    std::time_t secs = tv.tv_sec;
    localtime_r(&secs, &tm);
    // Whole milliseconds, rounded down: 999999 microseconds give 999.
    return FromTm(tm, static_cast<int>(tv.tv_usec / 1000));
}

FixedClock::FixedClock(int year, int month, int day, int hour, int minute, int second) {
    LocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    at_ = Normalise(t);
}

LocalTime FixedClock::Normalise(LocalTime t) {
    // Day of the week and of the year from the civil date alone, so the
    // machine's time zone cannot move them.
    static constexpr int kCumulative[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    // A month outside 1-12 is computed as January so that the table lookups stay in bounds;
    // t.month itself is left unchanged.
    int m = (t.month >= 1 && t.month <= 12) ? t.month : 1;
    t.yearDay = kCumulative[m - 1] + t.day - 1 + ((leap && m > 2) ? 1 : 0);
    // Sakamoto's method.
    static constexpr int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before, so a leap day only moves the dates after
    // it.
    int y = t.year - (m < 3 ? 1 : 0);
    // For 2001-09-01: 2001 + 500 - 20 + 5 + 4 + 1 = 2491, and 2491 % 7 = 6, a Saturday.
    t.weekday = (y + y / 4 - y / 100 + y / 400 + kOffsets[m - 1] + t.day) % 7;
    return t;
}

const Clock& CurrentClock() {
    std::lock_guard lock(g_mutex);
    if (g_clock) return *g_clock;
    return TheSystemClock();
}

void SetCurrentClock(std::shared_ptr<const Clock> clock) {
    std::lock_guard lock(g_mutex);
    g_clock = std::move(clock);
}

void ResetCurrentClock() {
    SetCurrentClock(nullptr);
}

LocalTime ToLocalTime(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return FromTm(tm, 0);
}

std::time_t FromLocalTime(const LocalTime& t) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    // -1 lets mktime decide whether daylight saving applies on that date; a fixed 0 would shift
    // summer times where it does.
    tm.tm_isdst = -1;
    return mktime(&tm);
}

} // namespace platform::clock
