// Pins the process clock for one test and puts the system clock back after.
#pragma once

#include <memory>

#include "platform/clock/clock.h"

namespace testsupport::claims {

class ClockScope {
public:
    explicit ClockScope(std::shared_ptr<const platform::clock::Clock> clock) {
        platform::clock::SetCurrentClock(std::move(clock));
    }
    ClockScope(int year, int month, int day)
        : ClockScope(std::make_shared<platform::clock::FixedClock>(year, month, day, 9, 30, 0)) {}
    ~ClockScope() { platform::clock::ResetCurrentClock(); }
    ClockScope(const ClockScope&) = delete;
    ClockScope& operator=(const ClockScope&) = delete;
};

} // namespace testsupport::claims
