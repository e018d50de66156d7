/*
 * Runs CStringParser over short texts and compares the whole field list with the expected one. A
 * StringParserSpec sets the delimiter, quote and escape characters and three flags. Parse returns
 * the field count and leaves the fields in the parser, where Count and indexing read them. Each
 * test reuses one parser, so anything left from an earlier text would show as a wrong field.
 */
#include "claims/shell/string_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corvix;

namespace {

std::vector<std::string> Fields(const CStringParser& p) {
    std::vector<std::string> out;
    for (size_t i = 0; i < p.Count(); ++i)
        out.emplace_back(p[i]);
    return out;
}

using V = std::vector<std::string>;

TEST(StringParserTest, SystemRuleCommaAndDoubleQuote) {
    struct Case {
        std::string text;
        V fields;
    };
    const std::vector<Case> cases = {
        {"a,b", {"a", "b"}},
        {"a,b,", {"a", "b", ""}},
        {",a", {"", "a"}},
        {"\"x,y\",z", {"x,y", "z"}},
        {"\"say \"\"hi\"\"\",z", {"say \"hi\"", "z"}},
        {"a,,b", {"a", "", "b"}},
        {"", {}},
        {"a", {"a"}},
        {"\"", {""}},                    // a lone quote opens quoting in an empty field
        {"a\"b,c\"d,e", {"ab,cd", "e"}}, // quotes inside a field toggle quoting
        {"\"unterminated,x", {"unterminated,x"}},
        {",", {"", ""}},
    };
    CStringParser parser;
    for (const Case& c : cases) {
        EXPECT_EQ(parser.Parse(c.text, kCommaQuoteSpec), c.fields.size()) << c.text;
        EXPECT_EQ(Fields(parser), c.fields) << c.text;
    }
}

TEST(StringParserTest, FlagsCollapseNoTrailingAndKeepQuotes) {
    CStringParser parser;
    StringParserSpec collapse{',', '"', 0, true, false, false};
    // Each run of commas counts as one, yet the run at the end still leaves an empty last field.
    parser.Parse("a,,,b,,", collapse);
    EXPECT_EQ(Fields(parser), (V{"a", "b", ""}));

    StringParserSpec noTrailing{',', '"', 0, false, true, false};
    parser.Parse("a,b,", noTrailing);
    EXPECT_EQ(Fields(parser), (V{"a", "b"}));

    StringParserSpec keep{',', '"', 0, false, false, true};
    // The second field keeps its opening and closing quotes, and its doubled pair comes out as
    // one.
    parser.Parse("\"x,y\",\"a\"\"b\"", keep);
    // The leading quote opens quoting without being copied; later ones are kept.
    EXPECT_EQ(Fields(parser), (V{"x,y\"", "\"a\"b\""}));

    // With 0 as the quote character, a quote is ordinary text and the tab after it still
    // separates.
    StringParserSpec tabs{'\t', 0, 0, false, false, false};
    parser.Parse("a\t\"b\tc", tabs);
    EXPECT_EQ(Fields(parser), (V{"a", "\"b", "c"}));
}

TEST(StringParserTest, EscapesBeforeAQuoteAreHalved) {
    CStringParser parser;
    StringParserSpec esc{',', '"', '\\', false, false, false};
    struct Case {
        std::string text;
        V fields;
    };
    // A run of n backslashes before a quote gives n/2 of them, and an odd n makes the quote
    // literal: three give one backslash and a quote.
    const std::vector<Case> cases = {
        {R"(a\"b,c)", {"a\"b", "c"}},   // odd run: a literal quote
        {R"(a\\"b,c"d)", {"a\\b,cd"}},  // even run: halved, the quote toggles
        {R"(a\\\"b)", {"a\\\"b"}},      // three: one escape and a literal quote
        {R"(a\\b,c)", {"a\\\\b", "c"}}, // not before a quote: copied as they are
        {R"(x\)", {"x\\"}},
    };
    for (const Case& c : cases) {
        parser.Parse(c.text, esc);
        EXPECT_EQ(Fields(parser), c.fields) << c.text;
    }
}

TEST(StringParserTest, NullTextResetsAndReuseKeepsFieldsApart) {
    CStringParser parser;
    EXPECT_EQ(parser.Parse("a,b,c", kCommaQuoteSpec), 3u);
    EXPECT_EQ(parser.Parse(nullptr), 0u);
    EXPECT_EQ(parser.Count(), 0u);
    EXPECT_EQ(parser.Parse("longer field,x", kCommaQuoteSpec), 2u);
    EXPECT_EQ(parser[0], "longer field");
    // A shorter text after a longer one must leave neither old characters nor the second field.
    EXPECT_EQ(parser.Parse("q", kCommaQuoteSpec), 1u);
    EXPECT_EQ(parser[0], "q");
}

} // namespace
