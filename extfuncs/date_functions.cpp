// Helvix's clock, calendar, registry and SQL Server text functions. The
// current moment comes from the process's clock (platform/clock), read as
// local time after the time-zone settings are refreshed from the
// environment; formatting directives are those of the C library's wide time
// formatting in the C locale, so day and month names never follow the
// machine's language.
#include "arguments.h"
#include "helvix.h"

#include "mapper/values/debug_output.h"
#include "mapper/values/module_state.h"
#include "mapper/values/system_calls.h"
#include "platform/clock/clock.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <locale.h>
#include <optional>
#include <string>
#include <vector>
#include <wchar.h>

using mapper::values::QuorArgList;
using mapper::values::QuorRefValue;

namespace extfuncs {
namespace {

constexpr std::u16string_view kMonthFirst = u"%m/%d/%Y";
constexpr std::u16string_view kDayFirst = u"%d/%m/%Y";

std::u16string_view DateFormat(bool monthFirst) {
    return monthFirst ? kMonthFirst : kDayFirst;
}

// The C locale, for formatting that must not follow the machine's language.
// glibc hands out its built-in object for "C", which needs no freeing.
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

// The broken-down time formatted with the directives into at most
// capacity - 1 characters; "" when it does not fit.
std::u16string FormatBrokenDown(std::u16string_view format, const std::tm& moment,
                                size_t capacity) {
    const std::wstring directives = platform::text::Utf16ToWide(format);
    std::vector<wchar_t> buffer(capacity);
    const size_t written =
        wcsftime_l(buffer.data(), capacity, directives.c_str(), &moment, CLocale());
    return platform::text::WideToUtf16(std::wstring_view(buffer.data(), written));
}

// The process clock's local now, with its milliseconds.
struct Now {
    std::tm moment{};
    int millisecond = 0;
};

Now ReadClock() {
    tzset();
    const platform::clock::LocalTime t = platform::clock::CurrentClock().Now();
    Now now;
    now.moment.tm_year = t.year - 1900;
    now.moment.tm_mon = t.month - 1;
    now.moment.tm_mday = t.day;
    now.moment.tm_hour = t.hour;
    now.moment.tm_min = t.minute;
    now.moment.tm_sec = t.second;
    now.moment.tm_wday = t.weekday;
    now.moment.tm_yday = t.yearDay;
    now.moment.tm_isdst = -1;
    // The zone's name, offset and daylight-saving flag for %Z and %z.
    std::tm probe = now.moment;
    if (mktime(&probe) != std::time_t(-1)) {
        now.moment.tm_isdst = probe.tm_isdst;
        now.moment.tm_gmtoff = probe.tm_gmtoff;
        now.moment.tm_zone = probe.tm_zone;
    }
    now.millisecond = std::clamp(t.millisecond, 0, 999);
    return now;
}

std::u16string Digits(const char* format, int value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

bool FitsInt(int64_t value) {
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

int Clamp(int32_t value, int low, int high) {
    return std::clamp<int32_t>(value, low, high);
}

std::u16string ComposedDateTime(QuorArgList* arguments, bool small) {
    const int year = Clamp(Argument(arguments, 0).getInt(), 1753, 9999);
    const int month = Clamp(Argument(arguments, 1).getInt(), 1, 12);
    const int day = Clamp(Argument(arguments, 2).getInt(), 1, 31);
    const int hours = Clamp(Argument(arguments, 3).getInt(), 0, 23);
    const int minutes = Clamp(Argument(arguments, 4).getInt(), 0, 59);
    char text[64];
    if (small) {
        std::snprintf(text, sizeof text, "%.4i-%.2i-%.2i %.2i:%.2i:00", year, month, day, hours,
                      minutes);
    } else {
        const int seconds = Clamp(Argument(arguments, 5).getInt(), 0, 59);
        const int milliseconds = Clamp(Argument(arguments, 6).getInt(), 0, 999);
        std::snprintf(text, sizeof text, "%.4i-%.2i-%.2i %.2i:%.2i:%.2i.%.3i", year, month, day,
                      hours, minutes, seconds, milliseconds);
    }
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// The hives GetRegString knows by name; every other text reads the local
// machine's.
platform::registry::Root HiveOf(const std::u16string& name) {
    if (name == u"HKEY_USERS") return platform::registry::Root::Users;
    if (name == u"HKEY_CURRENT_CONFIG") return platform::registry::Root::CurrentConfig;
    return platform::registry::Root::LocalMachine;
}

// A registry value is read into a zero-filled buffer of this many bytes.
constexpr size_t kRegistryValueBytes = 1024;

} // namespace
} // namespace extfuncs

using namespace extfuncs;

extern "C" {

QuorRefValue* CurrentDate(QuorArgList* arguments) {
    const bool monthFirst = Argument(arguments, 0).getBool();
    return StringResult(FormatBrokenDown(DateFormat(monthFirst), ReadClock().moment, 128));
}

QuorRefValue* CurrentTime(QuorArgList*) {
    return StringResult(FormatBrokenDown(u"%H:%M:%S", ReadClock().moment, 128));
}

QuorRefValue* CurrentDateTime(QuorArgList* arguments) {
    const bool monthFirst = Argument(arguments, 0).getBool();
    // The time is read first, then the date, each from its own reading.
    const std::u16string time = FormatBrokenDown(u"%H:%M:%S", ReadClock().moment, 128);
    const std::u16string date = FormatBrokenDown(DateFormat(monthFirst), ReadClock().moment, 128);
    return StringResult(date + u" " + time);
}

QuorRefValue* FormatCurrentDateTime(QuorArgList* arguments) {
    const std::u16string format = Argument(arguments, 0).getString();
    return StringResult(FormatBrokenDown(format, ReadClock().moment, 256));
}

QuorRefValue* DateAddDays(QuorArgList* arguments) {
    const std::u16string date = Argument(arguments, 0).getString();
    const int32_t days = Argument(arguments, 1).getInt();
    const bool monthFirst = Argument(arguments, 2).getBool();

    const size_t first = date.find(u'/');
    if (first == std::u16string::npos) return StringResult(date);
    const size_t second = date.find(u'/', first + 1);
    if (second == std::u16string::npos) return StringResult(date);
    const int32_t a = DecimalToInt(std::u16string_view(date).substr(0, first));
    const int32_t b = DecimalToInt(std::u16string_view(date).substr(first + 1, second - first - 1));
    const int32_t year = DecimalToInt(std::u16string_view(date).substr(second + 1));
    const int32_t month = monthFirst ? a : b;
    const int32_t day = monthFirst ? b : a;

    // A date the calendar cannot hold is handed back as it came.
    const int64_t tmYear = int64_t(year) - 1900;
    const int64_t tmMonth = int64_t(month) - 1;
    const int64_t tmDay = int64_t(day) + days;
    if (!FitsInt(tmYear) || !FitsInt(tmMonth) || !FitsInt(tmDay)) return StringResult(date);
    std::tm moment{};
    moment.tm_year = int(tmYear);
    moment.tm_mon = int(tmMonth);
    moment.tm_mday = int(tmDay);
    moment.tm_isdst = 0;
    tzset();
    if (mktime(&moment) == std::time_t(-1) &&
        (moment.tm_mon < 0 || moment.tm_mon > 11 || moment.tm_mday < 1 || moment.tm_mday > 31))
        return StringResult(date);
    return StringResult(FormatBrokenDown(DateFormat(monthFirst), moment, 128));
}

QuorRefValue* FormatTime(QuorArgList* arguments) {
    const std::u16string format = Argument(arguments, 0).getString();
    const int64_t year = int64_t(Argument(arguments, 1).getInt()) - 1900;
    const int64_t month = int64_t(Argument(arguments, 2).getInt()) - 1;
    std::tm moment{};
    if (!FitsInt(year) || !FitsInt(month)) return StringResult(u"");
    moment.tm_year = int(year);
    moment.tm_mon = int(month);
    moment.tm_mday = Argument(arguments, 3).getInt();
    moment.tm_hour = Argument(arguments, 4).getInt();
    moment.tm_min = Argument(arguments, 5).getInt();
    moment.tm_sec = Argument(arguments, 6).getInt();
    moment.tm_isdst = -1;
    tzset();
    (void)mktime(&moment); // out-of-range fields roll over
    return StringResult(FormatBrokenDown(format, moment, 128));
}

QuorRefValue* SQLServCurrentDateTime(QuorArgList*) {
    const Now now = ReadClock();
    return StringResult(FormatBrokenDown(u"%Y-%m-%d %H:%M:%S.", now.moment, 32) +
                        Digits("%.3i", now.millisecond));
}

QuorRefValue* SQLServCurrentSmallDateTime(QuorArgList*) {
    return StringResult(FormatBrokenDown(u"%Y-%m-%d %H:%M:00", ReadClock().moment, 32));
}

QuorRefValue* SQLServGetDateTimeString(QuorArgList* arguments) {
    return StringResult(ComposedDateTime(arguments, false));
}

QuorRefValue* SQLServGetSmallDateTimeString(QuorArgList* arguments) {
    return StringResult(ComposedDateTime(arguments, true));
}

QuorRefValue* GetRegString(QuorArgList* arguments) {
    const platform::registry::Root hive = HiveOf(Argument(arguments, 0).getString());
    const std::u16string keyPath = Argument(arguments, 1).getString();
    const std::u16string valueName = Argument(arguments, 2).getString();
    if (!mapper::values::RegOpenKeyEx(hive, u"")) {
        mapper::values::OutputDebugText("Could not connect to the registry\r\n");
        return EmptyResult();
    }
    // The mapper's own settings hold the key to the databases' passwords:
    // no mapping file may read them, so that key and everything beneath it
    // fail to open like a missing key.
    std::optional<mapper::values::RegistryKey> key =
        mapper::values::RegOpenKeyExOutside(hive, keyPath, mapper::values::kMapperSettingsKey);
    if (!key) {
        mapper::values::OutputDebugText("Could not open key\r\n");
        return EmptyResult();
    }
    std::optional<platform::registry::Value> value = key->queryValue(valueName);
    const std::vector<uint8_t> bytes = value ? value->Bytes() : std::vector<uint8_t>();
    if (!value || bytes.size() > kRegistryValueBytes) {
        mapper::values::OutputDebugText("Could not get value\r\n");
        return EmptyResult();
    }
    // The data whatever its type, as UTF-16 up to its first zero unit; the
    // buffer's last unit always stays zero.
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size() && text.size() < kRegistryValueBytes / 2 - 1; i += 2) {
        const char16_t unit = char16_t(bytes[i] | (bytes[i + 1] << 8));
        if (unit == 0) break;
        text += unit;
    }
    return StringResult(text);
}

QuorRefValue* SQLServExtractDateTime(QuorArgList* arguments) {
    const std::u16string text = Argument(arguments, 0).getString();
    int32_t parts[7] = {0, 0, 0, 0, 0, 0, 0};
    bool complete = !text.empty();
    if (complete) {
        std::u16string_view rest = text;
        static constexpr char16_t kSeparators[] = {u'-', u'-', u' ', u':', u':'};
        for (size_t i = 0; i < 5 && complete; ++i) {
            const size_t at = rest.find(kSeparators[i]);
            if (at == std::u16string_view::npos) {
                complete = false;
            } else {
                parts[i] = DecimalToInt(rest.substr(0, at));
                rest.remove_prefix(at + 1);
            }
        }
        if (complete) {
            // What SQLServGetDateTimeString writes after the minutes:
            // seconds, a point and the milliseconds.
            const size_t point = rest.find(u'.');
            parts[5] = DecimalToInt(rest.substr(0, point));
            if (point != std::u16string_view::npos) parts[6] = DecimalToInt(rest.substr(point + 1));
        }
    }
    for (size_t i = 0; i < 7; ++i)
        ArgumentRef(arguments, i + 1).setInt(parts[i]);
    return BoolResult(complete);
}

} // extern "C"
