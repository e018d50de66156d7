#include "mapper/values/quor_file.h"
#include "mapper/values/quor_moniker.h"
#include "mapper/values/quor_value_object.h"
#include "platform/fs/fs.h"
#include "testsupport/common/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace mapper::values;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

class QuorFileTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = temp_.path(); }
    std::u16string Write(const std::string& bytes) {
        std::string path = dir_ + "/in.qf";
        testsupport::common::WriteWholeFile(path, bytes);
        return std::u16string(path.begin(), path.end());
    }
    std::u16string OutName() {
        std::string path = dir_ + "/out.qf";
        return std::u16string(path.begin(), path.end());
    }
    std::string ReadOut() { return temp_.Read("out.qf"); }
    testsupport::common::TempDir temp_;
    std::string dir_;
};

std::string Header(uint16_t major, uint16_t minor) {
    std::string h = "QUORFILE";
    h += char(major & 0xFF);
    h += char(major >> 8);
    h += char(minor & 0xFF);
    h += char(minor >> 8);
    return h;
}

} // namespace

TEST_F(QuorFileTest, ReadsValuesWrittenByHand) {
    const std::string bytes = "\x00\x01"s                             // boolean true
                              "\x01\xFE\xFF\xFF\xFF"s                 // int -2
                              "\x02\x00\x00\x00\x00\x00\x00\x04\x40"s // double 2.5
                              "\x03\x02"
                              "a\x00\xAC\x20"s                 // string "a€"
                              "\x04"                           // null
                              "\x05"                           // empty
                              "\x06\x02\x00\x00\x00\x00\xFF"s; // binary 00 FF
    QuorInputFile in(Write(bytes));
    ASSERT_TRUE(in.isOpen());
    QuorValueObject v;
    ASSERT_TRUE(v.readFrom(in));
    EXPECT_EQ(v.getType(), QV_BOOLEAN);
    EXPECT_TRUE(v.getBool());
    ASSERT_TRUE(v.readFrom(in));
    EXPECT_EQ(v.getInt(), -2);
    ASSERT_TRUE(v.readFrom(in));
    EXPECT_EQ(v.getDouble(), 2.5);
    ASSERT_TRUE(v.readFrom(in));
    EXPECT_EQ(v.getString(), u"a\u20AC");
    ASSERT_TRUE(v.readFrom(in));
    EXPECT_TRUE(v.isNull());
    ASSERT_TRUE(v.readFrom(in));
    EXPECT_TRUE(v.isEmpty());
    ASSERT_TRUE(v.readFrom(in));
    EXPECT_EQ(v.getEncodedValue(), u"0x00FF");
    EXPECT_FALSE(v.readFrom(in)) << "end of file";
}

TEST_F(QuorFileTest, WritesTheSameLayout) {
    {
        QuorOutputFile out(OutName());
        uint8_t bin[] = {0x00, 0xFF};
        QuorValueObject values[] = {
            QuorValueObject(true), QuorValueObject(int32_t(-2)), QuorValueObject(2.5),
            QuorValueObject(std::u16string(u"a\u20AC")), QuorValueObject(QuorBinary(bin, 2))};
        for (const auto& v : values)
            ASSERT_TRUE(v.writeTo(out));
        QuorValueObject n;
        n.setNull();
        ASSERT_TRUE(n.writeTo(out));
        ASSERT_TRUE(QuorValueObject().writeTo(out));
        ASSERT_TRUE(QuorMoniker("ISA", 2, 1).write(out));
        ASSERT_TRUE(out.writeString(std::string(300, 'x')));
    }
    const std::string expected = "\x00\x01"s
                                 "\x01\xFE\xFF\xFF\xFF"s
                                 "\x02\x00\x00\x00\x00\x00\x00\x04\x40"s
                                 "\x03\x02"
                                 "a\x00\xAC\x20"s
                                 "\x06\x02\x00\x00\x00\x00\xFF"s
                                 "\x04"
                                 "\x05"
                                 "\x03ISA\x02\x00\x00\x00\x01\x00\x00\x00"s
                                 "\xFF\x2C\x01\x00\x00"s +
                                 std::string(300, 'x');
    EXPECT_EQ(ReadOut(), expected);
}

TEST_F(QuorFileTest, OpensByTheWindowsSpellingIgnoringCase) {
    Write("\x05");
    std::string windows = dir_ + "\\IN.QF";
    for (char& c : windows) {
        if (c == '/') c = '\\';
    }
    QuorInputFile in(u"C:" + std::u16string(windows.begin(), windows.end()));
    ASSERT_TRUE(in.isOpen());
    QuorValueObject v(int32_t(1));
    ASSERT_TRUE(v.readFrom(in));
    EXPECT_TRUE(v.isEmpty());
}

TEST_F(QuorFileTest, UnknownTypeCodeIsStoredAndFails) {
    QuorInputFile in(Write("\x07\x01\x02"));
    QuorValueObject v;
    EXPECT_FALSE(v.readFrom(in));
    EXPECT_EQ(v.getType(), 7);
    QuorInputFile neg(Write("\xFF"));
    EXPECT_FALSE(v.readFrom(neg));
    EXPECT_EQ(v.getType(), -1);
}

TEST_F(QuorFileTest, TruncatedAndOversizedDataFail) {
    const std::string bad[] = {
        "\x01\x01\x02"s, // int cut short
        "\x02\x00\x00"s, // double cut short
        "\x03\x05"
        "ab"s,                       // string longer than the file
        "\x03\xFF\xFF\xFF\xFF\x7F"s, // 2^31-1 units announced
        "\x03\xFF\x00\x00\x00\x80"s, // negative 32-bit length
        "\x06\xFF\xFF\xFF\x7F"s,     // binary of 2 GiB announced
        "\x06\xFE\xFF\xFF\xFF"s,     // negative binary length
    };
    for (const auto& b : bad) {
        QuorInputFile in(Write(b));
        QuorValueObject v;
        EXPECT_FALSE(v.readFrom(in)) << testing::PrintToString(b);
    }
    QuorInputFile in(Write("\xFF\xFF\xFF\x7F"s));
    std::vector<int32_t> ints;
    EXPECT_FALSE(in.readIntVector(ints));
}

TEST_F(QuorFileTest, StringFormsFollowTheFileVersion) {
    // Below 0x10005 a length byte of 255 is a plain length.
    std::string plain = "\xFF"s + std::string(255, 'p');
    {
        QuorInputFile in(Write(plain));
        in.setVersion(0x10004);
        std::string s;
        ASSERT_TRUE(in.readString(s));
        EXPECT_EQ(s, std::string(255, 'p'));
    }
    {
        QuorInputFile in(Write("\xFF\x03\x00\x00\x00"
                               "abc"s));
        in.setVersion(0x10005);
        std::string s;
        ASSERT_TRUE(in.readString(s));
        EXPECT_EQ(s, "abc");
    }
    // Below 0x10006 wide strings are narrow bytes in the ANSI code page.
    {
        QuorInputFile in(Write("\x02\x80\xE9"s));
        in.setVersion(0x10005);
        std::u16string w;
        ASSERT_TRUE(in.readWideString(w));
        EXPECT_EQ(w, u"\u20AC\u00E9");
    }
    // A zero inside the bytes ends the text, but every byte is consumed.
    {
        QuorInputFile in(Write("\x04"
                               "ab\x00z"
                               "\x03\x00\x00\x00"s));
        std::string s;
        ASSERT_TRUE(in.readString(s));
        EXPECT_EQ(s, "ab");
        int32_t next;
        ASSERT_TRUE(in.readInt(next));
        EXPECT_EQ(next, 3);
    }
    {
        QuorInputFile in(Write("\x03"
                               "a\x00\x00\x00"
                               "b\x00"s));
        std::u16string w;
        ASSERT_TRUE(in.readWideString(w));
        EXPECT_EQ(w, u"a");
        EXPECT_EQ(in.remaining(), 0);
    }
}

// Narrow texts of older files are widened byte by byte: the 0x80-0x9F bytes
// through the Windows-1252 table (the five it leaves undefined keep their
// value), the rest as they are; a zero byte ends the text, and every byte of
// the length is consumed. Run once where the text lies in the read-ahead block
// and once where it straddles the block's end.
TEST_F(QuorFileTest, NarrowWideStringsWidenEveryByte) {
    const std::string text = "A\x80\x81\x8D\x9F\xA0\xE9\xFF"s;
    const std::u16string wide = u"A\u20AC\u0081\u008D\u0178\u00A0\u00E9\u00FF";
    const std::string cut = "\x04z\x00\x80q"s;
    for (size_t lead : {size_t(0), size_t(64 * 1024 - 4)}) {
        std::string bytes(lead, 'x');
        bytes += char(text.size()) + text + cut + "\x07\x00\x00\x00"s;
        QuorInputFile in(Write(bytes));
        in.setVersion(0x10005);
        if (lead > 0) {
            std::vector<char> head(lead);
            ASSERT_TRUE(in.readBytes(head.data(), head.size()));
        }
        std::u16string w;
        ASSERT_TRUE(in.readWideString(w)) << lead;
        EXPECT_EQ(w, wide) << lead;
        ASSERT_TRUE(in.readWideString(w)) << lead;
        EXPECT_EQ(w, u"z") << lead;
        int32_t next = 0;
        ASSERT_TRUE(in.readInt(next)) << lead;
        EXPECT_EQ(next, 7) << lead;
    }
}

TEST_F(QuorFileTest, HeaderAcceptsVersionsUpTo10006) {
    struct Case {
        uint16_t major, minor;
        bool ok;
    } cases[] = {{1, 0, true}, {1, 6, true}, {1, 7, false}, {2, 0, false}, {0, 0xFFFF, true}};
    for (const auto& c : cases) {
        QuorInputFile in(Write(Header(c.major, c.minor)));
        EXPECT_EQ(in.readHeader(), c.ok) << c.major << "." << c.minor;
        if (c.ok) {
            EXPECT_EQ(in.getVersion(), int32_t(c.major) << 16 | c.minor);
        }
    }
    QuorInputFile wrong(Write("QUORFILX\x01\x00\x06\x00"s));
    EXPECT_FALSE(wrong.readHeader());
    QuorInputFile missing(u"/nonexistent/dir/file.qf");
    EXPECT_FALSE(missing.readHeader());
}

TEST_F(QuorFileTest, OtherPrimitives) {
    QuorInputFile in(Write("\x34\x12"
                           "\x02\x00"
                           "hi"
                           "\x02\x00\x00\x00\x01\x00\x00\x00\xFF\xFF\xFF\xFF"
                           "ISA"
                           "I\x00"
                           "\x03"
                           "SEG\x07\x00\x00\x00\x02\x00\x00\x00"s));
    uint16_t s;
    ASSERT_TRUE(in.readShort(s));
    EXPECT_EQ(s, 0x1234);
    std::string shortString;
    ASSERT_TRUE(in.readShortString(shortString));
    EXPECT_EQ(shortString, "hi");
    std::vector<int32_t> ints;
    ASSERT_TRUE(in.readIntVector(ints));
    EXPECT_EQ(ints, (std::vector<int32_t>{1, -1}));
    EXPECT_TRUE(in.matchString("ISA"));
    EXPECT_FALSE(in.matchString("IS")) << "a zero byte fails the match";
    QuorMoniker m;
    ASSERT_TRUE(m.read(in));
    EXPECT_EQ(m.getName(), "SEG");
    EXPECT_EQ(m.getIndex(), 7);
    EXPECT_EQ(m.getType(), 2);
    EXPECT_FALSE(m.read(in));
}

// Reads that cross the read-ahead block, and a block larger than it, come out
// byte for byte.
TEST_F(QuorFileTest, ReadsAcrossBlocks) {
    std::string bytes;
    for (int i = 0; i < 40000; ++i) {
        bytes += "\x03"
                 "abc"s;
    }
    std::string big(200000, 'q');
    big[199999] = 'z';
    bytes += "\x40\x0D\x03\x00"s + big; // binary of 200000 bytes
    QuorInputFile in(Write(bytes));
    for (int i = 0; i < 40000; ++i) {
        std::string s;
        ASSERT_TRUE(in.readString(s)) << i;
        ASSERT_EQ(s, "abc") << i;
    }
    QuorBinary b;
    ASSERT_TRUE(in.readBinary(b));
    ASSERT_EQ(b.getLength(), 200000);
    EXPECT_EQ(b.getData()[199999], 'z');
    EXPECT_EQ(in.remaining(), 0);
    EXPECT_TRUE(in.seek(4));
    std::string s;
    ASSERT_TRUE(in.readString(s));
    EXPECT_EQ(s, "abc");
    EXPECT_FALSE(in.seek(int64_t(bytes.size()) + 1));
    EXPECT_FALSE(in.good());
    in.clear();
    EXPECT_TRUE(in.good());
}

// Records of 30 bytes straddle the 64 KiB read-ahead blocks at every field in
// turn (wide text, int list, narrow text): each reads the same whether it lies
// whole in the block or not, texts cut at their first zero.
TEST_F(QuorFileTest, ReadsRecordsThatStraddleBlocks) {
    const std::string record = "\x04"
                               "a\x00\xAC\x20\x00\x00z\x00"s // wide "a€", zero, "z"
                               "\x03\x00\x00\x00"
                               "\x01\x00\x00\x00\xFF\xFF\xFF\xFF\x00\x00\x00\x80"s // 1, -1, INT_MIN
                               "\x04"
                               "xy\x00z"s; // narrow "xy", zero, "z"
    ASSERT_EQ(record.size(), 30u);
    const int records = 30000; // about 14 blocks
    std::string bytes;
    for (int i = 0; i < records; ++i)
        bytes += record;
    QuorInputFile in(Write(bytes));
    ASSERT_TRUE(in.isOpen());
    std::u16string w;
    std::vector<int32_t> v;
    std::string n;
    for (int i = 0; i < records; ++i) {
        ASSERT_TRUE(in.readWideString(w)) << i;
        ASSERT_EQ(w, u"a\u20AC") << i;
        ASSERT_TRUE(in.readIntVector(v)) << i;
        ASSERT_EQ(v, (std::vector<int32_t>{1, -1, INT32_MIN})) << i;
        ASSERT_TRUE(in.readString(n)) << i;
        ASSERT_EQ(n, "xy") << i;
        ASSERT_EQ(in.tell(), int64_t(i + 1) * 30);
    }
    EXPECT_EQ(in.remaining(), 0);
    EXPECT_FALSE(in.readString(n));
    EXPECT_FALSE(in.good());
    // Back into the middle, just behind a block boundary and to the start.
    in.clear();
    for (int64_t at : {int64_t(65536 / 30 * 30), int64_t(131072 / 30 * 30 + 30), int64_t(0)}) {
        ASSERT_TRUE(in.seek(at + 9)) << at;
        ASSERT_TRUE(in.readIntVector(v)) << at;
        EXPECT_EQ(v, (std::vector<int32_t>{1, -1, INT32_MIN})) << at;
        EXPECT_EQ(in.tell(), at + 25);
    }
    // A list claiming more ints than are left fails before reading them.
    ASSERT_TRUE(in.seek(int64_t(bytes.size()) - 5));
    EXPECT_FALSE(in.readIntVector(v));
    ASSERT_TRUE(in.seek(int64_t(bytes.size()) - 5));
    ASSERT_TRUE(in.readString(n));
    EXPECT_EQ(n, "xy");
}

// Below 0x10005 a length must fit its byte; below 0x10006 wide texts are
// written as Windows-1252 bytes, the form the reader of that version expects.
TEST_F(QuorFileTest, WritesTheStringFormsOfOlderVersions) {
    {
        QuorOutputFile out(OutName());
        out.setVersion(0x10004);
        ASSERT_TRUE(out.writeString(std::string(255, 'p')));
        EXPECT_FALSE(out.writeString(std::string(256, 'p')));
        ASSERT_TRUE(out.writeWideString(u"\u20AC\u00E9"));
        EXPECT_FALSE(out.writeWideString(u"\u4E00")) << "no Windows-1252 byte";
        ASSERT_TRUE(out.writeShortString("hi"));
        ASSERT_TRUE(out.close());
    }
    EXPECT_EQ(ReadOut(), "\xFF"s + std::string(255, 'p') + "\x02\x80\xE9\x02\x00hi"s);
    QuorInputFile in(OutName());
    in.setVersion(0x10004);
    std::string s;
    std::u16string w;
    ASSERT_TRUE(in.readString(s));
    EXPECT_EQ(s.size(), 255u);
    ASSERT_TRUE(in.readWideString(w));
    EXPECT_EQ(w, u"\u20AC\u00E9");
}

class QuorFileFaultTest : public QuorFileTest {
protected:
    void TearDown() override { platform::fs::SetFaultHook(nullptr); }
    static void FailOn(platform::fs::Op failing) {
        platform::fs::SetFaultHook(
            [failing](platform::fs::Op op, const std::string&) { return op == failing ? EIO : 0; });
    }
};

// A failing read is a failed read, never a value made of nothing.
TEST_F(QuorFileFaultTest, ReadFaultIsReported) {
    const std::u16string name = Write(Header(1, 6) + "\x01\x00\x00\x00"s);
    {
        FailOn(platform::fs::Op::Open);
        QuorInputFile in(name);
        EXPECT_FALSE(in.isOpen());
        EXPECT_EQ(in.lastError().code, EIO);
        EXPECT_FALSE(in.readHeader());
    }
    {
        FailOn(platform::fs::Op::Read);
        QuorInputFile in(name);
        ASSERT_TRUE(in.isOpen());
        EXPECT_FALSE(in.readHeader());
        EXPECT_EQ(in.lastError().code, EIO);
        int32_t v = 7;
        EXPECT_FALSE(in.readInt(v));
    }
    platform::fs::SetFaultHook(nullptr);
    QuorInputFile in(name);
    EXPECT_TRUE(in.readHeader());
}

// A failing write makes the write, or the close that flushes it, report
// failure; nothing after it claims success.
TEST_F(QuorFileFaultTest, WriteFaultIsReported) {
    {
        FailOn(platform::fs::Op::Open);
        QuorOutputFile out(OutName());
        EXPECT_FALSE(out.isOpen());
        EXPECT_FALSE(out.writeInt(1));
        EXPECT_FALSE(out.close());
    }
    {
        platform::fs::SetFaultHook(nullptr);
        QuorOutputFile out(OutName());
        ASSERT_TRUE(out.writeInt(1));
        FailOn(platform::fs::Op::Write);
        EXPECT_FALSE(out.close());
        EXPECT_EQ(out.lastError().code, EIO);
    }
    {
        platform::fs::SetFaultHook(nullptr);
        QuorOutputFile out(OutName());
        FailOn(platform::fs::Op::Write);
        // More than one block forces a flush inside the writes.
        bool allWritten = true;
        for (int i = 0; i < 40000 && allWritten; ++i) {
            allWritten = out.writeInt(i);
        }
        EXPECT_FALSE(allWritten);
        EXPECT_FALSE(out.good());
        EXPECT_FALSE(out.writeInt(1));
        EXPECT_FALSE(out.close());
    }
}
