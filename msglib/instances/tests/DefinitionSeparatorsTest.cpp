/*
 * Builds a small X12-like definition as bytes, loads it through MessageWarehouseDefn and checks
 * that the separator code works on a message set that was really loaded. X12Definition supplies
 * the bytes for both tests. The first reads a header whose characters differ from the
 * definition's, in the order of the text, then uses a second list as a writer would. The second
 * calls the helpers that an element offers for the same set.
 */
#include "testsupport/msglib/FakeElement.h"

#include "msglib/defs/InputStream.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/instances/DefinitionSeparators.h"
#include "msglib/instances/ParserStream.h"
#include "testsupport/defwriter/Definition.h"

#include <gtest/gtest.h>

namespace msglib {
namespace {

// An X12-shaped definition whose interchange header carries its separators:
// the element separator after the tag, the component separator in ISA16 and
// the terminator after the last field.
std::vector<uint8_t> X12Definition() {
    using namespace testsupport::defwriter;
    Definition d;
    MessageSet& set = d.sets.emplace_back(MessageSetNamed("X12", 1));
    set.trimSegments = true;
    set.headerItemCount = 2;
    // All 22 slots must exist before three of them are filled by index; the rest keep a default
    // Separator.
    set.separators.assign(22, Separator{});
    auto fromData = [](std::string value, std::string path, int32_t position, int32_t code) {
        Separator s;
        s.definitionKind = 1;
        s.value = std::move(value);
        s.fieldPath = std::move(path);
        s.position = position;
        s.positionCode = code;
        return s;
    };
    set.separators[0] = fromData("~", "ISA", -1, 2);
    set.separators[5] = fromData("*", "ISA", 1, 1);
    // Written here with a dot, this path is read back from the loaded set as ISA/ISA16, and the
    // slash form is what later calls pass.
    set.separators[6] = fromData(":", "ISA.ISA16", 0, 1);
    std::vector<Field> isaFields;
    for (int i = 1; i <= 16; ++i) {
        char name[16];
        // Zero padding gives ISA01 to ISA16, so the last name matches the path of slot 6.
        std::snprintf(name, sizeof name, "ISA%02d", i);
        isaFields.push_back(TextField(name));
    }
    set.segments.push_back(SegmentOf(1, "ISA", isaFields, "ISA"));
    set.segments.push_back(SegmentOf(2, "GS", {TextField("GS01"), TextField("GS02")}, "GS"));
    set.segments.push_back(SegmentOf(3, "ST", {TextField("ST01")}, "ST"));
    set.messages.push_back(
        MessageOf("850", {SegmentItem("ISA", 1, true), SegmentItem("GS", 2, true),
                          SegmentItem("ST", 3, true)}));
    return WriteDefinition(d, 857);
}

TEST(InstancesDefinitionSeparators, LoadedSetGivesItsSeparatorsAndNames) {
    const std::vector<uint8_t> bytes = X12Definition();
    MemoryInputStream in(bytes.data(), bytes.size());
    MessageWarehouseDefn warehouse;
    warehouse.LoadFrom(in);
    ASSERT_EQ(warehouse.MessageSetCount(), 1);
    const MessageSetDefn& set = warehouse.MessageSet(0);

    const SeparatorSetDefinition facts = SeparatorSetOf(set);
    EXPECT_EQ(facts.messageSet, &set);
    EXPECT_TRUE(facts.trimSegments);
    EXPECT_EQ(facts.separators[v3SepField2]->FieldPath().View(), "ISA/ISA16");
    // headerItemCount is 2, so ST, the third item of the message, is not among the header names.
    EXPECT_EQ(HeaderItemNames(set, set.Message(0)), (std::vector<std::string>{"ISA", "GS"}));
    EXPECT_EQ(HeaderSegmentNames(set, set.Message(0)), (std::vector<std::string>{"ISA", "GS"}));
    const std::vector<std::string> isaFields = FieldNames(set.Segment(0));
    ASSERT_EQ(isaFields.size(), 16u);
    EXPECT_EQ(isaFields[15], "ISA16");

    // Read a header with other separators than the defaults.
    SeparatorList list(&facts, set.FixedWidth(), nullptr);
    list.Reset(false, true);
    // The header is cut to two fields; the path given to TakeSeparatorsFromField, not the count of
    // fields read, makes the second one stand for ISA16. In turn | is read after the tag, } is
    // taken from that field and the newline is left as the terminator.
    const std::u16string text = u"ISA|00|}\nGS|A}B|C\n";
    StringParserStream stream(text);
    ASSERT_TRUE(stream.Consume(u"ISA"));
    list.ReadLeadingSeparators(set.Segment(0).Name(), stream);
    list.PushLevel(v3SepField1, false);
    std::u16string value;
    list.ReadToken(stream, value, 0, 0, false);
    EXPECT_EQ(value, u"00");
    ASSERT_TRUE(stream.Consume(u"|"));
    value.clear();
    list.ReadToken(stream, value, 1, 0, false);
    EXPECT_EQ(list.TakeSeparatorsFromField("ISA/ISA16", value), u"}");
    list.PopLevel();
    list.ReadTrailingSeparators(set.Segment(0).Name(), stream);
    EXPECT_EQ(list.GetSeparatorSlot(v3SepSegment), u"\n");
    EXPECT_FALSE(list.unresolved());
    value.clear();
    // With the field level popped, neither | nor } ends a token, so the whole GS segment comes
    // back up to the newline.
    list.ReadToken(stream, value, 0, 0, false);
    EXPECT_EQ(value, u"GS|A}B|C");

    // Writing GS: the header's separators are defaulted, then restored.
    SeparatorList writer(&set, false, nullptr);
    writer.Reset(true, true);
    EXPECT_TRUE(writer.trimSegments());
    writer.DefaultSeparatorsBeforeSegment(&set, &set.Message(0), "GS");
    EXPECT_EQ(writer.GetSeparatorSlot(v3SepField1), u"*");
    EXPECT_TRUE(writer.Slot(v3SepField1).isSet);
    writer.RestoreSlots();
    EXPECT_FALSE(writer.Slot(v3SepField1).isSet);

    // The component separator is defined by ISA's sixteenth field.
    writer.MarkChildFieldSeparatorsSet(&set.Segment(0), 15);
    EXPECT_FALSE(writer.Slot(v3SepField2).isSet);
    // The second argument counts fields from one: 16 reaches ISA16, which FieldNames lists at
    // index 15.
    writer.MarkChildFieldSeparatorsSet(&set.Segment(0), 16);
    EXPECT_TRUE(writer.Slot(v3SepField2).isSet);
}

TEST(InstancesDefinitionSeparators, ElementHelpersWalkTheHeaderItems) {
    const std::vector<uint8_t> bytes = X12Definition();
    MemoryInputStream in(bytes.data(), bytes.size());
    MessageWarehouseDefn warehouse;
    warehouse.LoadFrom(in);
    const MessageSetDefn& set = warehouse.MessageSet(0);
    SeparatorList list(&set, false, nullptr);
    list.Reset(true, true);
    // A value unlike the definition's * shows whether a helper only marks the slot or also
    // replaces its text.
    list.Slot(v3SepField1).value = u"|";
    testsupport::msglib::FakeElement field(kFieldElement, "ST01", &list);

    // Text of a field of ST: the header items before ST count as resolved.
    field.ResolveSeparatorsUpTo(&list, &set, &set.Segment(2), 1);
    EXPECT_TRUE(list.Slot(v3SepField1).isSet);
    EXPECT_EQ(list.GetSeparatorSlot(v3SepField1), u"|");
    EXPECT_FALSE(list.unresolved());

    // A new list is needed because the first has nothing left unresolved. Defaulting, unlike
    // marking, makes | give way to the definition's *. ISA also defines the segment terminator, so
    // that slot is set too.
    SeparatorList fresh(&set, false, nullptr);
    fresh.Reset(true, true);
    fresh.Slot(v3SepField1).value = u"|";
    field.DefaultSeparatorsBefore(&fresh, &set.Message(0), &set.Segment(1));
    EXPECT_EQ(fresh.GetSeparatorSlot(v3SepField1), u"*");
    EXPECT_TRUE(fresh.Slot(v3SepSegment).isSet);
}

} // namespace
} // namespace msglib
