// The message input's adapters over a parsed invoice: which adapter a step
// gives, the errors of missing, unknown and out-of-range children, message
// sets, array fields, enumeration, the reading of field values, and that
// reading never changes the input.
#include "velm_fixture.h"

#include "mapper/runtime/quor_run_state.h"
#include "msglib/instances/MessageElement.h"
#include "testsupport/msglib/FakeElement.h"

#include <climits>

namespace velm_test {
namespace {

using mapper::docs::VelmArrayContext;
using mapper::docs::VelmIndexedCollection;
using mapper::docs::VelmMsgSetChild;

// Each test gets its own parsed copy of kInvoice from the shared Factory(). The root context is
// built over a raw pointer to the message, so `message` is declared before `root`: members are
// destroyed in reverse order, and the context goes before the tree it reads.
class VelmSource : public ::testing::Test {
protected:
    void SetUp() override {
        message = Factory().Parse(kInvoice);
        // A fatal failure in SetUp keeps the test body from running, so no context is built over a
        // null message.
        ASSERT_NE(message, nullptr);
        root = std::make_unique<VelmOffsetContext>(message.get());
    }
    // Asks the root anew at each call. Tests that use the raw context pointer across several
    // statements keep the returned handle in a local, because the handle owns the adapter.
    QuorReferentPtr Hdr() { return root->getReferent(Step("HDR")); }

    std::unique_ptr<msglib::MessageImpl> message;
    std::unique_ptr<VelmOffsetContext> root;
};

// Walks each step list from the root and names the adapter class at its end, so {"HDR", "H06"}
// first yields the HDR context and then the array adapter of H06.
TEST_F(VelmSource, TheElementFoundChoosesTheAdapter) {
    const struct {
        std::vector<std::string> steps; // from the root
        const char* kind;
    } cases[] = {
        {{"HDR"}, "context"},      {{"HDR", "H01"}, "value"}, {{"HDR", "H05"}, "collection"},
        {{"HDR", "H06"}, "array"}, {{"HDR", "H07"}, "value"}, {{"Lines"}, "collection"},
        {{"Notes"}, "set child"},  {{"VAR", "V"}, "value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps.back());
        QuorReferentPtr r = root->getReferent(Step(c.steps[0]));
        // The right-hand side is evaluated before the assignment replaces `r`, so the parent
        // adapter is still alive while it is asked for its child.
        for (size_t i = 1; i < c.steps.size(); ++i)
            r = Context(r)->getReferent(Step(c.steps[i]));
        std::string kind = "other";
        // The set child has to be tested before the plain context: it can also be used as a
        // VelmOffsetContext, as MessageSetThatDoesNotRepeat does, and would otherwise be reported
        // as "context".
        if (dynamic_cast<VelmMsgSetChild*>(r.get()))
            kind = "set child";
        else if (dynamic_cast<VelmOffsetContext*>(r.get()))
            kind = "context";
        else if (dynamic_cast<VelmArrayContext*>(r.get()))
            kind = "array";
        else if (dynamic_cast<VelmIndexedCollection*>(r.get()))
            kind = "collection";
        else if (dynamic_cast<VelmRefValue*>(r.get()))
            kind = "value";
        EXPECT_EQ(kind, c.kind);
        // The handle owns its adapter, unlike the output contexts, which keep their children and
        // hand out non-owning handles.
        EXPECT_TRUE(r.owns());
    }
}

// A step whose moniker names no child (a step by position) is looked up as
// ":" and the index, and quoted as "#" and the index; only the first "#"
// of a name becomes ":".
TEST_F(VelmSource, StepNamesBecomeElementPaths) {
    // Stands in for a segment: it notes the path of each lookup and then fails it with
    // BadParameter, which lets one call show both the path the context built and the text it
    // quotes in its error.
    struct Recorder : testsupport::msglib::FakeElement {
        using FakeElement::FakeElement;
        MessageElement* GetElementByPath(const char* path) override {
            paths.push_back(path);
            throw msglib::BadParameter();
        }
        std::vector<std::string> paths;
    };
    Recorder element(msglib::kSegmentElement, "SEG");
    VelmOffsetContext context(&element);
    EXPECT_EQ(MessageOf([&] { context.getReferent(QuorMoniker(3, 0)); }),
              "Invalid Index when trying to retrieve #3 from SEG");
    EXPECT_EQ(MessageOf([&] { context.getReferent(Step("A#B#C")); }),
              "Invalid Index when trying to retrieve A#B#C from SEG");
    // Exactly two entries for two steps also shows that a failed lookup is not tried again with
    // another spelling of the path.
    EXPECT_EQ(element.paths, (std::vector<std::string>{":3", "A:B#C"}));
}

// The fourth field of HDR is empty in kInvoice, and the segment ends after H07, which leaves H04,
// H08 and H09 without content. Expected results read "number/severity"; a missing optional child
// has severity 0, while the other cases have 1.
TEST_F(VelmSource, MissingAndUnknownChildren) {
    QuorReferentPtr hdr = Hdr();
    QuorContext* h = Context(hdr);
    const struct {
        const char* step;
        const char* expected;
    } cases[] = {
        {"H04", "2510/1"},     // required composite, empty
        {"H08", "2511/0"},     // optional composite, empty
        {"H09", "2508/1"},     // required repeat, empty
        {"nothing", "2503/1"}, // no such child
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        EXPECT_EQ(ErrorAndSeverity([&] { h->getReferent(Step(c.step)); }), c.expected);
    }
    EXPECT_EQ(MessageOf([&] { h->getReferent(Step("H04")); }),
              "Required child \"H04\" of HDR missing");
    EXPECT_EQ(MessageOf([&] { h->getReferent(Step("H08")); }),
              "Optional child \"H08\" of HDR missing");
    // For an unknown name isNull and isEmpty give the same error as getReferent, while
    // optionalFieldExists has a number of its own.
    EXPECT_EQ(ErrorAndSeverity([&] { h->isNull(Step("nothing")); }), "2503/1");
    EXPECT_EQ(ErrorAndSeverity([&] { h->isEmpty(Step("nothing")); }), "2503/1");
    EXPECT_EQ(ErrorAndSeverity([&] { h->optionalFieldExists(Step("nothing")); }), "2518/1");
    // An empty required composite can be asked about without an error; it is getReferent that
    // throws for it.
    EXPECT_TRUE(h->isEmpty(Step("H04")));
    EXPECT_TRUE(h->optionalFieldExists(Step("H01")));
    EXPECT_FALSE(h->optionalFieldExists(Step("H08")));

    // By position: H04 is child 3, H08 child 7, H09 child 8.
    auto* offsets = static_cast<VelmOffsetContext*>(h);
    // Steps by position have their own error numbers: the missing H04 is 2514 here and 2510 by
    // name, and a position past the last child is 2505 where an unknown name is 2503.
    EXPECT_EQ(ErrorAndSeverity([&] { offsets->getReferent(3); }), "2514/1");
    EXPECT_EQ(ErrorAndSeverity([&] { offsets->getReferent(7); }), "2515/0");
    EXPECT_EQ(ErrorAndSeverity([&] { offsets->getReferent(8); }), "2516/1");
    EXPECT_EQ(ErrorAndSeverity([&] { offsets->getReferent(99); }), "2505/1");
    EXPECT_EQ(MessageOf([&] { offsets->getReferent(3); }), "Required child 3 of HDR missing");
    // Positions count from 0, so child 0 is H01, whose text is "A".
    EXPECT_EQ(Utf8(Value(offsets->getReferent(0))->getValue().getString()), "A");
}

// H05 holds "x^y^z", three items with valid indexes 0 to 2. That makes -1 the nearest index that
// is too low and 3, the count itself, the nearest that is too high.
TEST_F(VelmSource, CollectionBounds) {
    // The HDR handle is a temporary that is gone after this statement, so the collection must
    // remain usable without the adapter it came from.
    QuorReferentPtr repeat = Context(Hdr())->getReferent(Step("H05"));
    QuorCollection* c = Collection(repeat);
    ASSERT_EQ(c->getCount(), 3);
    EXPECT_EQ(Utf8(c->getValue(2).getString()), "z");
    // The second argument is the item type, not another index.
    EXPECT_EQ(Utf8(Value(c->itemAt(0, 1))->getValue().getString()), "x");
    EXPECT_EQ(ErrorAndSeverity([&] { c->getReferent(-1); }), "2500/1");
    EXPECT_EQ(ErrorAndSeverity([&] { c->getReferent(3); }), "2501/1");
    EXPECT_EQ(ErrorAndSeverity([&] { c->isNull(3); }), "2501/1");
    EXPECT_EQ(ErrorAndSeverity([&] { c->isEmpty(-1); }), "2500/1");
    EXPECT_EQ(MessageOf([&] { c->getReferent(-1); }), "Invalid Index \"-1\" (too low) on H05");
    EXPECT_EQ(MessageOf([&] { c->getReferent(3); }), "Invalid Index \"3\" (too high) on H05");
    EXPECT_FALSE(c->isNull(1));
    // Asked again after a valid access, to show that the bounds check does not depend on earlier
    // calls.
    EXPECT_EQ(ErrorAndSeverity([&] { c->getReferent(3); }), "2501/1");
    // The repeating group: its occurrences are contexts.
    QuorReferentPtr lines = root->getReferent(Step("Lines"));
    QuorCollection* l = Collection(lines);
    // The count is of group occurrences, not segments: LIN and NTE make up the first, and the next
    // LIN starts the second.
    ASSERT_EQ(l->getCount(), 2);
    QuorReferentPtr second = l->getReferent(1);
    EXPECT_EQ(
        Utf8(Context(Context(second)->getReferent(Step("LIN")))->getValue(Step("L01")).getString()),
        "two");
}

// The set adds a level to the path: Notes gives the set child, NOTE the message in it, and then
// TXT and T01 follow as usual.
TEST_F(VelmSource, MessageSetThatDoesNotRepeat) {
    QuorReferentPtr notes = root->getReferent(Step("Notes"));
    QuorContext* n = Context(notes);
    EXPECT_EQ(n->getName(), "NOTE");
    QuorReferentPtr note = n->getReferent(Step("NOTE"));
    EXPECT_EQ(
        Utf8(Context(Context(note)->getReferent(Step("TXT")))->getValue(Step("T01")).getString()),
        "hello");
    EXPECT_TRUE(n->optionalFieldExists(Step("NOTE")));
    // Message names are compared with case, unlike the "children" step of an array field.
    EXPECT_FALSE(n->optionalFieldExists(Step("note")));
    EXPECT_EQ(ErrorAndSeverity([&] { n->getReferent(Step("note")); }), "2550/1");
    // INVOICE is a message of the same definition, but this set holds a NOTE, so the name is
    // refused.
    EXPECT_EQ(MessageOf([&] { n->getReferent(Step("INVOICE")); }),
              "The message \"INVOICE\" is not available here");
    // The cast reaches the overload that takes a position, which a set child refuses even for 0.
    EXPECT_EQ(ErrorAndSeverity([&] { static_cast<VelmOffsetContext*>(n)->getReferent(0); }),
              "2551/1");
}

TEST_F(VelmSource, ArrayFieldHasOnlyChildren) {
    QuorReferentPtr array = Context(Hdr())->getReferent(Step("H06"));
    QuorContext* a = Context(array);
    for (const char* name : {"children", "CHILDREN", "Children"}) {
        SCOPED_TRACE(name);
        QuorReferentPtr items = a->getReferent(Step(name));
        QuorCollection* c = Collection(items);
        ASSERT_EQ(c->getCount(), 3);
        EXPECT_EQ(Utf8(c->getValue(1).getString()), "b");
    }
    EXPECT_TRUE(a->optionalFieldExists(Step("children")));
    // isNull answers false even for a name the array does not have, whereas getReferent and
    // optionalFieldExists throw for one.
    EXPECT_FALSE(a->isNull(Step("anything")));
    EXPECT_EQ(ErrorAndSeverity([&] { a->getReferent(Step("items")); }), "2557/1");
    EXPECT_EQ(ErrorAndSeverity([&] { a->optionalFieldExists(Step("items")); }), "2559/1");
    EXPECT_EQ(ErrorAndSeverity([&] { a->setReferent(Step("children"), QuorReferentPtr()); }),
              "2558/1");
    // The enumerator yields the single moniker "children"; asking beyond it throws instead of
    // returning an empty moniker.
    auto names = a->getMonikers();
    ASSERT_TRUE(names->hasMoreElements());
    EXPECT_EQ(names->nextElement().getName(), "children");
    EXPECT_FALSE(names->hasMoreElements());
    EXPECT_EQ(ErrorAndSeverity([&] { names->nextElement(); }), "2560/1");
}

TEST_F(VelmSource, EnumeratorEndsWithTheChildren) {
    QuorReferentPtr lines = root->getReferent(Step("Lines"));
    QuorReferentPtr first = Collection(lines)->getReferent(0);
    QuorReferentPtr lin = Context(first)->getReferent(Step("LIN"));
    auto names = Context(lin)->getMonikers();
    std::vector<std::string> seen;
    while (names->hasMoreElements())
        seen.push_back(names->nextElement().getName());
    EXPECT_EQ(seen, (std::vector<std::string>{"L01", "L02"}));
    EXPECT_EQ(ErrorAndSeverity([&] { names->nextElement(); }), "2519/1");
    // A second call past the end fails the same way, so the first failure does not upset the
    // enumerator.
    EXPECT_EQ(MessageOf([&] { names->nextElement(); }), "No more elements available from LIN");
}

TEST_F(VelmSource, ReadingFieldValues) {
    QuorReferentPtr hdr = Hdr();
    QuorContext* h = Context(hdr);
    QuorValueObject shortValue = h->getValue(Step("H02"));
    EXPECT_EQ(shortValue.getType(), mapper::values::QV_INT);
    // The field's text is "  -12x": leading blanks are skipped and reading stops at the first
    // character that is not a digit, which gives -12.
    EXPECT_EQ(shortValue.getInt(), -12);
    QuorReferentPtr lines = root->getReferent(Step("Lines"));
    QuorReferentPtr first = Collection(lines)->getReferent(0);
    QuorReferentPtr lin = Context(first)->getReferent(Step("LIN"));
    // The text 99999999999 exceeds 32 bits and is held at the upper limit, 2147483647, rather than
    // wrapping.
    EXPECT_EQ(Context(lin)->getValue(Step("L02")).getInt(), INT32_MAX);
    QuorValueObject custom = h->getValue(Step("H07"));
    EXPECT_EQ(custom.getType(), mapper::values::QV_DOUBLE);
    EXPECT_EQ(custom.getDouble(), 2.5);
    EXPECT_EQ(h->getValue(Step("H01")).getType(), mapper::values::QV_STRING);
    // A variable field's value is its text, whatever type its selector chose.
    QuorReferentPtr var = root->getReferent(Step("VAR"));
    QuorValueObject variable = Context(var)->getValue(Step("V"));
    EXPECT_EQ(variable.getType(), mapper::values::QV_STRING);
    // Compared with the element's own text rather than a literal, so the test does not settle how
    // the field presents the 0042 of the input.
    EXPECT_EQ(Utf8(variable.getString()), Utf8(message->GetElementByPath("VAR/V")->GetValue()));
    // Binary fields give their bytes.
    QuorValueObject bytes = Context(var)->getValue(Step("B"));
    // The input holds "aGk=", base64 for the two bytes "hi". The assertion stops the test before
    // the bytes of a value of another type are asked for.
    ASSERT_EQ(bytes.getType(), mapper::values::QV_BINARY);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.getBinary().getData()),
                          size_t(bytes.getBinary().getLength())),
              "hi");
    // A value handle's text is the field's, not the held value's.
    QuorReferentPtr h01 = h->getReferent(Step("H01"));
    Value(h01)->setString(u"changed");
    EXPECT_EQ(Utf8(Value(h01)->getEncodedValue()), "A");
    // A structure is not a value.
    EXPECT_EQ(ErrorAndSeverity([&] { root->getValue(Step("HDR")); }), "3999/1");
}

// The input is never written: a double read twice over the same message
// keeps all its digits, and changing a held value does not reach the field.
TEST_F(VelmSource, ReadingLeavesTheInputAsItStood) {
    const std::u16string before = message->GetEncodedValue();
    // The second pass reads through new adapters. Had the first written the number back as "%f"
    // text, it would now read 1.234568, and had setDouble reached the field, 9.5.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        QuorReferentPtr hdr = Hdr();
        QuorReferentPtr h03 = Context(hdr)->getReferent(Step("H03"));
        EXPECT_EQ(Value(h03)->getValue().getDouble(), 1.23456789);
        Value(h03)->setDouble(9.5);
    }
    msglib::MessageElement* h03 = message->GetElementByPath("HDR/H03");
    EXPECT_EQ(Utf8(h03->GetValue()), "1.23456789");
    EXPECT_EQ(Utf8(message->GetEncodedValue()), Utf8(before));
}

TEST_F(VelmSource, TheInputIsReadOnly) {
    QuorReferentPtr hdr = Hdr();
    // The concrete type is needed for the setReferent overload that takes a position; it reports
    // 2506, where a step by name reports 2504.
    auto* h = static_cast<VelmOffsetContext*>(Context(hdr));
    QuorReferentPtr repeat = h->getReferent(Step("H05"));
    EXPECT_EQ(ErrorAndSeverity([&] { Collection(repeat)->setReferent(0, QuorReferentPtr()); }),
              "2502/1");
    EXPECT_EQ(ErrorAndSeverity([&] { h->setReferent(Step("H01"), QuorReferentPtr()); }), "2504/1");
    EXPECT_EQ(ErrorAndSeverity([&] { h->setReferent(0, QuorReferentPtr()); }), "2506/1");
    QuorReferentPtr array = h->getReferent(Step("H06"));
    // "x" is not a child of the array, yet the error is the same as for "children": setting is
    // refused whatever the name.
    EXPECT_EQ(ErrorAndSeverity([&] { Context(array)->setReferent(Step("x"), QuorReferentPtr()); }),
              "2558/1");
}

} // namespace
} // namespace velm_test
