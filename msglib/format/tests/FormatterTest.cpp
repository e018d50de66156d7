#include "msglib/format/Formatter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace msglib {
namespace {

std::u16string Fmt(std::u16string_view picture, double value) {
    SectionedNumberFormatter f(picture);
    f.SetDouble(value);
    std::u16string out = u"<unset>";
    EXPECT_TRUE(f.Format(out));
    return out;
}

struct FormatCase {
    std::u16string picture;
    double value;
    std::u16string text;
};

TEST(NumberFormatter, WritesThePictureTable) {
    const FormatCase cases[] = {
        {u"#,##0.00", 1234.5, u"1,234.50"},
        {u"#,##0.00", -1234.5, u"-1,234.50"},
        {u"#,##0.00", 1234567.891, u"1,234,567.89"},
        {u"#,##0.00", 0.004, u"0.00"},
        {u"###", 5, u"5"},
        {u"###", 12345, u"12345"},
        {u"0000!", 123, u"0012C"},
        {u"0000!", -123, u"0012L"},
        {u"0000!", -120, u"0012}"},
        {u"0000!", 120, u"0012{"},
        {u"00.0!", 12.34, u"12.3D"},
        {u"00.0!", -12.34, u"12.3M"},
        {u"00v00", 12.34, u"1234"},
        {u"00v00", 1.5, u"0150"},
        {u"0.00%", 0.1234, u"12.34%"},
        {u"#,", 1234567, u"1235"},
        {u"$#,##0.00;($#,##0.00)", -1234.5, u"($1,234.50)"},
        {u"$#,##0.00;($#,##0.00)", 1234.5, u"$1,234.50"},
        {u"\\$0.00", 3.5, u"$3.50"},
        {u"0\\-0", 45, u"4-5"},
        // Grouping of long overflows and of forced zeros.
        {u"#,##0", 1234567890, u"1,234,567,890"},
        {u"0,000", 5, u"0,005"},
        {u"#,##0", -5, u"-5"},
        // Rounding happens in the print, as the fraction positions allow.
        {u"0.0", 0.96, u"1.0"},
        {u"#.##", 2.5, u"2.5"},
        // 0.125 is exact in binary and prints as 0.12 (half to even); the
        // leading zero goes, and "#" does not bring it back.
        {u"#.##", 0.125, u".12"},
        // Literals around the number, and after the fraction.
        {u"ABC", 7, u"ABC"},
        {u"0 USD", 7, u"7 USD"},
        {u"(0)", 7, u"(7)"},
        // Two scaling commas.
        {u"0,,", 7500000, u"8"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(Fmt(c.picture, c.value), c.text)
            << std::string(c.picture.begin(), c.picture.end()) << " " << c.value;
    }
}

TEST(NumberFormatter, ZeroShowsOnlyTheForcedPositions) {
    // Only "0" positions force a digit: the zero value is not written through
    // the "#" positions.
    EXPECT_EQ(Fmt(u"#,##0", 0), u"0");
    EXPECT_EQ(Fmt(u"###", 0), u"");
    EXPECT_EQ(Fmt(u"##0.00", 0), u"0.00");
    EXPECT_EQ(Fmt(u"0000", 0), u"0000");
    EXPECT_EQ(Fmt(u"###", 0.4), u"");
    EXPECT_EQ(Fmt(u"###", 0.6), u"1");
}

struct ParseCase {
    std::u16string picture;
    std::u16string text;
    bool ok;
    double value;
};

TEST(NumberFormatter, ReadsThePictureTable) {
    const ParseCase cases[] = {
        {u"#,##0.00", u"1,234.50", true, 1234.5},
        {u"#,##0.00", u"-12", true, -12},
        {u"#,##0.00", u"1234.5", true, 1234.5},
        {u"0000!", u"012L", true, -123},
        {u"0000!", u"0012C", true, 123},
        {u"0000!", u"0012}", true, -120},
        {u"0000!", u"0012{", true, 120},
        {u"00.0!", u"12.3M", true, -12.34},
        {u"00v00", u"1234", true, 12.34},
        {u"00v00", u"5", true, 0.05},
        {u"0.00%", u"12.34%", true, 0.1234},
        {u"#,", u"5", true, 5000},
        {u"$#,##0.00;($#,##0.00)", u"($5.00)", true, -5},
        {u"$#,##0.00;($#,##0.00)", u"$5.00", true, 5},
        {u"$#,##0.00", u"1,234.50", false, 0},
        {u"###", u"", true, 0},
        {u"###", u"12a", false, 0},
        {u"###", u"123456", true, 123456},
        {u"0\\-0", u"4-5", true, 45},
        {u"\\$0.00", u"$3.50", true, 3.5},
        {u"\\$0.00", u"3.50", false, 0},
        {u"(0)", u"(7)", true, 7},
        {u"(0)", u"", false, 0}, // a literal with the text used up
        {u"0.00", u"1.2.3", false, 0},
    };
    for (const ParseCase& c : cases) {
        SectionedNumberFormatter f(c.picture);
        double value = -999;
        bool ok = f.ParseValue(c.text, value);
        std::string label = std::string(c.picture.begin(), c.picture.end()) + " <- " +
                            std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(ok, c.ok) << label;
        if (c.ok && ok) {
            EXPECT_NEAR(value, c.value, 1e-9) << label;
        }
    }
}

TEST(NumberFormatter, StatefulOperationsKeepTheValue) {
    SectionedNumberFormatter f(u"#,##0.00");
    ASSERT_TRUE(f.Parse(u"1,234.56"));
    EXPECT_DOUBLE_EQ(f.GetDouble(), 1234.56);
    EXPECT_EQ(f.GetInt(), 1234);
    // A literal that does not match leaves the value; characters left over
    // after the number leave the number read before them, unscaled.
    SectionedNumberFormatter money(u"$0.00");
    ASSERT_TRUE(money.Parse(u"$2.00"));
    EXPECT_FALSE(money.Parse(u"2.00"));
    EXPECT_DOUBLE_EQ(money.GetDouble(), 2.0);
    SimpleNumberFormatter scaled(u"0,.0");
    ASSERT_TRUE(scaled.Parse(u"1.5"));
    EXPECT_DOUBLE_EQ(scaled.GetDouble(), 1500.0);
    EXPECT_FALSE(scaled.Parse(u"2.5x"));
    EXPECT_DOUBLE_EQ(scaled.GetDouble(), 2.5);
    EXPECT_TRUE(f.IsValid(u"-2.5"));
    EXPECT_EQ(f.GetInt(), -2); // truncated toward zero
    f.SetInt(-7);
    std::u16string out;
    ASSERT_TRUE(f.Format(out));
    EXPECT_EQ(out, u"-7.00");
    // The const forms do not touch the value.
    double v = 0;
    EXPECT_TRUE(f.ParseValue(u"3", v));
    EXPECT_DOUBLE_EQ(f.GetDouble(), -7);
}

TEST(NumberFormatter, SectionsSplitAtUnescapedSemicolons) {
    SectionedNumberFormatter one(u"0\\;0");
    ASSERT_NE(one.Positive(), nullptr);
    EXPECT_EQ(one.Negative(), nullptr);
    EXPECT_EQ(Fmt(u"0\\;0", 45), u"4;5");

    SectionedNumberFormatter two(u"0\\\\;(0)");
    ASSERT_NE(two.Negative(), nullptr); // "\\" escapes only the backslash
    EXPECT_EQ(Fmt(u"0\\\\;(0)", -3), u"(3)");

    SectionedNumberFormatter third(u"0;(0);[0]"); // a third section is ignored
    EXPECT_EQ(Fmt(u"0;(0);[0]", -3), u"(3)");

    SectionedNumberFormatter empty(u"");
    EXPECT_EQ(empty.Positive(), nullptr);
    double v = 0;
    EXPECT_FALSE(empty.ParseValue(u"1", v));

    SectionedNumberFormatter trailing(u"0;");
    EXPECT_EQ(trailing.Negative(), nullptr);
    EXPECT_EQ(Fmt(u"0;", -3), u"-3");
}

TEST(NumberFormatter, CompilesScaleGroupingAndPositions) {
    SimpleNumberFormatter grouped(u"#,##0.00");
    EXPECT_TRUE(grouped.Grouping());
    EXPECT_EQ(grouped.CompiledPicture(), u"###0.00");
    EXPECT_EQ(grouped.DigitPositions(), 6);
    EXPECT_EQ(grouped.FractionPositions(), 2);
    EXPECT_EQ(grouped.DecimalPosition(), 4);

    SimpleNumberFormatter scaled(u"#,,");
    EXPECT_FALSE(scaled.Grouping());
    EXPECT_DOUBLE_EQ(scaled.Scale(), 1e6);

    SimpleNumberFormatter percent(u"0.0%");
    EXPECT_DOUBLE_EQ(percent.Scale(), 0.01);

    // "#" between forced positions becomes forced.
    SimpleNumberFormatter forced(u"#0#.#0#");
    EXPECT_EQ(forced.CompiledPicture(), u"#00.00#");

    SimpleNumberFormatter implied(u"0v##");
    EXPECT_EQ(implied.CompiledPicture(), u"0v00");
    EXPECT_EQ(implied.FractionPositions(), 2);
}

TEST(NumberFormatter, UnprintableValuesAreNotFormatted) {
    SectionedNumberFormatter f(u"0.00");
    std::u16string out = u"keep";
    EXPECT_FALSE(f.FormatValue(std::nan(""), out));
    EXPECT_FALSE(f.FormatValue(INFINITY, out));
    EXPECT_FALSE(f.FormatValue(1e100, out)); // more than 79 characters
    EXPECT_EQ(out, u"keep");
    std::u16string wide(80, u'0');
    SectionedNumberFormatter tooWide(wide);
    EXPECT_FALSE(tooWide.FormatValue(1, out));
    EXPECT_TRUE(f.FormatValue(1e70, out)); // 71 digits and ".00" still fit
    EXPECT_EQ(out.size(), 74u);
}

TEST(NumberFormatter, ReadingIsCStyleLenient) {
    SectionedNumberFormatter f(u"0.00");
    double v = 0;
    EXPECT_TRUE(f.ParseValue(u" 1.5", v));
    EXPECT_DOUBLE_EQ(v, 1.5);
    EXPECT_TRUE(f.ParseValue(u"+1.5", v));
    EXPECT_TRUE(f.ParseValue(u"1e2", v));
    EXPECT_DOUBLE_EQ(v, 100);
    EXPECT_FALSE(f.ParseValue(u"1.5 ", v));
    // Integer pictures clamp to 32 bits as the C conversion of a long did.
    SectionedNumberFormatter i(u"0");
    EXPECT_TRUE(i.ParseValue(u"99999999999", v));
    EXPECT_DOUBLE_EQ(v, 2147483647.0);
    // Text after a zero character is not part of the text.
    EXPECT_TRUE(i.ParseValue(std::u16string_view(u"12\0x", 4), v));
    EXPECT_DOUBLE_EQ(v, 12);
}

} // namespace
} // namespace msglib
