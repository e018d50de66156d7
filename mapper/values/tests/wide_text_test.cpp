/*
 * Checks the text helpers that trim number texts and convert between narrow and wide strings. The
 * conversions differ on purpose: one decodes a code page, one sign-extends bytes and one decodes
 * UTF-8, so they are not interchangeable.
 */
#include "mapper/values/module_state.h"
#include "mapper/values/wide_text.h"

#include <gtest/gtest.h>

using namespace mapper::values;
using namespace std::string_literals;

// Zeros go only if the text contains the given point, so "100" stays whole, as does "1.500000"
// when the point is a comma.
TEST(TrimTrailingZeros, DropsZerosAndALastDecimalPoint) {
    struct Case {
        std::u16string in;
        char16_t point;
        std::u16string out;
    } cases[] = {
        {u"1.500000", u'.', u"1.5"},
        {u"2.000000", u'.', u"2"},
        {u"100", u'.', u"100"},
        {u"1.500000", u',', u"1.500000"},
        {u"1,500000", u',', u"1,5"},
        {u"-0.000000", u'.', u"-0"},
        {u"0.000000", u'.', u"0"},
        {u"10.010", u'.', u"10.01"},
        {u"", u'.', u""},
        {u".000", u'.', u""},
    };
    // Taken by value because trimming edits the string in place.
    for (auto c : cases) {
        TrimTrailingZeros(c.in, c.point);
        EXPECT_EQ(c.in, c.out);
    }
    std::u16string s = u"3.250";
    TrimTrailingZeros(s);
    EXPECT_EQ(s, u"3.25");
    EXPECT_EQ(GetDecimalPoint(), u'.');
}

TEST(NarrowWide, ConvertAsTheMapperDoes) {
    // The ANSI code page is Windows-1252: 0x80 is the euro sign.
    EXPECT_EQ(NarrowToWide("a\x80\xE9"), u"a\u20AC\u00E9");
    EXPECT_EQ(NarrowToWide("ab\0cd"s), u"ab");
    EXPECT_EQ(NarrowToWide(static_cast<const char*>(nullptr)), u"");
    // Narrowing keeps the low byte of each unit.
    EXPECT_EQ(WideToNarrow(u"A\u20AC\u0141"), "A\xAC\x41");
    EXPECT_EQ(WideToNarrow(u"ab\0cd"s), "ab");
    EXPECT_EQ(WideToNarrow(u"a\u0100b"), "a")
        << "U+0100 narrows to a zero byte, which ends the text";
    EXPECT_EQ(WideToNarrow(static_cast<const char16_t*>(nullptr)), "");
}

// Byte 0xE9 is -23 when signed, which widens to 0xFFE9. The buffer needs room for one unit beyond
// the count, for the terminator; later units stay untouched.
TEST(NarrowWide, WidenBytesTakesBytesAsSignedAndTerminates) {
    char16_t buf[5] = {u'x', u'x', u'x', u'x', u'x'};
    WidenBytes(buf, "A\xE9\x80", 3);
    EXPECT_EQ(buf[0], u'A');
    EXPECT_EQ(buf[1], char16_t(0xFFE9));
    EXPECT_EQ(buf[2], char16_t(0xFF80));
    EXPECT_EQ(buf[3], 0);
    EXPECT_EQ(buf[4], u'x');
}

TEST(NarrowWide, ConcatUtf8DecodesTheNarrowName) {
    EXPECT_EQ(ConcatUtf8(u"Variable ", "caf\xC3\xA9"), u"Variable caf\u00E9");
    EXPECT_EQ(ConcatUtf8(static_cast<const char16_t*>(nullptr), static_cast<const char*>(nullptr)),
              u"");
    // 0xFF cannot occur in UTF-8, so the replacement character stands in for it.
    EXPECT_EQ(ConcatUtf8(u"x", "\xFF"), u"x\uFFFD");
}
