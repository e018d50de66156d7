/*
 * Writes output through the collections of an order element and checks the items they create and
 * the markup that results. Asking a collection for an index creates every item up to it, and even
 * isNull and isEmpty do so. Nodes take their place by declaration and index, whatever the order of
 * the writes, which is why several tests create tail first. Plain items, groups and variants share
 * this behavior but report a negative index with different errors.
 */
#include "xml_target_collections.h"

#include "xml_target_fixture.h"

#include <gtest/gtest.h>

using namespace xmltarget_test;
using mapper::docs::XMLTargetInterface;
using mapper::values::QuorCollection;
using mapper::values::QuorContext;

namespace {

using CollectionsTest = OrderOutput;

// tail is created before any item, so the items can end up in front of it only if they are
// inserted by declared position and not appended.
TEST_F(CollectionsTest, ItemThreeCreatesItemsZeroToThreeInOrder) {
    root->getReferent(Step("tail", 2));
    QuorCollection* items = Collection(root->getReferent(Step("item", 3)));
    // Asking for the collection creates no items. The first index does: 3 makes items 0 to 3, for
    // a count of 4.
    EXPECT_EQ(items->getCount(), 0);
    EXPECT_EQ(Markup(), "<order a-first=\"\" id=\"1\"><tail/></order>"); // no node yet
    QuorReferentPtr third = items->getReferent(3);
    EXPECT_FALSE(third.owns());
    EXPECT_EQ(items->getCount(), 4);
    // Both ways of asking give the same stored item, and the count stays at 4 because index 1
    // already exists.
    EXPECT_EQ(items->getReferent(1).get(), items->itemAt(1, 2).get());
    EXPECT_EQ(items->getCount(), 4);
    // Item 3 is filled before items 0 to 2, yet it comes out last because its place was fixed when
    // it was created.
    Value(Context(third)->getReferent(Step("#PCDATA", 1)))->setInt(3);
    for (int i = 0; i < 3; ++i)
        Value(Context(items->getReferent(i))->getReferent(Step("n", 1)))->setInt(i);
    EXPECT_EQ(Context(items->getReferent(3))->getValue(Step("#PCDATA", 1)).getInt(), 3);
    EXPECT_EQ(ErrorOf([&] { items->getValue(3); }), 2777); // an item is no value
    EXPECT_EQ(Finished(), "<order a-first=\"\" id=\"1\"><item n=\"0\"/><item n=\"1\"/>"
                          "<item n=\"2\"/><item>3</item><tail/></order>");
}

// The question creates what it asks about, so the answer is false. With two items, index 5 raises
// the count to 6, and index 7 then raises it to 8.
TEST_F(CollectionsTest, IsNullAtFiveWithTwoItemsCreatesTwoToFive) {
    QuorCollection* items = Collection(root->getReferent(Step("item", 3)));
    items->getReferent(1);
    ASSERT_EQ(items->getCount(), 2);
    EXPECT_FALSE(items->isNull(5));
    EXPECT_EQ(items->getCount(), 6);
    EXPECT_FALSE(items->isEmpty(7));
    EXPECT_EQ(items->getCount(), 8);
}

TEST_F(CollectionsTest, GroupOccurrencesKeepTheirOrderWhenWrittenOutOfOrder) {
    root->getReferent(Step("tail", 2));
    QuorCollection* lines = Collection(root->getReferent(Step("line#Grp1", 3)));
    // Index 1 creates occurrences 0 and 1 together, so the next line only fetches one that is
    // already there.
    QuorContext* second = Context(lines->getReferent(1));
    QuorContext* first = Context(lines->getReferent(0));
    // qty is written before code, but code still comes first within the occurrence, as declared.
    SetText(Context(second->getReferent(Step("qty", 2))), u"2");
    SetText(Context(second->getReferent(Step("code", 2))), u"B");
    SetText(Context(first->getReferent(Step("code", 2))), u"A");
    // head is made after three of the fields and still lands in front of all the groups.
    root->getReferent(Step("head", 2));
    SetText(Context(first->getReferent(Step("qty", 2))), u"1");
    EXPECT_EQ(Utf8(lines->getEncodedValue()),
              "<code>A</code><qty>1</qty><code>B</code><qty>2</qty>");
    EXPECT_EQ(Finished(), "<order a-first=\"\" id=\"1\"><head/><code>A</code><qty>1</qty>"
                          "<code>B</code><qty>2</qty><tail/></order>");
}

TEST_F(CollectionsTest, UnchosenVariantItemLeavesNothing) {
    root->getReferent(Step("tail", 2));
    QuorCollection* options = Collection(root->getReferent(Step("opt#Grp1", 3)));
    // Index 2 creates three variant items. Items 2 and 0 then choose b and a, while item 1 chooses
    // nothing: it counts as an item but adds no markup.
    SetText(Context(Context(options->getReferent(2))->getReferent(Step("b", 2))), u"two");
    SetText(Context(Context(options->getReferent(0))->getReferent(Step("a", 2))), u"zero");
    EXPECT_EQ(options->getCount(), 3);
    EXPECT_EQ(Finished(), "<order a-first=\"\" id=\"1\"><a>zero</a><b>two</b><tail/></order>");
}

// The exception is caught here directly because the message is checked as well as the number: it
// must contain the index. The failed request must also leave the collection empty.
TEST_F(CollectionsTest, NegativeIndexErrorsByClass) {
    struct Case {
        const char* step;
        int error;
    } cases[] = {{"item", 2791}, {"line#Grp1", 2798}, {"opt#Grp1", 2799}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        QuorCollection* collection = Collection(root->getReferent(Step(c.step, 3)));
        try {
            collection->getReferent(-1);
            ADD_FAILURE() << "no error";
        } catch (const QuorException& e) {
            EXPECT_EQ(e.getErrorNumber(), c.error);
            EXPECT_NE(e.getMessage().find(u"-1"), std::u16string::npos);
        }
        EXPECT_EQ(collection->getCount(), 0);
    }
}

TEST_F(CollectionsTest, AddItemOnACollectionIsRefused) {
    for (const char* step : {"item", "line#Grp1", "opt#Grp1"}) {
        SCOPED_TRACE(step);
        // AddItem is reached through XMLTargetInterface, so the referent is cast to it, and a null
        // result ends the test before the call.
        auto* collection =
            dynamic_cast<XMLTargetInterface*>(root->getReferent(Step(step, 3)).get());
        ASSERT_NE(collection, nullptr);
        EXPECT_EQ(ErrorOf([&] { collection->AddItem(Step("x", 2)); }), 2788);
    }
    QuorCollection* items = Collection(root->getReferent(Step("item", 3)));
    EXPECT_EQ(ErrorOf([&] { items->setReferent(0, QuorReferentPtr()); }), 2755);
}

// The value is the items' markup joined without a wrapper: nothing for no items, and an untouched
// item still appears as an empty element.
TEST_F(CollectionsTest, EncodedValueJoinsTheItemsMarkup) {
    QuorCollection* items = Collection(root->getReferent(Step("item", 3)));
    EXPECT_EQ(Utf8(items->getEncodedValue()), "");
    Value(Context(items->getReferent(0))->getReferent(Step("#PCDATA", 1)))->setInt(7);
    items->getReferent(1);
    EXPECT_EQ(Utf8(items->getEncodedValue()), "<item>7</item><item/>");
}

// A group collection drops the whole ending, so line#Grp1 becomes line. A variant collection drops
// only the final digit, so opt#Grp1 becomes opt#Grp.
TEST_F(CollectionsTest, NamesOfTheCollections) {
    EXPECT_EQ(Collection(root->getReferent(Step("item", 3)))->getName(), "item");
    EXPECT_EQ(Collection(root->getReferent(Step("line#Grp1", 3)))->getName(), "line");
    EXPECT_EQ(Collection(root->getReferent(Step("opt#Grp1", 3)))->getName(), "opt#Grp");
    EXPECT_EQ(Collection(root->getReferent(Step("item", 3)))->getReferentType(), 3);
}

// Removal also reaches items handed out earlier: a step on first fails just as a new index on the
// collection does. The count stays at 1, so the refused index created nothing.
TEST_F(CollectionsTest, SafetyItemsAfterRemoveFromDocument) {
    QuorCollection* items = Collection(root->getReferent(Step("item", 3)));
    QuorContext* first = Context(items->getReferent(0));
    auto* collection = dynamic_cast<XMLTargetInterface*>(items);
    ASSERT_NE(collection, nullptr);
    collection->removeFromDocument();
    EXPECT_EQ(ErrorOf([&] { items->getReferent(1); }), mapper::docs::kErrStepAfterRemoval);
    EXPECT_EQ(ErrorOf([&] { first->getReferent(Step("n", 1)); }),
              mapper::docs::kErrStepAfterRemoval);
    EXPECT_EQ(items->getCount(), 1);
}

} // namespace
