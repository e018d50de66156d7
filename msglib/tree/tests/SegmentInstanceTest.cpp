// The segment element: fields built on demand, counts and emptiness, paths
// and collections, the field separator kind, clones, variable-typed fields
// rebuilt when their selector changes (also inside composites, repeats and
// arrays of a real segment), type-id collisions, equations and the
// operations a segment refuses.
#include "SegmentTestSupport.h"

#include "msglib/fields/ArrayFieldImpl.h"
#include "msglib/fields/CompositeImpl.h"
#include "msglib/fields/FieldImpl.h"
#include "msglib/fields/RepeatFieldImpl.h"
#include "msglib/instances/ElementCollection.h"
#include "msglib/text/Exceptions.h"
#include "platform/text/text.h"
#include "testsupport/msglib/FakeElement.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace msglib {
namespace {

using segtest::Value;
using segtest::World;
using testsupport::defwriter::CompositeField;
using testsupport::defwriter::CompositeOf;
using testsupport::defwriter::Field;
using testsupport::defwriter::NumberField;
using testsupport::defwriter::SegmentOf;
using testsupport::defwriter::TextField;

// Three plain text fields are enough to have a first, a middle and a last position. The separator
// kind is a parameter so that one test can ask for the automatic kind.
testsupport::defwriter::MessageSet ThreeTexts(uint32_t separatorKind = 5) {
    testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
    testsupport::defwriter::Segment s =
        SegmentOf(1, "S3", {TextField("F1"), TextField("F2"), TextField("F3")});
    s.separatorKind = separatorKind;
    set.segments.push_back(s);
    return set;
}

TEST(SegmentInstance, AFreshSegmentHasEveryFieldPositionAndNoElement) {
    World w(ThreeTexts());
    auto s = w.Segment();
    // The count comes from the definition, not from the elements built so far, so it is 3 while
    // HasItem is false at each position.
    EXPECT_EQ(s->GetElementCount(), 3);
    EXPECT_TRUE(s->IsEmpty());
    EXPECT_FALSE(s->IsPresent());
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_FALSE(s->HasItem(i));
    EXPECT_EQ(s->GetElementKind(), kSegmentElement);
    EXPECT_EQ(s->GetNodeType(), v3Composite);
    EXPECT_STREQ(s->GetName(), "S3");
    EXPECT_EQ(s->GetPath(), "S3");
    // The segment number is the one the test world hands out by default. The number within the
    // message is counted from a message above the segment, and without one it is -1.
    EXPECT_EQ(s->GetSegmentNumber(), 7);
    EXPECT_EQ(s->GetSegmentNumberInMessage(), -1);
    EXPECT_FALSE(s->IsNull());
}

TEST(SegmentInstance, FieldsAreBuiltOnDemandAndDroppedBySetEmpty) {
    World w(ThreeTexts());
    auto s = w.Segment();
    // The first request builds the field and later ones return the same object. Building alone
    // does not make the segment present; that takes a value, as the checks before and after
    // SetValue show.
    MessageElement* f2 = s->GetElementAt(1);
    EXPECT_EQ(s->GetElementAt(1), f2);
    EXPECT_TRUE(s->HasItem(1));
    EXPECT_TRUE(s->IsEmpty());
    f2->SetValue(u"X");
    EXPECT_TRUE(s->IsPresent());
    EXPECT_EQ(f2->GetParent(), s.get());
    EXPECT_EQ(f2->GetElementIndex(), 1);
    EXPECT_EQ(f2->GetPath(), "S3/F2");
    // Field names in paths match without regard to case, so "f2" finds F2.
    EXPECT_EQ(s->GetElementByPath("f2"), f2);
    // SetEmpty drops the field elements themselves and not just their values, so f2 must not be
    // used after this call.
    s->SetEmpty();
    EXPECT_FALSE(s->HasItem(1));
    EXPECT_TRUE(s->IsEmpty());
}

// Visiting the fields shows what the "*" collection would, path, kind and
// value, down into a composite's components, and leaves every read field
// kept: nothing the visit made stays.
TEST(SegmentInstance, VisitingTheFieldsKeepsNothingItMakes) {
    testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
    set.composites.push_back(CompositeOf(5, "PAIR", {TextField("P1"), NumberField("P2", 1)}));
    set.segments.push_back(SegmentOf(
        1, "SV", {TextField("F1"), CompositeField("C", 5), TextField("F3"), NumberField("N", 1)}));
    World w(set);
    auto s = w.Segment();
    // Three of the four fields get a value: "A", the composite "B:7" and "12". F3 is read empty,
    // which gives the visit a position it has to pass over.
    ASSERT_TRUE(w.Parse(*s, u"SV*A*B:7**12~"));
    std::vector<std::string> visited;
    // The lambda calls itself for the components of a composite, so it needs a std::function with
    // a name it can capture by reference.
    std::function<void(MessageElement&)> show = [&](MessageElement& e) {
        visited.push_back(e.GetPath() + "=" + platform::text::Utf16ToUtf8(e.GetValue()));
        if (e.GetNodeType() == v3Composite) {
            const ElementCollection parts = e.GetElementCollection("*");
            for (int32_t i = 0; i < parts.GetElementCount(); ++i)
                show(*parts.GetElementAt(i));
        }
    };
    // A kept field is one whose read value the segment holds without a lasting element for it. The
    // visit makes elements to show and lets them go, so fields 0, 1 and 3 must still be kept
    // afterwards.
    s->VisitPresentFields(show);
    // F3, read empty, is not present.
    for (int32_t i : {0, 1, 3})
        EXPECT_TRUE(s->IsKept(i)) << i;
    EXPECT_FALSE(s->HasItem(2));

    std::vector<std::string> collected;
    std::function<void(MessageElement&)> collect = [&](MessageElement& e) {
        collected.push_back(e.GetPath() + "=" + platform::text::Utf16ToUtf8(e.GetValue()));
        if (e.GetNodeType() == v3Composite) {
            const ElementCollection parts = e.GetElementCollection("*");
            for (int32_t i = 0; i < parts.GetElementCount(); ++i)
                collect(*parts.GetElementAt(i));
        }
    };
    // The collection has to come after the IsKept checks above, because it builds lasting elements
    // for the fields it returns and so ends their kept state.
    const ElementCollection fields = s->GetElementCollection("*");
    for (int32_t i = 0; i < fields.GetElementCount(); ++i)
        collect(*fields.GetElementAt(i));
    EXPECT_EQ(visited, collected);
    // Five lines are expected: F1, the composite C, its components P1 and P2, and N. Comparing the
    // count as well keeps two empty lists from passing as equal.
    EXPECT_EQ(visited.size(), 5u);
    EXPECT_FALSE(s->IsKept(1));
}

TEST(SegmentInstance, BadIndexesNamesAndRefusedOperationsThrow) {
    World w(ThreeTexts());
    auto s = w.Segment();
    // Valid indexes run from 0 to 2, so the test tries the first value outside on each side.
    EXPECT_THROW(s->GetElementAt(-1), BadParameter);
    EXPECT_THROW(s->GetElementAt(3), BadParameter);
    EXPECT_THROW(s->GetElementByPath("NOPE"), BadParameter);
    EXPECT_THROW(s->GetElementCollection("NOPE"), BadParameter);
    // The field positions of a segment are fixed by its definition, so appending and removing are
    // refused outright, even for an index that exists.
    EXPECT_THROW(s->AppendElement(nullptr), IllegalOperation);
    EXPECT_THROW(s->RemoveAllElements(), IllegalOperation);
    EXPECT_THROW(s->RemoveElementAt(0), IllegalOperation);
    EXPECT_THROW(s->SetBinaryValue("x", 1), IllegalOperation);
    EXPECT_THROW(s->GetBinaryValue(nullptr), IllegalOperation);
    EXPECT_THROW(s->GetSegmentCount(), IllegalOperation);
    // With an empty path a segment counts itself, once as an element and once as a segment. A path
    // below it, or a kind that does not apply, is a bad parameter and not a refused operation.
    EXPECT_EQ(s->CountByPath("", kCountElement), 1);
    EXPECT_EQ(s->CountByPath("", kCountSegments), 1);
    EXPECT_THROW(s->CountByPath("F1", kCountElement), BadParameter);
    EXPECT_THROW(s->CountByPath("", kCountGroups), BadParameter);
}

TEST(SegmentInstance, StarCollectsThePresentFieldsAndBuildsNothing) {
    World w(ThreeTexts());
    auto s = w.Segment();
    MessageElement* f1 = s->GetElementAt(0);
    MessageElement* f3 = s->GetElementAt(2);
    f1->SetValue(u"A");
    f3->SetValue(u"C");
    // F2 was never built and is skipped, so positions in the collection are not field indexes:
    // entry 1 is F3, the field at index 2.
    ElementCollection all = s->GetElementCollection("*");
    ASSERT_EQ(all.GetElementCount(), 2);
    EXPECT_EQ(all.GetElementAt(0), f1);
    EXPECT_EQ(all.GetElementAt(1), f3);
    EXPECT_FALSE(s->HasItem(1));
    // A known field that is absent gives an empty collection, whereas an unknown name throws. The
    // lookup does not create the field either, unlike GetElementAt.
    EXPECT_EQ(s->GetElementCollection("F2").GetElementCount(), 0);
    EXPECT_FALSE(s->HasItem(1));
}

TEST(SegmentInstance, AutomaticSeparatorKindSeparatesFieldsWithTheFirstFieldSeparator) {
    World w(ThreeTexts(v3SepAuto));
    auto s = w.Segment();
    // The automatic kind is resolved to a concrete one before it is used, so reading and writing
    // agree on the same separator.
    EXPECT_EQ(s->FieldSeparatorKind(), v3SepField1);
    ASSERT_TRUE(w.Parse(*s, u"S3*A*B~"));
    EXPECT_EQ(Value(*s, 1), u"B");
    EXPECT_EQ(s->GetEncodedValue(), u"S3*A*B~");
}

TEST(SegmentInstance, ClonesCopyTheFieldsAndAreOwnedByTheCaller) {
    World w(ThreeTexts());
    auto s = w.Segment();
    ASSERT_TRUE(w.Parse(*s, u"S3*A**C~"));
    // Clone returns a bare pointer that the caller has to delete, hence the unique_ptr around it.
    std::unique_ptr<MessageElement> copy(s->Clone());
    EXPECT_EQ(copy->GetEncodedValue(), u"S3*A**C~");
    // Writing to the copy must not reach the original, and a copied field must name the copy as
    // its parent, or later paths and notices would go to the wrong segment.
    copy->GetElementAt(0)->SetValue(u"Z");
    EXPECT_EQ(Value(*s, 0), u"A");
    EXPECT_EQ(copy->GetElementAt(0)->GetParent(), copy.get());
}

// V's type follows SEL: "N" a number, "C" a composite of two components, "A"
// an array, "Z" a custom type.
testsupport::defwriter::Definition VariableDefinition() {
    testsupport::defwriter::Definition d;
    d.hasVariableFields = true;
    std::vector<bool> exempt(22, false);
    // The custom type has id 7 and the array type below has id 8; the type tables of the variable
    // fields refer to them by these ids. The pattern wants five digits, so "12345" fits and "1234"
    // does not.
    d.customTypes.push_back(
        testsupport::defwriter::CustomType{"ZIP", 7, 4, false, exempt, 0, u"[0-9]{5}"});
    testsupport::defwriter::ArrayType array;
    array.name = "LIST";
    array.id = 8;
    array.separatorText = ",";
    d.arrayTypes.push_back(array);
    return d;
}

testsupport::defwriter::MessageSet SelectorFirst() {
    testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
    set.composites.push_back(CompositeOf(5, "PAIR", {TextField("P1"), TextField("P2")}));
    Field variable = NumberField("V", 11);
    // The selector is given by its index within the same segment. Named types are looked up by id:
    // 5 is the composite added above, while 8 and 7 are the array and the custom type from the
    // definition.
    variable.variable.selectorField = 0;
    variable.variable.basicTypes = {{u"N", 1}};
    variable.variable.namedTypes = {{u"C", 5}, {u"A", 8}, {u"Z", 7}};
    set.segments.push_back(SegmentOf(1, "SV", {TextField("SEL"), variable, TextField("LAST")}));
    return set;
}

// The element must be an InternalElement. The cast result is used without a check, so another kind
// of element would mean a null pointer here.
int32_t KindOf(MessageElement* e) {
    return dynamic_cast<InternalElement*>(e)->GetElementKind();
}

TEST(SegmentInstance, ASelectorChangeRebuildsTheVariableField) {
    World w(SelectorFirst(), VariableDefinition());
    auto s = w.Segment();
    // The selector is set before V is first asked for, because V's class is chosen at the moment
    // it is built.
    s->GetElementAt(0)->SetValue(u"N");
    MessageElement* number = s->GetElementAt(1);
    EXPECT_NE(dynamic_cast<FieldImpl*>(number), nullptr);
    EXPECT_EQ(s->GetElementAt(1), number);
    // A weak handle watches the element without keeping it alive, so it expires exactly when the
    // element is destroyed.
    const std::weak_ptr<const void> numberLives = number->Lifetime();

    s->GetElementAt(0)->SetValue(u"C");
    // The number field is gone (its address may well be reused, so only its
    // handle can tell), and a composite stands in its place.
    EXPECT_TRUE(numberLives.expired());
    MessageElement* pair = s->GetElementAt(1);
    EXPECT_EQ(KindOf(pair), kCompositeElement);
    EXPECT_EQ(pair->GetElementCount(), 2);
    // The segment remembers which type a variable field was built for, and this record has to
    // follow the rebuild: it now says composite, matching the new element.
    ASSERT_NE(s->GetVariableType(dynamic_cast<InternalElement*>(pair)), nullptr);
    EXPECT_EQ(s->GetVariableType(dynamic_cast<InternalElement*>(pair))->ResolvedKind(),
              VariableFieldDefn::kComposite);
}

// A walk that shows each field with its path leaves a cached path and, for
// a kept variable field, a type table behind; dropping the walk's state lets
// the segment go back to holding no side part, and a second walk, the
// values and the written text are what they were.
TEST(SegmentInstance, DroppingAWalksStateKeepsWhatTheSegmentShows) {
    World w(SelectorFirst(), VariableDefinition());
    // The walk asks for the segment's own path first and then for each present field's path and
    // value, so it leaves behind the state that the test then drops.
    const auto walk = [](SegmentImpl& s) {
        std::vector<std::string> lines{s.GetPath()};
        s.VisitPresentFields([&](MessageElement& e) {
            lines.push_back(e.GetPath() + "=" + platform::text::Utf16ToUtf8(e.GetValue()));
        });
        return lines;
    };
    // These texts cover a number, a custom type and a selector value with no type of its own. In
    // all three V stays kept after reading; a composite does not and is tested separately below.
    for (const char16_t* text : {u"SV*N*12*L~", u"SV*Z*12345*L~", u"SV*Q*TEXT*L~"}) {
        SCOPED_TRACE(platform::text::Utf16ToUtf8(text));
        auto s = w.Segment();
        ASSERT_TRUE(w.Parse(*s, text));
        ASSERT_TRUE(s->IsKept(1));
        const std::vector<std::string> first = walk(*s);
        EXPECT_TRUE(s->HasSidePartForTesting());
        s->DropWalkState();
        EXPECT_FALSE(s->HasSidePartForTesting());
        EXPECT_TRUE(s->IsKept(1));
        // The second walk has to build the dropped state again and come to the same lines. It
        // leaves new state behind, which is why the drop is repeated before the text is written.
        EXPECT_EQ(walk(*s), first);
        s->DropWalkState();
        EXPECT_EQ(s->GetEncodedValue(), text);
        EXPECT_EQ(Value(*s, 2), u"L");
    }
    // A field's element (a composite is read into one), and the type it was
    // made for, stay.
    auto s = w.Segment();
    ASSERT_TRUE(w.Parse(*s, u"SV*C*X:Y*L~"));
    // The pointer is taken before the walk so that the later comparison can show that neither the
    // walk nor the drop replaced the composite.
    MessageElement* pair = s->GetElementAt(1);
    const std::vector<std::string> first = walk(*s);
    s->DropWalkState();
    // Unlike the kept fields above, the composite is a lasting element whose type record is still
    // needed, so the side part has to remain after the drop.
    EXPECT_TRUE(s->HasSidePartForTesting());
    EXPECT_EQ(s->GetElementAt(1), pair);
    ASSERT_NE(s->GetVariableType(dynamic_cast<InternalElement*>(pair)), nullptr);
    EXPECT_EQ(s->GetVariableType(dynamic_cast<InternalElement*>(pair))->ResolvedKind(),
              VariableFieldDefn::kComposite);
    EXPECT_EQ(walk(*s), first);
    EXPECT_EQ(s->GetEncodedValue(), u"SV*C*X:Y*L~");
}

TEST(SegmentInstance, VariableFieldsReadInsideARealSegmentTakeTheirSelectorsClass) {
    World w(SelectorFirst(), VariableDefinition());
    // The element kind alone cannot tell these classes apart: a custom field reports the plain
    // field kind and an array reports the repeat kind. The two flags check the class itself.
    struct Case {
        std::u16string text;
        int32_t kind;
        bool custom;
        bool array;
    } cases[] = {
        {u"SV*N*12*L~", kFieldElement, false, false},
        {u"SV*C*X:Y*L~", kCompositeElement, false, false},
        {u"SV*A*1,2,3*L~", kRepeatElement, false, true},
        {u"SV*Z*12345*L~", kFieldElement, true, false},
        // An unknown selector value makes a text field.
        {u"SV*Q*TEXT*L~", kFieldElement, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        auto s = w.Segment();
        ASSERT_TRUE(w.Parse(*s, c.text));
        MessageElement* v = s->GetElementAt(1);
        EXPECT_EQ(KindOf(v), c.kind);
        EXPECT_EQ(dynamic_cast<CustomFieldImpl*>(v) != nullptr, c.custom);
        EXPECT_EQ(dynamic_cast<ArrayFieldImpl*>(v) != nullptr, c.array);
        // Reading the field after V shows that V took exactly its own text and left the separator
        // where the next field expects it.
        EXPECT_EQ(Value(*s, 2), u"L");
        EXPECT_EQ(s->GetEncodedValue(), c.text);
    }
    auto s = w.Segment();
    ASSERT_TRUE(w.Parse(*s, u"SV*A*1,2,3*L~"));
    // The array splits "1,2,3" at its own "," separator, which has no meaning in the rest of the
    // segment, and so holds three elements.
    EXPECT_EQ(s->GetElementAt(1)->GetElementCount(), 3);
}

TEST(SegmentInstance, AVariableFieldWithoutItsSelectorReadsAsTextAndBuildsNoSelector) {
    World w(SelectorFirst(), VariableDefinition());
    auto s = w.Segment();
    // V's type depends on SEL, which has not been built. The lookup treats it as absent and falls
    // back to a plain field, and index 0 must still be empty after it.
    MessageElement* v = s->GetElementAt(1);
    EXPECT_EQ(dynamic_cast<FieldImpl*>(v) != nullptr, true);
    EXPECT_FALSE(s->HasItem(0));
}

// A composite QUAL whose second component takes the type its first names.
testsupport::defwriter::MessageSet SelectorFirstInAComposite() {
    testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
    Field variable = NumberField("Q2", 11);
    // Inside a composite the selector index counts components, so 0 is Q1 of the same composite
    // and not the first field of the segment.
    variable.variable.selectorField = 0;
    variable.variable.namedTypes = {{u"Z", 7}};
    testsupport::defwriter::Composite qual =
        CompositeOf(5, "QUAL", {TextField("Q1"), variable, TextField("Q3")});
    qual.flags = 1;
    set.composites.push_back(qual);
    set.segments.push_back(SegmentOf(1, "SQ", {CompositeField("Q", 5), TextField("LAST")}));
    return set;
}

// Asking for a component's type builds no selector that the text left out:
// the composite holds what it held.
TEST(SegmentInstance, AVariableComponentWithoutItsSelectorBuildsNoSelector) {
    World w(SelectorFirstInAComposite(), VariableDefinition());
    auto s = w.Segment();
    // The leading ":" leaves Q1 without a value. Q2 then has no type to follow, so "1234" is held
    // as plain text and the five-digit pattern is not applied to it.
    ASSERT_TRUE(w.Parse(*s, u"SQ*:1234:X*L~"));
    MessageElement* q = s->GetElementAt(0);
    MessageElement* v = q->GetElementAt(1);
    EXPECT_EQ(dynamic_cast<CustomFieldImpl*>(v), nullptr);
    EXPECT_EQ(v->GetValue(), u"1234");
    EXPECT_FALSE(dynamic_cast<InternalElement*>(q)->HasItem(0));
    // Q2 and Q3 are present and Q1 is not. A selector built during the type lookup would risk
    // changing this count and the written text.
    EXPECT_EQ(q->GetElementCollection("*").GetElementCount(), 2);
    EXPECT_EQ(s->GetEncodedValue(), u"SQ*:1234:X*L~");
    std::list<ValidationError> findings;

    // With its selector, the component is checked by the type it names.
    ASSERT_TRUE(w.Parse(*s, u"SQ*Z:1234:X*L~"));
    s->Validate(findings);
    // With "Z" as its selector, Q2 becomes the custom type. "1234" has four digits where the
    // pattern wants five, which gives the finding 1034.
    EXPECT_EQ(segtest::Numbers(findings), std::vector<int32_t>{1034});
    EXPECT_NE(dynamic_cast<CustomFieldImpl*>(s->GetElementAt(0)->GetElementAt(1)), nullptr);
}

TEST(SegmentInstance, ATypeIdSharedByACustomTypeAndACompositeResolvesToTheCustomType) {
    testsupport::defwriter::Definition d = VariableDefinition();
    testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
    // Composite 7 collides with custom type 7.
    set.composites.push_back(CompositeOf(7, "SEVEN", {TextField("S1"), TextField("S2")}));
    Field variable = NumberField("V", 11);
    variable.variable.selectorField = 0;
    variable.variable.namedTypes = {{u"X", 7}};
    set.segments.push_back(SegmentOf(1, "SC", {TextField("SEL"), variable}));
    World w(set, d);
    auto s = w.Segment();
    s->GetElementAt(0)->SetValue(u"X");
    std::unique_ptr<VariableFieldDefn> resolved;
    // The kind is resolved before the field is built, and the resolved type is handed to the
    // caller through the unique_ptr. The element built afterwards must be of the class this answer
    // names.
    EXPECT_EQ(s->ResolveFieldKind(&s->Definition()->Field(1), &resolved),
              VariableFieldDefn::kCustomElement);
    EXPECT_EQ(resolved->ResolvedKind(), VariableFieldDefn::kCustom);
    EXPECT_NE(dynamic_cast<CustomFieldImpl*>(s->GetElementAt(1)), nullptr);
}

TEST(SegmentInstance, SetValueOnTheSelectorRebuildsAPresentVariableFieldKeepingItsText) {
    World w(SelectorFirst(), VariableDefinition());
    auto s = w.Segment();
    // "12345" is valid both as a number and for the five-digit custom type, so the change of type
    // gives no reason to lose the text.
    ASSERT_TRUE(w.Parse(*s, u"SV*N*12345*L~"));
    ASSERT_EQ(dynamic_cast<CustomFieldImpl*>(s->GetElementAt(1)), nullptr);
    // GetElementAt makes a lasting element of the field that was read, so there is an object whose
    // end can be observed. The temporary pointer is not stored, as it would be left dangling.
    const std::weak_ptr<const void> before = s->GetElementAt(1)->Lifetime();
    s->GetElementAt(0)->SetValue(u"Z");
    // The selector told the segment: the field was rebuilt at once, and the
    // number field it was is gone.
    EXPECT_TRUE(before.expired());
    // The field has to be fetched again after the selector changes, since pointers taken earlier
    // refer to the element that was replaced.
    MessageElement* after = s->GetElementAt(1);
    EXPECT_NE(dynamic_cast<CustomFieldImpl*>(after), nullptr);
    EXPECT_EQ(after->GetValue(), u"12345");
}

TEST(SegmentInstance, FieldsThatSelectEachOthersTypesAreRebuiltOnce) {
    testsupport::defwriter::Definition d;
    d.hasVariableFields = true;
    testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
    Field a = NumberField("A", 11);
    // A is typed by B and B by A. A rebuild that announced itself as a new selector change would
    // set off the other field's rebuild, and the two would never stop.
    a.variable.selectorField = 1;
    a.variable.basicTypes = {{u"N", 1}};
    Field b = a;
    b.name = "B";
    b.variable.selectorField = 0;
    set.segments.push_back(SegmentOf(1, "SX", {a, b}));
    World w(set, d);
    auto s = w.Segment();
    // B holds "N", so A starts as basic type 1. A holds "1", which is not in the table, so B
    // starts as text.
    ASSERT_TRUE(w.Parse(*s, u"SX*1*N~"));
    // Setting B to "2" takes A's type away, and setting A to "3" makes B look up its type again.
    // Neither value may be lost, so the segment is written as "SX*3*2~".
    s->GetElementAt(1)->SetValue(u"2");
    s->GetElementAt(0)->SetValue(u"3");
    EXPECT_EQ(Value(*s, 0), u"3");
    EXPECT_EQ(Value(*s, 1), u"2");
    EXPECT_EQ(s->GetEncodedValue(), u"SX*3*2~");
}

TEST(SegmentInstance, PathsAndNumbersInsideAMessage) {
    World w(ThreeTexts());
    testsupport::msglib::FakeElement message(kMessageElement, "M", w.list.get());
    testsupport::msglib::FakeElement& first = message.Add(kSegmentElement, "FIRST");
    // Numbers within the message are counted from this first segment: number 9 gives 9 - 7 = 2,
    // and number 7 gives 0.
    first.segmentNumber = 7;
    testsupport::msglib::FakeElement& group = message.Add(kGroupElement, "G");
    // A hidden group takes no part in paths, so "(parent)" passes over it to the message and no
    // group name appears in front of the segment's name.
    group.hidden = true;
    testsupport::msglib::FakeElement& repeat = message.Add(kRepeatElement, "RI");

    // Directly inside a hidden group, "(parent)" is the group's parent.
    SegmentImpl inGroup(&w.Message(), &w.Item(0), w.list.get(), &group, 0, 9, true);
    EXPECT_EQ(inGroup.GetElementByPath("(parent)"), &message);
    EXPECT_EQ(inGroup.GetElementByPath("(parent)/FIRST"), &first);
    EXPECT_EQ(inGroup.GetSegmentNumberInMessage(), 2);

    // Under a repeated item the index follows the repeat's path, and the
    // path is kept once built.
    SegmentImpl occurrence(&w.Message(), &w.Item(0), w.list.get(), &repeat, 2, 7, true);
    EXPECT_EQ(occurrence.GetPath(), "RI[2]");
    // A new parent does not refresh a path that has already been built. Whoever moves a segment
    // has to call DropCachedPath as well, or the old "RI[2]" goes on being returned.
    occurrence.SetInternalParent(&group);
    EXPECT_EQ(occurrence.GetPath(), "RI[2]");
    occurrence.DropCachedPath();
    EXPECT_EQ(occurrence.GetPath(), "S3");
    EXPECT_EQ(occurrence.GetSegmentNumberInMessage(), 0);
    // A field's path starts from its segment's path, so it also depends on the segment's cached
    // path having been dropped.
    EXPECT_EQ(occurrence.GetElementAt(1)->GetPath(), "S3/F2");
}

TEST(SegmentInstance, EquationsOfTheItemAnswerTheFields) {
    testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
    set.segments.push_back(
        SegmentOf(1, "EQ", {NumberField("A", 1), NumberField("B", 1), NumberField("SUM", 1)}));
    testsupport::defwriter::Item item = testsupport::defwriter::SegmentItem("EQ", 1);
    testsupport::defwriter::Equation equation;
    // The target is a field index, so this equation answers for SUM at 2. It belongs to the item
    // that places the segment, not to the segment definition.
    equation.target = 2;
    // Paths start above the segment, which stands alone here: constants.
    equation.expression.termLists.push_back(
        {testsupport::defwriter::EqTermList{{{testsupport::defwriter::Number(2), 0}}}, 1});
    equation.expression.termLists.push_back(
        {testsupport::defwriter::EqTermList{{{testsupport::defwriter::Number(3), 0}}}, 0});
    item.equations.push_back(equation);
    set.messages.push_back(testsupport::defwriter::MessageOf("M", {item}));
    World w(set);
    auto s = w.Segment();
    // The field values match the constants 2 and 3 but do not enter into the result; the 5.0 below
    // is the sum of the two constants in the equation.
    s->GetElementAt(0)->SetValue(u"2");
    s->GetElementAt(1)->SetValue(u"3");
    EXPECT_TRUE(s->HasFieldEquation(2));
    EXPECT_FALSE(s->HasFieldEquation(0));
    EXPECT_EQ(double(s->EvaluateFieldEquation(2)), 5.0);
    // A field without an equation evaluates to 0 and does not throw, so HasFieldEquation is needed
    // to tell that apart from an equation whose result is 0.
    EXPECT_EQ(double(s->EvaluateFieldEquation(0)), 0.0);
}

TEST(SegmentInstance, AStandAloneSegmentOfTheReaderUsesItsDefinition) {
    World w(ThreeTexts());
    const SegmentDefn& defn = w.setDefn->Segment(0);
    // This constructor takes a segment definition where others take a message item, so the segment
    // has no place in a message. Its name, fields and message set must then come from the
    // definition alone.
    SegmentImpl s(nullptr, &defn, w.list.get(), 3, false);
    EXPECT_FALSE(s.IsPlaced());
    EXPECT_EQ(s.ItemDefinition(), nullptr);
    EXPECT_STREQ(s.GetName(), "S3");
    ASSERT_TRUE(w.Parse(s, u"S3*A*B~"));
    EXPECT_EQ(Value(s, 1), u"B");
    EXPECT_EQ(s.GetSegmentNumber(), 3);
    EXPECT_EQ(s.GetMessageSetDefn(), w.setDefn);
}

// A container hands a segment the item it fills. An item of another
// segment definition must not change what the segment is: its definition,
// field count and the elements it made stay, while the item answers as its
// item; an item of its own definition answers both.
TEST(SegmentInstance, TheItemAContainerGivesLeavesTheSegmentsDefinition) {
    testsupport::defwriter::MessageSet set = ThreeTexts();
    // T2 has two fields where S3 has three. If the segment took over the other definition, its
    // field count would change and index 2 would fall out of range.
    set.segments.push_back(SegmentOf(2, "T2", {TextField("G1"), TextField("G2")}));
    World w(set);
    const SegmentDefn* own = &w.setDefn->Segment(0);
    const MessageItemDefn* ownItem = &w.Item(0);
    const MessageItemDefn* otherItem = &w.Item(1);
    // These two checks guard the test's own setup: if both items shared a definition, the cases
    // below would prove nothing.
    ASSERT_EQ(ownItem->Segment(), own);
    ASSERT_NE(otherItem->Segment(), own);

    // The placements are applied in order and the last one counts. A null placement takes the item
    // away again, and an empty list leaves the segment as it was constructed.
    struct Case {
        const char* name;
        std::vector<const MessageItemDefn*> placements;
        const MessageItemDefn* item;
    };
    const Case cases[] = {
        {"never placed", {}, nullptr},
        {"its own item", {ownItem}, ownItem},
        {"another definition's item", {otherItem}, otherItem},
        {"another's, then its own", {otherItem, ownItem}, ownItem},
        {"its own, then another's", {ownItem, otherItem}, otherItem},
        {"another's, then none", {otherItem, nullptr}, nullptr},
        {"its own, then none", {ownItem, nullptr}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SegmentImpl s(&w.Message(), own, w.list.get(), 4, false);
        ASSERT_TRUE(w.Parse(s, u"S3*A*B*C~"));
        // F3 is built before the placements, so comparing the pointer afterwards shows that a
        // change of item does not rebuild fields that already exist.
        MessageElement* made = s.GetElementAt(2);
        for (const MessageItemDefn* item : c.placements)
            s.SetItemDefinition(item);
        EXPECT_EQ(s.Definition(), own);
        EXPECT_EQ(s.GetFieldSegmentDefn(), own);
        EXPECT_EQ(s.ItemDefinition(), c.item);
        EXPECT_EQ(s.BelongsToItem(), c.item != nullptr);
        // What belongs to the item follows the last placement, even when that item describes
        // another segment, and is null once there is no item.
        EXPECT_EQ(s.GetFieldInstances(), c.item ? c.item->FieldInstances() : nullptr);
        // The remaining checks expect the same answers in all seven cases, since field count,
        // values, written text and segment number do not depend on the item.
        EXPECT_EQ(s.GetElementCount(), 3);
        EXPECT_EQ(s.GetElementAt(2), made);
        EXPECT_EQ(made->GetValue(), u"C");
        EXPECT_EQ(Value(s, 0), u"A");
        EXPECT_EQ(s.GetEncodedValue(), u"S3*A*B*C~");
        EXPECT_EQ(s.GetSegmentNumber(), 4);
    }
}

} // namespace
} // namespace msglib
