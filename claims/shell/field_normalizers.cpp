/*
 * Rewrites amount and date texts into fixed forms: an amount with its point, an amount as bare
 * cents, or a date as digits without separators. The commonest printed shapes are recognised first
 * and settled at once; other text goes to the slower general forms, which must give the same
 * result for those shapes. The routes to cents share one in-place routine that can lengthen its
 * text, so each caller gives it spare bytes. The last two functions stand apart: one counts fiscal
 * years against the run clock, the other lengthens short codes.
 */
#include "claims/shell/field_normalizers.h"

#include <algorithm>

#include "claims/shell/continuation.h"
#include "claims/shell/date_texts.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/text_helpers.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

bool IsSlashOrDash(char c) {
    return c == '-' || c == '/' || c == '\\';
}
bool IsDateSeparator(char c) {
    return c == ' ' || IsSlashOrDash(c);
}

// Digits in cents, written over the buffer's own bytes: the output never runs
// ahead of the input except for the zero decimals appended at its end.
// `text` must have room for two more bytes past `length`. Returns the new
// length, or `length` unchanged when the text is not a plain amount.
size_t NormalizeAmountDigitsInPlace(char* text, size_t length) {
    if (IsContinuationText(std::string_view(text, length))) return length;
    // Dashes go before the character check, so text refused by that check comes back without them.
    length = static_cast<size_t>(std::remove(text, text + length, '-') - text);
    for (size_t i = 0; i < length; ++i)
        if (!IsDigitByte(text[i]) && text[i] != ' ' && text[i] != '.') return length;
    size_t w = 0;
    size_t r = 0;
    // Blanks between digits are dropped here. Text without a point ends with this loop and gets no
    // zeros, so "1234" is taken as cents already, while "12.5" goes on to become "1250".
    for (; r < length && text[r] != '.'; ++r)
        if (IsDigitByte(text[r])) text[w++] = text[r];
    if (r < length) { // the point: at most two decimals, missing ones are zeros
        ++r;
        // Anything but a digit, a second point included, counts as a missing decimal. Decimals
        // past the second are cut, not rounded: "1.239" gives "123".
        for (int d = 0; d < 2; ++d) {
            while (r < length && text[r] == ' ')
                ++r;
            if (r < length && IsDigitByte(text[r]))
                text[w++] = text[r++];
            else
                text[w++] = '0';
        }
    }
    return w;
}

// Drops the commas that group thousands: a comma between a digit and
// exactly three digits.
size_t RemoveThousandsSeparators(char* text, size_t length) {
    size_t w = 0;
    for (size_t r = 0; r < length; ++r) {
        // The digit before is looked up in the kept output and the digits after in the unread
        // input, which the writing never overtakes. "1,234,567" loses both commas, but "1,2345"
        // and "12,34" keep theirs.
        if (text[r] == ',' && w > 0 && IsDigitByte(text[w - 1]) && r + 3 < length &&
            IsDigitByte(text[r + 1]) && IsDigitByte(text[r + 2]) && IsDigitByte(text[r + 3]) &&
            (r + 4 == length || !IsDigitByte(text[r + 4])))
            continue;
        text[w++] = text[r];
    }
    return w;
}

} // namespace

bool IsPointedAmount(std::string_view text) {
    // Shorter texts such as "1." or ".5" still lack decimals, so they must take the general way.
    // From three characters on, "1.5" counts as normal and gets no second decimal there either.
    if (text.size() < 3) return false;
    bool point = false;
    for (const char c : text) {
        if (c == '.')
            point = true;
        else if (!IsDigitByte(c))
            return false;
    }
    return point;
}

void NormalizeAmountText(std::string& text) {
    // Most amounts are printed in the shape that is already normal.
    if (IsPointedAmount(text)) return;
    NormalizeAmountTextInGeneral(text);
}

void NormalizeAmountTextInGeneral(std::string& text) {
    if (IsBlank(text)) return;
    RemoveCharZeroFill(text, text.size(), ',');
    RemoveCharZeroFill(text, text.size(), '$');
    TrimBlanks(text);
    CollapseDoubleBlanks(text);
    // Amounts printed with a blank before the cents.
    if (text.find('.') == std::string::npos) {
        // Only one or two characters after the last blank can be cents: "1 234 56" becomes "1
        // 234.56", and the remaining blank goes below. "12 345" gets no point here.
        const size_t blank = text.rfind(' ');
        if (blank != std::string::npos && text.size() - blank - 1 <= 2) text[blank] = '.';
    }
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    // Three or more characters without a point are read as ending in cents, so "1234" becomes
    // "12.34". The check for a digit before the last two keeps a sign or letter from being split
    // off.
    if (text.size() >= 3) {
        if (text.find('.') == std::string::npos && IsDigitByte(text[text.size() - 3]))
            text.insert(text.size() - 2, 1, '.');
    } else if (const size_t point = text.find('.'); point != std::string::npos) {
        // A short amount that already has its point ("1.", ".5") only lacks
        // decimals; a second point would make it read as 0 or a tenth.
        text.append(2 - (text.size() - point - 1), '0');
    } else {
        // Pads to two decimals before the point goes in front: "5" becomes ".05", "12" becomes
        // ".12", and a text with nothing left becomes ".00".
        text.insert(0, 2 - text.size(), '0');
        text.insert(0, 1, '.');
    }
}

void NormalizeAmountDigits(std::string& text) {
    const size_t length = text.size();
    // The in-place routine may append decimals, so the room is made first and the text is then cut
    // to the length it reports.
    text.resize(length + 2);
    text.resize(NormalizeAmountDigitsInPlace(text.data(), length));
}

// Works on a copy in a fixed buffer, leaving the caller's text alone. The cut to 19 characters
// comes before the commas are removed, so commas and blanks count toward it. "1,234.5" becomes
// "1234.5", then "123450", and the result is 123450.
int64_t AmountToCents(std::string_view text) {
    char buffer[19 + 2];
    size_t length = std::min(text.size(), size_t{19});
    std::copy_n(text.data(), length, buffer);
    length = RemoveThousandsSeparators(buffer, length);
    length = NormalizeAmountDigitsInPlace(buffer, length);
    return platform::text::Atoi64Prefix(std::string_view(buffer, length));
}

// Gives the number of digits written, 6 or 8, or 0 for any other shape. "01/05/1999" gives
// "01051999". On 0 the array may be partly filled and must not be used.
size_t SlashedDateDigits(std::string_view text, char (&digits)[8]) {
    if (text.size() != 8 && text.size() != 10) return 0;
    if (text[2] != '/' || text[5] != '/') return 0;
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i == 2 || i == 5) continue;
        if (!IsDigitByte(text[i])) return 0;
        digits[n++] = text[i];
    }
    return n;
}

void NormalizeDateDigits(std::string& text) {
    // Most dates are printed in the one shape whose digits are known without
    // the general work.
    char digits[8];
    if (const size_t n = SlashedDateDigits(text, digits); n > 0) {
        text.assign(digits, n);
        return;
    }
    NormalizeDateDigitsInGeneral(text);
}

void NormalizeDateDigitsInGeneral(std::string& text) {
    // Only the first 20 characters are looked at, which is also what fits the work buffer. Text
    // that can't be read as a date is left as it was.
    if (IsBlank(std::string_view(text).substr(0, 20))) return;
    const std::string_view trimmed = TrimmedBlanks(std::string_view(text).substr(0, 20));
    char work[20];
    size_t len = trimmed.size();
    std::copy_n(trimmed.data(), len, work);
    auto digit = [&](size_t i) { return i < len && IsDigitByte(work[i]); };
    // 1 05 99 style: a blank after the month or after the day goes.
    if (len == 7) {
        // "1 05 99" loses the blank at 4 and becomes "1 0599"; "01 0599" loses the one at 2. Both
        // are then six long and can be cut at fixed places.
        size_t drop = len;
        if (work[2] == ' ' && digit(3) && digit(4))
            drop = 2;
        else if (work[4] == ' ' && digit(2) && digit(3))
            drop = 4;
        if (drop < len) {
            std::copy(work + drop + 1, work + len, work + drop);
            --len;
        }
    }
    const std::string_view w(work, len);
    std::string_view first, second, third;
    const bool noSlashOrDash = std::none_of(w.begin(), w.end(), IsSlashOrDash);
    // Six characters are cut as 2-2-2, where a blank may stand for a leading zero, and eight as
    // 2-2-4. "01 05 99" also has eight, so the blank tests send it to the split at separators.
    if (noSlashOrDash && (len == 6 || (len == 8 && w[1] != ' ' && w[2] != ' '))) {
        first = w.substr(0, 2);
        second = w.substr(2, 2);
        third = w.substr(4);
    } else {
        size_t p = 0;
        while (p < len && !IsDateSeparator(w[p]))
            ++p;
        first = w.substr(0, p);
        // A run of separators counts as one, so "1 / 5 / 99" still has three parts.
        while (p < len && IsDateSeparator(w[p]))
            ++p;
        const size_t s = p;
        while (p < len && !IsDateSeparator(w[p]))
            ++p;
        second = w.substr(s, p - s);
        while (p < len && IsDateSeparator(w[p]))
            ++p;
        third = w.substr(p);
    }
    first = TrimmedBlanks(first);
    second = TrimmedBlanks(second);
    third = TrimmedBlanks(third);
    if (IsBlank(first) || IsBlank(second) || IsBlank(third)) return;
    // A four-digit year may stand first or last, but not at both ends: "1999/01/05" gives
    // "19990105".
    if (second.size() > 2 || (first.size() > 2 && third.size() > 2)) return;
    if (first.find(' ') != std::string_view::npos || third.find(' ') != std::string_view::npos)
        return;
    // Holds at most the 20 characters taken from the text and two padding zeros.
    char out[24];
    size_t n = 0;
    if (first.size() == 1) out[n++] = '0';
    n = static_cast<size_t>(std::copy(first.begin(), first.end(), out + n) - out);
    if (second.size() == 1) out[n++] = '0';
    n = static_cast<size_t>(std::copy(second.begin(), second.end(), out + n) - out);
    n = static_cast<size_t>(std::copy(third.begin(), third.end(), out + n) - out);
    text.assign(out, n);
}

// The result only says whether both months lie in April to September. It is false for other
// months, with `years` set, and also for an invalid date, with `years` untouched, so a caller
// should give `years` a value beforehand.
bool FiscalYearsSinceService(std::string_view from, std::string_view to,
                             std::string_view fromFallback, std::string_view toFallback,
                             int& years) {
    // Kept in a local because `today` is a view into it.
    const RunClock clock = CurrentRunClock();
    const std::string_view today = clock.DateYyyymmdd;
    const int year = platform::text::AtoiPrefix(today.substr(0, std::min<size_t>(4, today.size())));
    const int month = today.size() >= 6 ? platform::text::AtoiPrefix(today.substr(4, 2)) : 0;
    // The fiscal year starts in October: November 2005 belongs to 2006. A run date too short to
    // hold a month gives month 0 and keeps its calendar year.
    const int currentFiscalYear = month >= 10 ? year + 1 : year;

    if (IsBlank(from)) from = fromFallback;
    if (IsBlank(to)) to = toFallback;
    DateParts a, b;
    if (ValidateDate(from, &a) != 0 || ValidateDate(to, &b) != 0) return false;
    auto midYear = [](int m) { return m >= 4 && m <= 9; };
    if (midYear(a.month) && midYear(b.month)) {
        years = currentFiscalYear - b.year;
        return true;
    }
    const int serviceFiscalYear = (a.month >= 10 || b.month >= 10) ? b.year + 1 : b.year;
    years = currentFiscalYear - serviceFiscalYear;
    return false;
}

// Returns the new length plus one, or 0 when the code isn't three characters long and stays as it
// is. Prefix "AB" turns "123" into "AB123" and gives 6. The cut to 15 takes from the end, so a
// long prefix pushes out the code itself.
int PrefixThreeCharCode(std::string& code, std::string_view prefix) {
    if (code.size() != 3) return 0;
    code.insert(0, prefix);
    if (code.size() > 15) code.resize(15);
    return static_cast<int>(code.size()) + 1;
}

} // namespace corvix
