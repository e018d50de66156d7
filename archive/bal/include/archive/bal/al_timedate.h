// The time stamp of an archive entry: a calendar date and time of day as the
// file system showed it locally, stored in the archive as seconds since
// 1970-01-01 00:00:00 of that same calendar (no time-zone conversion).
#pragma once

#include <cstdint>
#include <ctime>

namespace archive::bal {

struct ALTimeDate {
    int16_t year = 0;
    int16_t month = 0;
    int16_t day = 0;
    int16_t hour = 0;
    int16_t minute = 0;
    int16_t second = 0;

    // All fields 0 means "no time stamp".
    bool IsSet() const;
    void Clear() { *this = ALTimeDate{}; }

    // Seconds since 1970 of the local calendar, in 32-bit arithmetic; 0 when
    // unset or earlier than 1970.
    int32_t ToLong() const;
    // The reverse: 0 gives an unset time stamp.
    static ALTimeDate FromLong(int32_t value);

    // The file system's modification time seen in local calendar time.
    static ALTimeDate FromFileTime(time_t t);
    // The file time to give back on extraction: the local calendar value
    // turned into universal time with the current time-zone bias, at the
    // 2-second precision of a DOS time.
    time_t ToFileTime() const;
};

} // namespace archive::bal
