#include <gtest/gtest.h>

#include <string>

#include "claims/shell/scrambler.h"

namespace corvix {
namespace {

TEST(ScrambleBuffer, TwiceRestoresEveryByte) {
    std::string data;
    for (int i = 0; i < 256; ++i)
        data += static_cast<char>(i);
    data += data;
    std::string copy = data;
    ScrambleBuffer(copy.data(), copy.size(), kOptionsScrambleKey);
    EXPECT_NE(copy, data);
    ScrambleBuffer(copy.data(), copy.size(), kOptionsScrambleKey);
    EXPECT_EQ(copy, data);
}

TEST(ScrambleBuffer, KeyRepeatsFromItsFirstCharacterPastItsLength) {
    // Zero bytes show the key itself; 12 bytes over a 5-byte key give the
    // key, the key, and its first two bytes again.
    std::string zeros(12, '\0');
    ScrambleBuffer(zeros.data(), zeros.size(), "abcde");
    EXPECT_EQ(zeros, "abcdeabcdeab");

    std::string data = "AAAAAAA";
    ScrambleBuffer(data.data(), data.size(), "\x01\x02\x03");
    EXPECT_EQ(data, std::string("@CB@CB@"));
}

TEST(ScrambleBuffer, OnlyTheGivenLengthChanges) {
    std::string data = "hello world";
    ScrambleBuffer(data.data(), 5, "k");
    EXPECT_EQ(data.substr(5), " world");
    EXPECT_EQ(static_cast<unsigned char>(data[0]), static_cast<unsigned char>('h' ^ 'k'));
}

TEST(ScrambleBuffer, SharedOptionsKeyHasFiveCharacters) {
    EXPECT_EQ(kOptionsScrambleKey.size(), 5u);
}

} // namespace
} // namespace corvix
