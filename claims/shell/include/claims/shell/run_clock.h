// The run's clock: the current local time, pinned in a regression run, and
// the clock texts that name the run's files and fill report headers.
#pragma once

#include <memory>
#include <string>

#include "platform/clock/clock.h"

namespace corvix {

// The moment a regression run (command-line switch TEST) always sees, so
// its output compares byte for byte from one run to the next.
inline constexpr int kRegressionYear = 2001;
inline constexpr int kRegressionMonth = 9;
inline constexpr int kRegressionDay = 1;
inline constexpr int kRegressionHour = 1;
inline constexpr int kRegressionMinute = 1;

// The clock of a regression run: 2001-09-01 01:01:00 with the weekday set to
// 1, the other fields (milliseconds, day of the year) as the underlying
// clock gives them, so the dates and times a regression run writes are the
// same on every run and its output can be compared with a stored one.
class RegressionClock final : public platform::clock::Clock {
public:
    // `base` defaults to the system clock.
    explicit RegressionClock(std::shared_ptr<const platform::clock::Clock> base = nullptr);
    platform::clock::LocalTime Now() const override;

private:
    std::shared_ptr<const platform::clock::Clock> base_;
};

// Makes the process-wide clock the regression clock; start-up calls it when
// the command line asks for a regression run.
void PinClockForRegression();

// The local time through the process-wide clock.
platform::clock::LocalTime GetCurrentLocalTime();

// The run's clock texts. Example for 2006-02-22 14:05:07 in the comments.
struct RunClock {
    std::string DateMmddyyyy;        // 02222006
    std::string DateMmddyy;          // 022206
    std::string TimeHhmm;            // 1405
    std::string DateSlashed;         // 02/22/2006
    std::string TimeColon;           // 14:05:7 (seconds not padded)
    std::string DateYyyymmdd;        // 20060222
    std::string TimeAmPm;            // 02:05:07 PM
    std::string StampYyyymmddhhmmss; // 20060222020507 (hour of the 12-hour clock)

    bool operator==(const RunClock&) const = default;
};

// The texts of one moment.
RunClock MakeRunClock(const platform::clock::LocalTime& t);

// Fills the process-wide run clock from GetCurrentLocalTime and returns the
// weekday (0 Sunday). Called at start-up, at every Process and at every
// transfer.
int FormatClockStrings();
// A copy of the process-wide run clock; filled on first use when no one
// has filled it yet.
RunClock CurrentRunClock();

} // namespace corvix
