/*
 * Checks the narrow and UTF-16 string classes and the free text helpers at their edges: null
 * against empty text, clamped lengths, sign extension and delimiter limits. The string tests
 * follow one object through construction, copying, clearing and substrings, where a null Text()
 * marks a cleared object and an empty one keeps a terminated buffer. The helper tests run on
 * prefilled buffers, strings or lists, so that leftover or overwritten content shows. Each test
 * builds its own objects, so they can run in any order.
 */
#include "msglib/text/CharString.h"
#include "msglib/text/Exceptions.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

using namespace msglib;

TEST(CharStringRecord, NullWithZeroLengthIsAnAllocatedEmptyTextUntilCleared) {
    CharString s(nullptr, 0);
    ASSERT_NE(s.Text(), nullptr);
    EXPECT_EQ(s.Text()[0], '\0');
    EXPECT_EQ(s.Length(), 0);
    s.Clear();
    EXPECT_EQ(s.Text(), nullptr);
    EXPECT_EQ(s.Length(), 0);
    EXPECT_TRUE(s.View().empty());
}

TEST(CharStringRecord, CopiesOnlyTheGivenLengthAndTerminates) {
    CharString s("ABCDEF", 3);
    EXPECT_EQ(s.Length(), 3);
    EXPECT_STREQ(s.Text(), "ABC");
    CharString copy = s;
    // Comparing the pointers proves the copy has its own buffer; the text comparison alone would
    // also pass if both shared one.
    EXPECT_NE(copy.Text(), s.Text());
    EXPECT_STREQ(copy.Text(), "ABC");
}

TEST(CharStringRecord, SubstringTakesTheRestForMinusOneOrOverlongLengths) {
    CharString s("SEG/FIELD", 9);
    EXPECT_EQ(s.Substring(4, -1), "FIELD");
    EXPECT_EQ(s.Substring(4, 100), "FIELD");
    EXPECT_EQ(s.Substring(0, 3), "SEG");
    // A start equal to the length is valid and gives an empty text; one past it throws.
    EXPECT_EQ(s.Substring(9, -1), "");
    EXPECT_THROW(s.Substring(10, 1), BadParameter);
    EXPECT_THROW(s.Substring(-1, 1), BadParameter);
}

TEST(CharStringRecord, EqualsIsExactAndNeedsTheTextToEnd) {
    CharString s("ISA", 3);
    EXPECT_TRUE(s.Equals("ISA"));
    EXPECT_FALSE(s.Equals("isa"));
    // A longer and a shorter argument are both needed: a comparison stopping at either text's end
    // would accept one of them.
    EXPECT_FALSE(s.Equals("ISA1"));
    EXPECT_FALSE(s.Equals("IS"));
    EXPECT_FALSE(s.Equals(nullptr));
    EXPECT_TRUE(CharString().Equals(""));
}

TEST(WCharStringRecord, ConstructionAssignmentAndSubstring) {
    WCharString empty;
    ASSERT_NE(empty.Text(), nullptr);
    EXPECT_EQ(empty.Length(), 0);

    WCharString w(u"segment");
    EXPECT_EQ(w.Length(), 7);
    WCharString tail = w.Substring(7, -1);
    EXPECT_EQ(tail.Length(), 0);
    ASSERT_NE(tail.Text(), nullptr);
    EXPECT_EQ(tail.Text()[0], u'\0');
    EXPECT_EQ(w.Substring(3, 3).ToWString(), u"men");
    EXPECT_EQ(w.Substring(3, 99).ToWString(), u"ment");
    EXPECT_THROW(w.Substring(8, 1), BadParameter);

    w = std::u16string(u"x\u20ACy");
    EXPECT_EQ(w.Length(), 3);
    EXPECT_EQ(w.ToWString(), u"x\u20ACy");
    w = std::u16string();
    ASSERT_NE(w.Text(), nullptr);
    EXPECT_EQ(w.Length(), 0);

    WCharString cleared(u"abc");
    cleared.Clear();
    EXPECT_EQ(cleared.Text(), nullptr);
    WCharString copy = cleared; // copying a cleared record keeps it cleared
    EXPECT_EQ(copy.Text(), nullptr);
}

TEST(TextHelpers, CopyStopsAtNulOrCountAndWritesNoTerminator) {
    char out[8] = "xxxxxxx";
    const char* src = "abc";
    EXPECT_EQ(CopyText(out, src, -1), src + 3);
    // The fourth character is still the filler x, so no terminator was written; callers must add
    // their own.
    EXPECT_EQ(std::string(out, 4), "abcx");
    char out2[8] = "xxxxxxx";
    EXPECT_EQ(CopyText(out2, src, 2), src + 2);
    EXPECT_EQ(std::string(out2, 3), "abx");
    char16_t wout[4] = {u'z', u'z', u'z', u'z'};
    const char16_t* wsrc = u"hi";
    EXPECT_EQ(CopyWideText(wout, wsrc, 5), wsrc + 2);
    EXPECT_EQ(std::u16string(wout, 3), u"hiz");
}

TEST(TextHelpers, WidenTakesBytesAsSignedAndNarrowKeepsTheLowByte) {
    WCharString w(u"old");
    // The literal is split because a hex escape takes every hex digit after it, and B is one. Byte
    // E9 is negative as a signed char, so it widens to FFE9 rather than 00E9.
    WidenInto("A\xE9"
              "B",
              w, -1);
    EXPECT_EQ(w.ToWString(), std::u16string(u"A\uFFE9B"));
    WidenInto("\x80\x7F\xFF", w, 2);
    EXPECT_EQ(w.ToWString(), std::u16string(u"\uFF80\u007F"));

    CharString n("old", 3);
    NarrowInto(u"\u20AC\u0041", n, -1);
    EXPECT_EQ(n.Length(), 2);
    EXPECT_EQ(std::string(n.View()), "\xAC"
                                     "A");
    NarrowInto(u"abc", n, 1);
    EXPECT_STREQ(n.Text(), "a");
}

TEST(TextHelpers, SplitAtAnyFollowsTheMaximumAndTrailingDelimiterRules) {
    // The last part allowed takes the rest unsplit: with maximum 2, "a,,b," gives "a" and ",b,".
    // Below the limit a trailing delimiter adds no empty part, so "," gives one part, not two.
    // Maximum 0 acts like 1.
    struct Case {
        std::u16string text;
        int32_t maximum;
        std::vector<std::u16string> parts;
    } cases[] = {
        {u"a,,b,", 10, {u"a", u"", u"b"}},
        {u"a,,b,", 2, {u"a", u",b,"}},
        {u"", 10, {}},
        {u"a,b", 1, {u"a,b"}},
        {u"a,b", 0, {u"a,b"}},
        {u",", 10, {u""}},
        {u"a;b,c", 10, {u"a", u"b", u"c"}},
    };
    for (const auto& c : cases) {
        // The entry already in the list shows that parts are appended, so the comparison starts
        // after it.
        std::list<std::u16string> out{u"kept"};
        SplitAtAny(c.text, u",;", out, c.maximum);
        std::vector<std::u16string> got(std::next(out.begin()), out.end());
        EXPECT_EQ(got, c.parts) << int(c.text.size()) << " max " << c.maximum;
        EXPECT_EQ(out.front(), u"kept");
    }
}

TEST(TextHelpers, MatchesPathTailNeedsASlashBeforeTheTail) {
    CharString name("B/C", 3);
    EXPECT_TRUE(MatchesPathTail(name, "B/C"));
    EXPECT_TRUE(MatchesPathTail(name, "A/B/C"));
    // Unlike Equals, the match ignores the case of letters.
    EXPECT_TRUE(MatchesPathTail(name, "x/b/c"));
    EXPECT_FALSE(MatchesPathTail(name, "AB/C"));
    EXPECT_FALSE(MatchesPathTail(name, "C")); // name longer than the path
    EXPECT_FALSE(MatchesPathTail(name, ""));
    EXPECT_FALSE(MatchesPathTail(CharString(), "A/B"));
}

TEST(TextHelpers, ParentKeyword) {
    EXPECT_TRUE(ParentKeyword().Equals("(parent)"));
    EXPECT_EQ(ParentKeyword().Length(), 8);
}
