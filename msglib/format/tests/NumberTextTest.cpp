/*
 * Checks the conversions between text and numbers and the guarded 32-bit arithmetic. ReadCDouble
 * and ReadCLong return how many characters they used, with 0 for no number, while the ReadWhole
 * forms succeed only if the entire text is used. ShortestDoubleText is tested by reading its
 * output back with ReadWholeDouble.
 */
#include "msglib/format/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace msglib {
namespace {

TEST(NumberText, ReadsRealsLikeTheCConversion) {
    struct Case {
        std::u16string text;
        size_t used;
        double value;
    };
    // The count includes leading spaces and the sign, so "  -2.25x" uses 7. An exponent without
    // digits is given back, leaving 1 for "1e+". Unlike strtod, "inf" is not read and "0x10" stops
    // after its first zero. Overflow still uses the whole number and gives infinity.
    const Case cases[] = {
        {u"1.5", 3, 1.5},
        {u"  -2.25x", 7, -2.25},
        {u"+.5", 3, 0.5},
        {u"5.", 2, 5.0},
        {u"1e3", 3, 1000},
        {u"1E-2", 4, 0.01},
        {u"1e", 1, 1},
        {u"1e+", 1, 1},
        {u".", 0, 0},
        {u"", 0, 0},
        {u"-", 0, 0},
        {u"abc", 0, 0},
        {u"inf", 0, 0},
        {u"0x10", 1, 0},
        {u"1e400", 5, INFINITY},
        {u"-1e400", 6, -INFINITY},
        {u"1e-400", 6, 0},
        {u"123456789012345678901234567890", 30, 1.2345678901234568e29},
    };
    for (const Case& c : cases) {
        double value = -1;
        EXPECT_EQ(ReadCDouble(c.text, value), c.used) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(value, c.value) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(NumberText, ReadsLongsClampedTo32Bits) {
    int32_t v = 0;
    EXPECT_EQ(ReadCLong(u" -42z", v), 4u);
    EXPECT_EQ(v, -42);
    EXPECT_EQ(ReadCLong(u"+7", v), 2u);
    EXPECT_EQ(v, 7);
    // Clamping does not shorten the count: all ten digits are used although the value stops at the
    // maximum.
    EXPECT_EQ(ReadCLong(u"2147483648", v), 10u);
    EXPECT_EQ(v, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(ReadCLong(u"-99999999999999999999999", v), 24u);
    EXPECT_EQ(v, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(ReadCLong(u"-", v), 0u);
    EXPECT_EQ(ReadCLong(u"x1", v), 0u);
    EXPECT_TRUE(ReadWholeLong(u"12", v));
    EXPECT_FALSE(ReadWholeLong(u"12 ", v));
    EXPECT_FALSE(ReadWholeLong(u"", v));
    double d = 0;
    EXPECT_TRUE(ReadWholeDouble(u"1.5e2", d));
    EXPECT_FALSE(ReadWholeDouble(u"1.5e2.", d));
}

TEST(NumberText, ShortestRoundTripText) {
    EXPECT_EQ(ShortestDoubleText(0.1), u"0.1");
    EXPECT_EQ(ShortestDoubleText(1234.5), u"1234.5");
    EXPECT_EQ(ShortestDoubleText(-2.0), u"-2");
    EXPECT_EQ(ShortestDoubleText(1e20), u"1e+20");
    EXPECT_EQ(ShortestDoubleText(0.1 + 0.2), u"0.30000000000000004");
    for (double v : {1.0 / 3, 2.5e-300, 6.02214076e23, -123.456, 5e-324}) {
        std::u16string text = ShortestDoubleText(v);
        double back = 0;
        ASSERT_TRUE(ReadWholeDouble(text, back));
        EXPECT_EQ(back, v);
    }
    EXPECT_EQ(IntText(-2147483648LL), u"-2147483648");
}

TEST(NumberText, TruncationToInt32) {
    // Truncation comes before the range test, so 2147483647.5 still fits. Whatever does not fit
    // gives the minimum, even 3e9, where ReadCLong would clamp to the maximum.
    EXPECT_EQ(TruncateToInt32(2.9), 2);
    EXPECT_EQ(TruncateToInt32(-2.9), -2);
    EXPECT_EQ(TruncateToInt32(2147483647.5), 2147483647);
    EXPECT_EQ(TruncateToInt32(-2147483648.5), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(TruncateToInt32(3e9), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(TruncateToInt32(-3e9), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(TruncateToInt32(std::nan("")), std::numeric_limits<int32_t>::min());
}

TEST(NumberText, CheckedDivisionAndRemainder) {
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    int32_t r = 99;
    // The quotient is cut toward zero and the remainder takes the dividend's sign: -3 * 2 + -1 =
    // -7.
    EXPECT_TRUE(CheckedDivide(-7, 2, r));
    EXPECT_EQ(r, -3);
    EXPECT_TRUE(CheckedRemainder(-7, 2, r));
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(CheckedRemainder(7, -2, r));
    EXPECT_EQ(r, 1);
    r = 99;
    EXPECT_FALSE(CheckedDivide(5, 0, r));
    EXPECT_FALSE(CheckedRemainder(5, 0, r));
    // The quotient would be 2147483648, one above the maximum. The remainder is refused too, since
    // C++ leaves it undefined when the quotient does not fit.
    EXPECT_FALSE(CheckedDivide(kMin, -1, r));
    EXPECT_FALSE(CheckedRemainder(kMin, -1, r));
    EXPECT_EQ(r, 99);
    EXPECT_TRUE(CheckedRemainder(kMin, 1, r));
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(CheckedDivide(kMin, 2, r));
    EXPECT_EQ(r, kMin / 2);
}

TEST(NumberText, LengthsTakenFromTheDataStayInsideTheInput) {
    EXPECT_EQ(ClampTakenLength(5, 10), 5);
    EXPECT_EQ(ClampTakenLength(10, 10), 10);
    EXPECT_EQ(ClampTakenLength(11, 10), 10);
    EXPECT_EQ(ClampTakenLength(INT64_MAX, 3), 3);
    EXPECT_EQ(ClampTakenLength(0, 0), 0);
    // Negative lengths are not raised to 0 but all become -1, so they stay distinct from an empty
    // length.
    EXPECT_EQ(ClampTakenLength(-1, 10), -1);
    EXPECT_EQ(ClampTakenLength(INT32_MIN, 10), -1);
}

} // namespace
} // namespace msglib
