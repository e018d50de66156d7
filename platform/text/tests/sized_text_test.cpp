/*
 * Checks that formatted texts come out whole at any length, through the template and through a
 * va_list, and that cuts keep the right number of characters.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "platform/text/sized_text.h"

namespace platform::text {
namespace {

// A va_list exists only inside a variadic function, so this one builds it for FormatV and ends it
// afterwards.
std::string ViaList(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = FormatV(format, args);
    va_end(args);
    return out;
}

TEST(Format, AnyLengthAndEveryKindOfArgument) {
    EXPECT_EQ(Format("%02d/%02d/%04d", 7, 4, 2026), "07/04/2026");
    EXPECT_EQ(Format("%s Line %d", std::string("box 42").c_str(), 3), "box 42 Line 3");
    // The first dash comes from the format, the second is the sign of -1.
    EXPECT_EQ(Format("%lld-%lld", 10000000000LL, -1LL), "10000000000--1");
    EXPECT_EQ(Format("%8.8s|", "123456789"), "12345678|");
    // Far past any fixed buffer the callers once had.
    const std::string long_text(5000, 'x');
    EXPECT_EQ(Format("<%s>", long_text.c_str()), "<" + long_text + ">");
    // A measured length of 0 returns early with an empty string.
    EXPECT_EQ(Format("%s", ""), "");
    // Texts as strings and views; a view need not end in NUL.
    const std::string_view head = std::string_view("ABCDEF").substr(0, 3);
    EXPECT_EQ(Format("[%s|%s|%s]", std::string("x"), head, "c"), "[x|ABC|c]");
}

TEST(FormatV, AsFormatAndNullIsEmpty) {
    EXPECT_EQ(ViaList("%s=%d", "n", 12), "n=12");
    const std::string long_text(5000, 'y');
    EXPECT_EQ(ViaList("%s.", long_text.c_str()), long_text + ".");
    EXPECT_EQ(ViaList(nullptr), "");
}

// Each width serves twice, as field width and as buffer size. Size 3 keeps "ABC" in a field but
// "AB" in a buffer, which needs a byte for the NUL; 0 empties the field but leaves the buffer text
// uncut.
TEST(Cut, FieldAndBufferWidths) {
    struct Case {
        const char* text;
        size_t width;
        const char* cut;
        const char* buffer;
    };
    const Case cases[] = {
        {"ABCDEF", 3, "ABC", "AB"}, {"ABC", 3, "ABC", "AB"}, {"AB", 3, "AB", "AB"},
        {"ABC", 1, "A", ""},        {"ABC", 0, "", "ABC"},   {"", 5, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.width));
        EXPECT_EQ(Cut(c.text, c.width), c.cut);
        EXPECT_EQ(CutToBuffer(c.text, c.width), c.buffer);
    }
}

} // namespace
} // namespace platform::text
