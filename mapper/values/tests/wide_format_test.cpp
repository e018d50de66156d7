/*
 * Pins down the wide printf dialect of FormatWide and its capped variant. Tables and single checks
 * cover text and character conversions, numbers, star arguments and truncation. Further tests hold
 * the output independent of the process locale and require std::invalid_argument wherever format
 * and arguments do not agree. The argument kinds matter throughout, since the formatter checks
 * them instead of trusting the format.
 */
#include "mapper/values/wide_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using namespace mapper::values;

TEST(WideFormat, FollowsTheWideConventionsForTexts) {
    // "%S" is narrow and "%s" wide, the other way round from glibc's swprintf.
    EXPECT_EQ(FormatWide(u"Could not find main procedure \"%S\"", {"main837~I^2"}),
              u"Could not find main procedure \"main837~I^2\"");
    EXPECT_EQ(FormatWide(u"value '%s' in %S", {u"x\u20ACy", "field"}),
              u"value 'x\u20ACy' in field");
    EXPECT_EQ(FormatWide(u"%hs|%ls|%ws|%lS", {"n", u"w", u"w2", u"w3"}), u"n|w|w2|w3");
    // Narrow bytes widen as the C runtime's default locale does: by unsigned value.
    EXPECT_EQ(FormatWide(u"%S", {"\xE9\x80"}), u"\u00E9\u0080");
    // Precision cuts the text, width pads it: "efgh" with .2 leaves "ef".
    EXPECT_EQ(FormatWide(u"[%5S][%-5s][%.2S]", {"ab", u"cd", "efgh"}), u"[   ab][cd   ][ef]");
    EXPECT_EQ(FormatWide(u"%S|%s", {static_cast<const char*>(nullptr),
                                    static_cast<const char16_t*>(nullptr)}),
              u"(null)|(null)");
    // %c keeps 16 bits, while %hc keeps the low byte, so 0x1E9 becomes 0xE9.
    EXPECT_EQ(FormatWide(u"%c%C%hc", {0x20AC, 'A', 0x1E9}), u"\u20ACA\u00E9");
}

// Length modifiers cut the value first: 70000 as %hd is 70000 - 65536 = 4464. Zero padding goes
// behind the sign, and precision 0 prints nothing for the value 0. Exact ties round to the even
// digit, so 2.5 gives 2 and 0.25 gives 0.2.
TEST(WideFormat, FormatsNumbersLikePrintf) {
    struct Case {
        const char16_t* format;
        WideFormatArg arg;
        const char16_t* expected;
    } cases[] = {
        {u"%d", 42, u"42"},
        {u"%i", -7, u"-7"},
        {u"%.2i", 5, u"05"},
        {u"%.3i", 12, u"012"},
        {u"%.4i", 123456, u"123456"},
        {u"%5d", -42, u"  -42"},
        {u"%-5d|", 42, u"42   |"},
        {u"%05d", -42, u"-0042"},
        {u"%+d", 3, u"+3"},
        {u"% d", 3, u" 3"},
        {u"%.0d", 0, u""},
        {u"%ld", 2147483647, u"2147483647"},
        {u"%d", -2147483647 - 1, u"-2147483648"},
        {u"%d", 4294967296LL + 5, u"5"}, // an int argument is 32 bits
        {u"%I64d", 4294967296LL + 5, u"4294967301"},
        {u"%lld", -9223372036854775807LL - 1, u"-9223372036854775808"},
        {u"%hd", 70000, u"4464"},
        {u"%u", -1, u"4294967295"},
        {u"%x", 255, u"ff"},
        {u"%.2X", 10, u"0A"},
        {u"%#x", 255, u"0xff"},
        {u"%#o", 8, u"010"},
        {u"%08.3f", -3.14159, u"-003.142"},
        {u"%f", 2.5, u"2.500000"},
        {u"%lf", 1e10, u"10000000000.000000"},
        {u"%.0f", 2.5, u"2"},
        {u"%#.0f", 3.0, u"3."},
        {u"%e", 12345.678, u"1.234568e+04"},
        {u"%E", 0.0, u"0.000000E+00"},
        {u"%g", 0.0001, u"0.0001"},
        {u"%g", 1e20, u"1e+20"},
        {u"%G", 1e-20, u"1E-20"},
        {u"%+.1f", 0.25, u"+0.2"},
        {u"%5.1f|", -0.0, u" -0.0|"},
        {u"%%", 0, u"%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatWide(c.format, {c.arg}), c.expected)
            << std::string(c.format, c.format + std::char_traits<char16_t>::length(c.format));
    }
}

// Star values are taken before the number they format: 8 is the width, 2 the precision, then comes
// 3.14159. A negative width means left alignment, and a negative precision counts as none given.
TEST(WideFormat, StarWidthAndPrecisionComeFromArguments) {
    EXPECT_EQ(FormatWide(u"%0*.*lf", {8, 2, 3.14159}), u"00003.14");
    EXPECT_EQ(FormatWide(u"%0*.0lf", {5, 42.0}), u"00042");
    EXPECT_EQ(FormatWide(u"%*d|", {-4, 7}), u"7   |");
    EXPECT_EQ(FormatWide(u"%.*S", {-1, "all"}), u"all");
}

TEST(WideFormat, DoublesIgnoreTheProcessLocale) {
    // Whatever a host program sets, the decimal point stays '.'.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the text behind the returned pointer.
    std::string saved = old ? old : "C";
    // Machines without a comma locale check the C locale only.
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C"}) {
        // setlocale returns null and changes nothing when the locale is not installed.
        if (!std::setlocale(LC_NUMERIC, name)) continue;
        EXPECT_EQ(FormatWide(u"%f %e %g", {1.5, 1.5, 1.5}), u"1.500000 1.500000e+00 1.5") << name;
    }
    // The locale belongs to the whole process, so tests that run later would inherit it.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(WideFormat, RefusesWhatItCannotFormatSafely) {
    // The list of arguments is empty for these, so %d and %s fail for want of a value, whereas %n,
    // %p and %q are refused as conversions.
    const char16_t* bad[] = {u"%", u"%5", u"%l", u"%n", u"%p", u"%q", u"%d", u"%s", u"%#g"};
    for (const char16_t* f : bad) {
        EXPECT_THROW(FormatWide(f, {}), std::invalid_argument);
    }
    // An argument of the wrong kind is refused instead of misread.
    EXPECT_THROW(FormatWide(u"%s", {"narrow"}), std::invalid_argument);
    EXPECT_THROW(FormatWide(u"%S", {u"wide"}), std::invalid_argument);
    EXPECT_THROW(FormatWide(u"%d", {u"text"}), std::invalid_argument);
    // An integer is not promoted to double; the kind has to match exactly.
    EXPECT_THROW(FormatWide(u"%f", {1}), std::invalid_argument);
    EXPECT_THROW(FormatWide(u"%d %d", {1}), std::invalid_argument);
    EXPECT_THROW(FormatWide(u"%*d", {u"w", 1}), std::invalid_argument);
    // Refused while the digits are still being read, before the width could overflow an int.
    EXPECT_THROW(FormatWide(u"%99999999d", {1}), std::invalid_argument);
    // Extra arguments are ignored, as printf ignores them.
    EXPECT_EQ(FormatWide(u"plain", {1, "x"}), u"plain");
}

// A text of exactly the cap counts as complete. One unit more returns false and keeps the front
// part: 12345 capped at 3 leaves 123.
TEST(WideFormat, CapKeepsTheFirstUnits) {
    std::u16string out;
    std::u16string exact(1024, u'a');
    EXPECT_TRUE(FormatWideCapped(out, 1024, u"%s", {exact}));
    EXPECT_EQ(out, exact);
    EXPECT_FALSE(FormatWideCapped(out, 1024, u"%sb", {exact}));
    EXPECT_EQ(out, exact);
    EXPECT_FALSE(FormatWideCapped(out, 3, u"%d", {12345}));
    EXPECT_EQ(out, u"123");
}
