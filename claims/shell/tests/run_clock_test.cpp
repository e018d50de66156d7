/*
 * Checks the date and time texts a run uses, and the regression clock that pins them to one
 * moment. MakeRunClock formats a given time directly, while FormatClockStrings reads the current
 * clock and stores texts that CurrentRunClock hands out until the next call. Tests that replace
 * the current clock use a scope or reset it, so that it does not reach other tests.
 */
#include "claims/shell/run_clock.h"

#include <gtest/gtest.h>

#include <memory>

#include "testsupport/claims/clock_scope.h"

using namespace corvix;
using platform::clock::FixedClock;
using platform::clock::LocalTime;

namespace {

using testsupport::claims::ClockScope;

TEST(RunClockTest, TextsOfTheExampleMoment) {
    const RunClock rc = MakeRunClock(FixedClock(2006, 2, 22, 14, 5, 7).Now());
    EXPECT_EQ(rc.DateMmddyyyy, "02222006");
    EXPECT_EQ(rc.DateMmddyy, "022206");
    EXPECT_EQ(rc.TimeHhmm, "1405");
    EXPECT_EQ(rc.DateSlashed, "02/22/2006");
    // Seconds are not padded in this form, though hours and minutes are.
    EXPECT_EQ(rc.TimeColon, "14:05:7");
    EXPECT_EQ(rc.DateYyyymmdd, "20060222");
    EXPECT_EQ(rc.TimeAmPm, "02:05:07 PM");
    // The stamp takes its hour from the twelve-hour clock without AM or PM, so 14:05:07 ends in
    // 020507.
    EXPECT_EQ(rc.StampYyyymmddhhmmss, "20060222020507");
}

// Hour 0 becomes 12 AM, 12 stays 12 PM, and 13 becomes 01 PM.
TEST(RunClockTest, TwelveHourClockEdges) {
    struct Case {
        int hour, minute, second;
        const char* colon;
        const char* ampm;
        const char* stampEnd;
    };
    const Case cases[] = {
        {13, 30, 5, "13:30:5", "01:30:05 PM", "013005"},
        {0, 15, 0, "00:15:0", "12:15:00 AM", "121500"},
        {12, 0, 59, "12:00:59", "12:00:59 PM", "120059"},
        {11, 59, 59, "11:59:59", "11:59:59 AM", "115959"},
        {23, 1, 10, "23:01:10", "11:01:10 PM", "110110"},
    };
    for (const Case& c : cases) {
        const RunClock rc = MakeRunClock(FixedClock(2010, 7, 4, c.hour, c.minute, c.second).Now());
        EXPECT_EQ(rc.TimeColon, c.colon);
        EXPECT_EQ(rc.TimeAmPm, c.ampm);
        EXPECT_EQ(rc.StampYyyymmddhhmmss, std::string("20100704") + c.stampEnd);
    }
    EXPECT_EQ(MakeRunClock(FixedClock(2009, 12, 31).Now()).DateMmddyy, "123109");
}

TEST(RunClockTest, RegressionClockPinsTheMomentAndWeekday) {
    auto underlying = std::make_shared<FixedClock>(2026, 12, 14, 17, 45, 33);
    RegressionClock pinned(underlying);
    const LocalTime t = pinned.Now();
    EXPECT_EQ(t.year, 2001);
    EXPECT_EQ(t.month, 9);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.hour, 1);
    EXPECT_EQ(t.minute, 1);
    EXPECT_EQ(t.second, 0);
    // The weekday is pinned too and not worked out from the date, which was really a Saturday.
    EXPECT_EQ(t.weekday, 1);
    EXPECT_EQ(t.yearDay, underlying->Now().yearDay); // the rest as the system gives it
}

TEST(RunClockTest, RegressionRunClockTexts) {
    ClockScope scope(std::make_shared<RegressionClock>(std::make_shared<FixedClock>(2026, 1, 2)));
    // The return value is the clock's weekday, here the pinned 1.
    EXPECT_EQ(FormatClockStrings(), 1);
    const RunClock rc = CurrentRunClock();
    EXPECT_EQ(rc.DateMmddyyyy, "09012001");
    EXPECT_EQ(rc.DateMmddyy, "090101");
    EXPECT_EQ(rc.TimeHhmm, "0101");
    EXPECT_EQ(rc.DateSlashed, "09/01/2001");
    EXPECT_EQ(rc.TimeColon, "01:01:0");
    EXPECT_EQ(rc.DateYyyymmdd, "20010901");
    EXPECT_EQ(rc.TimeAmPm, "01:01:00 AM");
    EXPECT_EQ(rc.StampYyyymmddhhmmss, "20010901010100");
}

TEST(RunClockTest, PinClockForRegressionInstallsTheProcessClock) {
    PinClockForRegression();
    const LocalTime t = GetCurrentLocalTime();
    // Reset before the checks, so that the pinned clock is gone whatever they find.
    platform::clock::ResetCurrentClock();
    EXPECT_EQ(t.year, 2001);
    EXPECT_EQ(t.month, 9);
    EXPECT_EQ(t.weekday, 1);
}

TEST(RunClockTest, FormatClockStringsFollowsTheCurrentClock) {
    {
        ClockScope scope(std::make_shared<FixedClock>(2006, 2, 22, 14, 5, 7));
        EXPECT_EQ(FormatClockStrings(), 3); // a Wednesday
        EXPECT_EQ(CurrentRunClock().DateYyyymmdd, "20060222");
    }
    {
        ClockScope scope(std::make_shared<FixedClock>(2007, 3, 4));
        // A new clock alone changes nothing: the stored texts still show the earlier day.
        EXPECT_EQ(CurrentRunClock().DateYyyymmdd, "20060222"); // until filled again
        FormatClockStrings();
        EXPECT_EQ(CurrentRunClock().DateYyyymmdd, "20070304");
    }
}

} // namespace
