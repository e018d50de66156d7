#include "mapper/values/quor_referent.h"

#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <type_traits>

using namespace mapper::values;

namespace {

// A value cell that counts how many of its kind are alive.
class Counted : public QuorRefValue {
public:
    // The counter is borrowed and written again on destruction, so it must be declared before
    // every handle or cell that uses it.
    explicit Counted(int* alive) : alive_(alive) { ++*alive_; }
    ~Counted() override { --*alive_; }

private:
    int* alive_;
};

class FakeContext : public QuorContext {
public:
    std::string getName() const override { return "ctx"; }
    bool isNull() const override { return false; }
    bool isEmpty() const override { return false; }
    // Lends the member child without ownership; an owning handle would try to delete part of this
    // object.
    QuorReferentPtr getReferent(const QuorMoniker&) override {
        return QuorReferentPtr(&child_, false);
    }
    QuorValueObject getValue(const QuorMoniker&) override { return child_.getValue(); }
    void setReferent(const QuorMoniker&, QuorReferentPtr) override {}
    bool optionalFieldExists(const QuorMoniker&) override { return true; }
    std::u16string getEncodedValue() override { return u"<context>"; }
    std::unique_ptr<MonikerEnum> getMonikers() override { return nullptr; }
    bool isNull(const QuorMoniker&) override { return false; }
    bool isEmpty(const QuorMoniker&) override { return false; }

private:
    QuorRefValue child_{QuorValueObject(int32_t(3))};
};

// Holds no items; only its kind and its fixed encoded text matter to the tests.
class FakeCollection : public QuorCollection {
public:
    std::string getName() const override { return "coll"; }
    bool isNull() const override { return false; }
    bool isEmpty() const override { return false; }
    int32_t getCount() override { return 0; }
    QuorReferentPtr itemAt(int32_t, int32_t) override { return QuorReferentPtr(); }
    QuorReferentPtr getReferent(int32_t) override { return QuorReferentPtr(); }
    QuorValueObject getValue(int32_t) override { return QuorValueObject(); }
    void setReferent(int32_t, QuorReferentPtr) override {}
    bool isNull(int32_t) override { return false; }
    bool isEmpty(int32_t) override { return false; }
    std::u16string getEncodedValue() override { return u"<collection>"; }
};

} // namespace

TEST(QuorReferentPtr, CopyingTransfersOwnership) {
    int alive = 0;
    {
        QuorReferentPtr source(new Counted(&alive));
        EXPECT_TRUE(source.owns());
        // The copy takes the duty to delete away from source, although source still points to the
        // same cell.
        QuorReferentPtr target = source;
        EXPECT_TRUE(target.owns());
        EXPECT_FALSE(source.owns());
        EXPECT_EQ(source.get(), target.get()) << "the source keeps its pointer";
        { QuorReferentPtr dropped = source; } // a non-owning copy deletes nothing
        // The inner handle was copied from source, which had already given up ownership, so its
        // end leaves the count at 1.
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}

TEST(QuorReferentPtr, AssignmentRules) {
    int alive = 0;
    Counted* a = new Counted(&alive);
    Counted* b = new Counted(&alive);
    QuorReferentPtr pa(a), pb(b);
    // Cell a is deleted as pa lets go of it, taking the count from 2 to 1, and ownership of b
    // passes from pb to pa.
    pa = pb; // a different pointer: the old owned referent goes first
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(pa.get(), b);
    EXPECT_TRUE(pa.owns());
    EXPECT_FALSE(pb.owns());

    // Borrows the cell that pa already owns, so the assignment below meets equal pointers with
    // only the left side owning.
    QuorReferentPtr weak(b, false);
    pa = weak; // the same pointer: owned if either side owned
    EXPECT_TRUE(pa.owns());
    EXPECT_FALSE(weak.owns());
    EXPECT_EQ(alive, 1);

    QuorReferentPtr& self = pa;
    // Releasing before taking over would delete b here; the count staying at 1 shows that it does
    // not.
    pa = self;
    EXPECT_TRUE(pa.owns());
    EXPECT_EQ(alive, 1);

    pa.reset();
    EXPECT_EQ(alive, 0);
    EXPECT_FALSE(pa);

    // A null handle does not own, even though no false was passed.
    QuorReferentPtr none(nullptr);
    EXPECT_FALSE(none.owns());
    // Raises the count from 0 to 1. The cell lives on the stack, so its handle must be a borrowing
    // one.
    Counted stackValue(&alive);
    QuorReferentPtr borrowed(&stackValue, false);
    borrowed.reset(); // forgets without deleting
    EXPECT_EQ(alive, 1);
}

TEST(QuorReferentPtr, ArgumentListsTakeOverTheirHandles) {
    int alive = 0;
    {
        QuorArgList args;
        // Twenty elements make the vector grow several times, and each move to new storage must
        // carry ownership along.
        for (int i = 0; i < 20; ++i) {
            QuorReferentPtr evaluated(new Counted(&alive));
            // The list's copy becomes the owner, so the end of evaluated in each pass deletes
            // nothing.
            args.push_back(evaluated);
            EXPECT_FALSE(evaluated.owns());
        }
        EXPECT_EQ(alive, 20);
        for (const auto& a : args)
            EXPECT_TRUE(a.owns()) << "growing the vector keeps ownership";
    }
    EXPECT_EQ(alive, 0);
}

TEST(QuorRefValue, HoldsOneValue) {
    QuorRefValue v;
    EXPECT_EQ(v.getName(), "RefValue()");
    EXPECT_EQ(v.getReferentType(), QR_VALUE);
    EXPECT_TRUE(v.isEmpty());
    EXPECT_FALSE(v.isNull());
    v.setInt(5);
    v.setString(u"s");
    // The cell is now a string, so its encoded text is "s", yet the 5 set earlier can still be
    // read.
    EXPECT_EQ(v.getValue().getInt(), 5) << "set* keeps the other payloads";
    EXPECT_EQ(v.getEncodedValue(), u"s");
    v.setDouble(2.25);
    EXPECT_EQ(v.getEncodedValue(), u"2.25");
    v.setBool(true);
    EXPECT_EQ(v.getValueCopy().getBool(), true);
    QuorValueObject nullValue;
    nullValue.setNull();
    v.setValue(nullValue);
    EXPECT_TRUE(v.isNull());
    // Writes through the pointer into the cell itself, which also ends its null state.
    v.getValuePtr()->setInt(9);
    EXPECT_EQ(v.getEncodedValue(), u"9");
    EXPECT_EQ(QuorRefValue(int32_t(4)).getEncodedValue(), u"4");
}

TEST(QuorRefValue, EachConstructorArgumentMakesAValueOfItsOwnType) {
    const uint8_t bytes[] = {0x01, 0xFF};
    struct Case {
        QuorRefValue value;
        int32_t type;
        std::u16string text;
    };
    // Built in place: a referent is not copied.
    Case cases[] = {
        {QuorRefValue(true), QV_BOOLEAN, u"true"},
        {QuorRefValue(false), QV_BOOLEAN, u"false"},
        {QuorRefValue(4), QV_INT, u"4"},
        {QuorRefValue(int32_t(-4)), QV_INT, u"-4"},
        {QuorRefValue(0.5), QV_DOUBLE, u"0.5"},
        {QuorRefValue(u"text"), QV_STRING, u"text"},
        {QuorRefValue(std::u16string(u"s")), QV_STRING, u"s"},
        {QuorRefValue(QuorBinary(bytes, 2)), QV_BINARY, u"0x01FF"},
        {QuorRefValue(QuorValueObject(u"copied")), QV_STRING, u"copied"},
        {QuorRefValue(), QV_EMPTY, u""},
    };
    // Taken by reference, since a Case holds a referent and cannot be copied.
    for (Case& c : cases) {
        EXPECT_EQ(c.value.getValue().getType(), c.type) << platform::text::Utf16ToUtf8(c.text);
        EXPECT_EQ(c.value.getEncodedValue(), c.text);
    }
    // Without this ban a narrow literal or any other pointer could convert to bool and silently
    // make the value true.
    static_assert(!std::is_constructible_v<QuorRefValue, const char*>);
    static_assert(!std::is_constructible_v<QuorRefValue, const void*>);
}

TEST(QuorReferent, EncodeReferentByKind) {
    FakeContext ctx;
    FakeCollection coll;
    QuorRefValue value(int32_t(-12));
    EXPECT_EQ(ctx.getReferentType(), QR_CONTEXT);
    EXPECT_EQ(coll.getReferentType(), QR_COLLECTION);
    // The referents here are on the stack, so each handle is built with false; an owning one would
    // delete a local variable.
    EXPECT_EQ(EncodeReferent(QuorReferentPtr(&value, false)), u"-12");
    EXPECT_EQ(EncodeReferent(QuorReferentPtr(&ctx, false)), u"<context>");
    EXPECT_EQ(EncodeReferent(QuorReferentPtr(&coll, false)), u"<collection>");
    // A handle pointing to nothing encodes as empty text rather than failing.
    EXPECT_EQ(EncodeReferent(QuorReferentPtr()), u"");
    // Points at the member inside ctx, so it may be used only while ctx lives.
    QuorReferentPtr child = ctx.getReferent(QuorMoniker("x", 1));
    EXPECT_FALSE(child.owns());
    EXPECT_EQ(EncodeReferent(child), u"3");
    ctx.accept(nullptr); // the visitor hook does nothing
}

TEST(QuorMoniker, DisplayNames) {
    EXPECT_EQ(QuorMoniker(3, 1).getName(), "#3");
    EXPECT_EQ(QuorMoniker(3, 1).getIndex(), 3);
    // With a name and one number, the number is the type and the index stays unset.
    EXPECT_EQ(QuorMoniker("Seg", 2).getIndex(), QuorMoniker::kNoIndex);
    EXPECT_EQ(QuorMoniker("Seg", 2).getType(), 2);
    // The text NO-NAME counts as having no name, so the index is shown instead: -4 gives "#-4".
    EXPECT_EQ(QuorMoniker("NO-NAME", -4, 0).getName(), "#-4");
    // A real name wins over the index, even when an index is given.
    EXPECT_EQ(QuorMoniker("Field", 0, 1).getName(), "Field");
}
