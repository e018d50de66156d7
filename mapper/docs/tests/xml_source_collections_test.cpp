/*
 * Checks, against small parsed documents, how a textual description decides which objects stand
 * for the nodes of an XML tree. A typical test lays an XMLSourceDoc over a document and a
 * description and asks it for a step by moniker. The answer is a context for one element or group,
 * or a collection for a repeat, and attributes and #PCDATA are then read from a context as values.
 * Other tests build a variant, collection or value directly and drive parseChildren by hand: a
 * start node goes in, and next and done report where matching stopped. Error numbers are asserted
 * exactly, because they tell apart failures that otherwise look alike.
 */
#include "mapper/docs/xml_offset_context.h"
#include "mapper/docs/xml_ref_value.h"
#include "mapper/values/quor_binary.h"
#include "xml_empty_context.h"
#include "xml_source_collections.h"
#include "xml_variant_context.h"

#include "xml_source_fixture.h"

#include "platform/xmldom/dom_error.h"

using namespace xmlsource_test;
using mapper::docs::XMLEmptyContext;
using mapper::docs::XMLEmptyValue;
using mapper::docs::XMLIndexedCollection;
using mapper::docs::XMLOffsetContext;
using mapper::docs::XMLRefValue;
using mapper::docs::XMLSeqRptGrpCollection;
using mapper::docs::XMLSourceDoc;
using mapper::docs::XMLVariantCollection;
using mapper::docs::XMLVariantContext;
using mapper::values::QuorCollection;
using mapper::values::QuorContext;
using mapper::values::QuorReferentPtr;
using mapper::values::QuorValueObject;

namespace {

// Goes inside the root element's start tag, since an xsi:type attribute below it needs the xsi
// prefix to be declared.
const char kXsi[] = "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";

// The returned pointer is borrowed. Many callers pass a temporary handle and go on using the
// pointer after the handle is gone, which works only while the parent object keeps the context.
// The type check is a non-fatal EXPECT, so a referent of the wrong type is reported and then still
// cast.
QuorContext* AsContext(const QuorReferentPtr& r) {
    EXPECT_EQ(r->getReferentType(), 2);
    return static_cast<QuorContext*>(r.get());
}
// Same borrowing rule and same non-fatal check as AsContext, for referent type 3.
QuorCollection* AsCollection(const QuorReferentPtr& r) {
    EXPECT_EQ(r->getReferentType(), 3);
    return static_cast<QuorCollection*>(r.get());
}

// Returns the result code so that the caller can compare it. Only DomError is caught, so another
// exception, such as a QuorException, leaves the helper and fails the test. If nothing is thrown,
// the failure is recorded here and 0 is returned just to complete the function.
int32_t DomErrorCode(const std::function<void()>& call) {
    try {
        call();
    } catch (const platform::xmldom::DomError& e) {
        return e.resultCode();
    }
    ADD_FAILURE() << "no DomError";
    return 0;
}

} // namespace

// ---- variants ----------------------------------------------------------------------

TEST_F(XmlSourceTest, TypedVariantIsChosenByItsXsiType) {
    // The typedVariant flag makes shape choose by the xsi:type attribute, so circle and square are
    // type names here and never occur as elements. Targets doc and docs both refer to shape, once
    // as a single child and once as a repeat.
    auto description = Describe(R"(
      (target 1 "doc" (child 0x00000002 "shape") (child 0x80000002 "shape#"))
      (target 5 "docs" (child 0x80000002 "shape"))
      (target 2 "shape" (kind 4) (flags typedVariant)
        (child 0x00000003 "circle") (child 0x00000004 "square"))
      (target 3 "circle" (attr "r" 1))
      (target 4 "square" (attr "side" 1)))");
    const QuorMoniker circle("circle", 0, 2), square("square", 1, 2);

    Document d = Parse(std::string("<doc ") + kXsi + "><shape xsi:type=\"circle\" r=\"5\"/></doc>");
    XMLSourceDoc root(d, *description);
    QuorReferentPtr shape = root.getReferent(QuorMoniker("shape", 4));
    auto* variant = static_cast<XMLVariantContext*>(AsContext(shape));
    // The wrong alternative is asked about first, to show that a negative answer does not disturb
    // the choice that the next lines read.
    EXPECT_FALSE(variant->optionalFieldExists(square));
    EXPECT_TRUE(variant->optionalFieldExists(circle));
    // The index is the position in shape's child list, where circle comes first and square second.
    EXPECT_EQ(variant->getChosenIndex(), 0);
    auto* chosen = AsContext(variant->getReferent(circle));
    // The chosen circle has no element of its own: its attribute r is read from the shape element.
    EXPECT_EQ(chosen->getValue(Value("r")).getInt(), 5);
    // Asking again must give the same object, so a pointer taken earlier stays usable.
    EXPECT_EQ(variant->getReferent(circle).get(), chosen);
    // 2805 means that a different alternative was chosen. The loop below gets 2806, where the
    // xsi:type leads to no alternative at all.
    EXPECT_EQ(Thrown([&] { variant->getReferent(square); }).getErrorNumber(), 2805);

    // Another type's name, and no type at all: every step is absent.
    for (const char* element : {"<shape xsi:type=\"triangle\"/>", "<shape r=\"1\"/>"}) {
        SCOPED_TRACE(element);
        Document other = Parse(std::string("<doc ") + kXsi + ">" + element + "</doc>");
        XMLSourceDoc otherRoot(other, *description);
        auto* v = AsContext(otherRoot.getReferent(QuorMoniker("shape", 4)));
        EXPECT_FALSE(v->optionalFieldExists(circle));
        EXPECT_FALSE(v->optionalFieldExists(square));
        QuorException e = Thrown([&] { v->getReferent(circle); });
        EXPECT_EQ(e.getErrorNumber(), 2806);
        EXPECT_EQ(N(e.getMessage()), "Could not find Variant child \"circle\" under \"shape\"");
    }

    // A repeat of typed variants: the adjacent elements of the item name.
    Document many = Parse(std::string("<docs ") + kXsi +
                          "><shape xsi:type=\"circle\"/><shape xsi:type=\"square\" side=\"2\"/>"
                          "<other/></docs>");
    // The root element docs selects target 5, whose shape child is a repeat, so the same name is
    // now asked for with moniker type 3 and gives a collection.
    XMLSourceDoc manyRoot(many, *description);
    auto* shapes = AsCollection(manyRoot.getReferent(QuorMoniker("shape", 3)));
    ASSERT_EQ(shapes->getCount(), 2);
    // The second item is read without touching the first, so an item's choice must not depend on
    // the order of access.
    auto* second = AsContext(shapes->getReferent(1));
    EXPECT_TRUE(second->optionalFieldExists(square));
    EXPECT_EQ(AsContext(second->getReferent(square))->getValue(Value("side")).getInt(), 2);
}

TEST_F(XmlSourceTest, VariantChosenByElementName) {
    // The step is called pick#Grp1 and its target pick#Grp. Lookups in the parent use the step
    // name, while the error message checked below carries the target name.
    auto description = Describe(R"(
      (target 1 "p" (flags parseContent) (child 0x00000002 "pick#Grp1"))
      (target 2 "pick#Grp" (kind 4) (flags isGroup) (child 0x00000003 "b") (child 0x00000004 "c"))
      (target 3 "b") (target 4 "c"))");
    Document d = Parse("<p><b>x</b></p>");
    XMLSourceDoc root(d, *description);
    QuorReferentPtr pick = root.getReferent(QuorMoniker("pick#Grp1", 4));
    // The handle does not own the variant; the object belongs to the parent context, so it must
    // not be used after root is gone.
    EXPECT_FALSE(pick.owns());
    auto* variant = static_cast<XMLVariantContext*>(AsContext(pick));
    // Two alternatives are described, but a variant counts only the one it took.
    EXPECT_EQ(variant->getChildCount(), 1);
    EXPECT_TRUE(variant->optionalFieldExists(Element("b")));
    EXPECT_FALSE(variant->optionalFieldExists(Element("c")));
    // A name that the description does not know is answered with false, not with an exception.
    EXPECT_FALSE(variant->optionalFieldExists(Element("undeclared")));
    QuorException e = Thrown([&] { variant->getReferent(Element("c")); });
    EXPECT_EQ(e.getErrorNumber(), 2805);
    EXPECT_EQ(e.getSeverity(), 1);
    EXPECT_EQ(N(e.getMessage()), "Could not find variant child \"c\" under \"pick#Grp\"");
    // The alternative is a context for the b element itself, so its text is read one level below
    // the variant.
    QuorReferentPtr b = variant->getReferent(Element("b"));
    EXPECT_EQ(N(AsContext(b)->getValue(Value("#PCDATA")).getString()), "x");
    EXPECT_EQ(variant->getVariantName(), "b");
    EXPECT_EQ(variant->getReferent(Element("b")).get(), b.get());

    // An element no alternative names fails the parent's required group.
    Document none = Parse("<p><d/></p>");
    // The failure comes from the parent's lookup: no variant object is handed out, and the number
    // is the parent's 2765 and not one of the variant's own.
    XMLSourceDoc noneRoot(none, *description);
    EXPECT_EQ(Thrown([&] { noneRoot.getReferent(QuorMoniker("pick#Grp1", 4)); }).getErrorNumber(),
              2765);
}

// Covers a variant that is driven by hand with a null start node. It counts as matched although no
// alternative was chosen, a state that the later calls must be able to tell from a normal match.
TEST_F(XmlSourceTest, VariantMatchedWithoutANodeStaysMatched) {
    auto description = Describe(R"((target 2 "pick#Grp" (kind 4) (flags isGroup)
                                     (child 0x00000003 "b")) (target 3 "b"))");
    Document d = Parse("<p/>");
    XMLVariantContext variant(description->FindTargetByName("pick#Grp"), d.documentElement(),
                              Node());
    Node next;
    // Preset to the opposite of the expected result, so that the check proves parseChildren wrote
    // it.
    bool done = true;
    variant.parseChildren(next, done, Node());
    EXPECT_FALSE(done);
    EXPECT_TRUE(variant.isMatched());
    // A variant can be matched only once: a second call throws, whereas a second call on a variant
    // collection simply reports done.
    EXPECT_EQ(DomErrorCode([&] { variant.parseChildren(next, done, Node()); }),
              platform::xmldom::kResultPointer);
    EXPECT_FALSE(variant.optionalFieldExists(Element("b")));
    // With no alternative chosen the number is 2804, not the 2805 given when another alternative
    // was taken.
    EXPECT_EQ(Thrown([&] { variant.getReferent(Element("b")); }).getErrorNumber(), 2804);
}

// ---- repeating choice, sequence group and element ----------------------------------

TEST_F(XmlSourceTest, RepeatingChoiceOverABA) {
    // ch#Grp and chg#Grp offer the same alternatives and differ only in the isGroup flag, so the
    // different results for the unknown tail element below come from that flag alone.
    auto description = Describe(R"(
      (target 1 "q" (flags parseContent) (child 0x80000002 "ch#Grp1"))
      (target 2 "ch#Grp" (kind 4) (child 0x00000003 "a") (child 0x00000004 "b"))
      (target 5 "chg#Grp" (kind 4) (flags isGroup) (child 0x00000003 "a") (child 0x00000004 "b"))
      (target 3 "a") (target 4 "b"))");
    Document d = Parse("<q><a/><b/><a/></q>");
    XMLSourceDoc root(d, *description);
    auto* items = AsCollection(root.getReferent(QuorMoniker("ch#Grp1", 3)));
    ASSERT_EQ(items->getCount(), 3);
    const char* chosen[] = {"a", "b", "a"};
    for (int32_t i = 0; i < 3; ++i) {
        auto* item = AsContext(items->getReferent(i));
        EXPECT_TRUE(item->optionalFieldExists(Element(chosen[i])));
        // Picks the name that this item did not choose: item 1 is b, so a must be absent there,
        // and for items 0 and 2 it is b.
        EXPECT_FALSE(item->optionalFieldExists(Element(i == 1 ? "a" : "b")));
    }
    EXPECT_EQ(items->getReferent(0).get(), items->getReferent(0).get());
    // With three items the valid indexes are 0 to 2. Index 3 is the first one too high and -1 the
    // first one too low, each with its own number, and the message names the target, not the step
    // ch#Grp1.
    QuorException e = Thrown([&] { items->getReferent(3); });
    EXPECT_EQ(e.getErrorNumber(), 2801);
    EXPECT_EQ(N(e.getMessage()), "Invalid Index 3 (too high) in ch#Grp");
    e = Thrown([&] { items->getReferent(-1); });
    EXPECT_EQ(e.getErrorNumber(), 2802);
    EXPECT_EQ(N(e.getMessage()), "Invalid Index -1 (too low) in ch#Grp");
    // The collection cannot have its items replaced, even at a valid index.
    EXPECT_EQ(Thrown([&] { items->setReferent(0, QuorReferentPtr()); }).getErrorNumber(), 2755);

    // An unknown element after the items: not done for a target that is not
    // a group; a group's collection stops there and hands it back.
    Document withTail = Parse("<q><a/><b/><a/><z/></q>");
    const Node q = withTail.documentElement();
    Node next;
    bool done = true;
    XMLVariantCollection plain(q, description->FindTargetByName("ch#Grp"), false, "");
    plain.parseChildren(next, done, q.firstChild());
    EXPECT_FALSE(done);
    EXPECT_TRUE(next.isNull());
    XMLVariantCollection group(q, description->FindTargetByName("chg#Grp"), false, "");
    group.parseChildren(next, done, q.firstChild());
    EXPECT_TRUE(done);
    // next is the first node that the group did not take, from which a parent can go on with its
    // following child.
    EXPECT_TRUE(next == Child(q, "z"));
    EXPECT_EQ(group.getCount(), 3);
    // A second call is done at once.
    group.parseChildren(next, done, Node());
    EXPECT_TRUE(done);
}

// Separates three states of a sequence group: not matched yet, matched with no items, and matched
// with items. Each gives a different error number when an item is asked for.
TEST_F(XmlSourceTest, RepeatingSequenceGroupThatMatchesNothing) {
    // In 0xC0000002 both high bits are set: 0x80000000, which the repeating children here carry,
    // and 0x40000000, which the optional ones carry. The group may therefore repeat and may also
    // be missing, and r still matches with z alone.
    auto description = Describe(R"(
      (target 1 "r" (flags parseContent) (child 0xC0000002 "sg#Grp1") (child 0x00000005 "z"))
      (target 2 "sg#Grp" (kind 2) (flags isGroup) (child 0x00000003 "x"))
      (target 6 "opt#Grp" (kind 2) (flags isGroup) (child 0x40000003 "x"))
      (target 3 "x") (target 5 "z"))");
    Document d = Parse("<r><z/></r>");
    const Node r = d.documentElement();
    for (const char* name : {"sg#Grp", "opt#Grp"}) {
        // opt#Grp's only child is optional: its item matches without taking
        // a node, which must not repeat for ever.
        SCOPED_TRACE(name);
        XMLSeqRptGrpCollection group(r, description->FindTargetByName(name));
        Node next;
        bool done = true;
        group.parseChildren(next, done, r.firstChild());
        EXPECT_FALSE(done);
        EXPECT_TRUE(next.isNull());
        EXPECT_EQ(group.getCount(), 0);
        // After matching, index 0 is already too high for an empty group, hence 2787.
        EXPECT_EQ(Thrown([&] { group.getReferent(0); }).getErrorNumber(), 2787);
    }
    // parseChildren is left out on purpose: reading an item before matching is its own error,
    // 2785, even though index 0 would be out of range as well.
    XMLSeqRptGrpCollection unmatched(r, description->FindTargetByName("sg#Grp"));
    EXPECT_EQ(Thrown([&] { unmatched.getReferent(0); }).getErrorNumber(), 2785);

    // In the document the group counts as not found; asked for, it is empty.
    XMLSourceDoc root(d, *description);
    // Only z is counted, because the group took no node.
    EXPECT_EQ(root.getChildCount(), 1);
    EXPECT_EQ(AsCollection(root.getReferent(QuorMoniker("sg#Grp1", 3)))->getCount(), 0);

    // One item of sg#Grp is a single x, so two x elements make two items and z ends the repeat.
    Document two = Parse("<r><x>1</x><x>2</x><z/></r>");
    XMLSourceDoc twoRoot(two, *description);
    auto* items = AsCollection(twoRoot.getReferent(QuorMoniker("sg#Grp1", 3)));
    ASSERT_EQ(items->getCount(), 2);
    auto* second = AsContext(items->getReferent(1));
    EXPECT_EQ(
        N(AsContext(second->getReferent(Element("x")))->getValue(Value("#PCDATA")).getString()),
        "2"); // each item reads the x it matched
    EXPECT_EQ(Thrown([&] { items->getReferent(-1); }).getErrorNumber(), 2786);
}

// The last constructor argument selects how items are found. With true, parseChildren must be
// called and takes a run of adjacent elements; with false, the items come from a query over the
// parent's children and no matching call is needed.
TEST_F(XmlSourceTest, RepeatingElementPreMatchedAndByQuery) {
    auto description = Describe(R"((target 1 "r" (child 0x80000002 "x")) (target 2 "x" (type 1))
                                   (target 3 "e" (type 3)))");
    Document d = Parse("<r><x>1</x><x>2</x><y/><x>3</x></r>");
    const Node r = d.documentElement();
    XMLIndexedCollection adjacent(r, "x", description->FindTargetByName("x"), true);
    Node next;
    bool done = false;
    adjacent.parseChildren(next, done, r.firstChild());
    EXPECT_TRUE(done);
    // The run is the first two x elements. It ends at y, so the third x is not counted and the
    // valid indexes are 0 and 1.
    EXPECT_EQ(adjacent.getCount(), 2);
    EXPECT_TRUE(next == Child(r, "y"));
    EXPECT_EQ(AsContext(adjacent.getReferent(1))->getValue(Value("#PCDATA")).getInt(), 2);
    // The range errors have other numbers than those of the variant and sequence collections, so
    // code that checks numbers must know which kind of collection it holds.
    QuorException e = Thrown([&] { adjacent.getReferent(2); });
    EXPECT_EQ(e.getErrorNumber(), 2754);
    EXPECT_EQ(N(e.getMessage()), "Invalid Index 2 (too high) in x");
    EXPECT_EQ(Thrown([&] { adjacent.getReferent(-1); }).getErrorNumber(), 2753);
    // A pre-matched collection has no node list to print.
    EXPECT_EQ(DomErrorCode([&] { adjacent.getEncodedValue(); }), platform::xmldom::kResultPointer);

    // Without a start node: done, no items.
    XMLIndexedCollection empty(r, "x", description->FindTargetByName("x"), true);
    empty.parseChildren(next, done, Node());
    EXPECT_TRUE(done);
    EXPECT_EQ(empty.getCount(), 0);

    // Not pre-matched: every child of the name, adjacent or not.
    XMLSourceDoc root(d, *description);
    // Target r has no parseContent flag, so its repeat is answered by query and also finds the x
    // behind y.
    auto* all = AsCollection(root.getReferent(QuorMoniker("x", 3)));
    ASSERT_EQ(all->getCount(), 3);
    EXPECT_EQ(all->getValue(0).getType(), mapper::values::QV_EMPTY); // an item is a context
    EXPECT_EQ(AsContext(all->getReferent(2))->getValue(Value("#PCDATA")).getInt(), 3);
    // The items' XML is joined in document order with nothing between them; the y that stands
    // among them is left out.
    EXPECT_EQ(N(all->getEncodedValue()), "<x>1</x><x>2</x><x>3</x>");
    EXPECT_EQ(all->getName(), "x");

    // Items of an empty data type are empty contexts.
    Document es = Parse("<r><e/><e/></r>");
    // Target e has type 3, and that alone makes the collection build XMLEmptyContext items; the
    // elements carry no other sign of it.
    XMLIndexedCollection empties(es.documentElement(), "e", description->FindTargetByName("e"),
                                 false);
    ASSERT_EQ(empties.getCount(), 2);
    EXPECT_NE(dynamic_cast<XMLEmptyContext*>(empties.getReferent(1).get()), nullptr);
}

// ---- values ------------------------------------------------------------------------

TEST_F(XmlSourceTest, ValuesReadTheirText) {
    // Numbers are read from the leading part of the text: 12abc gives 12, 2.5e1x gives 25, and abc
    // gives 0 and not an error. For a boolean only the exact text 0 is false, so false and 00 both
    // read as true. Types 4 and 5 ignore the text, and an element without a text child is empty
    // whatever number or string type was asked for.
    struct Case {
        int32_t valueType;
        const char* text; // element content; null for none
        int32_t type;     // held value's type
        // This is the encoding of the held value, not of the XML, so a string comes back
        // unescaped: a&lt;b is held and printed as a<b.
        const char* encoded;
    } cases[] = {
        {1, "12abc", mapper::values::QV_INT, "12"},
        {1, " -7", mapper::values::QV_INT, "-7"},
        {1, "abc", mapper::values::QV_INT, "0"},
        {0, "false", mapper::values::QV_BOOLEAN, "true"},
        {0, "0", mapper::values::QV_BOOLEAN, "false"},
        {0, "00", mapper::values::QV_BOOLEAN, "true"},
        {2, "2.5e1x", mapper::values::QV_DOUBLE, "25"},
        {3, "a&lt;b", mapper::values::QV_STRING, "a<b"},
        {4, "x", mapper::values::QV_NULL, ""},
        {5, "x", mapper::values::QV_EMPTY, ""},
        {1, nullptr, mapper::values::QV_EMPTY, ""},
        {3, "<i/>", mapper::values::QV_EMPTY, ""}, // no text child
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.valueType) + " " + (c.text ? c.text : "(none)"));
        Document d = Parse(std::string("<v>") + (c.text ? c.text : "") + "</v>");
        XMLRefValue value(c.valueType, d.documentElement(), Node());
        EXPECT_EQ(value.getValue().getType(), c.type);
        EXPECT_EQ(N(value.getValue().getEncodedValue()), c.encoded);
    }
    Document d = Parse("<v a=\"4\">t</v>");
    XMLRefValue attribute(1, d.documentElement().attributes().getNamedItem(u"a"), Node());
    EXPECT_TRUE(attribute.isAttribute());
    EXPECT_EQ(attribute.getValue().getInt(), 4);
    EXPECT_EQ(attribute.getName(), "a");
    // An attribute encodes with its name and quotes, while an element's value encodes as the bare
    // text.
    EXPECT_EQ(N(attribute.getEncodedValue()), "a=\"4\"");
    XMLRefValue text(3, d.documentElement(), Node());
    // The name depends on the content: #PCDATA when the element has a text child, and the
    // element's own name, as for the bare v below, when it has none.
    EXPECT_EQ(text.getName(), "#PCDATA");
    EXPECT_EQ(N(text.getEncodedValue()), "t");
    Document bare = Parse("<v/>");
    XMLRefValue noText(3, bare.documentElement(), Node());
    EXPECT_EQ(noText.getName(), "v");
    // Without a text node there is nothing to encode, and the call throws instead of returning an
    // empty string.
    EXPECT_EQ(DomErrorCode([&] { noText.getEncodedValue(); }), platform::xmldom::kResultPointer);
}

// Each setter has two effects, the text put into the document and the value kept in memory, and
// the two may be spelled differently. Both are compared for every row.
TEST_F(XmlSourceTest, ValuesWriteThroughToTheDocument) {
    struct Case {
        const char* xml;
        std::function<void(XMLRefValue&)> set;
        // The document's text, where a whole double keeps its point (3.0 becomes 3.) and a boolean
        // becomes 1 or 0.
        const char* after;
        // The held value's own encoding, where the same calls give 3 and true or false. Rounding
        // shows in both: 0.1234567 becomes 0.123457.
        const char* held;
    } cases[] = {
        {"<v>x</v>", [](XMLRefValue& v) { v.setDouble(2.5); }, "<v>2.5</v>", "2.5"},
        {"<v>x</v>", [](XMLRefValue& v) { v.setDouble(3.0); }, "<v>3.</v>", "3"},
        {"<v>x</v>", [](XMLRefValue& v) { v.setDouble(0.1234567); }, "<v>0.123457</v>", "0.123457"},
        {"<v>x</v>", [](XMLRefValue& v) { v.setDouble(-2.0000000004); }, "<v>-2.</v>", "-2"},
        {"<v>x</v>", [](XMLRefValue& v) { v.setBool(true); }, "<v>1</v>", "true"},
        {"<v>x</v>", [](XMLRefValue& v) { v.setBool(false); }, "<v>0</v>", "false"},
        {"<v>x</v>", [](XMLRefValue& v) { v.setInt(-42); }, "<v>-42</v>", "-42"},
        {"<v/>", [](XMLRefValue& v) { v.setString(u"a&b"); }, "<v>a&amp;b</v>", "a&b"},
        {"<v>x</v>", [](XMLRefValue& v) { v.setValue(QuorValueObject(int32_t(7))); }, "<v>7</v>",
         "7"},
        {"<v>x</v>", [](XMLRefValue& v) { v.setValue(QuorValueObject()); }, "<v/>", ""},
        {"<v>x</v>",
         [](XMLRefValue& v) {
             // Null must act like the default-constructed value in the row above: the text is
             // removed and v is left without content. The empty binary below differs, since v then
             // keeps an empty text and prints as a start and end tag.
             QuorValueObject null;
             null.setNull();
             v.setValue(null);
         },
         "<v/>", ""},
        {"<v>x</v>",
         [](XMLRefValue& v) { v.setValue(QuorValueObject(mapper::values::QuorBinary())); },
         "<v></v>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.xml) + " -> " + c.after);
        Document d = Parse(c.xml);
        // Every row starts with value type 3, so the type held afterwards is decided by the setter
        // and not by the constructor argument.
        XMLRefValue value(3, d.documentElement(), Node());
        c.set(value);
        EXPECT_EQ(N(d.documentElement().xml()), c.after);
        EXPECT_EQ(N(value.getValue().getEncodedValue()), c.held);
    }
    // setDouble stores the rounded value; an attribute gets the text as its
    // value; binary is held but never written.
    Document d = Parse("<v a=\"1\"/>");
    XMLRefValue attribute(2, d.documentElement().attributes().getNamedItem(u"a"), Node());
    attribute.setDouble(2.5);
    EXPECT_EQ(N(d.documentElement().xml()), "<v a=\"2.5\"/>");
    EXPECT_EQ(attribute.getValue().getDouble(), 2.5);
    attribute.setBinary(mapper::values::QuorBinary());
    // setBinary leaves the attribute at 2.5, so document and held value now differ. The table
    // above shows that setValue with an empty binary does change an element's text.
    EXPECT_EQ(N(d.documentElement().xml()), "<v a=\"2.5\"/>");
    EXPECT_EQ(attribute.getValue().getType(), mapper::values::QV_BINARY);
}

// An empty value is a boolean that tells whether an element is present. The first half tests that
// flag alone, the second half the context that offers it together with the element's attributes.
TEST_F(XmlSourceTest, EmptyValueAndEmptyContext) {
    Document d = Parse("<r><e k=\"3\"/><f/></r>");
    const Node e = Child(d.documentElement(), "e");
    XMLEmptyValue present(e);
    EXPECT_TRUE(present.getValue().getBool());
    EXPECT_EQ(present.getName(), "#EmptyExists");
    struct Case {
        std::function<void()> call;
        int number;
        const char* text;
    } cases[] = {
        {[&] { present.setInt(1); }, 2781, "Cannot assign an integer to an Empty field"},
        {[&] { present.setDouble(1); }, 2782, "Cannot assign a double to an Empty field"},
        {[&] { present.setString(u"1"); }, 2783, "Cannot assign a string to an Empty field"},
        {[&] { present.setValue(QuorValueObject(int32_t(1))); }, 2784,
         "Invalid type to assign to an Empty field"},
    };
    for (const Case& c : cases) {
        QuorException x = Thrown(c.call);
        EXPECT_EQ(x.getErrorNumber(), c.number);
        EXPECT_EQ(x.getSeverity(), 1);
        EXPECT_EQ(N(x.getMessage()), c.text);
    }
    present.removeIfAbsent(); // true: stays
    EXPECT_EQ(N(d.documentElement().xml()), "<r><e k=\"3\"/><f/></r>");
    // Clearing the flag and calling removeIfAbsent together take the element out. The whole e
    // goes, with its attribute k, and its sibling f stays.
    present.setBool(false);
    EXPECT_EQ(N(present.getEncodedValue()), "false");
    present.removeIfAbsent();
    EXPECT_EQ(N(d.documentElement().xml()), "<r><f/></r>");
    XMLEmptyValue absent{Node()};
    absent.removeIfAbsent(); // nothing to remove, nothing thrown
    absent.setValue(QuorValueObject(true));
    EXPECT_EQ(N(absent.getEncodedValue()), "true");

    // Child e is optional and of type 3; k is an ordinary attribute and m a required one that
    // neither document supplies, so that its error can be provoked.
    auto description = Describe(R"((target 1 "r" (flags parseContent)
                                      (child 0x40000002 "e") (child 0x40000003 "f"))
                                    (target 2 "e" (type 3) (attr "k" 1) (attr "m" 0 required))
                                    (target 3 "f"))");
    for (const char* xml : {"<r><f/></r>", "<r><e k=\"3\"/><f/></r>"}) {
        SCOPED_TRACE(xml);
        // Taken from the source text, so that the expectation does not depend on the code under
        // test.
        const bool exists = std::string(xml).find("<e") != std::string::npos;
        Document doc = Parse(xml);
        XMLSourceDoc root(doc, *description);
        // This succeeds even for the document without e: an absent empty element still gives a
        // context, and its flag reports the absence. Other missing optional children throw, as
        // note does in the last test.
        auto* empty = AsContext(root.getReferent(Element("e")));
        // True in both documents, since the flag can always be read; whether the element is there
        // is told by the flag's value.
        EXPECT_TRUE(empty->optionalFieldExists(Value("#EmptyExists")));
        QuorReferentPtr flag = empty->getReferent(Value("#EmptyExists"));
        // Unlike the variant handle earlier, this one owns its object, so the handle has to be
        // kept for as long as the flag is used.
        EXPECT_TRUE(flag.owns());
        EXPECT_EQ(empty->getValue(Value("#EmptyExists")).getBool(), exists);
        EXPECT_EQ(empty->optionalFieldExists(Value("k")), exists);
        EXPECT_FALSE(empty->optionalFieldExists(Value("undeclared")));
        if (exists) {
            EXPECT_EQ(empty->getValue(Value("k")).getInt(), 3);
            // A declared, required attribute that is missing gives 2751, while a name that was
            // never declared gives 2752 with severity 0.
            QuorException x = Thrown([&] { empty->getReferent(Value("m")); });
            EXPECT_EQ(x.getErrorNumber(), 2751);
            EXPECT_EQ(N(x.getMessage()), "Could not find required attribute \"m\" of e");
            x = Thrown([&] { empty->getReferent(Value("other")); });
            EXPECT_EQ(x.getErrorNumber(), 2752);
            EXPECT_EQ(x.getSeverity(), 0);
        } else {
            // k is declared, but the missing element is reported first, so the number is 2750 and
            // the message names e and not k.
            QuorException x = Thrown([&] { empty->getReferent(Value("k")); });
            EXPECT_EQ(x.getErrorNumber(), 2750);
            EXPECT_EQ(N(x.getMessage()), "Empty node \"e\" does not exist");
            EXPECT_EQ(N(empty->getEncodedValue()), "");
        }
        // Attributes and the flag are not children, so the count is 0 even where k is present.
        EXPECT_EQ(static_cast<mapper::docs::XMLOffsetImpl*>(empty)->getChildCount(), 0);
    }
}

// ---- descriptions that never end ---------------------------------------------------

TEST_F(XmlSourceTest, GroupThatContainsItselfEndsInAnError) {
    // Both groups reach themselves again before any element is taken: loop#Grp through its only
    // alternative, seq#Grp through its first child. Following them would recurse without ever
    // using up q, so matching has to stop by itself with error 2760.
    auto description = Describe(R"(
      (target 1 "r" (flags parseContent) (child 0x00000002 "loop#Grp"))
      (target 2 "loop#Grp" (kind 4) (flags isGroup) (child 0x80000002 "loop#Grp"))
      (target 3 "s" (flags parseContent) (child 0x00000004 "seq#Grp"))
      (target 4 "seq#Grp" (kind 2) (flags isGroup) (child 0x00000004 "seq#Grp"))
      (target 5 "q"))");
    for (const char* xml : {"<r><q/></r>", "<s><q/></s>"}) {
        SCOPED_TRACE(xml);
        Document d = Parse(xml);
        XMLSourceDoc root(d, *description);
        // getChildCount starts the matching. After the error the root must not count as matched,
        // or later reads would rely on a half-built result.
        EXPECT_EQ(Thrown([&] { root.getChildCount(); }).getErrorNumber(), 2760);
        EXPECT_FALSE(root.isMatched());
    }
    // Matching works normally afterwards on the same thread.
    auto plain = Describe(R"((target 1 "r" (flags parseContent) (child 0x00000002 "q"))
                             (target 2 "q"))");
    Document d = Parse("<r><q/></r>");
    XMLSourceDoc root(d, *plain);
    EXPECT_EQ(root.getChildCount(), 1);
}

// ---- group alternatives ------------------------------------------------------------

TEST_F(XmlSourceTest, ChoiceTakesAGroupAlternative) {
    // A choice between the element a and the sequence x y; a repeat of the
    // same choice; and one whose target matches its content (alternatives
    // first).
    auto description = Describe(R"(
      (target 1 "p" (flags parseContent) (child 0x00000002 "c#Grp") (child 0x40000006 "z"))
      (target 2 "c#Grp" (kind 4) (flags isGroup) (child 0x00000003 "a") (child 0x00000004 "s#Grp"))
      (target 7 "pc#Grp" (kind 4) (flags isGroup parseContent)
        (child 0x00000004 "s#Grp") (child 0x00000005 "x"))
      (target 8 "many" (flags parseContent) (child 0x80000002 "c#Grp"))
      (target 4 "s#Grp" (kind 2) (flags isGroup) (child 0x00000005 "x") (child 0x00000009 "y"))
      (target 3 "a") (target 5 "x" (type 1)) (target 9 "y" (type 1)) (target 6 "z"))");
    // x is not the element a, so the choice falls to its second alternative, s#Grp, which takes x
    // and y together and leaves z for the parent.
    Document d = Parse("<p><x>1</x><y>2</y><z/></p>");
    XMLSourceDoc root(d, *description);
    auto* choice =
        static_cast<XMLVariantContext*>(AsContext(root.getReferent(QuorMoniker("c#Grp", 4))));
    EXPECT_EQ(choice->getChosenIndex(), 1);
    EXPECT_EQ(choice->getVariantName(), "s#Grp");
    // Index 1 is p's second child step. Finding z there proves that the group used up both of its
    // elements and no more.
    EXPECT_TRUE(root.getSourceNode(1) == Child(d.documentElement(), "z"));
    auto* sequence = AsContext(choice->getReferent(QuorMoniker("s#Grp", 2)));
    // The group has no text of its own; 1 and 2 belong to the x and y elements below it.
    EXPECT_EQ(sequence->getValue(Value("#PCDATA")).getType(), mapper::values::QV_EMPTY);
    EXPECT_EQ(AsContext(sequence->getReferent(Element("y")))->getValue(Value("#PCDATA")).getInt(),
              2);
    EXPECT_TRUE(choice->optionalFieldExists(QuorMoniker("s#Grp", 2)));
    EXPECT_FALSE(choice->optionalFieldExists(Element("a")));

    // With parseContent the alternatives come before the names: x starts the
    // group s#Grp, not the element x.
    Node next;
    bool done = false;
    XMLVariantContext first(description->FindTargetByName("pc#Grp"), d.documentElement(), Node());
    first.parseChildren(next, done, d.documentElement().firstChild());
    EXPECT_TRUE(done);
    // Index 0 is s#Grp. Had x been taken as an element, the index would be 1 and next would be y,
    // not z.
    EXPECT_EQ(first.getChosenIndex(), 0);
    EXPECT_TRUE(next == Child(d.documentElement(), "z"));

    // A repeat of the choice: a, then x y, then a.
    Document many = Parse("<many><a/><x>1</x><y>2</y><a/></many>");
    XMLSourceDoc manyRoot(many, *description);
    // Four elements give three items, because x and y together fill one item through s#Grp.
    auto* items = AsCollection(manyRoot.getReferent(QuorMoniker("c#Grp", 3)));
    ASSERT_EQ(items->getCount(), 3);
    EXPECT_TRUE(AsContext(items->getReferent(0))->optionalFieldExists(Element("a")));
    EXPECT_TRUE(AsContext(items->getReferent(1))->optionalFieldExists(QuorMoniker("s#Grp", 2)));
    EXPECT_TRUE(AsContext(items->getReferent(2))->optionalFieldExists(Element("a")));
}

// Covers step names that end in the mark, c# and cs#. The document has no c element at all: the
// variant is applied directly to the children of p.
TEST_F(XmlSourceTest, StepsEndingInTheMarkTakeTheElementsContent) {
    auto description = Describe(R"(
      (target 1 "p" (child 0x00000002 "c#") (child 0x80000002 "cs#"))
      (target 2 "c" (kind 4) (child 0x00000003 "a") (child 0x00000004 "b"))
      (target 3 "a" (type 1)) (target 4 "b" (type 1)))");
    Document d = Parse("<p><b>5</b><a>6</a><b>7</b></p>");
    XMLSourceDoc root(d, *description);
    EXPECT_TRUE(root.optionalFieldExists(QuorMoniker("c#", 4)));
    auto* variant = AsContext(root.getReferent(QuorMoniker("c#", 4)));
    EXPECT_TRUE(variant->optionalFieldExists(Element("b")));
    EXPECT_EQ(AsContext(variant->getReferent(Element("b")))->getValue(Value("#PCDATA")).getInt(),
              5);
    // Both steps read the same content from its start, so the b already used by c# is also item 0
    // here, and the count is 3 and not 2.
    auto* all = AsCollection(root.getReferent(QuorMoniker("cs#", 3)));
    ASSERT_EQ(all->getCount(), 3);
    EXPECT_EQ(AsContext(AsContext(all->getReferent(1))->getReferent(Element("a")))
                  ->getValue(Value("#PCDATA"))
                  .getInt(),
              6);
}

// Covers names with a prefix and a root without parseContent, where children are looked up on
// request and never matched in sequence.
TEST_F(XmlSourceTest, PrefixedAttributesAndQueriedChildren) {
    auto description = Describe(R"(
      (target 1 "p:order" (attr "p:code" 1) (child 0x40000002 "p:line") (child 0x40000003 "note"))
      (target 2 "p:line" (type 0)) (target 3 "note"))");
    Document d = Parse("<p:order xmlns:p=\"urn:p\" code=\"9\"><p:line>L</p:line></p:order>");
    XMLSourceDoc root(d, *description);
    // The description says p:code while the document has a plain code attribute, and the lookup
    // still finds it.
    EXPECT_TRUE(root.optionalFieldExists(Value("p:code")));
    EXPECT_EQ(root.getValue(Value("p:code")).getInt(), 9);
    // Without content matching, children are found by name and presence is
    // a query; nothing is matched.
    EXPECT_TRUE(root.optionalFieldExists(Element("p:line")));
    EXPECT_FALSE(root.optionalFieldExists(Element("note")));
    // Must be checked before getReferent below: asking whether a child exists does not record its
    // node, but fetching it does.
    EXPECT_TRUE(root.getSourceNode(0).isNull());
    auto* line = AsContext(root.getReferent(Element("p:line")));
    EXPECT_EQ(N(line->getValue(Value("#PCDATA")).getString()), "L");
    // Fetching one child records that child's node only; the root itself stays unmatched.
    EXPECT_FALSE(root.isMatched());
    EXPECT_TRUE(root.getSourceNode(0) == Child(d.documentElement(), "p:line"));
    // Being optional does not make the fetch succeed. A missing note throws 2766, so callers
    // should ask optionalFieldExists first.
    QuorException e = Thrown([&] { root.getReferent(Element("note")); });
    EXPECT_EQ(e.getErrorNumber(), 2766);
}
