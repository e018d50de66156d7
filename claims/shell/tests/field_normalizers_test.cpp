/*
 * Covers the clean-up of amounts, dates and codes as they stand printed in a form, and the count
 * of fiscal years since a service. NormalizeAmountText leaves an amount with a point,
 * NormalizeAmountDigits leaves bare digits in cents, and AmountToCents turns a text into a number.
 * Continuation words such as CONT mark a field that holds no amount, and a configured word joins
 * them until it is set again. The fiscal year tests set the clock first and then call
 * FormatClockStrings, so that the formatted strings follow the new date.
 */
#include "claims/shell/field_normalizers.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "claims/shell/continuation.h"
#include "claims/shell/run_clock.h"
#include "testsupport/claims/clock_scope.h"

using namespace corvix;
using testsupport::claims::ClockScope;

namespace {

struct Case {
    std::string in;
    std::string out;
};

// Signs such as "$" and "," go first, then the last two digits are taken as cents if there is no
// point: "1,000" is left as "1000" and becomes "10.00". Length matters for a text with a point:
// ".5" is padded to ".50", but "12.5" stays.
TEST(AmountTest, NormalizeAmountText) {
    const std::vector<Case> cases = {
        {"$1,234.56", "1234.56"},
        {"123 45", "123.45"}, // a blank before the cents
        {"12345", "123.45"},
        {"5", ".05"},
        {"12.5", "12.5"},
        {"   ", "   "}, // a blank text stays
        {"", ""},
        {"$", ".00"}, // empty after the removals
        {" $ 1 234 56 ", "1234.56"},
        {"1 234", "12.34"}, // the last blank is followed by three characters
        {"1", ".01"},
        {"12", ".12"},
        {"123", "1.23"},
        {"1.5", "1.5"}, // three characters with a point stay as they are
        // A short text that has its point gets its two decimals, never a
        // second point.
        {"1.", "1.00"},
        {"5.", "5.00"},
        {".5", ".50"},
        {".", ".00"},
        {"$5.", "5.00"},
        {" 5 . ", "5.00"},
        {"A12", "A12"}, // the third byte from the end is not a digit
        {"1,000", "10.00"},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        NormalizeAmountText(s);
        EXPECT_EQ(s, c.out) << "[" << c.in << "]";
    }
}

TEST(AmountTest, NormalizedAmountsKeepTheirValueInCents) {
    // What the run does with a normalized amount: its cents must be those of
    // the printed text.
    struct C {
        std::string printed;
        int32_t cents;
    };
    const std::vector<C> cases = {
        {"1.", 100}, {"5.", 500},           {".5", 50},        {"5", 5},
        {"12", 12},  {"$1,234.56", 123456}, {"123 45", 12345},
    };
    // Runs both steps in the order a run does: "5" becomes ".05" and then 5 cents, while "5."
    // becomes "5.00" and then 500.
    for (const C& c : cases) {
        std::string s = c.printed;
        NormalizeAmountText(s);
        EXPECT_EQ(AmountToCents(s), c.cents) << "[" << c.printed << "] -> [" << s << "]";
    }
}

// Decimals beyond the second are cut, not rounded: "12.345" gives "1234". A text that is not a
// plain amount only loses its "-", as "12A-5" does, and a continuation text such as "CONT-1" keeps
// even that. The sign of a negative amount is lost here.
TEST(AmountTest, NormalizeAmountDigits) {
    const std::vector<Case> cases = {
        {"12.5", "1250"},   {"12.", "1200"},       {"12.345", "1234"},   {"1250", "1250"},
        {"12-50", "1250"},  {"1 2 . 5 0", "1250"}, {".5", "50"},         {"", ""},
        {"-12.50", "1250"}, {"12A-5", "12A5"},     {"CONT-1", "CONT-1"}, {"12.5.9", "1250"},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        NormalizeAmountDigits(s);
        EXPECT_EQ(s, c.out) << "[" << c.in << "]";
    }
}

// A number without a point is already in cents, so "1250" and "12.5" are both 1250. Commas are
// skipped only where they part groups of three digits. The result needs 64 bits: "21,474,836.48"
// is 2147483648, one more than a signed 32-bit integer can hold.
TEST(AmountTest, AmountToCents) {
    struct C {
        std::string text;
        int64_t cents;
    };
    const std::vector<C> cases = {
        {"12.5", 1250},
        {"12.", 1200},
        {"12.345", 1234},
        {"1250", 1250},
        {"12-50", 1250},
        {"CONT", 0},
        {"PAGE 2 CONT", 0},
        {"", 0},
        {"1,234.56", 123456},
        {"12,345,678", 12345678},
        {"1,234", 1234},
        {"12,5", 12}, // not a thousands group: the comma stops the reading
        {"1,23,456", 1},
        {" 7.25", 725},
        {"30,000,000.00", 3000000000},
        {"21,474,836.48", 2147483648},
        {"99999999999999999", 99999999999999999},
        {"1234567890123456789012", 1234567890123456789}, // its first 19 bytes
    };
    for (const C& c : cases)
        EXPECT_EQ(AmountToCents(c.text), c.cents) << "[" << c.text << "]";
}

TEST(AmountTest, ConfiguredContinuationTextKeepsTheFieldAsItIs) {
    std::string s = "-5 ***";
    NormalizeAmountDigits(s);
    EXPECT_EQ(s, "5 ***"); // not a plain amount: only the "-" went

    // The setting is shared by later calls, and it changes what the same input gives: with "***"
    // known as a continuation word the "-" is no longer removed.
    SetContinuationText("***");
    s = "-5 ***";
    NormalizeAmountDigits(s);
    EXPECT_EQ(s, "-5 ***");
    // A continuation text does not force a zero. The number in front is read with its sign, and
    // reading stops at the blank.
    EXPECT_EQ(AmountToCents("-5 ***"), -5);
    EXPECT_TRUE(IsContinuationText("TOTAL *** "));
    // Takes the setting back, as it would otherwise reach the tests that run after this one. The
    // built-in words work with or without it, in capitals only.
    SetContinuationText("");
    EXPECT_FALSE(IsContinuationText("TOTAL *** "));
    EXPECT_TRUE(IsContinuationText("NEXT"));
    EXPECT_FALSE(IsContinuationText("cont"));
}

// "CCONT", "PAPAGE" and "NENEXT" start a word falsely before the real one. A matcher that fails on
// the second "C" has to try that same letter as a new start, or it misses the word.
TEST(ContinuationTest, TheWordsAnywhereInTheText) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"CONT", true},
        {"PAGE", true},
        {"NEXT", true},
        {"CONTINUED", true},
        {"  SEE PAGE 2", true},
        {"ON NEXT", true},
        {"CCONT", true},
        {"PAPAGE", true},
        {"NENEXT", true},
        {"1 OF 2 PAGES", true},
        {"CON", false},
        {"PAG", false},
        {"NEX", false},
        {"C O N T", false},
        {"0300", false},
        {"120.00", false},
        {"CONX PAGX NEXX", false},
        {"", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(IsContinuationText(text), expected) << text;
}

// One-digit parts get a leading zero and the parts are joined in the order they stand, so a year
// in front stays in front. A text that does not split into three fitting parts is left whole,
// separators included. The first or the third part may have four digits, but not both.
TEST(DateDigitsTest, NormalizeDateDigits) {
    const std::vector<Case> cases = {
        {"01 0599", "010599"}, // a blank after the month
        {"0105 99", "010599"}, // a blank after the day
        {"1-5-1999", "01051999"},
        {"01/05", "01/05"}, // the third part is blank
        {"1/5/99", "010599"},
        {"01-05-1999", "01051999"},
        {"2001/09/01", "20010901"},
        {"010599", "010599"},
        {"01051999", "01051999"},
        {"  1 5 1999  ", "01051999"},
        {"1/123/99", "1/123/99"},       // the second part is too long
        {"2001/1/2001", "2001/1/2001"}, // first and third both too long
        {"   ", "   "},
        {"12\\31\\99", "123199"},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        NormalizeDateDigits(s);
        EXPECT_EQ(s, c.out) << "[" << c.in << "]";
    }
}

TEST(ShortcutTest, UsualShapesNormaliseAsTheGeneralWorkDoes) {
    // Texts of the shapes the normalisers take directly and texts near them:
    // whether the shortcut takes a text or not, the result is the general
    // work's. `shaped` tells whether the shortcut is to take it.
    struct Shape {
        const char* text;
        bool shaped;
    };
    const Shape dates[] = {
        {"06/01/04", true},  {"12/31/2004", true},   {"00/00/00", true},   {"99/99/9999", true},
        {"6/01/04", false},  {"06/1/04", false},     {"06/01/4", false},   {"06/01/204", false},
        {"06-01-04", false}, {"06/01/04/", false},   {"0a/01/04", false},  {"06/01/0x", false},
        {"06/01 04", false}, {" 6/01/04", false},    {"06/01/04 ", false}, {"//////", false},
        {"06//0104", false}, {"06/01/2004X", false}, {"060104", false},    {"", false},
    };
    for (const Shape& date : dates) {
        SCOPED_TRACE(date.text);
        // Exactly the eight digits of a date like "12/31/2004", with no room for a terminating
        // NUL.
        char digits[8];
        // Only the shape decides, not the calendar: "99/99/9999" is taken as well.
        EXPECT_EQ(SlashedDateDigits(date.text, digits) > 0, date.shaped);
        std::string quick = date.text;
        NormalizeDateDigits(quick);
        std::string general = date.text;
        NormalizeDateDigitsInGeneral(general);
        EXPECT_EQ(quick, general);
    }
    // The rows that are taken have three or more characters, all digits or points, with at least
    // one point. "5." is too short, since it still needs its decimals.
    const Shape amounts[] = {
        {"120.00", true},  {"1.5", true},    {"12.", true},     {".50", true},
        {"1.2.3", true},   {"...", true},    {"0.0", true},     {"..", false},
        {"5.", false},     {"12", false},    {"12000", false},  {"1,200.00", false},
        {"$12.00", false}, {"12 00", false}, {" 12.00", false}, {"12.0a", false},
        {"-1.00", false},  {"", false},
    };
    for (const Shape& amount : amounts) {
        SCOPED_TRACE(amount.text);
        EXPECT_EQ(IsPointedAmount(amount.text), amount.shaped);
        std::string quick = amount.text;
        NormalizeAmountText(quick);
        std::string general = amount.text;
        NormalizeAmountTextInGeneral(general);
        EXPECT_EQ(quick, general);
        // The shortcut may return at once only because such a text needs no change, so the result
        // has to equal the input.
        if (amount.shaped) {
            EXPECT_EQ(quick, amount.text);
        }
    }
}

class FiscalYearTest : public ::testing::Test {
protected:
    // Meant for one call per test: the assignment makes the new scope before it destroys the old
    // one, so a second call would end the two out of order.
    void Today(int year, int month, int day) {
        scope_ = std::make_unique<ClockScope>(year, month, day);
        FormatClockStrings();
    }
    void TearDown() override { scope_.reset(); }
    std::unique_ptr<ClockScope> scope_;
};

TEST_F(FiscalYearTest, OnTheRegressionClock) {
    scope_ = std::make_unique<ClockScope>(std::make_shared<RegressionClock>(
        std::make_shared<platform::clock::FixedClock>(2026, 5, 5)));
    FormatClockStrings();
    int years = -1;
    // Service in October 2000 counts 0 years, so the regression clock stands in fiscal year 2001
    // and not in the 2026 it is built on.
    EXPECT_FALSE(FiscalYearsSinceService("10/15/2000", "10/20/2000", "", "", years));
    EXPECT_EQ(years, 0);
    EXPECT_TRUE(FiscalYearsSinceService("04012000", "09302000", "", "", years));
    EXPECT_EQ(years, 1);
    // The answer is not simply a count above zero: this service and the one before both give 1
    // year, but only the one from April to September gives true.
    EXPECT_FALSE(FiscalYearsSinceService("01012000", "03312000", "", "", years));
    EXPECT_EQ(years, 1);
}

TEST_F(FiscalYearTest, OctoberStartsTheNextFiscalYear) {
    Today(2005, 10, 3);
    int years = -1;
    EXPECT_TRUE(FiscalYearsSinceService("05012004", "06012004", "", "", years));
    EXPECT_EQ(years, 2); // fiscal year 2006
    EXPECT_FALSE(FiscalYearsSinceService("12012004", "12152004", "", "", years));
    EXPECT_EQ(years, 1); // service fiscal year 2005
}

TEST_F(FiscalYearTest, FallbacksAndInvalidDates) {
    Today(2003, 1, 1);
    int years = 42;
    // Blank service dates fall back to the second pair. The clock's January 2003 is in fiscal year
    // 2003 and May 2001 in 2001, which makes 2.
    EXPECT_TRUE(FiscalYearsSinceService("   ", "", "05012001", "06012001", years));
    EXPECT_EQ(years, 2);
    years = 42;
    EXPECT_FALSE(FiscalYearsSinceService("13012001", "06012001", "", "", years));
    // Without a usable date the result is false and the count keeps its old value, so false alone
    // does not tell a caller that the count was set.
    EXPECT_EQ(years, 42);
    EXPECT_FALSE(FiscalYearsSinceService("", "", "", "", years));
    EXPECT_EQ(years, 42);
}

// The result is one more than the new length, or 0 if the code does not have three characters and
// stays as it is. The new code is cut at 15 characters, which is why the long prefix gives 16 and
// pushes "ABC" out entirely.
TEST(CodeTest, PrefixThreeCharCode) {
    std::string code = "123";
    EXPECT_EQ(PrefixThreeCharCode(code, "0"), 5);
    EXPECT_EQ(code, "0123");
    code = "1234";
    EXPECT_EQ(PrefixThreeCharCode(code, "0"), 0);
    EXPECT_EQ(code, "1234");
    code = "ABC";
    EXPECT_EQ(PrefixThreeCharCode(code, "PREFIX-LONGER-THAN"), 16);
    EXPECT_EQ(code, "PREFIX-LONGER-T");
}

} // namespace
