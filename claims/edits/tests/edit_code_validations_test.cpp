// The medical code validations over built claims and small code tables.
// Each validation is parsed from a definitions row, as a run reads it; the
// messages are read back from the run's per-claim summary texts ("ERROR:" or
// "WARN :", the number, the message and the data in error).
#include "edit_code_validations.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "claims/codes/code_tables.h"
#include "claims/codes/fatal_report.h"
#include "claims/edits/claim_run.h"
#include "claims/edits/edit_evaluation.h"
#include "claims/edits/warnings_data.h"
#include "claims/shell/edit_message_map.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/run_log.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

// The tables the checks look codes up in. Letters: "-" deleted this fiscal
// year, "+" added, "/" deleted last year, "*" added last year; for
// procedure codes and modifiers a category letter (C Medicare, D Medicaid,
// P, ...) allows only its categories; for diagnoses F, M, N (newborns), D
// (not principal) and A (13 and older) are patient flags.
constexpr char kCpt4[] = "99201 C -\n"
                         "99202 C +\n"
                         "99203 C /\n"
                         "99204 C *\n"
                         "99213 D\n"
                         "99214 C\n"
                         "99215\n"
                         "A4550 P\n";
constexpr char kCpt4Medicaid[] = "99213 D\n99299 D\n";
constexpr char kIcd9[] = "250.00 F\n"
                         "300.0 A\n"
                         "401.11\n"
                         "401.9 D\n"
                         "600.0 M\n"
                         "V30.1 N\n"
                         "V40.1 -\n";
constexpr char kIcd9Ibc[] = "250.00\n";
constexpr char kIcd9Proc[] = "01.0 -\n44.1 +\n44.25\n";
constexpr char kModifiers[] = "22\n25 C\n26 -\n27 C -\n59 +\n";

class CodeValidations : public testsupport::claims::ShellFixture {
protected:
    // The run the edits are evaluated in.
    ClaimRun run_;

    void SetUp() override {
        ShellFixture::SetUp();
        SetFatalErrorHook([](const FatalReport& report) {
            ADD_FAILURE() << "fatal report: " << report.message;
            throw report;
        });
        Put("cpt4.dat", kCpt4);
        Put("cpt4m.dat", kCpt4Medicaid);
        Put("icd9.dat", kIcd9);
        Put("icd9_ibc.dat", kIcd9Ibc);
        Put("icd9proc.dat", kIcd9Proc);
        Put("mod00.dat", kModifiers);
        SetCurrentInputFile("INPUT1", ".ub");
        Shell().keepSummaryTexts = true;
        claim_ = std::make_unique<Ub92ClaimRecord>();
        claim_->claim_number = 1;
        run_.claim = claim_.get();
        Covers("01152001", "01202001");
    }

    void Covers(const char* from, const char* to) {
        claim_->statement_from.Assign(from);
        claim_->statement_to.Assign(to);
    }

    // Reads one row on the box (suffix "x": one restriction per slot) with the
    // validation expression, evaluates the restriction of copy `copy` and
    // gives the messages reported.
    std::string Validate(const std::string& box, const std::string& expression,
                         const std::string& suffix = "", size_t copy = 0, char severity = 'W',
                         const std::string& invalidText = "") {
        RestrictionTable table;
        ParseEditDefinitionText(nullptr, table,
                                "\"Id\",\"Box\"\nV1," + box + "," + suffix + ",,\"" + expression +
                                    "\",,Test Field,4210," + std::string(1, severity) + ",," +
                                    invalidText + ",R\n");
        EXPECT_GT(table.Count(), copy);
        if (table.Count() <= copy) return "no restriction";
        EditMessageMap().RemoveAll();
        passed_ = EvaluateValidations(run_, table.records[copy]);
        return EditMessageMap().GetText(1);
    }

    std::unique_ptr<Ub92ClaimRecord> claim_;
    int passed_ = -1;
};

constexpr char k92[] =
    "This insurance company specific CPT4 code is invalid for the primary payer. "
    "Check against the insurance company's list of valid codes.";
constexpr char kCptNote[] = "(Note: it contains one of the letters 'O' or 'I', which never occur "
                            "in CPT codes, but might look like the digits '0' or '1' on some "
                            "screens)";

TEST_F(CodeValidations, MessageTableGivesTextAndSeverity) {
    char severity = '?';
    EXPECT_EQ(CodeCheckMessage(92, severity).text, k92);
    EXPECT_EQ(severity, 'E');
    EXPECT_EQ(CodeCheckMessage(87, severity).code, 87);
    EXPECT_EQ(severity, 'W');
    EXPECT_EQ(CodeCheckMessage(105, severity).code, 105);
    EXPECT_EQ(severity, 'E');
    // An unknown code, the end mark's included, gives the first record.
    for (int code : {-1, 1, 74, 106, 9999}) {
        const CodeCheckRecord& record = CodeCheckMessage(code, severity);
        EXPECT_EQ(record.code, 0) << code;
        EXPECT_EQ(severity, 'F') << code;
        EXPECT_EQ(record.text, "Unexpected error code. Serious error!! Notify Pellora Claims "
                               "with this message");
    }
}

TEST_F(CodeValidations, ProcedureCodes) {
    struct Case {
        int carrierClass;
        int stateKey;
        const char* box;
        const char* suffix;
        size_t copy;
        const char* code;
        const char* expression;
        std::string messages;
    } cases[] = {
        // Medicare (class 0) needs category C: the code's own severity E
        // and number 92 after the box, whatever the restriction says.
        {0, 0, "44", "x", 2, "99213", "cpt4",
         std::string("ERROR:4492 Invalid Test Field (Box 44 Line 3). ") + k92 +
             "  Data in error: 99213  "},
        {0, 0, "44", "x", 2, "99214", "cpt4", ""},
        // Only HCPCS allowed: a code that begins with a digit reports at once
        // with the restriction's own number and severity.
        {0, 0, "44", "x", 0, "99213", "hcpcs",
         "WARN :4210 Invalid Test Field (Box 44 Line 1).   Data involved: 99213  "},
        {0, 0, "44", "x", 0, "A4550", "cpt4",
         "WARN :4210 Invalid Test Field (Box 44 Line 1).   Data involved: A4550  "},
        {16, 0, "44", "x", 0, "A4550", "cpt4_or_hcpcs", ""},
        {16, 0, "44", "x", 0, "A4550", "hcpcs", ""},
        {0, 0, "44", "x", 0, "", "cpt4", ""},
        // Not found: the O/I note when the code has one of the letters.
        {0, 0, "44", "x", 0, "9921O", "cpt4",
         std::string("WARN :4210 Invalid Test Field (Box 44 Line 1).  ") + kCptNote +
             " Data involved: 9921O  "},
        {0, 0, "44", "x", 0, "99299", "cpt4",
         "WARN :4210 Invalid Test Field (Box 44 Line 1).   Data involved: 99299  "},
        // Lowercase l is noted only where the Medicaid table is read.
        {0, 0, "44", "x", 0, "9921l", "cpt4",
         "WARN :4210 Invalid Test Field (Box 44 Line 1).   Data involved: 9921l  "},
        {1, 33, "44", "x", 0, "9921l", "cpt4",
         std::string("WARN :4210 Invalid Test Field (Box 44 Line 1).  ") + kCptNote +
             " Data involved: 9921l  "},
        // Medicaid of NM reads only the Medicaid table; classes 24, 26, 47
        // and Cimarron read the Medicaid table after the CPT4 table.
        {1, 33, "44", "x", 0, "99299", "cpt4", ""},
        {1, 33, "44", "x", 0, "99215", "cpt4",
         "WARN :4210 Invalid Test Field (Box 44 Line 1).   Data involved: 99215  "},
        {1, 0, "44", "x", 0, "99299", "cpt4",
         "WARN :4210 Invalid Test Field (Box 44 Line 1).   Data involved: 99299  "},
        {26, 0, "44", "x", 0, "99299", "cpt4", ""},
        {22, 0, "44", "x", 0, "99299", "cpt4", ""},
        // Class 24 accepts D or P.
        {24, 0, "44", "x", 0, "99213", "cpt4", ""},
        {24, 0, "44", "x", 0, "A4550", "cpt4_or_hcpcs", ""},
        {24, 0, "44", "x", 0, "99214", "cpt4",
         std::string("ERROR:4492 Invalid Test Field (Box 44 Line 1). ") + k92 +
             "  Data in error: 99214  "},
        // A class without a category passes any found code.
        {55, 0, "44", "x", 0, "99213", "cpt4", ""},
        // Without the exact length of IBC classes a longer code is found by
        // its first five characters.
        {0, 0, "44", "x", 0, "992141", "cpt4",
         "WARN :4210 Invalid Test Field (Box 44 Line 1).   Data involved: 992141  "},
        {41, 0, "44", "x", 0, "992151", "cpt4", ""},
        // The principal procedure names box 79 in its data.
        {0, 0, "80a", "", 0, "99213", "cpt4_or_hcpcs",
         std::string("ERROR:8092 Invalid Test Field (Box 80a). ") + k92 +
             "  Data in error: P.C. (Box 79) [4], CPT/HCPC:[99213]   "},
        {0, 0, "80a", "", 0, "A4550", "cpt4",
         "WARN :4210 Invalid Test Field (Box 80a).   Data involved: P.C. (Box 79) [4], "
         "CPT:[A4550]   "},
        {0, 0, "80a", "", 0, "99213", "hcpcs",
         "WARN :4210 Invalid Test Field (Box 80a).   Data involved: P.C. (Box 79) [4], "
         "HCPC:[99213]   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.expression) + " on " + c.code + " class " +
                     std::to_string(c.carrierClass));
        claim_->carrier_class = c.carrierClass;
        claim_->carrier_state_number = c.stateKey;
        claim_->procedure_coding_method.Assign("4");
        claim_->hcpcs_rates[c.copy].Assign(c.code);
        claim_->principal_proc_code.Assign(c.code);
        EXPECT_EQ(Validate(c.box, c.expression, c.suffix, c.copy), c.messages);
        EXPECT_EQ(passed_, c.messages.empty() || c.messages.starts_with("WARN") ? 1 : 0);
    }
}

TEST_F(CodeValidations, DeletedCodeWarnsInGraceAndFailsAfterApril) {
    claim_->hcpcs_rates[0].Assign("99201");
    Covers("01152001", "01202001");
    EXPECT_EQ(Validate("44", "cpt4", "x"),
              "WARN :4487 Invalid Test Field (Box 44 Line 1). Warning - this CPT4 code has been "
              "deleted from valid CPT4 codes. It can be used with service dates in the grace "
              "period up to April, but will be invalid with service dates later than April 1.  "
              "Data involved: 99201  ");
    EXPECT_EQ(passed_, 1);
    Covers("05152001", "05202001");
    EXPECT_EQ(Validate("44", "cpt4", "x"),
              "ERROR:4489 Invalid Test Field (Box 44 Line 1). This CPT4 code has been deleted "
              "from valid CPT4 codes for this insurance company. Consult your CPT4 manual for "
              "what other code to use.  Data in error: 99201  ");
    EXPECT_EQ(passed_, 0);
    // Dates that are not dates leave nothing to decide on.
    Covers("13452001", "01202001");
    EXPECT_EQ(Validate("44", "cpt4", "x"), "");
    // A blank end takes the other end of the period.
    Covers("", "05202001");
    EXPECT_NE(Validate("44", "cpt4", "x").find("ERROR:4489"), std::string::npos);
}

// The grace-period decision with the run's clock at 2001-09-01 (fiscal
// year 2001): service in January of year Y is in fiscal year Y, in May
// ("late") as well.
TEST_F(CodeValidations, GraceDecisionTable) {
    // Per history flag, for y = -1, 0, 1, 2: the outcome with early months,
    // then with late months. '.' passes, 'd' the deleted warning, 'a' the
    // added warning, 'D' the deleted error, 'A' the added-later error.
    struct Row {
        uint32_t flag;
        const char* early;
        const char* late;
    } rows[] = {
        {0x01, "Dd..", "DD.."}, // deleted this year
        {0x02, ".aAA", "..AA"}, // added this year
        {0x04, "DDd.", "DDD."}, // deleted last year
        {0x08, "..aA", "...A"}, // added last year
        {0x00, "....", "...."},
    };
    struct Group {
        CodeGroup group;
        int d, a, D, A;
    } groups[] = {
        {CodeGroup::Icd9, 82, 83, 84, 85},
        {CodeGroup::Cpt, 87, 88, 89, 90},
        {CodeGroup::Icd9Procedure, 94, 95, 96, 97},
        {CodeGroup::Modifier, 100, 101, 102, 103},
    };
    for (const Group& g : groups)
        for (const Row& row : rows)
            for (int late = 0; late < 2; ++late)
                for (int y = -1; y <= 2; ++y) {
                    const int year = 2001 - y;
                    const std::string month = late ? "05" : "01";
                    const std::string from = month + "10" + std::to_string(year);
                    const std::string to = month + "20" + std::to_string(year);
                    Covers(from.c_str(), to.c_str());
                    const char outcome = (late ? row.late : row.early)[y + 1];
                    int expected = 0;
                    switch (outcome) {
                    case 'd':
                        expected = g.d;
                        break;
                    case 'a':
                        expected = g.a;
                        break;
                    case 'D':
                        expected = g.D;
                        break;
                    case 'A':
                        expected = g.A;
                        break;
                    default:
                        break;
                    }
                    int code = -7;
                    const int result = GraceDecision(run_, row.flag, g.group, code);
                    SCOPED_TRACE("flag " + std::to_string(row.flag) + " y " + std::to_string(y) +
                                 (late ? " late" : " early") + " group " + std::to_string(g.d));
                    EXPECT_EQ(result, expected == 0 ? 1 : 0);
                    EXPECT_EQ(code, expected == 0 ? -7 : expected);
                }
    // A service from September to October lies in the next fiscal year and
    // is not late.
    Covers("09282000", "10052000");
    int code = 0;
    EXPECT_EQ(GraceDecision(run_, 0x01, CodeGroup::Cpt, code), 0);
    EXPECT_EQ(code, 87);
}

TEST_F(CodeValidations, DiagnosisCodes) {
    claim_->patient_sex.Assign("M");
    claim_->patient_birth_date.Assign("01011931");
    struct Case {
        int carrierClass;
        const char* box;
        const char* code;
        std::string messages;
    } cases[] = {
        {0, "67", "", ""},
        {0, "67", "401.11", ""},
        // Incomplete codes: too few digits for the table's full code.
        {0, "67", "4011",
         "ERROR:6776 Invalid Test Field (Box 67). Requires 5 digits.  Data in "
         "error: 4011  "},
        {0, "67", "300",
         "ERROR:6775 Invalid Test Field (Box 67). Requires at least 4 digits.  "
         "Data in error: 300  "},
        // Not in the table with enough digits: the restriction's own message.
        {0, "67", "401.12", "WARN :4210 Invalid Test Field (Box 67).   Data involved: 401.12  "},
        {0, "67", "250.00",
         "ERROR:6778 Invalid Test Field (Box 67). Diagnosis code is only valid for females.  "
         "Data in error: 250.00  "},
        {0, "67", "600.0", ""},
        {0, "67", "V301",
         "ERROR:6777 Invalid Test Field (Box 67). Diagnosis code is only valid for newborns "
         "(less than one year of age).  Data in error: ICD9 code [V301], Birth Date [01011931] "
         "Covers Period From [01152001]  "},
        {0, "67", "401.9",
         "ERROR:6780 Invalid Test Field (Box 67). This is not a primary diagnosis code.  Data "
         "in error: 401.9  "},
        {0, "68", "401.9", ""},
        {0, "67", "300.0", ""},
        {0, "67", "V40.1",
         "WARN :6782 Invalid Test Field (Box 67). Warning - this diagnosis code has been deleted "
         "from valid ICD9 codes.  It can be used with service dates in the grace period up to "
         "April, but will be invalid with service dates later than April 1.  Data involved: "
         "V40.1  "},
        // IBC classes read their own table, without the incomplete-code rule.
        {42, "67", "4011", "WARN :4210 Invalid Test Field (Box 67).   Data involved: 4011  "},
        {42, "67", "250.00", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " on " + c.box);
        claim_->carrier_class = c.carrierClass;
        claim_->principal_diag_code.Assign(c.code);
        claim_->other_diag_code[0].Assign(c.code);
        claim_->patient_sex.Assign(
            std::string_view(c.code) == "250.00" && c.carrierClass == 42 ? "F" : "M");
        EXPECT_EQ(Validate(c.box, "icd9", c.box == std::string("68") ? "x" : ""), c.messages);
    }
}

TEST_F(CodeValidations, DiagnosisAgeLimits) {
    claim_->principal_diag_code.Assign("V301");
    claim_->patient_birth_date.Assign("06012000");
    EXPECT_EQ(Validate("67", "icd9"), ""); // seven months old
    claim_->principal_diag_code.Assign("300.0");
    claim_->patient_birth_date.Assign("03151990");
    EXPECT_EQ(Validate("67", "icd9"),
              "ERROR:6781 Invalid Test Field (Box 67). Diagnosis code is only valid for ages 13 "
              "and older.  Data in error: ICD9 code [300.0], Birth Date [03/15/1990] Covers "
              "Period From [01/15/2001]  ");
    claim_->patient_birth_date.Assign("031585");
    EXPECT_EQ(Validate("67", "icd9"), "");
    // The female-only flag is tested before the age flags.
    claim_->patient_sex.Assign("M");
    claim_->principal_diag_code.Assign("250.00");
    EXPECT_NE(Validate("67", "icd9").find("ERROR:6778"), std::string::npos);
}

TEST_F(CodeValidations, IcdProcedureCodes) {
    claim_->carrier_class = 0;
    struct Case {
        const char* code;
        std::string messages;
    } cases[] = {
        {"", ""},
        {"44.25", ""},
        {"4425", ""},
        {"01", "ERROR:8098 Invalid Test Field (Box 80a). Requires at least 3 digits.  Data in "
               "error: P.C. (Box 79) [9], ICD9 Proc Code:[01]   "},
        {"44.2", "ERROR:8099 Invalid Test Field (Box 80a). Requires 4 digits.  Data in error: "
                 "P.C. (Box 79) [9], ICD9 Proc Code:[44.2]   "},
        {"55.1", "WARN :4210 Invalid Test Field (Box 80a).   Data involved: P.C. (Box 79) [9], "
                 "ICD9 Proc Code:[55.1]   "},
        {"01.0", "WARN :8094 Invalid Test Field (Box 80a). Warning - this ICD9 Procedure Code has "
                 "been deleted from valid ICD9 procedure codes. It can be used with service dates "
                 "in the grace period up to April, but will be invalid with service dates later "
                 "than April 1.  Data involved: P.C. (Box 79) [9], ICD9 Proc Code:[01.0]   "},
        {"44.1", "WARN :8095 Invalid Test Field (Box 80a). Warning - this ICD9 Procedure Code has "
                 "been added as a valid ICD9 procedure code. Not every insurance company may "
                 "allow it for the given service dates, but this claim has been sent.  Data "
                 "involved: P.C. (Box 79) [9], ICD9 Proc Code:[44.1]   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        claim_->principal_proc_code.Assign(c.code);
        EXPECT_EQ(Validate("80a", "icd9_proc"), c.messages);
    }
}

constexpr char kModNote[] = "(Note: it contains one of the letters 'O' or 'I', which never occur "
                            "in MOD codes, but might look like the digits '0' or '1' on some "
                            "screens)";

TEST_F(CodeValidations, Modifiers) {
    claim_->carrier_class = 0;
    claim_->hcpcs_rates[1].Assign("99213");
    auto line = [&](const char* first, const char* second) {
        claim_->modifier1[1].Assign(first);
        claim_->modifier2[1].Assign(second);
        return Validate("44", "modifier", "x", 1);
    };
    const std::string badSecond =
        "WARN :4210 Invalid Test Field (Box 44 Line 2).   Data involved: 9Z  ";
    EXPECT_EQ(line("", "9Z"), "");   // a blank first modifier ends the check
    EXPECT_EQ(line("25", "9Z"), ""); // so does a valid one
    EXPECT_EQ(line("59", "9Z"),      // and an added-this-year warning
              "WARN :4501 Invalid Test Field (Box 44 Line 2). Warning - this Modifier code has "
              "been added as a valid Modifier code. Not every insurance company may allow it for "
              "the given service dates, but this claim has been sent.  Data involved: 59  ");
    // A not-valid report that does not count as an error goes on.
    EXPECT_EQ(line("O1", "9Z"), std::string("WARN :4210 Invalid Test Field (Box 44 Line 2).  ") +
                                    kModNote + " Data involved: O1  " + badSecond);
    // A category report (105, an error) ends the check.
    EXPECT_EQ(line("22", "9Z"), "");
    claim_->carrier_class = 1; // needs D; 25 has only C
    EXPECT_EQ(line("25", "9Z"),
              "ERROR:4505 Invalid Test Field (Box 44 Line 2). This insurance company specific "
              "Modifier code is invalid for the primary payer. Check against the insurance "
              "company's list of valid codes.  Data in error: 25  ");
    // A grace-period error that counts goes on to the second modifier.
    claim_->carrier_class = 0;
    Covers("05152001", "05202001");
    EXPECT_EQ(line("26", "9Z"),
              "ERROR:4502 Invalid Test Field (Box 44 Line 2). This Modifier code has been "
              "deleted from valid Modifier codes for this insurance company. Consult your "
              "Modifier manual for what other code to use.  Data in error: 26  " +
                  badSecond);
    EXPECT_EQ(passed_, 0);
    // Only the HCPCS box of a service line has modifiers.
    claim_->patient_control_no.Assign("99213");
    EXPECT_EQ(Validate("3", "modifier"), "");
}

TEST_F(CodeValidations, SuppressedModifierErrorsDecideTheSecondModifier) {
    claim_->carrier_class = 1;
    claim_->hcpcs_rates[0].Assign("99213");
    claim_->modifier1[0].Assign("25");
    claim_->modifier2[0].Assign("9Z");
    // The carrier's warnings drop error 4505 for every claim: the category
    // report did not count, so the second modifier is checked.
    Put("warnings.dat", "U4505\n");
    CWarningsData warnings;
    ASSERT_TRUE(warnings.Load(dir_));
    SetEditWarnings(run_, &warnings);
    EXPECT_EQ(Validate("44", "modifier", "x"),
              "WARN :4210 Invalid Test Field (Box 44 Line 1).   Data involved: 9Z  ");
    // A dropped grace-period error ends the check.
    claim_->carrier_class = 0;
    claim_->modifier1[0].Assign("27");
    Covers("05152001", "05202001");
    Put("warnings.dat", "U4502\n");
    CWarningsData deleted;
    ASSERT_TRUE(deleted.Load(dir_));
    SetEditWarnings(run_, &deleted);
    EXPECT_EQ(Validate("44", "modifier", "x"), "");
    SetEditWarnings(run_, nullptr);
}

TEST_F(CodeValidations, RevenueCodes) {
    struct Case {
        const char* code;
        const char* expression;
        const char* invalidText;
        std::string messages;
    } cases[] = {
        {"0176", "valid_rev_code", "",
         "WARN :4210 Invalid Test Field (Box 42 Line 1).   Data involved: 0176  "},
        {"0175", "valid_rev_code", "", ""},
        {"0175", "valid_rev_code_ibc", "",
         "WARN :4210 Invalid Test Field (Box 42 Line 1).   Data involved: 0175  "},
        {"0174", "valid_rev_code_ibc", "", ""},
        {"0176", "valid_rev_code_plus(176)", "", ""},
        {"0177", "valid_rev_code_plus(176)", "",
         "WARN :4210 Invalid Test Field (Box 42 Line 1).  Allowed value(s) [176] plus the "
         "standard Revenue Codes. Data involved: 0177  "},
        {"0177", "valid_rev_code_plus(176)", "Bad code",
         "WARN :4210 Invalid Test Field (Box 42 Line 1). Bad code  Data involved: 0177  "},
        {"0250", "!valid_rev_code_plus(176)", "",
         "WARN :4210 Invalid Test Field (Box 42 Line 1).   Data involved: 0250  "},
        {"0250", "!valid_rev_code", "",
         "WARN :4210 Invalid Test Field (Box 42 Line 1).   Data involved: 0250  "},
        {"0176", "!valid_rev_code", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.expression) + " on " + c.code);
        claim_->revenue_code[0].Assign(c.code);
        EXPECT_EQ(Validate("42", c.expression, "x", 0, 'W', c.invalidText), c.messages);
    }
    // The ends of the lists.
    for (int32_t n : {1, 100, 101, 160, 969, 1005, 2100, 2109, 3100, 3109})
        EXPECT_EQ(IsStandardRevenueCode(n), 1) << n;
    for (int32_t n : {0, 2, 99, 102, 161, 968, 1006, 2108, 3106, 3110, -100})
        EXPECT_EQ(IsStandardRevenueCode(n), 0) << n;
    for (int32_t n : {1, 181, 182, 1000, 3109})
        EXPECT_EQ(IsIbcRevenueCode(n), n == 181 ? 0 : 1) << n;
}

} // namespace
} // namespace corvix
