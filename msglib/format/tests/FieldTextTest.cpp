/*
 * Checks the functions that work on a field's text alone: trimming on reading, shaping to a length
 * on writing, testing characters, converting numbers, escaping separators and parsing override
 * defaults. NormalizeNumber and FormatFieldText run in opposite directions over the same
 * SectionedNumberFormatter, one from picture text to plain number text, the other back. Both work
 * in place and return false with the text unchanged when they cannot convert, while
 * ParseOverrideDefault throws InvalidFile. Each test builds its own inputs, so no state passes
 * between them.
 */
#include "msglib/format/FieldText.h"

#include "msglib/format/Formatter.h"
#include "msglib/text/Exceptions.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <string>

namespace msglib {
namespace {

// Zeros go from after an optional sign, but the last one stays when the text ends there or a
// decimal point follows. So "-0012.5" gives "-12.5" and "000.50" gives "0.50", while "00A" loses
// both zeros.
TEST(FieldText, ZeroAlignedReading) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"000120", u"120"}, {u"-0012.5", u"-12.5"}, {u"000.50", u"0.50"}, {u"+0000", u"+0"},
        {u"0000", u"0"},     {u"-.5", u"-.5"},       {u".5", u".5"},       {u"120", u"120"},
        {u"0", u"0"},        {u"-", u"-"},           {u"00A", u"A"},       {u"+", u"+"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TrimZeroAligned(in), out) << platform::text::Narrow(in);
}

// The alignment names the side the value sits on, so fill is taken from the other side: Right
// drops leading fill, Left drops trailing fill. The last argument tells whether the level is
// padded; the Min and Max forms trim without it.
TEST(FieldText, FillReading) {
    EXPECT_EQ(TrimFill(u"   42", v3Right, u' ', true), u"42");
    EXPECT_EQ(TrimFill(u"AB   ", v3Left, u' ', true), u"AB");
    EXPECT_EQ(TrimFill(u"    ", v3Left, u' ', true), u"");
    EXPECT_EQ(TrimFill(u"    ", v3RightMin, u' ', false), u"");
    // Delimited level: Left and Right keep every space.
    EXPECT_EQ(TrimFill(u" A ", v3Left, u' ', false), u" A ");
    EXPECT_EQ(TrimFill(u" A ", v3Right, u' ', false), u" A ");
    EXPECT_EQ(TrimFill(u" A ", v3LeftMin, u' ', false), u" A");
    EXPECT_EQ(TrimFill(u" A ", v3RightMax, u' ', false), u"A ");
    EXPECT_EQ(TrimFill(u"**7", v3RightMin, u'*', false), u"7");
}

TEST(FieldText, LengthShaping) {
    struct Case {
        std::u16string in;
        LengthShape shape;
        std::u16string out;
    };
    // Initialisers give alignment, minimum, maximum, pad flag, filler and base type. The zero
    // alignments put zeros between sign and digits, so "-7" at width 4 becomes "-007", not "00-7".
    // With the pad flag the maximum is the target, and "ABCDEFG" is cut to "ABCDE" at 5; without
    // it the Min forms fill only up to the minimum and the long text stays whole.
    const Case cases[] = {
        {u"AB", {v3LeftMax, 0, 5, true, u' ', 4}, u"AB   "},
        {u"AB", {v3RightMax, 0, 5, true, u' ', 4}, u"   AB"},
        {u"-7", {v3ZeroMax, 0, 4, true, u' ', 1}, u"-007"},
        {u"7", {v3ZeroMin, 3, 6, false, u' ', 1}, u"007"},
        {u"7", {v3ZeroMin, 3, 6, true, u' ', 1}, u"000007"}, // padded counts as ZeroMax
        {u"ABCDEFG", {v3LeftMax, 0, 5, true, u' ', 4}, u"ABCDE"},
        {u"ABCDEFG", {v3LeftMax, 0, 5, false, u' ', 4}, u"ABCDEFG"},
        // Trimmable and not required: nothing is padded.
        {u"AB", {v3Left, 0, 5, false, u' ', 4}, u"AB"},
        {u"AB", {v3LeftMin, 4, 8, false, u'.', 4}, u"AB.."},
        {u"AB", {v3RightMin, 4, 8, false, u'.', 4}, u"..AB"},
        // Padded: Left counts as LeftMax, Right as RightMax.
        {u"AB", {v3Left, 0, 4, true, u' ', 4}, u"AB  "},
        {u"AB", {v3RightMin, 3, 4, true, u' ', 4}, u"  AB"},
        {u"", {v3Left, 0, 3, true, u' ', 4}, u"   "},
        {u"", {v3Left, 2, 3, false, u' ', 4}, u""},
        // Raw binary is never filled, but is cut.
        {u"AB", {v3LeftMax, 0, 5, true, u' ', 5}, u"AB"},
        {u"ABCDEF", {v3LeftMax, 0, 5, true, u' ', 5}, u"ABCDE"},
        // An empty Filler fills with zero characters.
        {u"A", {v3LeftMax, 0, 2, true, u'\0', 4}, std::u16string(u"A\0", 2)},
    };
    for (const Case& c : cases) {
        std::u16string text = c.in;
        ShapeLength(text, c.shape);
        EXPECT_EQ(text, c.out) << platform::text::Narrow(c.in) << " alignment "
                               << c.shape.alignment;
    }
}

// Whether a text is left as it is, told from its length alone, agrees with
// shaping the text itself, for every alignment (and values beyond them),
// limit, padding and base type around the lengths where the answer turns.
TEST(FieldText, ShapeLengthKeepsAgreesWithShaping) {
    for (int32_t alignment = -1; alignment <= v3ZeroMax + 1; ++alignment)
        for (int32_t minLength : {-1, 0, 1, 3, 5})
            for (int32_t maxLength : {-1, 0, 2, 3, 5})
                for (bool pad : {false, true})
                    for (int32_t baseType : {0, 2, 4, 5})
                        for (size_t length = 0; length <= 7; ++length) {
                            const LengthShape shape{alignment, minLength, maxLength,
                                                    pad,       u'\x01',   baseType};
                            // A run of one letter is enough because any cut or fill changes the
                            // length, so comparing with a fresh run shows whether shaping touched
                            // the text.
                            std::u16string text(length, u'A');
                            ShapeLength(text, shape);
                            EXPECT_EQ(ShapeLengthKeeps(length, shape),
                                      text == std::u16string(length, u'A'))
                                << "alignment " << alignment << " min " << minLength << " max "
                                << maxLength << " pad " << pad << " type " << baseType << " length "
                                << length;
                        }
}

// This checks characters and their order and is not a full number parse: "." and "1e" pass for
// type 2, yet a lone sign fails. Type 1 refuses a decimal mark, type 3 allows one mark and one
// exponent, and the rows for types 4 and 5 pass with letters. An empty mark means the point; with
// a comma as mark, "1.5" is refused.
TEST(FieldText, NumericCharacters) {
    struct Case {
        std::u16string text;
        int32_t type;
        std::u16string mark;
        bool ok;
    };
    const Case cases[] = {
        {u"+", 1, u"", false},    {u"12a", 0, u"", false},  {u"-12", 1, u"", true},
        {u"", 1, u"", true},      {u"1.5", 1, u"", false},  {u"1.5e-3", 3, u"", true},
        {u".", 2, u"", true},     {u"1e", 2, u"", true},    {u"-.5", 3, u"", true},
        {u"-", 3, u"", false},    {u"1,5", 3, u",", true},  {u"1.5", 3, u",", false},
        {u"1.5.", 3, u"", false}, {u"1e5e", 3, u"", false}, {u"1E+07", 2, u"", true},
        {u" 1", 2, u"", false},   {u"12a", 4, u"", true},   {u"xx", 5, u"", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasValidNumericCharacters(c.text, c.type, c.mark), c.ok)
            << platform::text::Narrow(c.text) << " type " << c.type;
}

TEST(FieldText, NormalisesThroughTheFormatter) {
    SectionedNumberFormatter money(u"#,##0.00");
    std::u16string text = u"1,234.50";
    EXPECT_TRUE(NormalizeNumber(money, 3, text));
    EXPECT_EQ(text, u"1234.5");
    text = u"0.10";
    EXPECT_TRUE(NormalizeNumber(money, 2, text));
    EXPECT_EQ(text, u"0.1"); // shortest round trip, not 40 digits
    // Type 1 drops the fraction instead of rounding, so 1234.99 does not become 1235.
    text = u"1,234.99";
    EXPECT_TRUE(NormalizeNumber(money, 1, text));
    EXPECT_EQ(text, u"1234");
    text = u"abc";
    EXPECT_FALSE(NormalizeNumber(money, 3, text));
    EXPECT_EQ(text, u"abc");
    text = u"12";
    EXPECT_FALSE(NormalizeNumber(money, 4, text));
    // The v is a decimal point that does not appear in the text: the two positions after it take
    // the last two digits, so "1234" is read as 12.34.
    SectionedNumberFormatter implied(u"00v00");
    text = u"1234";
    EXPECT_TRUE(NormalizeNumber(implied, 3, text));
    EXPECT_EQ(text, u"12.34");
    SectionedNumberFormatter big(u"0");
    text = u"100000000000000000000";
    EXPECT_TRUE(NormalizeNumber(big, 3, text)); // clamped to the 32-bit read
    EXPECT_EQ(text, u"2147483647");
    // A fraction position makes the picture read a real instead of a 32-bit integer, so the same
    // magnitude is not clamped and comes out in exponent form.
    SectionedNumberFormatter real(u"0.0");
    text = u"100000000000000000000.0";
    EXPECT_TRUE(NormalizeNumber(real, 3, text));
    EXPECT_EQ(text, u"1e+20");
}

TEST(FieldText, FormatsWholeNumbersOnly) {
    SectionedNumberFormatter money(u"#,##0.00");
    std::u16string text = u"1234.5";
    EXPECT_TRUE(FormatFieldText(money, 3, text));
    EXPECT_EQ(text, u"1,234.50");
    text = u"1234";
    EXPECT_TRUE(FormatFieldText(money, 1, text));
    EXPECT_EQ(text, u"1,234.00");
    text = u"12x";
    EXPECT_FALSE(FormatFieldText(money, 3, text));
    EXPECT_EQ(text, u"12x");
    text = u"1.5";
    EXPECT_FALSE(FormatFieldText(money, 1, text)); // not wholly an integer
    text = u"1.5";
    EXPECT_FALSE(FormatFieldText(money, 4, text));
}

// Types 0 and 1 cut toward zero, so -12.75 gives -12 and not -13; types 2 and 3 print six
// decimals.
TEST(FieldText, EquationResults) {
    EXPECT_EQ(EquationResultText(12.75L, 1), u"12");
    EXPECT_EQ(EquationResultText(-12.75L, 0), u"-12");
    EXPECT_EQ(EquationResultText(12.75L, 3), u"12.750000");
    EXPECT_EQ(EquationResultText(1.0L / 3, 2), u"0.333333");
}

TEST(FieldText, CustomEscaping) {
    SeparatorTexts seps;
    seps.value[0] = u"'";
    seps.replacement[0] = u"?'";
    seps.value[1] = u"+";
    seps.replacement[1] = u""; // no replacement: never replaced
    seps.value[5] = u"::";
    seps.replacement[5] = u"?:?:";
    std::array<bool, kSeparatorKinds> none{};
    EXPECT_EQ(EscapeCustomValue(u"O'Neil", seps, none), u"O?'Neil");
    std::array<bool, kSeparatorKinds> exemptSegment{};
    exemptSegment[0] = true;
    EXPECT_EQ(EscapeCustomValue(u"O'Neil", seps, exemptSegment), u"O'Neil");
    EXPECT_EQ(EscapeCustomValue(u"a+b", seps, none), u"a+b");
    // The scan resumes after each match: the first two colons become "?:?:", the third has no
    // partner and stays, and each quote is replaced on its own. Replacements are not scanned
    // again, or the quote inside "?'" would match without end.
    EXPECT_EQ(EscapeCustomValue(u"a:::b''", seps, none), u"a?:?::b?'?'");
    // A separator's first character alone is not the separator.
    EXPECT_EQ(EscapeCustomValue(u"a:b:", seps, none), u"a:b:");
    EXPECT_EQ(EscapeCustomValue(u"", seps, none), u"");
    // Any character may be a separator, a wide one too.
    seps.value[7] = u"\u20AC";
    seps.replacement[7] = u"?\u20AC";
    EXPECT_EQ(EscapeCustomValue(u"5\u20AC", seps, none), u"5?\u20AC");
    // U+00AC shares its low byte with U+20AC, so a comparison narrowed to one byte would replace
    // it by mistake.
    EXPECT_EQ(EscapeCustomValue(u"5\u00AC", seps, none), u"5\u00AC");
    // The first kind in order wins where two values start at one position.
    seps.value[2] = u"'x";
    seps.replacement[2] = u"#";
    EXPECT_EQ(EscapeCustomValue(u"'x", seps, none), u"?'x");
    EXPECT_EQ(EscapeCustomValue(u"'x", seps, exemptSegment), u"#");
}

TEST(FieldText, OverrideDefaults) {
    // In "#name#letter" the letter picks the count kind: G gives 3, s gives 2, m gives 4, and
    // characters after it are ignored. With no second "#" the rest is the value and the kind is 1;
    // with no "#" at all the kind is 0.
    OverrideDefault d = ParseOverrideDefault(u"#path#G", 1);
    EXPECT_EQ(d.value, u"path");
    EXPECT_EQ(d.countKind, 3);
    d = ParseOverrideDefault(u"#a/b#s", 0);
    EXPECT_EQ(d.value, u"a/b");
    EXPECT_EQ(d.countKind, 2);
    d = ParseOverrideDefault(u"#x#mEXTRA", 1);
    EXPECT_EQ(d.countKind, 4);
    d = ParseOverrideDefault(u"#(parent)/LX", 1);
    EXPECT_EQ(d.value, u"(parent)/LX");
    EXPECT_EQ(d.countKind, 1);
    d = ParseOverrideDefault(u"plain", 4);
    EXPECT_EQ(d.value, u"plain");
    EXPECT_EQ(d.countKind, 0);

    auto text = [](std::u16string_view in, int32_t type) {
        try {
            ParseOverrideDefault(in, type);
        } catch (const InvalidFile& e) {
            return e.Text();
        }
        // Both returns must deduce the same type, hence std::string and not a literal. The text
        // equals no expected message, so a missing throw fails the comparison.
        return std::string("no error");
    };
    EXPECT_EQ(text(u"#path#G", 4), "Default value contains a field identification character "
                                   "for a non-counting and non-raw binary field");
    EXPECT_EQ(text(u"#path#", 1), "Invalid count item specified");
    EXPECT_EQ(text(u"#path#X", 1), "Invalid count item specified");
    EXPECT_EQ(text(u"#len", 5), "The associated length field of a raw binary field may not be "
                                "overridden");
    EXPECT_EQ(text(u"8", 5), "No length field specified for raw binary field");
}

} // namespace
} // namespace msglib
