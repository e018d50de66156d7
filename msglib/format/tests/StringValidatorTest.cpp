#include "msglib/format/StringValidator.h"

#include <boost/cregex.hpp>
#include <boost/regex.hpp>

// The engine's C interface renames the system's regcomp and its kin by
// macro, and the system's <regex.h>, which the test framework includes,
// declares them with its own types; the test calls the engine's wide
// functions by name.
#undef regcomp
#undef regexec
#undef regerror
#undef regfree

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// The system's <regex.h>, which the test framework includes, defines these
// as macros; the engine's own constants are meant below.
#undef REG_EXTENDED
#undef REG_NOSUB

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

// What the expression engine itself answers, through the same interface
// and anchoring as the validator: true on a match.
bool EngineMatches(const std::u16string& pattern, std::u16string_view text) {
    const std::wstring anchored = L"^" + std::wstring(pattern.begin(), pattern.end()) + L"$";
    boost::regex_tW regex{};
    if (boost::regcompW(&regex, anchored.c_str(), boost::REG_EXTENDED | boost::REG_NOSUB) != 0)
        throw std::runtime_error("pattern does not compile");
    text = text.substr(0, text.find(u'\0'));
    std::wstring wide;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            wide.push_back(wchar_t(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
            ++i;
        } else {
            wide.push_back(wchar_t(c));
        }
    }
    const int rc = boost::regexecW(&regex, wide.c_str(), 0, nullptr, 0);
    boost::regfreeW(&regex);
    return rc == 0;
}

std::string Narrow(std::u16string_view text) {
    std::string out;
    for (char16_t c : text)
        if (c >= 0x20 && c < 0x7F)
            out.push_back(char(c));
        else
            out += "\\u" + std::to_string(unsigned(c));
    return out;
}

const std::vector<std::u16string>& ProbeTexts() {
    static const std::vector<std::u16string> texts = {
        u"", u"0", u"7", u"12", u"123", u"1234", u"12345", u"-", u"-1", u"--1", u"1-", u"-12.50",
        u"12.", u".5", u".", u"1.2.3", u"-.5", u"1.", u"+1", u"1e5", u" 1", u"1 ", u"a", u"A",
        u"ab", u"AB", u"aB", u"abc", u"ABC", u"Z9", u"ZZ9", u"A1B2", u"x.y", u"a.b", u"a*b", u"a+",
        u"(a)", u"a|b", u"[", u"]", u"{", u"\\", u"$", u"^", u"20240131", u"2024-01-31", u"1230",
        u"005010X223A2", u"005010X223A4", u"a b", u"_", u"!", u"~",
        // Outside printable ASCII: left to the engine.
        u"1\u00E9", u"\u00E9", u"\u0661", u"12\u00A0", u"\U0001F600", u"a\nb", u"1\n", u"\n1",
        u"1\t", u"\r", u"1\u2028", std::u16string(1, char16_t(0xD800)), std::u16string(u"12\0x", 4),
        std::u16string(u"\0", 1), std::u16string(300, u'9'), std::u16string(300, u'9') + u"x",
        u"-" + std::u16string(64, u'1') + u"." + std::u16string(64, u'2')};
    return texts;
}

// Patterns of a few simple constructs are matched by the validator's own
// automaton; every answer is checked against the engine asked directly,
// including texts outside printable ASCII, which the engine answers.
TEST(StringValidator, SimplePatternsAnswerAsTheEngine) {
    const std::vector<std::u16string> simple = {
        u"-?[0-9]+",
        u"-?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)",
        u"[0-9]+",
        u"[0-9]*",
        u"[0-9]{8}",
        u"[0-9]{2,4}",
        u"[0-9]{0,3}",
        u"[0-9]{2,}",
        u"[A-Z]{2}[0-9]",
        u"[A-Za-z0-9]+",
        u"[^0-9]+",
        u"[^A-Z]",
        u"[a-c]+",
        u"[.]",
        u"a.c",
        u"...",
        u".*",
        u"x.*",
        u"a?b",
        u"(ab)?c",
        u"(a|b)c",
        u"(a|bc|d)?e",
        u"A(1|2)?",
        u"005010X223A[1-3]",
        u"\\$[0-9]+",
        u"\\(a\\)",
        u"a\\.b",
        u"a\\*b\\+",
        u"\\\\",
        u"[0-9]+ [A-Z]+",
        u"-",
        u"[+*?()]",
        u"([0-9]{4})?-[0-9]",
        u"(((a)))",
    };
    for (const std::u16string& pattern : simple) {
        StringValidator validator(pattern);
        EXPECT_TRUE(validator.MatchesWithoutEngine()) << Narrow(pattern);
        for (const std::u16string& text : ProbeTexts())
            EXPECT_EQ(validator.IsValid(text), EngineMatches(pattern, text))
                << Narrow(pattern) << " on " << Narrow(text);
    }

    // Left to the engine: other syntax, patterns outside printable ASCII,
    // "|" outside a group, counts on counts or on repeated groups, and
    // patterns where two ways through could take the same character.
    const std::vector<std::u16string> engine = {
        u"[[:digit:]]+", u"[0-9]+|x", u"a+|b",    u"[0-9]*[0-9]", u"(a|ab)c", u"(a*)*b", u"(ab)+",
        u"(ab)*",        u"(ab){2}",  u"a{2}{3}", u"[\u00E9]+",   u"\u00E9",  u"a\\d",   u"a\\w+",
        u"[a\\]",        u"[a-]",     u"[-a]",    u"[9-0]",       u"[a-Z]",   u"[0-z]",  u"a**",
        u"a+?",          u"a{,2}",    u"a{40}",   u"(a|a)",       u"a?a",     u"x*x",    u"[ab]*b",
        u"()",           u"a|",       u"[]a]",    u"[^]a]",       u"(a|)",    u"a{0}",   u".*x",
    };
    for (const std::u16string& pattern : engine) {
        // A few of these the engine refuses; the validator refuses them too.
        bool compiles = true;
        try {
            EngineMatches(pattern, u"");
        } catch (const std::runtime_error&) {
            compiles = false;
        }
        if (!compiles) {
            EXPECT_THROW(StringValidator{pattern}, int) << Narrow(pattern);
            continue;
        }
        StringValidator validator(pattern);
        EXPECT_FALSE(validator.MatchesWithoutEngine()) << Narrow(pattern);
        for (const std::u16string& text : ProbeTexts())
            EXPECT_EQ(validator.IsValid(text), EngineMatches(pattern, text))
                << Narrow(pattern) << " on " << Narrow(text);
    }
}

// Sets the program's global locale for one scope, then puts back the
// classic one.
class GlobalLocale {
public:
    explicit GlobalLocale(const std::locale& locale) { std::locale::global(locale); }
    ~GlobalLocale() { std::locale::global(std::locale::classic()); }
};

// A collation that sorts "x" between "a" and "c": under it a range from
// "a" to "c" may hold "x".
class XBetweenAAndC : public std::collate<wchar_t> {
protected:
    string_type do_transform(const wchar_t* low, const wchar_t* high) const override {
        string_type out;
        for (const wchar_t* p = low; p != high; ++p)
            out.push_back(*p == L'x' ? L'b' : *p == L'b' ? L'x' : *p);
        return out;
    }
};

// A pattern compiled under any locale other than C/POSIX answers through the
// engine, whose ranges then follow that locale.
TEST(StringValidator, OtherLocalesLeaveSimplePatternsToTheEngine) {
    const std::vector<std::u16string> patterns = {u"[a-c]+", u"-?[0-9]+", u"[^a-c]"};
    auto check = [&](const char* where) {
        for (const std::u16string& pattern : patterns) {
            StringValidator validator(pattern);
            EXPECT_FALSE(validator.MatchesWithoutEngine()) << where << " " << Narrow(pattern);
            for (const std::u16string& text : ProbeTexts())
                EXPECT_EQ(validator.IsValid(text), EngineMatches(pattern, text))
                    << where << " " << Narrow(pattern) << " on " << Narrow(text);
        }
    };
    {
        GlobalLocale custom(std::locale(std::locale::classic(), new XBetweenAAndC));
        check("custom collation");
    }
    bool haveUtf8 = true;
    std::locale utf8;
    try {
        utf8 = std::locale("C.UTF-8");
    } catch (const std::runtime_error&) {
        haveUtf8 = false;
    }
    if (haveUtf8) {
        GlobalLocale named(utf8);
        check("C.UTF-8");
    }
    {
        // The C library's locale alone counts too.
        const std::string saved = std::setlocale(LC_COLLATE, nullptr);
        if (std::setlocale(LC_COLLATE, "C.UTF-8")) {
            check("LC_COLLATE C.UTF-8");
            std::setlocale(LC_COLLATE, saved.c_str());
        }
    }
    // Back under the classic locale the automaton answers again.
    StringValidator validator(u"[a-c]+");
    EXPECT_TRUE(validator.MatchesWithoutEngine());
}

// Validators of one pattern share its compiled form: each answers alike
// whichever of them goes first, and one made after all are gone compiles
// it again.
TEST(StringValidator, ValidatorsOfOnePatternAnswerAloneAndTogether) {
    const std::u16string pattern = u"(A|B)[0-9]{2}x?";
    auto answers = [](const StringValidator& v) {
        std::string out;
        for (const char16_t* text : {u"A12", u"B99x", u"C12", u"A1", u"A12xx", u""})
            out += v.Matches(text) ? '1' : '0';
        return out;
    };
    auto first = std::make_unique<StringValidator>(pattern);
    auto second = std::make_unique<StringValidator>(pattern);
    EXPECT_EQ(answers(*first), "110000");
    EXPECT_EQ(answers(*second), "110000");
    first.reset();
    EXPECT_EQ(answers(*second), "110000");
    second.reset();
    StringValidator third(pattern);
    EXPECT_EQ(answers(third), "110000");
    // Under a locale of its own a pattern answers as the engine compiling
    // it there does, before and after.
    StringValidator classic(u"[a-c]+");
    {
        GlobalLocale custom(std::locale(std::locale::classic(), new XBetweenAAndC));
        StringValidator underCustom(u"[a-c]+");
        for (const char16_t* text : {u"x", u"b", u"abc", u"d"})
            EXPECT_EQ(underCustom.IsValid(text), EngineMatches(u"[a-c]+", text)) << Narrow(text);
    }
    EXPECT_FALSE(classic.IsValid(u"x"));
    EXPECT_TRUE(classic.IsValid(u"abc"));
    // A pattern that does not compile fails every time.
    for (int round = 0; round < 2; ++round)
        EXPECT_THROW(StringValidator(u"(A|B"), int);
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

// "(?ordered-range)" refuses a range of two dates whose first is after its
// second; the rest of the pattern decides every other value. Without the
// name the same texts match.
TEST(StringValidator, OrderedRangeRefusesReversedDates) {
    const StringValidator ordered(u"(?ordered-range)[0-9]{8}(-[0-9]{8})?");
    const StringValidator plain(u"[0-9]{8}(-[0-9]{8})?");
    const struct {
        const char16_t* text;
        bool ordered;
        bool plain;
    } cases[] = {
        {u"19960901-19960930", true, true},   {u"19960930-19960930", true, true},
        {u"19960930-19960901", false, true},  {u"20000101-19991231", false, true},
        {u"19961001-19960930", false, true},  {u"19960930", true, true},
        {u"1996093-019960901", false, false}, {u"x", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        EXPECT_EQ(ordered.Matches(c.text), c.ordered);
        EXPECT_EQ(plain.Matches(c.text), c.plain);
    }
    EXPECT_EQ(ordered.Pattern(), u"(?ordered-range)[0-9]{8}(-[0-9]{8})?");
    EXPECT_THROW(StringValidator(u"(?unknown)[0-9]"), int);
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
