// The message output's adapters over new messages: occurrences and messages
// made on demand, the choice of a message in a set, and the write-back of
// field values when their handles are released (only what was assigned).
#include "velm_fixture.h"

#include "mapper/runtime/quor_run_state.h"
#include "msglib/instances/MessageElement.h"
#include "testsupport/msglib/FakeElement.h"

#include <functional>

namespace velm_test {
namespace {

using mapper::docs::VelmMessageTargets;
using mapper::docs::VelmTargetIndexedCollection;
using mapper::docs::VelmTargetMsgSetChild;
using mapper::docs::VelmTargetOffsetContext;

// GoogleTest builds a new fixture object for every test, so occurrences and messages made by one
// test are not seen by the next. Tests write through the root contexts and can look at the message
// elements directly to see what arrived.
class VelmTarget : public ::testing::Test {
protected:
    void SetUp() override {
        invoice = Factory().CreateMessage("INVOICE");
        batch = Factory().CreateMessage("BATCH");
        // A fatal failure in SetUp keeps the test body from running, so neither a context nor a
        // test works on a null message.
        ASSERT_NE(invoice, nullptr);
        ASSERT_NE(batch, nullptr);
        root = std::make_unique<VelmTargetOffsetContext>(invoice.get());
        batchRoot = std::make_unique<VelmTargetOffsetContext>(batch.get());
    }
    QuorReferentPtr Hdr() { return root->getReferent(Step("HDR")); }
    // Reads the element in the message tree and bypasses the value handles, so it shows what has
    // been written back and not what a handle still holds.
    std::string FieldText(const char* path) {
        return Utf8(invoice->GetElementByPath(path)->GetValue());
    }

    // Members are destroyed in reverse order of declaration. The messages are declared first so
    // that they outlive the contexts, which were built from raw pointers to them.
    std::unique_ptr<msglib::MessageImpl> invoice, batch;
    std::unique_ptr<VelmTargetOffsetContext> root, batchRoot;
};

TEST_F(VelmTarget, IndexPastTheEndAppendsOccurrences) {
    const struct {
        const char* name;
        std::vector<std::string> steps;
    } cases[] = {{"repeated field", {"HDR", "H05"}}, {"repeating group", {"Lines"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuorReferentPtr r = root->getReferent(Step(c.steps[0]));
        // Starts at 1 because step 0 was already taken from the root. "HDR", "H05" makes two
        // lookups, while "Lines" makes one and skips this loop.
        for (size_t i = 1; i < c.steps.size(); ++i)
            r = Context(r)->getReferent(Step(c.steps[i]));
        QuorCollection* repeat = Collection(r);
        ASSERT_NE(dynamic_cast<VelmTargetIndexedCollection*>(repeat), nullptr);
        EXPECT_EQ(repeat->getCount(), 0);
        // Reading never creates occurrences.
        EXPECT_EQ(ErrorAndSeverity([&] { repeat->isEmpty(0); }), "2501/1");
        // Asking an empty repeat for index 5 fills every position up to it, 0 to 5, which gives
        // the count of 6 below.
        QuorReferentPtr sixth = repeat->getReferent(5);
        EXPECT_NE(sixth.get(), nullptr);
        EXPECT_EQ(repeat->getCount(), 6);
        // Index 2 already lies within the six occurrences, so itemAt has nothing to append. The
        // occurrence exists but holds no data, hence isEmpty is true for it and raises no error.
        repeat->itemAt(2, 1);
        EXPECT_EQ(repeat->getCount(), 6);
        EXPECT_TRUE(repeat->isEmpty(2));
    }
}

// A position equal to the count is handed out as a placeholder, and the set grows when a message
// is named on it. Repeating fields and groups differ: there a single index past the end fills the
// gap at once.
TEST_F(VelmTarget, MessagesOfARepeatingSet) {
    QuorReferentPtr docs = batchRoot->getReferent(Step("Docs"));
    QuorCollection* set = Collection(docs);
    ASSERT_NE(dynamic_cast<VelmTargetIndexedCollection*>(set), nullptr);
    {
        // The next free position only: its message is appended when named.
        QuorReferentPtr first = set->getReferent(0);
        // Holding position 0 is not enough to open position 1. The count is still 0 here, so index
        // 1 lies one beyond the free position.
        EXPECT_EQ(ErrorAndSeverity([&] { set->getReferent(1); }), "2552/1");
        // Naming INVOICE appends the first message and moves the free position to 1, which is why
        // the request refused above succeeds on the next line.
        EXPECT_EQ(ErrorAndSeverity([&] { Context(first)->getReferent(Step("INVOICE")); }), "none");
        QuorReferentPtr second = set->getReferent(1);
        EXPECT_EQ(ErrorAndSeverity([&] { Context(second)->getReferent(Step("ORDER")); }), "none");
    }
    ASSERT_EQ(set->getCount(), 2);

    // With two messages present, index 2 is the free position. The queries below must all answer
    // without a message behind them, and the count of 2 after them shows that none of them
    // appended one.
    QuorReferentPtr free = set->getReferent(2);
    auto* freeChild = dynamic_cast<VelmTargetMsgSetChild*>(free.get());
    ASSERT_NE(freeChild, nullptr);
    EXPECT_EQ(freeChild->getMessage(), nullptr);
    EXPECT_TRUE(freeChild->isEmpty());
    EXPECT_TRUE(freeChild->optionalFieldExists(Step("ANY")));
    EXPECT_EQ(Utf8(freeChild->getEncodedValue()), "");
    EXPECT_FALSE(freeChild->getMonikers()->hasMoreElements());
    EXPECT_EQ(set->getCount(), 2);

    EXPECT_EQ(ErrorAndSeverity([&] { set->getReferent(3); }), "2552/1");
    EXPECT_EQ(MessageOf([&] { set->getReferent(3); }),
              "Can only append one message to a message set at a time");

    QuorReferentPtr second = set->getReferent(1);
    auto* secondChild = dynamic_cast<VelmTargetMsgSetChild*>(second.get());
    ASSERT_NE(secondChild, nullptr);
    // Compares pointers: the child must refer to the very element in the batch tree, not to a copy
    // of it.
    EXPECT_EQ(secondChild->getMessage(), batch->GetElementByPath("Docs")->GetElementAt(1));
    EXPECT_EQ(secondChild->getChildCount(), 2);
    // A set position is addressed by message name. Access by number and assignment of a referent
    // are each refused with an error of their own.
    EXPECT_EQ(ErrorAndSeverity([&] { secondChild->getReferent(0); }), "2553/1");
    EXPECT_EQ(ErrorAndSeverity([&] { secondChild->setReferent(Step("ORDER"), QuorReferentPtr()); }),
              "2556/1");
}

TEST_F(VelmTarget, ChoosingTheMessageOfASetPosition) {
    QuorReferentPtr docs = batchRoot->getReferent(Step("Docs"));
    QuorReferentPtr position = Collection(docs)->getReferent(0);
    QuorContext* child = Context(position);
    QuorReferentPtr message = child->getReferent(Step("INVOICE"));
    EXPECT_NE(dynamic_cast<VelmTargetOffsetContext*>(message.get()), nullptr);
    EXPECT_EQ(Collection(docs)->getCount(), 1);
    // The same name again gives the same message; another is refused.
    child->getReferent(Step("INVOICE"));
    // A repeated choice must not append again, so the count stays at 1.
    EXPECT_EQ(Collection(docs)->getCount(), 1);
    EXPECT_EQ(ErrorAndSeverity([&] { child->getReferent(Step("ORDER")); }), "2554/1");
    EXPECT_EQ(MessageOf([&] { child->getReferent(Step("ORDER")); }),
              "Cannot change message type to \"ORDER\" because \"INVOICE\" has already been "
              "selected");
    // Once a message is chosen, just its own name exists here. A free position answers true even
    // for "ANY", because nothing has been decided yet.
    EXPECT_TRUE(child->optionalFieldExists(Step("INVOICE")));
    EXPECT_FALSE(child->optionalFieldExists(Step("ORDER")));

    QuorReferentPtr other = Collection(docs)->getReferent(1);
    EXPECT_EQ(ErrorAndSeverity([&] { Context(other)->getReferent(Step("NOPE")); }), "2555/1");
    // Names compare exactly.
    EXPECT_EQ(ErrorAndSeverity([&] { Context(other)->getReferent(Step("invoice")); }), "2555/1");
    EXPECT_EQ(MessageOf([&] { Context(other)->getReferent(Step("NOPE")); }),
              "Message \"NOPE\" could not be appended to the message set");
    // The three failed attempts on position 1 leave it free: the set still holds the one INVOICE,
    // with no half-made message behind it.
    EXPECT_EQ(Collection(docs)->getCount(), 1);
}

TEST_F(VelmTarget, ChildrenAreNeverMissing) {
    QuorReferentPtr hdr = Hdr();
    // H04 is a required composite and still empty.
    QuorReferentPtr h04 = Context(hdr)->getReferent(Step("H04"));
    EXPECT_NE(dynamic_cast<VelmTargetOffsetContext*>(h04.get()), nullptr);
    QuorReferentPtr h06 = Context(hdr)->getReferent(Step("h06"));
    QuorReferentPtr items = Context(h06)->getReferent(Step("CHILDREN"));
    // "CHILDREN" is the step that leads from the composite to its repeating part; another name
    // such as "items" gives error 2557, where an unknown name directly under HDR gives 2507.
    EXPECT_NE(dynamic_cast<VelmTargetIndexedCollection*>(items.get()), nullptr);
    EXPECT_EQ(ErrorAndSeverity([&] { Context(h06)->getReferent(Step("items")); }), "2557/1");
    EXPECT_EQ(ErrorAndSeverity([&] { Context(hdr)->getReferent(Step("nothing")); }), "2507/1");
    EXPECT_EQ(
        MessageOf([&] { static_cast<VelmTargetOffsetContext*>(Context(hdr))->getReferent(42); }),
        "Invalid Index when trying to retrieve 42 from HDR");
}

// Covers each setter with the text it must produce. All cases share one invoice, so neighbouring
// cases on the same field need different texts: H01 goes "text", "1", "0", "7". Otherwise the
// check before the release would already find the expected value.
TEST_F(VelmTarget, AssignedValuesAreWrittenWhenReleased) {
    const struct {
        const char* path;
        std::function<void(QuorRef*)> assign;
        const char* expected;
    } cases[] = {
        {"HDR/H03", [](QuorRef* v) { v->setDouble(1.5); }, "1.5"},
        {"HDR/H03", [](QuorRef* v) { v->setDouble(3.0); }, "3"},
        {"HDR/H02", [](QuorRef* v) { v->setInt(-42); }, "-42"},
        {"HDR/H01", [](QuorRef* v) { v->setString(u"text"); }, "text"},
        {"HDR/H01", [](QuorRef* v) { v->setBool(true); }, "1"},
        {"HDR/H01", [](QuorRef* v) { v->setBool(false); }, "0"},
        {"HDR/H01", [](QuorRef* v) { v->setValue(QuorValueObject(int32_t(7))); }, "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string path = c.path;
        // Keeps what follows the slash: "HDR/H03" becomes the step "H03", while the full path is
        // used to read the message.
        const std::string field = path.substr(path.find('/') + 1);
        {
            // The inner block sets the moment of the write. Locals go in reverse order, so the
            // value handle is released before the HDR context it came from.
            QuorReferentPtr hdr = Hdr();
            QuorReferentPtr value = Context(hdr)->getReferent(Step(field));
            c.assign(Value(value));
            // Nothing reaches the field before the handle is released.
            EXPECT_NE(FieldText(c.path), c.expected);
        }
        EXPECT_EQ(FieldText(c.path), c.expected);
    }
}

TEST_F(VelmTarget, BinaryValuesAreWrittenAsBytes) {
    {
        QuorReferentPtr var = root->getReferent(Step("VAR"));
        QuorReferentPtr b = Context(var)->getReferent(Step("B"));
        const uint8_t data[] = {'o', 'k'};
        // The length is passed explicitly because the array has no terminating zero.
        Value(b)->setBinary(mapper::values::QuorBinary(data, 2));
    }
    int32_t length = 0;
    const void* bytes = invoice->GetElementByPath("VAR/B")->GetBinaryValue(&length);
    ASSERT_EQ(length, 2);
    EXPECT_EQ(std::string(static_cast<const char*>(bytes), 2), "ok");
    // The encoded form is base64: the bytes 6F 6B split into the 6-bit groups 27, 54 and 44, which
    // are "b2s", and one "=" pads the last group.
    EXPECT_EQ(Utf8(invoice->GetElementByPath("VAR/B")->GetEncodedValue()), "b2s=");
}

TEST_F(VelmTarget, ValuesOnlyReadKeepTheirText) {
    // The trailing zero is what makes the test work. The number 1.5 would be written back as
    // "1.5", so finding "1.50" at the end proves that reading caused no write.
    invoice->GetElementByPath("HDR/H03")->SetValue(u"1.50");
    invoice->GetElementByPath("HDR/H01")->SetValue(u"kept");
    {
        QuorReferentPtr hdr = Hdr();
        EXPECT_EQ(Context(hdr)->getValue(Step("H03")).getDouble(), 1.5);
        QuorReferentPtr h01 = Context(hdr)->getReferent(Step("H01"));
        EXPECT_EQ(Utf8(Value(h01)->getValue().getString()), "kept");
    }
    EXPECT_EQ(FieldText("HDR/H03"), "1.50");
    EXPECT_EQ(FieldText("HDR/H01"), "kept");
}

TEST_F(VelmTarget, TheHandleReleasedLastDecides) {
    QuorReferentPtr hdr = Hdr();
    // Both handles stand for the same field but keep their own assigned value. They sit in
    // unique_ptrs so that the test can release them in an order other than reverse declaration.
    auto first = std::make_unique<QuorReferentPtr>(Context(hdr)->getReferent(Step("H01")));
    auto second = std::make_unique<QuorReferentPtr>(Context(hdr)->getReferent(Step("H01")));
    Value(*first)->setString(u"first");
    Value(*second)->setString(u"second");
    second.reset();
    EXPECT_EQ(FieldText("HDR/H01"), "second");
    // "first" was assigned earlier yet replaces "second", because the order of release counts and
    // not the order of assignment.
    first.reset();
    EXPECT_EQ(FieldText("HDR/H01"), "first");
}

// A field that refuses the value: the failure is one error of the run in
// progress, and nothing leaves the destructor.
TEST_F(VelmTarget, AFailedWriteBackIsRecordedInTheRun) {
    testsupport::msglib::FakeElement field(msglib::kFieldElement, "F1");
    field.failSetValue = true;
    mapper::runtime::QuorRunState state;
    {
        // The scope must be declared before the value. The value is then destroyed first, while
        // the run is still active, and its failure can be recorded there. The state sits outside
        // the block so it can be examined afterwards.
        mapper::runtime::ActiveRunScope scope(state);
        VelmRefValue value(&field, true);
        value.setString(u"refused");
    }
    ASSERT_EQ(state.getErrorCount(), 1);
    EXPECT_EQ(state.getError(0).getErrorNumber(), 2520);
    EXPECT_EQ(Utf8(state.getError(0).getMessage()),
              "Could not write the value of F1 into the message");
    // Outside a run it is only a diagnostic.
    { VelmRefValue(&field, true).setString(u"refused"); }
}

TEST_F(VelmTarget, SetEncodedTargets) {
    VelmMessageTargets targets;
    {
        QuorReferentPtr hdr = Hdr();
        // The segment text fills several fields at once: "Z" goes to H01 and "5" to H02. The later
        // "Y" replaces "Z", while H02 keeps its "5".
        EXPECT_TRUE(targets.SetEncoded(*hdr, u"HDR*Z*5~"));
        QuorReferentPtr h05 = Context(hdr)->getReferent(Step("H05"));
        // The "^" separates repetitions, so "p^q" must leave two occurrences of H05.
        EXPECT_TRUE(targets.SetEncoded(*h05, u"p^q"));
        QuorReferentPtr h01 = Context(hdr)->getReferent(Step("H01"));
        EXPECT_TRUE(targets.SetEncoded(*h01, u"Y"));
    }
    EXPECT_EQ(FieldText("HDR/H01"), "Y");
    EXPECT_EQ(FieldText("HDR/H02"), "5");
    EXPECT_EQ(invoice->GetElementByPath("HDR/H05")->GetElementCount(), 2);
    // A value that belongs to no message is answered with false rather than an error.
    mapper::values::QuorRefValue plain;
    EXPECT_FALSE(targets.SetEncoded(plain, u"x"));
    // The input side's structures take no text.
    auto input = Factory().Parse(kInvoice);
    VelmOffsetContext source(input.get());
    EXPECT_FALSE(targets.SetEncoded(source, u"x"));
}

} // namespace
} // namespace velm_test
