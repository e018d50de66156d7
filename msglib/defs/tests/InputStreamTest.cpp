/*
 * Checks the input side of definition loading from the bottom up: decoding of single values,
 * buffering of a source of unknown length, the memory budget for a load, and the version-dependent
 * head of a file. The decoding tests lay out literal bytes, read them in field order, and check
 * both the values and, in many cases, where the stream stands afterwards, because a read that
 * consumes too much or too little shifts every later field. Failures arrive as InvalidFile, whose
 * text ThrownText hands back for exact comparison. The version tests close the loop by reading
 * back files that the definition writer produced.
 */
#include "msglib/defs/InputStream.h"
#include "DefinitionFormat.h"
#include "LoadBudget.h"
#include "msglib/text/Exceptions.h"

#include "testsupport/defwriter/DefinitionWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

using namespace msglib;
using Bytes = std::vector<uint8_t>;

namespace {

struct Reader {
    // Must be declared before the stream: members are initialized in declaration order, and the
    // stream is built from this vector's pointer and size.
    Bytes bytes;
    MemoryInputStream in;
    explicit Reader(Bytes b) : bytes(std::move(b)), in(bytes.data(), bytes.size()) {}
};

// Only InvalidFile is turned into text; an exception of another type passes through and fails the
// test. The fallback text keeps "no exception" distinct from an exception whose text is empty.
std::string ThrownText(const std::function<void()>& f) {
    try {
        f();
    } catch (const InvalidFile& e) {
        return e.Text();
    }
    return "(nothing thrown)";
}

} // namespace

// A count below 255 takes one byte. 0xFF announces a big-endian 16-bit count, and 0xFFFF in that
// place announces a 32-bit one. So 65534 is FF FF FE, while 65535 needs the seven-byte form
// because its 16-bit pattern is the marker.
TEST(InputStreamPrimitives, CompactCountsInAllThreeForms) {
    struct Case {
        Bytes bytes;
        uint32_t count;
    } cases[] = {
        {{0x00}, 0},
        {{0xFE}, 254},
        {{0xFF, 0x00, 0xFF}, 255},
        {{0xFF, 0x01, 0x00}, 256},
        {{0xFF, 0xFF, 0xFE}, 65534},
        {{0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF}, 65535},
        {{0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x00}, 65536},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        Reader r(c.bytes);
        // Differs from the expected counts, so a read that leaves its argument untouched fails.
        uint32_t count = 1234;
        r.in.ReadCount(count);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(r.in.BytesLeft(), 0u) << c.count;
        // The writer encodes each count in exactly these bytes.
        testsupport::defwriter::ByteWriter w;
        w.Count(c.count);
        EXPECT_EQ(w.Bytes(), c.bytes) << c.count;
    }
}

TEST(InputStreamPrimitives, IntegersAreBigEndian) {
    Reader r({0x12, 0x34, 0xFF, 0xFE, 0x12, 0x34, 0x56, 0x78, 0x80, 0x00,
              0x00, 0x00, 0x81, 0xFF, 0x00, 0x02, 0x00, 0x00, 0x00, 0x05});
    int16_t a, b;
    int32_t c, d;
    int8_t e;
    bool f, g;
    // Each call returns the stream, so the fields are consumed from left to right. The byte 0x81
    // is 129 - 256 = -127 as a signed value, and 0xFF shows that a true flag need not be 1.
    r.in.ReadInt16(a).ReadInt16(b).ReadInt32(c).ReadInt32(d).ReadInt8(e).ReadBool(f).ReadBool(g);
    EXPECT_EQ(a, 0x1234);
    EXPECT_EQ(b, -2);
    EXPECT_EQ(c, 0x12345678);
    EXPECT_EQ(d, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(e, -127);
    EXPECT_TRUE(f);
    EXPECT_FALSE(g);
    uint32_t u;
    r.in.ReadUInt32(u);
    EXPECT_EQ(u, 0x02000000u);
    EXPECT_EQ(r.in.ReadByte(), 5);
}

TEST(InputStreamPrimitives, UnsignedAndValueFormsOfInt32) {
    Reader r({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF});
    uint32_t u;
    r.in.ReadUInt32(u);
    EXPECT_EQ(u, 0xFFFFFFFEu);
    EXPECT_EQ(r.in.ReadInt32Value(), -1);
}

// The length of 3 covers 41 00 42. The text ends at the zero byte, but the 0x42 behind it must
// still be consumed or the next field would start one byte early.
TEST(InputStreamPrimitives, NarrowTextIsCutAtNulWithEveryByteConsumed) {
    Reader r({0x00, 0x03, 0x41, 0x00, 0x42, 0x99});
    std::string s = "old";
    r.in.ReadString(s);
    EXPECT_EQ(s, "A");
    EXPECT_EQ(r.in.ReadByte(), 0x99); // the reader stands behind the 0x42
}

// Taken as a signed 16-bit number, 0x8000 would be -32768 instead of 32768 characters.
TEST(InputStreamPrimitives, NarrowTextLengthIsUnsigned) {
    Bytes b{0x80, 0x00};
    b.resize(2 + 0x8000, 'x');
    Reader r(b);
    std::string s;
    r.in.ReadString(s);
    EXPECT_EQ(s.size(), 0x8000u);
    EXPECT_EQ(r.in.BytesLeft(), 0u);
}

// 0xE9 is -23 as a signed byte, and sign extension to 16 bits makes it 0xFFE9, not 0x00E9. 0x41 is
// positive and stays as it is. Reading into a narrow record widens nothing, so 0x80 is kept.
TEST(InputStreamPrimitives, WideningTakesBytesAsSigned) {
    Reader r({0x00, 0x02, 0xE9, 0x41, 0x00, 0x02, 0xE9, 0x41, 0x00, 0x01, 0x80});
    std::u16string w;
    r.in.ReadWString(w);
    // The escape takes exactly four hex digits, so the final A is a character of its own.
    EXPECT_EQ(w, std::u16string(u"\uFFE9A"));
    WCharString record;
    r.in.ReadTextInto(record);
    EXPECT_EQ(record.ToWString(), std::u16string(u"\uFFE9A"));
    CharString narrow;
    r.in.ReadCharString(narrow);
    EXPECT_EQ(narrow.Length(), 1);
    EXPECT_EQ(uint8_t(narrow.Text()[0]), 0x80);
}

TEST(InputStreamPrimitives, EmptyNarrowTextGivesAnAllocatedEmptyRecord) {
    Reader r({0x00, 0x00});
    CharString s("x", 1);
    r.in.ReadCharString(s);
    ASSERT_NE(s.Text(), nullptr);
    EXPECT_EQ(s.Length(), 0);
}

// The length counts 16-bit units, not bytes: 4 units are 8 bytes. The text stops at the third
// unit, yet the fourth is consumed too, which leaves 0x77 next.
TEST(InputStreamPrimitives, WideTextIsBigEndianAndCutAtZeroUnit) {
    Reader r({0x00, 0x04, 0x20, 0xAC, 0x00, 0x41, 0x00, 0x00, 0x00, 0x42, 0x77});
    WCharString w;
    r.in.ReadWideString(w);
    EXPECT_EQ(w.ToWString(), std::u16string(u"\u20ACA"));
    EXPECT_EQ(r.in.ReadByte(), 0x77);
}

TEST(InputStreamPrimitives, EightByteValueIsAnIeeeDoubleMostSignificantFirst) {
    // 1.5 and -0.1 as IEEE 754 doubles.
    Reader r({0x3F, 0xF8, 0,    0,    0,    0,    0,    0,    0xBF, 0xB9, 0x99, 0x99,
              0x99, 0x99, 0x99, 0x9A, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
    double a, b;
    // The argument's type picks the overload: a double receives the eight bytes as its bit
    // pattern, an int64_t receives them as an integer.
    r.in.ReadInt64(a).ReadInt64(b);
    EXPECT_EQ(a, 1.5);
    EXPECT_EQ(b, -0.1);
    int64_t raw;
    r.in.ReadInt64(raw);
    EXPECT_EQ(raw, 0x0102030405060708);
}

TEST(InputStreamPrimitives, GuidFields) {
    Reader r({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5,
              0xA6, 0xA7});
    Guid g;
    r.in.ReadGuid(g);
    EXPECT_EQ(g.data1, 0x01020304u);
    EXPECT_EQ(g.data2, 0x0506);
    EXPECT_EQ(g.data3, 0x0708);
    EXPECT_EQ(g.data4[0], 0xA0);
    EXPECT_EQ(g.data4[7], 0xA7);
    EXPECT_EQ(r.in.BytesLeft(), 0u);
}

TEST(InputStreamPrimitives, ReadingPastTheEndThrowsTheFileText) {
    EXPECT_EQ(ThrownText([] {
                  Reader r({0x00, 0x00, 0x01});
                  r.in.ReadInt32Value();
              }),
              "Unexpected end of input file");
    EXPECT_EQ(ThrownText([] {
                  Reader r({0x00, 0x05, 'a', 'b'});
                  std::string s;
                  r.in.ReadString(s);
              }),
              "Unexpected end of input file");
}

// The arguments are an item count and the bytes each item needs at least. Two items of 4 bytes fit
// the 8 bytes exactly, three need 12, and the last product is too large for 32 bits.
TEST(InputStreamPrimitives, CountsBeyondTheRestOfTheInputAreRefusedBeforeReading) {
    Reader r({1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_NO_THROW(r.in.RequireItems(2, 4));
    EXPECT_NO_THROW(r.in.RequireItems(0, 100));
    EXPECT_THROW(r.in.RequireItems(3, 4), InvalidFile);
    EXPECT_THROW(r.in.RequireItems(0xFFFFFFFFull, 9), InvalidFile);
}

// A source that cannot tell its size, as a pipe cannot.
class UnsizedInput : public InputStream {
public:
    explicit UnsizedInput(Bytes bytes) : bytes_(std::move(bytes)) {}
    // The only override, so the size stays unknown and the end of the input shows itself only
    // through this exception.
    uint8_t ReadByte() override {
        if (next_ >= bytes_.size()) throw InvalidFile(loadtext::kUnexpectedEnd);
        return bytes_[next_++];
    }

private:
    Bytes bytes_;
    size_t next_ = 0;
};

TEST(InputStreamBuffering, UnsizedInputIsReadIntoMemoryUpToTheLimit) {
    Bytes bytes(BufferedInputStream::kBlockSize + 5);
    // Neighbouring bytes differ by 7 modulo 256, so a byte lost or repeated at the block boundary
    // shows in the comparison.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    UnsizedInput source(bytes);
    EXPECT_EQ(source.BytesLeft(), InputStream::kUnknownSize);
    // Across a block boundary, and with its length known.
    BufferedInputStream whole(source, bytes.size());
    EXPECT_EQ(whole.BytesLeft(), bytes.size());
    Bytes read;
    while (whole.BytesLeft() > 0)
        read.push_back(whole.ReadByte());
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(ThrownText([&] { whole.ReadByte(); }), "Unexpected end of input file");
    // One byte more than the limit is refused.
    UnsizedInput longer(Bytes(11, 1));
    EXPECT_EQ(ThrownText([&] { BufferedInputStream refused(longer, 10); }),
              "Unexpected error occurred while loading parser control file");
    UnsizedInput empty(Bytes{});
    EXPECT_EQ(BufferedInputStream(empty, 10).BytesLeft(), 0u);
}

TEST(LoadBudgetLimits, GrowWithTheFileAboveTheFloor) {
    EXPECT_EQ(LoadBudget::LimitFor(0), kLoadMemoryFloor);
    EXPECT_EQ(LoadBudget::LimitFor(kLoadMemoryFloor / kLoadMemoryPerFileByte), kLoadMemoryFloor);
    EXPECT_EQ(LoadBudget::LimitFor(uint64_t(1) << 30),
              (uint64_t(1) << 30) * kLoadMemoryPerFileByte);
    // The limit must stay at the largest value here; a product that wrapped around could give a
    // huge file a tiny limit.
    EXPECT_EQ(LoadBudget::LimitFor(std::numeric_limits<uint64_t>::max()),
              std::numeric_limits<uint64_t>::max());
}

TEST(LoadBudgetLimits, ChargesAddUpAndStopAtTheLimit) {
    LoadBudget budget(1000);
    budget.Charge(10, 50);
    budget.Charge(0, 1u << 30); // nothing
    EXPECT_EQ(budget.Used(), 500u);
    budget.Charge(1, 500); // exactly up to the limit
    EXPECT_EQ(budget.Used(), 1000u);
    EXPECT_EQ(ThrownText([&] { budget.Charge(1, 1); }),
              "Unexpected error occurred while loading parser control file");
    // The refused charge is not added to the total.
    EXPECT_EQ(budget.Used(), 1000u);
    // Counts whose product does not fit in 64 bits are over any limit.
    LoadBudget big(std::numeric_limits<uint64_t>::max());
    // The product is 2^80, which would wrap to 0 in 64 bits and pass as a free charge.
    EXPECT_THROW(big.Charge(uint64_t(1) << 40, uint64_t(1) << 40), InvalidFile);
    // An input charges the budget it is given, and nothing without one.
    Reader r({});
    r.in.Charge(1000, 1000);
    // This budget is already full at 1000, so a single byte more is refused.
    r.in.SetBudget(&budget);
    EXPECT_THROW(r.in.Charge(1, 1), InvalidFile);
}

TEST(DefinitionVersion, NewestReadableIs857) {
    for (int32_t v : {0, 511, 852, 857}) {
        auto bytes = testsupport::defwriter::DefinitionWriter::SmallestFile(v);
        MemoryInputStream in(bytes.data(), bytes.size());
        EXPECT_EQ(ReadDefinitionVersion(in), v);
    }
    Bytes newer{0x00, 0x00, 0x03, 0x5A}; // 858
    MemoryInputStream in(newer.data(), newer.size());
    EXPECT_EQ(ThrownText([&] { ReadDefinitionVersion(in); }),
              "The PCF is newer than this version of Velmira");
}

TEST(DefinitionVersion, SmallestFilesAsHandWritten) {
    // Version 852 and below: the version and a message-set count of 0.
    EXPECT_EQ(testsupport::defwriter::DefinitionWriter::SmallestFile(852),
              (Bytes{0x00, 0x00, 0x03, 0x54, 0x00, 0x00, 0x00, 0x00}));
    // Version 857: empty custom-type and array-type tables, a false flag, no
    // keys, no values, no message set.
    EXPECT_EQ(
        testsupport::defwriter::DefinitionWriter::SmallestFile(857),
        (Bytes{0x00, 0x00, 0x03, 0x59, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0, 0, 0, 0}));
}

TEST(DefinitionVersion, SmallestFileOfEveryVersionReadsToItsEndThroughTheGates) {
    // The writer places the head's fields from its own table; reading them
    // back through the reader's gates must land exactly on the end.
    struct Case {
        int32_t version;
        size_t size;
    } cases[] = {{0, 8}, {512, 8}, {852, 8}, {853, 16}, {854, 17}, {855, 19}, {856, 19}, {857, 19}};
    // The sizes follow from the gates: 4 bytes of version and 4 of message-set count make 8, the
    // two type-table counts add 8 from 853, the flag adds 1 from 854, and two one-byte compact
    // counts add 2 from 855, giving 19.
    for (const auto& c : cases) {
        auto bytes = testsupport::defwriter::DefinitionWriter::SmallestFile(c.version);
        EXPECT_EQ(bytes.size(), c.size) << c.version;
        MemoryInputStream in(bytes.data(), bytes.size());
        int32_t version = ReadDefinitionVersion(in);
        if (gate::HasTypeTables(version)) {
            uint32_t customTypes, arrayTypes;
            in.ReadUInt32(customTypes).ReadUInt32(arrayTypes);
            EXPECT_EQ(customTypes + arrayTypes, 0u);
        }
        if (gate::HasVariableFieldsFlag(version)) {
            bool flag;
            in.ReadBool(flag);
            EXPECT_FALSE(flag);
        }
        if (gate::HasDefinitionUserData(version)) {
            uint32_t keys, values;
            in.ReadCount(keys).ReadCount(values);
            EXPECT_EQ(keys + values, 0u);
        }
        // This count comes last, so a gate opened for the wrong version shifts it or leaves bytes
        // over.
        EXPECT_EQ(in.ReadInt32Value(), 0) << "message-set count of " << c.version;
        EXPECT_EQ(in.BytesLeft(), 0u) << c.version;
    }
}
