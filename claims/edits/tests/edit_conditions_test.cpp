// The condition functions over built claims: each condition parsed from a
// definitions row, as a run reads it, and evaluated against the claim.
#include "claims/edits/claim_run.h"
#include "claims/edits/edit_conditions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "claims/edits/edit_evaluation.h"
#include "claims/record/carrier_class.h"
#include "claims/shell/run_log.h"
#include "claims/tables/app_options.h"
#include "claims/tables/ins_opt.h"
#include "claims/tables/insurance_file.h"
#include "claims/tables/insurance_table.h"
#include "testsupport/claims/options_xor.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

using ClaimSetup = std::function<void(Ub92ClaimRecord&, CAppOptions&)>;

// Setups change claim_ and options_ in place, and Condition then evaluates one row against them.
// State carries over between Condition calls in the same test, so a test that needs a blank field
// must clear or overwrite it.
class EditConditions : public testsupport::claims::ShellFixture {
protected:
    // The run the edits are evaluated in.
    ClaimRun run_;

    // The run and the application options receive addresses, not copies. That is why a test may
    // write to *claim_ or options_ later and have the next evaluation see it without registering
    // anything again.
    void SetUp() override {
        ShellFixture::SetUp();
        claim_ = std::make_unique<Ub92ClaimRecord>();
        run_.claim = claim_.get();
        SetAppOptions(&options_);
    }

    // Reads one definitions row on the box with the condition expression
    // and evaluates its conditions against the claim, with the process log
    // open.
    int Condition(const std::string& box, const std::string& expression) {
        // The table is local, so each call starts empty and the row just parsed is the one at
        // index 0.
        RestrictionTable table;
        // The expression is put in quotes because many terms contain commas. Without them
        // box_in_ranges(box4, 111-119) would be split over two columns and shift the ones behind
        // it. "Test Field" and 4210 reappear in the log lines some tests expect.
        ParseEditDefinitionText(nullptr, table,
                                "\"Id\",\"Box\"\nC1," + box + ",,\"" + expression +
                                    "\",,,Test Field,4210,E,,,R\n");
        EXPECT_EQ(table.Count(), 1u);
        // gtest's ASSERT macros need a void function, so the check above only records the failure
        // and this return keeps records[0] from being read. The -1 equals neither 0 nor 1, so the
        // caller's comparison fails too.
        if (table.Count() != 1) return -1;
        // Opening with "a" appends, so the lines of several calls in one test pile up in order.
        // Log() is read after the matching Close, when the text has been stored.
        EXPECT_TRUE(TheProcessLog().Open("a"));
        const int result = EvaluateConditions(run_, table.records[0]);
        TheProcessLog().Close();
        return result;
    }
    // The process log as stored: CR LF line ends.
    std::string Log() { return Read("corvix.out"); }

    // The fixture owns the claim and run_.claim is a plain pointer to it. Replace the contents
    // with *claim_ = ..., as the first test does; putting a new object in claim_ would leave the
    // run pointing at a destroyed one.
    std::unique_ptr<Ub92ClaimRecord> claim_;
    CAppOptions options_;
};

// Runs a table of cases, each from a blank claim and default options, once for the false and once
// for the true outcome, and each outcome both plain and with a leading "!".
TEST_F(EditConditions, EachConditionTrueOnceAndFalseOnce) {
    // Used where a blank claim with default options already gives the wanted result.
    const ClaimSetup none = [](Ub92ClaimRecord&, CAppOptions&) {};
    auto outpatientBill = [](Ub92ClaimRecord& c, CAppOptions&) { c.type_of_bill.Assign("131"); };
    auto inpatientBill = [](Ub92ClaimRecord& c, CAppOptions&) { c.type_of_bill.Assign("111"); };
    struct Case {
        std::string box;
        std::string expression;
        ClaimSetup makeFalse;
        ClaimSetup makeTrue;
    };
    // The box column selects the slot a condition looks at: 32a1 reads occurrence_code[0], so a
    // code in [1] leaves it false, and 59b reads patient_relationship[1]. List conditions are
    // tried with values far down the arrays, such as value_code[47] and condition_code[39], so a
    // search that stops early fails here. Bounds are tried on both sides: box_ge(box7, 30) gets 29
    // and then 30.
    const std::vector<Case> cases = {
        {"14", "always", none, none},
        {"14", "specialhandling", none, [](Ub92ClaimRecord&, CAppOptions& o) { o.UnmPin = 1; }},
        {"14", "box_in_ranges(box4, 111-119)", none,
         [](Ub92ClaimRecord& c, CAppOptions&) { c.type_of_bill.Assign("112"); }},
        {"14", "box_icd9_in_ranges(box67, 401.0-401.9)", none,
         [](Ub92ClaimRecord& c, CAppOptions&) { c.principal_diag_code.Assign("4011"); }},
        {"14", "box_ge(box7, 30)",
         [](Ub92ClaimRecord& c, CAppOptions&) { c.covered_days[0].Assign("29"); },
         [](Ub92ClaimRecord& c, CAppOptions&) { c.covered_days[0].Assign("30"); }},
        {"14", "box_exists(box14)", none,
         [](Ub92ClaimRecord& c, CAppOptions&) { c.patient_birth_date.Assign("01011950"); }},
        {"44", "box_on_svc_line_exists(box47)", none,
         [](Ub92ClaimRecord& c, CAppOptions&) { c.total_charges[0].Assign("100.00"); }},
        {"32a1", "exists_occurrence_code",
         [](Ub92ClaimRecord& c, CAppOptions&) { c.occurrence_code[1].Assign("11"); },
         [](Ub92ClaimRecord& c, CAppOptions&) { c.occurrence_code[0].Assign("11"); }},
        {"36a3", "exists_occurrence_span_code", none,
         [](Ub92ClaimRecord& c, CAppOptions&) { c.occurrence_span_code[0].Assign("70"); }},
        {"36a1", "exists_occurrence_span_from",
         [](Ub92ClaimRecord& c, CAppOptions&) { c.occurrence_span_code[0].Assign("70"); },
         [](Ub92ClaimRecord& c, CAppOptions&) {
             // The false setup has this same span code, so the from date alone turns the result.
             c.occurrence_span_code[0].Assign("70");
             c.occurrence_span_from[0].Assign("01012001");
         }},
        {"81a2", "exists_proc_code", none,
         [](Ub92ClaimRecord& c, CAppOptions&) { c.other_proc_code[0].Assign("8872"); }},
        {"42", "exists_svc_line", none,
         [](Ub92ClaimRecord& c, CAppOptions&) { c.service_units[0].Assign("1"); }},
        {"39a2", "exists_value_item", none,
         [](Ub92ClaimRecord& c, CAppOptions&) { c.value_code[0].Assign("01"); }},
        {"14", "inpatient", outpatientBill, inpatientBill},
        {"14", "inpatient_or_SNF", outpatientBill,
         [](Ub92ClaimRecord& c, CAppOptions&) { c.type_of_bill.Assign("221"); }},
        {"14", "is_hipaa_input", [](Ub92ClaimRecord&, CAppOptions& o) { o.InputFileFormat = 1; },
         [](Ub92ClaimRecord&, CAppOptions& o) { o.InputFileFormat = 2; }},
        {"14", "is_hipaa_pat_rel",
         [](Ub92ClaimRecord&, CAppOptions& o) { o.HIPAAPatientRelationCode = 0; },
         [](Ub92ClaimRecord&, CAppOptions& o) { o.HIPAAPatientRelationCode = 1; }},
        {"14", "is_hipaa_payer", none,
         [](Ub92ClaimRecord& c, CAppOptions&) { c.insurance_file_value = 1; }},
        {"59b", "is_insured_self",
         [](Ub92ClaimRecord& c, CAppOptions&) { c.patient_relationship[1].Assign("18"); },
         [](Ub92ClaimRecord& c, CAppOptions&) { c.patient_relationship[1].Assign("01"); }},
        {"14", "is_remove_extra_insured",
         [](Ub92ClaimRecord&, CAppOptions& o) {
             // The option is set in both setups. Input format 2, the value for which
             // is_hipaa_input holds, is what makes the condition false here.
             o.HIPAARemoveExtraPayerInfo = 1;
             o.InputFileFormat = 2;
         },
         [](Ub92ClaimRecord&, CAppOptions& o) { o.HIPAARemoveExtraPayerInfo = 1; }},
        {"14", "outpatient", inpatientBill, outpatientBill},
        {"14", "all_hipaa_id_qualifiers",
         [](Ub92ClaimRecord&, CAppOptions& o) {
             o.HIPAAFederalTaxIdType = o.HIPAAPatientRelationCode = o.HIPAAProviderIdType = 1;
             o.HIPAAAttendPhysIdType = o.HIPAAOtherPhysAIdType = 1;
         },
         [](Ub92ClaimRecord&, CAppOptions& o) {
             // The three options on this line are 1 in both setups. The physician id types make
             // the difference: the false setup has 1 for the attending physician and other
             // physician A, where this one has 0.
             o.HIPAAFederalTaxIdType = o.HIPAAPatientRelationCode = o.HIPAAProviderIdType = 1;
             o.HIPAAAttendPhysIdType = o.HIPAAOtherPhysAIdType = o.HIPAAOtherPhysBIdType = 0;
         }},
        {"14", "all_hipaa_name_qualifiers",
         [](Ub92ClaimRecord&, CAppOptions& o) {
             for (NameFormat& f : o.NameFormats)
                 f.type = 1;
             // This has to follow the loop, which would otherwise set the slot back to 1.
             o.NameFormats[kOtherPhysName].type = 3;
         },
         [](Ub92ClaimRecord&, CAppOptions& o) {
             for (NameFormat& f : o.NameFormats)
                 f.type = 2;
         }},
        {"14", "exists_drg", none,
         [](Ub92ClaimRecord& c, CAppOptions&) { c.drg_code.Assign("127"); }},
        {"14", "covers_days_gt(30)",
         [](Ub92ClaimRecord& c, CAppOptions&) {
             // January 1 to January 31 is a difference of 30 days, and 30 is not greater than 30.
             c.statement_from.Assign("01012001");
             c.statement_to.Assign("01312001");
         },
         [](Ub92ClaimRecord& c, CAppOptions&) {
             // One day later the difference is 31, the first value above the limit.
             c.statement_from.Assign("01012001");
             c.statement_to.Assign("02012001");
         }},
        {"14", "value_codes(01-09)",
         [](Ub92ClaimRecord& c, CAppOptions&) { c.value_code[47].Assign("10"); },
         [](Ub92ClaimRecord& c, CAppOptions&) { c.value_code[47].Assign("05"); }},
        {"14", "source_pay(2,C)",
         [](Ub92ClaimRecord& c, CAppOptions&) { c.source_of_payment[0].Assign("C"); },
         [](Ub92ClaimRecord& c, CAppOptions&) { c.source_of_payment[1].Assign("c"); }},
        {"14", "condition_codes(A1, 07)",
         [](Ub92ClaimRecord& c, CAppOptions&) { c.condition_code[39].Assign("A2"); },
         [](Ub92ClaimRecord& c, CAppOptions&) { c.condition_code[39].Assign("07"); }},
        {"1a", "contains(CLINIC, HOSP)",
         [](Ub92ClaimRecord& c, CAppOptions&) { c.practice_name.Assign("MESA CARE"); },
         [](Ub92ClaimRecord& c, CAppOptions&) { c.practice_name.Assign("MESA HOSPITAL"); }},
        {"14", "state_id(NM, TX)",
         [](Ub92ClaimRecord& c, CAppOptions&) { c.carrier_state_number = 34; },
         [](Ub92ClaimRecord& c, CAppOptions&) { c.carrier_state_number = 33; }},
        {"14", "practice_state(NM)",
         [](Ub92ClaimRecord& c, CAppOptions&) { c.practice_state_text.Assign("TX"); },
         [](Ub92ClaimRecord& c, CAppOptions&) { c.practice_state_text.Assign("NM"); }},
        {"47", "rev_codes(100-199)",
         [](Ub92ClaimRecord& c, CAppOptions&) { c.revenue_code[0].Assign("250"); },
         [](Ub92ClaimRecord& c, CAppOptions&) { c.revenue_code[0].Assign("0120"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        for (bool wanted : {false, true}) {
            if (!wanted && c.expression == "always") continue; // never false
            *claim_ = Ub92ClaimRecord{};
            // Assigning over the member keeps its address, which SetAppOptions was given, and
            // drops what the previous setup changed.
            options_ = CAppOptions{};
            // The handling text is kept in the run, so resetting the claim and the options does
            // not reach it.
            run_.edit.providerHandling.clear();
            (wanted ? c.makeTrue : c.makeFalse)(*claim_, options_);
            // The plain and the negated form are evaluated on the same claim, so evaluating a
            // condition must not change what the second call reads.
            EXPECT_EQ(Condition(c.box, c.expression), wanted ? 1 : 0);
            // The caller applies the negation.
            EXPECT_EQ(Condition(c.box, "!" + c.expression), wanted ? 0 : 1);
        }
    }
    // other_payer_info_exists never holds.
    EXPECT_EQ(Condition("14", "other_payer_info_exists"), 0);
    // None of the calls above may log, whether the condition held or not.
    EXPECT_EQ(Log(), "");
}

// The tested value comes from the box named in the argument, while the row itself sits on box 14.
// Ranges for diagnosis codes are written with a point and the claim holds the code without one:
// 4011 lies in 401.0-401.9 and 25001 matches 250.xx. The text 11A fails the numeric range 111-119
// but fits the pattern 11x.
TEST_F(EditConditions, BoxTermsMatchTheBoxArgument) {
    struct Case {
        const char* typeOfBill;
        const char* principalDiagnosis;
        const char* expression;
        int holds;
    } cases[] = {
        {"112", "", "box_in_ranges(box4, 111-119)", 1},
        {"11A", "", "box_in_ranges(box4, 111-119)", 0}, // numeric range, text not all digits
        {"11A", "", "box_in_ranges(box4, 11x)", 1},
        {"", "4011", "box_icd9_in_ranges(box67, 401.0-401.9)", 1},
        {"", "V401", "box_icd9_in_ranges(box67, 401.0-401.9)", 0},
        {"", "25001", "box_icd9_in_ranges(box67, 250.xx)", 1},
        {"", "V301", "box_icd9_in_ranges(box67, V30.x)", 0},
        {"", "V301", "box_icd9_in_ranges(box67, V30-V39)", 1},
        // Without a box argument the box counts as blank.
        {"112", "", "box_in_ranges(111-119)", 0},
        {"112", "", "box_exists", 0},
    };
    for (const Case& c : cases) {
        // Both fields are written for each case, so an empty text also removes the value the
        // previous case left.
        claim_->type_of_bill.Assign(c.typeOfBill);
        claim_->principal_diag_code.Assign(c.principalDiagnosis);
        EXPECT_EQ(Condition("14", c.expression), c.holds)
            << c.expression << " " << c.typeOfBill << c.principalDiagnosis;
    }
}

// Box 14 is no occurrence, procedure, value or service line slot. The slot conditions are then
// false, and each one also counts an error and writes a log line.
TEST_F(EditConditions, SlotConditionsOutsideTheirFamilyLog) {
    struct Case {
        const char* expression;
        // The part of the log line that differs between the conditions; the rest is built in the
        // loop.
        const char* line;
    } cases[] = {
        {"exists_occurrence_code", "an other occurrence slot"},
        {"exists_occurrence_span_code", "an other occurrence slot"},
        {"exists_occurrence_span_from", "an other occurrence slot"},
        {"exists_proc_code", "an other proc slot"},
        {"exists_svc_line", "a service line"},
        {"exists_value_item", "an other value slot"},
    };
    // Box 14 is filled, so the false results come from the kind of box and not from an empty
    // field.
    claim_->patient_birth_date.Assign("01011950");
    std::string expected;
    for (const Case& c : cases) {
        // The counter is compared with its value just before the call, because it keeps counting
        // from one call to the next.
        const int errors = LogCounters().hcfa;
        EXPECT_EQ(Condition("14", c.expression), 0) << c.expression;
        EXPECT_EQ(LogCounters().hcfa, errors + 1) << c.expression;
        expected += std::string("ERROR: gce can't find ") + c.line +
                    " for restriction Test Field, errnum 4210!. Report this message to Pellora "
                    "Claims.\r\n";
    }
    // The log is compared here, before the calls below, so whatever those write does not enter
    // into it.
    EXPECT_EQ(Log(), expected);

    // The description (43) is no line field for the line conditions; the
    // other box of box_on_svc_line_exists must be on the same line.
    claim_->rev_description[0].Assign("ROOM");
    claim_->total_charges[0].Assign("10.00");
    claim_->total_charges[1].Assign("10.00");
    EXPECT_EQ(Condition("43", "exists_svc_line"), 0);
    // Box 47 is filled on the first line, so the false result is due to the row's own box, 43.
    EXPECT_EQ(Condition("43", "box_on_svc_line_exists(box47)"), 0);
    EXPECT_EQ(Condition("44", "box_on_svc_line_exists(box43)"), 0);
    // The birth date set above still fills box 14, but that box is not on a service line.
    EXPECT_EQ(Condition("44", "box_on_svc_line_exists(box14)"), 0);
    RestrictionTable table;
    ParseEditDefinitionText(
        nullptr, table, "\"Id\"\nC1,44,x,\"box_on_svc_line_exists(box47)\",,,Line,4410,E,,,R\n");
    // One row with "x" for its line yields 92 records, and records[k] stands for the claim's line
    // index k. The check is fatal because the evaluations below index into the table.
    ASSERT_EQ(table.Count(), 92u);
    // Line index 1 has a total charge and index 2 has none, so the same row gives different
    // results for the two records.
    EXPECT_EQ(EvaluateConditions(run_, table.records[1]), 1);
    EXPECT_EQ(EvaluateConditions(run_, table.records[2]), 0);
}

TEST_F(EditConditions, TotalLineIsNoServiceLine) {
    // Revenue code 0001 marks the total line. The line counts as no service line although it has a
    // charge too.
    claim_->revenue_code[3].Assign("0001");
    claim_->total_charges[3].Assign("1250.00");
    RestrictionTable table;
    ParseEditDefinitionText(nullptr, table,
                            "\"Id\"\nC1,42,x,exists_svc_line,,,Revenue Code,4210,E,,,R\n");
    ASSERT_EQ(table.Count(), 92u);
    EXPECT_EQ(EvaluateConditions(run_, table.records[3]), 0);
    // With an ordinary revenue code the same line exists. The records were parsed before this
    // change, so evaluation reads the claim as it stands at the time of the call.
    claim_->revenue_code[3].Assign("0450");
    EXPECT_EQ(EvaluateConditions(run_, table.records[3]), 1);
    // A line with nothing but a description is empty.
    claim_->rev_description[4].Assign("ROOM");
    EXPECT_EQ(EvaluateConditions(run_, table.records[4]), 0);
}

// Any one of the line's fields makes the line exist, and only on its own
// line; a field of blanks does not.
TEST_F(EditConditions, EachLineFieldMakesItsLineExist) {
    RestrictionTable table;
    ParseEditDefinitionText(nullptr, table,
                            "\"Id\"\nC1,42,x,exists_svc_line,,,Revenue Code,4210,E,,,R\n");
    ASSERT_EQ(table.Count(), 92u);
    // Each entry fetches one field at line index 7, so that a line before it and one after it can
    // be checked as well. A field that newly makes a line exist needs an entry here.
    const std::vector<std::function<FieldRef(Ub92ClaimRecord&)>> fields = {
        [](Ub92ClaimRecord& c) { return c.revenue_code[7].Ref(); },
        [](Ub92ClaimRecord& c) { return c.hcpcs_rates[7].Ref(); },
        [](Ub92ClaimRecord& c) { return c.modifier1[7].Ref(); },
        [](Ub92ClaimRecord& c) { return c.modifier2[7].Ref(); },
        [](Ub92ClaimRecord& c) { return c.service_date[7].Ref(); },
        [](Ub92ClaimRecord& c) { return c.service_units[7].Ref(); },
        [](Ub92ClaimRecord& c) { return c.total_charges[7].Ref(); },
        [](Ub92ClaimRecord& c) { return c.non_covered_charges[7].Ref(); },
    };
    for (size_t k = 0; k < fields.size(); ++k) {
        // The reference writes through to the claim, so the evaluations below see each assignment.
        const FieldRef field = fields[k](*claim_);
        field.Assign("  ");
        EXPECT_EQ(EvaluateConditions(run_, table.records[7]), 0) << k;
        // One character that is not blank is enough, even behind a leading blank.
        field.Assign(" 9");
        EXPECT_EQ(EvaluateConditions(run_, table.records[7]), 1) << k;
        EXPECT_EQ(EvaluateConditions(run_, table.records[6]), 0) << k;
        EXPECT_EQ(EvaluateConditions(run_, table.records[8]), 0) << k;
        // The field is emptied so that the next one is tested on an otherwise blank line.
        field.Clear();
        EXPECT_EQ(EvaluateConditions(run_, table.records[7]), 0) << k;
    }
}

// The term is strictly greater than. January 1 to March 1, 2001 is 31 + 28 = 59 days, so limit 58
// holds and limit 59 does not. With limit 30, an invalid from date or an empty through date makes
// the term true, not false.
TEST_F(EditConditions, CoversDaysCountDayNumbers) {
    struct Case {
        const char* from;
        const char* through;
        const char* expression;
        int holds;
    } cases[] = {
        {"01012001", "03012001", "covers_days_gt(30)", 1}, // 59 days
        {"01012001", "03012001", "covers_days_gt(59)", 0},
        {"01012001", "03012001", "covers_days_gt(58)", 1},
        {"13012001", "03012001", "covers_days_gt(30)", 1}, // invalid from date
        {"01012001", "", "covers_days_gt(30)", 1},
        // The leap day counts at the start of a leap year.
        {"12311999", "01012000", "covers_days_gt(1)", 1},
        {"12311999", "01012000", "covers_days_gt(2)", 0},
        {"02282000", "03012000", "covers_days_gt(0)", 1},
        {"02282000", "03012000", "covers_days_gt(1)", 0},
        // Without its argument the term is false, whatever the dates.
        {"13012001", "03012001", "covers_days_gt", 0},
    };
    // Both dates are written for each case, so an empty through date really is empty and not left
    // over.
    for (const Case& c : cases) {
        claim_->statement_from.Assign(c.from);
        claim_->statement_to.Assign(c.through);
        EXPECT_EQ(Condition("14", c.expression), c.holds)
            << c.from << "-" << c.through << " " << c.expression;
    }
}

TEST_F(EditConditions, TermsWithoutTheirArgumentsAreFalse) {
    // These two fields are filled so that box_ge and source_pay fail for want of an argument and
    // not for want of a value.
    claim_->covered_days[0].Assign("30");
    claim_->source_of_payment[0].Assign("C");
    for (const char* expression :
         {"box_ge(box7)", "box_ge", "payor(1)", "payor", "source_pay(1)", "source_pay"})
        EXPECT_EQ(Condition("14", expression), 0) << expression;
    // With 30 in the box, 3 and 030 are reached and 31 is not. An argument with a letter in it,
    // 3A, makes the term false.
    EXPECT_EQ(Condition("14", "box_ge(box7, 3)"), 1);
    EXPECT_EQ(Condition("14", "box_ge(box7, 030)"), 1);
    EXPECT_EQ(Condition("14", "box_ge(box7, 31)"), 0);
    EXPECT_EQ(Condition("14", "box_ge(box7, 3A)"), 0);
    // A missing argument is not logged, unlike the bad line numbers that source_pay and payor
    // report.
    EXPECT_EQ(Log(), "");
}

// Both conditions take the line from the row's box: 60a leads to the relationship of payer line A,
// and 46 to the revenue code of its own service line. Box 14 has no line, so they are false there.
TEST_F(EditConditions, InsuredSelfAndRevenueCodesOutsideTheirLines) {
    claim_->patient_relationship[0].Assign("01");
    claim_->revenue_code[0].Assign("0120");
    EXPECT_EQ(Condition("60a", "is_insured_self"), 1); // a field of payer line A
    EXPECT_EQ(Condition("14", "is_insured_self"), 0);
    EXPECT_EQ(Condition("14", "rev_codes(100-199)"), 0);
    EXPECT_EQ(Condition("46", "rev_codes(100-199)"), 1);
    // The option changes which code means the insured: 01 counts without it, and with it 01 fails
    // and 18 counts.
    options_.HIPAAPatientRelationCode = 1;
    EXPECT_EQ(Condition("60a", "is_insured_self"), 0);
    claim_->patient_relationship[0].Assign("18");
    EXPECT_EQ(Condition("60a", "is_insured_self"), 1);
    // Being off a payer or service line is silent here, whereas the slot conditions log it.
    EXPECT_EQ(Log(), "");
}

// The text must begin with UNM_PIN in capitals: "UNM_PIN,OTHER" holds, while lower case, a leading
// blank or a missing last letter does not. The option makes the condition true even with an empty
// text.
TEST_F(EditConditions, SpecialHandlingByProviderTextOrOption) {
    struct Case {
        const char* handling;
        int option;
        int holds;
    } cases[] = {
        {"UNM_PIN", 0, 1}, {"UNM_PIN,OTHER", 0, 1}, {"unm_pin", 0, 0},
        {"UNM_PI", 0, 0},  {" UNM_PIN", 0, 0},      {"", 1, 1},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        SetEditRunContext(run_, nullptr, nullptr, nullptr, c.handling);
        // Set for each case, since a 1 left over would hide what the text alone does.
        options_.UnmPin = c.option;
        EXPECT_EQ(Condition("14", "specialhandling"), c.holds) << c.handling << c.option;
    }
}

// Line numbers start at 1, so 3 reads source_of_payment[2], and the letter matches in either case.
TEST_F(EditConditions, SourcePayWithABadLine) {
    claim_->source_of_payment[2].Assign("F");
    EXPECT_EQ(Condition("14", "source_pay(3,f)"), 1);
    // Taken after the valid call; 4 and 0 lie outside the payer lines and add one error and one
    // log line each.
    const int errors = LogCounters().hcfa;
    EXPECT_EQ(Condition("14", "source_pay(4,F)"), 0);
    EXPECT_EQ(Condition("14", "source_pay(0,F)"), 0);
    EXPECT_EQ(LogCounters().hcfa, errors + 2);
    EXPECT_EQ(Log(), "***ERROR: GCE Invalid first parameter to 'source_pay(4,F)\r\n"
                     "***ERROR: GCE Invalid first parameter to 'source_pay(0,F)\r\n");
}

// Adds what payor needs to turn a payer name into a carrier class: an insurance list written to
// disk, loaded, built into a table and handed to the run.
class EditPayorCondition : public EditConditions {
protected:
    void SetUp() override {
        EditConditions::SetUp();
        options_.PaperVsNotify = kPaperPaper;
        // The list is stored scrambled, the form Load reads, and has to be in place before Load is
        // called.
        Put("insUb92.opt",
            testsupport::claims::XorScramble(
                "[insurances]\r\n"
                "2,CARR_MEDICARE,NM,CARR_MEDICARE,NM,UBMCARE,,C,MEDICARE NEW MEXICO\r\n"
                "3,CARR_BCBS,NM,CARR_BCBS,NM,UBBCBS,,G,BLUE CROSS NEW MEXICO\r\n"
                "7,CARR_PAPER,ALL_STATES,CARR_PAPER,ALL_STATES,UBPAPER,,P,PAPER\r\n"));
        // Build works on the loaded entries, so a failed load stops here, and gtest then skips the
        // test body.
        ASSERT_TRUE(insOpt_.Load(dir_, CInsOpt::kUb92));
        table_.Build(insOpt_.Insurances());
        // The run is given the addresses of these members, so they have to live as long as the run
        // is used.
        SetEditRunContext(run_, &table_, nullptr, &insOpt_, "");
        claim_->practice_state_text.Assign("NM");
        claim_->statement_from.Assign("06302004");
        // Line C gets a name of its own because evaluating payor borrows that field for a while;
        // the tests check that the name comes back.
        claim_->payer_name[2].Assign("THIRD PAYER");
        claim_->payer_carrier_class = {CARR_MEDICARE, CARR_BCBS, CARR_PAPER};
        claim_->payer_state_number = {33, 33, 0};
    }

    // Declared before table_, which is built from its entries, and therefore destroyed after it.
    CInsOpt insOpt_;
    CInsuranceTable table_;
};

TEST_F(EditPayorCondition, ComparesTheClassOfTheNamedPayer) {
    EXPECT_EQ(Condition("14", "payor(1,MEDICARE)"), 1);
    EXPECT_EQ(Condition("14", "payor(2,MEDICARE)"), 0);
    EXPECT_EQ(Condition("14", "payor(2, BLUE CROSS)"), 1);
    EXPECT_EQ(Condition("14", "payor(3,MEDICARE)"), 0);
    // Payer line C lent its name and got it back; nothing else changed.
    EXPECT_EQ(claim_->payer_name[2].View(), "THIRD PAYER");
    EXPECT_EQ(claim_->payer_carrier_class[2], CARR_PAPER);
    EXPECT_EQ(claim_->payer_state_number[2], 0);
    EXPECT_EQ(claim_->source_of_payment[2].View(), "");
    EXPECT_EQ(claim_->payer_id[2].View(), "");
    EXPECT_EQ(Log(), "");
}

TEST_F(EditPayorCondition, BadArgumentsLogAndAreFalse) {
    const int errors = LogCounters().hcfa;
    EXPECT_EQ(Condition("14", "payor(4,MEDICARE)"), 0);
    EXPECT_EQ(Condition("14", "payor(1, )"), 0); // a blank payer has no class
    EXPECT_EQ(LogCounters().hcfa, errors + 2);
    EXPECT_EQ(Log(), "***ERROR: GCE Invalid first parameter to 'payor(4,MEDICARE)\r\n"
                     "***ERROR: GCE Invalid payor parameter to 'payor(1,)\r\n");
    // The borrowed name must also be back after a lookup that found no class.
    EXPECT_EQ(claim_->payer_name[2].View(), "THIRD PAYER");
}

// The kind is matched in any case, as "tax" and "Tax" show, but the qualifier exactly: "ein" and
// "xx" fail. A qualifier must belong to the kind, so 1G serves UPIN and not PIN. An id of blanks
// counts as none, and an unknown kind has no ids.
TEST(PhysicianIds, KindsAndQualifiers) {
    struct Case {
        const char* kind;
        const char* qualifier;
        const char* id;
        int has;
    } cases[] = {
        {"TAX", "SSN", "123456789", 1}, {"tax", "EIN", "1", 1},    {"Tax", "24", "1", 1},
        {"TAX", "34", "1", 1},          {"TAX", "ein", "1", 0},    {"TAX", "PIN", "1", 0},
        {"PIN", "1H", "A1", 1},         {"PIN", "1A", "A1", 1},    {"PIN", "1G", "A1", 0},
        {"UPIN", "1G", "A1", 1},        {"UPIN", "UPIN", "A1", 1}, {"NPID", "XX", "1", 1},
        {"NPID", "NPID", "1", 1},       {"NPID", "xx", "1", 0},    {"TAX", "SSN", "  ", 0},
        {"OTHER", "SSN", "1", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasPhysicianIdOfKind(c.kind, c.qualifier, c.id), c.has)
            << c.kind << " " << c.qualifier << " " << c.id;
}

TEST(PhysicianIds, RequiredKindsInOrder) {
    struct Case {
        // A sum of bits: 1 asks for a tax id, 2 a PIN, 4 a UPIN and 8 an NPID. So 3 asks for a tax
        // id and a PIN, and 0 asks for nothing.
        int word;
        std::function<void(Ub92ClaimRecord&)> ids;
        int met;
    };
    // Fills the separate tax id pair. Lambdas below capture it by reference, which works because
    // it outlives the loop that calls them.
    auto taxPair = [](Ub92ClaimRecord& c) {
        c.attending_tax_id.Assign("850000001");
        c.attending_tax_id_qualifier.Assign("EIN");
    };
    const std::vector<Case> cases = {
        {0, [](Ub92ClaimRecord&) {}, 1},
        {1, [](Ub92ClaimRecord&) {}, 0},
        {1, taxPair, 1},
        {1,
         [](Ub92ClaimRecord& c) {
             c.attending_id.Assign("850000001");
             c.attending_id_qualifier.Assign("24");
         },
         1},
        // Tax id and PIN required, the tax id only among the secondary ids:
        // the test holds at once without a PIN.
        {3,
         [](Ub92ClaimRecord& c) {
             c.attending_secondary_id[2].Assign("123456789");
             c.attending_secondary_id_qualifier[2].Assign("SSN");
         },
         1},
        {3, taxPair, 0},
        {3,
         [&](Ub92ClaimRecord& c) {
             taxPair(c);
             // The PIN may stand in any secondary slot tried here, and 1D is one of its
             // qualifiers.
             c.attending_secondary_id[3].Assign("P100");
             c.attending_secondary_id_qualifier[3].Assign("1D");
         },
         1},
        {3,
         [&](Ub92ClaimRecord& c) {
             taxPair(c);
             // The same requirement met through the main id pair instead of a secondary one.
             c.attending_id.Assign("P100");
             c.attending_id_qualifier.Assign("PIN");
         },
         1},
        // The tax-id pair serves the tax id only.
        {2,
         [](Ub92ClaimRecord& c) {
             c.attending_tax_id.Assign("P100");
             c.attending_tax_id_qualifier.Assign("PIN");
         },
         0},
        {4,
         [](Ub92ClaimRecord& c) {
             c.attending_id.Assign("U1");
             c.attending_id_qualifier.Assign("1G");
         },
         1},
        {8,
         [](Ub92ClaimRecord& c) {
             c.attending_secondary_id[0].Assign("1234567890");
             c.attending_secondary_id_qualifier[0].Assign("XX");
         },
         1},
        {12,
         [](Ub92ClaimRecord& c) {
             // 12 is 4 + 8, and the UPIN alone leaves the NPID unmet.
             c.attending_id.Assign("U1");
             c.attending_id_qualifier.Assign("1G");
         },
         0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // A new claim for each case, so ids from an earlier one cannot meet a later requirement.
        Ub92ClaimRecord claim;
        cases[i].ids(claim);
        EXPECT_EQ(HasRequiredPhysicianIds(claim, Physician::Attending, cases[i].word), cases[i].met)
            << "case " << i;
    }
}

TEST_F(EditConditions, PhysicianConditionsReadTheCarrierFile) {
    CInsuranceFile file;
    // The last three entries are the requirement words of the attending, operating and other
    // physician: 1 a tax id, 2 a PIN, 8 an NPID.
    file.furtherNumbers = {0, 0, 0, 0, 1, 2, 8};
    claim_->insurance_file = &file;
    // With no ids on the claim, each of the three requirements is unmet.
    EXPECT_EQ(Condition("14", "exists_attending_id"), 0);
    EXPECT_EQ(Condition("14", "exists_operating_id"), 0);
    EXPECT_EQ(Condition("14", "exists_other_phys_id"), 0);
    // Each physician gets just the kind of id its word asks for: EIN for the tax id, 1B for the
    // PIN and XX for the NPID.
    claim_->attending_tax_id.Assign("850000001");
    claim_->attending_tax_id_qualifier.Assign("EIN");
    claim_->operating_secondary_id[3].Assign("P7");
    claim_->operating_secondary_id_qualifier[3].Assign("1B");
    claim_->other_phys_id[0].Assign("1234567890");
    claim_->other_phys_id_qualifier[0].Assign("XX");
    EXPECT_EQ(Condition("14", "exists_attending_id"), 1);
    EXPECT_EQ(Condition("14", "exists_operating_id"), 1);
    EXPECT_EQ(Condition("14", "exists_other_phys_id"), 1);
    // The second other physician's ids do not count.
    claim_->other_phys_id[0].Clear();
    // The id and qualifier that met the requirement at index 0 do not meet it at index 1. The
    // qualifier still standing at index 0 has no id and does not count.
    claim_->other_phys_id[1].Assign("1234567890");
    claim_->other_phys_id_qualifier[1].Assign("XX");
    EXPECT_EQ(Condition("14", "exists_other_phys_id"), 0);
    // Without a carrier file nothing is required.
    claim_->insurance_file = nullptr;
    // The ids are the same as in the failing call before; only the requirement is gone.
    EXPECT_EQ(Condition("14", "exists_other_phys_id"), 1);
}

} // namespace
} // namespace corvix
