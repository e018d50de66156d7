/*
 * Exercises a tagged value class and its shared byte block with GoogleTest. Small factories build
 * one value per type, and table-driven tests run them through text conversion, ordering and
 * equality. Comparisons and conversions that must fail run through a helper that turns the thrown
 * exception into its error number. The value tests rest on one idea: the type tag and the stored
 * payloads change independently. The block tests follow the use count through copies, assignments
 * and scope ends to pin down who frees the bytes.
 */
#include "mapper/values/quor_exception.h"
#include "mapper/values/quor_value_object.h"

#include <gtest/gtest.h>

#include "platform/text/text.h"

#include <functional>
#include <type_traits>

using namespace mapper::values;

namespace {

// A default-constructed value is empty, not null, and the two compare as different, so null has to
// be set explicitly.
QuorValueObject Null() {
    QuorValueObject v;
    v.setNull();
    return v;
}
QuorValueObject Int(int32_t i) {
    return QuorValueObject(i);
}
QuorValueObject Dbl(double d) {
    return QuorValueObject(d);
}
QuorValueObject Str(const std::u16string& s) {
    return QuorValueObject(s);
}
QuorValueObject Bool(bool b) {
    return QuorValueObject(b);
}
// The local vector dies at the return while the value lives on, so this relies on the two-argument
// QuorBinary constructor copying the bytes.
QuorValueObject Bin(std::initializer_list<uint8_t> bytes) {
    std::vector<uint8_t> v(bytes);
    return QuorValueObject(QuorBinary(v.data(), int32_t(v.size())));
}

// Gives back 0 when f throws nothing, so an expected code such as 2026 also fails if the exception
// never comes. Exceptions of other types are not caught here and reach GoogleTest as a failure.
int ThrownNumber(const std::function<void()>& f) {
    try {
        f();
    } catch (const QuorException& e) {
        EXPECT_EQ(e.getSeverity(), ES_Error);
        return e.getErrorNumber();
    }
    return 0;
}

} // namespace

TEST(QuorValueObject, DefaultIsEmpty) {
    QuorValueObject v;
    EXPECT_EQ(v.getType(), QV_EMPTY);
    EXPECT_TRUE(v.isEmpty());
    EXPECT_EQ(v.getInt(), 0);
    EXPECT_EQ(v.getDouble(), 0.0);
    EXPECT_EQ(v.getString(), u"");
    EXPECT_EQ(v.getBinary().getLength(), 0);
    EXPECT_EQ(v.getEncodedValue(), u"");
    // Two empties are equal, but empty and null differ whichever side they stand on.
    EXPECT_TRUE(v == QuorValueObject());
    EXPECT_FALSE(v == Null());
    EXPECT_FALSE(Null() == v);
}

TEST(QuorValueObject, EachConstructorArgumentMakesAValueOfItsOwnType) {
    // A null text pointer must give an empty string value, not a null value.
    const char16_t* nullText = nullptr;
    // A non-const array decays to char16_t*, which must still select the text constructor and not
    // convert to bool.
    char16_t buffer[] = u"buf";
    const uint8_t bytes[] = {0xAB};
    struct Case {
        QuorValueObject value;
        int32_t type;
        std::u16string text;
    } cases[] = {
        {QuorValueObject(u"text"), QV_STRING, u"text"},
        {QuorValueObject(u""), QV_STRING, u""},
        {QuorValueObject(nullText), QV_STRING, u""},
        {QuorValueObject(buffer), QV_STRING, u"buf"},
        {QuorValueObject(std::u16string(u"s")), QV_STRING, u"s"},
        {QuorValueObject(true), QV_BOOLEAN, u"true"},
        {QuorValueObject(false), QV_BOOLEAN, u"false"},
        {QuorValueObject(7), QV_INT, u"7"},
        {QuorValueObject(2.5), QV_DOUBLE, u"2.5"},
        {QuorValueObject(QuorBinary(bytes, 1)), QV_BINARY, u"0xAB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.getType(), c.type) << platform::text::Utf16ToUtf8(c.text);
        EXPECT_EQ(c.value.getEncodedValue(), c.text);
    }
    // A pointer of any other kind would have become a boolean: it does not
    // compile.
    static_assert(!std::is_constructible_v<QuorValueObject, const char*>);
    static_assert(!std::is_constructible_v<QuorValueObject, const void*>);
    static_assert(!std::is_constructible_v<QuorValueObject, QuorValueObject*>);
    // Guards against a ban on pointers so broad that it would shut out wide text as well.
    static_assert(std::is_constructible_v<QuorValueObject, const char16_t*>);
}

// Each setter writes its own payload and moves the tag, leaving the other payloads as they were.
// Here 41 survives a string and a null, and shows again once the tag returns to int.
TEST(QuorValueObject, PayloadsAreSeparate) {
    QuorValueObject v(int32_t(41));
    v.setString(u"text");
    EXPECT_EQ(v.getType(), QV_STRING);
    EXPECT_EQ(v.getInt(), 41) << "the int payload keeps its old content";
    v.setNull();
    EXPECT_EQ(v.getString(), u"text");
    // setType moves the tag without touching a payload, so the text form is read from the old int.
    v.setType(QV_INT);
    EXPECT_EQ(v.getEncodedValue(), u"41");
    // Unlike setType, promotion converts: the int 41 is carried over into the double payload.
    v.promoteToDouble();
    EXPECT_EQ(v.getType(), QV_DOUBLE);
    EXPECT_EQ(v.getDouble(), 41.0);
    EXPECT_EQ(Int(7).getDouble(), 7.0) << "getDouble converts an int";
}

// Doubles show at most six decimals, without trailing zeros or a bare point: 1/3 gives 0.333333,
// 0.0000004 rounds to 0, and 3.0 gives 3. Strings pass through untouched, so "0.500" inside a text
// keeps its zeros.
TEST(QuorValueObject, TextForms) {
    struct Case {
        QuorValueObject v;
        std::u16string text;
    } cases[] = {
        {Bool(true), u"true"},
        {Bool(false), u"false"},
        {Int(-7), u"-7"},
        {Int(-2147483647 - 1), u"-2147483648"},
        {Dbl(2.5), u"2.5"},
        {Dbl(3.0), u"3"},
        {Dbl(-0.125), u"-0.125"},
        {Dbl(1.0 / 3.0), u"0.333333"},
        {Dbl(0.0000004), u"0"},
        {Dbl(1e15), u"1000000000000000"},
        {Str(u"as is 0.500"), u"as is 0.500"},
        {Bin({0x00, 0xFF}), u"0x00FF"},
        {Bin({0xAB, 0x01, 0x9c}), u"0xAB019C"},
        {Bin({}), u""},
        {Null(), u""},
        {QuorValueObject(), u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.v.getEncodedValue(), c.text);
    // A tag outside the known types yields empty text instead of an exception.
    QuorValueObject odd;
    odd.setType(42);
    EXPECT_EQ(odd.getEncodedValue(), u"");
    // A null pointer wins over a non-zero length: nothing is read.
    EXPECT_EQ(BinaryToHexText(nullptr, 3), u"");
}

// Null sorts before empty, and empty before every other value tried here, even an empty string.
// These pairs are settled without the same-type rule, which is why they do not throw.
TEST(QuorValueObject, OrderingPutsNullThenEmptyFirst) {
    QuorValueObject empty;
    // Strings order by unsigned code unit: Z (0x5A) precedes a (0x61), and 0xFFFF comes after
    // 0x00E9, which a signed comparison would reverse. Doubles order without tolerance, so 1.0 is
    // less than 1.0 + 1e-12 although equality would treat them as the same.
    struct Case {
        QuorValueObject l, r;
        bool less;
    } cases[] = {
        {Null(), empty, true},
        {empty, Null(), false},
        {empty, Int(5), true},
        {Null(), Int(5), true},
        {Int(5), Null(), false},
        {Int(5), empty, false},
        {empty, Str(u""), true},
        {Str(u""), empty, false},
        {Null(), Null(), false},
        {empty, empty, false},
        {Bool(false), Bool(true), true},
        {Bool(true), Bool(false), false},
        {Int(-3), Int(2), true},
        {Int(2), Int(2), false},
        {Dbl(1.0), Dbl(1.0 + 1e-12), true},
        {Str(u"ab"), Str(u"abc"), true},
        {Str(u"abc"), Str(u"ab"), false},
        {Str(u"Z"), Str(u"a"), true},
        {Str(u"\u00E9"), Str(u"\uFFFF"), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.l < c.r, c.less) << c.l.getType() << " " << c.r.getType();
    }
    // Int and double can be tested for equality but not ordered against each other.
    EXPECT_EQ(ThrownNumber([] { (void)(Int(1) < Dbl(2.0)); }), 2026);
    EXPECT_EQ(ThrownNumber([] { (void)(Str(u"1") < Int(1)); }), 2026);
    // Binaries of the same type still have no order, which has an error number of its own.
    EXPECT_EQ(ThrownNumber([] { (void)(Bin({1}) < Bin({2})); }), 2027);
    try {
        (void)(Int(1) < Dbl(2.0));
    } catch (const QuorException& e) {
        EXPECT_EQ(e.getMessage(), u"operator< lhs and rhs must be of the same type.");
    }
}

// The tolerance is an absolute difference of about 1e-9: 1.0 and 1.0000000009 are 0.9e-9 apart and
// equal, while 2 and 2.0000000011 are 1.1e-9 apart and not. A relative tolerance would accept the
// second pair. Null or empty against another type is plain false, not an error.
TEST(QuorValueObject, EqualityWithTheDoubleTolerance) {
    QuorValueObject empty;
    struct Case {
        QuorValueObject l, r;
        bool equal;
    } cases[] = {
        {Int(1), Dbl(1.0), true},
        {Dbl(1.0), Int(1), true},
        {Dbl(0.1 + 0.2), Dbl(0.3), true},
        {Dbl(1.0), Dbl(1.000000002), false},
        {Dbl(1.0), Dbl(1.0000000009), true},
        {Int(2), Dbl(2.0000000011), false},
        {Int(5), Int(5), true},
        {Int(5), Int(6), false},
        {Bool(true), Bool(true), true},
        {Str(u"a"), Str(u"a"), true},
        {Str(u"a"), Str(u"A"), false},
        {Str(u"a"), Str(u"ab"), false},
        {Bin({0, 255}), Bin({0, 255}), true},
        {Bin({0, 255}), Bin({0, 254}), false},
        {Bin({0}), Bin({0, 0}), false},
        {Bin({}), Bin({}), true},
        {Null(), Null(), true},
        {empty, empty, true},
        {empty, Null(), false},
        {Null(), empty, false},
        {empty, Int(0), false},
        {Int(0), empty, false},
        {Str(u""), empty, false},
        {Null(), Str(u"x"), false},
        {Str(u"x"), Null(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.l == c.r, c.equal) << c.l.getType() << " " << c.r.getType();
    }
    // Int and double is the mixed pair that converts; a boolean or a string against an int throws.
    EXPECT_EQ(ThrownNumber([] { (void)(Bool(true) == Int(1)); }), 2028);
    EXPECT_EQ(ThrownNumber([] { (void)(Str(u"1") == Int(1)); }), 2028);
    // An unknown tag throws even when an object is compared with itself, so a shortcut for
    // identical addresses would break this.
    QuorValueObject odd;
    odd.setType(9);
    EXPECT_EQ(ThrownNumber([&] { (void)(odd == odd); }), 2029);
}

TEST(QuorValueObject, CopiesShareBinaryBytes) {
    QuorValueObject a = Bin({1, 2, 3});
    QuorValueObject b = a;
    EXPECT_EQ(a.getBinary().getData(), b.getBinary().getData());
    {
        QuorValueObject c;
        c = b;
        EXPECT_EQ(c.getBinary().getUseCount(), 4); // a, b, c and the temporary
    }
    // With c gone, a, b and the temporary returned by getBinary remain.
    EXPECT_EQ(a.getBinary().getUseCount(), 3);
    // Changing the type does not release the block: a still holds its reference behind the int
    // tag.
    a.setInt(1);
    EXPECT_EQ(a.getBinary().getLength(), 3) << "setInt leaves the binary payload";
}

TEST(QuorValueObject, TypeNamesAndDatatypes) {
    const char* names[] = {"boolean", "int", "double", "string", "null", "empty", "binary"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(ValueTypeName(i), names[i]);
    // Codes just outside either end of the table give an empty name and do not throw.
    EXPECT_EQ(ValueTypeName(7), "");
    EXPECT_EQ(ValueTypeName(-1), "");
    // Datatype numbers are a separate numbering from the value types: 0 is string here, while 0
    // names boolean above. The gap at 4 is an error, not a default.
    EXPECT_EQ(ValueTypeFromDatatype(0), QV_STRING);
    EXPECT_EQ(ValueTypeFromDatatype(1), QV_INT);
    EXPECT_EQ(ValueTypeFromDatatype(2), QV_DOUBLE);
    EXPECT_EQ(ValueTypeFromDatatype(3), QV_BOOLEAN);
    EXPECT_EQ(ValueTypeFromDatatype(5), QV_BINARY);
    try {
        ValueTypeFromDatatype(4);
        // Without this line a call that returns normally would let the test pass.
        ADD_FAILURE() << "no exception";
    } catch (const QuorException& e) {
        EXPECT_EQ(e.getErrorNumber(), 2052);
        EXPECT_EQ(e.getSeverity(), ES_Error);
        EXPECT_EQ(e.getMessage(), u"Unknown datatype 4 can't be converted");
    }
    EXPECT_EQ(ThrownNumber([] { ValueTypeFromDatatype(-1); }), 2052);
}

// The pair holds the current type and the address of the payload that belongs to it, so the cast
// must match the type. Each address is read before the next setter changes the value.
TEST(QuorValueObject, PayloadAddressFollowsTheType) {
    QuorValueObject v(int32_t(12));
    auto [type, p] = v.getPayload();
    EXPECT_EQ(type, QV_INT);
    EXPECT_EQ(*static_cast<const int32_t*>(p), 12);
    v.setString(u"");
    auto [t2, p2] = v.getPayload();
    EXPECT_EQ(t2, QV_STRING);
    // An empty string still has an address, that of its terminating zero; a null value has none.
    // The assertion stops the test before a null pointer could be read.
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(*static_cast<const char16_t*>(p2), 0);
    v.setNull();
    EXPECT_EQ(v.getPayload().second, nullptr);
    v.setDouble(1.5);
    EXPECT_EQ(*static_cast<const double*>(v.getPayload().second), 1.5);
}

// The third constructor argument decides ownership: false takes over the block, true copies it. An
// adopted block must come from new[] and is not deleted here.
TEST(QuorBinary, SharesAdoptsAndFrees) {
    uint8_t* block = new uint8_t[2]{7, 8};
    QuorBinary adopted(block, 2, false);
    EXPECT_EQ(adopted.getData(), block);
    EXPECT_EQ(adopted.getUseCount(), 1);
    {
        QuorBinary copy(adopted);
        EXPECT_EQ(adopted.getUseCount(), 2);
        QuorBinary other(block, 2, true);
        EXPECT_NE(other.getData(), block);
        // Drops the private copy that other held and joins the shared block, raising the count
        // from 2 to 3.
        other = copy;
        EXPECT_EQ(other.getData(), block);
        EXPECT_EQ(adopted.getUseCount(), 3);
        // Self-assignment must leave the count at 3; a release without a matching acquire would
        // free the block too early.
        other = other;
        EXPECT_EQ(adopted.getUseCount(), 3);
    }
    EXPECT_EQ(adopted.getUseCount(), 1);
    // Null data cancels the length 5, leaving an empty binary with no block and therefore a use
    // count of 0.
    QuorBinary empty(nullptr, 5, true);
    QuorBinary emptyCopy(empty);
    EXPECT_EQ(emptyCopy.getData(), nullptr);
    EXPECT_EQ(emptyCopy.getLength(), 0);
    EXPECT_EQ(emptyCopy.getUseCount(), 0);
    QuorBinary zeroLength(new uint8_t[1], 0, false); // adopted block freed (ASan checks)
    EXPECT_EQ(zeroLength.getLength(), 0);
    // This was the last reference, so block is freed here and must not be read afterwards.
    adopted = empty;
    EXPECT_EQ(adopted.getData(), nullptr);
}

// A block allocated for reading: the caller fills it, copies share it, and
// the last one to go frees it (ASan checks the free matches the allocation,
// also when a shared block is replaced by an adopted one and back).
TEST(QuorBinary, AllocatedBlocksAreFilledSharedAndFreed) {
    uint8_t* data = nullptr;
    QuorBinary filled = QuorBinary::allocate(3, data);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(filled.getData(), data);
    EXPECT_EQ(filled.getLength(), 3);
    EXPECT_EQ(filled.getUseCount(), 1);
    data[0] = 1;
    data[1] = 2;
    data[2] = 3;
    QuorBinary adopted(new uint8_t[1]{9}, 1, false);
    {
        QuorBinary copy(filled);
        EXPECT_EQ(filled.getUseCount(), 2);
        // Moves copy from one block to the other, taking filled back to one owner; the block
        // holding 9 now has two.
        copy = adopted;
        EXPECT_EQ(filled.getUseCount(), 1);
        EXPECT_EQ(copy.getData()[0], 9);
        adopted = filled;
        EXPECT_EQ(filled.getUseCount(), 2);
    }
    EXPECT_EQ(adopted.getData()[2], 3);
    // The bytes outlive the object they were allocated through, because adopted still refers to
    // them.
    filled = QuorBinary();
    EXPECT_EQ(adopted.getUseCount(), 1);
    // Zero length allocates nothing and resets data, which would otherwise keep pointing at the
    // earlier block.
    EXPECT_EQ(QuorBinary::allocate(0, data).getData(), nullptr);
    EXPECT_EQ(data, nullptr);
}
