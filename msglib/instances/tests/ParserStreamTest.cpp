#include "msglib/instances/ParserStream.h"
#include "msglib/defs/SeparatorTrieNode.h"
#include "msglib/instances/TokenToSeparator.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace msglib {
namespace {

TEST(InstancesParserStream, EmptyTextIsAtItsEndAtOnce) {
    StringParserStream in(u"", StringParserStream::kUpToNul);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(in.Peek(5), u"");
    SeparatorTrieNode root;
    std::u16string out = u"x";
    in.ReadToken(&root, out, 0, 0);
    EXPECT_EQ(out, u"x");
    const std::u16string empty;
    StringParserStream fromString(empty);
    EXPECT_TRUE(fromString.AtEnd());
    EXPECT_TRUE(fromString.Consume(u""));
    EXPECT_TRUE(fromString.LookingAt(u""));
}

TEST(InstancesParserStream, LengthUpToNulOrGiven) {
    const char16_t text[] = u"ABC\0DEF";
    StringParserStream toNul(text, StringParserStream::kUpToNul);
    EXPECT_EQ(toNul.ReadRest(), u"ABC");
    StringParserStream counted(text, 7);
    EXPECT_EQ(counted.ReadRest(), std::u16string(u"ABC\0DEF", 7));
    EXPECT_TRUE(counted.AtEnd());
}

TEST(InstancesParserStream, PeekAndReadTakeWhatRemains) {
    const std::u16string text = u"XYAB";
    StringParserStream in(text);
    EXPECT_EQ(in.Read(2), u"XY");
    EXPECT_EQ(in.Peek(3), u"AB");
    EXPECT_EQ(in.GetRemaining(), 2u);
    EXPECT_EQ(in.Read(3), u"AB");
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(in.Read(1), u"");
}

TEST(InstancesParserStream, ConsumeComparesExactlyAndConsumesOnlyOnMatch) {
    const std::u16string text = u"abc";
    StringParserStream in(text);
    EXPECT_FALSE(in.Consume(u"ABC"));  // no case folding
    EXPECT_FALSE(in.Consume(u"abcd")); // longer than what remains
    EXPECT_TRUE(in.LookingAt(u"ab"));
    EXPECT_EQ(in.GetRemaining(), 3u);
    EXPECT_TRUE(in.ConsumeText(WCharString(u"ab")));
    EXPECT_EQ(*in.GetCurrent(), u'c');
}

TEST(InstancesParserStream, ConsumeEitherTriesTheLongerFirst) {
    const std::u16string abc = u"ABC", ac = u"AC";
    StringParserStream first(abc);
    EXPECT_TRUE(first.ConsumeEither(u"AB", u"A"));
    EXPECT_EQ(first.GetRemaining(), 1u);
    StringParserStream second(ac);
    EXPECT_TRUE(second.ConsumeEither(u"AB", u"A"));
    EXPECT_EQ(second.GetRemaining(), 1u);
    // Equal lengths: the second text first.
    const std::u16string xy = u"XY";
    StringParserStream equal(xy);
    EXPECT_TRUE(equal.ConsumeEither(u"X", u"X"));
    EXPECT_FALSE(equal.ConsumeEither(u"Q", u"R"));
    EXPECT_EQ(equal.GetRemaining(), 1u);
}

TEST(InstancesParserStream, SavedPositionReadsTheSameCharactersAgain) {
    const std::u16string text = u"ABCDEFG";
    StringParserStream in(text);
    in.Read(1);
    std::unique_ptr<ParserPosition> saved(in.SavePosition());
    std::u16string first = in.Read(1);
    first += in.Read(2);
    first += in.Read(1);
    in.RestorePosition(saved.get());
    EXPECT_EQ(in.Read(4), first);
    in.RestorePosition(saved.get()); // the holder stays usable
    EXPECT_EQ(in.ReadRest(), u"BCDEFG");
}

TEST(InstancesParserStream, ReadRestCopyIsTerminatedAndOwned) {
    const std::u16string text = u"HELLO";
    StringParserStream in(text);
    in.Read(2);
    std::unique_ptr<char16_t[]> copy(in.ReadRestCopy());
    EXPECT_EQ(std::u16string(copy.get()), u"LLO");
    EXPECT_TRUE(in.AtEnd());
}

// A trie built the way the separator list builds one: separators, escape
// sequences and the root's limit.
struct TrieShape {
    struct Seq {
        std::u16string text;
        int32_t kind;
        int32_t priority;
        std::optional<std::u16string> replacement;
    };
    std::vector<Seq> sequences;
    int32_t limit = 0;
    bool markCrlf = false;
};

std::unique_ptr<SeparatorTrieNode> BuildTrie(const TrieShape& shape) {
    auto root = std::make_unique<SeparatorTrieNode>(u'\0', 0);
    for (const auto& s : shape.sequences) {
        std::optional<std::u16string_view> r;
        if (s.replacement) r = *s.replacement;
        root->Insert(s.text, s.kind, s.priority, r);
    }
    root->priority = shape.limit;
    root->firstCharactersStale = true;
    if (shape.markCrlf) root->FindChild(u'\r')->FindChild(u'\n')->marker = true;
    return root;
}

// The narrow stream over bytes reads what a stream over the text they stand
// for in Windows-1252 reads: every operation, with bytes above 0x7F (the
// euro sign at 0x80, 0x81 that names no character, e acute at 0xE9) and NUL.
TEST(InstancesParserStream, NarrowStreamReadsAsTheWidenedText) {
    const std::string bytes("A\x80\xE9*\x81\0B\xE9\x80~C", 12);
    const std::u16string wide = platform::text::Cp1252ToUtf16(bytes);
    ASSERT_EQ(wide, std::u16string(u"A\u20AC\u00E9*\u0081\0B\u00E9\u20AC~C", 12));
    const struct {
        const char* what;
        std::function<std::u16string(ParserStream&)> read;
    } cases[] = {
        {"peek and read",
         [](ParserStream& in) { return in.Peek(3) + u"|" + in.Read(2) + u"|" + in.Read(20); }},
        {"looking at and consuming above 0x7F",
         [](ParserStream& in) {
             std::u16string r;
             r += in.LookingAt(u"A\u20AC") ? u"1" : u"0";
             r += in.LookingAt(u"A\u0080") ? u"1" : u"0";
             r += in.Consume(u"A\u20AC\u00E9") ? u"1" : u"0";
             r += in.Consume(u"+") ? u"1" : u"0";
             r += in.ConsumeEither(u"*", u"*\u0081") ? u"1" : u"0";
             r += in.ConsumeText(WCharString(std::u16string(1, u'\0'))) ? u"1" : u"0";
             r += in.LookingAt(u"B\u00E9\u20AC~C!") ? u"1" : u"0";
             return r + u"|" + in.ReadRest();
         }},
        {"a saved position",
         [](ParserStream& in) {
             in.Read(2);
             std::unique_ptr<ParserPosition> saved(in.SavePosition());
             const ParserPosition here = in.Position();
             std::u16string r = in.Read(4);
             in.RestorePosition(saved.get());
             r += u"|" + in.Read(1);
             in.RestorePosition(&here);
             return r + u"|" + in.Read(2) + (in.KnownRemaining() == 8u ? u"|8" : u"|?");
         }},
        {"the rest copied",
         [](ParserStream& in) {
             in.Read(6);
             std::unique_ptr<char16_t[]> copy(in.ReadRestCopy());
             return std::u16string(copy.get()) + (in.AtEnd() ? u"|end" : u"|more");
         }},
        {"the next character in hand",
         [](ParserStream& in) {
             std::u16string r(1, in.NextInHand().value_or(u'?'));
             in.Read(1);
             r += in.NextInHand().value_or(u'?');
             in.Read(20);
             return r + (in.NextInHand() ? u"|more" : u"|end");
         }},
        {"tokens, the separator left unread",
         [](ParserStream& in) {
             auto root = BuildTrie(TrieShape{{{u"*", 0, 0, {}}, {u"~", 0, 0, {}}}, 0, false});
             std::u16string r;
             in.ReadToken(root.get(), r, 0, 0);
             r += u"|";
             in.Read(1);
             in.ReadToken(root.get(), r, 0, 0);
             return r + u"|" + in.ReadRest();
         }},
    };
    for (const auto& c : cases) {
        StringParserStream wideIn(wide);
        NarrowParserStream narrowIn(bytes.data(), uint32_t(bytes.size()));
        EXPECT_EQ(c.read(narrowIn), c.read(wideIn)) << c.what;
    }
    EXPECT_EQ(NarrowParserStream::Widen('\x9F'), u'\u0178');
    NarrowParserStream none(nullptr, 5);
    EXPECT_TRUE(none.AtEnd());
    EXPECT_FALSE(none.NextInHand());
}

// A stream that does not hold its text in memory cannot tell what comes next
// without reading it.
TEST(InstancesParserStream, NoCharacterInHandWithoutTheTextInMemory) {
    struct Hidden : StringParserStream {
        using StringParserStream::StringParserStream;
        std::optional<std::u16string_view> RestInMemory() override { return std::nullopt; }
    };
    const std::u16string text = u"AB";
    Hidden in(text);
    EXPECT_FALSE(in.NextInHand());
    StringParserStream shown(text);
    EXPECT_EQ(shown.NextInHand(), u'A');
}

struct ReadTokenCase {
    const char* name;
    TrieShape trie;
    std::u16string text;
    int32_t maxLength;
    int32_t flags;
    std::u16string token;
    std::u16string rest;
};

class InstancesReadToken : public ::testing::TestWithParam<ReadTokenCase> {};

// The text's Windows-1252 bytes; nothing where the text has no such form.
std::optional<std::string> Cp1252BytesOf(std::u16string_view text) {
    std::string bytes;
    for (char16_t ch : text) {
        const std::optional<unsigned char> b = platform::text::CodePointToCp1252(ch);
        if (!b) return std::nullopt;
        bytes.push_back(char(*b));
    }
    return bytes;
}

TEST_P(InstancesReadToken, SplitsAsTheTrieSays) {
    const ReadTokenCase& c = GetParam();
    auto root = BuildTrie(c.trie);
    StringParserStream in(c.text);
    std::u16string out;
    in.ReadToken(root.get(), out, c.maxLength, c.flags);
    EXPECT_EQ(out, c.token);
    EXPECT_EQ(in.ReadRest(), c.rest);
}

// The same read over the text's Windows-1252 bytes, where it has them.
TEST_P(InstancesReadToken, SplitsTheSameOverBytes) {
    const ReadTokenCase& c = GetParam();
    const std::optional<std::string> narrow = Cp1252BytesOf(c.text);
    if (!narrow) return;
    const std::string& bytes = *narrow;
    auto root = BuildTrie(c.trie);
    NarrowParserStream in(bytes.data(), uint32_t(bytes.size()));
    std::u16string out;
    in.ReadToken(root.get(), out, c.maxLength, c.flags);
    EXPECT_EQ(out, c.token);
    EXPECT_EQ(in.ReadRest(), c.rest);
}

// The read that gives the token as its bytes: the same token, and the
// bytes exactly where nothing in the token was replaced; the token made
// as ReadToken makes it otherwise.
TEST_P(InstancesReadToken, GivesTheTokensBytesWhereItIsThem) {
    const ReadTokenCase& c = GetParam();
    const std::optional<std::string> narrow = Cp1252BytesOf(c.text);
    if (!narrow) return;
    const std::string& bytes = *narrow;
    auto root = BuildTrie(c.trie);
    NarrowParserStream in(bytes.data(), uint32_t(bytes.size()));
    std::u16string out = u"kept";
    const std::optional<std::string_view> read =
        in.ReadTokenBytes(root.get(), out, c.maxLength, c.flags);
    const bool replaced = (c.flags & 0xFF) != 0 && c.token.size() + c.rest.size() != c.text.size();
    if (read) {
        EXPECT_FALSE(replaced);
        EXPECT_EQ(out, u"kept");
        EXPECT_EQ(read->data(), bytes.data());
        EXPECT_EQ(platform::text::Cp1252ToUtf16(std::string(*read)), c.token);
    } else {
        EXPECT_TRUE(replaced);
        EXPECT_EQ(out, u"kept" + c.token);
    }
    EXPECT_EQ(in.ReadRest(), c.rest);
}

// The token read together with the separator after it: where it gives the
// token, it is what ReadTokenBytes then TakeSeparatorFirst give, with the
// stream where they leave it; where it gives nothing, it has read nothing.
// Asked for the character the token read stops at and for "*".
TEST_P(InstancesReadToken, ReadsToItsSeparatorAsTheTokenThenTheSeparator) {
    const ReadTokenCase& c = GetParam();
    if (c.maxLength != 0) return;
    const std::optional<std::string> narrow = Cp1252BytesOf(c.text);
    if (!narrow) return;
    const std::string& bytes = *narrow;
    std::vector<char16_t> separators{u'*'};
    if (!c.rest.empty()) separators.push_back(c.rest[0]);
    for (const char16_t separator : separators) {
        auto root = BuildTrie(c.trie);
        NarrowParserStream together(bytes.data(), uint32_t(bytes.size()));
        const std::optional<std::string_view> read =
            ReadTokenToSeparator(together, root.get(), separator);
        if (!read) {
            EXPECT_EQ(together.GetCurrent(), bytes.data()) << c.name;
            continue;
        }
        NarrowParserStream apart(bytes.data(), uint32_t(bytes.size()));
        std::u16string out;
        const std::optional<std::string_view> token =
            apart.ReadTokenBytes(root.get(), out, 0, c.flags);
        ASSERT_TRUE(token) << c.name;
        EXPECT_EQ(read->data(), token->data()) << c.name;
        EXPECT_EQ(read->size(), token->size()) << c.name;
        EXPECT_TRUE(apart.TakeSeparatorFirst(root.get(), separator)) << c.name;
        EXPECT_EQ(together.GetCurrent(), apart.GetCurrent()) << c.name;
    }
}

TEST(InstancesParserStream, ReadsToASeparatorOnlyWhereItEndsTheTokenAndIsTakenByItself) {
    auto root =
        BuildTrie(TrieShape{{{u"*", 0, 0, {}}, {u"~", 0, 0, {}}, {u"?*", 1, 0, u"*"}}, 0, false});
    struct Case {
        const char* text;
        std::optional<std::string> token;
        const char* rest;
    };
    for (const Case& c : std::vector<Case>{
             {"AB*CD~", "AB", "CD~"},
             {"*CD~", "", "CD~"},
             {"\xe9\x80*CD", "\xe9\x80", "CD"},
             // Another separator, an escape or the end first: nothing read.
             {"AB~CD*E", std::nullopt, "AB~CD*E"},
             {"A?*B*CD", std::nullopt, "A?*B*CD"},
             {"ABCD", std::nullopt, "ABCD"},
             // As much input as the trie's longest sequence left at the
             // separator: it is not taken by itself there.
             {"AB*C", std::nullopt, "AB*C"},
             {"AB*CD", "AB", "CD"},
         }) {
        const std::string bytes = c.text;
        NarrowParserStream in(bytes.data(), uint32_t(bytes.size()));
        const std::optional<std::string_view> read = ReadTokenToSeparator(in, root.get(), u'*');
        ASSERT_EQ(read.has_value(), c.token.has_value()) << c.text;
        if (read) {
            EXPECT_EQ(std::string(*read), *c.token) << c.text;
        }
        EXPECT_EQ(std::string(in.GetCurrent(), in.Remaining()), c.rest) << c.text;
    }
}

const TrieShape kStar{{{u"*", 0, 0, {}}}, 0, false};
const TrieShape kTwoChar{{{u"*~", 0, 0, {}}}, 0, false};
// EDIFACT-like: "+" separates, "?+" stands for a plus inside data.
const TrieShape kRelease{{{u"+", 0, 1, {}}, {u"?+", 1, 1, u"+"}}, 1, false};
// No fall-back: "*" is a separator, but "*~~" passes through it.
const TrieShape kLonger{{{u"*", 0, 0, {}}, {u"*~~", 0, 0, {}}}, 0, false};
// X12-like: "~" ends segments, a line break stands in for it.
const TrieShape kCrlf{{{u"~", 0, 3, {}}, {u"\r\n", 1, 3, u"~"}}, 3, true};
// The line break stands for a separator that does not end tokens here.
const TrieShape kCrlfInactive{{{u"\r\n", 1, 3, u"~"}}, 3, true};
// Separators past one byte, beside one-byte ones: U+2022 separates, and
// "\u0100\u0101" is a two-character separator whose first character shares
// its low byte with none of the others.
const TrieShape kWide{
    {{u"\u2022", 0, 0, {}}, {u"\u0100\u0101", 0, 0, {}}, {u":", 0, 0, {}}}, 0, false};
// Every character of one 64-character stretch of the first byte separates
// ("@" and "\x7f" at its two ends).
const TrieShape kStretch{{{u"@", 0, 0, {}}, {u"\x7f", 0, 0, {}}}, 0, false};

INSTANTIATE_TEST_SUITE_P(
    Table, InstancesReadToken,
    ::testing::Values(
        ReadTokenCase{"Separator", kStar, u"AB*CD", 0, 0, u"AB", u"*CD"},
        ReadTokenCase{"SeparatorFirst", kStar, u"*CD", 0, 0, u"", u"*CD"},
        ReadTokenCase{"NoSeparator", kStar, u"ABCD", 0, 0, u"ABCD", u""},
        // What stands first decides at once only where it is a whole
        // separator that no longer sequence continues.
        ReadTokenCase{"SeparatorFirstInAWindowOfOne", kStar, u"*CD", 1, 0, u"", u"*CD"},
        ReadTokenCase{"InactiveSeparatorFirst", TrieShape{{{u"*", 0, 2, {}}}, 1, false}, u"*CD", 0,
                      0, u"*CD", u""},
        ReadTokenCase{"LongerSequenceBegunFirst", kLonger, u"*~B*", 0, 0, u"*~B", u"*"},
        ReadTokenCase{"LongerSequenceFirst", kLonger, u"*~~B", 0, 0, u"", u"*~~B"},
        ReadTokenCase{"EscapeFirst", kRelease, u"?+B+C", 0, 1, u"+B", u"+C"},
        ReadTokenCase{"SeparatorFirstBesideAnEscape", kRelease, u"+?+", 0, 1, u"", u"+?+"},
        ReadTokenCase{"CrlfFirst", kCrlf, u"\r\nCD", 0, 0, u"", u"\r\nCD"},

        ReadTokenCase{"WindowLimit", kStar, u"ABCD*", 2, 0, u"AB", u"CD*"},
        ReadTokenCase{"WindowLargerThanText", kStar, u"AB", 10, 0, u"AB", u""},
        ReadTokenCase{"InactiveSeparator", TrieShape{{{u"*", 0, 2, {}}}, 1, false}, u"AB*CD", 0, 0,
                      u"AB*CD", u""},
        ReadTokenCase{"ActiveAtTheLimit", TrieShape{{{u"*", 0, 2, {}}}, 2, false}, u"AB*CD", 0, 0,
                      u"AB", u"*CD"},
        ReadTokenCase{"PartialTwoCharSeparator", kTwoChar, u"AB*C*~D", 0, 0, u"AB*C", u"*~D"},
        ReadTokenCase{"SeparatorRunsPastWindow", kTwoChar, u"ABC*~D", 4, 0, u"ABC", u"*~D"},
        ReadTokenCase{"PrefixPastWindowIsNoSeparator", kTwoChar, u"ABC*D", 4, 0, u"ABC*", u"D"},
        ReadTokenCase{"EscapeReplaced", kRelease, u"A?+B+C", 0, 1, u"A+B", u"+C"},
        ReadTokenCase{"EscapeKept", kRelease, u"A?+B+C", 0, 0, u"A?+B", u"+C"},
        ReadTokenCase{"ReplaceFlagIsTheLowByte", kRelease, u"A?+B+C", 0, 0x100, u"A?+B", u"+C"},
        ReadTokenCase{"EscapeAtEnd", kRelease, u"AB?+", 0, 1, u"AB+", u""},
        ReadTokenCase{"NoFallBackToShorter", kLonger, u"A*~B", 0, 0, u"A*~B", u""},
        ReadTokenCase{"LongerSequenceComplete", kLonger, u"A*~~B", 0, 0, u"A", u"*~~B"},
        ReadTokenCase{"CrlfEndsTokenWhenItStandsForActiveSeparator", kCrlf, u"AB\r\nCD", 0, 0,
                      u"AB", u"\r\nCD"},
        ReadTokenCase{"CrlfEndsTokenWhenReplacing", kCrlf, u"AB\r\nCD", 0, 1, u"AB", u"\r\nCD"},
        ReadTokenCase{"CrlfIsEscapeWhenItsSeparatorIsNotActive", kCrlfInactive, u"AB\r\nCD", 0, 0,
                      u"AB\r\nCD", u""},
        ReadTokenCase{"CrlfReplacedWhenItsSeparatorIsNotActive", kCrlfInactive, u"AB\r\nCD", 0, 1,
                      u"AB~CD", u""},
        ReadTokenCase{"EmptyTrie", TrieShape{}, u"A*B", 0, 0, u"A*B", u""},
        // A character is a separator's first character only as a whole:
        // U+012A and U+102A share "*"'s low byte, U+00AA its low six bits.
        ReadTokenCase{"SameLowByteIsNoSeparator", kStar, u"A\u012a\u102a\u00aaB*C", 0, 0,
                      u"A\u012a\u102a\u00aaB", u"*C"},
        ReadTokenCase{"WideSeparator", kWide, u"AB\u2022CD", 0, 0, u"AB", u"\u2022CD"},
        ReadTokenCase{"WideTwoCharSeparator", kWide, u"A\u0100B\u0100\u0101C", 0, 0, u"A\u0100B",
                      u"\u0100\u0101C"},
        ReadTokenCase{"NarrowSeparatorBesideWideOnes", kWide, u"\u2023\"A:B", 0, 0, u"\u2023\"A",
                      u":B"},
        ReadTokenCase{"WideCharacterOfANarrowSeparatorsByte", kWide, u"A\u013a:B", 0, 0, u"A\u013a",
                      u":B"},
        ReadTokenCase{"LastOfAStretch", kStretch, u"AB\x7f@", 0, 0, u"AB", u"\x7f@"},
        ReadTokenCase{"FirstOfAStretch", kStretch, u"A?B@\x7f", 0, 0, u"A?B", u"@\x7f"},
        ReadTokenCase{"NeighboursOfAStretch", kStretch, u"?A\x80@", 0, 0, u"?A\x80", u"@"},
        // Bytes past 0x7F in the token: 0x80 to 0x9F stand for other
        // characters (0x80 for U+20AC), 0xA0 to 0xFF for their own.
        ReadTokenCase{"BytesPastAsciiInTheToken", kStar, u"\u20ac\u00a0\u00e9\u00ff*C", 0, 0,
                      u"\u20ac\u00a0\u00e9\u00ff", u"*C"},
        ReadTokenCase{"BytesPastAsciiBesideAReplacedEscape", kRelease, u"\u0152?+\u00fe+C", 0, 1,
                      u"\u0152+\u00fe", u"+C"},
        ReadTokenCase{"EscapeKeptIsTheTokensBytes", kRelease, u"\u00e9?+B+C", 0, 0, u"\u00e9?+B",
                      u"+C"}),
    [](const ::testing::TestParamInfo<ReadTokenCase>& info) {
        return std::string(info.param.name);
    });

// One root read again and again while its sequences and limit change, as a
// separator list's main trie is: each read sees the trie as it is then.
TEST(InstancesParserStream, ReadTokenFollowsTheTrieBetweenReads) {
    const std::u16string text = u"A+B*C:D";
    auto root = BuildTrie(TrieShape{{{u"*", 0, 5, {}}}, 2, false});
    auto read = [&] {
        StringParserStream in(text);
        std::u16string out;
        in.ReadToken(root.get(), out, 0, 0);
        return out;
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        std::u16string token;
    } steps[] = {
        {"a separator above the limit", [] {}, u"A+B*C:D"},
        {"the separator added again lower", [&] { root->AddSequence(u"*", 0, 1); }, u"A+B"},
        {"the limit lowered",
         [&] {
             root->priority = 0;
             root->firstCharactersStale = true;
         },
         u"A+B*C:D"},
        {"a new separator", [&] { root->AddSequence(u":", 0, 0); }, u"A+B*C"},
        {"another, first in the text", [&] { root->AddSequence(u"+", 0, 0); }, u"A"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(read(), step.token);
    }
}

TEST(InstancesParserStream, ReadTokenAppendsToOut) {
    auto root = BuildTrie(kStar);
    const std::u16string text = u"CD*";
    StringParserStream in(text);
    std::u16string out = u"AB";
    in.ReadToken(root.get(), out, 0, 0);
    EXPECT_EQ(out, u"ABCD");
}

// A trie whose every character starts a sequence that never completes:
// scanning still moves forward and ends.
TEST(InstancesParserStream, ReadTokenEndsOverTextOfUnfinishedSequences) {
    TrieShape shape;
    shape.sequences.push_back({u"aaaaaaaaab", 0, 0, {}});
    auto root = BuildTrie(shape);
    const std::u16string text(100000, u'a');
    StringParserStream in(text);
    std::u16string out;
    in.ReadToken(root.get(), out, 0, 0);
    EXPECT_EQ(out.size(), text.size());
    EXPECT_TRUE(in.AtEnd());
}

} // namespace
} // namespace msglib
