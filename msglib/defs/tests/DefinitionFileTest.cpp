/*
 * Exercises the buffered reading of a binary definition file: how a path is opened, how bytes,
 * 32-bit integers, strings and blocks come out in file order, and what is thrown when the data
 * runs out. A test writes its bytes through the fixture into a directory of its own, opens a
 * DefinitionFile on the path and reads forward. Failures are compared by the text carried in
 * InvalidFile, which the fixture turns into a string. Several sizes are built from kBufferSize so
 * that reads end on a buffer edge or cross it.
 */
#include "msglib/defs/DefinitionFile.h"
#include "msglib/text/Exceptions.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

using namespace msglib;
namespace fs = std::filesystem;

namespace {

class DefinitionFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test processes that run at the same time out of
        // each other's directories, since the file name inside is the same for all tests.
        dir_ = fs::temp_directory_path() /
               ("deffile-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::vector<uint8_t>& bytes) {
        std::string path = (dir_ / "test.pcf").string();
        // The stream is a local, so it is flushed and closed on return, before a DefinitionFile
        // opens the path.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    // Gives the text of the InvalidFile thrown by f. Other exception types pass through and fail
    // the test, and a call that throws nothing yields a text that matches none of the expected
    // messages.
    static std::string TextOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const InvalidFile& e) {
            return e.Text();
        }
        return "(nothing thrown)";
    }

    fs::path dir_;
};

} // namespace

TEST_F(DefinitionFileTest, MissingFileIsNotOpened) {
    EXPECT_EQ(TextOf([&] { DefinitionFile f((dir_ / "absent.pcf").string()); }),
              "Input file was not opened");
}

TEST_F(DefinitionFileTest, NameIsFoundIgnoringCaseAndWindowsSpelling) {
    // Integers are stored high byte first: 0x0359 is 3 * 256 + 89 = 857.
    Write({0x00, 0x00, 0x03, 0x59});
    std::string spelled = (dir_ / "TEST.PCF").string();
    for (char& c : spelled)
        if (c == '/') c = '\\';
    // The file on disk is "test.pcf" under a Unix path; this spelling has a drive letter,
    // backslashes and an upper-case name, and must still reach it.
    DefinitionFile f("C:" + spelled);
    EXPECT_EQ(f.ReadInt32Value(), 857);
}

TEST_F(DefinitionFileTest, DirectoryOrFailedOpenIsNotOpened) {
    fs::create_directories(dir_ / "sub.pcf");
    EXPECT_EQ(TextOf([&] { DefinitionFile f((dir_ / "sub.pcf").string()); }),
              "Input file was not opened");
    std::string path = Write({1, 2, 3, 4});
    // The hook reports EIO for opening alone and 0 for other operations, so an existing, readable
    // file fails at just that step.
    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string&) {
        return op == platform::fs::Op::Open ? EIO : 0;
    });
    std::string text = TextOf([&] { DefinitionFile f(path); });
    // The hook is shared by the whole process; left in place, it would make the opens of later
    // tests fail too.
    platform::fs::SetFaultHook(nullptr);
    EXPECT_EQ(text, "Input file was not opened");
}

TEST_F(DefinitionFileTest, FileEndingInsideAnInt32ThrowsAtTheFirstMissingByte) {
    // Three bytes are one short of an int32. Opening and BytesLeft still work; the error comes
    // from the read.
    DefinitionFile f(Write({0x00, 0x00, 0x03}));
    EXPECT_EQ(f.BytesLeft(), 3u);
    EXPECT_EQ(TextOf([&] { f.ReadInt32Value(); }), "Unexpected end of input file");
}

TEST_F(DefinitionFileTest, EmptyFileThrowsOnFirstRead) {
    DefinitionFile f(Write({}));
    EXPECT_EQ(TextOf([&] { f.ReadByte(); }), "Unexpected end of input file");
    // Still readable as far as the object goes: a second read throws again.
    EXPECT_EQ(TextOf([&] { f.ReadByte(); }), "Unexpected end of input file");
}

TEST_F(DefinitionFileTest, ExactlyOneBlockReadsEveryByteThenThrows) {
    std::vector<uint8_t> bytes(DefinitionFile::kBufferSize);
    // 7 is odd, so the pattern runs through all 256 byte values before repeating, and a skipped or
    // doubled byte shows up at once.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + 3);
    DefinitionFile f(Write(bytes));
    for (size_t i = 0; i < bytes.size(); ++i) {
        ASSERT_EQ(f.ReadByte(), bytes[i]) << i;
    }
    EXPECT_EQ(f.BytesLeft(), 0u);
    EXPECT_EQ(TextOf([&] { f.ReadByte(); }), "Unexpected end of input file");
}

TEST_F(DefinitionFileTest, ValuesSpanningBlockBoundariesReadWhole) {
    // An int32 whose bytes straddle the end of the first block.
    std::vector<uint8_t> bytes(DefinitionFile::kBufferSize - 2, 0xEE);
    // Two bytes of the first block remain, so 0x12 0x34 end it and 0x56 0x78 start the next. The
    // string follows as a two-byte length, 0x0002, and its two characters: 4 + 2 + 2 = 8 bytes.
    bytes.insert(bytes.end(), {0x12, 0x34, 0x56, 0x78, 0x00, 0x02, 'o', 'k'});
    DefinitionFile f(Write(bytes));
    for (size_t i = 0; i < DefinitionFile::kBufferSize - 2; ++i)
        f.ReadByte();
    EXPECT_EQ(f.BytesLeft(), 8u);
    EXPECT_EQ(f.ReadInt32Value(), 0x12345678);
    std::string s;
    f.ReadString(s);
    EXPECT_EQ(s, "ok");
    EXPECT_EQ(f.BytesLeft(), 0u);
    EXPECT_THROW(f.ReadByte(), InvalidFile);
}

TEST_F(DefinitionFileTest, CountsLargerThanTheFileAreRefused) {
    DefinitionFile f(Write({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    f.ReadByte();
    // The count is held against the bytes still unread, not the file size: after one of ten bytes,
    // nine one-byte items fit and ten do not.
    EXPECT_NO_THROW(f.RequireItems(9, 1));
    EXPECT_THROW(f.RequireItems(10, 1), InvalidFile);
}

TEST_F(DefinitionFileTest, BlocksReadAcrossTheBufferAndMixWithBytes) {
    std::vector<uint8_t> bytes(DefinitionFile::kBufferSize * 2 + 100);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 13 + 1);
    DefinitionFile f(Write(bytes));
    EXPECT_EQ(f.ReadByte(), bytes[0]);
    std::vector<uint8_t> block(DefinitionFile::kBufferSize + 10);
    ASSERT_EQ(f.ReadBlock(block.data(), block.size()), block.size());
    EXPECT_TRUE(std::equal(block.begin(), block.end(), bytes.begin() + 1));
    // Offset 0 went to the single byte and offsets 1 to block.size() to the block, so the next
    // byte is at block.size() + 1.
    EXPECT_EQ(f.ReadByte(), bytes[block.size() + 1]);
    // At the end a block is short, then empty.
    std::vector<uint8_t> rest(DefinitionFile::kBufferSize * 2);
    // Two single bytes and one block are gone: (2K + 100) - (K + 10) - 2 = K + 88 bytes remain,
    // where K is kBufferSize.
    const size_t left = bytes.size() - block.size() - 2;
    ASSERT_EQ(f.ReadBlock(rest.data(), rest.size()), left);
    EXPECT_TRUE(std::equal(rest.begin(), rest.begin() + std::ptrdiff_t(left),
                           bytes.end() - std::ptrdiff_t(left)));
    EXPECT_EQ(f.BytesLeft(), 0u);
    // ReadBlock reports the end by a count of 0, while ReadByte throws at the same place.
    EXPECT_EQ(f.ReadBlock(rest.data(), rest.size()), 0u);
    EXPECT_THROW(f.ReadByte(), InvalidFile);
}
