/*
 * Parses small XML inputs, wraps each in an XMLSourceDoc under a structure description, and checks
 * what lookups, counts and presence tests answer. The root finds its target when it is
 * constructed, but its content is matched against the declared children only when a call needs it.
 * A successful match fills one slot per declared child, in the order of declaration, and later
 * calls answer from those slots. Child contexts stay with the root, so raw pointers to them are
 * used only while the root lives. Failures are told apart by error number, with severity 0 for a
 * warning and 1 for an error.
 */
#include "mapper/docs/xml_offset_context.h"
#include "mapper/docs/xml_ref_value.h"
#include "xml_empty_context.h"
#include "xml_source_collections.h"
#include "xml_variant_context.h"

#include "xml_source_fixture.h"

using namespace xmlsource_test;
using mapper::docs::XMLIndexedCollection;
using mapper::docs::XMLOffsetContext;
using mapper::docs::XMLSourceDoc;
using mapper::values::QuorCollection;
using mapper::values::QuorContext;
using mapper::values::QuorReferentPtr;

namespace {

// "order" matches its content: a required line, optional repeating items, an
// optional empty tail and an optional sub that matches its own content when
// it is made. Attributes: a required int, an optional text with a default, an
// optional text without one.
const char kOrder[] = R"(
  (target 1 "order" (kind 0) (type 0) (flags parseContent)
    (attr "code" 1 required) (attr "note" 0 (default "none")) (attr "opt" 0)
    (child 0x00000002 "line") (child 0xC0000003 "item") (child 0x40000004 "tail")
    (child 0x40000005 "sub"))
  (target 2 "line" (kind 0) (type 0))
  (target 3 "item" (kind 0) (type 1))
  (target 4 "tail" (kind 0) (type 3))
  (target 5 "sub" (kind 0) (type 0) (flags parseOnCreate) (child 0x00000002 "line")))";

// gtest builds a new fixture object for each test, so every test loads its own description and
// nothing matched in one test carries over to the next.
class SourceDocument : public XmlSourceTest {
protected:
    // In a child record the low digits are the number of a target, 0x40000000 makes it optional
    // and 0x80000000 makes it repeat. So 0xC0000003 is target 3, item, with both marks, while
    // 0x00000002 is exactly one required line.
    std::unique_ptr<CXMLParserFile> description = Describe(kOrder);
};

} // namespace

// The root's target is looked up by element name inside the constructor. kOrder declares no target
// named invoice, so construction itself throws and no root is left to query.
TEST_F(SourceDocument, RootWithoutTargetIs2780) {
    Document d = Parse("<invoice><line/></invoice>");
    QuorException e = Thrown([&] { XMLSourceDoc root(d, *description); });
    EXPECT_EQ(e.getErrorNumber(), 2780);
    EXPECT_EQ(e.getSeverity(), 1);
    EXPECT_EQ(N(e.getMessage()),
              "Could not find info on structure of document \"invoice\" being created");
}

// A comment and a processing instruction do not count as content, so both inputs lack the required
// line. The code attribute is present in both, which leaves the content as the only cause of the
// failure.
TEST_F(SourceDocument, ElementWithoutContentFailsEveryLookupAndTheCount) {
    for (const char* xml :
         {"<order code=\"1\"/>", "<order code=\"1\"><!-- c --><?pi x?></order>"}) {
        SCOPED_TRACE(xml);
        Document d = Parse(xml);
        XMLSourceDoc root(d, *description);
        // Each entry point attempts the match itself and reports its own number when that fails:
        // 2765 for a lookup, 2760 for the count and 2759 for a presence test.
        QuorException e = Thrown([&] { root.getReferent(Element("line")); });
        EXPECT_EQ(e.getErrorNumber(), 2765);
        EXPECT_EQ(e.getSeverity(), 1);
        EXPECT_EQ(N(e.getMessage()),
                  "Could not parse child nodes of \"order\" when looking for \"line\"");
        e = Thrown([&] { root.getChildCount(); });
        EXPECT_EQ(e.getErrorNumber(), 2760);
        EXPECT_EQ(N(e.getMessage()),
                  "Couldn't parse nodes beneath \"order\" when checking if field \"order\" exists");
        // item is optional, yet the answer is an exception rather than false, because presence
        // cannot be told while the content as a whole does not match.
        EXPECT_EQ(Thrown([&] { root.optionalFieldExists(Element("item")); }).getErrorNumber(),
                  2759);
        // Each failed attempt left the context unmatched and without children.
        EXPECT_FALSE(root.isMatched());
        EXPECT_EQ(root.getChildObject(0), nullptr);
    }
}

// Slots follow the declaration: 0 is line, 1 item, 2 tail and 3 sub. The three adjacent items
// share slot 1, which records only the first of them.
TEST_F(SourceDocument, AdjacentRepeatsAreMatchedAndRecordedAtTheFirst) {
    Document d = Parse("<order code=\"1\"><line>L</line><item>1</item><item>2</item>"
                       "<item>3</item><tail/></order>");
    XMLSourceDoc root(d, *description);
    // The count is of filled slots, not of nodes: five child elements give 3.
    ASSERT_EQ(root.getChildCount(), 3);
    const Node order = d.documentElement();
    EXPECT_TRUE(root.getSourceNode(0) == Child(order, "line"));
    EXPECT_TRUE(root.getSourceNode(1) == Child(order, "item"));
    EXPECT_TRUE(root.getSourceNode(2) == Child(order, "tail"));
    // Slot 3 is declared but sub is absent, so the answer is a null node. Index 4 is past the four
    // declared children and throws, and a negative index has an error number of its own.
    EXPECT_TRUE(root.getSourceNode(3).isNull());
    EXPECT_EQ(Thrown([&] { root.getSourceNode(4); }).getErrorNumber(), 2757);
    EXPECT_EQ(Thrown([&] { root.getSourceNode(-1); }).getErrorNumber(), 2756);

    // Kind 3 asks for the whole repeat as a collection. The type is asserted before the
    // static_cast below, which would not notice a referent of another kind.
    QuorReferentPtr items = root.getReferent(QuorMoniker("item", 3));
    ASSERT_EQ(items->getReferentType(), 3);
    auto* collection = static_cast<QuorCollection*>(items.get());
    ASSERT_EQ(collection->getCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        auto* item = static_cast<QuorContext*>(collection->getReferent(i).get());
        // The items hold 1, 2 and 3 in document order, so the item at index i reads as i + 1.
        // Their target has type 1, and the text comes back as an int.
        EXPECT_EQ(item->getValue(Value("#PCDATA")).getInt(), i + 1);
    }
    EXPECT_TRUE(root.optionalFieldExists(Element("tail")));
    EXPECT_FALSE(root.optionalFieldExists(Element("sub")));
    // A name the target does not declare has no slot to answer from.
    EXPECT_FALSE(root.optionalFieldExists(Element("unknown")));
}

// No input here has the required code attribute, yet three of them match: matching looks at
// content alone, and a missing attribute is reported only when it is read.
TEST_F(SourceDocument, MatchingEndsOnRequiredChildrenAndLeftoverContent) {
    struct Case {
        const char* xml;
        bool matches;
    } cases[] = {
        {"<order><line/></order>", true},
        {"<order><line/><item/><item/></order>", true}, // repeat ends the content
        {"<order><line/><item/><tail/><sub><line/></sub></order>", true},
        {"<order><item/></order>", false},               // required line missing
        {"<order><line/><bogus/></order>", false},       // content left over
        {"<order><line/><tail/><item/></order>", false}, // out of order
        {"<order>text<line/></order>", false},           // text is content too
    };
    // The constructor succeeds even for content that cannot match. It is getChildCount that starts
    // the match, so the exception is expected there and not at construction.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        Document d = Parse(c.xml);
        XMLSourceDoc root(d, *description);
        if (c.matches) {
            EXPECT_NO_THROW(root.getChildCount());
        } else {
            EXPECT_EQ(Thrown([&] { root.getChildCount(); }).getErrorNumber(), 2760);
        }
    }
}

// The same sequence, a then b, is matched once as a group and once as an element. A group may stop
// early and hand the rest back to its parent, while an element must use up all its content.
TEST_F(SourceDocument, LeftoverContentFailsAnElementAndGoesBackFromAGroup) {
    auto groups = Describe(R"(
      (target 1 "r" (flags parseContent) (child 0x80000002 "g#Grp1") (child 0x00000005 "c"))
      (target 2 "g#Grp" (kind 2) (flags isGroup) (child 0x00000003 "a") (child 0x00000004 "b"))
      (target 6 "ab" (kind 0) (child 0x00000003 "a") (child 0x00000004 "b"))
      (target 3 "a") (target 4 "b") (target 5 "c"))");
    Document d = Parse("<r><a/><b/><c/></r>");
    const Node r = d.documentElement();
    const Node a = Child(r, "a");

    // The context is built directly over r, without a document root, so that parseChildren can be
    // called with a chosen starting node.
    XMLOffsetContext group(r, groups->FindTargetByName("g#Grp"));
    Node next;
    bool done = false;
    // Starting at a, the group takes a and b and stops. It reports success and leaves c in next,
    // which is where the parent goes on matching.
    group.parseChildren(next, done, a);
    EXPECT_TRUE(done);
    EXPECT_TRUE(next == Child(r, "c"));

    XMLOffsetContext element(r, groups->FindTargetByName("ab"));
    // The same start and the same two children now leave c over, which is a failure. next and done
    // still hold the group's results at this point, so the checks also show that both are
    // overwritten.
    element.parseChildren(next, done, a);
    EXPECT_FALSE(done);
    EXPECT_TRUE(next.isNull());
    EXPECT_FALSE(element.isMatched());

    // Through the document: the repeating group takes a b a b, c follows.
    Document d2 = Parse("<r><a/><b/><a/><b/><c/></r>");
    XMLSourceDoc root(d2, *groups);
    // One slot holds the repeating group and one holds c, so five child elements count as 2.
    EXPECT_EQ(root.getChildCount(), 2);
    EXPECT_TRUE(root.getSourceNode(1) == Child(d2.documentElement(), "c"));
    // The step uses the name in the child record, g#Grp1, while the target itself is found as
    // g#Grp. The four elements a b a b make two occurrences.
    auto* repeats = static_cast<QuorCollection*>(root.getReferent(QuorMoniker("g#Grp1", 3)).get());
    EXPECT_EQ(repeats->getCount(), 2);
}

// The outcome of reading an absent attribute depends on its declaration: a default is supplied, an
// optional one without a default gives a warning, and a required one without a default gives an
// error.
TEST_F(SourceDocument, AttributesDefaultsAndWarnings) {
    Document d = Parse("<order code=\"7\"><line/></order>");
    XMLSourceDoc root(d, *description);
    // This node refers to the same element that the root reads, so a default written during a
    // lookup becomes visible through it.
    const Node order = d.documentElement();
    EXPECT_EQ(root.getValue(Value("code")).getInt(), 7);

    // A default is written into the input before it is read; the presence
    // test does not apply defaults.
    EXPECT_FALSE(root.optionalFieldExists(Value("note")));
    // Checked before the first read of note, since the read on the next line changes the answer.
    EXPECT_FALSE(order.getAttribute(u"note").has_value());
    EXPECT_EQ(N(root.getValue(Value("note")).getString()), "none");
    EXPECT_EQ(order.getAttribute(u"note").value_or(u"?"), u"none");
    EXPECT_TRUE(root.optionalFieldExists(Value("note")));

    // opt has no default, so there is nothing to supply. The lookup throws with severity 0 and
    // must not leave an empty attribute behind.
    QuorException e = Thrown([&] { root.getReferent(Value("opt")); });
    EXPECT_EQ(e.getErrorNumber(), 2764);
    EXPECT_EQ(e.getSeverity(), 0);
    EXPECT_EQ(N(e.getMessage()), "Could not find optional attribute \"opt\" of order");
    EXPECT_FALSE(order.getAttribute(u"opt").has_value());

    Document bare = Parse("<order><line/></order>");
    XMLSourceDoc bareRoot(bare, *description);
    // Construction accepts the element without its required code. The error appears only at this
    // lookup.
    e = Thrown([&] { bareRoot.getReferent(Value("code")); });
    EXPECT_EQ(e.getErrorNumber(), 2763);
    EXPECT_EQ(e.getSeverity(), 1);
    EXPECT_EQ(N(e.getMessage()), "Could not find required attribute \"code\" of order");
}

TEST_F(SourceDocument, TextContentAndItsPresence) {
    Document d = Parse("<order code=\"1\"><line>L&amp;M</line><tail/></order>");
    XMLSourceDoc root(d, *description);
    // The pointer stays usable after the temporary referent is gone because the root keeps its
    // element contexts.
    auto* line = static_cast<QuorContext*>(root.getReferent(Element("line")).get());
    EXPECT_EQ(N(line->getValue(Value("#PCDATA")).getString()), "L&M");
    // order holds only elements and no text of its own, yet #PCDATA counts as present. The
    // target's type decides this: tail, of type 3, answers false below.
    EXPECT_TRUE(root.optionalFieldExists(Value("#PCDATA")));
    EXPECT_TRUE(line->optionalFieldExists(Value("#PCDATA")));

    XMLOffsetContext tail(Child(d.documentElement(), "tail"),
                          description->FindTargetByName("tail"));
    EXPECT_FALSE(tail.optionalFieldExists(Value("#PCDATA")));
    // A step ending in "#" is always present.
    EXPECT_TRUE(root.optionalFieldExists(Element("anything#")));
}

// An element step gives back the one context that the root stores, through a referent that does
// not own it. A value step makes a new object each time, and its referent owns it.
TEST_F(SourceDocument, ElementsAreKeptAndValuesMadeAnew) {
    Document d = Parse("<order code=\"1\"><line>L</line></order>");
    XMLSourceDoc root(d, *description);
    QuorReferentPtr first = root.getReferent(Element("line"));
    QuorReferentPtr second = root.getReferent(Element("line"));
    EXPECT_EQ(first.get(), second.get());
    EXPECT_FALSE(first.owns());
    EXPECT_FALSE(second.owns());

    QuorReferentPtr a = root.getReferent(Value("code"));
    QuorReferentPtr b = root.getReferent(Value("code"));
    // Both referents are still held here, so the two addresses belong to live objects and their
    // difference shows that there really are two.
    EXPECT_NE(a.get(), b.get());
    EXPECT_TRUE(a.owns());
    EXPECT_TRUE(b.owns());
}

// The root matches although sub is incomplete, because the content of sub is checked only when its
// context is made. That is why the sub case fails in the lookup and the others can reach their own
// errors.
TEST_F(SourceDocument, LookupErrors) {
    Document d = Parse("<order code=\"1\"><line/><sub/></order>");
    XMLSourceDoc root(d, *description);
    struct Case {
        QuorMoniker step;
        int number;
        int severity;
        const char* text;
    } cases[] = {
        {QuorMoniker("line", 5), 2772, 1, "Unknown Moniker type 5, for Moniker line"},
        {QuorMoniker("nothing", 2), 2762, 1, "Unknown child name \"nothing\""},
        {QuorMoniker("line", 0), 2772, 1, "Unknown Moniker type 0, for Moniker line"},
        // sub is there but lacks its required line, and is matched when made.
        {Element("sub"), 2768, 1, "Could not parse nodes, to add \"sub\" under \"order\""},
        {QuorMoniker("line", 4), 2771, 1, "Unexpected child type when creating \"line\""},
    };
    // The cases share one root, so each lookup also shows that the failures before it did not
    // spoil the match.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Kinds 0 and 5 are unknown and give 2772. Kind 4 is a known kind that does not fit a
        // plain element such as line, so it gets as far as creation and fails with 2771.
        QuorException e = Thrown([&] { root.getReferent(c.step); });
        EXPECT_EQ(e.getErrorNumber(), c.number);
        EXPECT_EQ(e.getSeverity(), c.severity);
        EXPECT_EQ(N(e.getMessage()), c.text);
    }
    // Nothing was stored by the failed lookups.
    for (int32_t i = 0; i < root.getChildSlotCount(); ++i)
        EXPECT_EQ(root.getChildObject(i), nullptr);

    // Missing elements are warnings; a missing empty element is a context
    // without a node.
    Document lean = Parse("<order code=\"1\"><line/></order>");
    XMLSourceDoc leanRoot(lean, *description);
    QuorException e = Thrown([&] { leanRoot.getReferent(Element("sub")); });
    EXPECT_EQ(e.getErrorNumber(), 2766);
    EXPECT_EQ(e.getSeverity(), 0);
    EXPECT_EQ(N(e.getMessage()),
              "Could not find optional node named \"sub\" to map under \"order\"");
    // sub and tail are both optional and both absent, but only sub throws. For the empty type the
    // lookup still gives a context, and its name is the empty string.
    QuorReferentPtr tail = leanRoot.getReferent(Element("tail"));
    EXPECT_EQ(tail->getName(), "");
}

// Contexts read from a source accept lookups by step only. Storing a referent, access by index and
// listing the monikers each throw, with a different number for each operation.
TEST_F(SourceDocument, ContextOperationsThatAreNotSupported) {
    Document d = Parse("<order code=\"1\"><line>L</line></order>");
    XMLSourceDoc root(d, *description);
    EXPECT_EQ(root.getName(), "order");
    EXPECT_EQ(root.getReferentType(), 2);
    EXPECT_EQ(N(root.getEncodedValue()), "<order code=\"1\"><line>L</line></order>");
    EXPECT_EQ(
        Thrown([&] { root.setReferent(Element("line"), QuorReferentPtr()); }).getErrorNumber(),
        2773);
    // An int32_t argument selects the overload by index, which works on collections but is refused
    // by a context.
    EXPECT_EQ(Thrown([&] { root.getReferent(int32_t(0)); }).getErrorNumber(), 2774);
    EXPECT_EQ(Thrown([&] { root.setReferent(int32_t(0), QuorReferentPtr()); }).getErrorNumber(),
              2775);
    EXPECT_EQ(Thrown([&] { root.getMonikers(); }).getErrorNumber(), 2776);
    // The enumerator is made on its own here, and both of its operations throw.
    mapper::docs::XMLOffsetImpl::ContextMonikerEnum monikers;
    EXPECT_EQ(Thrown([&] { monikers.hasMoreElements(); }).getErrorNumber(), 2778);
    EXPECT_EQ(Thrown([&] { monikers.nextElement(); }).getErrorNumber(), 2779);
    EXPECT_FALSE(root.isEmpty(Value("code")));
    EXPECT_FALSE(root.isNull(Value("code")));

    // Before matching, getSourceNode answers from the child objects.
    Document fresh = Parse("<order code=\"1\"><line>L</line></order>");
    // A context built directly has not been matched and has made no child objects, so slot 0 is
    // null although line is in the input. Out of range, it gives 2758, where a matched context
    // gives 2757.
    XMLOffsetContext unmatched(fresh.documentElement(), description->FindTargetByName("order"));
    EXPECT_TRUE(unmatched.getSourceNode(0).isNull());
    EXPECT_EQ(Thrown([&] { unmatched.getSourceNode(4); }).getErrorNumber(), 2758);
}

TEST_F(SourceDocument, LookupsNeverChangeTheInputExceptForDefaults) {
    const std::string xml = "<order code=\"1\"><line>L</line><item>4</item><tail/></order>";
    Document d = Parse(xml);
    // Taken from the DOM after parsing and not from the xml string, so both sides of the final
    // comparison come from the same serializer.
    const std::u16string before = d.documentElement().xml();
    XMLSourceDoc root(d, *description);
    root.getChildCount();
    // code is present and has no default. Reading an absent note here would add it to the element
    // and the comparison would fail.
    root.getValue(Value("code"));
    root.optionalFieldExists(Element("sub"));
    static_cast<QuorCollection*>(root.getReferent(QuorMoniker("item", 3)).get())->getValue(0);
    static_cast<QuorContext*>(root.getReferent(Element("line")).get())->getValue(Value("#PCDATA"));
    root.getReferent(Element("tail"));
    EXPECT_EQ(d.documentElement().xml(), before);
}

// The parent gives the group a single slot, while the group's own context has slots for a and b. A
// group that is cut short makes the parent's match fail as well.
TEST_F(SourceDocument, SequenceGroupInsideAnElementTakesItsWholeSequence) {
    // s#Grp is a, then an optional b, as one piece of its parent's content;
    // r needs it, o may go without it; c follows in both.
    auto groups = Describe(R"(
      (target 1 "r" (flags parseContent) (child 0x00000002 "s#Grp1") (child 0x00000005 "c"))
      (target 6 "o" (flags parseContent) (child 0x40000002 "s#Grp1") (child 0x00000005 "c"))
      (target 2 "s#Grp" (kind 2) (flags isGroup) (child 0x00000003 "a") (child 0x40000004 "b"))
      (target 3 "a" (type 0)) (target 4 "b" (type 0)) (target 5 "c"))");
    struct Case {
        const char* xml;
        bool matches;
        const char* b; // b's text through the group when it matches; null when absent
    } cases[] = {
        {"<r><a>1</a><b>2</b><c/></r>", true, "2"},
        {"<r><a>1</a><c/></r>", true, nullptr},
        {"<r><c/></r>", false, nullptr},                         // the required group is missing
        {"<r><b>2</b><c/></r>", false, nullptr},                 // the group lacks its a
        {"<r><a>1</a><b>2</b><b>3</b><c/></r>", false, nullptr}, // b does not repeat
        {"<o><c/></o>", true, nullptr},
        {"<o><a>1</a><b>2</b><c/></o>", true, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        Document d = Parse(c.xml);
        XMLSourceDoc root(d, *groups);
        // The presence test and the count each attempt the match again, so the second call reports
        // its own error and not the one from the first.
        if (!c.matches) {
            EXPECT_EQ(Thrown([&] { root.optionalFieldExists(Element("s#Grp1")); }).getErrorNumber(),
                      2759);
            EXPECT_EQ(Thrown([&] { root.getChildCount(); }).getErrorNumber(), 2760);
            continue;
        }
        const Node element = d.documentElement();
        // a is the group's required first child and is declared nowhere else in r or o. In an
        // input that matches, its presence therefore tells whether the group is there.
        const bool hasGroup = bool(Child(element, "a"));
        EXPECT_EQ(root.optionalFieldExists(Element("s#Grp1")), hasGroup);
        EXPECT_TRUE(root.optionalFieldExists(Element("c")));
        // Slots keep their declared position when an earlier one is empty: in the input with only
        // c, slot 0 stays empty and c is still at 1.
        EXPECT_TRUE(root.getSourceNode(1) == Child(element, "c"));
        if (!hasGroup) continue;
        // The slot of a group records the first node that the group took.
        EXPECT_TRUE(root.getSourceNode(0) == Child(element, "a"));
        // The group is one context over its parent's element, the same
        // whichever kind of step names it, and reads what it matched.
        QuorReferentPtr group = root.getReferent(QuorMoniker("s#Grp1", 2));
        // Kind 4 is accepted for a group, whereas the same kind on the plain element line gives
        // 2771.
        EXPECT_EQ(root.getReferent(QuorMoniker("s#Grp1", 4)).get(), group.get());
        // getChildCount is reached through XMLOffsetImpl, so the context is cast to it, and the
        // assertion stops the test before a null result is used.
        auto* context = dynamic_cast<mapper::docs::XMLOffsetImpl*>(group.get());
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->getChildCount(), c.b ? 2 : 1);
        EXPECT_EQ(N(static_cast<QuorContext*>(context->getReferent(Element("a")).get())
                        ->getValue(Value("#PCDATA"))
                        .getString()),
                  "1");
        EXPECT_EQ(context->optionalFieldExists(Element("b")), c.b != nullptr);
        if (c.b) {
            EXPECT_EQ(N(static_cast<QuorContext*>(context->getReferent(Element("b")).get())
                            ->getValue(Value("#PCDATA"))
                            .getString()),
                      c.b);
        }
    }
}

// Each attribute is tested for presence, read, and tested again on a freshly parsed document. A
// default added in one case would otherwise make the attribute present in the next.
TEST_F(SourceDocument, AttributeDefaultsAreAddedWhenReadAndNeverMakeAnAttributePresent) {
    auto attributes = Describe(R"(
      (target 1 "d" (flags parseContent)
        (attr "code" 1 required) (attr "note" 0 (default "none"))
        (attr "cur" 0 required (default "USD")) (attr "n" 1 (default "5")) (attr "opt" 0)
        (child 0x40000002 "e"))
      (target 2 "e" (type 3) (attr "k" 0 (default "K")) (attr "m" 1)))");
    const char* full =
        "<d code=\"7\" note=\"x\" cur=\"EUR\" n=\"9\" opt=\"o\"><e k=\"q\" m=\"2\"/></d>";
    const char* bare = "<d><e/></d>";
    // The bare rows show that a default outranks required: cur is required and absent but reads as
    // USD, while code, required without a default, gives 2763.
    struct Case {
        const char* xml;
        bool onEmpty; // the attribute of the empty element e, else of d
        const char* step;
        bool presentBefore;
        int error;         // the lookup's error, 0 when it gives a value
        // Shows that a default is converted like input text: n is declared as an int, so its
        // default 5 comes back as QV_INT.
        int32_t valueType; // of the value read
        const char* value;
        const char* inDocument; // the attribute's value in the input afterwards
    } cases[] = {
        {full, false, "code", true, 0, mapper::values::QV_INT, "7", "7"},
        {full, false, "note", true, 0, mapper::values::QV_STRING, "x", "x"},
        {full, false, "cur", true, 0, mapper::values::QV_STRING, "EUR", "EUR"},
        {full, false, "n", true, 0, mapper::values::QV_INT, "9", "9"},
        {full, true, "k", true, 0, mapper::values::QV_STRING, "q", "q"},
        {bare, false, "code", false, 2763, 0, nullptr, nullptr},
        {bare, false, "note", false, 0, mapper::values::QV_STRING, "none", "none"},
        {bare, false, "cur", false, 0, mapper::values::QV_STRING, "USD", "USD"},
        {bare, false, "n", false, 0, mapper::values::QV_INT, "5", "5"},
        {bare, false, "opt", false, 2764, 0, nullptr, nullptr},
        {bare, true, "k", false, 0, mapper::values::QV_STRING, "K", "K"},
        {bare, true, "m", false, 2752, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.xml) + (c.onEmpty ? " e." : " d.") + c.step);
        Document d = Parse(c.xml);
        XMLSourceDoc root(d, *attributes);
        QuorContext* context = &root;
        Node element = d.documentElement();
        if (c.onEmpty) {
            // Attributes of an empty element are read through that element's own context, so the
            // root is asked for e first. A missing attribute without a default gives 2752 there,
            // not the 2764 seen on d.
            context = static_cast<QuorContext*>(root.getReferent(Element("e")).get());
            element = Child(element, "e");
        }
        // Presence answers for the input as it is: a default does not count.
        EXPECT_EQ(context->optionalFieldExists(Value(c.step)), c.presentBefore);
        if (c.error) {
            EXPECT_EQ(Thrown([&] { context->getReferent(Value(c.step)); }).getErrorNumber(),
                      c.error);
        } else {
            const mapper::values::QuorValueObject value = context->getValue(Value(c.step));
            EXPECT_EQ(value.getType(), c.valueType);
            EXPECT_EQ(N(value.getEncodedValue()), c.value);
        }
        // Once read, a default is in the input and the attribute is present.
        const std::optional<std::u16string> after = element.getAttribute(W(c.step));
        EXPECT_EQ(after.has_value(), c.inDocument != nullptr);
        // The value is compared only when both sides have one. A mismatch in presence has already
        // been reported by the line above.
        if (after && c.inDocument) {
            EXPECT_EQ(N(*after), c.inDocument);
        }
        EXPECT_EQ(context->optionalFieldExists(Value(c.step)), c.inDocument != nullptr);
    }
}

// In the input b a b under r, the first occurrence is b alone and the second is a b. The a between
// them must count for item 1 and not for item 0, though both contexts stand on r.
TEST_F(SourceDocument, AGroupAnswersPresenceFromWhatItMatched) {
    // A group's context stands on its parent's element, where an a outside
    // the group must not count as the group's.
    auto groups = Describe(R"(
      (target 1 "r" (flags parseContent) (child 0x80000002 "g#Grp1"))
      (target 5 "p" (flags parseContent) (child 0x00000002 "g#Grp1") (child 0x00000003 "a"))
      (target 2 "g#Grp" (kind 2) (flags isGroup) (child 0x40000003 "a") (child 0x00000004 "b"))
      (target 3 "a") (target 4 "b"))");
    struct Case {
        const char* xml;
        // p allows one group followed by an a of its own. In b a, the group takes only b and the a
        // belongs to p, so the group must answer false for a.
        int32_t item; // the item of the repeat, -1 for p's single group
        bool a;
        bool b;
    } cases[] = {
        {"<r><a/><b/><b/></r>", 0, true, true},  {"<r><a/><b/><b/></r>", 1, false, true},
        {"<r><b/><a/><b/></r>", 0, false, true}, {"<r><b/><a/><b/></r>", 1, true, true},
        {"<p><b/><a/></p>", -1, false, true},    {"<p><a/><b/><a/></p>", -1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.xml) + " item " + std::to_string(c.item));
        Document d = Parse(c.xml);
        XMLSourceDoc root(d, *groups);
        QuorContext* group = nullptr;
        if (c.item < 0) {
            // A group that does not repeat is reached directly with an element step. A repeating
            // one needs the collection first and then an index.
            group = static_cast<QuorContext*>(root.getReferent(Element("g#Grp1")).get());
        } else {
            auto* items =
                static_cast<QuorCollection*>(root.getReferent(QuorMoniker("g#Grp1", 3)).get());
            ASSERT_EQ(items->getCount(), 2);
            group = static_cast<QuorContext*>(items->getReferent(c.item).get());
        }
        EXPECT_EQ(group->optionalFieldExists(Element("a")), c.a);
        EXPECT_EQ(group->optionalFieldExists(Element("b")), c.b);
        // What is present can be read, what is absent is a missing node.
        if (c.a) {
            EXPECT_NO_THROW(group->getReferent(Element("a")));
        } else {
            // An absent optional child gives the missing node warning, so the lookup agrees with
            // the presence test even when an a stands elsewhere under the same parent.
            EXPECT_EQ(Thrown([&] { group->getReferent(Element("a")); }).getErrorNumber(), 2766);
        }
    }
}
