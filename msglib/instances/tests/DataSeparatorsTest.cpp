/*
 * Exercises how a separator list learns its separators from the message text itself. A case
 * declares which characters are read from the data, at a position after a segment tag, inside a
 * field, or behind the segment, and then drives a list over a string stream. The order matters:
 * the tag is consumed first, leading separators are read next, field values are handed over as
 * they are read, and trailing separators come last. Slots filled on the way decide where later
 * tokens end. The last cases cover the fallbacks: padding, slots that are already set, path
 * matching, and defaulting with restore.
 */
#include "testsupport/msglib/SeparatorFixture.h"

#include "msglib/instances/ParserStream.h"

#include <gtest/gtest.h>

namespace msglib {
namespace {

using testsupport::msglib::kPosAfter;
using testsupport::msglib::kPosBetween;
using testsupport::msglib::SeparatorSetFixture;
using testsupport::msglib::Token;

// Reads the fields of a segment at field level (fixed widths where given)
// and hands each to TakeSeparatorsFromField under "<tag>/<tag>NN".
std::vector<std::u16string> ReadFields(SeparatorList& list, ParserStream& in,
                                       const std::string& tag, const std::vector<int32_t>& widths) {
    std::vector<std::u16string> fields;
    // The level has to be active before the first token so that the field separator ends it; the
    // matching pop below leaves the list's levels as they were for the caller.
    list.PushLevel(v3SepField1, false);
    size_t i = 0;
    do {
        const int32_t width = i < widths.size() ? widths[i] : 0;
        std::u16string value = Token(list, in, 0, width);
        // Sixteen characters hold two copies of a tag of up to six letters, the slash, two digits
        // and the terminator. A longer tag would be cut off by snprintf and the path would no
        // longer name its field.
        char name[16];
        std::snprintf(name, sizeof name, "%s/%s%02zu", tag.c_str(), tag.c_str(), i + 1);
        // The number in the path is one-based, so index 10 is handed over as ISA/ISA11. This has
        // to happen before the next token is read, since the value may set a separator.
        fields.push_back(list.TakeSeparatorsFromField(name, value));
        ++i;
    } while (in.Consume(list.GetSeparatorSlot(v3SepField1)));
    list.PopLevel();
    return fields;
}

TEST(InstancesDataSeparators, IsaCarriesElementRepeatComponentAndSegmentSeparators) {
    SeparatorSetFixture f;
    f.FromData(v3SepField1, "*", "ISA", 1)
        .FromData(v3SepRepeat, "^", "ISA/ISA11", 0)
        .FromData(v3SepField2, ":", "ISA/ISA16", 0)
        .FromData(v3SepSegment, "~", "ISA", -1, kPosAfter);
    auto list = f.NewList();
    // Nothing has been read yet, so the four separators declared as coming from the data are still
    // open.
    EXPECT_TRUE(list->unresolved());
    const std::u16string text = u"ISA|00|          |00|          |ZZ|SENDER         |ZZ|RECEIVER   "
                                u"    |261214|0620|!|00501|"
                                u"000000001|0|P|}\nGS|PO|A}B|C~D\n";
    StringParserStream in(text);
    ASSERT_TRUE(in.Consume(u"ISA"));
    list->ReadLeadingSeparators(CharString("ISA"), in);
    EXPECT_EQ(list->GetSeparatorSlot(v3SepField1), u"|");
    // The last width of 1 is what ends field 16: it is followed by a newline, which is not yet
    // known as the segment separator at that point.
    const std::vector<int32_t> widths = {2, 10, 2, 10, 2, 15, 2, 15, 6, 4, 1, 5, 9, 1, 1, 1};
    auto fields = ReadFields(*list, in, "ISA", widths);
    ASSERT_EQ(fields.size(), 16u);
    EXPECT_EQ(fields[10], u"!");
    EXPECT_EQ(fields[15], u"}");
    // Position -1 stands for the character behind the last field. It can be read only now, with
    // the stream standing right after "}", and it replaces the default "~" with the newline.
    list->ReadTrailingSeparators(CharString("ISA"), in);
    EXPECT_EQ(list->GetSeparatorSlot(v3SepRepeat), u"!");
    EXPECT_EQ(list->GetSeparatorSlot(v3SepField2), u"}");
    EXPECT_EQ(list->GetSeparatorSlot(v3SepSegment), u"\n");
    EXPECT_FALSE(list->unresolved());

    // The next segment reads with the carried values; the default "~" no
    // longer ends anything.
    EXPECT_EQ(Token(*list, in), u"GS|PO|A}B|C~D");
    ASSERT_TRUE(in.Consume(u"\n"));
    EXPECT_TRUE(in.AtEnd());
}

TEST(InstancesDataSeparators, UnaCarriesSixSeparatorsAfterItsTag) {
    SeparatorSetFixture f;
    // Positions count from 1 at the first character after the tag, so ";=,! /" gives ";" to
    // position 1, "=" to 2, "," to 3, "!" to 4, the space to 5 and "/" to 6.
    f.FromData(v3SepField2, ":", "UNA", 1)
        .FromData(v3SepField1, "+", "UNA", 2, kPosBetween, "?+")
        .FromData(v3SepDecimal, ".", "UNA", 3)
        .FromData(v3SepUser1, "?", "UNA", 4, kPosBetween, "??")
        .FromData(v3SepUser2, " ", "UNA", 5)
        .FromData(v3SepSegment, "'", "UNA", 6, kPosAfter)
        .FromData(v3SepGroup, "#", "UNA", 0);
    auto list = f.NewList();
    const std::u16string text = u"UNA;=,! /UNB=UNOA;1=A!=B/";
    StringParserStream in(text);
    ASSERT_TRUE(in.Consume(u"UNA"));
    list->ReadLeadingSeparators(CharString("UNA"), in);
    EXPECT_EQ(list->GetSeparatorSlot(v3SepField2), u";");
    EXPECT_EQ(list->GetSeparatorSlot(v3SepField1), u"=");
    EXPECT_EQ(list->GetSeparatorSlot(v3SepDecimal), u",");
    EXPECT_EQ(list->GetSeparatorSlot(v3SepUser1), u"!");
    EXPECT_EQ(list->GetSeparatorSlot(v3SepUser2), u" ");
    EXPECT_EQ(list->GetSeparatorSlot(v3SepSegment), u"/");
    // Position 0 of a segment path is never read after the tag.
    EXPECT_FALSE(list->Slot(v3SepGroup).isSet);
    // The release character's escape follows the carried values.
    EXPECT_EQ(list->Slot(v3SepField1).escapeText, u"!=");

    // The same text is read twice: first with no level pushed, where "=" and ";" are plain
    // characters and the token runs to "/", then from here again with levels. The caller owns the
    // saved position.
    std::unique_ptr<ParserPosition> start(in.SavePosition());
    EXPECT_EQ(Token(*list, in, 0), u"UNB=UNOA;1=A!=B");
    in.RestorePosition(start.get());
    list->PushLevel(v3SepField1, false);
    EXPECT_EQ(Token(*list, in, 1), u"UNB");
    in.Consume(u"=");
    list->PushLevel(v3SepField2, false);
    EXPECT_EQ(Token(*list, in, 1), u"UNOA");
    in.Consume(u";");
    // The token stops at "=" although the component level is the innermost one: separators of
    // outer pushed levels still end it.
    EXPECT_EQ(Token(*list, in, 1), u"1");
    list->PopLevel();
    in.Consume(u"=");
    // The escape "!=" yields a literal "=" here instead of ending the field, so the token runs on
    // to "/".
    EXPECT_EQ(Token(*list, in, 1), u"A=B");
    EXPECT_TRUE(in.Consume(u"/"));
}

TEST(InstancesDataSeparators, MshCarriesFieldSeparatorAndEncodingCharacters) {
    SeparatorSetFixture f;
    // Inside a field, positions count from 0, unlike those after a tag: "$%@*" gives "$" to
    // position 0 and "*" to position 3.
    f.FromData(v3SepField1, "|", "MSH", 1)
        .FromData(v3SepField2, "^", "MSH/MSH02", 0)
        .FromData(v3SepRepeat, "~", "MSH/MSH02", 1)
        .FromData(v3SepUser1, "\\", "MSH/MSH02", 2)
        .FromData(v3SepField3, "&", "MSH/MSH02", 3)
        .Fixed(v3SepSegment, "\r", kPosAfter);
    auto list = f.NewList();
    const std::u16string text = u"MSH#$%@*#APP$X*Y%Z\rPID#1\r";
    StringParserStream in(text);
    ASSERT_TRUE(in.Consume(u"MSH"));
    list->ReadLeadingSeparators(CharString("MSH"), in);
    EXPECT_EQ(list->GetSeparatorSlot(v3SepField1), u"#");
    // The field separator was read as the leading separator: the encoding
    // characters stand first and are field 2.
    list->PushLevel(v3SepField1, false);
    // With just the field level pushed, the four characters come back as one token ending at "#",
    // before any of them acts as a separator.
    std::u16string encoding = Token(*list, in);
    EXPECT_EQ(list->TakeSeparatorsFromField("msh/msh02", encoding), u"$%@*");
    EXPECT_EQ(list->GetSeparatorSlot(v3SepField2), u"$");
    EXPECT_EQ(list->GetSeparatorSlot(v3SepRepeat), u"%");
    EXPECT_EQ(list->GetSeparatorSlot(v3SepUser1), u"@");
    EXPECT_EQ(list->GetSeparatorSlot(v3SepField3), u"*");
    ASSERT_TRUE(in.Consume(u"#"));
    // Levels are pushed from outer to inner. "Y" then ends at the repeat separator "%" even though
    // the subcomponent level is innermost.
    list->PushLevel(v3SepRepeat, false);
    list->PushLevel(v3SepField2, false);
    list->PushLevel(v3SepField3, false);
    EXPECT_EQ(Token(*list, in), u"APP");
    in.Consume(u"$");
    EXPECT_EQ(Token(*list, in), u"X");
    in.Consume(u"*");
    EXPECT_EQ(Token(*list, in), u"Y");
    in.Consume(u"%");
    EXPECT_EQ(Token(*list, in), u"Z");
    EXPECT_TRUE(in.LookingAt(u"\r"));
}

TEST(InstancesDataSeparators, ShortFieldIsPaddedWithFillerAndGetsTheDefault) {
    SeparatorSetFixture f;
    f.FromData(v3SepField2, ":", "ISA/ISA16", 3).Fixed(v3SepFiller, "_");
    auto list = f.NewList();
    // "AB" fills positions 0 and 1, the filler takes position 2, and the default ":" lands on
    // position 3, where the definition expects it. The padded value is returned, so the caller
    // must go on with the result and not with its own text.
    EXPECT_EQ(list->TakeSeparatorsFromField("ISA/ISA16", u"AB"), u"AB_:");
    EXPECT_EQ(list->GetSeparatorSlot(v3SepField2), u":");
    EXPECT_TRUE(list->Slot(v3SepField2).isSet);

    SeparatorSetFixture noFiller;
    noFiller.FromData(v3SepField2, ":", "ISA/ISA16", 2);
    auto second = noFiller.NewList();
    // Without a filler the gap is padded with null characters. The explicit length of 3 is needed,
    // because a string built from the literal alone would end at the first null.
    EXPECT_EQ(second->TakeSeparatorsFromField("ISA/ISA16", u""), std::u16string(u"\0\0:", 3));
}

TEST(InstancesDataSeparators, SetSeparatorsAreNotOverwrittenButCharactersAreConsumed) {
    SeparatorSetFixture f;
    f.FromData(v3SepField1, "*", "ISA", 1).FromData(v3SepField2, ":", "ISA/ISA16", 0);
    auto list = f.NewList();
    // Both slots are filled by hand, as if an earlier segment had already supplied them.
    list->Slot(v3SepField1).isSet = true;
    list->Slot(v3SepField1).value = u"|";
    list->Slot(v3SepField2).isSet = true;
    list->Slot(v3SepField2).value = u"^";
    const std::u16string text = u"#00";
    StringParserStream in(text);
    list->ReadLeadingSeparators(CharString("ISA"), in);
    EXPECT_EQ(list->GetSeparatorSlot(v3SepField1), u"|");
    // The "#" is skipped although its slot keeps "|"; if it stayed in the stream, the first field
    // would start with it.
    EXPECT_EQ(in.ReadRest(), u"00");
    EXPECT_EQ(list->TakeSeparatorsFromField("ISA/ISA16", u">"), u">");
    EXPECT_EQ(list->GetSeparatorSlot(v3SepField2), u"^");
}

TEST(InstancesDataSeparators, PathsMatchIgnoringCaseAndByTailSegmentNamesExactly) {
    SeparatorSetFixture f;
    f.FromData(v3SepField1, "*", "ISA", 1).FromData(v3SepField2, ":", "ISA/ISA16", 0);
    auto list = f.NewList();
    const std::u16string text = u"|";
    StringParserStream in(text);
    // The segment name differs in case, so nothing matches and the stream must not move: its one
    // character is still there.
    list->ReadLeadingSeparators(CharString("isa"), in);
    EXPECT_FALSE(list->Slot(v3SepField1).isSet);
    EXPECT_EQ(in.GetRemaining(), 1u);
    // A tail match has to begin at a path step. "XISA/ISA16" merely ends in the same letters and
    // leaves the slot unset, while the longer path below has "isa" as a step of its own.
    EXPECT_EQ(list->TakeSeparatorsFromField("XISA/ISA16", u">"), u">");
    EXPECT_FALSE(list->Slot(v3SepField2).isSet);
    EXPECT_EQ(list->TakeSeparatorsFromField("Interchange/isa/isa16", u">"), u">");
    EXPECT_EQ(list->GetSeparatorSlot(v3SepField2), u">");
    // A stream at its end gives no leading separators.
    const std::u16string empty;
    StringParserStream atEnd(empty);
    list->ReadLeadingSeparators(CharString("ISA"), atEnd);
    EXPECT_FALSE(list->Slot(v3SepField1).isSet);
}

TEST(InstancesDataSeparators, DefaultingAndRestoringAroundASegment) {
    SeparatorSetFixture f;
    f.FromData(v3SepField1, "*", "ISA", 1)
        .FromData(v3SepField2, ":", "ISA/ISA16", 0)
        .FromData(v3SepUser1, "@", "GS/GS01", 0)
        .Fixed(v3SepSegment, "~", kPosAfter)
        .FromData(v3SepUser2, "", "ZZ", 0);
    // A slot without a definition must be tolerated by the calls below. The entry is cleared
    // before the list is made from the set.
    f.set.separators[v3SepUser2] = nullptr; // no definition at all
    auto list = f.NewList(true);
    EXPECT_TRUE(list->unresolved());

    // Naming the segment covers its own path and the fields below it, so ISA and ISA/ISA16 are
    // both settled, while the one under GS keeps the list unresolved.
    list->DefaultSeparatorsOfField(CharString("ISA"));
    EXPECT_TRUE(list->Slot(v3SepField1).isSet);
    EXPECT_TRUE(list->Slot(v3SepField2).isSet);
    EXPECT_FALSE(list->Slot(v3SepUser1).isSet);
    EXPECT_TRUE(list->unresolved());

    // The value differs from the default "@", so the check after the restore can tell a saved
    // value from a defaulted one.
    list->Slot(v3SepUser1).value = u"%";
    list->Slot(v3SepUser1).isSet = true;
    // Writing GS: the ISA separators are defaulted from their saved state,
    // GS's own are cleared while it is written, and everything comes back.
    list->DefaultSeparatorsBeforeSegment({"ISA", "GS", "ST"}, "GS");
    EXPECT_TRUE(list->Slot(v3SepField1).isSet);
    EXPECT_FALSE(list->Slot(v3SepUser1).isSet);
    EXPECT_TRUE(list->unresolved());
    list->RestoreSlots();
    EXPECT_TRUE(list->Slot(v3SepUser1).isSet);
    EXPECT_EQ(list->GetSeparatorSlot(v3SepUser1), u"%");

    SeparatorSetFixture g;
    g.FromData(v3SepField1, "*", "ISA", 1).FromData(v3SepField2, ":", "ISA/ISA16", 0);
    auto fresh = g.NewList(true);
    // The number limits how many of the listed fields count: 1 stops after ISA01, and 2 reaches
    // ISA16, whose separator is then marked as set.
    fresh->MarkChildFieldSeparatorsSet("ISA", {"ISA01", "ISA16"}, 1);
    EXPECT_FALSE(fresh->Slot(v3SepField2).isSet);
    fresh->MarkChildFieldSeparatorsSet("ISA", {"ISA01", "ISA16"}, 2);
    EXPECT_TRUE(fresh->Slot(v3SepField2).isSet);
    EXPECT_FALSE(fresh->Slot(v3SepField1).isSet); // a segment path is not a field's
    fresh->DefaultUnresolvedSeparators();
    EXPECT_FALSE(fresh->unresolved());
    EXPECT_FALSE(fresh->explicitOnly());
    EXPECT_EQ(fresh->GetSeparatorSlot(v3SepField1), u"*");
}

} // namespace
} // namespace msglib
