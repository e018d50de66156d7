/*
 * Supplies the local time and the date and time texts made from it. Times come from the platform's
 * current clock, which PinClockForRegression replaces with one that gives a fixed moment.
 * FormatClockStrings takes a new reading and stores its texts in one shared RunClock;
 * CurrentRunClock hands out copies of it and fills it on first use.
 */
#include "claims/shell/run_clock.h"

#include <cstdio>
#include <mutex>

#include "platform/text/sized_text.h"

namespace corvix {

using platform::clock::LocalTime;

// A null base falls back to the system clock, so Now() can use base_ unchecked.
RegressionClock::RegressionClock(std::shared_ptr<const platform::clock::Clock> base)
    : base_(base ? std::move(base) : std::make_shared<platform::clock::SystemClock>()) {}

LocalTime RegressionClock::Now() const {
    LocalTime t = base_->Now();
    t.year = kRegressionYear;
    t.month = kRegressionMonth;
    t.day = kRegressionDay;
    t.hour = kRegressionHour;
    t.minute = kRegressionMinute;
    t.second = 0;
    t.weekday = 1;
    return t;
}

void PinClockForRegression() {
    platform::clock::SetCurrentClock(std::make_shared<RegressionClock>());
}

LocalTime GetCurrentLocalTime() {
    return platform::clock::CurrentClock().Now();
}

namespace {

using platform::text::Format;

// Guards both the texts and the filled flag, which must change together.
std::mutex g_runClockMutex;
RunClock g_runClock;
bool g_runClockFilled = false;

} // namespace

RunClock MakeRunClock(const LocalTime& t) {
    RunClock rc;
    rc.DateMmddyyyy = Format("%02d%02d%04d", t.month, t.day, t.year);
    rc.DateMmddyy = Format("%02d%02d%02d", t.month, t.day, t.year % 100);
    rc.TimeHhmm = Format("%02d%02d", t.hour, t.minute);
    rc.DateSlashed = Format("%02d/%02d/%04d", t.month, t.day, t.year);
    rc.TimeColon = Format("%02d:%02d:%d", t.hour, t.minute, t.second);
    rc.DateYyyymmdd = Format("%04d%02d%02d", t.year, t.month, t.day);
    // The 12-hour clock: 13-23 lose 12, midnight is 12 AM.
    int hour = t.hour;
    // AM or PM is chosen from the 24-hour value, before it is reduced: 13:05:09 gives "01:05:09
    // PM" and 00:05:09 gives "12:05:09 AM".
    const char* half = hour >= 12 ? "PM" : "AM";
    if (hour > 12) hour -= 12;
    if (hour == 0) hour = 12;
    const std::string standard = Format("%02d:%02d:%02d", hour, t.minute, t.second);
    rc.TimeAmPm = Format("%8.8s %s", standard.c_str(), half);
    rc.StampYyyymmddhhmmss =
        Format("%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, hour, t.minute, t.second);
    return rc;
}

int FormatClockStrings() {
    const LocalTime now = GetCurrentLocalTime();
    // The texts are made before the lock is taken, so it is held only for the move.
    RunClock rc = MakeRunClock(now);
    std::lock_guard lock(g_runClockMutex);
    g_runClock = std::move(rc);
    g_runClockFilled = true;
    return now.weekday;
}

RunClock CurrentRunClock() {
    {
        // This lock must end before FormatClockStrings, which takes the same non-recursive mutex
        // and would otherwise block forever.
        std::lock_guard lock(g_runClockMutex);
        if (g_runClockFilled) return g_runClock;
    }
    FormatClockStrings();
    std::lock_guard lock(g_runClockMutex);
    return g_runClock;
}

} // namespace corvix
