/*
 * Exercises the element interface on small trees of FakeElement objects: paths, selections, flat
 * indexes, modified flags, and separators that live both in a SeparatorList slot and in the text
 * of a field. Tree serves the path and index tests, SeparatorTree the separator tests; a test that
 * uses one builds its own, so its changes reach no other test. Elements are compared by address,
 * because many nodes share a name. The last tests cover ElementCollection, ParseErrorMap and
 * ParseContext, with stress on order, duplicates and ownership.
 */
#include "testsupport/msglib/FakeElement.h"
#include "testsupport/msglib/SeparatorFixture.h"

#include "msglib/instances/ElementPath.h"
#include "msglib/instances/ParseContext.h"

#include <gtest/gtest.h>

namespace msglib {
namespace {

using testsupport::msglib::FakeElement;
using testsupport::msglib::SeparatorSetFixture;

// Root message M:
//   ST (segment) with ST01
//   Body (message set) with messages 0..2; message 2 holds the repeat N1
//     with occurrences 0 and 1 (segments N1, fields N101 N102 N103)
//   G (hidden group) with segment N9 (field N901)
//   REF (segment) with REF01 (composite C with C1 C2 C3), REF02 (repeating
//     field with occurrences of composite R with R1 R2), REF03
struct Tree {
    // The pointers below refer to nodes under this member, so they are valid only as long as it
    // lives, and a copied Tree would still point into the first one. They are taken while later
    // siblings are still being added, which relies on Add not moving earlier nodes.
    FakeElement message{kMessageElement, "M"};
    FakeElement* st;
    FakeElement* body;
    FakeElement* n1;
    FakeElement* n9;
    FakeElement* ref;
    FakeElement* group;

    Tree() {
        st = &message.Add(kSegmentElement, "ST");
        st->Add(kFieldElement, "ST01").value = u"850";
        body = &message.Add(kMessageSetElement, "Body");
        for (int i = 0; i < 3; ++i)
            body->Add(kMessageElement, "850");
        n1 = &body->Child(2).Add(kRepeatElement, "N1");
        for (int occurrence = 0; occurrence < 2; ++occurrence) {
            FakeElement& segment = n1->Add(kSegmentElement, "N1");
            segment.Add(kFieldElement, "N101").value = u"ST";
            segment.Add(kFieldElement, "N102").value = occurrence == 0 ? u"ACME" : u"";
            segment.Add(kFieldElement, "N103").value = u"92";
        }
        group = &message.Add(kGroupElement, "G");
        group->hidden = true;
        n9 = &group->Add(kSegmentElement, "N9");
        n9->Add(kFieldElement, "N901").value = u"X";
        ref = &message.Add(kSegmentElement, "REF");
        FakeElement& c = ref->Add(kCompositeElement, "C");
        for (const char* name : {"C1", "C2", "C3"})
            c.Add(kFieldElement, name).value = u"v";
        FakeElement& repeat = ref->Add(kRepeatElement, "REF02");
        // Unlike N1, whose occurrences are segments, this repeat stands for a field inside REF, so
        // its index is part of numerical paths such as 2[1].
        repeat.repeatField = true;
        for (int occurrence = 0; occurrence < 2; ++occurrence) {
            FakeElement& r = repeat.Add(kCompositeElement, "R");
            r.Add(kFieldElement, "R1").value = u"a";
            r.Add(kFieldElement, "R2").value = u"b";
        }
        ref->Add(kFieldElement, "REF03");
    }
};

TEST(InstancesElementPaths, PathsOfEveryShape) {
    Tree t;
    EXPECT_EQ(t.message.GetPath(), "");
    EXPECT_EQ(t.st->GetPath(), "ST");
    EXPECT_EQ(t.st->Child(0).GetPath(), "ST/ST01");
    EXPECT_EQ(t.body->GetPath(), "Body");
    EXPECT_EQ(t.body->Child(2).GetPath(), "Body[2]");
    EXPECT_EQ(t.n1->GetPath(), "Body[2]/N1");
    EXPECT_EQ(t.n1->Child(0).Child(1).GetPath(), "Body[2]/N1[0]/N102");
    EXPECT_EQ(t.group->GetPath(), "");
    EXPECT_EQ(t.n9->GetPath(), "N9"); // the hidden group does not appear
    EXPECT_EQ(t.n9->Child(0).GetPath(), "N9/N901");
    EXPECT_EQ(t.ref->Child(1).Child(1).Child(0).GetPath(), "REF/REF02[1]/R1");
    // Without a parent a segment or a set falls back to its own name, whereas a root message gives
    // the empty path.
    FakeElement lone(kSegmentElement, "ISA");
    EXPECT_EQ(lone.GetPath(), "ISA");
    FakeElement set(kMessageSetElement, "Set");
    EXPECT_EQ(set.GetPath(), "Set");
}

TEST(InstancesElementPaths, NumericalPaths) {
    Tree t;
    EXPECT_EQ(t.ref->GetNumericalPath(), "");
    EXPECT_EQ(t.st->Child(0).GetNumericalPath(), "1");
    // Counting starts afresh at the segment, so the message index 2 and the occurrence of N1 above
    // it leave no trace; the 2 is N102's place among the fields.
    EXPECT_EQ(t.n1->Child(0).Child(1).GetNumericalPath(), "2");
    FakeElement& c = t.ref->Child(0);
    EXPECT_EQ(c.GetNumericalPath(), "1");
    EXPECT_EQ(c.Child(2).GetNumericalPath(), "1.3");
    FakeElement& repeat = t.ref->Child(1);
    EXPECT_EQ(repeat.GetNumericalPath(), "2");
    EXPECT_EQ(repeat.Child(1).GetNumericalPath(), "2[1]");
    // Field and component numbers count from one but occurrence indexes from zero: the second
    // occurrence of REF02 is [1], and its first component is .1.
    EXPECT_EQ(repeat.Child(1).Child(0).GetNumericalPath(), "2[1].1");
    EXPECT_EQ(repeat.Child(0).Child(1).GetNumericalPath(), "2[0].2");
}

TEST(InstancesElementPaths, LookUps) {
    Tree t;
    FakeElement& n102 = t.n1->Child(0).Child(1);
    struct Case {
        MessageElement* from;
        const char* path;
        MessageElement* expected;
    };
    // Names and the (parent) keyword match in either case, and a slash and a dot both separate
    // steps. For N102 of the first occurrence, (parent) is its segment and a second (parent) is
    // the repeat N1, not the message. In an index a leading zero is accepted, so [01] is 1, and
    // empty brackets mean 0.
    const std::vector<Case> cases = {
        {&t.message, "ST", t.st},
        {&t.message, "st/st01", &t.st->Child(0)},
        {&t.message, "ST.ST01", &t.st->Child(0)},
        {&t.message, "Body[2]/N1[1]/N103", &t.n1->Child(1).Child(2)},
        {&t.message, "N9/N901", &t.n9->Child(0)}, // through the hidden group
        {&n102, "(parent)", &t.n1->Child(0)},
        {&n102, "(PARENT)", &t.n1->Child(0)},
        {&n102, "(parent)/N103", &t.n1->Child(0).Child(2)},
        {&n102, "(parent)/(parent)", t.n1},
        {&t.st->Child(0), "(parent)/(parent)/REF", t.ref},
        {&t.n9->Child(0), "(parent)/(parent)/ST", t.st}, // N9's parent is the hidden group's parent
        {t.n1, "[01]", &t.n1->Child(1)},
        {t.n1, "[]", &t.n1->Child(0)},
        {t.n1, "[1]/N101", &t.n1->Child(1).Child(0)},
        {t.n1, "[1].N101", &t.n1->Child(1).Child(0)},
        {t.n1, "(parent)", &t.body->Child(2)},
        {t.n1, "(parent)/(parent)", t.body},
        {t.body, "[0]", &t.body->Child(0)},
        {&t.ref->Child(0), "c2", &t.ref->Child(0).Child(1)},
        {&t.ref->Child(1), "[1]/R2", &t.ref->Child(1).Child(1).Child(1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.from->GetElementByPath(c.path), c.expected) << c.path;

    // The strings break different rules: a stray letter, a missing bracket at either end, an index
    // past the two occurrences, a sign, and a name where a repeat needs an index.
    for (const char* bad : {"[1a]", "1]", "[1", "[5]", "[-1]", "N1"})
        EXPECT_THROW(t.n1->GetElementByPath(bad), BadParameter) << bad;
    EXPECT_THROW(t.message.GetElementByPath("XYZ"), BadParameter);
    FakeElement lone(kMessageElement, "Lone");
    lone.Add(kSegmentElement, "S");
    EXPECT_THROW(lone.GetElementByPath("(parent)"), BadParameter); // no parent: a plain name
    // The exception type separates two failures: a name not found among the children is a
    // BadParameter, but asking a simple field for a child is an IllegalOperation.
    EXPECT_THROW(n102.GetElementByPath("N103"), IllegalOperation);
    EXPECT_THROW(t.message.GetElementByPath("ST/ST01/X"), IllegalOperation);
}

TEST(InstancesElementPaths, Selections) {
    Tree t;
    // The hidden group counts as one element here and is not opened up, although paths leave it
    // out; N9 is not listed in its place.
    ElementCollection all = t.message.GetElementCollection("*");
    ASSERT_EQ(all.GetElementCount(), 4); // ST, Body, G, REF are present
    EXPECT_EQ(all.GetElementAt(0), t.st);
    EXPECT_EQ(all.GetElementAt(3), t.ref);

    ElementCollection names = t.body->GetElementCollection("[2]/N1/[*]/N102");
    ASSERT_EQ(names.GetElementCount(), 1); // occurrence 1's N102 is empty
    EXPECT_EQ(names.GetElementAt(0), &t.n1->Child(0).Child(1));

    ElementCollection occurrences = t.n1->GetElementCollection("[*]");
    EXPECT_EQ(occurrences.GetElementCount(), 2);
    ElementCollection fields = t.n1->GetElementCollection("[*]/*");
    EXPECT_EQ(fields.GetElementCount(), 5);
    ElementCollection one = t.n1->GetElementCollection("[1]");
    ASSERT_EQ(one.GetElementCount(), 1);
    EXPECT_EQ(one.GetElementAt(0), &t.n1->Child(1));

    // Selecting from a repeat with no occurrences gives an empty collection instead of an
    // exception.
    FakeElement empty(kRepeatElement, "E");
    EXPECT_EQ(empty.GetElementCollection("[*]").GetElementCount(), 0);
    EXPECT_THROW(t.n1->GetElementCollection("*"), BadParameter);
    EXPECT_THROW(t.n1->GetElementCollection("[*"), BadParameter);
}

TEST(InstancesElementPaths, PathHelpers) {
    EXPECT_EQ(path::Split("A/B").name, "A");
    EXPECT_EQ(path::Split("A/B").rest, "B");
    // Split ends the name at a bracket and leaves the bracket in the rest, while SplitComposite
    // keeps the index as part of the name. Only the first separator is consumed, so later slashes
    // stay in the rest.
    EXPECT_EQ(path::Split("A[2]/B").rest, "[2]/B");
    EXPECT_EQ(path::Split("A.B/C").rest, "B/C");
    EXPECT_EQ(path::Split("A").rest, "");
    EXPECT_EQ(path::SplitComposite("A[2]/B").name, "A[2]");
    EXPECT_EQ(path::SkipUnorderedIndex("[0]/N1"), "N1");
    EXPECT_EQ(path::SkipUnorderedIndex("[0]"), "");
    EXPECT_EQ(path::SkipUnorderedIndex("N1"), "N1");
    std::string rest;
    EXPECT_TRUE(path::StartsWithParentKeyword("(Parent).X", rest));
    EXPECT_EQ(rest, "X");
    EXPECT_FALSE(path::StartsWithParentKeyword("(paren)", rest));
    // A full look-up refuses such text, as the [1a] case of LookUps shows, so a caller of this
    // helper alone has to check the digits itself.
    EXPECT_EQ(path::ParseOccurrenceSelection("[7x]").index, 7); // digits not checked
}

TEST(InstancesElementIndex, FlatPositionsFollowTheWidthTable) {
    Tree t;
    EXPECT_EQ(t.message.GetElementIndex(), 0);
    FakeElement root(kMessageElement, "R");
    root.SetIndex(5);
    EXPECT_EQ(root.GetElementIndex(), 5);
    // Without a width table the item index.
    EXPECT_EQ(t.ref->GetElementIndex(), 3);
    // Items ST, Body, G (3 wide), REF.
    t.message.widths = {1, 1, 3, 1};
    // The index is the sum of the widths before the item: 1 + 1 + 3 = 5 for REF, and 1 + 1 = 2 for
    // the group.
    EXPECT_EQ(t.ref->GetElementIndex(), 5);
    EXPECT_EQ(t.group->GetElementIndex(), 2);
    // A hidden group lends its place to its children.
    EXPECT_EQ(t.n9->GetElementIndex(), 2);
    // Under a repeat: the occurrence index.
    EXPECT_EQ(t.n1->Child(1).GetElementIndex(), 1);
}

TEST(InstancesElementModified, FlagsLiveInMessages) {
    FakeElement outer(kMessageElement, "Outer");
    FakeElement& set = outer.Add(kMessageSetElement, "Set");
    FakeElement& inner = set.Add(kMessageElement, "Inner");
    FakeElement& segment = inner.Add(kSegmentElement, "S");
    // Setting the flag climbs through both messages above the segment, but clearing inner further
    // down leaves outer alone, since other parts of outer may have changed.
    segment.SetModified(true);
    EXPECT_TRUE(inner.modified);
    EXPECT_TRUE(outer.modified);
    EXPECT_TRUE(set.IsModified());
    inner.SetModified(false);
    EXPECT_FALSE(inner.IsModified());
    EXPECT_TRUE(outer.IsModified());
    FakeElement lone(kSegmentElement, "S");
    // With no message above it there is nowhere to store the flag, so the call has no effect.
    lone.SetModified(true);
    EXPECT_FALSE(lone.IsModified());
    EXPECT_EQ(segment.GetEnclosingMessage(), &inner);
    EXPECT_EQ(set.GetEnclosingMessage(), &outer);
    EXPECT_EQ(lone.GetEnclosingMessage(), nullptr);
    EXPECT_EQ(segment.IsPresent(), !segment.IsEmpty());
}

// HasFieldEquation and IsRequired answer false on an element without the ability, while using the
// ability throws; HasItem is a question that throws all the same.
TEST(InstancesElementDefaults, UnsupportedOperations) {
    FakeElement field(kFieldElement, "F");
    int32_t length = 0;
    EXPECT_THROW(field.GetBinaryValue(&length), IllegalOperation);
    EXPECT_THROW(field.HasItem(0), IllegalOperation);
    EXPECT_THROW(field.EvaluateFieldEquation(0), IllegalOperation);
    std::u16string text;
    EXPECT_THROW(field.GetFieldEquationText(text, 0), IllegalOperation);
    EXPECT_FALSE(field.AttachItem(nullptr, 0));
    EXPECT_FALSE(field.HasFieldEquation(0));
    EXPECT_FALSE(field.IsRequired());
    const char16_t* input = u"ABC";
    // Pointers are compared, not texts: the same position coming back means that nothing was
    // consumed.
    EXPECT_EQ(field.ParseText(input, nullptr), input);
}

// ---- separators through the element interface --------------------------------------------

struct SeparatorTree {
    // Members are destroyed in reverse order, so message goes before the list whose raw pointer it
    // holds, and the list before the fixture it was made from.
    SeparatorSetFixture fixture;
    std::unique_ptr<SeparatorList> list;
    std::unique_ptr<FakeElement> message;
    FakeElement* isa16;
    FakeElement* gs01;

    SeparatorTree() {
        // The paths give the tests different cases: a whole field, two separators in one field, a
        // field shorter than the position, a composite, a path that names no element, and a fixed
        // separator with no field.
        fixture.FromData(v3SepField2, ":", "ISA/ISA16", 0)
            .FromData(v3SepUser1, "@", "ISA/ISA15", 3)
            .FromData(v3SepUser2, "#", "ISA/ISA15", 6)
            .FromData(v3SepUser3, "$", "ISA/ISA14", 9)
            .FromData(v3SepUser4, "%", "ISA/C", 0)
            .FromData(v3SepUser5, "&", "ISA/NOPE", 0)
            .Fixed(v3SepField1, "*");
        list = fixture.NewList();
        message = std::make_unique<FakeElement>(kMessageElement, "M", list.get());
        FakeElement& isa = message->Add(kSegmentElement, "ISA");
        // Children are added in the order ISA15, ISA14, ISA16, C, so in the tests Child(0) is
        // ISA15 and Child(1) is ISA14.
        isa.Add(kFieldElement, "ISA15").value = u"0123456789AB";
        isa.Add(kFieldElement, "ISA14").value = u"AB";
        isa16 = &isa.Add(kFieldElement, "ISA16");
        isa16->value = u">";
        isa.Add(kCompositeElement, "C").Add(kFieldElement, "C1").value = u"x";
        FakeElement& gs = message->Add(kSegmentElement, "GS");
        gs01 = &gs.Add(kFieldElement, "GS01");
    }
};

TEST(InstancesElementSeparators, GetAndSetThroughTheElement) {
    SeparatorTree t;
    EXPECT_EQ(t.gs01->GetSeparatorValue(v3SepField1), u"*");
    EXPECT_THROW(t.gs01->GetSeparatorValue(22), BadParameter);
    EXPECT_THROW(t.gs01->GetSeparatorValue(-1), BadParameter);

    t.message->SetSeparatorValue(v3SepField2, u"^");
    EXPECT_EQ(t.list->GetSeparatorSlot(v3SepField2), u"^");
    EXPECT_FALSE(t.list->Slot(v3SepField2).usesDefault);
    EXPECT_EQ(t.isa16->value, u"^");

    // Two separators in one field: the first's range ends where the next begins.
    FakeElement& isa15 = t.message->Child(0).Child(0);
    // The first separator's range runs from position 3 up to 6, so the three characters 345 give
    // way to XY and the field becomes one shorter.
    t.message->SetSeparatorValue(v3SepUser1, u"XY");
    EXPECT_EQ(isa15.value, u"012XY6789AB");
    // Position 6 is counted in the text as it now stands: after the shortening it holds 7, not 6,
    // and only that character is replaced.
    t.message->SetSeparatorValue(v3SepUser2, u"Z");
    EXPECT_EQ(isa15.value, u"012XY6Z89AB");
    EXPECT_EQ(t.list->GetSeparatorSlot(v3SepUser2), u"Z");
    // Any element finds the defining field from its message.
    t.gs01->SetSeparatorValue(v3SepField2, u"}");
    EXPECT_EQ(t.isa16->value, u"}");
    // A composite keeps its text; only the list changes.
    t.gs01->SetSeparatorValue(v3SepUser4, u"!");
    EXPECT_EQ(t.list->GetSeparatorSlot(v3SepUser4), u"!");
    EXPECT_EQ(t.message->Child(0).Child(3).Child(0).value, u"x");
}

TEST(InstancesElementSeparators, ShortFieldIsPaddedUpToThePosition) {
    SeparatorTree t;
    FakeElement& isa14 = t.message->Child(0).Child(1);
    t.message->SetSeparatorValue(v3SepUser3, u"$$");
    // AB is filled with seven spaces to reach position 9, and the separator follows.
    EXPECT_EQ(isa14.value, u"AB       $$");
    // Padding takes its character from this slot once it has a value; below, A gets eight zeros to
    // reach position 9.
    t.list->Slot(v3SepFiller).value = u"0";
    isa14.value = u"A";
    t.message->SetSeparatorValue(v3SepUser3, u"!");
    EXPECT_EQ(isa14.value, u"A00000000!");
}

TEST(InstancesElementSeparators, FailuresLeaveSlotAndFieldAgreeing) {
    SeparatorTree t;
    EXPECT_THROW(t.gs01->SetSeparatorValue(22, u"^"), BadParameter);
    EXPECT_THROW(t.gs01->SetSeparatorValue(-1, u"^"), BadParameter);
    EXPECT_EQ(t.list->GetSeparatorSlot(v3SepField2), u":");

    // The defining path names no element: the separator stays as it was.
    EXPECT_THROW(t.gs01->SetSeparatorValue(v3SepUser5, u"?"), BadParameter);
    EXPECT_EQ(t.list->GetSeparatorSlot(v3SepUser5), u"&");
    EXPECT_TRUE(t.list->Slot(v3SepUser5).usesDefault);

    // The field refuses its new text: neither changes.
    t.isa16->failSetValue = true;
    EXPECT_THROW(t.gs01->SetSeparatorValue(v3SepField2, u"^"), IllegalOperation);
    EXPECT_EQ(t.list->GetSeparatorSlot(v3SepField2), u":");
    EXPECT_EQ(t.isa16->value, u">");

    // The field cuts its value before the separator: both stay as they were.
    SeparatorSetFixture f;
    f.FromData(v3SepUser1, "@", "S/TRIM", 3);
    auto list = f.NewList();
    FakeElement message(kMessageElement, "M", list.get());
    FakeElement& trim = message.Add(kSegmentElement, "S").Add(kFieldElement, "TRIM");
    trim.value = u"AB";
    // AB is padded to three characters and the new separator would be the fourth, past the limit
    // of 3, so it would be lost. The padding has to be undone as well, hence the check that the
    // field again reads AB.
    trim.maxLength = 3;
    EXPECT_THROW(message.SetSeparatorValue(v3SepUser1, u"!"), BadParameter);
    EXPECT_EQ(trim.value, u"AB");
    EXPECT_EQ(list->GetSeparatorSlot(v3SepUser1), u"@");
}

TEST(InstancesElementSeparators, LoadSeparatorsForTakesFieldsBeforeTheElement) {
    SeparatorTree t;
    // ISA16 lies before GS01, so its text > replaces the default colon and the slot is marked as
    // set.
    t.list->LoadSeparatorsFor(false, t.gs01);
    EXPECT_EQ(t.list->GetSeparatorSlot(v3SepField2), u">");
    EXPECT_TRUE(t.list->Slot(v3SepField2).isSet);

    // The defining field itself, and everything before it, see the defaults.
    t.list->LoadSeparatorsFor(false, t.isa16);
    // Each load starts over: the mark left by the load for GS01 is gone, because a field cannot
    // depend on a separator that it defines itself.
    EXPECT_FALSE(t.list->Slot(v3SepField2).isSet);
    t.list->LoadSeparatorsFor(false, &t.message->Child(0).Child(0));
    EXPECT_FALSE(t.list->Slot(v3SepField2).isSet);
    EXPECT_FALSE(t.list->Slot(v3SepUser1).isSet);
}

TEST(InstancesElementSeparators, HeaderItemsBeforeASegmentResolveTheirSeparators) {
    SeparatorSetFixture f;
    f.FromData(v3SepField1, "*", "ISA", 1)
        .FromData(v3SepField2, ":", "ISA/ISA16", 0)
        .FromData(v3SepUser1, "@", "GS/GS01", 0)
        .FromData(v3SepUser2, "#", "GS/GS02", 0)
        .FromData(v3SepUser3, "$", "ST/ST01", 0);
    auto list = f.NewList(true);
    list->Slot(v3SepField1).value = u"|";
    FakeElement field(kFieldElement, "GS01", list.get());
    const std::vector<std::string> header = {"ISA", "GS", "ST"};
    const std::string gs = "GS";
    // ISA counts as complete, and within GS the count 1 covers GS01 only. So the separators
    // defined by ISA and by GS01 are marked, while those in GS02 and ST stay open.
    field.ResolveSeparatorsUpTo(list.get(), header, &gs, {"GS01", "GS02"}, 1);
    EXPECT_TRUE(list->Slot(v3SepField1).isSet);
    EXPECT_EQ(list->GetSeparatorSlot(v3SepField1), u"|"); // marked, not changed
    EXPECT_TRUE(list->Slot(v3SepField2).isSet);
    EXPECT_TRUE(list->Slot(v3SepUser1).isSet);
    EXPECT_FALSE(list->Slot(v3SepUser2).isSet);
    EXPECT_FALSE(list->Slot(v3SepUser3).isSet);
    // No segment name and a count of -1 take in the whole header, which also settles GS02 and
    // ST01.
    field.ResolveSeparatorsUpTo(list.get(), header, nullptr, {}, -1);
    EXPECT_FALSE(list->unresolved());

    auto fresh = f.NewList(true);
    fresh->Slot(v3SepField1).value = u"|";
    field.DefaultSeparatorsBefore(fresh.get(), header, "GS");
    EXPECT_EQ(fresh->GetSeparatorSlot(v3SepField1), u"*"); // defaulted
    EXPECT_TRUE(fresh->Slot(v3SepField2).isSet);
    EXPECT_FALSE(fresh->Slot(v3SepUser1).isSet);
}

// ---- collections, the parse-error map and the parse context ---------------------------------

TEST(InstancesElementCollection, IndexingAndAdding) {
    FakeElement a(kFieldElement, "A"), b(kFieldElement, "B");
    ElementCollection empty;
    EXPECT_THROW(empty.GetElementAt(0), BadParameter);
    ElementCollection two;
    two.Add(&a);
    two.Add(&b);
    EXPECT_EQ(two.GetElementAt(1), &b);
    EXPECT_THROW(two.GetElementAt(2), BadParameter);
    EXPECT_THROW(two.GetElementAt(-1), BadParameter);
    two.AddAll(empty);
    EXPECT_EQ(two.GetElementCount(), 2);
    ElementCollection twice;
    twice.Add(&a);
    twice.Add(&a);
    two.AddAll(twice);
    EXPECT_EQ(two.GetElementCount(), 4);
    // Adding a collection to itself must work from its contents at the start, or the loop would
    // chase its own new entries; four become eight.
    two.AddAll(two);
    EXPECT_EQ(two.GetElementCount(), 8);
    {
        ElementCollection copy = two;
        EXPECT_EQ(copy.GetElementAt(3), &a);
    }
    EXPECT_EQ(two.GetElementAt(1), &b);
}

TEST(InstancesParseErrorMap, EntriesKeepTheirOrderAndEraseByElement) {
    FakeElement a(kSegmentElement, "A"), b(kSegmentElement, "B");
    ParseErrorMap map;
    map.Insert(&b, ValidationError("B", u"b1", 1022));
    map.Insert(nullptr, ValidationError("", u"unknown", 1003));
    map.Insert(&a, ValidationError("A", u"a1", 1009));
    map.Insert(&b, ValidationError("B", u"b2", 1022));
    std::vector<std::u16string> order;
    for (const auto& entry : map)
        order.push_back(entry.error.text);
    // Iteration follows insertion and does not group by element, so b2 comes last although b1 is
    // first.
    EXPECT_EQ(order, (std::vector<std::u16string>{u"b1", u"unknown", u"a1", u"b2"}));
    EXPECT_EQ(map.Count(&b), 2u);
    ASSERT_EQ(map.Find(&b).size(), 2u);
    EXPECT_EQ(map.Find(&b)[1]->text, u"b2");
    EXPECT_EQ(map.Erase(&b), 2u);
    EXPECT_EQ(map.Erase(&a), 1u);
    ASSERT_EQ(map.Size(), 1u);
    EXPECT_EQ(map.begin()->element, nullptr);
}

TEST(InstancesParseErrorMap, SplicedEntriesFollowAndEraseByElement) {
    FakeElement a(kSegmentElement, "A"), b(kSegmentElement, "B");
    ParseErrorMap outer, inner;
    outer.Insert(&a, ValidationError("A", u"a1", 1022));
    inner.Insert(&b, ValidationError("B", u"b1", 1022));
    inner.Insert(&a, ValidationError("A", u"a2", 1009));
    outer.Splice(inner);
    EXPECT_TRUE(inner.Empty());
    // Both the entries and the look-up by element must be empty; a look-up left behind would still
    // count an entry that now belongs to outer.
    EXPECT_EQ(inner.Count(&a), 0u);
    EXPECT_EQ(outer.Count(&a), 2u);
    EXPECT_EQ(outer.Erase(&a), 2u);
    ASSERT_EQ(outer.Size(), 1u);
    EXPECT_EQ(outer.begin()->error.text, u"b1");
    // The copy needs a look-up of its own: inserting and erasing b in it must leave outer's single
    // entry for b alone.
    ParseErrorMap copy = outer;
    copy.Insert(&b, ValidationError("B", u"b2", 1022));
    EXPECT_EQ(copy.Erase(&b), 2u);
    EXPECT_EQ(outer.Count(&b), 1u);
    outer.Clear();
    EXPECT_EQ(outer.Count(&b), 0u);
    EXPECT_EQ(outer.Erase(&b), 0u);
}

TEST(InstancesParseContext, NewContextAndEnclosingLists) {
    ParseContext context = MakeParseContext(nullptr);
    EXPECT_EQ(context.setIndex, -1);
    EXPECT_EQ(context.headerPosition, 0);
    EXPECT_EQ(context.segmentCounter, 0);
    EXPECT_EQ(context.currentList, nullptr);
    ASSERT_NE(context.parseErrors(), nullptr);
    EXPECT_TRUE(context.ownsParseErrors());
    EXPECT_TRUE(context.parseErrors()->Empty());

    SeparatorSetFixture f;
    f.Fixed(v3SepSegment, "~", testsupport::msglib::kPosAfter);
    auto outerList = f.NewList();
    auto innerList = f.NewList();
    FakeElement outer(kMessageElement, "Outer", outerList.get());
    FakeElement& set = outer.Add(kMessageSetElement, "Set");
    FakeElement& inner = set.Add(kMessageElement, "Inner");
    inner.SetSeparatorList(innerList.get());
    FakeElement& segment = inner.Add(kSegmentElement, "S");
    ParseContext forSegment = MakeParseContextFor(&segment);
    // Lists run from the outermost message inwards. Set has no list assigned and adds none, and
    // the two local pointers keep the ownership.
    EXPECT_EQ(forSegment.enclosingLists,
              (std::vector<SeparatorList*>{outerList.get(), innerList.get()}));
    EXPECT_TRUE(forSegment.enclosingSets.empty());
    EXPECT_EQ(forSegment.baseList, nullptr);
}

TEST(InstancesParseContext, OwnsTheListsAndMapsItCreates) {
    SeparatorSetFixture f;
    f.Fixed(v3SepSegment, "~", testsupport::msglib::kPosAfter);
    SeparatorList* kept = nullptr;
    std::unique_ptr<SeparatorList> released;
    {
        ParseContext context;
        kept = context.AdoptList(f.NewList());
        context.currentList = kept;
        context.AdoptList(f.NewList());
        EXPECT_EQ(context.OwnedListCount(), 2u);
        released = context.ReleaseList(kept);
        EXPECT_EQ(released.get(), kept);
        EXPECT_EQ(context.ReleaseList(kept), nullptr);

        // An embedded set parses into a map of its own, then the old one returns.
        context.parseErrors()->Insert(nullptr, ValidationError("", u"outer", 1003));
        // The swap returns the old map with its ownership flag; both must be kept and passed back
        // later, or the outer map would be lost or freed by the wrong side.
        auto previous = context.SwapParseErrors(new ParseErrorMap(), true);
        context.parseErrors()->Insert(nullptr, ValidationError("", u"inner", 1003));
        // Moving carries over the one list still owned and the map in place at that moment, which
        // is the inner one.
        ParseContext moved = std::move(context);
        EXPECT_EQ(moved.OwnedListCount(), 1u);
        EXPECT_EQ(moved.parseErrors()->Size(), 1u);
        ParseErrorMap* inner = moved.SwapParseErrors(previous.first, previous.second).first;
        // After the swap back the inner map belongs to the caller, so it is deleted here, while
        // the outer one is again freed with the context.
        delete inner;
        EXPECT_EQ(moved.parseErrors()->begin()->error.text, u"outer");
    }
    // The released list outlives the context; the other went with it (ASan
    // would report either mistake).
    EXPECT_EQ(released->GetSeparatorSlot(v3SepSegment), u"~");
}

} // namespace
} // namespace msglib
