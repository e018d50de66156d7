/*
 * Takes field values through reading, writing and validation. On reading, ReadFieldToken
 * recognises the null token, trims fill and marks numbers that still need PresentNumber; on
 * writing, ShapeFieldText applies the picture and then the length rules. The harness functions cut
 * a segment into tokens and join the results again, so the round-trip tests can compare whole
 * segments. The later tests call CheckFieldValue directly for its findings and hold
 * ReadFieldTokenView to the same answers as ReadFieldToken.
 */
#include "msglib/format/FieldValue.h"

#include "msglib/format/StringValidator.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace msglib {
namespace {

// A stand-in for a segment: fields cut from a delimited text at a separator,
// or from a fixed-width text by their maximum lengths, read into their value
// texts and written back.
struct HarnessField {
    FieldRules rules;
    std::u16string value;
    // Kept apart from the value because null and empty are written differently: null as the
    // context's null value, empty as shaped empty text.
    bool isNull = false;
};

HarnessField Field(FieldRules rules) {
    HarnessField f;
    f.rules = rules;
    return f;
}

FieldContext Delimited() {
    FieldContext c;
    c.nullDefined = true;
    c.nullValue = u"\"\"";
    c.fill = u' ';
    c.paddedContext = false;
    return c;
}

FieldContext FixedWidth() {
    FieldContext c = Delimited();
    c.paddedContext = true;
    return c;
}

// The field list drives the loop, not the text: text beyond the last field is ignored, and fields
// beyond the end of the text read an empty token.
void ReadDelimited(std::u16string_view text, char16_t separator, std::vector<HarnessField>& fields,
                   const FieldContext& context) {
    size_t start = 0;
    for (HarnessField& f : fields) {
        size_t end = text.find(separator, start);
        if (end == std::u16string_view::npos) end = text.size();
        FieldToken token = ReadFieldToken(text.substr(start, end - start), f.rules, context);
        f.isNull = token.isNull;
        f.value = token.text;
        if (token.normalizePending) PresentNumber(f.rules, f.value);
        // The separator is stepped over only if one was found. At the end of the text start stays
        // at text.size(), where substr still gives an empty view; one further and it would throw
        // for the next field.
        start = end < text.size() ? end + 1 : end;
    }
}

std::u16string WriteDelimited(const std::vector<HarnessField>& fields, char16_t separator,
                              const FieldContext& context) {
    std::u16string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out.push_back(separator);
        const HarnessField& f = fields[i];
        // The null value bypasses shaping, so no picture or length rule can alter the token that
        // the reader has to recognise.
        if (f.isNull) {
            out += context.nullValue;
            continue;
        }
        // A delimited level never pads.
        out += ShapeFieldText(f.value, f.rules, context, /*pad=*/false);
    }
    return out;
}

void ReadFixed(std::u16string_view text, std::vector<HarnessField>& fields,
               const FieldContext& context) {
    size_t start = 0;
    for (HarnessField& f : fields) {
        // With no separators the maximum length is the column width, so it must be positive, and
        // the text must reach at least the start of each field or substr throws.
        size_t width = size_t(f.rules.maxLength);
        FieldToken token = ReadFieldToken(text.substr(start, width), f.rules, context);
        f.isNull = token.isNull;
        f.value = token.text;
        if (token.normalizePending) PresentNumber(f.rules, f.value);
        start += width;
    }
}

std::u16string WriteFixed(const std::vector<HarnessField>& fields, const FieldContext& context) {
    std::u16string out;
    for (const HarnessField& f : fields)
        out += ShapeFieldText(f.value, f.rules, context, /*pad=*/true);
    return out;
}

// Sets dataType and baseType alike; a test for a custom type changes baseType afterwards. The
// formatter is held by pointer, so it must outlive the rules and every field built from them.
FieldRules Rules(int32_t type, int32_t alignment, int32_t minLength, int32_t maxLength,
                 const Formatter* formatter = nullptr) {
    FieldRules r;
    r.dataType = type;
    r.baseType = type;
    r.alignment = alignment;
    r.minLength = minLength;
    r.maxLength = maxLength;
    r.formatter = formatter;
    return r;
}

TEST(FieldValueHarness, DelimitedSegmentRoundTripsByteForByte) {
    SectionedNumberFormatter money(u"0.00");
    std::vector<HarnessField> fields = {
        Field(Rules(4, v3Left, 1, 3)),          Field(Rules(4, v3Left, 1, 10)),
        Field(Rules(3, v3Left, 1, 10, &money)), Field(Rules(1, v3Left, 0, 5)),
        Field(Rules(4, v3Left, 0, 5)),          Field(Rules(4, v3LeftMin, 4, 6)),
    };
    // Two fields come back only because writing undoes what reading did. "12.50" is read as "12.5"
    // and the picture "0.00" restores the zero; "ab  " is trimmed to "ab" and LeftMin fills it
    // again to its minimum of 4.
    const std::u16string segment = u"NM1* A B *12.50*-42*\"\"*ab  ";
    ReadDelimited(segment, u'*', fields, Delimited());
    EXPECT_EQ(fields[1].value, u" A B "); // Left keeps its spaces when delimited
    EXPECT_EQ(fields[2].value, u"12.5");  // normalised through the picture
    EXPECT_EQ(fields[3].value, u"-42");
    EXPECT_TRUE(fields[4].isNull);
    EXPECT_EQ(fields[5].value, u"ab"); // LeftMin loses its trailing fill
    EXPECT_EQ(WriteDelimited(fields, u'*', Delimited()), segment);
}

TEST(FieldValueHarness, FixedWidthSegmentRoundTripsByteForByte) {
    std::vector<HarnessField> fields = {
        Field(Rules(4, v3Left, 0, 5)),  Field(Rules(1, v3ZeroMax, 0, 6)),
        Field(Rules(1, v3Right, 0, 4)), Field(Rules(2, v3ZeroMin, 0, 7)),
        Field(Rules(4, v3Right, 0, 3)),
    };
    // The widths 5, 6, 4, 7 and 3 cut these 25 characters into "AB   ", "-00120", "  42",
    // "000.500" and three spaces. Trimming and padding are inverse here because each column is
    // filled completely, with zeros after the sign for the zero alignments.
    const std::u16string segment = u"AB   -00120  42000.500   ";
    ReadFixed(segment, fields, FixedWidth());
    EXPECT_EQ(fields[0].value, u"AB");
    EXPECT_EQ(fields[1].value, u"-120");
    EXPECT_EQ(fields[2].value, u"42");
    // The zero before the point stays, and with no picture set the trailing zeros stay as well.
    EXPECT_EQ(fields[3].value, u"0.500");
    EXPECT_EQ(fields[4].value, u""); // spaces only
    EXPECT_EQ(WriteFixed(fields, FixedWidth()), segment);
}

TEST(FieldValueHarness, FixedWidthWritingCutsAndPads) {
    FieldContext c = FixedWidth();
    EXPECT_EQ(ShapeFieldText(u"AB", Rules(4, v3LeftMax, 0, 5), c, true), u"AB   ");
    EXPECT_EQ(ShapeFieldText(u"AB", Rules(4, v3RightMax, 0, 5), c, true), u"   AB");
    EXPECT_EQ(ShapeFieldText(u"-7", Rules(1, v3ZeroMax, 0, 4), c, true), u"-007");
    EXPECT_EQ(ShapeFieldText(u"ABCDEFG", Rules(4, v3LeftMax, 0, 5), c, true), u"ABCDE");
    // Trimmable and not required: no padding unless the alignment asks for it.
    EXPECT_EQ(ShapeFieldText(u"AB", Rules(4, v3Left, 0, 5), c, false), u"AB");
    EXPECT_EQ(ShapeFieldText(u"AB", Rules(4, v3LeftMax, 0, 5), c, false), u"AB   ");
    EXPECT_EQ(ShapeFieldText(u"", Rules(4, v3LeftMax, 0, 5), Delimited(), false), u"");
    // Formatting comes before shaping.
    SectionedNumberFormatter picture(u"#,##0.00");
    // The picture turns 6 characters into the 8 of "1,234.50", and two spaces then fill the width
    // of 10. Padding first would have measured the wrong length.
    EXPECT_EQ(ShapeFieldText(u"1234.5", Rules(3, v3RightMax, 0, 10, &picture), c, true),
              u"  1,234.50");
}

TEST(FieldValueHarness, NullTokenOnlyWhenNullIsDefined) {
    FieldRules text = Rules(4, v3Left, 0, 0);
    FieldContext c = Delimited();
    c.nullValue = u"NULL";
    EXPECT_TRUE(ReadFieldToken(u"NULL", text, c).isNull);
    c.nullDefined = false;
    FieldToken t = ReadFieldToken(u"NULL", text, c);
    EXPECT_FALSE(t.isNull);
    EXPECT_EQ(t.text, u"NULL");
    // Custom types (own code 9) are not marked for normalisation.
    FieldRules custom = Rules(9, v3Left, 0, 0);
    custom.baseType = 3;
    // baseType is 3 here just as in the next line, so it is dataType that decides whether the mark
    // is set.
    EXPECT_FALSE(ReadFieldToken(u"12", custom, c).normalizePending);
    EXPECT_TRUE(ReadFieldToken(u"12", Rules(3, v3Left, 0, 0), c).normalizePending);
    EXPECT_FALSE(ReadFieldToken(u"", Rules(3, v3Left, 0, 0), c).normalizePending);
}

// Keeps the order of the findings, so a comparison with an expected list also checks the order.
std::vector<int32_t> Numbers(const std::vector<FieldFinding>& findings) {
    std::vector<int32_t> out;
    for (const FieldFinding& f : findings)
        out.push_back(f.number);
    return out;
}

TEST(FieldValueChecks, LengthFindings) {
    FieldContext c = Delimited();
    FieldRules r = Rules(4, v3Left, 2, 5);
    // The length is passed separately from the text. The last argument chooses how an overlong
    // value is reported: true gives 1008, false gives 1013, whose text says the value is
    // truncated.
    auto delimited = CheckFieldValue(u"ABCDEFG", 7, r, c, true);
    ASSERT_EQ(delimited.size(), 1u);
    EXPECT_EQ(delimited[0].number, 1008);
    EXPECT_EQ(delimited[0].text, "Field too long: 7 > 5");
    auto fixed = CheckFieldValue(u"ABCDEFG", 7, r, c, false);
    ASSERT_EQ(fixed.size(), 1u);
    EXPECT_EQ(fixed[0].number, 1013);
    EXPECT_EQ(fixed[0].text, "Field too long, truncated: 7 > 5");
    auto shortValue = CheckFieldValue(u"A", 1, r, c, true);
    ASSERT_EQ(shortValue.size(), 1u);
    EXPECT_EQ(shortValue[0].number, 1007);
    EXPECT_EQ(shortValue[0].text, "Field too short: 1 < 2");
    // Left-min, right-min and zero-min fields are filled when written, so a
    // short value is not reported while there is a Filler.
    for (int32_t alignment : {v3LeftMin, v3RightMin, v3ZeroMin}) {
        FieldRules filled = Rules(4, alignment, 2, 5);
        EXPECT_TRUE(CheckFieldValue(u"A", 1, filled, c, true).empty());
        FieldContext noFiller = c;
        // With nothing to fill with, the minimum can no longer be met on writing, so the short
        // value is reported after all.
        noFiller.fillerEmpty = true;
        EXPECT_EQ(Numbers(CheckFieldValue(u"A", 1, filled, noFiller, true)),
                  std::vector<int32_t>({1007}));
    }
    // A maximum of 0 means no limit, so seven characters raise no finding.
    EXPECT_TRUE(CheckFieldValue(u"ABCDEFG", 7, Rules(4, v3Left, 0, 0), c, true).empty());
}

TEST(FieldValueChecks, TableRegexAndCharacters) {
    FieldContext c = Delimited();
    std::vector<std::u16string> table = {u"ABC", u"DEF"};
    FieldRules r = Rules(4, v3Left, 0, 0);
    r.table = &table;
    EXPECT_TRUE(CheckFieldValue(u"ABC", 3, r, c, true).empty());
    // Table entries must match exactly and in full: a difference in case fails, and so does the
    // prefix "AB".
    EXPECT_EQ(Numbers(CheckFieldValue(u"abc", 3, r, c, true)), std::vector<int32_t>({1014}));
    EXPECT_EQ(Numbers(CheckFieldValue(u"AB", 2, r, c, true)), std::vector<int32_t>({1014}));

    StringValidator digits(u"[0-9]+");
    // The validator goes in through the formatter pointer, the same slot a number picture uses.
    // The pattern has to cover the whole value: "12a" contains a match for [0-9]+ but is still
    // refused.
    FieldRules pattern = Rules(4, v3Left, 0, 0, &digits);
    EXPECT_TRUE(CheckFieldValue(u"123", 3, pattern, c, true).empty());
    auto bad = CheckFieldValue(u"12a", 3, pattern, c, true);
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].number, 1012);
    EXPECT_EQ(bad[0].text, "Field value does not match regular expression");

    EXPECT_EQ(Numbers(CheckFieldValue(u"+", 1, Rules(1, v3Left, 0, 0), c, true)),
              std::vector<int32_t>({1015}));
    EXPECT_EQ(Numbers(CheckFieldValue(u"12a", 3, Rules(0, v3Left, 0, 0), c, true)),
              std::vector<int32_t>({1015}));
    FieldContext comma = c;
    comma.decimalMark = u",";
    EXPECT_TRUE(CheckFieldValue(u"1,5", 3, Rules(3, v3Left, 0, 0), comma, true).empty());
    auto dot = CheckFieldValue(u"1.5", 3, Rules(3, v3Left, 0, 0), comma, true);
    ASSERT_EQ(dot.size(), 1u);
    EXPECT_EQ(dot[0].text, "Invalid character in field");
    // Findings come in the order of the checks.
    FieldRules all = Rules(1, v3Left, 0, 2);
    all.table = &table;
    // One failure does not stop the later checks: "12x" is longer than 2, is not in the table and
    // has a letter in a type 1 field, so it gives all three numbers.
    EXPECT_EQ(Numbers(CheckFieldValue(u"12x", 3, all, c, true)),
              std::vector<int32_t>({1008, 1014, 1015}));
}

// Reading a token in place gives the value ReadFieldToken makes, as a piece
// of the token itself, for every alignment but the zero-trimming ones.
TEST(FieldValueRead, InPlaceReadingIsThePieceOfTheTokenThatTheValueIs) {
    struct Case {
        std::u16string token;
        int32_t alignment;
        int32_t baseType;
        int32_t dataType;
        bool padded;
        std::u16string value; // "" with null for the null token
        bool null;
        bool normalizePending;
    };
    // LeftMax trims even when not padded, while Left needs the padded context. Base type 5 keeps
    // its spaces even under LeftMax, since they may be data. The null token is recognised under a
    // zero alignment too, and an empty token is never marked for normalising.
    const std::vector<Case> cases = {
        {u"AB   ", v3LeftMax, 4, 4, false, u"AB", false, false},
        {u"AB   ", v3Left, 4, 4, false, u"AB   ", false, false},
        {u"AB   ", v3Left, 4, 4, true, u"AB", false, false},
        {u"   42", v3Right, 0, 0, true, u"42", false, true},
        {u"   42", v3RightMin, 0, 0, false, u"42", false, true},
        {u" A ", v3Right, 4, 4, false, u" A ", false, false},
        {u"    ", v3LeftMin, 4, 4, false, u"", false, false},
        {u"  ", v3LeftMax, 5, 5, false, u"  ", false, false},
        {u"", v3Left, 0, 0, false, u"", false, false},
        {u"\"\"", v3Left, 4, 4, false, u"", true, false},
        {u"\"\"", v3ZeroMin, 0, 0, false, u"", true, false},
        {u"", v3ZeroMax, 1, 1, false, u"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.token.begin(), c.token.end()));
        FieldRules rules;
        rules.alignment = c.alignment;
        rules.baseType = c.baseType;
        rules.dataType = c.dataType;
        FieldContext context = Delimited();
        context.paddedContext = c.padded;
        const std::optional<FieldTokenView> view = ReadFieldTokenView(c.token, rules, context);
        ASSERT_TRUE(view.has_value());
        EXPECT_EQ(view->text, c.value);
        EXPECT_EQ(view->isNull, c.null);
        EXPECT_EQ(view->normalizePending, c.normalizePending);
        // An empty view may point anywhere, so only a view with characters is checked to lie
        // inside the token's own storage.
        if (!view->text.empty()) {
            EXPECT_GE(view->text.data(), c.token.data());
            EXPECT_LE(view->text.data() + view->text.size(), c.token.data() + c.token.size());
        }
        const FieldToken made = ReadFieldToken(c.token, rules, context);
        EXPECT_EQ(made.text, c.value);
        EXPECT_EQ(made.isNull, c.null);
        EXPECT_EQ(made.normalizePending, c.normalizePending);
    }
}

TEST(FieldValueRead, LeadingZerosToGoLeaveTheValueToBeMade) {
    for (const int32_t alignment : {v3ZeroMin, v3ZeroMax}) {
        FieldRules rules;
        rules.alignment = alignment;
        rules.baseType = 1;
        rules.dataType = 1;
        // An empty optional tells the caller to use ReadFieldToken instead. A zero-trimmed value
        // need not be one piece of its token: "-0012.5" becomes "-12.5", whose sign and digits
        // were not adjacent.
        EXPECT_FALSE(ReadFieldTokenView(u"000120", rules, Delimited()).has_value());
        const FieldToken made = ReadFieldToken(u"000120", rules, Delimited());
        EXPECT_EQ(made.text, u"120");
        EXPECT_TRUE(made.normalizePending);
    }
}

} // namespace
} // namespace msglib
