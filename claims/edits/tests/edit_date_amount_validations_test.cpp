// The date, amount and comparison validations over built claims, under the
// regression clock (run date 09/01/2001), each parsed from a definitions row
// as a run reads it.
#include "edit_date_amount_validations.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "claims/shell/run_clock.h"
#include "edit_validation_fixture.h"
#include "platform/clock/clock.h"

namespace corvix {
namespace {

// Each test fills fields of claim_, then calls Validate, which runs one expression against one box
// and returns the error text, or an empty string when there is nothing to report. passed_ holds 1
// or 0 for the latest call, so it has to be checked before the next Validate. The claim is kept
// between calls within a test, so later expectations depend on fields assigned earlier, and moving
// a step can change the results after it.
class DateAmountValidations : public testing::EditValidationFixture {
protected:
    void SetUp() override {
        EditValidationFixture::SetUp();
        // date_le_today compares with the current clock, and its expected messages quote 09012001
        // as today. Under the real date 09022001 would no longer lie in the future and its case
        // would pass without a message.
        platform::clock::SetCurrentClock(std::make_shared<RegressionClock>());
        FormatClockStrings();
    }

    // A service-line box makes a repeat row, one restriction per line.
    std::string Validate(const std::string& box, const std::string& expression,
                         const std::string& invalidText = "", size_t line = 0) {
        // Only the line boxes these tests validate are listed. Line() also fills boxes 42 and 44,
        // but a test validating those per line would first need them added here.
        const bool lines = box == "46" || box == "47" || box == "48";
        return ValidateCopy(box, lines ? "x" : "", expression, invalidText, 4210, line);
    }

    // Fills service line i: revenue code, rate (box 44), units (46) and the
    // total and non-covered charges (47, 48).
    void Line(size_t i, const char* code, const char* rate, const char* units, const char* total,
              const char* nonCovered = "") {
        // All five fields are assigned on each call, so filling a line again leaves nothing of its
        // former content: an omitted nonCovered clears that charge, and empty texts blank the
        // line.
        claim_->revenue_code[i].Assign(code);
        claim_->hcpcs_rates[i].Assign(rate);
        claim_->service_units[i].Assign(units);
        claim_->total_charges[i].Assign(total);
        claim_->non_covered_charges[i].Assign(nonCovered);
    }
};

// The monetary terms put this explanation in their message when the row has no invalid text of its
// own. A row text such as "Bad amount" takes its place.
constexpr char kMonetary[] = "Must be in monetary format (not negative, decimal point is "
                             "optional, spaces allowed only where a decimal point would be).";

TEST(MonetaryText, AmountsAsTheClaimsPrintThem) {
    // The separator may be a point, spaces, or a point with spaces around it, and digits may be
    // absent on either side, as in ".45" and "123.". An empty text counts as monetary too, so a
    // blank box passes the plain monetary term.
    for (const char* text :
         {"12345", "123.45", "123 45", "123 .45", "123.", "", ".45", "123  45", "1 . 5"})
        EXPECT_EQ(IsMonetaryText(text), 1) << '"' << text << '"';
    // In order, these break the format by a sign, a thousands comma, three digits after the point,
    // a letter, a second point, a second point after a space, a currency sign, a second gap and a
    // trailing space.
    for (const char* text :
         {"-5", "1,234.56", "12.345", "A.12", "12.3.45", "123. .45", "$12.00", "12 3 45", "12.34 "})
        EXPECT_EQ(IsMonetaryText(text), 0) << '"' << text << '"';
}

// Slots run eight to a page: the box is 32 plus slot modulo 4, the first four slots of a page are
// row a and the next four row b. For slot 39, 39 / 8 = 4 gives page 5 and the remainder 7 gives
// row b, and 7 modulo 4 = 3 gives box 35.
TEST(MonetaryText, OccurrenceSlotLabels) {
    EXPECT_EQ(OccurrenceSlotLabel(0), "32a2 pg 1");
    EXPECT_EQ(OccurrenceSlotLabel(1), "33a2 pg 1");
    EXPECT_EQ(OccurrenceSlotLabel(4), "32b2 pg 1");
    EXPECT_EQ(OccurrenceSlotLabel(7), "35b2 pg 1");
    EXPECT_EQ(OccurrenceSlotLabel(9), "33a2 pg 2");
    EXPECT_EQ(OccurrenceSlotLabel(39), "35b2 pg 5");
}

TEST_F(DateAmountValidations, MonetaryChecksAndComparisons) {
    // The expected messages share one layout: the box label, the row's invalid text, the standard
    // explanation, then the data in error followed by two spaces. An empty part keeps its
    // separating space, which is why three spaces stand before "Data in error" when both texts are
    // empty. These spaces are part of what is compared.
    struct Case {
        const char* field; // box 3
        // Amounts without a point are read as cents, so "10000", "100 00", "100.00" and "100." are
        // all the same amount. The message shows the claim's value as written but the other value
        // normalised, so an argument of 0 appears as [0.00].
        const char* expression;
        const char* invalidText;
        std::string messages; // empty: the term passes
    } cases[] = {
        {"123.45", "monetary", "", ""},
        {"", "monetary", "", ""},
        {"1,234.56", "monetary", "",
         std::string("ERROR:4210 Invalid Test Field (Box 3).  ") + kMonetary +
             " Data in error: 1,234.56  "},
        {"1,234.56", "monetary", "Bad amount",
         "ERROR:4210 Invalid Test Field (Box 3). Bad amount  Data in error: 1,234.56  "},
        {"123.45", "!monetary", "",
         std::string("ERROR:4210 Invalid Test Field (Box 3).  ") + kMonetary +
             " Data in error: 123.45  "},
        // 12345 is 123.45, more than 100.00.
        {"12345", "monetary_le(100.00)", "",
         std::string("ERROR:4210 Invalid Test Field (Box 3).  ") + kMonetary +
             " Data in error: From claim:[12345] must be less than or equal to [100.00]  "},
        {"12345", "monetary_le(100.00)", "Too much",
         "ERROR:4210 Invalid Test Field (Box 3). Too much  Data in error: From claim:[12345] must "
         "be less than or equal to [100.00]  "},
        {"10000", "monetary_le(100.00)", "", ""},
        {"100 00", "monetary_eq(10000)", "", ""},
        {"100.01", "monetary_gt(100 00)", "", ""},
        {"100.00", "monetary_gt(100.00)", "",
         std::string("ERROR:4210 Invalid Test Field (Box 3).  ") + kMonetary +
             " Data in error: From claim:[100.00] must be greater than [100.00]  "},
        {"99.99", "monetary_lt(100.)", "", ""},
        {"5.00", "monetary_ge(0)", "", ""},
        {"5.00", "!monetary_ge(0)", "",
         std::string("ERROR:4210 Invalid Test Field (Box 3).  ") + kMonetary +
             " Data in error: From claim:[5.00] must be not greater than or equal to [0.00]  "},
        // An amount that is not monetary fails every comparison, negated or not.
        {"-5.00", "monetary_lt(1.00)", "",
         std::string("ERROR:4210 Invalid Test Field (Box 3).  ") + kMonetary +
             " Data in error: From claim:[-5.00] must be less than [1.00]  "},
        // The other value as normalised: a text that reads as no number shows 0.00.
        {"5.00", "monetary_ge(A.12)", "",
         std::string("ERROR:4210 Invalid Test Field (Box 3).  ") + kMonetary +
             " Data in error: From claim:[5.00] must be greater than or equal to [0.00]  "},
        // Both numbers: compared as numbers (9 < 10); as texts "9" would sort after "10".
        {"9", "lt(10)", "", ""},
        {"9", "ge(10)", "",
         "ERROR:4210 Invalid Test Field (Box 3).   Data in error: From claim:[9] must be greater "
         "than or equal to [10]  "},
        {"007", "eq(7)", "", ""},
        {"y", "eq(Y)", "", ""},
        {"y", "eq(N)", "",
         "ERROR:4210 Invalid Test Field (Box 3).   Data in error: From claim:[y] must be equal to "
         "[N]  "},
        {"abc", "box_ne(ABC)", "",
         "ERROR:4210 Invalid Test Field (Box 3).   Data in error: From claim:[abc] must be not "
         "equal to [ABC]  "},
        {"abc", "!box_ne(ABC)", "", ""},
        // The order relations of texts always hold; negated they always fail.
        {"XYZ", "lt(ABC)", "", ""},
        {"XYZ", "!lt(ABC)", "Wrong",
         "ERROR:4210 Invalid Test Field (Box 3). Wrong  Data in error: From claim:[XYZ] must be "
         "not less than [ABC]  "},
        {"12", "le(12)", "", ""},
        {"13", "le(12)", "",
         "ERROR:4210 Invalid Test Field (Box 3).   Data in error: From claim:[13] must be less "
         "than or equal to [12]  "},
        {"13", "box_le(12)", "",
         "ERROR:4210 Invalid Test Field (Box 3).   Data in error: From claim:[13] must be less "
         "than or equal to [12]  "},
        {"12", "gt(12)", "",
         "ERROR:4210 Invalid Test Field (Box 3).   Data in error: From claim:[12] must be greater "
         "than [12]  "},
        // No argument: the other value is empty, which counts as the number 0.
        {"0", "eq", "", ""},
    };
    for (const auto& c : cases) {
        claim_->patient_control_no.Assign(c.field);
        EXPECT_EQ(Validate("3", c.expression, c.invalidText), c.messages)
            << c.expression << " on " << c.field;
        EXPECT_EQ(passed_, c.messages.empty() ? 1 : 0) << c.expression << " on " << c.field;
    }
}

// ge compares plain numbers, not dates. With the month leading, 12312000 would rank above 01012001
// although it is the earlier day; date_ge is the term that orders by calendar.
TEST_F(DateAmountValidations, ComparisonWithBoxArgument) {
    claim_->statement_from.Assign("01012001");
    claim_->statement_to.Assign("02012001");
    // Both digits only: the numbers 2012001 and 1012001.
    EXPECT_EQ(Validate("6b", "ge(box6a)"), "");
    // The comparison is 1012001 against 2012001 and fails, yet the message quotes both texts as
    // the claim has them, leading zeros included.
    EXPECT_EQ(Validate("6a", "ge(box6b)"),
              "ERROR:4210 Invalid Test Field (Box 6a).   Data in error: From claim:[01012001] "
              "must be greater than or equal to [02012001]  ");
    // The box argument wins over a constant.
    EXPECT_EQ(Validate("6b", "eq(box6a, 02012001)"),
              "ERROR:4210 Invalid Test Field (Box 6b).   Data in error: From claim:[02012001] "
              "must be equal to [01012001]  ");
}

TEST_F(DateAmountValidations, DatesAgainstEachOtherAndTheRunDate) {
    // The checked date is examined first, and an invalid one is reported by itself without a
    // comparison. An invalid or blank other date means nothing is compared. Blank and all-zero
    // dates pass date, but date_le_today rejects a blank with a message that has no data part. Six
    // digits (090101) and year-first order (20010902) are read as dates too; seven digits are not.
    struct Case {
        const char* from; // box 6a
        const char* to;   // box 6b
        const char* box;
        const char* expression;
        std::string messages;
    } cases[] = {
        {"02302001", "", "6a", "date",
         "ERROR:4210 Invalid Test Field (Box 6a).   Data in error: 02302001  "},
        {"02282001", "", "6a", "date", ""},
        {"", "", "6a", "date", ""},
        {"00000000", "", "6a", "date", ""},
        {"02302001", "", "6a", "!date", // negation is ignored
         "ERROR:4210 Invalid Test Field (Box 6a).   Data in error: 02302001  "},
        {"01012001", "12312000", "6b", "date_ge(box6a)",
         "ERROR:4210 Invalid Test Field (Box 6b).   Data in error: Box 6b [12312000] is prior to "
         "Box 6a [01012001]  "},
        {"01012001", "12312000", "6b", "!date_ge(box6a)",
         "ERROR:4210 Invalid Test Field (Box 6b).   Data in error: Box 6b [12312000] is prior to "
         "Box 6a [01012001]  "},
        {"01012001", "01012001", "6b", "date_ge(box6a)", ""},
        {"01012001", "01022001", "6b", "date_ge(box6a)", ""},
        {"", "12312000", "6b", "date_ge(box6a)", ""},
        {"13012001", "12312000", "6b", "date_ge(box6a)", ""}, // the other date is not valid
        {"01012001", "12322000", "6b", "date_ge(box6a)",
         "ERROR:4210 Invalid Test Field (Box 6b).   Data in error: 12322000  "},
        {"01012001", "00000000", "6b", "date_ge(box6a)", ""},
        {"01012001", "12312000", "6b", "date_ge", ""}, // no box: a blank other date
        {"01022001", "01012001", "6a", "date_le(box6b)",
         "ERROR:4210 Invalid Test Field (Box 6a).   Data in error: Box 6a [01022001] is after Box "
         "6b [01012001]  "},
        {"01012001", "01012001", "6a", "date_le(box6b)", ""},
        {"12312000", "01012001", "6a", "date_le(box6b)", ""},
        // The run date is 09/01/2001.
        {"", "", "6a", "date_le_today", "ERROR:4210 Invalid Test Field (Box 6a).  "},
        {"09012001", "", "6a", "date_le_today", ""},
        {"090101", "", "6a", "date_le_today", ""},
        {"09022001", "", "6a", "date_le_today",
         "ERROR:4210 Invalid Test Field (Box 6a).   Data in error: Box 6a [09022001] is after "
         "today's date [09012001].  "},
        {"20010902", "", "6a", "!date_le_today",
         "ERROR:4210 Invalid Test Field (Box 6a).   Data in error: Box 6a [20010902] is after "
         "today's date [09012001].  "},
        {"0902200", "", "6a", "date_le_today",
         "ERROR:4210 Invalid Test Field (Box 6a).   Data in error: 0902200  "},
        {"12312000", "01012001", "6a", "date_yy_eq(box6b)",
         "ERROR:4210 Invalid Test Field (Box 6a).   Data in error: From date:[12312000], Through "
         "date: [01012001]  "},
        {"01012001", "12312001", "6a", "date_yy_eq(box6b)", ""},
        {"12312000", "", "6a", "date_yy_eq(box6b)", ""},
        {"12312000", "01012001", "6a", "date_yy_eq(20001231)", ""},
        {"12312000", "01012001", "6a", "date_yy_eq(01012001)",
         "ERROR:4210 Invalid Test Field (Box 6a).   Data in error: From date:[12312000], Through "
         "date: [01012001]  "},
    };
    for (const auto& c : cases) {
        // Both boxes are assigned for each case, blank ones included, so no date is left over from
        // the case before.
        claim_->statement_from.Assign(c.from);
        claim_->statement_to.Assign(c.to);
        EXPECT_EQ(Validate(c.box, c.expression), c.messages)
            << c.expression << " on " << c.from << "/" << c.to;
        EXPECT_EQ(passed_, c.messages.empty() ? 1 : 0) << c.expression;
    }
}

TEST_F(DateAmountValidations, OccurrenceDatesAfterTheBoxArgument) {
    claim_->statement_to.Assign("08312001");
    // Slot indexes decide the expected labels: 1 is 33a2 on page 1, 3 is 35a2 on page 1, and 9 is
    // 33a2 on page 2. Slots 2 to 5 each hold a reason for staying silent under codes 11-12.
    claim_->occurrence_code[1].Assign("11");
    claim_->occurrence_date[1].Assign("09012001"); // after 6b: reported
    claim_->occurrence_code[2].Assign("11");
    claim_->occurrence_date[2].Assign("08312001"); // the same day: passes
    claim_->occurrence_code[3].Assign("05");
    claim_->occurrence_date[3].Assign("09012001"); // another code
    claim_->occurrence_code[4].Assign("11");
    claim_->occurrence_date[4].Assign("00000000"); // no date
    claim_->occurrence_code[5].Assign("11");
    claim_->occurrence_date[5].Assign("09312001"); // not a date
    claim_->occurrence_code[9].Assign("12");
    claim_->occurrence_date[9].Assign("12012001"); // page 2
    // Box 3 only carries the row. The term goes through the occurrence slots and names each late
    // one by its own label, so a single call returns two messages, in slot order.
    EXPECT_EQ(Validate("3", "occurrence_date_le(box6b, 11-12)"),
              "ERROR:4210 Invalid Test Field (Box 33a2 pg 1).   Data in error: Box 33a2 pg 1 "
              "[09012001] is after Box 6b [08312001]  "
              "ERROR:4210 Invalid Test Field (Box 33a2 pg 2).   Data in error: Box 33a2 pg 2 "
              "[12012001] is after Box 6b [08312001]  ");
    EXPECT_EQ(passed_, 0);
    // Negation changes nothing here: the late date is still reported. Narrowing the codes to 12
    // drops slot 1, whose code is 11.
    EXPECT_EQ(Validate("3", "!occurrence_date_le(box6b, 12)"),
              "ERROR:4210 Invalid Test Field (Box 33a2 pg 2).   Data in error: Box 33a2 pg 2 "
              "[12012001] is after Box 6b [08312001]  ");
    EXPECT_EQ(Validate("3", "occurrence_date_le(box6b, 05)"),
              "ERROR:4210 Invalid Test Field (Box 35a2 pg 1).   Data in error: Box 35a2 pg 1 "
              "[09012001] is after Box 6b [08312001]  ");
    claim_->statement_to.Assign("12312001");
    EXPECT_EQ(Validate("3", "occurrence_date_le(box6b, 11-12)"), "");
    EXPECT_EQ(passed_, 1);
    claim_->statement_to.Assign("13012001"); // not a date: nothing is compared
    EXPECT_EQ(Validate("3", "occurrence_date_le(box6b, 11-12)"), "");
    EXPECT_EQ(Validate("3", "occurrence_date_le(11-12)"), ""); // no box argument
}

TEST_F(DateAmountValidations, LineChargesAgainstTheTotalLine) {
    // The line coded 0001 carries the claim's totals, and the other lines must add up to it:
    // 100.00 + 50.00 = 150.00 in box 47. In box 48 the blank charge of the second line adds
    // nothing to 10.00.
    Line(0, "0100", "", "", "100.00", "10.00");
    Line(1, "0250", "", "", "50.00", "");
    Line(2, "0001", "", "", "150.00", "10.00");
    EXPECT_EQ(Validate("47", "eq_sum_charges(box47)"), "");
    EXPECT_EQ(passed_, 1);
    EXPECT_EQ(Validate("48", "eq_sum_charges(box48)"), "");

    claim_->total_charges[2].Assign("149.99");
    // Both totals are printed in whole cents without a point, so 149.99 appears as 14999.
    const std::string mismatch = "ERROR:4210 Invalid Test Field (Box 47 Line 1).   Data in "
                                 "error: Calculated total:[15000], Total from claim:[14999]  ";
    EXPECT_EQ(Validate("47", "eq_sum_charges(box47)"), mismatch);
    EXPECT_EQ(passed_, 0);
    EXPECT_EQ(Validate("47", "!eq_sum_charges(box47)"), mismatch); // negation is ignored
    // The non-covered column of box 48 still agrees.
    EXPECT_EQ(Validate("48", "eq_sum_charges(box48)"), "");
    // Every line's copy sums the whole claim.
    EXPECT_EQ(Validate("47", "eq_sum_charges(box47)", "", 5),
              "ERROR:4210 Invalid Test Field (Box 47 Line 6).   Data in error: Calculated "
              "total:[15000], Total from claim:[14999]  ");
    // No box argument, or a box that is neither 47 nor 48: no check.
    EXPECT_EQ(Validate("47", "eq_sum_charges"), "");
    EXPECT_EQ(Validate("3", "eq_sum_charges(box47)"), "");
    // A code outside the charge lines adds nothing.
    Line(3, "0099", "", "", "0.01");
    // Had 0099 been counted, the calculated total would read 15001 instead of repeating the
    // earlier mismatch.
    EXPECT_EQ(Validate("47", "eq_sum_charges(box47)"), mismatch);
    // A line the sum cannot read ends the check quietly: a code that is not
    // digits, or a charge without a code.
    Line(3, "25A", "", "", "0.01");
    // The empty result does not mean the totals agree, since the total line still holds 149.99;
    // the check gave up before comparing.
    EXPECT_EQ(Validate("47", "eq_sum_charges(box47)"), "");
    Line(3, "", "", "", "0.01");
    EXPECT_EQ(Validate("47", "eq_sum_charges(box47)"), "");
    // Lines after the total line count too.
    Line(3, "", "", "", "");
    // The minus sign does not lower the sum: a charge of -0.01 raises the calculated total from
    // 15000 to 15001.
    Line(60, "3109", "", "", "-0.01");
    EXPECT_EQ(Validate("47", "eq_sum_charges(box47)"),
              "ERROR:4210 Invalid Test Field (Box 47 Line 1).   Data in error: Calculated "
              "total:[15001], Total from claim:[14999]  ");
}

// Rate and units are multiplied in cents and must match the charge exactly: 1999 * 7 = 13993
// agrees with 139.93, while 139.90 is three cents short. Working in doubles could reject the
// matching line through rounding. A line with rate, units and charge all blank passes.
TEST_F(DateAmountValidations, RateTimesUnitsInWholeCents) {
    Line(0, "0100", "35000", "3", "1050.00"); // no point: 350.00 a day
    Line(1, "0120", "19.99", "7", "139.93");  // not exact as doubles
    Line(2, "0120", "19.99", "7", "139.90");
    Line(3, "0120", "0.10", "3", "0.30");
    Line(4, "0120", "", "", "");
    for (size_t line : {0, 1, 3, 4}) {
        EXPECT_EQ(Validate("47", "eq_rate_times_days", "", line), "") << line;
        EXPECT_EQ(passed_, 1) << line;
    }
    // Without a row text the three figures stand in the explanation and the data part holds only
    // the charge. With a row text, as in the next check, the figures move into the data part, and
    // negation still does not turn the result.
    EXPECT_EQ(Validate("47", "eq_rate_times_days", "", 2),
              "ERROR:4210 Invalid Test Field (Box 47 Line 3).  Total Charges [139.90] must equal "
              "Accommodations Rate [19.99] times Units [7] Data in error: 139.90  ");
    EXPECT_EQ(passed_, 0);
    EXPECT_EQ(Validate("47", "!eq_rate_times_days", "Rate times days", 2),
              "ERROR:4210 Invalid Test Field (Box 47 Line 3). Rate times days  Data in error: "
              "Total Charges [139.90], Accommodations Rate [19.99], Units [7]  ");
    // Only the total charges of a line are checked.
    EXPECT_EQ(Validate("46", "eq_rate_times_days", "", 2), "");
    claim_->patient_control_no.Assign("139.90");
    EXPECT_EQ(Validate("3", "eq_rate_times_days"), "");
}

} // namespace
} // namespace corvix
