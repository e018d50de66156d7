/*
 * Checks how a SeparatorList writes: how separator positions and values become output, how that
 * output is handed back or drained in pieces, how values are escaped and checked for separators,
 * and what the validation error texts and records hold. WriteSeparator may leave a separator
 * pending; a later value writes the pending ones out, while a separator of a higher level can drop
 * them. A value from the field that defines a separator may itself end with it, and it is then not
 * written twice. BeginOutputAfter and EndOutputAfter bracket writes into a caller's buffer, and a
 * drain is set between them.
 */
#include "testsupport/msglib/SeparatorFixture.h"

#include "msglib/instances/ParserStream.h"
#include "msglib/instances/ValidationError.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace msglib {
namespace {

using testsupport::msglib::kPosAfter;
using testsupport::msglib::kPosAll;
using testsupport::msglib::kPosBetween;
using testsupport::msglib::SeparatorSetFixture;

// One writer step: a separator position (kind, mask) or a value (text, path).
struct Step {
    // True for a value, which uses text and path; false for a separator position, which uses mask
    // and kind. The other pair is ignored.
    bool value;
    int32_t mask;
    int32_t kind;
    std::u16string text;
    std::string path;
};
Step Sep(int32_t mask, int32_t kind) {
    return {false, mask, kind, {}, {}};
}
// The default path "F" defines no separator in the fixture, so a text ending in a separator
// character gets no special treatment unless a case names the defining field.
Step Val(std::u16string text, std::string path = "F") {
    return {true, 0, 0, std::move(text), std::move(path)};
}

// The name also becomes part of the test's name, so it must be unique and hold just letters,
// digits or underscores.
struct WriterCase {
    const char* name;
    bool trimSegments;
    std::vector<Step> steps;
    std::u16string output; // after the steps
    size_t pending;        // separators still pending
};

// X12-shaped: "~" after a segment (or anywhere for kind 18 tests), "*"
// between fields, ":" between components, "^" between repeats, "!" a
// component level that is never dropped.
class InstancesSeparatorWriter : public ::testing::TestWithParam<WriterCase> {};

TEST_P(InstancesSeparatorWriter, WritesExactly) {
    const WriterCase& c = GetParam();
    SeparatorSetFixture f;
    f.Fixed(v3SepSegment, "~", kPosAfter)
        .Fixed(v3SepField1, "*")
        .Fixed(v3SepField2, ":")
        .Fixed(v3SepRepeat, "^")
        .Fixed(v3SepField3, "!", kPosAll)
        .Fixed(v3SepGroup, "#", kPosAll)
        .FromData(v3SepField4, ">", "ISA/ISA16", 0)
        .Trim(c.trimSegments);
    auto list = f.NewList();
    // The steps run in order on a fresh list with no flush at the end, so separators after the
    // last value can show up in the pending count instead of the output: "A" and two field
    // separators give "A" with 2 pending.
    for (const Step& s : c.steps) {
        if (s.value)
            list->AppendValue(s.text, s.path);
        else
            list->WriteSeparator(s.mask, s.kind);
    }
    EXPECT_EQ(list->Output(), c.output);
    EXPECT_EQ(list->PendingCount(), c.pending);
}

constexpr int32_t kB = SeparatorList::kBefore, kM = SeparatorList::kBetween,
                  kA = SeparatorList::kAfter;

// Kind 0 writes "~", 5 "*", 6 ":" and 7 "!". In the second case two component separators are
// pending when the field separator comes; the higher level drops them, and B then gives "A*B". At
// a segment end, trimming also drops trailing field separators ("A~"); without it they stay
// ("A**~"), but pending component ones are still dropped ("A*~"). A separator defined with the
// after flag is written at once, together with what is pending before it, which gives "A*!" and
// leaves nothing to drop.
INSTANTIATE_TEST_SUITE_P(
    Table, InstancesSeparatorWriter,
    ::testing::Values(
        WriterCase{"Segment",
                   true,
                   {Val(u"ST"), Sep(kM, 5), Val(u"850"), Sep(kM, 5), Val(u"0001"), Sep(kA, 0)},
                   u"ST*850*0001~",
                   0},
        WriterCase{"FieldDropsPendingComponents",
                   true,
                   {Val(u"A"), Sep(kM, 6), Sep(kM, 6), Sep(kM, 5), Val(u"B")},
                   u"A*B",
                   0},
        WriterCase{"PendingComponentsBeforeValue",
                   true,
                   {Val(u"A"), Sep(kM, 6), Sep(kM, 6), Val(u"B")},
                   u"A::B",
                   0},
        WriterCase{"TrimDropsTrailingFields",
                   true,
                   {Val(u"A"), Sep(kM, 5), Sep(kM, 5), Sep(kA, 0)},
                   u"A~",
                   0},
        WriterCase{"NoTrimKeepsTrailingFields",
                   false,
                   {Val(u"A"), Sep(kM, 5), Sep(kM, 5), Sep(kA, 0)},
                   u"A**~",
                   0},
        WriterCase{"NoTrimStillDropsComponents",
                   false,
                   {Val(u"A"), Sep(kM, 5), Sep(kM, 6), Sep(kM, 6), Sep(kA, 0)},
                   u"A*~",
                   0},
        WriterCase{"AfterFlagNeverDropped",
                   true,
                   {Val(u"A"), Sep(kB, 7), Sep(kM, 5), Val(u"B")},
                   u"A!*B",
                   0},
        WriterCase{"AfterFlagFlushesAtOnce", true, {Val(u"A"), Sep(kM, 5), Sep(kM, 7)}, u"A*!", 0},
        WriterCase{"SameLevelAboveSegmentNotPushedTwice",
                   true,
                   {Val(u"A"), Sep(kB, 19), Sep(kB, 19)},
                   u"A",
                   1},
        WriterCase{"TwoEmptyFieldsPushTwo", true, {Val(u"A"), Sep(kM, 5), Sep(kM, 5)}, u"A", 2},
        WriterCase{"EmptyValuesKeepSeparatorsPending",
                   true,
                   {Val(u"A"), Sep(kM, 5), Val(u""), Sep(kM, 5), Val(u""), Sep(kM, 5), Val(u"B")},
                   u"A***B",
                   0},
        WriterCase{
            "MaskWithoutTheDefinitionsBits", true, {Val(u"A"), Sep(kB, 5), Val(u"B")}, u"AB", 0},
        WriterCase{"UndefinedKindWritesNothing",
                   true,
                   {Val(u"A"), Sep(kM, v3SepUser1), Val(u"B")},
                   u"AB",
                   0},
        WriterCase{
            "NoneKindWritesNothing", true, {Val(u"A"), Sep(kM, v3SepNone), Val(u"B")}, u"AB", 0},
        WriterCase{"CurrentLevelIsTheSegment", true, {Val(u"A"), Sep(kA, -1)}, u"A~", 0},
        WriterCase{"DefiningFieldCarriesItsSeparator",
                   true,
                   {Val(u"00"), Sep(kM, 5), Val(u">", "ISA/ISA16"), Sep(kM, 8), Val(u"X")},
                   u"00*>X",
                   0},
        WriterCase{"OtherFieldEndingInSeparatorGetsAnother",
                   true,
                   {Val(u"00"), Sep(kM, 5), Val(u"A>", "ISA/ISA15"), Sep(kM, 8), Val(u"X")},
                   u"00*A>>X",
                   0},
        WriterCase{"RepeatBetweenComponentsAndFields",
                   true,
                   {Val(u"A"), Sep(kM, 1), Sep(kM, 6), Sep(kM, 5), Val(u"B")},
                   u"A*B",
                   0}),
    [](const ::testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

TEST(InstancesSeparatorWriterState, SeparatorDefiningFieldIsNotFollowedBySecondCopy) {
    // The segment terminator is carried by the header's last field.
    SeparatorSetFixture f;
    // The position counts from zero, so the terminator is the second character of ISA/ISA16, the
    // "~" of the ":~" written below.
    f.FromData(v3SepSegment, "~", "ISA/ISA16", 1, kPosAfter).Fixed(v3SepField1, "*");
    auto list = f.NewList();
    list->AppendValue(u"00", "ISA/ISA01");
    list->WriteSeparator(SeparatorList::kBetween, v3SepField1);
    // The value brings the terminator along, so the separator position that follows adds nothing:
    // the output is "00*:~" and not "00*:~~".
    list->AppendValue(u":~", "ISA/ISA16");
    EXPECT_TRUE(list->valueJustWritten());
    list->WriteSeparator(SeparatorList::kAfter, v3SepSegment);
    EXPECT_EQ(list->Output(), u"00*:~");
    EXPECT_FALSE(list->valueJustWritten());
    // An empty path defines no separator, so after this value the terminator is written as usual.
    list->AppendValue(u"GS", "");
    list->WriteSeparator(SeparatorList::kAfter, v3SepSegment);
    EXPECT_EQ(list->Output(), u"00*:~GS~");
}

TEST(InstancesSeparatorWriterState, WritingAfterACallersTextKeepsItAndNeverReadsIt) {
    SeparatorSetFixture f;
    f.FromData(v3SepSegment, "~~", "ISA/ISA16", 1, kPosAfter).Fixed(v3SepField1, "*");
    auto list = f.NewList();
    // Leaves text and one pending separator in the list, so that the first BeginOutputAfter has
    // something to discard; neither may reach the caller's buffer.
    list->AppendValue(u"A", "");
    list->WriteSeparator(SeparatorList::kBetween, v3SepField1);
    ASSERT_EQ(list->PendingCount(), 1u);

    // The list's earlier text and pending separators are gone; a reset
    // keeps the caller's text. "~" just written with the caller's "~" before
    // it reads "~~", the separator; it is still written, as it is when
    // nothing comes before.
    auto writeAfter = [&](std::u16string buffer) {
        const std::u16string before = buffer;
        list->BeginOutputAfter(buffer);
        EXPECT_EQ(list->PendingCount(), 0u);
        list->Reset(false, false);
        EXPECT_EQ(list->Output(), before);
        // With "PRE~" in front, this "~" would complete "~~" if the caller's text were looked at.
        // It is not, so the whole separator is still added: "PRE~" + "~" + "~~" + "GS" gives
        // "PRE~~~~GS".
        list->AppendValue(u"~", "ISA/ISA16");
        list->WriteSeparator(SeparatorList::kAfter, v3SepSegment);
        list->AppendValue(u"GS", "");
        // Hands the whole text back through the buffer, the caller's part first, and leaves the
        // list's own output empty.
        list->EndOutputAfter(buffer);
        EXPECT_EQ(list->Output(), u"");
        return buffer;
    };
    EXPECT_EQ(writeAfter(u"PRE~"), u"PRE~~~~GS");
    EXPECT_EQ(writeAfter(u""), u"~~~GS");
}

TEST(InstancesSeparatorWriterState, PendingStackGrowsPastItsFirstCapacity) {
    SeparatorSetFixture f;
    f.Fixed(v3SepSegment, "~", kPosAfter).Fixed(v3SepField1, "*");
    auto list = f.NewList();
    list->AppendValue(u"A", "");
    // Field separators in a row stay pending one by one, so a hundred calls leave a hundred
    // entries, and the next value writes them all out before itself. PendingTop gives the kind on
    // top of the stack, or -1 when the stack is empty.
    for (int i = 0; i < 100; ++i)
        list->WriteSeparator(SeparatorList::kBetween, v3SepField1);
    EXPECT_EQ(list->PendingCount(), 100u);
    EXPECT_EQ(list->PendingTop(), v3SepField1);
    list->AppendValue(u"B", "");
    EXPECT_EQ(list->Output(), u"A" + std::u16string(100, u'*') + u"B");
    EXPECT_EQ(list->PendingTop(), -1);
}

// A write whose text is handed on as it goes gives the text of the same
// write held whole: in order, a surrogate pair never cut, and a separator
// longer than the least tail kept still compared with the text before it.
TEST(InstancesSeparatorWriterState, DrainedWriteGivesTheWholeTextInOrder) {
    const std::u16string longTerminator(300, u'x');
    // Keeps its own copy of every piece, in the order handed on, so the pieces can be joined and
    // compared with the whole text.
    struct Pieces final : SeparatorList::OutputDrain {
        void Take(std::u16string_view text) override { taken.emplace_back(text); }
        std::vector<std::u16string> taken;
    };
    // A value whose last 299 characters begin the terminator, and whose
    // character 257 from the end is the first half of a surrogate pair.
    std::u16string big(70000, u'a');
    // After the three changes the 70000 characters are 69699 times "a", the two halves of one
    // surrogate pair, then 299 times "x". One more "x" completes the 300-character terminator, so
    // the pair sits right before the text that must stay comparable.
    big.replace(big.size() - 299, 299, 299, u'x');
    big[big.size() - 301] = u'\xD83D';
    big[big.size() - 300] = u'\xDE00';
    // The same calls serve both lists. Without a drain, DrainOutput leaves the text in the output.
    // With one, the last 299 characters must stay within reach, or the "x" that follows could not
    // be seen to complete the terminator and 300 more would be written.
    const auto write = [&](SeparatorList& list) {
        list.AppendValue(u"ISA", "");
        list.WriteSeparator(SeparatorList::kBetween, v3SepField1);
        list.AppendValue(big, "");
        list.DrainOutput();
        // Ends the terminator: it is not written again.
        list.AppendValue(u"x", "ISA/ISA16");
        list.WriteSeparator(SeparatorList::kAfter, v3SepSegment);
        list.AppendValue(u"GS", "");
        list.WriteSeparator(SeparatorList::kAfter, v3SepSegment);
        list.DrainOutput();
    };
    const auto fixture = [&] {
        auto f = std::make_unique<SeparatorSetFixture>();
        f->FromData(v3SepSegment, std::string(300, 'x'), "ISA/ISA16", 1, kPosAfter)
            .Fixed(v3SepField1, "*");
        return f;
    };
    auto wholeFixture = fixture();
    auto whole = wholeFixture->NewList();
    write(*whole);
    const std::u16string expected = whole->Output();
    // 602 = 300 + 2 + 300: the terminator, GS and the terminator again.
    EXPECT_EQ(expected.substr(expected.size() - 602), longTerminator + u"GS" + longTerminator);

    auto drainedFixture = fixture();
    auto list = drainedFixture->NewList();
    Pieces pieces;
    std::u16string buffer;
    list->BeginOutputAfter(buffer);
    // The drain is set after BeginOutputAfter and taken off before EndOutputAfter. Text that was
    // not handed on by then ends up in the buffer, so the pieces and the buffer together make the
    // whole text.
    list->SetOutputDrain(&pieces);
    write(*list);
    list->SetOutputDrain(nullptr);
    list->EndOutputAfter(buffer);
    ASSERT_FALSE(pieces.taken.empty());
    std::u16string joined;
    for (const std::u16string& piece : pieces.taken) {
        // 0xD800 to 0xDBFF are the first halves of surrogate pairs; a piece ending in one would
        // have the second half in the next piece.
        EXPECT_FALSE(piece.back() >= 0xD800 && piece.back() <= 0xDBFF);
        joined += piece;
    }
    EXPECT_EQ(joined + buffer, expected);

    // A write nested in a drained one (on the same list) hands nothing on;
    // the drain comes back when it ends.
    pieces.taken.clear();
    buffer.clear();
    list->BeginOutputAfter(buffer);
    list->SetOutputDrain(&pieces);
    std::u16string inner;
    // The inner BeginOutputAfter suspends the drain, so DrainOutput hands nothing on and inner
    // receives the value whole. Once the inner write has ended, the outer one has its drain back
    // and the next DrainOutput hands on one piece.
    list->BeginOutputAfter(inner);
    list->AppendValue(big, "");
    list->DrainOutput();
    list->EndOutputAfter(inner);
    EXPECT_TRUE(pieces.taken.empty());
    EXPECT_EQ(inner, big);
    list->AppendValue(big, "");
    list->DrainOutput();
    EXPECT_EQ(pieces.taken.size(), 1u);
    list->SetOutputDrain(nullptr);
    list->EndOutputAfter(buffer);
}

// Bytes appended as they are: a drain that takes bytes gets the text
// written before them and then the bytes themselves, unchanged, and counts
// both; without such a drain, or after the first half of a surrogate pair,
// each byte is widened to its Windows-1252 character in the output.
TEST(InstancesSeparatorWriterState, AppendedBytesGoToAByteDrainUnwidened) {
    // Logs text in square brackets and bytes in braces, so one string shows what was handed on,
    // through which call and in which order.
    struct Parts final : SeparatorList::OutputDrain {
        explicit Parts(bool bytes) { takesBytes = bytes; }
        void Take(std::u16string_view text) override {
            log += u"[";
            log += text;
            log += u"]";
        }
        void TakeBytes(std::string_view bytes) override {
            log += u"{";
            // Each byte goes through unsigned char, since a signed 0x80 would widen to 0xFF80 and
            // not match the expected log.
            for (const char b : bytes)
                log += char16_t(static_cast<unsigned char>(b));
            log += u"}";
        }
        std::u16string log;
    };
    // Euro sign, an undefined byte, a Latin-1 letter.
    const std::string bytes = "N1*\x80\x81\xE9";
    // Windows-1252 maps 0x80 to U+20AC, while 0x81 and 0xE9 keep their numbers. A byte drain has
    // to see the bytes as they are, so its expected log has \x80 where this text has the euro
    // sign.
    const std::u16string widened = u"N1*\u20AC\u0081\u00E9";
    struct Case {
        const char* name;
        bool drain;
        bool takesBytes;
        std::u16string before;
        // The text before ends with a segment separator.
        bool terminated;
        std::u16string log;
        std::u16string output;
    };
    // The first half of a pair at the end of the output can't be handed on without cutting the
    // pair. The text is therefore held back and the bytes are widened behind it, even though the
    // drain takes bytes.
    const std::u16string high(1, char16_t(0xD83D));
    const Case cases[] = {
        {"byte drain", true, true, u"A", true, u"[A~]{N1*\x80\x81\xE9}", u""},
        {"byte drain, nothing before", true, true, u"", false, u"{N1*\x80\x81\xE9}", u""},
        {"drain of text only", true, false, u"A", true, u"", u"A~" + widened},
        {"no drain", false, false, u"A", true, u"", u"A~" + widened},
        {"after half a pair", true, true, u"A" + high, false, u"", u"A" + high + widened},
    };
    for (const Case& c : cases) {
        SeparatorSetFixture f;
        f.Fixed(v3SepSegment, "~", kPosAfter).Fixed(v3SepField1, "*");
        auto list = f.NewList();
        Parts parts(c.takesBytes);
        std::u16string buffer;
        list->BeginOutputAfter(buffer);
        if (c.drain) list->SetOutputDrain(&parts);
        list->AppendValue(c.before, "");
        if (c.terminated) list->WriteSeparator(SeparatorList::kAfter, v3SepSegment);
        // Writes out the separators still pending, so that upTo is the complete text before the
        // bytes; the sum checked below relies on it.
        list->FlushPendingSeparators();
        const std::u16string upTo = list->Output();
        // The flag is false because these bytes go beyond ASCII; the ASCII text at the end of the
        // test is passed with true.
        list->AppendBytes(bytes, false);
        EXPECT_EQ(parts.log, c.log) << c.name;
        EXPECT_EQ(list->Output(), c.output) << c.name;
        // What was handed on plus what is still held must equal everything written. For the byte
        // drain after "A~" that is 8 + 0 = 2 + 6; with no drain it is 0 + 8. The sum holds both
        // ways because one byte widens to one character.
        EXPECT_EQ(parts.taken + list->Output().size(), upTo.size() + bytes.size()) << c.name;
        list->SetOutputDrain(nullptr);
        list->EndOutputAfter(buffer);
    }
    // All ASCII: the same characters either way.
    SeparatorSetFixture f;
    auto list = f.NewList();
    list->AppendBytes("AB*1", true);
    EXPECT_EQ(list->Output(), u"AB*1");
}

// Whether another kind's separator begins with a character follows the
// slots as they change, though the last answer is kept.
TEST(InstancesSeparatorWriterState, OtherKindBeginsWithFollowsTheSlots) {
    SeparatorSetFixture f;
    f.Fixed(v3SepSegment, "~", kPosAfter).Fixed(v3SepField1, "*").Fixed(v3SepField2, ":");
    auto list = f.NewList();
    // The kind asked about is left out of the search: "*" is the separator of v3SepField1 itself,
    // and no other kind begins with it.
    EXPECT_FALSE(list->OtherKindBeginsWith(v3SepField1, u'*'));
    EXPECT_TRUE(list->OtherKindBeginsWith(v3SepField1, u':'));
    EXPECT_TRUE(list->OtherKindBeginsWith(v3SepField2, u'*'));
    EXPECT_FALSE(list->OtherKindBeginsWith(v3SepField1, u'^'));
    // The first character decides, so "*x" counts for "*", and ":" goes away with the old value.
    list->Slot(v3SepField2).value = u"*x";
    EXPECT_TRUE(list->OtherKindBeginsWith(v3SepField1, u'*'));
    EXPECT_FALSE(list->OtherKindBeginsWith(v3SepField1, u':'));
    // An emptied value begins with no character, so it must not match or leave the old answer
    // standing.
    list->Slot(v3SepField2).value.clear();
    EXPECT_FALSE(list->OtherKindBeginsWith(v3SepField1, u'*'));
    // A copy answers from the slots it copied.
    list->Slot(v3SepField2).value = u"*";
    const SeparatorList copy(*list);
    EXPECT_TRUE(copy.OtherKindBeginsWith(v3SepField1, u'*'));
}

// Returns the fixture it was given, so that NewList can be chained onto the call. The segment
// separator is defined without an escape text, which the tests below use as the separator that
// can't be escaped.
SeparatorSetFixture& Edifact(SeparatorSetFixture& f) {
    return f.Fixed(v3SepSegment, "'", kPosAfter)
        .Fixed(v3SepField1, "+", kPosBetween, "?+")
        .Fixed(v3SepField2, ":", kPosBetween, "?:")
        .Fixed(v3SepUser1, "?", kPosBetween, "??")
        .Fixed(v3SepDecimal, ".");
}

TEST(InstancesSeparatorEscaping, EscapeThenUnescapeRoundTrips) {
    SeparatorSetFixture f;
    auto list = Edifact(f).NewList();
    for (std::u16string value : {u"A+B:C?D", u"plain", u"", u"++", u"?", u"1.5'x"}) {
        std::u16string escaped = value;
        list->EscapeValue(escaped);
        EXPECT_EQ(list->UnescapeValue(escaped), value);
    }
    std::u16string v = u"A+B:C?D";
    EXPECT_TRUE(list->ContainsSeparator(v));
    list->EscapeValue(v);
    // The "?" put before "+" and ":" is not escaped again, while the one that belongs to the data
    // is doubled.
    EXPECT_EQ(v, u"A?+B?:C??D");
    // The decimal mark has a definition in this fixture, but it doesn't count as a separator for
    // this question.
    EXPECT_FALSE(list->ContainsSeparator(u"ABC.D"));
    EXPECT_FALSE(list->ContainsSeparator(u""));
}

TEST(InstancesSeparatorEscaping, ChangedValuesAreNoLongerTakenForSeparators) {
    SeparatorSetFixture f;
    auto list = Edifact(f).NewList();
    // Asked once before the change, so that tries built from the old value exist and a stale
    // answer would show after it.
    EXPECT_TRUE(list->ContainsSeparator(u"A+B"));
    list->Slot(v3SepField1).value = u"|";
    list->MarkTriesChanged();
    EXPECT_FALSE(list->ContainsSeparator(u"A+B"));
    EXPECT_TRUE(list->ContainsSeparator(u"A|B"));
}

TEST(InstancesSeparatorEscaping, InvalidCharactersReportedOnceAndNotOnTheDefiningField) {
    SeparatorSetFixture f;
    f.Fixed(v3SepSegment, "~", kPosAfter)
        .FromData(v3SepField1, "*", "ISA", 1)
        .FromData(v3SepField2, ":", "ISA/ISA16", 0)
        .Fixed(v3SepDecimal, ".");
    auto list = f.NewList();
    std::list<ValidationError> errors;
    FieldLocation field{"N1/N102", "N102", 7, "2"};
    // The value holds "*", ":" and "~", yet the list of errors gets one entry for the whole value.
    // The path, the segment number and the numerical path come from the location passed in.
    list->CheckInvalidCharacters(field, u"A*B:C~", errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front().text, u"Invalid characters in field");
    EXPECT_EQ(errors.front().errorNumber, 1015);
    EXPECT_EQ(errors.front().path, "N1/N102");
    EXPECT_EQ(errors.front().segmentNumber, 7);
    EXPECT_EQ(errors.front().numericalPath, "2");
    errors.clear();
    list->CheckInvalidCharacters(field, u"1.5", errors); // decimal mark is allowed
    EXPECT_TRUE(errors.empty());
    // This path is where ":" is defined, so the field must be able to hold that character without
    // an error.
    FieldLocation defining{"ISA/ISA16", "ISA/ISA16", 1, "16"};
    list->CheckInvalidCharacters(defining, u":", errors);
    EXPECT_TRUE(errors.empty());
}

TEST(InstancesSeparatorEscaping, SeparatorWithEscapeTextIsNotInvalid) {
    SeparatorSetFixture f;
    auto list = Edifact(f).NewList();
    std::list<ValidationError> errors;
    // "+" has the escape text "?+" and can be written as data, so it is no error; "'" in the next
    // call has none and is reported.
    list->CheckInvalidCharacters(FieldLocation{"A", "A", 1, "1"}, u"x+y", errors);
    EXPECT_TRUE(errors.empty());
    list->CheckInvalidCharacters(FieldLocation{"A", "A", 1, "1"}, u"x'y", errors);
    EXPECT_EQ(errors.size(), 1u);
}

// Whether a value may hold a separator it must not, and whether the check
// then finds one, for a field that defines no separator.
void ExpectInvalidCharacters(SeparatorList& list, const std::u16string& value, bool invalid) {
    SCOPED_TRACE(::testing::PrintToString(value));
    // MayHoldInvalidCharacters is held to the exact answer, with no room for a cautious yes: for
    // the values used here it must agree with the full check that follows.
    EXPECT_EQ(list.MayHoldInvalidCharacters(value), invalid);
    std::list<ValidationError> errors;
    list.CheckInvalidCharacters(FieldLocation{"N1/N102", "N102", 3, "2"}, value, errors);
    EXPECT_EQ(errors.size(), invalid ? 1u : 0u);
}

TEST(InstancesSeparatorEscaping, InvalidCharactersAreWholeSeparatorTexts) {
    SeparatorSetFixture f;
    f.Fixed(v3SepSegment, "\r\n", kPosAfter)
        .Fixed(v3SepField1, "*")
        .Fixed(v3SepField2, ":")
        .Fixed(v3SepRepeat, "^", kPosBetween, "?^")
        .Fixed(v3SepDecimal, ".");
    auto list = f.NewList();
    // A separator past one byte per character: its low byte is the "*" one.
    list->Slot(v3SepField1).value = u"\u012A";
    // The line break counts when both characters stand together in order, so "a\rb" and "a\nb\r"
    // pass. The field separator is now U+012A: "*" (0x2A) shares its low byte but is no separator
    // any more, and U+2A2A must not match although both its bytes are 0x2A. "^" passes because it
    // has an escape text, and "." because it is the decimal mark.
    const std::vector<std::pair<std::u16string, bool>> cases = {
        {u"", false},      {u"abc", false},  {u"a*b", false},    {u"a\u012Ab", true},
        {u"\u012A", true}, {u"a\rb", false}, {u"a\nb\r", false}, {u"a\r\nb", true},
        {u"ab:", true},    {u"a^b", false},  {u"1.5", false},    {u"\u2A2A", false},
    };
    for (const auto& [value, invalid] : cases)
        ExpectInvalidCharacters(*list, value, invalid);
}

// The answer follows every change of the slots and of the explicit-only
// setting, however it is made, after the list has answered once: each case
// prepares a list, answers, changes it and answers again.
TEST(InstancesSeparatorEscaping, InvalidCharactersFollowEveryChangeOfTheSlots) {
    SeparatorSetFixture f;
    // The two separators from data start out unset: their defaults count in a list made with
    // explicitOnly false and don't count in one made with true. The cases use this to see whether
    // a call has set a slot.
    f.Fixed(v3SepSegment, "~", kPosAfter)
        .FromData(v3SepField1, "*", "ISA", 3)
        .FromData(v3SepField2, ":", "ISA/ISA16", 0)
        .Fixed(v3SepRepeat, "^", kPosBetween, "?^")
        .Fixed(v3SepDecimal, ".");
    using Answers = std::vector<std::pair<std::u16string, bool>>;
    // A case runs prepare, checks the before answers, applies change and checks the after answers.
    // The first checks do more than confirm the start: they make the list answer once, so that an
    // answer kept too long shows up afterwards.
    struct Case {
        const char* name;
        bool explicitOnly;
        std::function<void(SeparatorList&)> prepare;
        Answers before;
        std::function<void(SeparatorList&)> change;
        Answers after;
    };
    auto none = [](SeparatorList&) {};
    // Position 3 counts from zero, so "*" is taken from the fourth character of "ISA*".
    auto takeStar = [](SeparatorList& l) { l.TakeSeparatorsFromField("ISA", u"ISA*"); };
    // Where explicitOnly is true, "A*B" and "A:B" tell which of the two slots a call has set.
    // Defaulting the field ISA/ISA16 makes ":" count and leaves "*" out, while marking the item
    // ISA makes both count, as ISA/ISA16 lies within it.
    const std::vector<Case> cases = {
        {"a value changed through its slot",
         false,
         none,
         {{u"A|B", false}, {u"A*B", true}},
         [](SeparatorList& l) { l.Slot(v3SepField1).value = u"|"; },
         {{u"A|B", true}, {u"A*B", false}}},
        {"an escape text given",
         false,
         none,
         {{u"A*B", true}},
         [](SeparatorList& l) { l.Slot(v3SepField1).escapeText = u"?*"; },
         {{u"A*B", false}}},
        {"an escape text taken away",
         false,
         none,
         {{u"A^B", false}},
         [](SeparatorList& l) { l.Slot(v3SepRepeat).escapeText.clear(); },
         {{u"A^B", true}}},
        {"explicit only set",
         false,
         none,
         {{u"A*B", true}, {u"A~B", true}},
         [](SeparatorList& l) { l.SetExplicitOnly(true); },
         {{u"A*B", false}, {u"A~B", true}}},
        {"explicit only cleared",
         true,
         none,
         {{u"A*B", false}},
         [](SeparatorList& l) { l.SetExplicitOnly(false); },
         {{u"A*B", true}}},
        {"a reset to explicit only",
         false,
         none,
         {{u"A:B", true}},
         [](SeparatorList& l) { l.Reset(true, false); },
         {{u"A:B", false}}},
        {"a reset that reloads the slots",
         false,
         [](SeparatorList& l) { l.Slot(v3SepRepeat).escapeText.clear(); },
         {{u"A^B", true}},
         [](SeparatorList& l) { l.Reset(false, true); },
         {{u"A^B", false}}},
        {"separators taken from a field",
         true,
         none,
         {{u"A|B", false}, {u"A*B", false}},
         [](SeparatorList& l) { l.TakeSeparatorsFromField("ISA", u"ISA|"); },
         {{u"A|B", true}, {u"A*B", false}}},
        {"separators read before a segment",
         true,
         none,
         {{u"A|B", false}},
         [](SeparatorList& l) {
             const std::u16string text = u"|";
             StringParserStream in(text);
             l.ReadLeadingSeparators(CharString("ISA"), in);
         },
         {{u"A|B", true}}},
        {"separators composed for a segment",
         true,
         none,
         {{u"A*B", false}},
         [](SeparatorList& l) { l.ComposeLeadingSeparators(CharString("ISA")); },
         {{u"A*B", true}}},
        {"unresolved separators defaulted",
         true,
         none,
         {{u"A*B", false}, {u"A:B", false}},
         [](SeparatorList& l) { l.DefaultUnresolvedSeparators(); },
         {{u"A*B", true}, {u"A:B", true}}},
        {"the separators of a field defaulted",
         true,
         none,
         {{u"A:B", false}},
         [](SeparatorList& l) { l.DefaultSeparatorsOfField(CharString("ISA/ISA16")); },
         {{u"A:B", true}, {u"A*B", false}}},
        {"child field separators marked set",
         true,
         none,
         {{u"A:B", false}},
         [](SeparatorList& l) { l.MarkChildFieldSeparatorsSet("ISA", {"ISA16"}, 1); },
         {{u"A:B", true}, {u"A*B", false}}},
        {"an item's separators marked set",
         true,
         none,
         {{u"A*B", false}, {u"A:B", false}},
         [](SeparatorList& l) { l.MarkSeparatorsOfItemSet("ISA"); },
         {{u"A*B", true}, {u"A:B", true}}},
        {"separators unset before a segment",
         true,
         takeStar,
         {{u"A*B", true}},
         [](SeparatorList& l) {
             // This takes back the effect of the "*" read from the data, so with explicitOnly the
             // slot no longer counts.
             l.DefaultSeparatorsBeforeSegment(std::vector<std::string>{}, "ISA");
         },
         {{u"A*B", false}}},
        {"separators restored after a segment",
         true,
         [&](SeparatorList& l) {
             // The order matters: "*" has to be taken first, so that RestoreSlots has a set slot
             // to bring back. Without it the answer would be false both before and after.
             takeStar(l);
             l.DefaultSeparatorsBeforeSegment(std::vector<std::string>{}, "ISA");
         },
         {{u"A*B", false}},
         [](SeparatorList& l) { l.RestoreSlots(); },
         {{u"A*B", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = f.NewList(c.explicitOnly);
        c.prepare(*list);
        for (const auto& [value, invalid] : c.before)
            ExpectInvalidCharacters(*list, value, invalid);
        c.change(*list);
        for (const auto& [value, invalid] : c.after)
            ExpectInvalidCharacters(*list, value, invalid);
    }
}

// A copy answers for its own slots: a change of either list after the copy
// leaves the other's answers as they were.
TEST(InstancesSeparatorEscaping, CopiedListAnswersForItsOwnSlots) {
    SeparatorSetFixture f;
    f.Fixed(v3SepSegment, "~", kPosAfter).Fixed(v3SepField1, "*").Fixed(v3SepField2, ":");
    auto list = f.NewList();
    // Answered before copying, so whatever the list keeps for its next answer already exists when
    // the copy is made.
    ExpectInvalidCharacters(*list, u"A*B", true);
    SeparatorList copy(*list);
    ExpectInvalidCharacters(copy, u"A*B", true);
    copy.Slot(v3SepField1).value = u"|";
    ExpectInvalidCharacters(copy, u"A*B", false);
    ExpectInvalidCharacters(copy, u"A|B", true);
    ExpectInvalidCharacters(*list, u"A*B", true);
    ExpectInvalidCharacters(*list, u"A|B", false);
    list->Slot(v3SepField2).escapeText = u"?:";
    ExpectInvalidCharacters(*list, u"A:B", false);
    ExpectInvalidCharacters(copy, u"A:B", true);
    // A copy made before the list ever answered.
    auto fresh = f.NewList();
    fresh->Slot(v3SepField1).value = u"#";
    SeparatorList early(*fresh);
    ExpectInvalidCharacters(early, u"A#B", true);
    ExpectInvalidCharacters(early, u"A*B", false);
}

TEST(InstancesSeparatorEscaping, ExpandAndCollapseSwapIdentificationTextsAndValues) {
    SeparatorSetFixture f;
    f.Fixed(v3SepSegment, "~", kPosAfter)
        .FromData(v3SepField1, "*", "ISA", 1)
        .FromData(v3SepField2, ":", "ISA/ISA16", 0);
    auto list = f.NewList();
    list->Slot(v3SepField1).value = u"|";
    list->Slot(v3SepField2).value = u"^";
    const std::u16string text = u"A*B:C~";
    // ExpandText turns the default texts into the values in force, "*" into "|" and ":" into "^";
    // CollapseText goes the other way. "~" has kept its default and stays the same in both
    // directions.
    EXPECT_EQ(list->ExpandText(text.data(), int32_t(text.size())), u"A|B^C~");
    const std::u16string current = u"A|B^C~";
    EXPECT_EQ(list->CollapseText(current.data(), int32_t(current.size())), u"A*B:C~");
    // Just the separator inside the escape text is replaced; the "?" in front of it stays.
    EXPECT_EQ(list->ExpandValue(WCharString(u"?*")), u"?|");
}

TEST(InstancesSeparatorEscaping, EscapeTextsFollowTheSeparatorsInForce) {
    // The release character's escape is written with the default separators.
    SeparatorSetFixture f;
    f.Fixed(v3SepSegment, "'", kPosAfter).FromData(v3SepField1, "+", "UNA", 2, kPosBetween, "?+");
    SeparatorList list(&f.set, false, nullptr);
    list.Slot(v3SepField1).value = u"=";
    // The reset makes the escape text anew from its definition "?+", with the value in force in
    // place of the default "+", which gives "?=".
    list.Reset(false, true);
    EXPECT_EQ(list.Slot(v3SepField1).escapeText, u"?=");
}

TEST(InstancesSeparatorEscaping, ComposeSegmentSeparatorsInPositionOrder) {
    SeparatorSetFixture f;
    // Positive positions make up the leading text in rising order: 1 to 6 give ":=.? '", with the
    // changed "=" at position 2. Negative ones make up the trailing text, -1 before -2, which
    // gives "#@".
    f.FromData(v3SepField2, ":", "UNA", 1)
        .FromData(v3SepField1, "+", "UNA", 2)
        .FromData(v3SepDecimal, ".", "UNA", 3)
        .FromData(v3SepUser1, "?", "UNA", 4)
        .FromData(v3SepUser2, " ", "UNA", 5)
        .FromData(v3SepSegment, "'", "UNA", 6, kPosAfter)
        .FromData(v3SepGroup, "#", "UNA", -1)
        .FromData(v3SepMessage, "@", "UNA", -2);
    auto list = f.NewList();
    EXPECT_TRUE(list->unresolved());
    list->Slot(v3SepField1).value = u"=";
    EXPECT_EQ(list->ComposeLeadingSeparators(CharString("UNA")), u":=.? '");
    EXPECT_EQ(list->ComposeTrailingSeparators(CharString("UNA")), u"#@");
    // Composing marks the separators as set, since their values now stand in the output. After
    // both calls cover the eight definitions, nothing is left unresolved.
    EXPECT_FALSE(list->unresolved());
    EXPECT_TRUE(list->Slot(v3SepField1).isSet);
    // Segment names are compared with case, so "una" finds none of the separators defined for
    // "UNA".
    EXPECT_EQ(list->ComposeLeadingSeparators(CharString("una")), u"");
}

TEST(InstancesValidationErrors, TextsOfEveryNumber) {
    const std::vector<std::pair<int32_t, std::u16string>> table = {
        {1001, u"Required segment missing"},
        {1002, u"Required group missing"},
        {1003, u": Unknown segment, ignored"},
        {1004, u"Unexpected segment, ignored"},
        {1005, u"Failed to parse embedded %S message"},
        {1006, u"Required field missing"},
        {1007, u"Field too short: %d < %d"},
        {1008, u"Field too long: %d > %d"},
        {1009, u"Extra data found after field: "},
        {1010, u"Extra data found at end of composite: "},
        {1011, u"Specified field count does not match actual count"},
        {1012, u"Field value does not match regular expression"},
        {1013, u"Field too long, truncated: %d > %d"},
        {1014, u"Field value not found in validation table"},
        {1015, u"Invalid characters in field"},
        {1016, u"Not enough messages: %d < %d"},
        {1017, u"Too many messages: %d > %d"},
        {1018, u"Not enough repeats: %d < %d"},
        {1019, u"Too many repeats: %d > %d"},
        {1020, u"Repeat separator not defined, only first will be output"},
        {1021, u"Only one item allowed in a choice group"},
        {1022, u"Extra data found at end of segment: "},
        {1023, u"Message Item Match-List failed to match correctly"},
        {1024, u"Paired Syntax Rule Violated: "},
        {1025, u"Conditional Syntax Rule Violated: Field "},
        {1026, u"Conditional List Syntax Rule Violated: Field "},
        {1027, u"Required Syntax Rule Violated: None of the fields "},
        {1028, u"Exclusive Syntax Rule Violated: Field "},
        {1029, u"Not enough message items in unordered group"},
        {1030, u"Too many message items in unordered group"},
        {1031, u"Array has Less than Minimum Items: %d < %d"},
        {1032, u"Array has More than Maximum Items: %d > %d"},
        {1033, u"Array separator not defined, only first will be output"},
        {1034, u"Field value violates validation regular expression"},
        {1035, u"Situational Rule Violated"},
        {1036, u"Required According to Situational Rule"},
        {1037, u"Specified field value does not match validation equation value"},
    };
    // The table covers 1001 to 1037 without a gap, so 1000 and 1038 below are the nearest numbers
    // outside it and give an empty text.
    ASSERT_EQ(table.size(), 37u);
    for (const auto& [number, text] : table)
        EXPECT_EQ(ValidationErrorText(number), text) << number;
    EXPECT_EQ(ValidationErrorText(1000), u"");
    EXPECT_EQ(ValidationErrorText(1038), u"");
    // The two counts fill the placeholders in the order they are passed, so 12 comes before the
    // limit of 10. A text without placeholders, as for kRequiredFieldMissing, comes back
    // unchanged.
    EXPECT_EQ(FormatCounts(kFieldTooLong, 12, 10), u"Field too long: 12 > 10");
    EXPECT_EQ(FormatCounts(kArrayTooFewItems, 1, 2), u"Array has Less than Minimum Items: 1 < 2");
    EXPECT_EQ(FormatCounts(kRequiredFieldMissing, 1, 2), u"Required field missing");
    EXPECT_EQ(EmbeddedMessageFailedText("850"), u"Failed to parse embedded 850 message");
    // Without a name the placeholder goes together with one of the spaces around it, so no double
    // space is left in the text.
    EXPECT_EQ(EmbeddedMessageFailedText(""), u"Failed to parse embedded message");
    EXPECT_EQ(InvalidCharacterText(), u"Invalid character in field");
}

TEST(InstancesValidationErrors, RecordConstructionAndCopy) {
    // The short form leaves the position unknown: the segment number is -1 and the numerical path
    // is empty.
    ValidationError three("A/B", u"text", 1006);
    EXPECT_EQ(three.segmentNumber, -1);
    EXPECT_EQ(three.numericalPath, "");
    ValidationError five("A/B", u"text", 1007, 4, "2.1");
    ValidationError copy = five;
    EXPECT_EQ(copy.segmentNumber, 4);
    EXPECT_EQ(copy.numericalPath, "2.1");
    EXPECT_EQ(copy.errorNumber, 1007);
    // Through this reference the next line assigns the record to itself, which must leave its
    // texts intact.
    ValidationError& self = copy;
    copy = self;
    EXPECT_EQ(copy.path, "A/B");
    three = five;
    EXPECT_EQ(three.text, u"text");
    EXPECT_EQ(three.errorNumber, 1007);
}

} // namespace
} // namespace msglib
