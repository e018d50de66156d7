#include "claims/shell/text_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corvix;

namespace {

struct Case {
    std::string in;
    std::string out;
};

TEST(TextBlankTest, BlankBytesIncludeHighBytesTakenAsSigned) {
    EXPECT_TRUE(IsBlank(""));
    EXPECT_TRUE(IsBlank(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(IsBlank(" \t\r\n"));
    EXPECT_TRUE(IsBlank("\xA0\xA0\xA0"));
    EXPECT_TRUE(IsBlank("\xFF \x80"));
    EXPECT_FALSE(IsBlank("  A "));
    EXPECT_FALSE(IsBlank("\x7F"));
    EXPECT_TRUE(IsBlankN("   X", 3));
    EXPECT_FALSE(IsBlankN("   X", 4));
    EXPECT_TRUE(IsBlankN("  ", 10)); // shorter than n: all of it
}

TEST(TextBlankTest, ClassTestsAreAsciiAndTrueForEmpty) {
    EXPECT_TRUE(IsAllAlpha(""));
    EXPECT_TRUE(IsAllAlpha("AbZ"));
    EXPECT_FALSE(IsAllAlpha("A1"));
    EXPECT_FALSE(IsAllAlpha("\xE9"));
    EXPECT_TRUE(IsAllAlnum("A1z9"));
    EXPECT_FALSE(IsAllAlnum("A 1"));
    EXPECT_TRUE(IsAllDigits("0123456789"));
    EXPECT_FALSE(IsAllDigits("12.5"));
}

TEST(TextBlankTest, ComparePrefix61StopsAfter61Bytes) {
    const std::string a = std::string(61, 'A') + "X";
    const std::string b = std::string(61, 'A') + "Y";
    EXPECT_EQ(ComparePrefix61(a, b), 0);
    EXPECT_LT(ComparePrefix61(std::string(60, 'A') + "X", std::string(60, 'A') + "Y"), 0);
    EXPECT_LT(ComparePrefix61("AB", "ABC"), 0); // the shorter sorts first
    EXPECT_GT(ComparePrefix61("\xE9", "z"), 0); // bytes compare unsigned
    EXPECT_EQ(ComparePrefix61("", ""), 0);
}

TEST(TextTrimTest, TrimBlanksKeepsItsQuirks) {
    const std::vector<Case> cases = {
        {"  AB  ", "AB"}, {"AB\n", "AB\n"}, // no space anywhere: left alone
        {" ", ""},                          // the single space becomes empty
        {"\tA B", "A B"},                   // a tab at the start, a space inside
        {"\n", "\n"},                       // one character
        {"\t", "\t"},     {"A B", "A B"},   {"\n A B \r\n", "A B"},
        {"\tAB", "\tAB"}, // white space at the start but no space character
        {"", ""},         {"  ", ""},       {" A", "A"},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        TrimBlanks(s);
        EXPECT_EQ(s, c.out) << "input [" << c.in << "]";
        EXPECT_EQ(std::string(TrimmedBlanks(c.in)), c.out) << "input [" << c.in << "]";
    }
}

// Long runs of blanks, as fields padded to their width hold, mixed with
// other white space: the same as trimming a byte at a time.
TEST(TextTrimTest, LongBlankRunsTrimAsByteByByte) {
    const auto byteByByte = [](std::string_view text) {
        if (text.size() > 1 && (IsWhiteSpace(text.front()) || IsWhiteSpace(text.back())) &&
            text.find(' ') != std::string_view::npos) {
            size_t first = 0, last = text.size();
            while (first < last && IsWhiteSpace(text[first]))
                ++first;
            while (last > first && IsWhiteSpace(text[last - 1]))
                --last;
            return text.substr(first, last - first);
        }
        return text.size() == 1 && text[0] == ' ' ? text.substr(0, 0) : text;
    };
    std::vector<std::string> texts;
    for (size_t blanks : {0, 1, 7, 8, 9, 15, 16, 17, 40})
        for (const char* middle : {"", "A", "DOE, JANE", "A\tB", "\t", "\n\n"})
            for (const char* edge : {"", "\t", "\r ", " \t "}) {
                const std::string run(blanks, ' ');
                texts.push_back(run + middle + run + edge);
                texts.push_back(edge + run + middle + run);
                texts.push_back(run + edge + run + middle + run + edge + run);
            }
    for (const std::string& text : texts)
        EXPECT_EQ(TrimmedBlanks(text), byteByByte(text)) << "input [" << text << "]";
}

TEST(TextTrimTest, CollapseStripAndBackslash) {
    std::string out;
    CollapseBlanksCopy("A  B   C ", out);
    EXPECT_EQ(out, "A B C ");
    std::string s = "  A    B  ";
    CollapseDoubleBlanks(s);
    EXPECT_EQ(s, " A B ");

    s = "LINE\n";
    StripNewline(s);
    EXPECT_EQ(s, "LINE");
    StripNewline(s);
    EXPECT_EQ(s, "LINE");
    s.clear();
    StripNewline(s);
    EXPECT_EQ(s, "");

    s = " C:\\DATA ";
    AddTrailingBackslash(s);
    EXPECT_EQ(s, "C:\\DATA\\");
    AddTrailingBackslash(s);
    EXPECT_EQ(s, "C:\\DATA\\");
    s = "";
    AddTrailingBackslash(s);
    EXPECT_EQ(s, "");
}

TEST(TextTrimTest, ExpandTabsUsesEightSpacesAndCutsToTheBuffer) {
    std::string s = "A\tB";
    ExpandTabs(s, 100);
    EXPECT_EQ(s, "A        B");
    s = "\t\tX";
    ExpandTabs(s, 12);
    EXPECT_EQ(s, std::string(11, ' '));
    s = "NO TABS HERE AT ALL";
    ExpandTabs(s, 5);
    EXPECT_EQ(s, "NO TABS HERE AT ALL"); // only lines with a tab are touched
}

TEST(TextTrimTest, BlankControlCharsEndsAtTheLineFeed) {
    std::string s = "A\x01"
                    "B\x7F\xE9"
                    "C\nREST";
    BlankControlChars(s, 80);
    EXPECT_EQ(s, "A B  C");
    s = "ABCDEFGH";
    BlankControlChars(s, 5); // the line feed goes at n-1
    EXPECT_EQ(s, "ABCD");
    s = "AB";
    BlankControlChars(s, 6); // the buffer's NUL bytes up to n-1 become blanks
    EXPECT_EQ(s, "AB   ");
}

// Every byte as the rule gives it: below 32 as a signed byte a blank, a
// lower-case letter upper case, any other byte itself.
TEST(TextTrimTest, UpperCaseFixedMapsEveryByteByTheRule) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    std::string upper = all;
    UpperCaseFixed(upper, upper.size());
    ASSERT_EQ(upper.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        const char c = static_cast<char>(i);
        const char expected = i < 32 || i >= 128 ? ' ' : (c >= 'a' && c <= 'z' ? c - 32 : c);
        EXPECT_EQ(upper[static_cast<size_t>(i)], expected) << i;
    }
}

TEST(TextTrimTest, UpperCaseFixedBlanksControlsAndHighBytes) {
    std::string s = std::string("ab\x01z\xE9", 5) + std::string("\0q", 2);
    UpperCaseFixed(s, 6);
    EXPECT_EQ(s, std::string("AB Z  q"));
    s = "x";
    UpperCaseFixed(s, 3);
    EXPECT_EQ(s, "X  ");
}

TEST(TextTrimTest, RemoveNulCharsCompactsARecord) {
    std::string s("A\0B\0\0C\nDEF", 10);
    EXPECT_EQ(RemoveNulChars(s, 10), 7u);
    EXPECT_EQ(s, "ABC\n");
    s = std::string("XY\0Z", 4);
    EXPECT_EQ(RemoveNulChars(s, 4), 4u); // the last byte became the line feed
    EXPECT_EQ(s, "XY\n");
}

TEST(TextRemoveTest, RemovingAndReplacing) {
    std::string s = "1,234,567";
    RemoveCharZeroFill(s, s.size(), ',');
    EXPECT_EQ(s, "1234567");
    s = "A-B-CDEF";
    RemoveCharZeroFill(s, 4, '-'); // the freed bytes are NUL: the text ends there
    EXPECT_EQ(s, "AB");
    s = "ABCD";
    RemoveCharZeroFill(s, 2, '-');
    EXPECT_EQ(s, "ABCD");

    s = "12-34-56789";
    RemoveDashesBlankFill(s, 8);
    EXPECT_EQ(s, "123456  ");
    s = "A B\tC";
    RemoveBlanksBlankFill(s, 10);
    EXPECT_EQ(s, "ABC  ");

    s = "A.B.C";
    ReplaceChar(s, 10, '.', ' ');
    EXPECT_EQ(s, "A B C");
    s = "ABCDEF";
    ReplaceChar(s, 4, 'A', 'Z'); // longer than the limit: cut to limit - 1
    EXPECT_EQ(s, "ZBC");
    s = "ABCD";
    ReplaceChar(s, 4, 'D', 'X'); // exactly the limit: kept whole
    EXPECT_EQ(s, "ABCX");
}

TEST(TextRemoveTest, RemoveWholeWordOnlyTakesAStandingWord) {
    struct WordCase {
        std::string text, word, out;
        bool removed;
    };
    const std::vector<WordCase> cases = {
        {"SMITH JR", "JR", "SMITH ", true}, {"JRSMITH", "JR", "JRSMITH", false},
        {"JR,SMITH", "JR", ",SMITH", true}, {"SMITHJR JR-X", "JR", "SMITHJR -X", true},
        {"SMITH", "", "SMITH", false},      {"SMITH", "SMITH", "", true},
    };
    for (const WordCase& c : cases) {
        std::string s = c.text;
        EXPECT_EQ(RemoveWholeWord(s, c.word), c.removed) << c.text;
        EXPECT_EQ(s, c.out) << c.text;
    }
}

TEST(TextSearchTest, ListSeparatorAndPhraseSkippingDots) {
    EXPECT_EQ(FindListSeparator("AB;C,D"), 2u);
    EXPECT_EQ(FindListSeparator("AB,C;D"), 2u);
    EXPECT_EQ(FindListSeparator("ABC"), std::string_view::npos);

    size_t start = 0, end = 0;
    ASSERT_TRUE(FindPhraseSkippingDots("N.H.P. PLAN", "NHP", start, end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 5u); // the point after the P

    ASSERT_TRUE(FindPhraseSkippingDots("JOHN SMITH M D", " MD", start, end));
    EXPECT_EQ(start, 10u);
    EXPECT_EQ(end, 13u);

    ASSERT_TRUE(FindPhraseSkippingDots("THE NHP PLAN", "NHP", start, end));
    EXPECT_EQ(start, 4u);
    EXPECT_EQ(end, 7u); // the blank after the match

    ASSERT_TRUE(FindPhraseSkippingDots("NAHP NHP", "NHP", start, end));
    EXPECT_EQ(start, 5u);
    EXPECT_EQ(end, 7u);

    // The text ends inside a match: the search stops, even though no later
    // start could match either.
    EXPECT_FALSE(FindPhraseSkippingDots("XN.H", "NHP", start, end));
    EXPECT_EQ(start, std::string_view::npos);
    EXPECT_EQ(end, std::string_view::npos);
    EXPECT_FALSE(FindPhraseSkippingDots("ABC", "", start, end));
    EXPECT_FALSE(FindPhraseSkippingDots("", "A", start, end));
}

TEST(TextFieldTest, PadFieldBothWays) {
    struct PadCase {
        std::string in;
        int width;
        char pad;
        bool right;
        std::string out;
    };
    const std::vector<PadCase> cases = {
        {"ABCDE", 3, ' ', false, "ABC"}, {"ABCDE", 3, ' ', true, "CDE"},
        {"AB", 5, '*', false, "AB***"},  {"AB", 5, '0', true, "000AB"},
        {"", 2, '-', true, "--"},        {"AB", 0, ' ', true, ""},
    };
    for (const PadCase& c : cases) {
        std::string s = c.in;
        EXPECT_EQ(PadField(s, c.width, c.pad, c.right), c.width);
        EXPECT_EQ(s, c.out) << c.in << " width " << c.width;
    }
}

TEST(TextFieldTest, KeepDigitsPadded) {
    std::string s = "-1,234";
    KeepDigitsPadded(s, 8, '0', true);
    EXPECT_EQ(s, "-0001234");
    s = "(12) 34-5";
    KeepDigitsPadded(s, 8, ' ', true);
    EXPECT_EQ(s, "   12345");
    s = "12A3";
    KeepDigitsPadded(s, 5, ' ', false);
    EXPECT_EQ(s, "123  ");
    s = " -12"; // the "-" must be the first byte
    KeepDigitsPadded(s, 4, '0', true);
    EXPECT_EQ(s, "0012");
}

TEST(TextFieldTest, FormatCentsAmountKeepsItsLayout) {
    struct CentsCase {
        int64_t cents;
        int width;
        std::string out;
    };
    const std::vector<CentsCase> cases = {
        {5, 8, "    0.05"},       {12345, 8, "  123.45"},   {0, 5, " 0.00"},
        {100, 4, "1.00"},         {9999999, 8, "99999.99"}, {-5, 8, "   -0.05"},
        {-123456, 8, "-1234.56"},
    };
    for (const CentsCase& c : cases) {
        std::string out;
        EXPECT_TRUE(FormatCentsAmount(c.cents, out, c.width)) << c.cents;
        EXPECT_EQ(out, c.out) << c.cents;
    }
}

TEST(TextFieldTest, FormatCentsAmountReportsAnAmountTooWide) {
    std::string out;
    // Eight digits need nine places; the amount must not lose its "1" silently.
    EXPECT_FALSE(FormatCentsAmount(12345678, out, 8));
    EXPECT_EQ(out, "********");
    EXPECT_FALSE(FormatCentsAmount(5, out, 3));
    EXPECT_EQ(out, "***");
    EXPECT_FALSE(FormatCentsAmount(-1234567, out, 8));
    EXPECT_FALSE(FormatCentsAmount(INT64_MIN, out, 8));
    EXPECT_TRUE(FormatCentsAmount(INT64_MIN, out, 23));
    EXPECT_EQ(out, "  -92233720368547758.08");
}

TEST(TextFieldTest, NextCsvFieldWalksALine) {
    const std::string line = R"( A , "B,""C" , "x"y",,LAST  )";
    std::string field;
    size_t pos = NextCsvField(line, 0, field, 50);
    EXPECT_EQ(field, "A");
    pos = NextCsvField(line, pos, field, 50);
    // A field beginning with a quote (after the blank it is not): read raw.
    EXPECT_EQ(field, R"("B)");
    // This one begins with a quote right after the comma: each quote before
    // another byte stands for that byte, up to the quote before a comma.
    pos = NextCsvField(line, pos, field, 50);
    EXPECT_EQ(field, "C , xy");
    pos = NextCsvField(line, pos, field, 50);
    EXPECT_EQ(field, "");
    pos = NextCsvField(line, pos, field, 50);
    EXPECT_EQ(field, "LAST");
    EXPECT_EQ(pos, line.size());

    // Quoted fields, each starting right at the comma.
    const std::string q = R"("B,""C",x,"a"b"c","end")";
    pos = NextCsvField(q, 0, field, 50);
    EXPECT_EQ(field, R"(B,"C)");
    pos = NextCsvField(q, pos, field, 50);
    EXPECT_EQ(field, "x");
    pos = NextCsvField(q, pos, field, 50);
    EXPECT_EQ(field, "abc"); // a quote before another byte stands for that byte
    pos = NextCsvField(q, pos, field, 50);
    EXPECT_EQ(field, "end");
    EXPECT_EQ(pos, q.size());
    EXPECT_EQ(NextCsvField(q, pos, field, 50), q.size());
    EXPECT_EQ(field, "");

    // Trim, cut to the maximum, trim again.
    pos = NextCsvField(" ABC DEF ,Z", 0, field, 4);
    EXPECT_EQ(field, "ABC");
    EXPECT_EQ(pos, 10u);
    pos = NextCsvField(",X", 0, field, 4);
    EXPECT_EQ(field, "");
    EXPECT_EQ(pos, 1u);
}

TEST(TextFieldTest, CopyCut) {
    std::string d;
    CopyCut(d, "ABCDEF", 3);
    EXPECT_EQ(d, "ABC");
    CopyCut(d, "AB", 3);
    EXPECT_EQ(d, "AB");
}

TEST(TextFilterTest, MasksRemoveTheirClasses) {
    struct FilterCase {
        uint32_t mask;
        std::string in;
        std::string out;
    };
    const std::vector<FilterCase> cases = {
        {0x1, "A B  C", "ABC"},
        {0x8001, "A B  C", "A B C"},
        {0, " A,B.C ", "A,B.C"},
        {0x2 | 0x4, "1,234.56", "123456"},
        {0x8, "12-34", "1234"},
        {0x10 | 0x20 | 0x40, "(1)/2\\3", "123"},
        {0x80 | 0x100, "A&B#C", "ABC"},
        {0x200, "O'B`C", "OBC"},
        {0x400, "A1B2", "AB"},
        {0x800, "A1b2", "12"},
        {0x1000, "!\"$%*+;<=>?[]^_{|}~@:#", ":#"},
        {0x10000, "12:30", "1230"},
        {0x20000, "$5%", "5%"},
        {0x8000 | 0x400, "A1B", "A B"},
        {0xFFFFFFFF & ~0x8000u, "\xE9\x01", "\xE9\x01"}, // bytes of no class stay
    };
    for (const FilterCase& c : cases) {
        std::string s = c.in;
        StripCharacters(s, c.mask);
        EXPECT_EQ(s, c.out) << std::hex << c.mask;
    }
    std::string out;
    FilterCharacter(0x4, '.', out);
    FilterCharacter(0x4, 'A', out);
    FilterCharacter(0x8004, '.', out);
    EXPECT_EQ(out, "A ");
}

TEST(TextFilterTest, FilterLineBlanksOutsideSpaceToZ) {
    std::string s = "AB{C}\xE9"
                    "D-E\r\nMORE";
    FilterLine(0x8, s);
    EXPECT_EQ(s, "AB C  DE");
    s = std::string("X\0Y", 3);
    FilterLine(0, s);
    EXPECT_EQ(s, "X");
}

} // namespace
