/*
 * Checks the calendar arithmetic of fixed clocks, the swapping of the process-wide clock, and the
 * conversion to time_t and back.
 */
#include "platform/clock/clock.h"

#include <gtest/gtest.h>

using namespace platform::clock;

TEST(FixedClockTest, FillsWeekdayAndYearDay) {
    struct Case {
        int y, m, d, weekday, yearDay;
    } cases[] = {
        {2001, 9, 1, 6, 243}, // a Saturday
        {2000, 3, 1, 3, 60},  // leap year, after February
        {1900, 3, 1, 4, 59},  // not a leap year
        {2026, 12, 14, 1, 347}, {1970, 1, 1, 4, 0},
    };
    for (const auto& c : cases) {
        LocalTime t = FixedClock(c.y, c.m, c.d).Now();
        EXPECT_EQ(t.weekday, c.weekday) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(t.yearDay, c.yearDay) << c.y << "-" << c.m << "-" << c.d;
    }
}

TEST(FixedClockTest, ReplacesTheProcessClockUntilReset) {
    auto fixed = std::make_shared<FixedClock>(2001, 9, 1, 1, 1, 0);
    SetCurrentClock(fixed);
    LocalTime t = CurrentClock().Now();
    EXPECT_EQ(t.year, 2001);
    EXPECT_EQ(t.month, 9);
    EXPECT_EQ(t.hour, 1);
    EXPECT_EQ(t.minute, 1);
    EXPECT_EQ(CurrentClock().Now(), t);
    // The clock is shared by the whole process, so leaving the fixed one installed would carry
    // over into later tests of the same run.
    ResetCurrentClock();
    EXPECT_GE(CurrentClock().Now().year, 2024);
}

TEST(FixedClockTest, LocalTimeRoundTripsThroughTimeT) {
    LocalTime t = FixedClock(2001, 9, 1, 1, 1, 0).Now();
    // Equality covers every field, so the weekday and yearDay computed by Normalise must also
    // match those from localtime_r.
    EXPECT_EQ(ToLocalTime(FromLocalTime(t)), t);
}
