/*
 * Converts a calendar stamp to and from two counts of seconds: a 32-bit value that takes the
 * fields as they stand, with no time zone, and a file time, which goes through the local zone.
 * Days are counted as Julian day numbers. All fields zero means no stamp, and its 32-bit form is
 * 0.
 */
#include "archive/bal/al_timedate.h"

namespace archive::bal {

namespace {

constexpr int32_t kJulian1970 = 2440588;

// Counts years from March, so that the leap day falls at a year's end: 1 January 1970 is taken as
// month 10 of the year before and gives 2440588.
int32_t JulianDay(int32_t year, int32_t month, int32_t day) {
    const int32_t a = (14 - month) / 12;
    const int32_t y = year + 4800 - a;
    const int32_t m = month + 12 * a - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

} // namespace

bool ALTimeDate::IsSet() const {
    return year || month || day || hour || minute || second;
}

int32_t ALTimeDate::ToLong() const {
    if (!IsSet()) return 0;
    const int32_t jd = JulianDay(year, month, day);
    // A date before 1970 gives 0, the same value as no stamp.
    if (jd < kJulian1970) return 0;
    // 32-bit arithmetic: the value wraps as the stored long does.
    uint32_t value = static_cast<uint32_t>(jd - kJulian1970) * 86400u;
    value += static_cast<uint32_t>(hour * 3600 + minute * 60 + second);
    return static_cast<int32_t>(value);
}

ALTimeDate ALTimeDate::FromLong(int32_t value) {
    ALTimeDate t;
    if (value == 0) return t;
    // Read as unsigned, so values that went negative in ToLong() come back as dates after January
    // 2038. 90061 splits into 1 day and 3661 seconds: 2 January 1970, 01:01:01.
    const uint32_t v = static_cast<uint32_t>(value);
    const int32_t days = static_cast<int32_t>(v / 86400u);
    const int32_t rest = static_cast<int32_t>(v % 86400u);
    // Julian day number back to the calendar date.
    int32_t l = days + kJulian1970 + 68569;
    const int32_t n = 4 * l / 146097;
    l = l - (146097 * n + 3) / 4;
    const int32_t i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    const int32_t j = 80 * l / 2447;
    const int32_t d = l - 2447 * j / 80;
    l = j / 11;
    const int32_t m = j + 2 - 12 * l;
    const int32_t y = 100 * (n - 49) + i + l;
    t.year = static_cast<int16_t>(y);
    t.month = static_cast<int16_t>(m);
    t.day = static_cast<int16_t>(d);
    t.hour = static_cast<int16_t>(rest / 3600);
    t.minute = static_cast<int16_t>(rest / 60 % 60);
    t.second = static_cast<int16_t>(rest % 60);
    return t;
}

ALTimeDate ALTimeDate::FromFileTime(time_t t) {
    ALTimeDate result;
    struct tm local {};
    if (localtime_r(&t, &local) == nullptr) return result;
    if (local.tm_year + 1900 < 1970) return result;
    result.year = static_cast<int16_t>(local.tm_year + 1900);
    result.month = static_cast<int16_t>(local.tm_mon + 1);
    result.day = static_cast<int16_t>(local.tm_mday);
    result.hour = static_cast<int16_t>(local.tm_hour);
    result.minute = static_cast<int16_t>(local.tm_min);
    result.second = static_cast<int16_t>(local.tm_sec);
    return result;
}

time_t ALTimeDate::ToFileTime() const {
    const int64_t jd = JulianDay(year, month, day);
    int64_t local = (jd - kJulian1970) * 86400 + hour * 3600 + minute * 60 + second;
    // The bias of now, not of the stamp's date, as a DOS file time is set.
    const time_t now = time(nullptr);
    struct tm here {};
    localtime_r(&now, &here);
    int64_t utc = local - here.tm_gmtoff;
    // Rounds down to an even second, also below zero: 101 becomes 100 and -3 becomes -4.
    utc -= ((utc % 2) + 2) % 2;
    return static_cast<time_t>(utc);
}

} // namespace archive::bal
