/*
 * Pins down how one name field is split into last, first, middle and suffix. The table test runs
 * whole names through SplitPersonName; the later tests take up its edge cases and the helpers for
 * titles, word counts and particles. Parts are often filled with old values before a call, because
 * which fields are cleared, overwritten or left alone is part of what is checked.
 */
#include "claims/shell/person_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corvix;

namespace {

// DR and MD are not in this list, yet the table expects them to be removed, so the splitter
// handles those two without it.
const std::vector<std::string> kTitles = {"REV", "PHD", "RN", "MRS"};

// One name with its word order and the parts expected. The result can be false while the parts are
// still filled.
struct Case {
    std::string field;
    std::string order;
    std::string last, first, middle, suffix;
    bool result;
};

// An empty order gives the same split as FIRST in these rows. A word with a digit is left out and
// makes the result false: "SMITH 123 JOHN" still gives SMITH and JOHN. The last row shows the
// limits: the last name is cut to 20 letters, ending at T, and the first name to 12, ending at L.
TEST(PersonNameTest, SplitsByOrderTitlesParticlesAndSuffixes) {
    const std::vector<Case> cases = {
        {"SMITH, JOHN A", "LAST", "SMITH", "JOHN", "A", "", true},
        {"JOHN A SMITH", "FIRST", "SMITH", "JOHN", "A", "", true},
        {"VAN DER BERG JOHN", "LAST", "VAN DER BERG", "JOHN", "", "", true},
        {"JOHN VAN DYKE", "FIRST", "VAN DYKE", "JOHN", "", "", true},
        {"DE LA CRUZ MARIA", "LAST", "DE LA CRUZ", "MARIA", "", "", true},
        {"MARIA DE LA CRUZ", "", "DE LA CRUZ", "MARIA", "", "", true},
        {"JOHN A VAN DYKE", "", "VAN DYKE", "JOHN", "A", "", true},
        {"SMITH JONES JOHN Q", "LAST", "SMITH JONES", "JOHN", "Q", "", true},
        {"MC DONALD RONALD", "LAST", "MC DONALD", "RONALD", "", "", true},
        {"SMITH JOHN JR", "LAST", "SMITH", "JOHN", "", "JR", true},
        {"JOHN SMITH JR", "FIRST", "SMITH", "JOHN", "", "JR", true},
        {"JOHN SMITH III", "FIRST", "SMITH", "JOHN", "", "III", true},
        {"JOHN Q SMITH SR.", "FIRST", "SMITH", "JOHN", "Q", "SR", true},
        {"JOHN SMITH IV", "FIRST", "SMITH", "JOHN", "", "IV", true},
        {"JOHN SMITH MD", "FIRST", "SMITH", "JOHN", "", "", true},
        {"JOHN SMITH M.D.", "FIRST", "SMITH", "JOHN", "", "", true},
        {"JOHN SMITH, M. D.", "FIRST", "SMITH", "JOHN", "", "", true},
        {"JOHN MDOE SMITH", "FIRST", "SMITH", "JOHN", "M", "", true}, // MD inside a word stays
        {"DR JOHN SMITH", "FIRST", "SMITH", "JOHN", "", "", true},
        {"DR. JOHN SMITH", "FIRST", "SMITH", "JOHN", "", "", true},
        {"DR SMITH", "FIRST", "SMITH", "DR", "", "", true}, // two words: titles stay
        {"JOHN SMITH PHD", "FIRST", "SMITH", "JOHN", "", "", true},
        {"JOHN SMITH P.H.D.", "FIRST", "SMITH", "JOHN", "", "", true},
        {"SMITH 123 JOHN", "LAST", "SMITH", "JOHN", "", "", false},
        {"SMITH JOHN 2ND A", "LAST", "SMITH", "JOHN", "A", "", false},
        {"JOHN Q PUBLIC SMITH EXTRA", "FIRST", "PUBLIC SMITH", "JOHN", "Q", "", true},
        {"  jane  doe  ", "FIRST", "doe", "jane", "", "", true},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCDEFGHIJKLMNOP", "LAST", "ABCDEFGHIJKLMNOPQRST",
         "ABCDEFGHIJKL", "", "", true},
    };
    for (const Case& c : cases) {
        // Old values in all four parts show that a split overwrites even those it finds nothing
        // for: "y" must become an empty suffix.
        PersonNameParts parts{"old last", "old first", "x", "y"};
        EXPECT_EQ(SplitPersonName(c.field, parts, c.order, kTitles), c.result) << c.field;
        EXPECT_EQ(parts.last, c.last) << c.field;
        EXPECT_EQ(parts.first, c.first) << c.field;
        EXPECT_EQ(parts.middle, c.middle) << c.field;
        EXPECT_EQ(parts.suffix, c.suffix) << c.field;
    }
}

TEST(PersonNameTest, SameOneWordAndEmptyNames) {
    PersonNameParts parts{"L", "F", "M", "S"};
    EXPECT_TRUE(SplitPersonName("  SAME  ", parts, "LAST", kTitles));
    EXPECT_EQ(parts.last, "SAME");
    EXPECT_EQ(parts.first, "F"); // untouched
    EXPECT_EQ(parts.middle, "");
    EXPECT_EQ(parts.suffix, "");

    parts = {"L", "F", "M", "S"};
    EXPECT_TRUE(SplitPersonName("SMITH", parts, "LAST", kTitles));
    EXPECT_EQ(parts.last, "L"); // a one-word name writes nothing
    EXPECT_EQ(parts.first, "F");
    // Middle and suffix are cleared even though last and first keep their old values.
    EXPECT_EQ(parts.middle, "");
    EXPECT_EQ(parts.suffix, "");

    parts = {"L", "F", "M", "S"};
    EXPECT_TRUE(SplitPersonName(" .,; ", parts, "LAST", kTitles));
    EXPECT_EQ(parts.last, ""); // no words: everything cleared
    EXPECT_EQ(parts.first, "");

    // Only the first 52 bytes count.
    parts = {};
    // 49 letters and a blank use up 50 bytes, so only two bytes of BOB are left, and CAROL is
    // never seen.
    EXPECT_TRUE(SplitPersonName(std::string(49, 'A') + " BOB CAROL", parts, "LAST", kTitles));
    EXPECT_EQ(parts.first, "BO");
}

TEST(PersonNameTest, TitleAtTheStartIsKeptAndReported) {
    std::vector<std::string> log;
    // Copies each line, since a string_view does not own its text and the log is read after the
    // call.
    ProcessLogWriter writer = [&](std::string_view line) { log.emplace_back(line); };
    PersonNameParts parts;
    EXPECT_TRUE(SplitPersonName("REV JOHN SMITH", parts, "FIRST", kTitles, writer));
    EXPECT_EQ(parts.first, "REV");
    EXPECT_EQ(parts.last, "SMITH");
    // As REV stays and counts as the first name, JOHN moves to the middle and is cut to its
    // initial.
    EXPECT_EQ(parts.middle, "J");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "***WARNING*** Found what might be a title at the beginning of a name: "
                      "'REV JOHN SMITH'.\n*** It will not be removed and will be passed on to "
                      "the insurance company.\n");

    // Without an open log nothing is written, and the name splits the same.
    parts = {};
    EXPECT_TRUE(SplitPersonName("REV JOHN SMITH", parts, "FIRST", kTitles));
    EXPECT_EQ(parts.first, "REV");
}

TEST(PersonNameTest, TitleRemovalNeedsAnotherWordLeft) {
    std::string name = "JOHN SMITH RN";
    RemoveTitles(name, kTitles);
    // The title is overwritten with blanks rather than cut out, so the string keeps its length.
    EXPECT_EQ(name, "JOHN SMITH   ");
    name = "RN RN";
    RemoveTitles(name, kTitles);
    EXPECT_EQ(name, "RN RN"); // removing would leave one word
    name = "JOHN RNX SMITH";
    RemoveTitles(name, kTitles);
    EXPECT_EQ(name, "JOHN RNX SMITH"); // not at a word boundary
    name = "JOHN SMITH";
    const std::vector<std::string> withBlank = {""};
    // An empty title would match at every position, so it must change nothing.
    RemoveTitles(name, withBlank);
    EXPECT_EQ(name, "JOHN SMITH");
}

TEST(PersonNameTest, WordCountsAndParticles) {
    // Commas, periods and blanks all part words, and two blanks in a row count as one gap: SMITH,
    // JOHN, A and B.
    EXPECT_EQ(CountWords("SMITH,JOHN.A  B"), 4);
    EXPECT_EQ(CountWords(" ,. "), 0);
    EXPECT_EQ(CountWords(""), 0);
    // Both ends belong to the range: 10 to 12 covers the blank and RN, which leaves two words.
    EXPECT_EQ(CountWordsWithoutRange("JOHN SMITH RN", 10, 12), 2);
    // Leaving out 2 to 6 keeps JO, ITH and RN. The gap parts words, as JO and ITH joined would
    // give only two.
    EXPECT_EQ(CountWordsWithoutRange("JOHN SMITH RN", 2, 6), 3); // splits nothing new
    EXPECT_EQ(CountWordsWithoutRange("A\tB C", 0, 0), 2);
    for (const char* p : {"MC", "MAC", "VAN", "VAN DE", "VAN DER", "VON", "O'", "D'", "LA", "CDE",
                          "C DE", "DEL", "DELA", "DE LA", "DE"})
        EXPECT_TRUE(IsNameParticle(p)) << p;
    // The match is exact: lower case, a second blank or an extra letter makes it fail.
    for (const char* p : {"van", "VAN  DER", "DER", "", "MCX"})
        EXPECT_FALSE(IsNameParticle(p)) << p;
}

} // namespace
