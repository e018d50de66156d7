#include "msglib/format/StringValidator.h"

#include <boost/regex.hpp>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace msglib {
namespace {

TEST(StringValidator, MatchIsAnchoredAtBothEnds) {
    StringValidator digits(u"[0-9]+");
    EXPECT_TRUE(digits.IsValid(u"123"));
    EXPECT_FALSE(digits.IsValid(u"12a"));
    EXPECT_FALSE(digits.IsValid(u"a123"));
    EXPECT_FALSE(digits.IsValid(u""));
}

TEST(StringValidator, AnchorsBindToTheOuterAlternativesOnly) {
    StringValidator either(u"A|B");
    EXPECT_TRUE(either.IsValid(u"A"));
    EXPECT_TRUE(either.IsValid(u"B"));
    EXPECT_TRUE(either.IsValid(u"AB"));
    EXPECT_TRUE(either.IsValid(u"xB"));
    EXPECT_TRUE(either.IsValid(u"Ax"));
    EXPECT_FALSE(either.IsValid(u"xAx"));
}

TEST(StringValidator, ExtendedSyntaxAndWideCharacters) {
    StringValidator pattern(u"[A-Z]{2}-(x|y)?\u00E9");
    EXPECT_TRUE(pattern.IsValid(u"AB-x\u00E9"));
    EXPECT_TRUE(pattern.IsValid(u"AB-\u00E9"));
    EXPECT_FALSE(pattern.IsValid(u"AB-z\u00E9"));
    // The text ends at a zero character.
    StringValidator any(u"a*");
    EXPECT_TRUE(any.IsValid(std::u16string_view(u"aa\0b", 4)));
    // A surrogate pair is one character; an unpaired surrogate is one too.
    StringValidator one(u".");
    EXPECT_TRUE(one.IsValid(u"\U0001F600"));
    EXPECT_TRUE(one.IsValid(std::u16string(1, char16_t(0xD800))));
    EXPECT_FALSE(one.IsValid(u"\U0001F600\U0001F600"));
    StringValidator range(u"[\U00010000-\U0001FFFF]+");
    EXPECT_TRUE(range.IsValid(u"\U0001F600\U00010400"));
    EXPECT_FALSE(range.IsValid(u"a"));
}

// Patterns of literal alternatives answer as the expression engine does,
// anchors and all: each case is checked against the engine asked directly.
TEST(StringValidator, LiteralAlternativesAnswerAsTheEngine) {
    const std::vector<std::u16string> patterns = {
        u"V17", u"AA|AB", u"A|B|C", u"85", u"a b-c_d,e;f:g=h@i#j%k&l/m", u"X|YZ|W"};
    const std::vector<std::u16string> texts = {
        u"",     u"V17", u"V1",  u"V170", u"xV17",
        u"AA",   u"AB",  u"AAx", u"xAB",  u"xAAx",
        u"xABx", u"B",   u"xBx", u"xC",   u"Cx",
        u"85",   u"8",   u"085", u"YZ",   u"aYZa",
        u"Xq",   u"qW",  u"qWq", u"v17",  u"a b-c_d,e;f:g=h@i#j%k&l/m"};
    for (const std::u16string& pattern : patterns) {
        StringValidator validator(pattern);
        const std::wstring anchored = L"^" + std::wstring(pattern.begin(), pattern.end()) + L"$";
        const boost::wregex engine(anchored, boost::regex::extended | boost::regex::nosubs);
        for (const std::u16string& text : texts) {
            const std::wstring wide(text.begin(), text.end());
            EXPECT_EQ(validator.IsValid(text), boost::regex_search(wide, engine))
                << std::string(pattern.begin(), pattern.end()) << " on "
                << std::string(text.begin(), text.end());
        }
    }
    // The text ends at a zero character here too.
    StringValidator literal(u"V17");
    EXPECT_TRUE(literal.IsValid(std::u16string_view(u"V17\0x", 5)));
    EXPECT_FALSE(literal.IsValid(std::u16string_view(u"V1\0"
                                                     u"7",
                                                     4)));
}

TEST(StringValidator, BadPatternThrowsZero) {
    for (std::u16string bad : {u"(", u"[a-", u"a{2,1}", u"*"}) {
        try {
            StringValidator v(bad);
            // Some engines accept a leading "*" as a literal; only a refusal
            // is checked below.
            if (bad != u"*") ADD_FAILURE() << "compiled";
        } catch (int code) {
            EXPECT_EQ(code, 0);
        }
    }
}

TEST(StringValidator, TooComplexSearchIsNoMatch) {
    // Nested repeats over a long text that cannot match make the engine give
    // up; that is no match, and no exception.
    StringValidator nasty(u"(a*)*(b|c)*(a*)*d");
    std::u16string text(5000, u'a');
    EXPECT_FALSE(nasty.IsValid(text));
    EXPECT_TRUE(nasty.IsValid(u"aad"));
}

TEST(StringValidator, FormatterOperationsAreInert) {
    StringValidator v(u"x");
    EXPECT_FALSE(v.Parse(u"x"));
    v.SetDouble(3);
    v.SetInt(4);
    EXPECT_EQ(v.GetInt(), 0);
    EXPECT_EQ(v.GetDouble(), 0.0);
    std::u16string out = u"old";
    EXPECT_TRUE(v.Format(out));
    EXPECT_EQ(out, u"");
    EXPECT_EQ(v.Pattern(), u"x");
}

TEST(StringValidator, LazyValidatorCompilesOnceAndSharesAcrossThreads) {
    LazyStringValidator lazy(u"[0-9]{3}");
    std::vector<std::thread> threads;
    std::vector<int> results(8, -1);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { results[size_t(i)] = lazy.IsValid(u"123") ? 1 : 0; });
    for (auto& t : threads)
        t.join();
    for (int r : results)
        EXPECT_EQ(r, 1);
    EXPECT_FALSE(lazy.IsValid(u"12"));

    LazyStringValidator broken(u"(");
    EXPECT_THROW(broken.IsValid(u"x"), int);
    EXPECT_THROW(broken.IsValid(u"x"), int);
}

} // namespace
} // namespace msglib
