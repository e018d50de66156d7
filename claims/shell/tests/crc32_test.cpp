/*
 * Checks the shell's CRC routines against zlib's crc32 and a few known values. The buffer tests
 * draw their bytes from generators with fixed seeds, so a failure comes back with the same data,
 * and they compare whole buffers as well as a CRC carried from piece to piece. The file tests
 * write bytes into a directory of their own, open them through TextFile and expect the CRC of the
 * text as the reader hands it over.
 */
#include "claims/shell/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/fs/textfile.h"

using namespace corvix;

namespace {

uint32_t ZlibCrc(uint32_t crc, const std::string& data) {
    return static_cast<uint32_t>(
        crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Takes one generator step per byte, so the order of calls in a test decides which bytes each call
// gets.
std::string RandomBytes(std::mt19937& rng, size_t n) {
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng() & 0xFF);
    return s;
}

TEST(Crc32Test, KnownValuesAndContinuation) {
    EXPECT_EQ(Crc32String("abc", 0), 0x352441C2u);
    // The CRC so far is the seed of the next call, with 0 at the start, as in zlib; the caller
    // applies no inversion of its own.
    EXPECT_EQ(Crc32String("c", Crc32String("ab", 0)), 0x352441C2u);
    EXPECT_EQ(Crc32String("", 0), 0u);
    EXPECT_EQ(Crc32String("123456789", 0), 0xCBF43926u);
    // The text routine stops at a NUL byte.
    EXPECT_EQ(Crc32String(std::string("abc\0def", 7), 0), 0x352441C2u);
}

TEST(Crc32Test, EqualsZlibOnRandomBuffers) {
    std::mt19937 rng(20260901);
    // Every length around the sixteen-byte stride, both sides of the size
    // from which zlib takes over, odd alignments, and 1 MiB.
    std::vector<size_t> sizes;
    for (size_t n = 0; n <= 40; ++n)
        sizes.push_back(n);
    for (size_t n : {255u, 256u, 257u, 1023u, 1024u, 1025u, 4095u, 65536u + 3u})
        sizes.push_back(n);
    sizes.push_back(1u << 20);
    for (size_t n : sizes) {
        // The three spare bytes let the largest offset, 3, still leave a full slice of n bytes.
        const std::string data = RandomBytes(rng, n + 3);
        for (size_t offset : {0u, 1u, 3u}) {
            const std::string slice = data.substr(offset, n);
            // Odd sizes start from 0 and even ones from a random CRC, so both a fresh and a
            // continued sum are compared.
            const uint32_t seed = n % 2 ? 0u : static_cast<uint32_t>(rng());
            EXPECT_EQ(Crc32Update(seed, slice.data(), slice.size()), ZlibCrc(seed, slice))
                << "size " << n << " offset " << offset;
        }
    }
}

TEST(Crc32Test, OneMebibyteInPiecesEqualsZlibInOne) {
    std::mt19937 rng(7);
    const std::string data = RandomBytes(rng, 1u << 20);
    // Pieces below, at and above the size from which zlib takes over, so a
    // running CRC passes between the two paths.
    for (size_t piece : {1000u, 1024u, 3000u}) {
        uint32_t crc = 0;
        // The min keeps the last piece inside the buffer: 1048576 bytes in pieces of 1000 end with
        // one of 576.
        for (size_t at = 0; at < data.size(); at += piece)
            crc = Crc32Update(crc, data.data() + at, std::min<size_t>(piece, data.size() - at));
        EXPECT_EQ(crc, ZlibCrc(0, data)) << "pieces of " << piece;
    }
}

class Crc32FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("crc32file_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Write(const std::string& name, const std::string& bytes) {
        const auto path = dir_ / name;
        // The stream is a temporary that closes at the end of this statement, so the bytes are
        // written out before a test opens the path; binary mode keeps CR and NUL as given.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::filesystem::path dir_;
};

TEST_F(Crc32FileTest, TextFileLinesWithLineFeedEnds) {
    // CR LF reads as LF in text mode, so the CRC is that of the LF text.
    const std::string path = Write("setup.ini", "[Setup]\r\nDataDir=C:\\DATA\r\nLast");
    platform::fs::TextFile f;
    ASSERT_TRUE(f.Open(path, "r"));
    EXPECT_EQ(Crc32File(f), ZlibCrc(0, "[Setup]\nDataDir=C:\\DATA\nLast"));
}

TEST_F(Crc32FileTest, LongLinesAreReadInPiecesAndTheCrcIsUnchanged) {
    std::mt19937 rng(3);
    std::string text;
    for (int i = 0; i < 50; ++i) {
        std::string line(rng() % 700, 'x');
        for (char& c : line)
            c = static_cast<char>('A' + rng() % 26);
        text += line + "\n";
    }
    const std::string path = Write("long.txt", text);
    platform::fs::TextFile f;
    ASSERT_TRUE(f.Open(path, "r"));
    EXPECT_EQ(Crc32File(f), ZlibCrc(0, text));
}

TEST_F(Crc32FileTest, StartsAtTheCurrentPositionAndSkipsBytesAfterANul) {
    // The length 14 is given because a plain C string would end at the NUL.
    const std::string path = Write("nul.txt", std::string("skip\nab\0zz\ncd\n", 14));
    platform::fs::TextFile f;
    ASSERT_TRUE(f.Open(path, "r"));
    std::string first;
    ASSERT_TRUE(f.ReadLine(first));
    // Each piece counts up to its NUL: "ab" then "cd\n".
    EXPECT_EQ(Crc32File(f), ZlibCrc(0, "abcd\n"));
}

} // namespace
