/*
 * Accepts an optional sign, then digits with at most one point, and returns 0 on a match: "-1.5"
 * and "" give 0, "1.2.3" gives 1.
 */
#include "claims/shell/numeric_text.h"

#include "claims/shell/text_helpers.h"

namespace corvix {

int IsNumericText(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] != '.') {
        if (!IsDigitByte(text[i])) return 1;
        ++i;
    }
    if (i < text.size()) ++i; // the point
    for (; i < text.size(); ++i)
        if (!IsDigitByte(text[i])) return 1;
    return 0;
}

} // namespace corvix
