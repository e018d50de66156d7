// Conversions and checks of the date texts found on claims: MMDDYY,
// MMDDYYYY and CCYYMMDD, with or without "-" or "/". Two-digit years get
// their century from the run's clock (GetCurrentLocalTime): 65 and above are
// 19xx, the rest 20xx, and a date that would lie after today goes back a
// century.
#pragma once

#include <string>
#include <string_view>

namespace corvix {

struct DateParts {
    int month = 0;
    int day = 0;
    int year = 0;
};

// 31, 28, 31, 30, ... for months 1 to 12.
int MonthLength(int month);

// 0 valid, 1 invalid. Forms: MM-DD-YY, MM-DD-YYYY, MM/DD/YY, MM/DD/YYYY,
// MMDDYY, CCYYMMDD (beginning with 18, 19 or 20) and MMDDYYYY. Every part must
// be digits, the month 1-12, the year at least 1850 and the day within its
// month (leap years by the Gregorian rule). Two-digit years, with or without
// separators, get their century as ExpandTwoDigitYear gives it. The parts
// are written to `parts` when given, as far as they were read.
int ValidateDate(std::string_view text, DateParts* parts = nullptr);

// The parts without any check: the layouts of ValidateDate, except that an
// eight-digit text is CCYYMMDD when its first two bytes sort at or after
// "13". A part that is not a number is -1; two-digit years get 1900 added.
DateParts ParseDateParts(std::string_view text);

// A day count for comparing dates: the days of the months before the month,
// plus the day, plus (year - 1800) * 365.25 rounded down (the date's own
// leap day is ignored).
int DayNumberOf(int month, int day, int year);
// DayNumberOf a valid date; -1 when ValidateDate rejects it.
int DayNumber(std::string_view text);

// The day count (DayNumberOf) of today, which two-digit years are expanded
// against: by the run's clock, or the day a TodayPin of this thread holds.
int TodayDayNumber();

// While it lives, the date conversions of this thread take today from the
// run's clock as it was read once when the pin was made, rather than reading
// the clock for every date: a run pins today for each claim, so that the
// claim's many dates cost one reading. Pins nest; the innermost holds.
class TodayPin {
public:
    TodayPin();
    ~TodayPin();
    TodayPin(const TodayPin&) = delete;
    TodayPin& operator=(const TodayPin&) = delete;

private:
    int previous_;
};

// A six-byte MMDDYY text (separators allowed, as in 1/2/03) becomes MMDDYYYY
// with its century; the month and day are not checked. Any other text is
// copied. The result is trimmed.
void ExpandYearByToday(std::string& out, std::string_view text);
// As ExpandYearByToday, but an expansion that ValidateDate rejects gives the
// text back unchanged (and untrimmed).
void ExpandTwoDigitYear(std::string& out, std::string_view text);

// MMDD followed by the year (6 or 8 bytes) becomes year + MMDD; the year is
// 2 bytes with yearDigits 2, else 4. A six-byte text asked for four year
// digits gives only its two year bytes; any other length gives "".
void ReorderDate(std::string& out, std::string_view text, int yearDigits);
// MMDDYYYY -> MM/DD/YYYY.
void FormatDateSlashed(std::string& out, std::string_view mmddyyyy);
// MMDDYY or MMDDYYYY -> MM/DD/YY; for any other length the year is two blanks.
void FormatShortDateSlashed(std::string& out, std::string_view text);
// CCYYMMDD -> MMDDYY.
void CcyymmddToMmddyy(std::string& out, std::string_view ccyymmdd);
// A text beginning with 19 or 20 is read as CCYYMMDD and becomes MMDDCCYY;
// any other is copied.
void DateCcyyToMmdd(std::string& out, std::string_view text);
// In place, to CCYYMMDD (or eight blanks for a blank text); see the source
// for the steps, which keep the established handling of short texts (stored
// claims hold such dates).
void NormalizeDateToCcyymmdd(std::string& text);

// A service date range for reports. Short form: "MM/DD-MM/DD/YY" (or the from
// date's "MM/DD/YY" alone when the to date is blank; "-" for an empty from
// date), CCYYMMDD dates turned to MMDDYY first. Long form: the from date and,
// when the to date is not blank, "-" and the to date, MMDDYYYY dates turned
// to CCYYMMDD first.
void FormatDateRange(std::string& out, std::string_view from, std::string_view to, bool shortForm);

// True when the second date lies before the first or more than one year
// after it (dates read by ParseDateParts).
bool IsMoreThanOneYearApart(std::string_view first, std::string_view second);

// units = ((year2 - year1) * 12 + month2 - month1) * 31 + day2 - day1; years =
// units / 372 (toward zero) when |units| exceeds 371, else 0. Returns 0, or 1
// (nothing written) when either date is invalid.
int DateDifference(std::string_view first, std::string_view second, int& years, int& units);

} // namespace corvix
