// Array fields under a stand-in segment: a field token split into items at
// every character of the array separator text, items written with that text
// directly, path and collection lookups by item index, removal and the
// item-count checks.
#include "msglib/fields/ArrayFieldImpl.h"

#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/instances/ParseContext.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/text/Exceptions.h"
#include "testsupport/msglib/DefnTestSupport.h"
#include "testsupport/msglib/SeparatorFixture.h"
#include "testsupport/msglib/StandInSegment.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace msglib {
namespace {

using testsupport::defwriter::Field;
using testsupport::defwriter::SegmentOf;
using testsupport::defwriter::TextField;
using testsupport::msglib::StandInSegment;

// Settings that vary from test to test. With the defaults the items are split at a comma; a count
// bound of 0 sets no limit, as the last case of ItemCountChecks shows. A kind of -1 leaves the
// split to separatorText, while a real kind takes the separator from the list.
struct ArrayShape {
    int32_t separatorKind = -1;
    std::string separatorText = ",";
    uint32_t minItems = 0, maxItems = 0;
    bool required = false;
    std::u16string defaultValue;
};

// Segment S: field ID, then array field ARR of text items.
struct World {
    // Builds the parts in the order they depend on each other: separators, list, warehouse,
    // segment, array. The members are declared in that order too, so destruction runs backwards
    // and the segment goes before the warehouse and list it was given.
    explicit World(const ArrayShape& shape = {}) {
        separators.Fixed(v3SepSegment, "~", testsupport::msglib::kPosAfter)
            .Fixed(v3SepField1, "*")
            .Fixed(v3SepRepeat, "^")
            .Fixed(v3SepNull, "\"\"");
        list = separators.NewList();
        list->PushLevel(v3SepField1, false);
        testsupport::defwriter::Field array = TextField("ARR", shape.required);
        array.dataType = 10;
        // The same 3 is the id of the array type below, which ties field ARR to its separator
        // settings.
        array.typeId = 3;
        // For an array field these two bounds count items: with maxLength 4, five items give
        // finding 1032.
        array.minLength = shape.minItems;
        array.maxLength = shape.maxItems;
        array.defaultValue = shape.defaultValue;
        testsupport::defwriter::Definition d = testsupport::msglib::OneSet(
            {SegmentOf(1, "S", {TextField("ID"), array, TextField("Z")})});
        testsupport::defwriter::ArrayType type;
        type.name = "LIST";
        type.id = 3;
        type.dataType = 4;
        type.separatorKind = shape.separatorKind;
        type.separatorText = shape.separatorText;
        d.arrayTypes.push_back(type);
        warehouse = testsupport::msglib::Load(d, 857);
        segment = std::make_unique<StandInSegment>(warehouse->MessageSet(0).Segment(0), list.get());
        // Position 1 is ARR, since ID is field 0. The pointer is borrowed from the segment and
        // lasts no longer than it.
        array_ = &segment->AddArray(1);
    }
    // Feeds the token straight to the array, without the segment's own splitting, so findings land
    // in this struct's errors.
    void Parse(const std::u16string& token) {
        StringParserStream in(token);
        array_->ParseFrom(&in, &errors);
    }
    std::vector<std::u16string> Items() {
        std::vector<std::u16string> out;
        for (int32_t i = 0; i < array_->GetElementCount(); ++i)
            out.push_back(array_->GetElementAt(i)->GetValue());
        return out;
    }
    // Runs Validate afresh on the array's present state and keeps the number and text of each
    // finding. What Parse reported is held apart, in errors.
    std::vector<std::pair<int32_t, std::u16string>> Findings() {
        std::list<ValidationError> found;
        array_->Validate(found);
        std::vector<std::pair<int32_t, std::u16string>> out;
        for (const ValidationError& e : found)
            out.emplace_back(e.errorNumber, e.text);
        return out;
    }
    testsupport::msglib::SeparatorSetFixture separators;
    std::unique_ptr<SeparatorList> list;
    std::unique_ptr<MessageWarehouseDefn> warehouse;
    std::unique_ptr<StandInSegment> segment;
    ArrayFieldImpl* array_;
    ParseErrorMap errors;
};

using Items = std::vector<std::u16string>;
using Findings = std::vector<std::pair<int32_t, std::u16string>>;

// The separator text is a set of characters, not one string: with ",;" the token "A;B,C;;,D" gives
// four items. Empty pieces are dropped, so "A,B,,C" gives three items and ",,," gives none.
TEST(ArrayFields, SplitsAtEveryCharacterOfTheSeparatorText) {
    struct Case {
        std::string separatorText;
        std::u16string token;
        Items items;
    } cases[] = {
        {",", u"A,B,,C", {u"A", u"B", u"C"}},           {",", u",,,", {}}, {",", u"", {}},
        {",;", u"A;B,C;;,D", {u"A", u"B", u"C", u"D"}}, {",;", u",;", {}},
    };
    for (const Case& c : cases) {
        ArrayShape shape;
        shape.separatorText = c.separatorText;
        World w(shape);
        w.Parse(c.token);
        EXPECT_EQ(w.Items(), c.items) << c.separatorText;
        // Dropping the empty pieces is not reported as a parse error.
        EXPECT_TRUE(w.errors.Empty());
    }
}

TEST(ArrayFields, ASeparatorKindTakesTheListsValue) {
    ArrayShape shape;
    shape.separatorKind = v3SepRepeat;
    // The text is empty, so the split has to come from the list's v3SepRepeat, "^". The comma in
    // "A^B,C" is then ordinary text, and the items are "A" and "B,C".
    shape.separatorText = "";
    World w(shape);
    w.Parse(u"A^B,C");
    EXPECT_EQ(w.Items(), (Items{u"A", u"B,C"}));
    w.list->Output().clear();
    w.array_->WriteField(true, w.list.get());
    EXPECT_EQ(w.list->Output(), u"A^B,C");
    EXPECT_EQ(w.Findings(), Findings{});
}

TEST(ArrayFields, WithoutASeparatorTheTokenIsOneItem) {
    ArrayShape shape;
    shape.separatorText = "";
    World w(shape);
    w.Parse(u"A,B");
    EXPECT_EQ(w.Items(), (Items{u"A,B"}));
    // The finding comes up although the array holds just one item: it is about the definition, not
    // the count.
    EXPECT_EQ(w.Findings(),
              (Findings{{1033, u"Array separator not defined, only first will be output"}}));
    // Appending a second item is accepted. With no separator to put between them, "A,B" and "C"
    // are written back to back as "A,BC".
    w.array_->AppendElement(nullptr)->SetValue(u"C");
    w.list->Output().clear();
    w.array_->WriteField(true, w.list.get());
    EXPECT_EQ(w.list->Output(), u"A,BC");
}

TEST(ArrayFields, WritesItemsWithTheSeparatorTextAfterPendingSeparators) {
    World w;
    // Here the segment does the splitting at "*", so the array sees "A,B,C" alone, and the commas
    // must come back unchanged on writing.
    w.segment->ParseDelimited(u"X*A,B,C*Z", u'*');
    EXPECT_EQ(w.segment->WriteDelimited(u'*'), u"X*A,B,C*Z");

    // Written inside the segment: the field separator still pending from the
    // writer goes out before the items.
    SeparatorList* list = w.list.get();
    list->Output().clear();
    w.segment->At(0).WriteField(false, list);
    list->WriteSeparator(SeparatorList::kBetween, v3SepField1);
    w.array_->WriteField(false, list);
    EXPECT_EQ(list->Output(), u"X*A,B,C");
}

TEST(ArrayFields, EmptyArraysWriteTheirDefaultOnlyWhenRequired) {
    struct Case {
        bool required;
        std::u16string expected;
    } cases[] = {{true, u"D1,D2"}, {false, u""}};
    // Both cases have the default "D1,D2" and no items, so the required flag alone decides whether
    // the default goes out.
    for (const Case& c : cases) {
        ArrayShape shape;
        shape.required = c.required;
        shape.defaultValue = u"D1,D2";
        World w(shape);
        w.list->Output().clear();
        w.array_->WriteField(true, w.list.get());
        EXPECT_EQ(w.list->Output(), c.expected) << c.required;
    }
}

TEST(ArrayFields, PathsAndCollectionsByItemIndex) {
    World w;
    w.Parse(u"A,B,C");
    ArrayFieldImpl& a = *w.array_;
    EXPECT_EQ(a.GetElementByPath("[2]"), a.GetElementAt(2));
    // Text after the closing bracket is ignored, and empty brackets mean item 0.
    EXPECT_EQ(a.GetElementByPath("[2]X"), a.GetElementAt(2));
    EXPECT_EQ(a.GetElementByPath("[]"), a.GetElementAt(0));
    EXPECT_EQ(a.GetElementByPath("(parent)"), w.segment.get());
    // A field item takes only "(parent)" below it.
    EXPECT_EQ(a.GetElementByPath("[2]/(parent)"), &a);
    // With three items "[3]" is one past the end. 4294967297 is 2^32 + 1, which would wrap to 1 in
    // 32 bits and silently find item 1, so the parser has to refuse it.
    for (const char* bad : {"[x]", "2", "[2", "[3]", "[4294967297]", "[-1]"})
        EXPECT_THROW(a.GetElementByPath(bad), BadParameter) << bad;

    ElementCollection all = a.GetElementCollection("[*]");
    ASSERT_EQ(all.GetElementCount(), 3);
    EXPECT_EQ(all.GetElementAt(2), a.GetElementAt(2));
    ElementCollection one = a.GetElementCollection("[1]");
    ASSERT_EQ(one.GetElementCount(), 1);
    EXPECT_EQ(one.GetElementAt(0), a.GetElementAt(1));
    // The collection lookup needs the same guard against wrapping, and it takes the star only
    // inside brackets.
    EXPECT_THROW(a.GetElementCollection("[4294967297]"), BadParameter);
    EXPECT_THROW(a.GetElementCollection("*"), BadParameter);
}

TEST(ArrayFields, RemovingAnItemRenumbersTheLaterOnes) {
    World w;
    w.Parse(u"A,B,C");
    // The pointer is held across the removal to show that later items are moved down, not rebuilt:
    // the same element goes from index 2 to index 1.
    MessageElement* third = w.array_->GetElementAt(2);
    w.array_->RemoveElementAt(1);
    EXPECT_EQ(w.Items(), (Items{u"A", u"C"}));
    EXPECT_EQ(w.array_->GetElementAt(1), third);
    EXPECT_EQ(third->GetElementIndex(), 1);
    // Two items remain, so index 2 is now out of range and throws.
    EXPECT_THROW(w.array_->RemoveElementAt(2), BadParameter);
    w.array_->RemoveAllElements();
    EXPECT_EQ(w.array_->GetElementCount(), 0);
}

// The items share the array's definition, so their own length checks use
// the same bounds; the items here are of lengths inside them.
TEST(ArrayFields, ItemCountChecks) {
    // A single item "12" has length 2, which satisfies a minimum of 2 as a length but not as a
    // count, so 1031 is the one finding. Four items of length 2 pass both checks under 2 to 4.
    struct Case {
        std::u16string token;
        uint32_t minItems, maxItems;
        Findings expected;
    } cases[] = {
        {u"1,2,3,4,5", 0, 4, {{1032, u"Array has More than Maximum Items: 5 > 4"}}},
        {u"12", 2, 0, {{1031, u"Array has Less than Minimum Items: 1 < 2"}}},
        {u"12,34,56,78", 2, 4, {}},
        {u"1,2,3,4,5", 0, 0, {}},
    };
    for (const Case& c : cases) {
        ArrayShape shape;
        shape.minItems = c.minItems;
        shape.maxItems = c.maxItems;
        World w(shape);
        w.Parse(c.token);
        EXPECT_EQ(w.Findings(), c.expected);
    }
}

TEST(ArrayFields, ValuesNullAndClones) {
    World w;
    w.array_->SetValue(u"A,B");
    EXPECT_EQ(w.Items(), (Items{u"A", u"B"}));
    EXPECT_EQ(w.array_->GetValue(), u"A,B");
    // Setting a value replaces the items instead of adding to them: after "A,B", setting "C"
    // leaves one item.
    w.array_->SetValue(u"C");
    EXPECT_EQ(w.Items(), (Items{u"C"}));
    // Cloned before SetNull, so the later checks show that the clone owns its own items and that
    // their parent is the clone, not the source array.
    std::unique_ptr<MessageElement> clone(w.array_->Clone());
    w.array_->SetNull();
    EXPECT_TRUE(w.array_->IsNull());
    w.list->Output().clear();
    w.array_->WriteField(true, w.list.get());
    // A Null array writes the list's Null text in place of items.
    EXPECT_EQ(w.list->Output(), u"\"\"");
    EXPECT_EQ(clone->GetElementAt(0)->GetValue(), u"C");
    EXPECT_EQ(clone->GetElementAt(0)->GetParent(), clone.get());
    int32_t n = 0;
    // An array has no single byte value, so both binary calls throw.
    EXPECT_THROW(w.array_->GetBinaryValue(&n), IllegalOperation);
    EXPECT_THROW(w.array_->SetBinaryValue("x", 1), IllegalOperation);
}

} // namespace
} // namespace msglib
