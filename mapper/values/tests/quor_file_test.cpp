#include "mapper/values/quor_file.h"
#include "mapper/values/quor_moniker.h"
#include "mapper/values/quor_value_object.h"
#include "testsupport/common/temp_dir.h"

#include <gtest/gtest.h>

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
        testsupport::WriteWholeFile(path, bytes);
        return std::u16string(path.begin(), path.end());
    }
    std::u16string OutName() {
        std::string path = dir_ + "/out.qf";
        return std::u16string(path.begin(), path.end());
    }
    std::string ReadOut() { return temp_.Read("out.qf"); }
    testsupport::TempDir temp_;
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
    ASSERT_TRUE(in.is_open());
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
    ASSERT_TRUE(in.is_open());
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
        EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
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
