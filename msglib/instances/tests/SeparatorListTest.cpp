/*
 * Checks how a SeparatorList reads: which separators end a token while levels are entered and
 * left, how a reset, a copy or a changed slot shows in later reads, and how pattern checks are
 * answered. A SeparatorSetFixture holds the definitions, and NewList makes a list from them that
 * starts at segment level. Token and ReadToken stop in front of the separator that ends the text,
 * so a test consumes it before the next read. Tests that change a slot between token reads call
 * MarkTriesChanged in between. The pattern tests share the counter g_patternAsks and set it to
 * zero before counting.
 */
#include "testsupport/msglib/SeparatorFixture.h"

#include "msglib/defs/SeparatorTrieNode.h"
#include "msglib/instances/ParserStream.h"

#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msglib {
namespace {

using testsupport::msglib::kPosAfter;
using testsupport::msglib::kPosBetween;
using testsupport::msglib::SeparatorSetFixture;
using testsupport::msglib::Token;

// Reads `text` as a segment of fields (kind 5) with components (kind
// `componentKind`) into "field|field" with components joined by ",", the way
// a segment and a composite parser push and pop their levels.
std::u16string ReadSegment(SeparatorList& list, ParserStream& in, int32_t componentKind) {
    std::u16string result;
    // The field level stands for the whole segment, so the field and segment separators end tokens
    // even while a component level is on top of it.
    list.PushLevel(v3SepField1, false);
    const std::u16string& field = list.GetSeparatorSlot(v3SepField1);
    const std::u16string& component = list.GetSeparatorSlot(componentKind);
    do {
        if (!result.empty() || in.LookingAt(field)) result += u'|';
        // The component level is entered afresh for each field and left before the field separator
        // is consumed, so the levels stay balanced however many fields come.
        list.PushLevel(componentKind, false);
        std::u16string value = Token(list, in, 1);
        // A token also stops at the field or segment separator here; Consume(component) then fails
        // and the field is complete.
        while (in.Consume(component))
            value += u',' + Token(list, in, 1);
        list.PopLevel();
        result += value;
    } while (in.Consume(field));
    // Back at segment level with the segment separator still unread; the caller has to consume it
    // before reading the next segment.
    list.PopLevel();
    return result;
}

// One message format with its input and expected reading. The fixture is borrowed, so it must
// outlive the Shape; segments holds one expected text per segment, in input order.
struct Shape {
    const char* name;
    SeparatorSetFixture* fixture;
    int32_t componentKind;
    std::u16string text;
    std::u16string segmentSeparator;
    std::vector<std::u16string> segments;
};

TEST(InstancesSeparatorList, X12EdifactAndHl7ShapesSplitThroughLevels) {
    SeparatorSetFixture x12;
    x12.Fixed(v3SepSegment, "~", kPosAfter)
        .Fixed(v3SepField1, "*")
        .Fixed(v3SepField2, ":")
        .Fixed(v3SepRepeat, "^");
    SeparatorSetFixture edifact;
    edifact.Fixed(v3SepSegment, "'", kPosAfter)
        .Fixed(v3SepField1, "+", kPosBetween, "?+")
        .Fixed(v3SepField2, ":", kPosBetween, "?:")
        .Fixed(v3SepUser1, "?", kPosBetween, "??");
    SeparatorSetFixture hl7;
    hl7.Fixed(v3SepSegment, "\r", kPosAfter)
        .Fixed(v3SepField1, "|")
        .Fixed(v3SepField2, "^")
        .Fixed(v3SepField3, "&")
        .Fixed(v3SepRepeat, "~");

    const std::vector<Shape> shapes = {
        {"X12",
         &x12,
         v3SepField2,
         u"ST*850*0001~BEG*00*SA*A:B:C~",
         u"~",
         {u"ST|850|0001", u"BEG|00|SA|A,B,C"}},
        {"EDIFACT",
         &edifact,
         v3SepField2,
         u"UNH+1+ORDERS:D:96A'FTX+AAI+++A?+B?:C??D'",
         u"'",
         {u"UNH|1|ORDERS,D,96A", u"FTX|AAI|||A+B:C?D"}},
        {"HL7",
         &hl7,
         v3SepField2,
         u"MSH|A^B&C|D\rPID|1||X^Y\r",
         u"\r",
         {u"MSH|A,B&C|D", u"PID|1||X,Y"}},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        auto list = shape.fixture->NewList();
        StringParserStream in(shape.text);
        for (const std::u16string& expected : shape.segments) {
            EXPECT_EQ(ReadSegment(*list, in, shape.componentKind), expected);
            EXPECT_TRUE(in.Consume(shape.segmentSeparator));
        }
        // Both sides must be used up: no input left over, and no level standing beyond the three a
        // new list starts with.
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(list->Levels(), (std::vector<int32_t>{v3SepMessage, v3SepGroup, v3SepSegment}));
    }
}

TEST(InstancesSeparatorList, HigherLevelsEndTokensAndLeftLevelsAreSilenced) {
    SeparatorSetFixture x12;
    x12.Fixed(v3SepSegment, "~", kPosAfter).Fixed(v3SepField1, "*").Fixed(v3SepField2, ":");
    auto list = x12.NewList();
    const std::u16string text = u"A*B:C~D:E*F~";
    StringParserStream in(text);
    // Only the segment separator is active at segment level.
    EXPECT_EQ(Token(*list, in), u"A*B:C");
    in.Consume(u"~");
    list->PushLevel(v3SepField1, false);
    list->PushLevel(v3SepField2, false);
    EXPECT_EQ(Token(*list, in), u"D");
    in.Consume(u":");
    EXPECT_EQ(Token(*list, in), u"E"); // the outer field separator ends it too
    // PopLevel returns the level that is current afterwards, not the one that was left.
    EXPECT_EQ(list->PopLevel(), v3SepField1);
    in.Consume(u"*");
    EXPECT_EQ(Token(*list, in), u"F"); // the segment separator ends it
    EXPECT_EQ(list->PopLevel(), v3SepSegment);
    // With both levels left, "*" and ":" are text again. The levels belong to the list, so a new
    // stream goes on from the same state.
    const std::u16string again = u"G*H:I~";
    StringParserStream second(again);
    EXPECT_EQ(Token(*list, second), u"G*H:I");
}

// What a field left before its separator reads as a token of the main trie
// with escapes kept, over bytes as over UTF-16, whether the separator stands
// first (told without a token read), text comes first, or the input ends
// within the trie's longest sequence.
TEST(InstancesSeparatorList, LeftoverReadsAsAKeptToken) {
    SeparatorSetFixture x12;
    x12.Fixed(v3SepSegment, "~", kPosAfter).Fixed(v3SepField1, "*").Fixed(v3SepField2, ":");
    SeparatorSetFixture edifact;
    edifact.Fixed(v3SepSegment, "'", kPosAfter)
        .Fixed(v3SepField1, "+", kPosBetween, "?+")
        .Fixed(v3SepField2, ":", kPosBetween, "?:")
        .Fixed(v3SepUser1, "?", kPosBetween, "??");
    const struct {
        const char* what;
        SeparatorSetFixture* fixture;
        bool components; // the component level entered and left first
        std::string text;
        std::u16string leftover;
    } cases[] = {
        {"field separator first", &x12, false, "*B~", u""},
        {"segment separator first", &x12, false, "~ST*1", u""},
        {"text first", &x12, false, "AB*C~", u"AB"},
        {"a left level's separator is text", &x12, true, ":X*Y~", u":X"},
        {"separator as the last byte", &x12, false, "*", u""},
        {"nothing left", &x12, false, "", u""},
        {"escape kept", &edifact, false, "?+A+B'", u"?+A"},
        {"text up to the segment separator", &edifact, false, "?'A+", u"?"},
        {"separator after an escape", &edifact, false, "+??+'", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reads with a fresh list at field level, either as leftover or as a main-trie token with
        // escapes kept. Where the component level was entered and left first, its ":" has to read
        // as text again, so ":X*Y~" gives ":X".
        auto read = [&](ParserStream& in, bool leftover, std::u16string& out) {
            auto list = c.fixture->NewList();
            list->PushLevel(v3SepField1, false);
            if (c.components) {
                list->PushLevel(v3SepField2, false);
                list->PopLevel();
            }
            if (leftover)
                list->ReadLeftover(in, out);
            else
                list->ReadToken(in, out, 0, 0, false);
        };
        // Windows-1252 gives one character per byte, so a length counted in characters also fits
        // the byte stream when the rest is compared below.
        const std::u16string wide = platform::text::Cp1252ToUtf16(c.text);
        for (const bool narrow : {true, false}) {
            NarrowParserStream bytesIn(c.text.data(), uint32_t(c.text.size()));
            StringParserStream wideIn(wide);
            ParserStream& in = narrow ? static_cast<ParserStream&>(bytesIn) : wideIn;
            // Starting from "=" instead of an empty string shows that the read appends to the text
            // it is given.
            std::u16string left = u"=";
            read(in, true, left);
            EXPECT_EQ(left, u"=" + c.leftover) << (narrow ? "bytes" : "UTF-16");
            // The stream must stand right after the leftover with the separator unread: "AB*C~"
            // gives "AB" and has "*C~" as its rest.
            EXPECT_EQ(in.ReadRest(), wide.substr(c.leftover.size()));
            // ReadRest has used up the first stream, so the plain token read needs its own over
            // the same bytes.
            NarrowParserStream tokenIn(c.text.data(), uint32_t(c.text.size()));
            std::u16string token = u"=";
            read(tokenIn, false, token);
            EXPECT_EQ(token, left);
        }
    }
}

TEST(InstancesSeparatorList, ResetKeepsTheLimitAndTokenisesAsAfterOne) {
    SeparatorSetFixture x12;
    x12.Fixed(v3SepSegment, "~", kPosAfter).Fixed(v3SepField1, "*").Fixed(v3SepField2, ":");
    // Gives "A/B:C/": the first token ends at "*" inside the component level, the second runs past
    // ":" because that level was left. It pops what it pushed, so the list is back at segment
    // level afterwards.
    auto readAll = [](SeparatorList& list) {
        const std::u16string text = u"A*B:C~";
        StringParserStream in(text);
        std::u16string seen;
        list.PushLevel(v3SepField1, false);
        list.PushLevel(v3SepField2, false);
        seen += Token(list, in) + u"/";
        in.Consume(u"*");
        list.PopLevel();
        seen += Token(list, in) + u"/";
        list.PopLevel();
        return seen;
    };
    auto list = x12.NewList();
    const std::u16string afterOne = readAll(*list);
    const int32_t limitAfterOne = list->MainTrie()->priority;
    // A thousand is more than the 999 used for silencing, so a limit that crept up by one per
    // reset would pass it and bring silenced separators back to life.
    for (int i = 0; i < 1000; ++i)
        list->Reset(false, true);
    EXPECT_EQ(list->MainTrie()->priority, 3);
    EXPECT_EQ(limitAfterOne, 3);
    // Texts silenced with 999 before the resets must stay silent after them.
    EXPECT_EQ(readAll(*list), afterOne);
    list->Reset(false, true);
    const std::u16string text = u"X*Y:Z~";
    StringParserStream in(text);
    EXPECT_EQ(Token(*list, in), u"X*Y:Z");
}

TEST(InstancesSeparatorList, ResetRestoresLevelsAndCurrentLevel) {
    SeparatorSetFixture f;
    f.Fixed(v3SepSegment, "~", kPosAfter).Fixed(v3SepField1, "*");
    auto list = f.NewList();
    list->PushLevel(v3SepField1, true);
    // This level is entered without fixed width, yet LevelFixedWidth still answers true: the
    // setting of the field level beneath carries through v3SepNone.
    list->PushLevel(v3SepNone, false);
    EXPECT_EQ(list->CurrentLevel(), v3SepNone);
    EXPECT_TRUE(list->LevelFixedWidth());
    // The first argument becomes the explicitOnly setting; the second would reload the slots,
    // which this test leaves out.
    list->Reset(true, false);
    EXPECT_EQ(list->CurrentLevel(), v3SepSegment);
    EXPECT_EQ(list->Levels(), (std::vector<int32_t>{v3SepMessage, v3SepGroup, v3SepSegment}));
    EXPECT_FALSE(list->LevelFixedWidth());
    EXPECT_TRUE(list->explicitOnly());
}

TEST(InstancesSeparatorList, EscapesStayActiveAfterARebuildInsideAField) {
    SeparatorSetFixture f;
    // The segment separator has no escape text of its own; "?'" comes in through v3SepUser2, a
    // kind that stands at no level. The escape therefore has to work without its level being
    // entered.
    f.Fixed(v3SepSegment, "'", kPosAfter)
        .Fixed(v3SepField1, "+", kPosBetween, "?+")
        .Fixed(v3SepField2, ":", kPosBetween, "?:")
        .Fixed(v3SepUser1, "?", kPosBetween, "??")
        .Fixed(v3SepUser2, "*", kPosBetween, "?'");
    auto list = f.NewList();
    list->PushLevel(v3SepField1, false);
    list->PushLevel(v3SepField2, false);
    list->MarkTriesChanged(); // as when a field carried separators
    const std::u16string field = u"X:Y";
    StringParserStream fieldIn(field);
    // This read rebuilds the tries while two extra levels stand. The escapes built now must still
    // be active after both levels are popped.
    EXPECT_EQ(Token(*list, fieldIn), u"X");
    list->PopLevel();
    list->PopLevel();
    // Back at segment level: the escaped terminator does not end the segment.
    const std::u16string text = u"FTX+A?'B'NEXT";
    StringParserStream in(text);
    EXPECT_EQ(Token(*list, in), u"FTX+A?'B");
    EXPECT_TRUE(in.Consume(u"'"));
}

// The index is the kind whose text equals the value of v3SepCrlf: "~" matches the segment
// separator, kind 0, and "*" matches v3SepField1. Without a v3SepCrlf definition it is -1, which
// can't be mistaken for the segment.
TEST(InstancesSeparatorList, CrlfReplacementIndex) {
    SeparatorSetFixture same;
    same.Fixed(v3SepSegment, "~", kPosAfter)
        .Fixed(v3SepField1, "*")
        .Fixed(v3SepCrlf, "~", kPosBetween, "\r\n");
    EXPECT_EQ(same.NewList()->crlfReplacementIndex(), 0);
    SeparatorSetFixture field;
    field.Fixed(v3SepSegment, "~", kPosAfter)
        .Fixed(v3SepField1, "*")
        .Fixed(v3SepCrlf, "*", kPosBetween, "\r\n");
    EXPECT_EQ(field.NewList()->crlfReplacementIndex(), v3SepField1);
    SeparatorSetFixture none;
    none.Fixed(v3SepSegment, "~", kPosAfter);
    EXPECT_EQ(none.NewList()->crlfReplacementIndex(), -1);
}

TEST(InstancesSeparatorList, LineBreakStandsInForTheSegmentSeparator) {
    SeparatorSetFixture f;
    f.Fixed(v3SepSegment, "~", kPosAfter)
        .Fixed(v3SepField1, "*")
        .Fixed(v3SepCrlf, "~", kPosBetween, "\r\n");
    auto list = f.NewList();
    const std::u16string text = u"A*B\r\nC*D~";
    StringParserStream in(text);
    list->PushLevel(v3SepField1, false);
    EXPECT_EQ(Token(*list, in, 1), u"A");
    in.Consume(u"*");
    // The line break ends this token because it counts as the segment separator, whose level
    // encloses the field level. The stream still holds both its characters for Consume.
    EXPECT_EQ(Token(*list, in, 1), u"B");
    EXPECT_TRUE(in.Consume(u"\r\n"));
    EXPECT_EQ(Token(*list, in, 1), u"C");
}

TEST(InstancesSeparatorList, LevelSeparatorsOfEnclosingLevelsOnly) {
    SeparatorSetFixture f;
    f.Fixed(v3SepSegment, "~", kPosAfter).Fixed(v3SepField1, "*").Fixed(v3SepRepeat, "^");
    auto list = f.NewList();
    list->PushLevel(v3SepField1, false);
    list->PushLevel(v3SepRepeat, false);
    struct Case {
        std::u16string text;
        bool at;
    } cases[] = {
        {u"*B", true},  // the field level encloses the repeat level
        {u"~", true},   // so does the segment level
        {u"^B", false}, // the current level's own separator
        {u"B*", false}, {u"", false},
    };
    for (const Case& c : cases) {
        StringParserStream in(c.text);
        EXPECT_EQ(list->IsAtLevelSeparator(in), c.at) << std::string(c.text.begin(), c.text.end());
        const std::string bytes(c.text.begin(), c.text.end());
        NarrowParserStream narrow(bytes.data(), uint32_t(bytes.size()));
        EXPECT_EQ(list->IsAtLevelSeparator(narrow), c.at) << bytes;
    }
}

// A separator of two characters is there only when both are, whichever
// stream holds the text.
TEST(InstancesSeparatorList, LevelSeparatorOfTwoCharacters) {
    SeparatorSetFixture f;
    f.Fixed(v3SepSegment, "~|", kPosAfter).Fixed(v3SepField1, "*");
    auto list = f.NewList();
    list->PushLevel(v3SepField1, false);
    // No component separator is defined; the level is entered so that the field level becomes an
    // enclosing one. Were the field level current, its own "*" would answer false.
    list->PushLevel(v3SepField2, false);
    // In the euro sign row the character lies beyond one byte in UTF-16 and is the single byte
    // 0x80 in Windows-1252; both streams must tell that no separator begins there.
    struct Case {
        std::u16string text;
        std::string bytes; // the same text in Windows-1252
        bool at;
    } cases[] = {
        {u"~|", "~|", true},    {u"~|X", "~|X", true},      {u"~", "~", false},
        {u"~X|", "~X|", false}, {u"|", "|", false},         {u"*", "*", true},
        {u"X~|", "X~|", false}, {u"\u20AC", "\x80", false}, {u"", "", false},
    };
    for (const Case& c : cases) {
        StringParserStream in(c.text);
        EXPECT_EQ(list->IsAtLevelSeparator(in), c.at) << c.bytes;
        NarrowParserStream narrow(c.bytes.data(), uint32_t(c.bytes.size()));
        EXPECT_EQ(list->IsAtLevelSeparator(narrow), c.at) << c.bytes;
    }
}

TEST(InstancesSeparatorList, LineBreakIsALevelSeparatorOnlyForAnEnclosingKind) {
    // The line break takes the place of the kind it replaces. For the segment, which encloses the
    // repeat level, the answer is true; for the repeat, the current level, it is false, as it is
    // for "^" itself.
    for (int32_t replaced : {int32_t(v3SepSegment), int32_t(v3SepRepeat)}) {
        SeparatorSetFixture f;
        f.Fixed(v3SepSegment, "~", kPosAfter)
            .Fixed(v3SepField1, "*")
            .Fixed(v3SepRepeat, "^")
            .Fixed(v3SepCrlf, replaced == v3SepSegment ? "~" : "^", kPosBetween, "\r\n");
        auto list = f.NewList();
        ASSERT_EQ(list->crlfReplacementIndex(), replaced);
        list->PushLevel(v3SepField1, false);
        list->PushLevel(v3SepRepeat, false);
        const std::u16string text = u"\r\nX";
        StringParserStream in(text);
        EXPECT_EQ(list->IsAtLevelSeparator(in), replaced == v3SepSegment);
    }
}

TEST(InstancesSeparatorList, SlotQueries) {
    SeparatorSetFixture f;
    f.Fixed(v3SepSegment, "~", kPosAfter)
        .FromData(v3SepField1, "*", "ISA", 1)
        .Fixed(v3SepNone, "#");
    auto list = f.NewList(false);
    EXPECT_EQ(list->GetSeparatorSlot(v3SepNone), u"");
    EXPECT_FALSE(list->IsSeparatorDefined(v3SepNone));
    EXPECT_EQ(list->GetSeparatorSlot(kCurrentLevel), u"~");
    // Not set, but its default counts while explicitOnly is false.
    EXPECT_FALSE(list->Slot(v3SepField1).isSet);
    EXPECT_TRUE(list->IsSeparatorDefined(v3SepField1));
    EXPECT_TRUE(list->unresolved());
    // With explicitOnly set, a default no longer counts for a separator that has to come from the
    // data, so v3SepField1 becomes undefined while the segment's fixed one stays defined.
    list->Reset(true, true);
    EXPECT_FALSE(list->IsSeparatorDefined(v3SepField1));
    EXPECT_TRUE(list->IsSeparatorDefined(v3SepSegment));
    // The segment's own separator lives with its level.
    list->PushLevel(kSegmentOwnSeparator, false, u"!");
    EXPECT_EQ(list->GetSeparatorSlot(kSegmentOwnSeparator), u"!");
    EXPECT_TRUE(list->IsSeparatorDefined(kCurrentLevel));
    list->PopLevel();
    EXPECT_EQ(list->GetSeparatorSlot(kSegmentOwnSeparator), u"");
}

TEST(InstancesSeparatorList, ValuesComeFromTheEnclosingList) {
    SeparatorSetFixture f;
    f.Fixed(v3SepSegment, "~", kPosAfter).FromData(v3SepField1, "*", "ISA", 1);
    auto outer = f.NewList();
    // The outer list gets a value that differs from the default "*", so "|" in the inner list can
    // have come from nowhere else.
    outer->Slot(v3SepField1).value = u"|";
    outer->Slot(v3SepField1).isSet = true;
    SeparatorList inner(&f.set, false, outer.get());
    // Reloading the slots brings in both the value and the isSet mark of the outer list, which is
    // why nothing is left unresolved in the inner one.
    inner.Reset(false, true);
    EXPECT_EQ(inner.GetSeparatorSlot(v3SepField1), u"|");
    EXPECT_TRUE(inner.Slot(v3SepField1).isSet);
    EXPECT_FALSE(inner.unresolved());
}

TEST(InstancesSeparatorList, CopyReadsLikeTheOriginal) {
    SeparatorSetFixture f;
    f.Fixed(v3SepSegment, "~", kPosAfter).Fixed(v3SepField1, "*");
    auto list = f.NewList();
    list->PushLevel(v3SepField1, false);
    // Copied while the field level stands, so the copy must know that "*" ends a token without a
    // push of its own.
    SeparatorList copy(*list);
    EXPECT_EQ(copy.Levels(), list->Levels());
    EXPECT_EQ(copy.MainTrie()->priority, list->MainTrie()->priority);
    const std::u16string text = u"A*B~";
    StringParserStream in(text);
    EXPECT_EQ(Token(copy, in), u"A");
    EXPECT_EQ(copy.Output(), u"");
}

// The lead bytes follow every change of a slot, in the list and in a copy
// apart: a separator's first character as its Windows-1252 byte (the euro
// sign's is 0x80), the decimal mark only where it is escaped.
TEST(InstancesSeparatorList, LeadBytesFollowTheSlots) {
    SeparatorSetFixture f;
    f.Fixed(v3SepSegment, "~", kPosAfter).Fixed(v3SepField1, "*").Fixed(v3SepDecimal, ".");
    auto list = f.NewList();
    // The cast matters for '\x80': where char is signed it is negative and would index before the
    // start of the table.
    const auto lead = [](const SeparatorList& l, char byte) {
        return l.LeadBytes()[static_cast<unsigned char>(byte)];
    };
    EXPECT_TRUE(lead(*list, '~'));
    EXPECT_TRUE(lead(*list, '*'));
    EXPECT_FALSE(lead(*list, '.'));
    EXPECT_FALSE(lead(*list, '|'));

    list->Slot(v3SepField1).value = u"|";
    EXPECT_TRUE(lead(*list, '|'));
    EXPECT_FALSE(lead(*list, '*'));

    list->Slot(v3SepDecimal).escapeText = u"?.";
    EXPECT_TRUE(lead(*list, '.'));
    EXPECT_TRUE(lead(*list, '?'));

    SeparatorList copy(*list);
    EXPECT_EQ(copy.LeadBytes(), list->LeadBytes());
    copy.Slot(v3SepField1).value = u"\u20AC";
    EXPECT_TRUE(lead(copy, '\x80'));
    EXPECT_FALSE(lead(copy, '|'));
    EXPECT_TRUE(lead(*list, '|'));
    EXPECT_FALSE(lead(*list, '\x80'));
}

// Pattern checks through a list: a pattern here is a wanted remainder of
// the text's length divided by 3, and every ask is counted.
int g_patternAsks = 0;
// The pattern must point to an int. With 1 it matches "A" (1 % 3 = 1) and not "AB" (2 % 3 = 2).
bool LengthPattern(const void* pattern, std::u16string_view text) {
    ++g_patternAsks;
    return int(text.size() % 3) == *static_cast<const int*>(pattern);
}
bool NeverPattern(const void*, std::u16string_view) {
    ++g_patternAsks;
    return false;
}

TEST(InstancesSeparatorList, PatternChecksAnswerAgainFromTheFirstAsk) {
    SeparatorSetFixture f;
    f.Fixed(v3SepSegment, "~", kPosAfter).Fixed(v3SepField1, "*");
    auto list = f.NewList();
    const int one = 1, two = 2;
    g_patternAsks = 0;
    EXPECT_TRUE(list->PatternMatches(&one, u"A", LengthPattern));
    EXPECT_TRUE(list->PatternMatches(&one, u"A", LengthPattern));
    EXPECT_EQ(g_patternAsks, 1);
    // Another pattern, another text, another way of matching: asked.
    EXPECT_FALSE(list->PatternMatches(&two, u"A", LengthPattern));
    EXPECT_TRUE(list->PatternMatches(&two, u"AB", LengthPattern));
    EXPECT_FALSE(list->PatternMatches(&one, u"A", NeverPattern));
    EXPECT_EQ(g_patternAsks, 4);
    EXPECT_TRUE(list->PatternMatches(&one, u"A", LengthPattern));
    // A text that holds a zero character is kept whole.
    const std::u16string zero(u"A\0B", 3);
    // Length 3 leaves remainder 0, so the answer is false. A key cut at the zero character would
    // read "A" and repeat the true answer kept for that text.
    EXPECT_FALSE(list->PatternMatches(&one, zero, LengthPattern));
    EXPECT_TRUE(list->PatternMatches(&one, u"A", LengthPattern));
    EXPECT_FALSE(list->PatternMatches(&one, zero, LengthPattern));

    // Long texts are asked about every time.
    g_patternAsks = 0;
    // 100 % 3 = 1, so the text matches, but both calls reach LengthPattern: a text this long gets
    // no kept answer.
    const std::u16string longText(100, u'x');
    EXPECT_TRUE(list->PatternMatches(&one, longText, LengthPattern));
    EXPECT_TRUE(list->PatternMatches(&one, longText, LengthPattern));
    EXPECT_EQ(g_patternAsks, 2);

    // Many texts, each answered as asked, however the answers were kept.
    for (int round = 0; round < 2; ++round)
        for (int n = 0; n < 1000; ++n) {
            // Lengths run from 0 to 59 and the letter changes with n. For n = 61 the text is "j"
            // and the pattern is one, so 1 % 3 = 1 gives true. The second round repeats the first,
            // when an answer may have been kept or pushed out.
            const std::u16string text(size_t(n % 60), u'a' + char16_t(n % 26));
            ASSERT_EQ(list->PatternMatches(n % 2 ? &one : &two, text, LengthPattern),
                      int(text.size() % 3) == (n % 2 ? 1 : 2))
                << n;
        }

    // A copy asks afresh.
    SeparatorList copy(*list);
    g_patternAsks = 0;
    EXPECT_TRUE(copy.PatternMatches(&one, u"A", LengthPattern));
    EXPECT_EQ(g_patternAsks, 1);
}

// Two checks that take turns, as two fields of every segment do, are each
// asked once, wherever their keys fall in the list's table: for a
// thousand pairs of texts never asked before, asking each text of the pair
// twice in turn asks each once.
TEST(InstancesSeparatorList, PatternChecksTakingTurnsAreEachAskedOnce) {
    SeparatorSetFixture f;
    f.Fixed(v3SepSegment, "~", kPosAfter).Fixed(v3SepField1, "*");
    auto list = f.NewList();
    const int one = 1;
    for (int pair = 0; pair < 1000; ++pair) {
        const std::u16string first = u"F" + platform::text::Widen(std::to_string(pair));
        const std::u16string second = u"S" + platform::text::Widen(std::to_string(pair));
        // Set to zero per pair, so the count below covers four calls. Two texts that pushed each
        // other out of the table would give more than 2 asks.
        g_patternAsks = 0;
        for (int turn = 0; turn < 2; ++turn) {
            ASSERT_EQ(list->PatternMatches(&one, first, LengthPattern), first.size() % 3 == 1);
            ASSERT_EQ(list->PatternMatches(&one, second, LengthPattern), second.size() % 3 == 1);
        }
        ASSERT_EQ(g_patternAsks, 2) << pair;
    }
}

TEST(InstancesSeparatorList, StructureTrieEndsAtEveryStructuralSeparator) {
    SeparatorSetFixture f;
    f.Fixed(v3SepSegment, "~", kPosAfter)
        .Fixed(v3SepField1, "*")
        .Fixed(v3SepField2, ":")
        .StructureTrie();
    auto list = f.NewList();
    const std::u16string text = u"A:B*C~";
    StringParserStream in(text);
    std::u16string out;
    // The last argument chooses the structure trie. The list is still at segment level, where the
    // main trie would read "A:B*C"; here ":" ends the token without its level being entered.
    list->ReadToken(in, out, 0, 0, true);
    EXPECT_EQ(out, u"A");
    EXPECT_EQ(list->StructureTrie()->priority, 200);
}

// A separator whose value is replaced (a client's, or the data's) stops
// ending tokens under its old text in the structure trie too.
TEST(InstancesSeparatorList, StructureTrieIsRebuiltFromTheValuesInForce) {
    SeparatorSetFixture f;
    f.Fixed(v3SepSegment, "~", kPosAfter)
        .Fixed(v3SepField1, "*")
        .Fixed(v3SepField2, ":")
        .StructureTrie();
    auto list = f.NewList();
    const std::u16string text = u"A:B>C*D~";
    StringParserStream in(text);
    std::u16string out;
    list->ReadToken(in, out, 0, 0, true);
    EXPECT_EQ(out, u"A");
    list->Slot(v3SepField2).value = u">";
    list->MarkTriesChanged();
    StringParserStream again(text);
    // ReadToken appends, so the "A" of the first read has to be cleared.
    out.clear();
    list->ReadToken(again, out, 0, 0, true);
    EXPECT_EQ(out, u"A:B");
    EXPECT_EQ(list->StructureTrie()->priority, 200);
}

TEST(InstancesSeparatorList, RemoveAndRestoreLevels) {
    SeparatorSetFixture f;
    f.Fixed(v3SepSegment, "~", kPosAfter).Fixed(v3SepField1, "*");
    auto list = f.NewList();
    list->SaveLevels();
    // The flags are indexed by kind. SaveLevels has to come before RemoveLevels, since
    // RestoreLevels goes back to what was saved.
    bool kinds[kSeparatorKindCount] = {};
    kinds[v3SepGroup] = true;
    list->RemoveLevels(kinds);
    EXPECT_EQ(list->Levels(), (std::vector<int32_t>{v3SepMessage, v3SepSegment}));
    EXPECT_TRUE(list->triesChanged());
    list->RestoreLevels();
    EXPECT_EQ(list->Levels().size(), 3u);
}

// A read that lifts kinds standing at no level, as a custom type without
// separators of its own does, leaves the tries as they are; levels entered
// and left meanwhile read as before.
TEST(InstancesSeparatorList, LiftingNothingKeepsTheTries) {
    SeparatorSetFixture f;
    f.Fixed(v3SepSegment, "~", kPosAfter).Fixed(v3SepField1, "*").Fixed(v3SepField2, ":");
    auto list = f.NewList();
    list->PushLevel(v3SepField1, false);
    const std::u16string text = u"A*B:C*D~";
    StringParserStream in(text);
    EXPECT_EQ(Token(*list, in), u"A");
    EXPECT_FALSE(list->triesChanged());
    ASSERT_TRUE(in.Consume(u"*"));

    list->SaveLevels();
    bool kinds[kSeparatorKindCount] = {};
    kinds[v3SepField3] = true;
    list->RemoveLevels(kinds);
    EXPECT_FALSE(list->triesChanged());
    list->PushLevel(v3SepField2, false);
    EXPECT_EQ(Token(*list, in), u"B");
    ASSERT_TRUE(in.Consume(u":"));
    EXPECT_EQ(Token(*list, in), u"C");
    list->PopLevel();
    list->RestoreLevels();
    EXPECT_FALSE(list->triesChanged());
    EXPECT_EQ(list->Levels().back(), v3SepField1);
    // The component separator ends no field any more.
    ASSERT_TRUE(in.Consume(u"*"));
    const std::u16string rest = u"D:E*F";
    StringParserStream again(rest);
    EXPECT_EQ(Token(*list, again), u"D:E");

    // Lifting a kind that stands at a level rebuilds them, before and after.
    list->SaveLevels();
    kinds[v3SepField1] = true;
    list->RemoveLevels(kinds);
    EXPECT_TRUE(list->triesChanged());
    StringParserStream lifted(rest);
    // With the field level lifted "*" is plain text, and the read runs to the end of the input;
    // after the restore "*" ends the token again.
    EXPECT_EQ(Token(*list, lifted), u"D:E*F");
    list->RestoreLevels();
    EXPECT_TRUE(list->triesChanged());
    StringParserStream restored(rest);
    EXPECT_EQ(Token(*list, restored), u"D:E");
}

} // namespace
} // namespace msglib
