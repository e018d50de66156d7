/*
 * Drives the output side of a mapping: the tests step from the root of an order document to
 * children, attributes, lists, groups and variants, write values through them and compare the
 * markup. Naming a child creates it, so calls come in one order and the markup in the order the
 * description gives. Markup() shows the document as it stands, with placeholders for variants not
 * yet chosen. Finished() first calls removeFromDocument, which takes the placeholders out and
 * makes later steps raise an error, so it belongs at the end of a test. The fixture gives each
 * test a new document and root over one shared description.
 */
#include "mapper/docs/xml_target_contexts.h"

#include "xml_target_fixture.h"

#include <gtest/gtest.h>

using namespace xmltarget_test;
using mapper::docs::XMLTargetInterface;
using mapper::values::QuorContext;

namespace {

using ContextsTest = OrderOutput;

TEST_F(ContextsTest, ChildrenNamedInReverseComeOutInDescriptionOrder) {
    EXPECT_EQ(Markup(), "<order a-first=\"\" id=\"1\"/>");
    // The number in a step tells what is asked for: 1 a value (text or attribute), 2 an element or
    // group, 3 a repeating list, 4 a variant. The name alone is not enough, as StepErrors shows.
    Value(Context(root->getReferent(Step("tail", 2)))->getReferent(Step("#PCDATA", 1)))
        ->setString(u"T");
    // Naming an empty element is enough to write it; no value is set on flag, yet it comes out as
    // <flag/>.
    root->getReferent(Step("flag", 2));
    Value(Context(root->getReferent(Step("head", 2)))->getReferent(Step("#PCDATA", 1)))
        ->setString(u"H");
    EXPECT_EQ(Finished(),
              "<order a-first=\"\" id=\"1\"><head>H</head><flag/><tail>T</tail></order>");
}

TEST_F(ContextsTest, GetValueOfAnElementChildIsRefused) {
    // The output has no value to give for an element or a repeating list;
    // the input side answers the same steps with an empty value.
    EXPECT_EQ(ErrorOf([&] { root->getValue(Step("head", 2)); }), 2777);
    EXPECT_EQ(ErrorOf([&] { root->getValue(Step("item", 3)); }), 2777);
    // isNull is refused with the same number as getValue.
    EXPECT_EQ(ErrorOf([&] { root->isNull(Step("head", 2)); }), 2777);
    // An element's text is reached by stepping into the element and asking there for "#PCDATA", so
    // this read works where the one on the root was refused.
    SetText(Context(root->getReferent(Step("head", 2))), u"h");
    EXPECT_EQ(
        Utf8(Context(root->getReferent(Step("head", 2)))->getValue(Step("#PCDATA", 1)).getString()),
        "h");
}

TEST_F(ContextsTest, SecondStepReturnsTheSameContextAndCreatesNothing) {
    QuorReferentPtr first = root->getReferent(Step("head", 2));
    QuorReferentPtr second = root->getReferent(Step("head", 2));
    EXPECT_EQ(first.get(), second.get());
    // The handle does not own a child context. That is why the tests can keep the raw pointer from
    // Context() after the temporary handle is gone.
    EXPECT_FALSE(first.owns());
    EXPECT_EQ(root->getChildCount(), 1);
    EXPECT_EQ(Markup(), "<order a-first=\"\" id=\"1\"><head/></order>");
}

TEST_F(ContextsTest, RequiredAttributeDefaultIsThereAtOnce) {
    // The root's, in name order, as soon as the document exists; a chosen
    // type's required attribute as soon as it is chosen.
    EXPECT_EQ(Markup(), "<order a-first=\"\" id=\"1\"/>");
    QuorContext* pay = Context(root->getReferent(Step("pay", 4)));
    pay->getReferent(Step("cash", 4));
    // No step names amt: choosing cash writes both the xsi:type attribute and the required
    // attribute with its default, 0.
    EXPECT_NE(Markup().find("<pay xsi:type=\"cash\" amt=\"0\"/>"), std::string::npos) << Markup();
}

TEST_F(ContextsTest, OptionalFieldExistsOnlyOnceNamed) {
    EXPECT_FALSE(root->optionalFieldExists(Step("head", 2)));
    EXPECT_FALSE(root->optionalFieldExists(Step("note", 1)));
    root->getReferent(Step("head", 2));
    EXPECT_TRUE(root->optionalFieldExists(Step("head", 2)));
    // The text step counts as present on the root although no text was written to it.
    EXPECT_TRUE(root->optionalFieldExists(Step("#PCDATA", 1)));
    // An unknown name raises 2797 here, while the same name given to getReferent raises 2793.
    EXPECT_EQ(ErrorOf([&] { root->optionalFieldExists(Step("nothing", 2)); }), 2797);
    // The test itself creates nothing.
    EXPECT_EQ(Markup(), "<order a-first=\"\" id=\"1\"><head/></order>");
}

TEST_F(ContextsTest, ReadingAnAttributeAddsItEmpty) {
    // Even a question such as isEmpty adds the attribute. That is why note counts as existing two
    // lines below, though the test above finds it absent on an untouched root.
    EXPECT_TRUE(root->isEmpty(Step("note", 1)));
    // An attribute added by reading is empty but not null.
    EXPECT_FALSE(root->isNull(Step("p:code", 1)));
    EXPECT_TRUE(root->optionalFieldExists(Step("note", 1)));
    EXPECT_EQ(Markup(), "<order a-first=\"\" id=\"1\" note=\"\" p:code=\"\"/>");
    // A value is made anew on every step and belongs to the caller.
    QuorReferentPtr id = root->getReferent(Step("id", 1));
    EXPECT_TRUE(id.owns());
    EXPECT_EQ(Value(id)->getValue().getInt(), 1);
    Value(id)->setInt(42);
    // This step makes a second value object, and it sees 42: the state is in the document, not in
    // the handle that wrote it.
    EXPECT_EQ(root->getValue(Step("id", 1)).getInt(), 42);
}

TEST_F(ContextsTest, ValuesWriteThroughByType) {
    QuorContext* head = Context(root->getReferent(Step("head", 2)));
    // A value goes with its handle, so the handle is held in a variable for as long as text is
    // used. A context needs no such care.
    QuorReferentPtr handle = head->getReferent(Step("#PCDATA", 1));
    QuorRef* text = Value(handle);
    text->setDouble(2.5);
    EXPECT_EQ(Utf8(head->getEncodedValue()), "<head>2.5</head>");
    // A whole number set as a double keeps its decimal point with no digit after it: 3.0 is
    // written as "3.".
    text->setDouble(3.0);
    EXPECT_EQ(Utf8(head->getEncodedValue()), "<head>3.</head>");
    // Each set replaces the earlier text, and a bool is written as a digit, so true gives "1".
    text->setBool(true);
    EXPECT_EQ(Utf8(head->getEncodedValue()), "<head>1</head>");
    text->setString(u"a<b&c");
    EXPECT_EQ(Utf8(head->getEncodedValue()), "<head>a&lt;b&amp;c</head>");
    // A value object without content clears the text, and the element goes back to its empty form.
    text->setValue(mapper::values::QuorValueObject());
    EXPECT_EQ(Utf8(head->getEncodedValue()), "<head/>");
}

TEST_F(ContextsTest, GroupStepGoesToTheEndOfItsParent) {
    Value(Context(root->getReferent(Step("head", 2)))->getReferent(Step("#PCDATA", 1)))
        ->setString(u"H");
    // A group has no element of its own: street and city become direct children of order. Inside
    // the group the description's order holds too, so street precedes city although city is named
    // first.
    QuorContext* addr = Context(root->getReferent(Step("addr#Grp1", 2)));
    addr->getReferent(Step("city", 2));
    addr->getReferent(Step("street", 2));
    EXPECT_EQ(Finished(), "<order a-first=\"\" id=\"1\"><head>H</head><street/><city/></order>");
}

TEST_F(ContextsTest, GroupWithoutContentGoesBeforeLaterSiblings) {
    // A later sibling written first keeps its place after the group.
    root->getReferent(Step("tail", 2));
    // The group is still empty here, yet its place is settled by the description: addr#Grp1 is
    // child 2 and tail is child 8, so city lands in front of tail.
    QuorContext* addr = Context(root->getReferent(Step("addr#Grp1", 2)));
    addr->getReferent(Step("city", 2));
    root->getReferent(Step("head", 2));
    // The group still takes content after head was put in front of it. Street goes between head
    // and city, not to the end of the parent.
    addr->getReferent(Step("street", 2));
    EXPECT_EQ(Finished(), "<order a-first=\"\" id=\"1\"><head/><street/><city/><tail/></order>");
}

TEST_F(ContextsTest, TypedVariantChosenAThenB) {
    QuorContext* pay = Context(root->getReferent(Step("pay", 4)));
    QuorContext* cash = Context(pay->getReferent(Step("cash", 4)));
    EXPECT_TRUE(pay->optionalFieldExists(Step("cash", 4)));
    Value(cash->getReferent(Step("#PCDATA", 1)))->setString(u"ten");
    // Naming the current choice again returns the same context and does not start it afresh.
    EXPECT_EQ(pay->getReferent(Step("cash", 4)).get(), cash);
    // Choosing another type undoes the first one: the text "ten" and the amt attribute of cash are
    // gone from the final markup, and xsi:type changes to card.
    QuorContext* card = Context(pay->getReferent(Step("card", 4)));
    EXPECT_FALSE(pay->optionalFieldExists(Step("cash", 4)));
    EXPECT_TRUE(pay->optionalFieldExists(Step("card", 4)));
    Value(Context(card->getReferent(Step("num", 2)))->getReferent(Step("#PCDATA", 1)))
        ->setString(u"4111");
    EXPECT_EQ(Finished(), "<order a-first=\"\" id=\"1\" "
                          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                          "<pay xsi:type=\"card\"><num>4111</num></pay></order>");
}

TEST_F(ContextsTest, UntypedVariantNeverChosenLeavesNothing) {
    // Asking for an untyped variant without choosing puts a placeholder element where the
    // alternative will go. Tail, named later, comes after it, and finishing the output removes it.
    root->getReferent(Step("choice#Grp1", 4));
    root->getReferent(Step("tail", 2));
    EXPECT_EQ(Markup(), "<order a-first=\"\" id=\"1\"><C__Unknown_Variant__/><tail/></order>");
    EXPECT_EQ(Finished(), "<order a-first=\"\" id=\"1\"><tail/></order>");
}

TEST_F(ContextsTest, UntypedVariantChosenAsValueWritesItsText) {
    root->getReferent(Step("tail", 2));
    QuorContext* choice = Context(root->getReferent(Step("choice#Grp1", 4)));
    // A step of kind 1 chooses the alternative as a bare value: its text goes straight into order,
    // with no <a> around it.
    Value(choice->getReferent(Step("a", 1)))->setString(u"plain");
    EXPECT_EQ(Finished(), "<order a-first=\"\" id=\"1\">plain<tail/></order>");
}

TEST_F(ContextsTest, UntypedVariantEachChoiceUndoesThePreviousOne) {
    root->getReferent(Step("tail", 2));
    QuorContext* choice = Context(root->getReferent(Step("choice#Grp1", 4)));
    choice->getReferent(Step("a", 2));
    EXPECT_TRUE(choice->optionalFieldExists(Step("a", 2)));
    EXPECT_EQ(Markup(), "<order a-first=\"\" id=\"1\"><a/><tail/></order>");
    // A value in place of the element, then the group in place of the value.
    Value(choice->getReferent(Step("b", 1)))->setString(u"text");
    EXPECT_EQ(Markup(), "<order a-first=\"\" id=\"1\">text<tail/></order>");
    // Choosing a group brings the placeholder back in place of the text. It stays behind the
    // group's content, as the markup below shows, until the next choice or the end of the output.
    QuorContext* sub = Context(choice->getReferent(Step("sub#Grp1", 2)));
    sub->getReferent(Step("street", 2));
    EXPECT_EQ(Markup(),
              "<order a-first=\"\" id=\"1\"><street/><C__Unknown_Variant__/><tail/></order>");
    // And back to an element: the group's content goes.
    choice->getReferent(Step("b", 2));
    EXPECT_EQ(Finished(), "<order a-first=\"\" id=\"1\"><b/><tail/></order>");
}

// Each choice takes out what the previous one wrote, whatever it was.
TEST_F(ContextsTest, UntypedVariantUndoesListsAndNestedVariants) {
    root->getReferent(Step("tail", 2));
    QuorContext* choice = Context(root->getReferent(Step("choice#Grp1", 4)));
    const std::string start = "<order a-first=\"\" id=\"1\">";
    // Items in place of the placeholder, then an element.
    Collection(choice->getReferent(Step("item", 3)))->getReferent(1);
    EXPECT_EQ(Markup(), start + "<item/><item/><tail/></order>");
    choice->getReferent(Step("a", 2));
    EXPECT_EQ(Markup(), start + "<a/><tail/></order>");
    // Typed items after the kept placeholder, then a value.
    Collection(choice->getReferent(Step("pay", 3)))->getReferent(1);
    EXPECT_EQ(Markup(), start + "<C__Unknown_Variant__/><pay/><pay/><tail/></order>");
    Value(choice->getReferent(Step("b", 1)))->setString(u"v");
    EXPECT_EQ(Markup(), start + "v<tail/></order>");
    // A nested variant chosen as an element, then an element, then a list of
    // choices (whose own placeholder leaves), then the group.
    QuorContext* nested = Context(choice->getReferent(Step("opt#Grp1", 4)));
    // b stands in front of a placeholder that stays, much as a group's content does, whereas
    // choosing a directly replaced the placeholder.
    nested->getReferent(Step("b", 2));
    EXPECT_EQ(Markup(), start + "<b/><C__Unknown_Variant__/><tail/></order>");
    // The same name again is the same choice, whatever the step's kind.
    EXPECT_EQ(choice->getReferent(Step("opt#Grp1", 3)).get(), nested);
    // Another alternative has to be chosen in between: naming opt#Grp1 at once as a list would
    // only return the nested variant, as the line above shows.
    choice->getReferent(Step("a", 2));
    EXPECT_EQ(Markup(), start + "<a/><tail/></order>");
    // The list now holds one occurrence with nothing chosen in it, and only a single placeholder
    // is in the markup.
    Collection(choice->getReferent(Step("opt#Grp1", 3)))->getReferent(0);
    EXPECT_EQ(Markup(), start + "<C__Unknown_Variant__/><tail/></order>");
    Context(choice->getReferent(Step("sub#Grp1", 2)))->getReferent(Step("street", 2));
    EXPECT_EQ(Finished(), start + "<street/><tail/></order>");
}

TEST_F(ContextsTest, UntypedVariantPresenceNamesTheChosenAlternativeOnly) {
    QuorContext* choice = Context(root->getReferent(Step("choice#Grp1", 4)));
    // The question is put for a, the first alternative. Before a choice is made, asking for a
    // later one raises an error, which SafetyVariantPresenceOfALaterAlternative covers.
    EXPECT_FALSE(choice->optionalFieldExists(Step("a", 2)));
    choice->getReferent(Step("sub#Grp1", 2));
    // The one slot is filled, but by the group, not by a.
    EXPECT_FALSE(choice->optionalFieldExists(Step("a", 2)));
    choice->getReferent(Step("a", 2));
    EXPECT_TRUE(choice->optionalFieldExists(Step("a", 2)));
}

TEST_F(ContextsTest, ListChosenInAnUntypedVariantKeepsItsItemsInOrder) {
    root->getReferent(Step("tail", 2));
    QuorContext* choice = Context(root->getReferent(Step("choice#Grp1", 4)));
    auto* pays =
        dynamic_cast<mapper::values::QuorCollection*>(choice->getReferent(Step("pay", 3)).get());
    // A null pays ends the test here, before the loop would dereference it.
    ASSERT_NE(pays, nullptr);
    for (int i = 0; i < 3; ++i) {
        QuorContext* pay = Context(pays->getReferent(i));
        // Item 0 becomes a card, items 1 and 2 cash. The description gives card no amt, and
        // reading it there neither raises an error nor adds an attribute; for cash the read finds
        // the default 0.
        Context(pay->getReferent(Step(i == 0 ? "card" : "cash", 4)))->getValue(Step("amt", 1));
    }
    const std::string finished = Finished();
    // The comparison starts at the first <pay, so the root's start tag with its attributes is left
    // out.
    EXPECT_EQ(finished.substr(finished.find("<pay")),
              "<pay xsi:type=\"card\"/><pay xsi:type=\"cash\" amt=\"0\"/>"
              "<pay xsi:type=\"cash\" amt=\"0\"/><tail/></order>");
}

TEST_F(ContextsTest, EmptyElementExistsFlag) {
    QuorContext* flag = Context(root->getReferent(Step("flag", 2)));
    QuorReferentPtr exists = flag->getReferent(Step("#EmptyExists", 1));
    // Unlike the value of an attribute, this one is not owned by the handle, and asking again
    // returns the same object.
    EXPECT_FALSE(exists.owns());
    EXPECT_EQ(flag->getReferent(Step("#EmptyExists", 1)).get(), exists.get());
    // The value is true as soon as the element has been named, without being set.
    EXPECT_TRUE(Value(exists)->getValue().getBool());
    // Only a bool can be set here; an int is refused even when it is 1.
    EXPECT_EQ(ErrorOf([&] { Value(exists)->setInt(1); }), 2781);
    Value(flag->getReferent(Step("why", 1)))->setString(u"because");
    EXPECT_EQ(Markup(), "<order a-first=\"\" id=\"1\"><flag why=\"because\"/></order>");
    // Setting false takes the element out of the output together with the why attribute already
    // written on it.
    Value(exists)->setBool(false);
    EXPECT_EQ(Finished(), "<order a-first=\"\" id=\"1\"/>");
}

TEST_F(ContextsTest, StepErrors) {
    struct Case {
        const char* name;
        int32_t type;
        int error;
    } cases[] = {
        {"head", 5, 2796},    // unknown moniker type
        {"head", 4, 2795},    // a variant step on an element without "#"
        {"nothing", 2, 2793}, // unknown child
        {"head", 0, 2796},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(c.type));
        try {
            root->getReferent(Step(c.name, c.type));
            ADD_FAILURE() << "no error";
        } catch (const QuorException& e) {
            EXPECT_EQ(e.getErrorNumber(), c.error);
            EXPECT_EQ(e.getSeverity(), mapper::values::ES_Error);
            if (c.error == 2796) {
                // The message must name the rejected type. Adding it to '0' gives the right
                // character only for a single digit, which holds for the types 5 and 0 in the
                // table.
                EXPECT_NE(e.getMessage().find(u"type " + std::u16string(1, char16_t('0' + c.type))),
                          std::u16string::npos);
            }
        }
    }
    // A failed step leaves nothing behind.
    EXPECT_EQ(root->getChildCount(), 0);
    EXPECT_EQ(Markup(), "<order a-first=\"\" id=\"1\"/>");
    // Setting a child, listing the monikers and stepping by index are refused on the root, each
    // with its own number.
    EXPECT_EQ(ErrorOf([&] { root->setReferent(Step("head", 2), QuorReferentPtr()); }), 2773);
    EXPECT_EQ(ErrorOf([&] { root->getMonikers(); }), 2776);
    EXPECT_EQ(ErrorOf([&] { root->getReferent(0); }), 2774);
}

TEST_F(ContextsTest, RemoveFromDocumentKeepsTheNodesAndEmptiesTheSlots) {
    QuorContext* choice = Context(root->getReferent(Step("choice#Grp1", 4)));
    choice->getReferent(Step("a", 2));
    root->getReferent(Step("head", 2));
    root->removeFromDocument();
    // The count drops to 0 because the contexts are let go, while head and a stay in the markup.
    // No placeholder was left to remove, since a had taken its place.
    EXPECT_EQ(root->getChildCount(), 0);
    EXPECT_EQ(Markup(), "<order a-first=\"\" id=\"1\"><head/><a/></order>");
}

// The cases the description leaves without an answer raise an orderly error
// (the suite runs under AddressSanitizer).
TEST_F(ContextsTest, SafetyVariantChosenAsValueNamedAgain) {
    QuorContext* choice = Context(root->getReferent(Step("choice#Grp1", 4)));
    Value(choice->getReferent(Step("a", 1)))->setString(u"x");
    // A choice made as an element can be named again and gives the same context. One made as a
    // value cannot, whether it is named as a value or as an element, and the text written first
    // stays.
    EXPECT_EQ(ErrorOf([&] { choice->getReferent(Step("a", 1)); }),
              mapper::docs::kErrVariantValueChosenAgain);
    EXPECT_EQ(ErrorOf([&] { choice->getReferent(Step("a", 2)); }),
              mapper::docs::kErrVariantValueChosenAgain);
    EXPECT_EQ(Finished(), "<order a-first=\"\" id=\"1\">x</order>");
}

TEST_F(ContextsTest, SafetyVariantPresenceOfALaterAlternative) {
    QuorContext* choice = Context(root->getReferent(Step("choice#Grp1", 4)));
    EXPECT_FALSE(choice->optionalFieldExists(Step("a", 2)));
    // With nothing chosen, only the first alternative gets a plain false; b and the group raise an
    // error instead.
    EXPECT_EQ(ErrorOf([&] { choice->optionalFieldExists(Step("b", 2)); }),
              mapper::docs::kErrVariantPresenceSlot);
    EXPECT_EQ(ErrorOf([&] { choice->optionalFieldExists(Step("sub#Grp1", 2)); }),
              mapper::docs::kErrVariantPresenceSlot);
}

TEST_F(ContextsTest, SafetyTypedVariantUnknownType) {
    QuorContext* pay = Context(root->getReferent(Step("pay", 4)));
    pay->getReferent(Step("cash", 4));
    // The type is rejected before anything of the earlier choice is undone, so both cash and its
    // amt survive.
    EXPECT_EQ(ErrorOf([&] { pay->getReferent(Step("cheque", 4)); }),
              mapper::docs::kErrTypedVariantUnknown);
    // The earlier choice stands.
    EXPECT_TRUE(pay->optionalFieldExists(Step("cash", 4)));
    EXPECT_NE(Markup().find("<pay xsi:type=\"cash\" amt=\"0\"/>"), std::string::npos);
}

TEST_F(ContextsTest, SafetyEmptyElementUnknownAttribute) {
    QuorContext* flag = Context(root->getReferent(Step("flag", 2)));
    // The description gives flag the single attribute why. The failed step adds nothing, and
    // <flag/> is there only because the step before created it.
    EXPECT_EQ(ErrorOf([&] { flag->getReferent(Step("bogus", 1)); }),
              mapper::docs::kErrEmptyUnknownAttribute);
    EXPECT_EQ(Markup(), "<order a-first=\"\" id=\"1\"><flag/></order>");
}

TEST_F(ContextsTest, SafetyStepsAfterRemoveFromDocument) {
    QuorContext* choice = Context(root->getReferent(Step("choice#Grp1", 4)));
    (void)choice;
    root->removeFromDocument();
    // After removal a child step, an attribute step and a mere presence question all raise the
    // same error. The choice's placeholder has left the markup by then.
    EXPECT_EQ(ErrorOf([&] { root->getReferent(Step("head", 2)); }),
              mapper::docs::kErrStepAfterRemoval);
    EXPECT_EQ(ErrorOf([&] { root->getReferent(Step("id", 1)); }),
              mapper::docs::kErrStepAfterRemoval);
    EXPECT_EQ(ErrorOf([&] { root->optionalFieldExists(Step("head", 2)); }),
              mapper::docs::kErrStepAfterRemoval);
    EXPECT_EQ(Markup(), "<order a-first=\"\" id=\"1\"/>");
}

} // namespace
