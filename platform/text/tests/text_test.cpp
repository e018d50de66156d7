/*
 * Pins down the exact results of the text conversions, mostly with tables of inputs and expected
 * values. The encoding tests go both ways where a mapping can be undone, and give the precise
 * replacement where it cannot. The trimming and case tests hold the code to the named blanks and
 * to ASCII letters. The number tests set the strict parsers, which refuse leftovers, against the
 * prefix parsers, which ignore them. The tests share no state, so they can run in any order.
 */
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <string_view>

using namespace platform::text;

// Each row is checked in both directions, so a wrong table entry shows up as a wrong code point or
// as a byte that does not come back.
TEST(Cp1252, MapsEveryHighByteAsWindowsDoes) {
    struct Case {
        unsigned char byte;
        char32_t cp;
    } cases[] = {
        {0x41, U'A'},   {0x80, 0x20AC}, {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F},
        {0x90, 0x0090}, {0x92, 0x2019}, {0x96, 0x2013}, {0x9D, 0x009D}, {0x9F, 0x0178},
        {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF}, {0x00, 0x0000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cp1252ToCodePoint(c.byte), c.cp) << int(c.byte);
        // ASSERT stops the test here, because the next line dereferences the optional.
        ASSERT_TRUE(CodePointToCp1252(c.cp).has_value()) << int(c.byte);
        EXPECT_EQ(*CodePointToCp1252(c.cp), c.byte);
    }
    // U+0100 lies outside Latin-1 and is not in the table of high bytes either.
    EXPECT_FALSE(CodePointToCp1252(0x0100).has_value());
    EXPECT_FALSE(CodePointToCp1252(0x0080).has_value()); // 0x80 carries the euro sign
}

// The text starts with a NUL byte, so this also shows that the conversions go by length and not by
// a terminator.
TEST(Cp1252, RoundTripsAllBytesThroughUtf8AndUtf16) {
    std::string all;
    // The counter is an int because an 8-bit one would wrap to 0 before reaching 256.
    for (int b = 0; b < 256; ++b)
        all += char(b);
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
    EXPECT_EQ(Utf16ToCp1252(Cp1252ToUtf16(all)), all);
    EXPECT_EQ(Cp1252ToUtf8("\x80\x92"), "\xE2\x82\xAC\xE2\x80\x99");
    EXPECT_EQ(Cp1252ToUtf16("\x80\x92"), u"\u20AC\u2019");
}

TEST(Cp1252, UnmappableAndMalformedBecomeReplacement) {
    // The literal is split because a hex escape takes in all hex digits that follow: "\x80b" would
    // be read as one escape.
    EXPECT_EQ(Utf8ToCp1252("a\xC4\x80"
                           "b"),
              "a?b"); // U+0100
    EXPECT_EQ(Utf8ToCp1252("a\xFF"
                           "b",
                           '_'),
              "a_b");                                 // malformed byte
    // 0xE2 announces three bytes but only two are left, so it is replaced alone; 0x82 cannot start
    // a character and is replaced in turn, which makes two marks.
    EXPECT_EQ(Utf8ToCp1252("a\xE2\x82"), "a??");      // truncated sequence
    EXPECT_EQ(Utf16ToCp1252(u"x\U0001F600y"), "x?y"); // surrogate pair is one character
}

TEST(Utf16, ConvertsToAndFromUtf8) {
    // The four characters take one, two, three and four bytes in UTF-8, so each length is covered;
    // the last one is a surrogate pair in UTF-16.
    EXPECT_EQ(Utf16ToUtf8(u"A\u00E9\u20AC\U0001F600"), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToUtf16("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), u"A\u00E9\u20AC\U0001F600");
    // The two bytes would decode to 0, which fits in one byte. Only the first is consumed on
    // refusal, and the second is then refused by itself, hence two U+FFFD.
    EXPECT_EQ(Utf8ToUtf16("\xC0\x80"), u"\uFFFD\uFFFD"); // overlong encodings are refused
}

TEST(WideNarrow, WidenTakesBytesAsSignedAndNarrowKeepsTheLowByte) {
    using namespace std::string_literals;
    // The fields are string objects and the rows with a NUL use the s suffix, since a plain
    // literal would end at the first NUL.
    struct Case {
        std::string narrow;
        std::u16string wide;
    } widen[] = {
        {"", u""},
        {"A\xE9", u"A\uFFE9"},
        {"\x00\x7F\x80"s, u"\u0000\u007F\uFF80"s},
        {"\xFF\x01", u"\uFFFF\u0001"},
        {"9.5e-07", u"9.5e-07"},
    };
    for (const auto& c : widen) {
        EXPECT_EQ(Widen(c.narrow), c.wide) << c.narrow;
        // Widening only fills the high byte, so keeping the low byte restores the original.
        EXPECT_EQ(Narrow(c.wide), c.narrow) << c.narrow;
    }
    struct NarrowCase {
        std::u16string wide;
        std::string narrow;
    } narrow[] = {
        {u"\u20AC", "\xAC"}, // the euro sign is not mapped to 0x80
        {u"\u0141b", "\x41"
                     "b"},     // only the low byte survives
        {u"\u0100"s, "\x00"s}, // including a zero
        {u"\u00E9", "\xE9"},
    };
    for (const auto& c : narrow)
        EXPECT_EQ(Narrow(c.wide), c.narrow);
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    EXPECT_EQ(Narrow(Widen(all)), all);
    // Latin1ToUtf16 leaves the high byte 0 where Widen may set it to 0xFF; Narrow drops it in both
    // cases.
    EXPECT_EQ(Narrow(Latin1ToUtf16(all)), all);
    // The runtime's widening takes bytes as unsigned: 0xE9 is U+00E9, not U+FFE9.
    EXPECT_EQ(Latin1ToUtf16("A\xE9\x80"), u"A\u00E9\u0080");
}

TEST(WideChars, SurrogatePairsJoinAndEveryOtherUnitStaysAsItIs) {
    struct Case {
        std::u16string_view utf16;
        std::wstring_view wide;
    } cases[] = {
        {u"", L""},
        {u"ab\u00E9\u20AC", L"ab\u00E9\u20AC"},
        {u"\U0001F600x", L"\U0001F600x"},                                 // a pair is one character
        {u"\U00010000\U0010FFFF", L"\U00010000\U0010FFFF"},               // the first and last pair
        {std::u16string_view(u"a\0b", 3), std::wstring_view(L"a\0b", 3)}, // NUL is kept
    };
    for (const auto& c : cases) {
        // Every row holds only paired surrogates or none, which is why the same table can be
        // checked in both directions.
        EXPECT_TRUE(Utf16ToWide(c.utf16) == c.wide);
        EXPECT_EQ(WideToUtf16(c.wide), c.utf16);
    }
    // Unpaired surrogates: a high one before anything but a low one or at the
    // end, and a low one alone, each stay the unit they are.
    const char16_t unpaired[] = {0xD800, u'x', 0xDC00, 0xDBFF};
    EXPECT_TRUE(Utf16ToWide(std::u16string_view(unpaired, 4)) ==
                (std::wstring{wchar_t(0xD800), L'x', wchar_t(0xDC00), wchar_t(0xDBFF)}));
    // A low surrogate before a high one is no pair.
    EXPECT_EQ(Utf16ToWide(std::u16string{char16_t(0xDC00), char16_t(0xD800)}).size(), 2u);
    // Characters UTF-16 cannot hold become U+FFFD.
    EXPECT_EQ(WideToUtf16(std::wstring{wchar_t(0x110000), wchar_t(-1), L'a'}), u"\uFFFD\uFFFDa");
}

// The rows include a part longer than the text and an empty text, which must give false and not
// read past the end.
TEST(Contains, FindsAPartWithOrWithoutCase) {
    struct Case {
        std::string_view text, part;
        bool exact, noCase;
    } cases[] = {
        {"certificate has expired", "expired", true, true},
        {"Certificate Has EXPIRED", "expired", false, true},
        {"abc", "", true, true},
        {"", "a", false, false},
        {"ab", "abc", false, false},
        {"caf\xC9", "\xE9", false, false}, // only ASCII letters fold
        {"RAILROAD RR", " RR", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + std::string(c.part));
        EXPECT_EQ(Contains(c.text, c.part), c.exact);
        EXPECT_EQ(ContainsNoCase(c.text, c.part), c.noCase);
    }
}

TEST(Trim, WhiteSpaceIsTheCLibrarySet) {
    // Tab to carriage return are the consecutive codes 9 to 13, so the range and the space make up
    // the six characters of the set.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(kWhiteSpace.find(char(c)) != std::string_view::npos,
                  c == ' ' || (c >= '\t' && c <= '\r'))
            << c;
    EXPECT_EQ(Trim("\v\t x y\r\n\f", kWhiteSpace), "x y");
}

// Each row gives the result for both ends and for each end alone, so a trim that touches the wrong
// side is caught even where Trim itself is right.
TEST(Trim, RemovesExactlyTheNamedBlanksFromBothEnds) {
    struct Case {
        std::string_view text;
        std::string_view blanks;
        std::string_view both, left, right;
    } cases[] = {
        {"", " \t", "", "", ""},
        {"   ", " ", "", "", ""},
        {"abc", " \t", "abc", "abc", "abc"},
        {" \ta b\t ", " \t", "a b", "a b\t ", " \ta b"},
        // A tab is kept when only spaces are blank.
        {" \ta b\t ", " ", "\ta b\t", "\ta b\t ", " \ta b\t"},
        {"\r\n key \r\n", " \t\r\n", "key", "key \r\n", "\r\n key"},
        {"\r\n key \r\n", " \t", "\r\n key \r\n", "\r\n key \r\n", "\r\n key \r\n"},
        {"\v\fx\v", " \t\n\v\f\r", "x", "x\v", "\v\fx"},
        {"x", "", "x", "x", "x"},
        {"  a  b  ", " ", "a  b", "a  b  ", "  a  b"}, // inner blanks stay
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(Trim(c.text, c.blanks), c.both);
        EXPECT_EQ(TrimLeft(c.text, c.blanks), c.left);
        EXPECT_EQ(TrimRight(c.text, c.blanks), c.right);
    }
    // A NUL is a blank only when named: string_views carry it like any byte.
    using namespace std::string_view_literals;
    // The sv suffix keeps the length of 3; built from a plain pointer, the view would be empty
    // because the first character is NUL.
    EXPECT_EQ(Trim("\0a\0"sv, " "), "\0a\0"sv);
    EXPECT_EQ(Trim("\0a\0"sv, "\0"sv), "a");
    // The result views the argument; nothing is copied.
    std::string_view src = "  kept  ";
    EXPECT_EQ(Trim(src, " ").data(), src.data() + 2);
}

TEST(Case, FoldsAsciiOnly) {
    EXPECT_EQ(UpperAscii("corvix1.ini \xE9"), "CORVIX1.INI \xE9");
    EXPECT_EQ(LowerAscii("ABC\xC9"), "abc\xC9");
    EXPECT_EQ(UpperAscii(u"seg\u00E9"), u"SEG\u00E9");
    EXPECT_EQ(CompareNoCase("Setup", "SETUP"), 0);
    EXPECT_TRUE(EqualsNoCase(u"Mapper", u"mAPPER"));
    // The case differs but the third letter decides: C sorts before D after folding.
    EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
    // Equal up to the end of the shorter text, which then sorts first.
    EXPECT_LT(CompareNoCase("ab", "ABC"), 0);
    EXPECT_GT(CompareNoCase("\xE9", "Z"), 0); // high bytes compare unsigned
    EXPECT_FALSE(EqualsNoCase("\xE9", "\xC9"));
    // '_' sits between the upper and lower case letters: folding to upper
    // case puts it after every letter.
    EXPECT_GT(CompareNoCase("_", "a"), 0);
}

TEST(Numbers, StrictParsing) {
    EXPECT_EQ(ParseInt32("123"), 123);
    EXPECT_EQ(ParseInt32("+7"), 7);
    EXPECT_EQ(ParseInt32("-2147483648"), INT32_MIN);
    // One above the largest int32_t: the strict parser refuses it where AtoiPrefix would saturate.
    EXPECT_FALSE(ParseInt32("2147483648"));
    // Blanks are not skipped here, unlike in the prefix conversions.
    EXPECT_FALSE(ParseInt32(" 1"));
    EXPECT_FALSE(ParseInt32("1x"));
    EXPECT_FALSE(ParseInt32(""));
    EXPECT_EQ(ParseInt64("-9000000000"), -9000000000LL);
    EXPECT_EQ(ParseDouble("1.5e3"), 1500.0);
    EXPECT_EQ(ParseDouble("-0.25"), -0.25);
    // Parsing stops at the comma whatever the locale says, and the unread ",5" makes the text
    // invalid.
    EXPECT_FALSE(ParseDouble("1,5"));
    EXPECT_FALSE(ParseDouble("nan x"));
}

// The limits appear both exactly and exceeded, since the parser treats the two cases differently.
// In "- 5" the blank after the sign ends the number before a digit is read, so the result is 0.
TEST(Numbers, PrefixParsingLikeTheRuntime) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"  42abc", 42},
        {"-17", -17},
        {"+5", 5},
        {"abc", 0},
        {"", 0},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"\t 0012", 12},
        {"- 5", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AtoiPrefix(c.text), c.value) << c.text;
    EXPECT_EQ(Atoi64Prefix("123456789012x"), 123456789012LL);

    size_t used = 0;
    EXPECT_DOUBLE_EQ(AtofPrefix(" 12.50USD", &used), 12.5);
    // One blank and the five characters of "12.50"; the count runs from the start of the text, not
    // of the number.
    EXPECT_EQ(used, 6u);
    EXPECT_DOUBLE_EQ(AtofPrefix("-.5"), -0.5);
    EXPECT_DOUBLE_EQ(AtofPrefix("1e2x"), 100.0);
    EXPECT_DOUBLE_EQ(AtofPrefix("x1"), 0.0);
    EXPECT_DOUBLE_EQ(AtofPrefix("inf"), 0.0);
}

TEST(Numbers, FormattingIsLocaleFree) {
    EXPECT_EQ(FormatInt(-42), "-42");
    // The longest result FormatInt can give: 19 digits and the sign.
    EXPECT_EQ(FormatInt(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(FormatDouble(0.1), "0.1");
    EXPECT_EQ(FormatDouble(1e21), "1e+21");
    EXPECT_EQ(FormatFixed(2.5, 2), "2.50");
    // Rounded to one digit, and the zero after the point is kept.
    EXPECT_EQ(FormatFixed(-1.005, 1), "-1.0");
    // One third has no finite decimal form, so the exact comparison shows that the shortest text
    // still reads back to the same double.
    EXPECT_EQ(ParseDouble(FormatDouble(1.0 / 3.0)), 1.0 / 3.0);
}
