// Small text readings the edit engine's files share: names compared
// ignoring case (function names, class names, id kinds) and numbers read the
// standard decimal way (error numbers, line numbers, term arguments).
#pragma once

#include <cstdint>
#include <string_view>

#include "claims/shell/text_helpers.h"

namespace corvix {

// ASCII letters compared without regard to case; other bytes exactly.
inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// atoi: optional white space and a sign, then digits; 0 when there are none.
// The value stops growing at INT32_MAX instead of overflowing.
inline int32_t ReadDecimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsWhiteSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && IsDigitByte(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT32_MAX) {
            value = INT32_MAX;
            break;
        }
    }
    return static_cast<int32_t>(negative ? -value : value);
}

// A text as a C string shows it: up to its first NUL.
inline std::string_view UpToNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

} // namespace corvix
