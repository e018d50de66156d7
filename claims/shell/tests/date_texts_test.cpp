/*
 * Pins down how date texts are read, checked, counted and rewritten between month-first and
 * year-first layouts. Results that depend on the century of a two-digit year need a known today,
 * so the fixture sets the clock to 14 December 2026 for each test, and a nested ClockScope or
 * TodayPin changes what today means for a while. The tables pair an input with its exact output,
 * including texts that are no dates, because the routines differ in what they do with those: some
 * return the text, some blanks, some an error value.
 */
#include "claims/shell/date_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "claims/shell/run_clock.h"
#include "testsupport/claims/clock_scope.h"

using namespace corvix;
using testsupport::claims::ClockScope;

namespace {

// "Today" for the century rule of two-digit years.
class DateTextsTest : public ::testing::Test {
protected:
    ClockScope clock_{2026, 12, 14};
};

struct Case {
    std::string in;
    std::string out;
};

// The year is first taken as 20yy and falls back to 19yy when that date lies after today: "010165"
// would be 1 January 2065, so it becomes 1965. Only the six-character texts in the table expand,
// and they are cut in twos whatever they hold: "-9+903" is read as "-9", "+9" and "03", which
// gives "-09", "09" and "2003".
TEST_F(DateTextsTest, ExpandYearByToday) {
    const std::vector<Case> cases = {
        {"010165", "01011965"},
        {"010164", "01011964"}, // 1 January 2064 lies after today
        {"1/2/03", "01022003"},
        {"121426", "12142026"}, // today itself keeps its century
        {"121526", "12151926"}, // tomorrow goes back a century
        {"133199", "13311999"}, // month and day are not checked
        {"0101199", "0101199"},
        {" 12345 ", "12345"}, // copied, then trimmed
        {"", ""},
        {"00000000", "00000000"},
        {"01-02-2003", "01-02-2003"},
        {"-1-201", "-01-022001"}, // signed parts keep their sign before the zeros
        {"-9+903", "-09092003"},
    };
    // The rounds share this string, so a result left over from the row before would show up as a
    // mismatch.
    std::string out;
    for (const Case& c : cases) {
        ExpandYearByToday(out, c.in);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

// Unlike ExpandYearByToday, this one gives up an expansion that is no real date: "133199" would
// become month 13 and comes back as it was. A text of another length is still trimmed, as " 12345
// " shows.
TEST_F(DateTextsTest, ExpandTwoDigitYearChecksTheExpansion) {
    const std::vector<Case> cases = {
        {"133199", "133199"},   // invalid: returned unchanged
        {"022900", "02292000"}, // 2000 is a leap year
        {"023099", "023099"},   {"010165", "01011965"}, {" 12345 ", "12345"},
    };
    std::string out;
    for (const Case& c : cases) {
        ExpandTwoDigitYear(out, c.in);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST_F(DateTextsTest, TwoDigitYearsKeepTheExpansionThatValidatesAsADate) {
    // Every month and day text from "00" to "32" (and some that read as
    // signed or short numbers), in leap and common years of both centuries:
    // the expansion is kept exactly where ValidateDate takes it.
    std::vector<std::string> parts;
    for (int n = 0; n <= 32; ++n)
        parts.push_back(std::string(1, static_cast<char>('0' + n / 10)) +
                        static_cast<char>('0' + n % 10));
    for (const char* odd : {"-1", "+2", " 3", "1 ", "  ", "-0", "1a", "99"})
        parts.push_back(odd);
    // Year 26 is the one where month and day decide the century under the fixture's clock; 27 and
    // later fall back to 19yy, and 00 to 04 stay in 20yy.
    const char* const years[] = {"00", "04", "26", "27", "64", "65", "96", "99", "-1", " 5"};
    for (const std::string& month : parts) {
        for (const std::string& day : parts) {
            for (const char* year : years) {
                const std::string text = month + day + year;
                std::string expansion;
                ExpandYearByToday(expansion, text);
                // ExpandYearByToday and ValidateDate serve as the reference here, so this test
                // shows that the three agree, while the tables in the other tests fix the values
                // themselves. A refused text must come back with its blanks: " 39900" has day 99
                // and stays as it is.
                const std::string expected = ValidateDate(expansion) == 0 ? expansion : text;
                std::string got;
                ExpandTwoDigitYear(got, text);
                ASSERT_EQ(got, expected) << "[" << text << "]";
            }
        }
    }
}

TEST_F(DateTextsTest, APinHoldsTodayAsItWasWhenMade) {
    std::string out;
    {
        const TodayPin pin;
        {
            // The clock moves on a day: the pinned today still holds.
            ClockScope tomorrow(2026, 12, 15);
            ExpandYearByToday(out, "121526");
            EXPECT_EQ(out, "12151926");
            {
                // A pin made now holds the new day until it goes.
                const TodayPin inner;
                ExpandYearByToday(out, "121526");
                EXPECT_EQ(out, "12152026");
            }
            // The end of the inner pin brings back the 14th held by the outer one, not the clock's
            // 15th. Pins therefore have to end in the reverse order of their making, which the
            // nested blocks ensure.
            ExpandYearByToday(out, "121526");
            EXPECT_EQ(out, "12151926");
        }
    }
    // Without a pin each date reads the clock.
    ClockScope tomorrow(2026, 12, 15);
    ExpandYearByToday(out, "121526");
    EXPECT_EQ(out, "12152026");
}

// ValidateDate returns 0 for a date it accepts and 1 otherwise, and it fills the parts in both
// cases, so a caller has to look at the result before using them. The year 1849 is refused and
// 1850 accepted. A two-digit year gets its century only if the expanded date is valid: "02-30-00"
// leaves year 0.
TEST_F(DateTextsTest, ValidateDateForms) {
    struct V {
        std::string text;
        int result;
        int month, day, year;
    };
    const std::vector<V> cases = {
        {"02292000", 0, 2, 29, 2000},
        {"02291900", 1, 2, 29, 1900},
        {"01011849", 1, 1, 1, 1849},
        {"19991231", 0, 12, 31, 1999},
        {"18500101", 0, 1, 1, 1850},
        {"12311850", 0, 12, 31, 1850},
        {"02292004", 0, 2, 29, 2004},
        {"02292400", 0, 2, 29, 2400},
        {"13012000", 1, 13, 1, 2000},
        {"00012000", 1, 0, 1, 2000},
        {"04312000", 1, 4, 31, 2000},
        {"01002000", 1, 1, 0, 2000},
        {"010199", 0, 1, 1, 1999},
        {"022900", 0, 2, 29, 2000},
        {"010126", 0, 1, 1, 2026},
        {"121526", 0, 12, 15, 1926},
        {"12/31/1999", 0, 12, 31, 1999},
        {"12-31-1999", 0, 12, 31, 1999},
        // Two-digit years with separators get their century like MMDDYY.
        {"01-15-99", 0, 1, 15, 1999},
        {"01/15/05", 0, 1, 15, 2005},
        {"02/29/00", 0, 2, 29, 2000},
        {"02-30-00", 1, 2, 30, 0},
    };
    for (const V& c : cases) {
        // Made anew for each row, so parts from an earlier row cannot hide a field that was not
        // filled.
        DateParts p;
        EXPECT_EQ(ValidateDate(c.text, &p), c.result) << c.text;
        EXPECT_EQ(p.month, c.month) << c.text;
        EXPECT_EQ(p.day, c.day) << c.text;
        EXPECT_EQ(p.year, c.year) << c.text;
    }
    // These have one-digit months, points, mixed separators, a separated year-first layout or the
    // wrong length. The parts argument is left out, as a caller may who wants only the verdict.
    for (const char* bad : {"", "        ", "0A0199", "1/15/1999", "01.15.99", "2000-01-01", "0101",
                            "01/15-99", "+1011999", "01 01 99"}) {
        EXPECT_EQ(ValidateDate(bad), 1) << bad;
    }
}

TEST_F(DateTextsTest, DayNumbers) {
    // The expected numbers fit 365.25 days per year since 1800, rounded down: 200 years give
    // 73050, and 1 January adds 1. February counts 28 days even in the leap year 2000, as the sum
    // for 1 March shows.
    EXPECT_EQ(DayNumber("01012000"), 73051);
    EXPECT_EQ(DayNumber("03012000"), 31 + 28 + 1 + 73050);
    EXPECT_EQ(DayNumber("20000301"), DayNumber("03012000"));
    // Here -1 means an invalid date. DayNumberOf below takes bare numbers and goes negative before
    // 1800, so a negative result from it is no error.
    EXPECT_EQ(DayNumber("02302000"), -1);
    EXPECT_EQ(DayNumberOf(1, 1, 1800), 1);
    EXPECT_EQ(DayNumberOf(1, 1, 1801), 1 + 365);
    EXPECT_EQ(DayNumberOf(1, 1, 1799), 1 - 366); // rounded down
    EXPECT_LT(DayNumber("12312000"), DayNumber("01012001"));
}

// ParseDateParts does not look at today: "01/02/03" is 1903 here, while ValidateDate puts
// "01/15/05" in 2005. A part that is not a number becomes -1 without spoiling the others, and a
// text of no known layout gives -1 for all three.
TEST_F(DateTextsTest, ParseDatePartsLayouts) {
    struct P {
        std::string text;
        int month, day, year;
    };
    const std::vector<P> cases = {
        {"13000101", 1, 1, 1300},    {"12312000", 12, 31, 2000}, {"20000102", 1, 2, 2000},
        {"010199", 1, 1, 1999},      {"01/02/03", 1, 2, 1903},   {"01-02-2003", 1, 2, 2003},
        {"AB/02/2003", -1, 2, 2003}, {"1234", -1, -1, -1},
    };
    for (const P& c : cases) {
        const DateParts p = ParseDateParts(c.text);
        EXPECT_EQ(p.month, c.month) << c.text;
        EXPECT_EQ(p.day, c.day) << c.text;
        EXPECT_EQ(p.year, c.year) << c.text;
    }
}

// The same day one year later still counts as within the year, the next day does not. The order of
// the arguments matters: a second date that is earlier, even by one day, gives true.
TEST_F(DateTextsTest, IsMoreThanOneYearApart) {
    EXPECT_FALSE(IsMoreThanOneYearApart("01152000", "01152001"));
    EXPECT_TRUE(IsMoreThanOneYearApart("01152000", "01162001"));
    EXPECT_TRUE(IsMoreThanOneYearApart("01152000", "02012001"));
    EXPECT_FALSE(IsMoreThanOneYearApart("01152000", "12312000"));
    EXPECT_FALSE(IsMoreThanOneYearApart("01152000", "01152000"));
    EXPECT_TRUE(IsMoreThanOneYearApart("01152000", "01142000")); // second earlier
    EXPECT_TRUE(IsMoreThanOneYearApart("01152000", "01011999"));
    EXPECT_TRUE(IsMoreThanOneYearApart("01152000", "01012002"));
}

TEST_F(DateTextsTest, DateDifference) {
    int years = -9, units = -9;
    EXPECT_EQ(DateDifference("01012000", "01152001", years, units), 0);
    // Units are not calendar days. The values fit months of 31 days and years of 372: one year and
    // 14 days make 372 + 14 = 386, and 11 months and 30 days make 11 * 31 + 30 = 371, which is
    // still less than a year.
    EXPECT_EQ(units, 386);
    EXPECT_EQ(years, 1);
    EXPECT_EQ(DateDifference("01012000", "12312000", years, units), 0);
    EXPECT_EQ(units, 371);
    EXPECT_EQ(years, 0);
    EXPECT_EQ(DateDifference("01152001", "01012000", years, units), 0);
    EXPECT_EQ(units, -386);
    EXPECT_EQ(years, -1);
    // Marker values show that a failed call leaves both outputs alone.
    years = units = 77;
    EXPECT_EQ(DateDifference("02302000", "01012000", years, units), 1);
    EXPECT_EQ(years, 77);
    EXPECT_EQ(units, 77);
}

TEST_F(DateTextsTest, ReorderingAndSlashing) {
    std::string out;
    ReorderDate(out, "01022003", 4);
    EXPECT_EQ(out, "20030102");
    // The width counts from the start of the year, so two characters of "2003" are "20" and not
    // "03".
    ReorderDate(out, "01022003", 2);
    EXPECT_EQ(out, "200102");
    ReorderDate(out, "010203", 2);
    EXPECT_EQ(out, "030102");
    ReorderDate(out, "010203", 4);
    EXPECT_EQ(out, "03"); // only the two year characters
    ReorderDate(out, "0102", 4);
    EXPECT_EQ(out, "");

    FormatDateSlashed(out, "01022003");
    EXPECT_EQ(out, "01/02/2003");
    FormatShortDateSlashed(out, "010203");
    EXPECT_EQ(out, "01/02/03");
    // Here the short year is the last two digits of an eight-digit date, and a missing year is
    // filled with blanks.
    FormatShortDateSlashed(out, "01022003");
    EXPECT_EQ(out, "01/02/03");
    FormatShortDateSlashed(out, "0102");
    EXPECT_EQ(out, "01/02/  ");

    CcyymmddToMmddyy(out, "20030102");
    EXPECT_EQ(out, "010203");
    DateCcyyToMmdd(out, "20030102");
    EXPECT_EQ(out, "01022003");
    DateCcyyToMmdd(out, "19991231");
    EXPECT_EQ(out, "12311999");
    DateCcyyToMmdd(out, "18500101"); // only 19 and 20 are centuries here
    EXPECT_EQ(out, "18500101");
    DateCcyyToMmdd(out, "01022003");
    EXPECT_EQ(out, "01022003");
}

// The text is rewritten in place and comes out eight characters wide in every row, blank-filled
// where no date is found. Extra characters after a complete date are dropped: "010203XY" gives the
// same as "010203".
TEST_F(DateTextsTest, NormalizeDateToCcyymmdd) {
    const std::vector<Case> cases = {
        {"", "        "},           {" 0102", "        "},  {"20030102", "20030102"},
        {"01022003", "20030102"},   {"010299", "19990102"}, {"010203", "20030102"},
        {"010203XY", "20030102"},   {"1/2/03", "    1   "}, // one leading digit: no century to find
        {"0102199", "  190102"},                            // seven digits: no expansion
        {"0102200399", "20030102"},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        NormalizeDateToCcyymmdd(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

// Either layout is accepted for both ends, and an empty or blank end leaves just the start date.
// The short form writes the year once, after the second date; with no start it gives a lone "-",
// even if the end is a date.
TEST_F(DateTextsTest, FormatDateRange) {
    struct R {
        std::string from, to;
        bool shortForm;
        std::string out;
    };
    const std::vector<R> cases = {
        {"20030102", "20030115", true, "01/02-01/15/03"},
        {"01022003", "01152003", true, "01/02-01/15/03"},
        {"010203", "", true, "01/02/03"},
        {"20030102", "        ", true, "01/02/03"},
        {"", "01152003", true, "-"},
        {"01022003", "01152003", false, "20030102-20030115"},
        {"20030102", "", false, "20030102"},
        {"20030102", "20030115", false, "20030102-20030115"},
        {"01022003", "        ", false, "20030102"},
    };
    std::string out;
    for (const R& c : cases) {
        FormatDateRange(out, c.from, c.to, c.shortForm);
        EXPECT_EQ(out, c.out) << c.from << "-" << c.to << " short " << c.shortForm;
    }
}

} // namespace
