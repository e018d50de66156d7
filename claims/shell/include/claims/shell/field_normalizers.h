// Brings the amounts, dates and codes printed on claims into one canonical
// form before the run and the edit engine compare or write them. Each
// operation changes its text in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvix {

// A printed amount to digits with a decimal point: "$1,234.56" -> "1234.56",
// "123 45" -> "123.45", "12345" -> "123.45", "5" -> ".05"; a short text that
// has its point gets two decimals: "1." -> "1.00", ".5" -> ".50". A blank
// text stays.
void NormalizeAmountText(std::string& text);
// Whether an amount is digits and at least one point, three characters or
// more: the shape NormalizeAmountText leaves as it is without further work.
bool IsPointedAmount(std::string_view text);
// NormalizeAmountText without its shortcut for pointed amounts: the general
// work, which leaves such an amount as it is too.
void NormalizeAmountTextInGeneral(std::string& text);

// An amount to a whole number of cents as digits: "12.5" -> "1250",
// "12-50" -> "1250". A continuation line is left alone; a text holding
// anything but digits, blanks, "." and "-" only loses its "-".
void NormalizeAmountDigits(std::string& text);

// The cents of an amount text (its first 19 bytes): thousands separators are
// read ("1,234.56" -> 123456), then NormalizeAmountDigits, then the leading
// number (0 when there is none). 64 bits: 19 bytes hold amounts far beyond
// what 32 bits of cents can (a $30,000,000.00 claim).
int64_t AmountToCents(std::string_view text);

// A free-form date to its parts run together: "1/5/99" -> "010599",
// "01-05-1999" -> "01051999", "2001/09/01" -> "20010901". A text whose parts
// cannot be told apart is left as it is.
void NormalizeDateDigits(std::string& text);
// The digits of a date in the shape most are printed in: two-digit month and
// day and a two- or four-digit year, slashes between ("06/01/04",
// "12/31/2004"), put into `digits`; their count, or 0 for any other text.
// They are what NormalizeDateDigits makes of such a date, taken directly.
size_t SlashedDateDigits(std::string_view text, char (&digits)[8]);
// NormalizeDateDigits without its shortcut for slashed dates: the general
// work, which gives such a date the same digits.
void NormalizeDateDigitsInGeneral(std::string& text);

// The fiscal years (October to September, named by the year they end in)
// between the run's date and a service period. Blank dates take their
// fallbacks; an invalid date gives false with nothing written. When both
// months lie in April to September: years = current fiscal year minus the
// to date's year, true. Otherwise false, and years = current fiscal year
// minus the service's fiscal year.
bool FiscalYearsSinceService(std::string_view from, std::string_view to,
                             std::string_view fromFallback, std::string_view toFallback,
                             int& years);

// A code of exactly three bytes gets the prefix in front (at most 15 bytes
// in all) and the new length plus one is returned; any other code is left
// alone and 0 is returned.
int PrefixThreeCharCode(std::string& code, std::string_view prefix);

} // namespace corvix
