/*
 * Converts between UTF-16 text and numbers, and guards integer arithmetic against undefined
 * results. The two prefix readers skip leading white space, take the longest number they can and
 * return how many characters they used, with 0 meaning no number. The whole-text readers build on
 * them by comparing that count with the text's length. The remaining functions keep no state
 * either, and report bad input through a return value instead of throwing.
 */
#include "msglib/format/NumberText.h"

#include "msglib/text/Characters.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/text/text.h"

namespace msglib {

namespace {

bool IsSpace(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}
} // namespace

// `value` is 0 whenever the result is 0. The sign is kept apart from `digits` because from_chars
// rejects a leading "+".
size_t ReadCDouble(std::u16string_view text, double& value) {
    value = 0.0;
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    std::string digits;
    size_t mantissaDigits = 0;
    while (i < text.size() && IsDigit(text[i])) {
        digits.push_back(char(text[i++]));
        ++mantissaDigits;
    }
    if (i < text.size() && text[i] == u'.') {
        digits.push_back('.');
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            digits.push_back(char(text[i++]));
            ++mantissaDigits;
        }
    }
    // Digits are counted separately because `digits` may hold just a point: "." is no number,
    // while "5." and ".5" are.
    if (mantissaDigits == 0) return 0;
    // The exponent is scanned with `j` and taken only once a digit follows, so "12e+" reads as 12
    // and returns 2.
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == u'+' || text[j] == u'-'))
            exponent.push_back(char(text[j++]));
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j]))
                exponent.push_back(char(text[j++]));
            digits += exponent;
            i = j;
        }
    }
    double parsed = 0.0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    // from_chars leaves `parsed` untouched here, so the result must be chosen by hand.
    if (ec == std::errc::result_out_of_range) {
        // Tell overflow from underflow by the decimal exponent of the text.
        size_t e = digits.find('e');
        int64_t exp10 = 0;
        if (e != std::string::npos) {
            std::string_view ev(digits.data() + e + 1, digits.size() - e - 1);
            bool eneg = !ev.empty() && ev[0] == '-';
            if (!ev.empty() && (ev[0] == '-' || ev[0] == '+')) ev.remove_prefix(1);
            for (char c : ev) {
                exp10 = exp10 * 10 + (c - '0');
                // Stopping early keeps a very long exponent from overflowing `exp10`.
                if (exp10 > 100000) break;
            }
            if (eneg) exp10 = -exp10;
        }
        std::string_view mant(digits.data(), e == std::string::npos ? digits.size() : e);
        size_t firstNonZero = mant.find_first_not_of("0.");
        size_t point = mant.find('.');
        if (point == std::string_view::npos) point = mant.size();
        // Power of ten that puts the first non-zero digit right after the point: "123e400" gives
        // 400 + 3 = 403, hence infinity; "0.001e-400" gives -400 - 3 + 1 = -402, hence zero.
        int64_t magnitude =
            firstNonZero == std::string_view::npos
                ? -100000
                : exp10 + (firstNonZero < point ? int64_t(point - firstNonZero)
                                                : -int64_t(firstNonZero - point) + 1);
        parsed = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    (void)ptr;
    value = negative ? -parsed : parsed;
    return i;
}

size_t ReadCLong(std::u16string_view text, int32_t& value) {
    value = 0;
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i >= text.size() || !IsDigit(text[i])) return 0;
    int64_t magnitude = 0;
    while (i < text.size() && IsDigit(text[i])) {
        // Growth stops past 2^32, already outside int32_t, so int64_t cannot overflow; later
        // digits still count as used. "99999999999" returns 11 and clamps to 2147483647.
        if (magnitude <= int64_t(1) << 32) magnitude = magnitude * 10 + (text[i] - u'0');
        ++i;
    }
    int64_t v = negative ? -magnitude : magnitude;
    if (v > std::numeric_limits<int32_t>::max()) v = std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) v = std::numeric_limits<int32_t>::min();
    value = int32_t(v);
    return i;
}

// Leading white space is accepted, trailing is not. `value` is written even on false: "5x" leaves
// 5 there.
bool ReadWholeDouble(std::u16string_view text, double& value) {
    size_t used = ReadCDouble(text, value);
    return used > 0 && used == text.size();
}

bool ReadWholeLong(std::u16string_view text, int32_t& value) {
    size_t used = ReadCLong(text, value);
    return used > 0 && used == text.size();
}

std::u16string ShortestDoubleText(double value) {
    if (std::isnan(value)) return u"nan";
    if (std::isinf(value)) return value < 0 ? u"-inf" : u"inf";
    char buffer[64];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec; // 64 characters hold every shortest form of a double
    return platform::text::Widen(std::string_view(buffer, size_t(ptr - buffer)));
}

std::u16string IntText(int64_t value) {
    char buffer[32];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    return platform::text::Widen(std::string_view(buffer, size_t(ptr - buffer)));
}

// Both bounds are exclusive, so 2147483647.9 still truncates to 2147483647. Anything outside,
// large positives included, gives the int32_t minimum, since the cast would be undefined.
int32_t TruncateToInt32(double value) {
    // The range check is written so that not-a-number fails it as well.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

bool CheckedDivide(int32_t dividend, int32_t divisor, int32_t& result) {
    if (divisor == 0) return false;
    // The quotient 2147483648 does not fit int32_t. On false `result` is left unchanged.
    if (dividend == std::numeric_limits<int32_t>::min() && divisor == -1) return false;
    result = dividend / divisor;
    return true;
}

bool CheckedRemainder(int32_t dividend, int32_t divisor, int32_t& result) {
    if (divisor == 0) return false;
    // Refused although the remainder would be 0, because % is undefined when the quotient
    // overflows.
    if (dividend == std::numeric_limits<int32_t>::min() && divisor == -1) return false;
    result = dividend % divisor;
    return true;
}

int64_t ClampTakenLength(int64_t announced, size_t remaining) {
    // Must precede the unsigned cast below, which would turn a negative length into a huge one.
    if (announced < 0) return -1;
    return uint64_t(announced) > remaining ? int64_t(remaining) : announced;
}

} // namespace msglib
