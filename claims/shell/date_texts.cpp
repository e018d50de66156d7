/*
 * Checks, expands, reorders and compares dates held as text, with or without separators. SplitDate
 * recognises the layout, and ValidateDate and ParseDateParts turn its pieces into numbers, the
 * first strictly and the second leniently. Two-digit years get their century by comparison with
 * today, so the same text can expand differently on another day. TodayPin fixes that day for its
 * thread while it lives, and TodayDayNumber reads the clock otherwise. Most formatting functions
 * only move characters and do not check that the text is a date.
 */
#include "claims/shell/date_texts.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "claims/shell/run_clock.h"
#include "claims/shell/text_helpers.h"
#include "column_text.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

// February has its ordinary length here; ValidateDate and IsValidExpansion put in 29 themselves
// for leap years.
constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The day the innermost TodayPin of the thread holds; kNoPin without one.
constexpr int kNoPin = INT_MIN;
thread_local int g_pinnedToday = kNoPin;

// `n` bytes of the text from `pos`, blanks where the text is too short.
void AppendTaken(std::string& out, std::string_view text, size_t pos, size_t n) {
    for (size_t i = pos; i < pos + n; ++i)
        out.push_back(i < text.size() ? text[i] : ' ');
}

bool BeginsWithCentury(std::string_view text) {
    return text.starts_with("20") || text.starts_with("19") || text.starts_with("18");
}

// All digits and not empty.
bool ReadNumber(std::string_view part, int& value) {
    if (part.empty() || !IsAllDigits(part)) return false;
    value = platform::text::AtoiPrefix(part);
    return true;
}

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

enum class Layout { Invalid, SepTwoDigit, SepFourDigit, Mmddyy, Ccyymmdd, Mmddyyyy };

// The three pieces are views into the text given to SplitDate and are valid only as long as that
// text is.
struct Split {
    Layout layout = Layout::Invalid;
    std::string_view month, day, year;
};

// Recognises the layout by length and separators alone; the pieces may still hold non-digits.
// Eight characters without separators are ambiguous. "20240305" is read year first and "03052024"
// month first in both modes, but a start such as "17" is a year only with centuryFromThirteen,
// where anything from "13" up cannot be a month.
Split SplitDate(std::string_view text, bool centuryFromThirteen) {
    Split s;
    const size_t len = text.size();
    // The length test comes first because the characters at 2 and 5 are read. Both separators must
    // be the same, so "03-05/2024" is not taken.
    const bool separated =
        len >= 6 && ((text[2] == '-' && text[5] == '-') || (text[2] == '/' && text[5] == '/'));
    if (separated && (len == 8 || len == 10)) {
        s.layout = len == 8 ? Layout::SepTwoDigit : Layout::SepFourDigit;
        s.month = text.substr(0, 2);
        s.day = text.substr(3, 2);
        s.year = text.substr(6);
    } else if (len == 6) {
        s.layout = Layout::Mmddyy;
        s.month = text.substr(0, 2);
        s.day = text.substr(2, 2);
        s.year = text.substr(4, 2);
    } else if (len == 8) {
        const bool ccyy = centuryFromThirteen ? ComparePrefix61(text.substr(0, 2), "13") >= 0
                                              : BeginsWithCentury(text);
        if (ccyy) {
            s.layout = Layout::Ccyymmdd;
            s.year = text.substr(0, 4);
            s.month = text.substr(4, 2);
            s.day = text.substr(6, 2);
        } else {
            s.layout = Layout::Mmddyyyy;
            s.month = text.substr(0, 2);
            s.day = text.substr(2, 2);
            s.year = text.substr(4, 4);
        }
    }
    return s;
}

// Whether ValidateDate takes the MMDDCCYY text that ExpandYear wrote for
// these numbers. Where each number was written in its own width (all but a
// negative month or day), the text is eight digits: a valid date of a year
// from 1850, read as month, day and year. Read as CCYYMMDD instead (a month
// of 18 to 20), its month would be 18 to 20 as well, and invalid either way.
bool IsValidExpansion(int month, int day, int year, std::string_view expanded) {
    // A negative month or day is written with its sign, which makes the text nine or ten
    // characters long. ValidateDate finds no layout for it, so this call does not lead back into
    // ExpandYear.
    if (month < 0 || month > 99 || day < 0 || day > 99 || year < 1000 || year > 9999)
        return ValidateDate(expanded) == 0;
    if (month < 1 || month > 12 || year < 1850) return false;
    int length = kMonthLengths[month - 1];
    if (month == 2 && IsLeapYear(year)) length = 29;
    return day >= 1 && day <= length;
}

void ExpandYear(std::string& out, std::string_view text, bool validate) {
    // Only a text of exactly six characters is expanded; any other is passed on trimmed.
    if (text.size() != 6) {
        out.assign(text);
        TrimBlanks(out);
        return;
    }
    using platform::text::AtoiPrefix;
    const int month = AtoiPrefix(text.substr(0, 2));
    const int day = AtoiPrefix(text.substr(2, 2));
    const int yy = AtoiPrefix(text.substr(4, 2));
    // Years 65 to 99 start in the 1900s and the others in the 2000s, and a date after today then
    // goes back a century. If today is June 10, 2024, "061024" stays in 2024, while "061124"
    // becomes 1924.
    int year = yy >= 65 ? 1900 + yy : 2000 + yy;
    if (DayNumberOf(month, day, year) > TodayDayNumber()) year -= 100;
    // MMDDCCYY as "%2.2d%2.2d%4.4d" writes it, without the cost of a
    // formatted print for every date of every claim.
    char buffer[40];
    ColumnText digits(buffer, sizeof buffer);
    digits.Number(month, 2);
    digits.Number(day, 2);
    digits.Number(year, 4);
    const std::string_view expanded(buffer, digits.Size());
    // With validation, an impossible date comes back as its six original characters: "023124"
    // stays as it is instead of becoming "02312024". Callers tell the two outcomes apart by
    // length.
    if (validate && !IsValidExpansion(month, day, year, expanded)) {
        out.assign(text);
        return;
    }
    out.assign(expanded);
    TrimBlanks(out);
}

} // namespace

int TodayDayNumber() {
    if (g_pinnedToday != kNoPin) return g_pinnedToday;
    const platform::clock::LocalTime today = GetCurrentLocalTime();
    return DayNumberOf(today.month, today.day, today.year);
}

// The outer pin is lifted first, as TodayDayNumber would otherwise return the outer pin's day
// instead of reading the clock. previous_ keeps that day for the destructor, so nested pins must
// end in reverse order, on the thread that made them.
TodayPin::TodayPin() : previous_(g_pinnedToday) {
    g_pinnedToday = kNoPin;
    g_pinnedToday = TodayDayNumber();
}

TodayPin::~TodayPin() {
    g_pinnedToday = previous_;
}

int MonthLength(int month) {
    return month >= 1 && month <= 12 ? kMonthLengths[month - 1] : 0;
}

// A day count for comparing dates, not an exact calendar: February counts 28 days and a year
// 365.25, rounded down. January 1, 2024 gives 224 * 365.25 = 81816, plus 1. The month loop stops
// at 12, so an unchecked month such as 99 does not read past the table.
int DayNumberOf(int month, int day, int year) {
    int days = 0;
    for (int m = 1; m < month && m <= 12; ++m)
        days += kMonthLengths[m - 1];
    return days + day + static_cast<int>(std::floor((year - 1800) * 365.25));
}

// Returns 0 for a valid date and 1 otherwise. `parts` may be null; when given, it is reset first
// and may hold some of the numbers even if the date is refused.
int ValidateDate(std::string_view text, DateParts* parts) {
    DateParts local;
    DateParts& p = parts ? *parts : local;
    p = DateParts{};
    if (IsBlank(text)) return 1;
    const Split s = SplitDate(text, false);
    if (s.layout == Layout::Invalid) return 1;
    if (!ReadNumber(s.month, p.month) || !ReadNumber(s.day, p.day) || !ReadNumber(s.year, p.year))
        return 1;
    if (p.month < 1 || p.month > 12) return 1;
    if (s.layout == Layout::Mmddyy || s.layout == Layout::SepTwoDigit) {
        // The century comes from the expansion of MMDDYY, for the separated
        // forms too (run together first, so they get a century as well).
        std::string mmddyy;
        mmddyy.append(s.month).append(s.day).append(s.year);
        std::string expanded;
        // "03/05/24" is run together as "030524" and expanded to "03052024", whose last four
        // digits are the year. If the expansion is refused, the text stays at six characters and
        // the year is read as 24, which the 1850 limit below rejects.
        ExpandTwoDigitYear(expanded, mmddyy);
        p.year = expanded.size() > 4
                     ? platform::text::AtoiPrefix(std::string_view(expanded).substr(4, 4))
                     : 0;
    }
    if (p.year < 1850) return 1;
    int length = kMonthLengths[p.month - 1];
    if (p.month == 2 && IsLeapYear(p.year)) length = 29;
    if (p.day < 1 || p.day > length) return 1;
    return 0;
}

// Reads the numbers without checking them against the calendar. A piece that is not all digits
// becomes -1 by itself, and an unknown layout gives -1 for all three.
DateParts ParseDateParts(std::string_view text) {
    DateParts p{-1, -1, -1};
    const Split s = SplitDate(text, true);
    if (s.layout == Layout::Invalid) return p;
    if (!ReadNumber(s.month, p.month)) p.month = -1;
    if (!ReadNumber(s.day, p.day)) p.day = -1;
    // A two-digit year gets 1900 added whatever the day, unlike in ValidateDate, so 24 is read as
    // 1924.
    if (!ReadNumber(s.year, p.year))
        p.year = -1;
    else if (s.layout == Layout::Mmddyy || s.layout == Layout::SepTwoDigit)
        p.year += 1900;
    return p;
}

// An invalid date gives -1, so callers must test for that before calculating with the result.
int DayNumber(std::string_view text) {
    DateParts p;
    if (ValidateDate(text, &p) != 0) return -1;
    return DayNumberOf(p.month, p.day, p.year);
}

void ExpandYearByToday(std::string& out, std::string_view text) {
    ExpandYear(out, text, false);
}

void ExpandTwoDigitYear(std::string& out, std::string_view text) {
    ExpandYear(out, text, true);
}

void ReorderDate(std::string& out, std::string_view text, int yearDigits) {
    out.clear();
    if (text.size() != 6 && text.size() != 8) return;
    if (yearDigits != 2 && text.size() == 6) {
        out.assign(text.substr(4, 2));
        return;
    }
    // The year moves to the front: "03052024" with four year digits gives "20240305", and "030524"
    // with two gives "240305".
    out.assign(text.substr(4, yearDigits == 2 ? 2 : 4));
    out.append(text.substr(0, 4));
}

void FormatDateSlashed(std::string& out, std::string_view mmddyyyy) {
    out.clear();
    AppendTaken(out, mmddyyyy, 0, 2);
    out.push_back('/');
    AppendTaken(out, mmddyyyy, 2, 2);
    out.push_back('/');
    AppendTaken(out, mmddyyyy, 4, 4);
}

// The year is the last two digits of a six- or eight-character text, so "030524" and "03052024"
// both give "03/05/24". Other lengths get a blank year, which keeps the result at eight
// characters.
void FormatShortDateSlashed(std::string& out, std::string_view text) {
    out.clear();
    AppendTaken(out, text, 0, 2);
    out.push_back('/');
    AppendTaken(out, text, 2, 2);
    out.push_back('/');
    if (text.size() == 6)
        AppendTaken(out, text, 4, 2);
    else if (text.size() == 8)
        AppendTaken(out, text, 6, 2);
    else
        out.append("  ");
}

void CcyymmddToMmddyy(std::string& out, std::string_view ccyymmdd) {
    out.clear();
    AppendTaken(out, ccyymmdd, 4, 2);
    AppendTaken(out, ccyymmdd, 6, 2);
    AppendTaken(out, ccyymmdd, 2, 2);
}

// "20240305" becomes "03052024". A text that does not begin with 19 or 20 is taken to be in
// another order and copied as it is.
void DateCcyyToMmdd(std::string& out, std::string_view text) {
    if (!text.starts_with("19") && !text.starts_with("20")) {
        out.assign(text);
        return;
    }
    out.clear();
    AppendTaken(out, text, 4, 2);
    AppendTaken(out, text, 6, 2);
    AppendTaken(out, text, 0, 4);
}

void NormalizeDateToCcyymmdd(std::string& text) {
    // 1. Blank start: eight blanks.
    if (text.empty() || IsBlankByte(text[0])) {
        text.assign(8, ' ');
        return;
    }
    // 2. The leading digits, then blanks to the eighth byte.
    size_t digits = 0;
    while (digits < 8 && digits < text.size() && IsDigitByte(text[digits]))
        ++digits;
    text.resize(digits);
    text.resize(8, ' ');
    // 3. Eight digits: CCYYMMDD stays, MMDDYYYY is turned round.
    if (digits == 8) {
        // "03052024" becomes "20240305"; eight digits are only rearranged, not validated.
        if (!BeginsWithCentury(text)) text = text.substr(4, 4) + text.substr(0, 4);
        return;
    }
    // 4. Fewer: the century from the two-digit-year expansion.
    std::string trimmed = text;
    TrimBlanks(trimmed);
    std::string expanded;
    ExpandTwoDigitYear(expanded, trimmed);
    text.clear();
    // "030524" expands to "03052024", and its "20" is put before "24" and "0305". If the expansion
    // was refused there is no century to take, and two blanks keep the result at eight characters.
    if (expanded.size() == 8)
        text.append(expanded, 4, 2);
    else
        text.append("  ");
    AppendTaken(text, trimmed, 4, 2);
    AppendTaken(text, trimmed, 0, 4);
}

// The short form of "20240305" to "20240310" is "03/05-03/10/24", with the year only at the end;
// the long form is "20240305-20240310". If the second date is blank, only the first is written,
// with its year. The first date alone decides how both are read, so the two must have the same
// layout.
void FormatDateRange(std::string& out, std::string_view from, std::string_view to, bool shortForm) {
    std::string f, t;
    if (shortForm) {
        if (from.empty()) {
            out.assign("-");
            return;
        }
        if (BeginsWithCentury(from)) {
            CcyymmddToMmddyy(f, from);
            CcyymmddToMmddyy(t, to);
        } else {
            f.assign(from);
            t.assign(to);
        }
        std::string fs, ts;
        FormatShortDateSlashed(fs, f);
        FormatShortDateSlashed(ts, t);
        // The test is on `to` because ts has its slashes even when the date is blank.
        if (IsBlank(to)) {
            out = fs;
        } else {
            out.assign(fs, 0, 5);
            out.push_back('-');
            out.append(ts);
        }
        return;
    }
    if (!BeginsWithCentury(from)) {
        ReorderDate(f, from, 4);
        ReorderDate(t, to, 4);
    } else {
        f.assign(from);
        t.assign(to);
    }
    out = f;
    if (!IsBlank(t)) {
        out.push_back('-');
        out.append(t);
    }
}

// The order of the arguments matters: a second date earlier than the first also gives true. From
// "03052023", "03052024" is still within the year and "03062024" is not.
bool IsMoreThanOneYearApart(std::string_view first, std::string_view second) {
    const DateParts a = ParseDateParts(first);
    const DateParts b = ParseDateParts(second);
    if (b.year == a.year) return b.month < a.month || (b.month == a.month && b.day < a.day);
    if (b.year == a.year + 1) return b.month > a.month || (b.month == a.month && b.day > a.day);
    return true;
}

int DateDifference(std::string_view first, std::string_view second, int& years, int& units) {
    DateParts a, b;
    if (ValidateDate(first, &a) != 0 || ValidateDate(second, &b) != 0) return 1;
    // Each month counts as 31 days, so a year is 372 units. March 5, 2023 to March 5, 2024 gives
    // 372 units and one year, and a day less gives 371 and none. If either date is invalid, the
    // function has already returned 1 and left both results unset.
    units = ((b.year - a.year) * 12 + b.month - a.month) * 31 + b.day - a.day;
    years = (units > 371 || units < -371) ? units / 372 : 0;
    return 0;
}

} // namespace corvix
