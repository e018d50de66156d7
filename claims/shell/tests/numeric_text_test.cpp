// Numeric texts: an optional sign, digits and one point.
#include "claims/shell/numeric_text.h"

#include <gtest/gtest.h>

namespace corvix {
namespace {

TEST(NumericText, SignDigitsAndOnePoint) {
    for (const char* text : {"", "0", "123", "-12", "+1.5", "1.", ".5", "-", "."})
        EXPECT_EQ(IsNumericText(text), 0) << text;
    for (const char* text : {"1a", "1.2.3", "--1", "1-", " 1", "1.5e3", "+.a"})
        EXPECT_EQ(IsNumericText(text), 1) << text;
}

} // namespace
} // namespace corvix
