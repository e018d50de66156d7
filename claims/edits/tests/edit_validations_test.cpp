// The value-list, character, length and presence validations over built
// claims. Each validation is parsed from a definitions row, as a run reads
// it; the messages are read back from the run's per-claim summary texts
// ("ERROR:" number, the message, and the data in error).
#include "edit_validations.h"

#include <gtest/gtest.h>

#include <string>

#include "edit_validation_fixture.h"

namespace corvix {
namespace {

using EditValidations = testing::EditValidationFixture;

// The names() validation puts this note straight after its closing bracket and before the data in
// error, so the leading blanks belong to the expected text.
constexpr char kNote[] = "    (Note: To insure recognition of names, do not use more than first, "
                         "middle and last name. Some companies don't allow embedded spaces.)";

// Each row runs one expression against one field of an otherwise empty claim and compares the
// whole summary text, blanks included. A row with its own invalid text expects that text in place
// of the built-in explanation, as with "Bad account" for chars(9).
TEST_F(EditValidations, ValueListsCharactersAndLengths) {
    struct Case {
        const char* box;
        const char* field; // the text of the box, box 3 or box 12a
        const char* expression;
        const char* invalidText;
        // A std::string rather than a char pointer, because the names() rows join kNote to their
        // text at run time.
        std::string messages; // empty: the term passes
    } cases[] = {
        {"3", "12345678", "chars(9)", "",
         "ERROR:4210 Invalid Test Field (Box 3).  Allowed length(s) [9] Data in error: 12345678  "},
        {"3", "12345678", "chars(9)", "Bad account",
         "ERROR:4210 Invalid Test Field (Box 3). Bad account  Data in error: 12345678  "},
        {"3", "12345678", "chars(1-9)", "", ""},
        {"3", "12345678", "!chars(1-7, 10)", "", ""},
        {"3", "", "digits(9)", "",
         "ERROR:4210 Invalid Test Field (Box 3).  Allowed length(s) [9]. Must contain only "
         "digits."},
        {"3", "12345678A", "digits(9)", "Bad account",
         "ERROR:4210 Invalid Test Field (Box 3). Bad account  Data in error: 12345678A  "},
        {"3", "123456789", "digits(9)", "", ""},
        {"3", "A1B2", "alnum(1-4)", "", ""},
        {"3", "A1-2", "alnum(1-4)", "",
         "ERROR:4210 Invalid Test Field (Box 3).  Allowed length(s) [1-4] Data in error: A1-2  "},
        {"3", "05", "!in_ranges(00-09)", "",
         "ERROR:4210 Invalid Test Field (Box 3).  Disallowed value(s) [00-09] Data in error: 05  "},
        {"3", "05", "in_ranges(00-09)", "", ""},
        {"3", "10", "in_ranges(00-09, A1, Bx)", "",
         "ERROR:4210 Invalid Test Field (Box 3).  Allowed value(s) [00-09, A1, Bx] Data in "
         "error: 10  "},
        {"3", "10", "in_ranges(00-09)", "Bad",
         "ERROR:4210 Invalid Test Field (Box 3). Bad  Data in error: 10  "},
        {"12a", "SMITH-JONES ANN", "allow(alpha, space, hyphen)", "", ""},
        {"12a", "O'BRIEN", "allow(alpha, space, hyphen)", "",
         "ERROR:4210 Invalid Test Field (Box 12a).  Allowed value(s) [alpha, space, hyphen] Data "
         "in error: O'BRIEN  "},
        {"12a", "O'BRIEN", "!allow(alpha)", "", ""},
        {"12a", "A-B/C.D,E&F#G", "allow(ALPHA, Dash, slash, dot, comma, ampersand, pound)", "", ""},
        {"12a", "\\", "allow(backslash)", "", ""},
        {"12a", "\\/", "allow(backslash)", "",
         "ERROR:4210 Invalid Test Field (Box 12a).  Allowed value(s) [backslash] Data in error: "
         "\\/  "},
        {"12a", "A", "allow(backslash)", "",
         "ERROR:4210 Invalid Test Field (Box 12a).  Allowed value(s) [backslash] Data in error: "
         "A  "},
        {"12a", "~!@#", "allow(any)", "", ""},
        {"12a", "OBRIEN", "names(alpha, apostrophe)", "", ""},
        {"12a", "O'BRIEN", "names(alpha, apostrophe)", "", ""},
        {"12a", "1OBRIEN", "names(alpha, apostrophe)", "",
         std::string("ERROR:4210 Invalid Test Field (Box 12a).  First character must be A-Z and "
                     "the rest must be one of the following: Allowed value(s) [alpha, "
                     "apostrophe]") +
             kNote + " Data in error: 1OBRIEN  "},
        {"12a", "'", "names(any)", "",
         std::string("ERROR:4210 Invalid Test Field (Box 12a).  First character must be A-Z and "
                     "the rest must be one of the following: Allowed value(s) [any]") +
             kNote + " Data in error: '  "},
        {"12a", "A'#", "names(any)", "", ""},
        {"3", "ABC", "contains(X, B)", "", ""},
        {"3", "ABC", "!contains(B)", "", ""}, // contains ignores negation
        {"3", "ABC", "!contains(X)", "",
         "ERROR:4210 Invalid Test Field (Box 3).   Data in error: ABC  "},
        {"3", "", "blank", "", ""},
        {"3", "A1", "blank", "",
         "ERROR:4210 Invalid Test Field (Box 3).   Data in error: Box 3 [A1] must be blank  "},
        {"3", "A1", "!blank", "", ""},
        {"3", "000", "blank_or_zero", "", ""},
        {"3", "0.00", "blank_or_zero", "",
         "ERROR:4210 Invalid Test Field (Box 3).   Data in error: Box 3 [0.00] must be blank or "
         "zero  "},
        {"3", "0", "!blank_or_zero", "",
         "ERROR:4210 Invalid Test Field (Box 3).   Data in error: Box 3 [0] must not be blank or "
         "zero  "},
    };
    for (const auto& c : cases) {
        *claim_ = Ub92ClaimRecord{};
        // The reset above wipes the claim number too. It has to be 1 again, since the fixture
        // reads the messages back under claim number 1.
        claim_->claim_number = 1;
        // The string_view compares the text and not the pointers. A box other than 3 falls through
        // to the first name, so a row for a third box needs its own branch here.
        if (std::string_view(c.box) == "3")
            claim_->patient_control_no.Assign(c.field);
        else
            claim_->patient_first_name.Assign(c.field);
        EXPECT_EQ(Validate(c.box, c.expression, c.invalidText), c.messages)
            << c.expression << " on " << c.field;
        // The result is checked apart from the text, so a term that fails without a message, or
        // reports one and still passes, is caught as well.
        EXPECT_EQ(passed_, c.messages.empty() ? 1 : 0) << c.expression << " on " << c.field;
    }
    // The fixture opens the log for appending, so this one check covers every row above: no class
    // name was refused, "ALPHA" and "Dash" in mixed case among them.
    EXPECT_EQ(Log(), "");
}

// A box as the first argument of in_ranges replaces the value under test, while the message still
// names the restriction's own box. Here box 4 holds 121, which lies outside 111-119, and box 14 is
// only where the edit is attached.
TEST_F(EditValidations, BoxArgumentIsTheTestedValue) {
    claim_->patient_birth_date.Assign("01011950");
    claim_->type_of_bill.Assign("121");
    EXPECT_EQ(Validate("14", "in_ranges(box4, 111-119)"),
              "ERROR:4210 Invalid Test Field (Box 14).  Allowed value(s) [111-119] Data in "
              "error: 121  ");
    // With the restriction's own text the data is the restriction's field.
    EXPECT_EQ(Validate("14", "in_ranges(box4, 111-119)", "Wrong bill"),
              "ERROR:4210 Invalid Test Field (Box 14). Wrong bill  Data in error: 01011950  ");
    // 112 lies within 111-119, so the term passes although the birth date in box 14 is unchanged
    // and would not fit the range.
    claim_->type_of_bill.Assign("112");
    EXPECT_EQ(Validate("14", "in_ranges(box4, 111-119)"), "");
}

TEST_F(EditValidations, UnknownClassIsLoggedOncePerEvaluation) {
    claim_->patient_first_name.Assign("ANNA");
    // The counter is compared as a difference, so errors counted before this point do not matter.
    const int errors = LogCounters().hcfa;
    // ANNA consists of letters, so alpha alone admits every character and the unknown class does
    // not make the term fail. It shows up in the log instead.
    EXPECT_EQ(Validate("12a", "allow(alpha, Vowels)"), "");
    EXPECT_EQ(Validate("12a", "names(alpha, vowels)"), "");
    // Builds the expected log line. The text says 'allow' for a names() term as well, and the
    // class name keeps the spelling it has in the expression.
    auto line = [](const std::string& name) {
        return "***ERROR: unexpected parameter to the 'allow' function: '" + name +
               "'. Notify Pellora Claims with this message\r\n";
    };
    // Two evaluations give two lines, although ANNA has four characters: the unknown name is
    // logged per evaluation and not per character tested. The check stands before the last
    // Validate, which evaluates an unknown class again.
    EXPECT_EQ(Log(), line("Vowels") + line("vowels"));
    EXPECT_EQ(LogCounters().hcfa, errors + 2);
    // The unknown class admits nothing.
    EXPECT_EQ(Validate("12a", "allow(Vowels)"),
              "ERROR:4210 Invalid Test Field (Box 12a).  Allowed value(s) [Vowels] Data in "
              "error: ANNA  ");
}

// The class characters are worked out when the table is read: one table
// serves claims of different values alike, and a term with an unknown class
// still logs it at every evaluation.
TEST_F(EditValidations, ClassesReadOnceServeEveryClaim) {
    RestrictionTable table;
    // Both rows are parsed into one table that is kept for the whole test. Validate would not do
    // here, as it parses a new table on each call and so could not show that classes read once
    // still serve later claims.
    ParseEditDefinitionText(nullptr, table,
                            "\"Id\",\"Box\"\n"
                            "V1,12a,,,\"allow(alpha, hyphen)\",,First,4210,E,,,R\n"
                            "V2,12a,,,\"names(alpha, Vowels)\",,First,4211,E,,,R\n");
    ASSERT_EQ(table.Count(), 2u);
    // The flag is set only where the names of the term could all be resolved. The second row stays
    // false because of Vowels, and that is the term which goes on logging at each evaluation.
    EXPECT_TRUE(table.records[0].validations[0].classesRead);
    EXPECT_FALSE(table.records[1].validations[0].classesRead);
    struct Case {
        const char* name;
        int allowPasses;
        int namesPasses;
    } cases[] = {{"ANN-MARIE", 1, 0}, {"ANN MARIE", 0, 0}, {"anna", 1, 1}, {"A1", 0, 0}};
    // Number of claims evaluated so far, which is also the number of log lines expected, since the
    // log is appended to and not restarted between claims.
    int logged = 0;
    for (const Case& c : cases) {
        claim_->patient_first_name.Assign(c.name);
        // EvaluateValidations is called directly in this test, so the log has to be opened and
        // closed by hand as the fixture does in ValidateCopy.
        EXPECT_TRUE(TheProcessLog().Open("a"));
        // The hyphen in ANN-MARIE is admitted here but not by the second row, which knows only
        // alpha. The space in ANN MARIE and the digit in A1 fail both, and lower-case anna passes
        // both.
        EXPECT_EQ(EvaluateValidations(run_, table.records[0]), c.allowPasses) << c.name;
        EXPECT_EQ(EvaluateValidations(run_, table.records[1]), c.namesPasses) << c.name;
        TheProcessLog().Close();
        ++logged;
        size_t lines = 0;
        const std::string log = Log();
        // Counts the quoted class name, moving on one character after each find. After the first
        // claim it must occur once and after the fourth four times, so the allow row with its
        // known classes adds nothing.
        for (size_t at = log.find("'Vowels'"); at != std::string::npos;
             at = log.find("'Vowels'", at + 1))
            ++lines;
        EXPECT_EQ(lines, static_cast<size_t>(logged)) << c.name;
    }
}

// Error number 4510 is reported once and then held back until the reports are reset. Each Validate
// parses a new table, so the memory of the report cannot lie in the restriction itself.
TEST_F(EditValidations, Blank4510ReportsOncePerInputFile) {
    claim_->patient_first_name.Assign("JOHN");
    const std::string reported =
        "ERROR:4510 Invalid Test Field (Box 12a).   Data in error: Box 12a [JOHN] must be blank  ";
    EXPECT_EQ(Validate("12a", "blank", "", 4510), reported);
    EXPECT_EQ(passed_, 0);
    EXPECT_EQ(Validate("12a", "blank", "", 4510), "");
    // The held-back error counts as passed, although the box still holds JOHN and is still not
    // blank.
    EXPECT_EQ(passed_, 1);
    // Other numbers report every time.
    EXPECT_NE(Validate("12a", "blank", "", 4511), "");
    EXPECT_NE(Validate("12a", "blank", "", 4511), "");
    // The next input file reports again.
    ResetEditReports(run_);
    EXPECT_EQ(Validate("12a", "blank", "", 4510), reported);
}

// Slots run down four lines of a column, then across columns 39 to 41, then to the next page,
// twelve to a page. Slot 47 is 3 full pages and 11 over, so page 4; 11 is 2 full columns and 3
// over, so 41d.
TEST_F(EditValidations, ValueCodesReportedBySlot) {
    EXPECT_EQ(ValueCodeSlotLabel(0), "39a pg 1");
    EXPECT_EQ(ValueCodeSlotLabel(5), "40b pg 1");
    EXPECT_EQ(ValueCodeSlotLabel(11), "41d pg 1");
    EXPECT_EQ(ValueCodeSlotLabel(12), "39a pg 2");
    EXPECT_EQ(ValueCodeSlotLabel(47), "41d pg 4");

    // The codes lie on two pages: slots 0 and 1 are 39a and 39b of page 1, slots 13 and 14 are 39b
    // and 39c of page 2.
    claim_->value_code[0].Assign("05");
    claim_->value_code[1].Assign("10");
    claim_->value_code[13].Assign("A1");
    claim_->value_code[14].Assign("  "); // blank codes are skipped
    // One term can report several codes. 05 is in the range, while 10 and A1 each get a message
    // naming their own slot, joined in slot order into one summary text.
    EXPECT_EQ(Validate("39a1", "value_code_in_ranges(01-09)"),
              "ERROR:4210 Invalid Test Field (Box 39b pg 1).  Allowed value(s) [01-09] Data in "
              "error: 10  "
              "ERROR:4210 Invalid Test Field (Box 39b pg 2).  Allowed value(s) [01-09] Data in "
              "error: A1  ");
    EXPECT_EQ(passed_, 0);
    // Negated, the matching code fails.
    EXPECT_EQ(Validate("39a1", "!value_code_in_ranges(01-09)"),
              "ERROR:4210 Invalid Test Field (Box 39a pg 1).  Disallowed value(s) [01-09] Data "
              "in error: 05  ");
    // With the restriction's own text, the first failure alone, on the
    // restriction's box with its field.
    EXPECT_EQ(Validate("39a1", "value_code_in_ranges(01-09)", "Bad value code"),
              "ERROR:4210 Invalid Test Field (Box 39a1). Bad value code  Data in error: 05  ");
    // With the two offending codes gone, the 05 and the blank slot 14 remain, and neither fails.
    claim_->value_code[1].Clear();
    claim_->value_code[13].Clear();
    EXPECT_EQ(Validate("39a1", "value_code_in_ranges(01-09)"), "");
    EXPECT_EQ(passed_, 1);
}

TEST_F(EditValidations, ServiceLinesAndOccurrenceCodes) {
    // Only the total line: no service line, negated or not.
    claim_->revenue_code[0].Assign("0001");
    claim_->total_charges[0].Assign("100.00");
    claim_->patient_control_no.Assign("A100");
    // The same text is expected for both forms, because this validation takes no notice of the
    // negation.
    const std::string noLine = "ERROR:4210 Invalid Test Field (Box 3).   Data in error: A100  ";
    EXPECT_EQ(Validate("3", "at_least_one_svc_line"), noLine);
    EXPECT_EQ(Validate("3", "!at_least_one_svc_line"), noLine);
    // Slot 91 is the last service line slot, so this shows that the search goes through all of
    // them and does not stop at the empty ones between.
    claim_->revenue_code[91].Assign("0250");
    EXPECT_EQ(Validate("3", "at_least_one_svc_line"), "");

    // The message carries no data in error, although box 3 holds A100: what is missing is a code
    // elsewhere on the claim.
    EXPECT_EQ(Validate("3", "exists_occ_code(01-09, 11)"),
              "ERROR:4210 Invalid Test Field (Box 3).  At least one occurrence code in the "
              "range(s) [01-09, 11] is required.");
    // Slot 39 is the last occurrence code slot. A single match anywhere satisfies the plain form
    // and fails the negated one.
    claim_->occurrence_code[39].Assign("11");
    EXPECT_EQ(Validate("3", "exists_occ_code(01-09, 11)"), "");
    EXPECT_EQ(Validate("3", "!exists_occ_code(11)"),
              "ERROR:4210 Invalid Test Field (Box 3).  At least one occurrence code in the "
              "range(s) [11] must not exist.");
    EXPECT_EQ(Validate("3", "!exists_occ_code(11)", "No accident codes"),
              "ERROR:4210 Invalid Test Field (Box 3). No accident codes ");

    claim_->drg_code.Assign("250");
    // The value tested and shown is the claim's DRG code, not the content of box 3 to which the
    // edit is attached.
    EXPECT_EQ(Validate("3", "drg_in_ranges(100-200)"),
              "ERROR:4210 Invalid Test Field (Box 3).  Allowed value(s) [100-200] Data in error: "
              "250  ");
    // The upper end of a range belongs to it, so 250 passes 100-250.
    EXPECT_EQ(Validate("3", "drg_in_ranges(100-250)"), "");
}

TEST_F(EditValidations, LengthsAtAndAroundTheirLimits) {
    // The length is compared as its decimal text: single values as patterns
    // ("x" any digit), ranges as whole numbers.
    struct Case {
        // For length 10 the text is "10": it matches the pattern 1x, while "9" is too short for
        // it. A pattern has to cover the whole text, so chars(x) refuses length 12 and chars(xx)
        // takes it. The range 01-09 admits 9 despite the leading zero, as its ends are read as
        // numbers.
        size_t length;
        const char* expression;
        bool passes;
    } cases[] = {
        {1, "chars(1)", true},     {1, "chars(0-0)", false},     {1, "chars(1-1)", true},
        {9, "chars(9)", true},     {9, "chars(10)", false},      {10, "chars(10)", true},
        {10, "chars(9)", false},   {10, "chars(1x)", true},      {9, "chars(1x)", false},
        {10, "chars(9-10)", true}, {11, "chars(9-10)", false},   {8, "chars(9-10)", false},
        {9, "chars(01-09)", true}, {10, "chars(01-09)", false},  {12, "chars(x)", false},
        {12, "chars(xx)", true},   {16, "!chars(1-15)", true},   {15, "!chars(1-15)", false},
        {16, "chars(16)", true},   {16, "chars(1-9, 16)", true}, {16, "digits(16)", true},
        {15, "digits(16)", false}, {17, "alnum(16-17)", true},   {18, "alnum(16-17)", false},
    };
    for (const Case& c : cases) {
        // A run of digits satisfies chars, digits and alnum alike, so only the length decides the
        // outcome.
        claim_->patient_control_no.Assign(std::string(c.length, '7'));
        // Makes sure the field took the full text. If it were cut short, the rows for lengths 17
        // and 18 would test another length than they state.
        ASSERT_EQ(claim_->patient_control_no.View().size(), c.length) << c.expression;
        EXPECT_EQ(Validate("3", c.expression).empty(), c.passes) << c.length << " " << c.expression;
    }
}

// The condition is only looked at when the restriction's own box is filled. The plain form then
// needs box 15 filled and the negated form needs it blank.
TEST_F(EditValidations, BoxExistsPlainAndNegated) {
    EXPECT_EQ(Validate("14", "box_exists(box15)"), ""); // the field is blank
    claim_->patient_birth_date.Assign("01011950");
    EXPECT_EQ(Validate("14", "box_exists(box15)"),
              "ERROR:4210 Invalid Test Field (Box 14).  Box 15 must exist if this field exists.");
    EXPECT_EQ(Validate("14", "!box_exists(box15)"), "");
    claim_->patient_sex.Assign("F");
    EXPECT_EQ(Validate("14", "box_exists(box15)"), "");
    // Here the restriction's own text does not replace the built-in sentence but stands before it,
    // unlike in the value and length checks.
    EXPECT_EQ(Validate("14", "!box_exists(box15)", "Sex must be left out"),
              "ERROR:4210 Invalid Test Field (Box 14). Sex must be left out Box 15 must not exist "
              "if this field exists.");
}

TEST_F(EditValidations, OrAlternativesOfValueChecks) {
    claim_->patient_control_no.Assign("AB12");
    // AB12 fails digits(4) but passes alnum(4). One passing alternative is enough, and the message
    // of the failed one is not reported.
    EXPECT_EQ(Validate("3", "digits(4) || alnum(4)"), "");
    // When no alternative passes, each one's message is reported, in the order of the expression.
    EXPECT_EQ(Validate("3", "digits(4) || chars(5)"),
              "ERROR:4210 Invalid Test Field (Box 3).  Allowed length(s) [4]. Must contain only "
              "digits. Data in error: AB12  "
              "ERROR:4210 Invalid Test Field (Box 3).  Allowed length(s) [5] Data in error: "
              "AB12  ");
}

} // namespace
} // namespace corvix
