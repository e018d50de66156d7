#include "claims/edits/claim_run.h"
#include "claims/edits/edit_evaluation.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "claims/edits/warnings_data.h"
#include "claims/record/carrier_class.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/run_log.h"
#include "edit_functions.h"
#include "edit_text.h"
#include "testsupport/claims/clock_scope.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

// Column 12 is the first carrier column; `marks` maps column numbers to
// their letter.
std::string Carriers(std::initializer_list<std::pair<int, char>> marks) {
    std::string out;
    for (int column = 12; column <= 34; ++column) {
        if (column > 12) out += ',';
        for (const auto& [c, mark] : marks)
            if (c == column) out += mark;
    }
    return out;
}

class EditEvaluation : public testsupport::claims::ShellFixture {
protected:
    // The run the edits are evaluated in.
    ClaimRun run_;

    void SetUp() override {
        ShellFixture::SetUp();
        SetCurrentInputFile("INPUT1", ".ub");
        claim_ = std::make_unique<Ub92ClaimRecord>();
        claim_->patient_control_no.Assign("A100");
        claim_->patient_last_name.Assign("DOE");
        claim_->patient_first_name.Assign("JANE");
        claim_->patient_middle_name.Assign("Q");
        claim_->claim_number = 4;
        claim_->payer_name[0].Assign("MEDICARE PART A");
        run_.claim = claim_.get();
        run_.trace = [this](std::string_view text) { traced_.emplace_back(text); };
    }

    // Makes the run's table from rows of columns 1 to 11 and their carrier
    // columns.
    void Table(const std::vector<std::string>& rows) {
        std::string text = "\"Id\",\"Box\"\n";
        for (const std::string& row : rows)
            text += row + "\n";
        run_.restrictions.records.clear();
        ParseEditDefinitionText(nullptr, run_.restrictions, text);
    }

    // Evaluates the current claim with the process log open; the .gce edit
    // report is read afterwards.
    int Evaluate() {
        EXPECT_TRUE(TheProcessLog().Open("a"));
        const int result = EvaluateClaimRestrictions(*claim_, nullptr, run_);
        TheProcessLog().Close();
        return result;
    }

    std::string Report() { return Read("INPUT1.gce"); }
    std::string Brief() { return Read("claims/cvx/INPUT1.brf"); }
    size_t Reports(std::string_view kind) {
        const std::string report = Report();
        size_t n = 0;
        for (size_t at = report.find(kind); at != std::string::npos; at = report.find(kind, at + 1))
            ++n;
        return n;
    }

    std::unique_ptr<Ub92ClaimRecord> claim_;
    std::vector<std::string> traced_;
};

TEST(CarrierColumns, ClassesChooseTheirBit) {
    struct Case {
        int carrierClass;
        int stateKey;
        int bit;
    } cases[] = {
        {2, 0, 0},   {21, 9, 0},  {19, 0, 1},  {0, 0, 2},   {23, 0, 4},  {3, 33, 6},  {10, 33, 6},
        {3, 46, 7},  {10, 46, 7}, {3, 0, -1},  {10, 5, -1}, {3, 45, -1}, {4, 0, 9},   {16, 0, 10},
        {24, 0, 10}, {26, 0, 11}, {47, 0, 11}, {22, 0, 12}, {34, 0, 12}, {35, 0, 12}, {36, 0, 12},
        {37, 0, 12}, {38, 0, 12}, {54, 0, 12}, {30, 0, 13}, {40, 0, 14}, {41, 0, 15}, {45, 0, 15},
        {46, 0, 16}, {50, 0, 17}, {51, 0, 18}, {52, 0, 20}, {53, 0, 21}, {1, 0, 19},  {5, 0, 19},
        {9, 0, 19},  {11, 0, 19}, {15, 0, 19}, {17, 0, 19}, {18, 0, 19}, {20, 0, 19}, {25, 0, 19},
        {27, 0, 19}, {29, 0, 19}, {31, 0, 19}, {33, 0, 19}, {39, 0, 19}, {48, 0, 19}, {49, 0, 19},
        {55, 0, 19}, {56, 0, 19}, {80, 0, 19},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CarrierColumnBitNumber(c.carrierClass, c.stateKey), c.bit)
            << c.carrierClass << "/" << c.stateKey;
        EXPECT_EQ(CarrierColumnBit(c.carrierClass, c.stateKey, 0xFFFFFFFFu), c.bit >= 0 ? 1 : 0);
    }
}

// The column bits of a claim's two carriers, tested against a restriction's
// masks at once, decide as the bit-by-bit rule: required when either
// carrier's column is R, optional when neither is R and either is O, special
// when either is S; and a restriction none of whose masks meets the bits
// does not apply at all.
TEST(CarrierColumns, MasksDecideAsTheBitByBitRule) {
    const std::string all = [] {
        std::string out;
        for (int column = 12; column <= 34; ++column)
            out += std::string(column > 12 ? "," : "") + "R";
        return out;
    }();
    auto every = [&](char mark) {
        std::string out = all;
        for (char& c : out)
            if (c == 'R') c = mark;
        return out;
    };
    const std::string rotating = [] {
        std::string out;
        for (int column = 12; column <= 34; ++column)
            out += std::string(column > 12 ? "," : "") + "ROS"[column % 3];
        return out;
    }();
    const std::vector<std::string> carriers = {
        "",                    // no column
        Carriers({{12, 'R'}}), // the first column
        Carriers({{32, 'R'}}), // the last one
        Carriers({{32, 'O'}}),
        Carriers({{32, 'S'}}),
        Carriers({{33, 'R'}, {34, 'R'}}), // read, no effect
        Carriers({{14, 'R'}, {18, 'R'}}), // bits of no class
        Carriers({{12, 'O'}, {15, 'R'}, {16, 'O'}, {19, 'S'}, {23, 'R'}}),
        Carriers({{12, 'R'}, {12, 'S'}}), // first letter counts
        all,
        every('O'),
        every('S'),
        rotating,
    };
    std::string text = "\"Id\",\"Box\"\n";
    for (const std::string& columns : carriers)
        text += "E1,14,,,,,Birth Date,1410,E,,," + columns + "\n";
    RestrictionTable table;
    ASSERT_EQ(ParseEditDefinitionText(nullptr, table, text), static_cast<int>(carriers.size()));

    // Every class (and one past the last) with a state key that selects no
    // column, the NM column and the TX column.
    std::vector<std::pair<int, int>> pairs;
    for (int carrierClass = 0; carrierClass <= CARR_LAST + 1; ++carrierClass)
        for (int stateKey : {0, 33, 46})
            pairs.emplace_back(carrierClass, stateKey);

    size_t applying = 0, mismatches = 0;
    for (size_t r = 0; r < table.Count(); ++r) {
        const EditRestriction& restriction = table.records[r];
        for (const auto& [aClass, aKey] : pairs)
            for (const auto& [bClass, bKey] : pairs) {
                int aReq = 0, aOpt = 0, aSpec = 0, bReq = 0, bOpt = 0, bSpec = 0;
                CarrierColumnOutcome(aClass, aKey, restriction, aReq, aOpt, aSpec);
                CarrierColumnOutcome(bClass, bKey, restriction, bReq, bOpt, bSpec);
                const bool required = aReq || bReq;
                const bool optional = !required && (aOpt || bOpt);
                const bool special = aSpec || bSpec;

                const uint32_t bits =
                    CarrierColumnMask(aClass, aKey) | CarrierColumnMask(bClass, bKey);
                const RestrictionCarrierOutcome outcome = CarrierOutcome(restriction, bits);
                const bool applies = (restriction.carrierMask & bits) != 0;
                if (applies) ++applying;
                if (outcome.required != required || outcome.optional != optional ||
                    outcome.special != special || applies != (required || optional || special)) {
                    if (++mismatches <= 5)
                        ADD_FAILURE() << "restriction " << r << " (" << carriers[r] << ") classes "
                                      << aClass << "/" << aKey << " and " << bClass << "/" << bKey;
                }
            }
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_GT(applying, 0u);

    // The edges by themselves.
    const EditRestriction& none = table.records[0];
    const EditRestriction& first = table.records[1];
    const EditRestriction& last = table.records[2];
    EXPECT_EQ(none.carrierMask, 0u);
    EXPECT_EQ(first.carrierMask, CarrierColumnMask(CARR_MEDICARE, 0));
    EXPECT_EQ(last.carrierMask, CarrierColumnMask(CARR_UHC, 0));
    EXPECT_EQ(table.records[5].carrierMask, 0u);
    EXPECT_EQ(CarrierColumnMask(CARR_BCBS, 0), 0u); // no column for this pair
    EXPECT_TRUE(CarrierOutcome(last, CarrierColumnMask(CARR_UHC, 0)).required);
    EXPECT_FALSE(CarrierOutcome(last, CarrierColumnMask(CARR_HARRINGTON, 0)).required);
    const RestrictionCarrierOutcome everything =
        CarrierOutcome(table.records[9], CarrierColumnMask(CARR_BCBS, 46));
    EXPECT_TRUE(everything.required);
    EXPECT_FALSE(everything.optional);
    EXPECT_FALSE(everything.special);
    EXPECT_EQ(table.records[9].carrierMask, 0x003FFFF7u); // 21 columns: bits 0 to 21 but 3
}

TEST_F(EditEvaluation, BcbsAndHmoColumnsByStateKey) {
    // R in column 15 (NM) for box 14, which the claim leaves blank.
    Table({"E1,14,,,,,Birth Date,1410,E,Birth date is required,," + Carriers({{15, 'R'}})});
    struct Case {
        int carrierClass;
        int stateKey;
        int passes;
    } cases[] = {{CARR_BCBS, 33, 0},
                 {CARR_HMO, 33, 0},
                 {CARR_BCBS, 46, 1},
                 {CARR_HMO, 0, 1},
                 {CARR_MEDICARE, 33, 1}};
    for (const Case& c : cases) {
        claim_->carrier_class = c.carrierClass;
        claim_->carrier_state_number = c.stateKey;
        claim_->insurance_file_id = CARR_SELFPAY;
        EXPECT_EQ(Evaluate(), c.passes) << c.carrierClass << "/" << c.stateKey;
    }
    // Column 16 for TX, through the insurance file's pair.
    Table({"E1,14,,,,,Birth Date,1410,E,,," + Carriers({{16, 'R'}})});
    claim_->carrier_class = CARR_MEDICARE;
    claim_->insurance_file_id = CARR_HMO;
    claim_->insurance_file_state_id = 46;
    EXPECT_EQ(Evaluate(), 0);
    claim_->insurance_file_state_id = 33;
    EXPECT_EQ(Evaluate(), 1);
}

TEST_F(EditEvaluation, BlankFirstPayerUsesThePaperColumn) {
    Table({"E1,14,,,,,Birth Date,1410,E,,," + Carriers({{23, 'R'}})});
    claim_->carrier_class = CARR_MEDICARE;
    claim_->insurance_file_id = CARR_MEDICARE;
    EXPECT_EQ(Evaluate(), 1);
    claim_->payer_name[0].Clear();
    EXPECT_EQ(Evaluate(), 0);
    EXPECT_EQ(claim_->carrier_class, CARR_MEDICARE); // restored after the walk
}

TEST_F(EditEvaluation, RequiredBeatsOptional) {
    // Column 12 (Medicare) optional, column 23 (paper) required; a Medicare
    // claim going to a paper file must have the box.
    Table({"E1,14,,,,,Birth Date,1410,E,,," + Carriers({{12, 'O'}, {23, 'R'}})});
    claim_->carrier_class = CARR_MEDICARE;
    claim_->insurance_file_id = CARR_PAPER;
    EXPECT_EQ(Evaluate(), 0);
    EXPECT_EQ(Reports("ERROR:U1400"), 1u);
    // Optional alone: a blank box is not checked.
    claim_->insurance_file_id = CARR_MEDICARE;
    EXPECT_EQ(Evaluate(), 1);
    EXPECT_EQ(Reports("ERROR:U1400"), 1u);
}

TEST_F(EditEvaluation, MissingWarningStillPasses) {
    Table({"E1,14,,,,,Birth Date,1410,W,Birth date is required,," + Carriers({{12, 'R'}})});
    EXPECT_EQ(Evaluate(), 1);
    EXPECT_EQ(Reports("WARN :U1400"), 1u);
}

TEST_F(EditEvaluation, NumbersOfReportedErrors) {
    claim_->condition_code[0].Assign("07");
    Table({"E1,14,,,,,Birth Date,1410,E,,," + Carriers({{12, 'R'}}),
           "E2,24,,,!always_valid,,Condition Code,2405,E,,," + Carriers({{12, 'R'}})});
    EXPECT_EQ(Evaluate(), 0);
    EXPECT_EQ(Reports("ERROR:U1400"), 1u);
    EXPECT_EQ(Reports("ERROR:U2405"), 1u);

    // A code message 77 on box 67 reports 6777.
    EditRestriction principal;
    principal.fieldDescription = "Principal Diagnosis";
    EXPECT_EQ(ReportRestrictionErrorText(run_, principal, "67", 77, "Not valid", "", 'E', "4011"),
              1);
    EXPECT_EQ(Reports("ERROR:U6777"), 1u);
    // Message 92 on a service line's box 44.
    EXPECT_EQ(ReportRestrictionErrorText(run_, principal, "44 Line 3", 92, "", "", 'E', ""), 1);
    EXPECT_EQ(Reports("ERROR:U4492"), 1u);
    // Numbers 0 and 1 take the box's leading digits.
    EXPECT_EQ(
        ReportEditError(run_, "Missing", "Line", "42 Line 3", 3, 0, "", "", 'E', "", claim_.get()),
        1);
    EXPECT_EQ(Reports("ERROR:U4200"), 1u);
    EXPECT_NE(Report().find("Missing Line (Box 42 Line 3 Line 3).  \r\n"), std::string::npos);
    // Other letters report nothing.
    EXPECT_EQ(ReportEditError(run_, "Invalid", "X", "14", 0, 1499, "", "", 'e', "", claim_.get()),
              0);
    EXPECT_EQ(Reports("U1499"), 0u);
}

// The message number as the report shows it, for numbers of every width
// and sign and, for 0 and 1, boxes with no, one, two and more leading
// digits: against printf's "%2.2d" and "%2.2s%2.2d", read back as a number.
TEST_F(EditEvaluation, ReportedNumbersAsPrintfWritesThem) {
    struct Case {
        const char* box;
        int number;
    } cases[] = {{"14", 1499}, {"14", 5},       {"14", 42},     {"14", -5}, {"14", -42},
                 {"14", 123},  {"14", 99999},   {"4", 0},       {"4", 1},   {"42 Line 3", 0},
                 {"42a", 1},   {"", 0},         {"ab", 1},      {"123", 0}, {"67", 1},
                 {"14", 2},    {"14", INT_MAX}, {"14", INT_MIN}};
    size_t reported = 0;
    for (const Case& c : cases) {
        char text[64];
        if (c.number != 0 && c.number != 1) {
            std::snprintf(text, sizeof text, "%2.2d", c.number);
        } else {
            std::string digits;
            for (const char* p = c.box; *p >= '0' && *p <= '9'; ++p)
                digits += *p;
            std::snprintf(text, sizeof text, "%2.2s%2.2d", digits.c_str(), c.number);
        }
        char head[64];
        std::snprintf(head, sizeof head, "ERROR:U%4.4d ", ReadDecimal(text));
        const size_t before = Reports(head);
        EXPECT_EQ(ReportEditError(run_, "Invalid", "Test", c.box, 0, c.number, "", "", 'E', "",
                                  claim_.get()),
                  1)
            << c.box << " " << c.number;
        EXPECT_EQ(Reports(head), before + 1) << c.box << " " << c.number << " " << head;
        ++reported;
    }
    EXPECT_EQ(reported, std::size(cases));
}

TEST_F(EditEvaluation, WarningsFileSuppression) {
    claim_->condition_code[0].Assign("07");
    claim_->insurance_key = 123;
    claim_->insurance_type = 'M';
    Put("warnings.dat", "U2405 123\n2406\nU0310\n");
    CWarningsData warnings;
    ASSERT_TRUE(warnings.Load(dir_));
    SetEditWarnings(run_, &warnings);
    Table({"E1,24,,,!always_valid,,Condition Code,2405,E,,," + Carriers({{12, 'R'}}),
           "E2,24,,,!always_valid,,Condition Code,2406,W,,," + Carriers({{12, 'R'}}),
           "E3,24,,,!always_valid,,Condition Code,310,X,,," + Carriers({{12, 'R'}})});
    EXPECT_EQ(Evaluate(), 1); // every finding dropped
    EXPECT_EQ(Report(), "");

    // A fatal error is never dropped; another carrier keeps its error.
    Table({"E1,24,,,!always_valid,,Condition Code,2405,F,,," + Carriers({{12, 'R'}})});
    EXPECT_EQ(Evaluate(), 0);
    EXPECT_EQ(Reports("ERROR:U2405"), 1u);
    claim_->insurance_key = 124;
    Table({"E1,24,,,!always_valid,,Condition Code,2405,E,,," + Carriers({{12, 'R'}})});
    EXPECT_EQ(Evaluate(), 0);
    EXPECT_EQ(Reports("ERROR:U2405"), 2u);
    SetEditWarnings(run_, nullptr);
}

TEST_F(EditEvaluation, AndStopsAtTheFailingValidationNotAtAWarning) {
    claim_->patient_birth_date.Assign("01011950");
    Table({"E1,14,,,phone && !always_valid && upin,,Birth Date,1410,E,,," + Carriers({{12, 'R'}})});
    EXPECT_EQ(Evaluate(), 0);
    EXPECT_EQ(traced_, std::vector<std::string>{"gcev_phone"});
    EXPECT_EQ(Reports("ERROR:U1410"), 1u);

    traced_.clear();
    Table({"E1,14,,,!always_valid && upin,,Birth Date,1410,W,,," + Carriers({{12, 'R'}})});
    EXPECT_EQ(Evaluate(), 1);
    EXPECT_EQ(traced_, std::vector<std::string>{"gcev_upin"});
    EXPECT_EQ(Reports("WARN :U1410"), 1u);
}

TEST_F(EditEvaluation, FatalFailureStopsTheWalk) {
    claim_->patient_birth_date.Assign("01011950");
    Table({"E1,14,,,!always_valid,,Birth Date,1410,F,,," + Carriers({{12, 'R'}}),
           "E2,14,,,upin,,Birth Date,1411,E,,," + Carriers({{12, 'R'}})});
    EXPECT_EQ(Evaluate(), 0);
    EXPECT_TRUE(traced_.empty());
    EXPECT_EQ(Reports("ERROR:U1410"), 1u);
}

TEST_F(EditEvaluation, OrHoldsMessagesUntilEveryAlternativeFailed) {
    claim_->patient_birth_date.Assign("01011950");
    struct Case {
        const char* validations;
        int passes;
        size_t messages;
        std::vector<std::string> traced;
    } cases[] = {
        {"!always_valid || phone", 1, 0, {"gcev_phone"}},
        {"phone || !always_valid", 1, 0, {"gcev_phone"}},
        {"!always_valid && phone || upin", 1, 0, {"gcev_upin"}},
        {"!always_valid || !always_valid", 0, 2, {}},
        {"phone && !always_valid || upin && !always_valid", 0, 2, {"gcev_phone", "gcev_upin"}},
    };
    size_t total = 0;
    for (const Case& c : cases) {
        traced_.clear();
        Table({std::string("E1,14,,,\"") + c.validations + "\",,Birth Date,1410,E,,," +
               Carriers({{12, 'R'}})});
        EXPECT_EQ(Evaluate(), c.passes) << c.validations;
        total += c.messages;
        EXPECT_EQ(Reports("ERROR:U1410"), total) << c.validations;
        EXPECT_EQ(traced_, c.traced) << c.validations;
        EXPECT_FALSE(run_.edit.holdReports);
    }
    // Warnings are never held: a warning's term does not fail.
    traced_.clear();
    Table({"E1,14,,,\"!always_valid || upin\",,Birth Date,1410,W,,," + Carriers({{12, 'R'}})});
    EXPECT_EQ(Evaluate(), 1);
    EXPECT_EQ(Reports("WARN :U1410"), 1u);
    EXPECT_TRUE(traced_.empty()); // the first alternative held
}

TEST_F(EditEvaluation, OrAtEachPlaceOfTheValidationList) {
    // Four terms, "||" at one place or none: whether the list holds an OR is
    // worked out when the row is read, and decides whether a failing term's
    // message waits for the other alternatives. The same list put together
    // by hand, with the fact left unknown, gives the same messages.
    claim_->patient_birth_date.Assign("01011950");
    struct Case {
        const char* validations;
        int8_t hasOr;
        int passes;
        size_t messages;
    } cases[] = {
        {"!always_valid && !always_valid && !always_valid && always_valid", 0, 0, 1},
        {"always_valid && always_valid && always_valid && !always_valid", 0, 0, 1},
        {"!always_valid || always_valid && always_valid && always_valid", 1, 1, 0},
        {"!always_valid && always_valid || always_valid && always_valid", 1, 1, 0},
        {"!always_valid && always_valid && always_valid || always_valid", 1, 1, 0},
        {"always_valid && always_valid && always_valid || !always_valid", 1, 1, 0},
        {"always_valid || !always_valid && !always_valid && !always_valid", 1, 1, 0},
        {"!always_valid || !always_valid && always_valid && always_valid", 1, 0, 2},
        {"always_valid && !always_valid || always_valid && !always_valid", 1, 0, 2},
        {"!always_valid && always_valid && always_valid || !always_valid", 1, 0, 2},
    };
    size_t total = 0;
    for (const Case& c : cases) {
        Table({std::string("E1,14,,,\"") + c.validations + "\",,Birth Date,1410,E,,," +
               Carriers({{12, 'R'}})});
        ASSERT_EQ(run_.restrictions.Count(), 1u) << c.validations;
        EXPECT_EQ(run_.restrictions.records[0].validationsOr, c.hasOr) << c.validations;
        EXPECT_EQ(Evaluate(), c.passes) << c.validations;
        total += c.messages;
        EXPECT_EQ(Reports("ERROR:U1410"), total) << c.validations;

        run_.restrictions.records[0].validationsOr = EditRestriction::kOrUnknown;
        EXPECT_EQ(Evaluate(), c.passes) << c.validations << " (by hand)";
        total += c.messages;
        EXPECT_EQ(Reports("ERROR:U1410"), total) << c.validations << " (by hand)";
    }
}

TEST_F(EditEvaluation, ConditionsDecideWhetherTheRestrictionApplies) {
    // Unknown condition names hold; a negated one does not.
    Table({"E1,14,,\"!exists_nothing\",,,Birth Date,1410,E,,," + Carriers({{12, 'R'}}),
           "E2,15,,\"exists_nothing || !always\",,,Sex,1510,E,,," + Carriers({{12, 'R'}})});
    EXPECT_EQ(Evaluate(), 0);
    EXPECT_EQ(Reports("ERROR:U1400"), 0u);
    EXPECT_EQ(Reports("ERROR:U1500"), 1u);
}

TEST_F(EditEvaluation, ClaimConditionsAreWorkedOutForEachClaim) {
    // Two restrictions share a condition that holds for the whole claim;
    // its value is kept for one claim's walk only.
    Table({"E1,14,,exists_drg,,,Birth Date,1410,E,,," + Carriers({{12, 'R'}}),
           "E2,15,,\"!exists_drg\",,,Sex,1510,E,,," + Carriers({{12, 'R'}})});
    claim_->drg_code.Assign("123");
    EXPECT_EQ(Evaluate(), 0);
    EXPECT_EQ(Reports("ERROR:U1400"), 1u);
    EXPECT_EQ(Reports("ERROR:U1500"), 0u);
    claim_->drg_code.Clear();
    EXPECT_EQ(Evaluate(), 0);
    EXPECT_EQ(Reports("ERROR:U1400"), 1u);
    EXPECT_EQ(Reports("ERROR:U1500"), 1u);
    // Outside a claim's walk the condition is asked afresh.
    claim_->drg_code.Assign("123");
    EXPECT_EQ(EvaluateConditions(run_, run_.restrictions.records[0]), 1);
    claim_->drg_code.Clear();
    EXPECT_EQ(EvaluateConditions(run_, run_.restrictions.records[0]), 0);
}

TEST_F(EditEvaluation, ServiceLineConditionsAreWorkedOutForEachClaimAndLine) {
    // Two rows over every service line share exists_svc_line; its value is
    // kept for each line of one claim's walk only.
    Table({"L1,42,x,exists_svc_line,,,Revenue Code,4210,E,,," + Carriers({{12, 'R'}}),
           "L2,46,x,exists_svc_line,,,Units,4610,E,,," + Carriers({{12, 'R'}})});
    ASSERT_EQ(run_.restrictions.Count(), 2 * kServiceLineSlots);
    EXPECT_EQ(run_.restrictions.records[0].serviceLine, 0);
    EXPECT_EQ(run_.restrictions.records[kServiceLineSlots + 91].serviceLine, 91);
    claim_->total_charges[0].Assign("10.00"); // line 1 exists, its code and units are blank
    EXPECT_EQ(Evaluate(), 0);
    EXPECT_EQ(Reports("ERROR:U4200"), 1u);
    EXPECT_EQ(Reports("ERROR:U4600"), 1u);
    // The next claim has line 2 instead.
    claim_->total_charges[0].Clear();
    claim_->total_charges[1].Assign("10.00");
    EXPECT_EQ(Evaluate(), 0);
    EXPECT_EQ(Reports("ERROR:U4200"), 2u);
    EXPECT_EQ(Reports("42 Line 2"), 1u);
    EXPECT_EQ(Reports("46 Line 2"), 1u);
    EXPECT_EQ(Reports("42 Line 1)"), 1u);
    claim_->total_charges[1].Clear();
    EXPECT_EQ(Evaluate(), 1);
    EXPECT_EQ(Reports("ERROR:U4200"), 2u);
}

// A service line's restriction is passed over when its conditions begin
// with the line's result and that result, taken for this claim by an
// earlier restriction, makes them false: negated or not, and never when the
// list has "||". Each claim's lines are asked afresh.
TEST_F(EditEvaluation, ServiceLineGateFollowsTheLineOfEachClaim) {
    Table({"N1,46,x,\"!exists_svc_line\",,,Units,4610,E,,," + Carriers({{12, 'R'}}),
           "E1,42,x,exists_svc_line,,,Revenue Code,4210,E,,," + Carriers({{12, 'R'}}),
           "O1,47,x,\"exists_svc_line || always\",,,Charges,4710,E,,," + Carriers({{12, 'R'}}),
           "N2,45,x,\"!exists_svc_line\",,,Service Date,4510,E,,," + Carriers({{12, 'R'}})});
    ASSERT_EQ(run_.restrictions.Count(), 4 * kServiceLineSlots);
    EXPECT_EQ(run_.restrictions.records[0].lineGate, 1);
    EXPECT_EQ(run_.restrictions.records[kServiceLineSlots].lineGate, 0);
    EXPECT_EQ(run_.restrictions.records[2 * kServiceLineSlots].lineGate,
              EditRestriction::kNoLineGate);

    struct Claim {
        std::vector<size_t> lines; // the lines with charges
        bool coded;                // their revenue code and units filled
        size_t units, codes, charges;
    } claims[] = {
        {{0}, false, kServiceLineSlots - 1, 1, kServiceLineSlots - 1},
        {{5, 91}, true, kServiceLineSlots - 2, 0, kServiceLineSlots - 2},
        {{}, false, kServiceLineSlots, 0, kServiceLineSlots},
        {{0, 1, 2}, false, kServiceLineSlots - 3, 3, kServiceLineSlots - 3},
        // Lines on either side of every eighth one, where the lines known
        // false are passed over eight at a time.
        {{7, 8}, false, kServiceLineSlots - 2, 2, kServiceLineSlots - 2},
        {{8}, false, kServiceLineSlots - 1, 1, kServiceLineSlots - 1},
        {{16, 17}, false, kServiceLineSlots - 2, 2, kServiceLineSlots - 2},
        {{40}, false, kServiceLineSlots - 1, 1, kServiceLineSlots - 1},
        {{15, 16, 23, 24}, false, kServiceLineSlots - 4, 4, kServiceLineSlots - 4},
        {{63, 64, 88, 90}, false, kServiceLineSlots - 4, 4, kServiceLineSlots - 4},
        {{83, 84}, false, kServiceLineSlots - 2, 2, kServiceLineSlots - 2},
        {{kServiceLineSlots - 1}, false, kServiceLineSlots - 1, 1, kServiceLineSlots - 1},
    };
    size_t units = 0, codes = 0, charges = 0;
    for (const Claim& c : claims) {
        for (size_t line = 0; line < kServiceLineSlots; ++line) {
            claim_->total_charges[line].Clear();
            claim_->revenue_code[line].Clear();
            claim_->service_units[line].Clear();
        }
        for (size_t line : c.lines) {
            claim_->total_charges[line].Assign("10.00");
            if (c.coded) claim_->revenue_code[line].Assign("0450");
            if (c.coded) claim_->service_units[line].Assign("1");
        }
        EXPECT_EQ(Evaluate(), 0);
        units += c.units;
        codes += c.codes;
        charges += c.charges;
        EXPECT_EQ(Reports("ERROR:U4600"), units) << c.lines.size();
        EXPECT_EQ(Reports("ERROR:U4200"), codes) << c.lines.size();
        EXPECT_EQ(Reports("ERROR:U4700"), charges) << c.lines.size();
        EXPECT_EQ(Reports("ERROR:U4500"), units) << c.lines.size();
    }
}

// Optional rows over every service line look only at the lines whose field
// is filled: which those are is learnt once per claim for rows over the
// same fields, so each claim of the same record is checked on its own
// filled lines, the first and last of a long row's stretches among them,
// and the copy of the row after a required row checks the same lines.
TEST_F(EditEvaluation, OptionalLinesFollowTheFieldsOfEachClaim) {
    Table({"D1,45,x,,digits(8),,Service Date,4510,E,,," + Carriers({{12, 'O'}}),
           "BD,14,,,,,Birth Date,1410,W,,," + Carriers({{12, 'R'}}),
           "D2,45,x,,digits(8),,Service Date,4520,E,,," + Carriers({{12, 'O'}})});
    ASSERT_EQ(run_.restrictions.Count(), 2 * kServiceLineSlots + 1);
    claim_->patient_birth_date.Assign("19500101");

    struct Claim {
        std::vector<size_t> bad, good; // lines with a wrong and a right date
    } claims[] = {
        {{2, 70}, {0}}, {{5}, {2, 70}}, {{}, {}}, {{0, 63, 64, 91}, {1, 62, 65}}, {{2, 70}, {}},
    };
    for (const Claim& c : claims) {
        for (size_t line = 0; line < kServiceLineSlots; ++line)
            claim_->service_date[line].Clear();
        for (size_t line : c.bad)
            claim_->service_date[line].Assign("0601X004");
        for (size_t line : c.good)
            claim_->service_date[line].Assign("20040601");
        const size_t first = Reports("ERROR:U4510"), second = Reports("ERROR:U4520");
        // A line's label, as the first row's copy on it shows it.
        const auto label = [&](size_t line) {
            return "(Box " + run_.restrictions.records[line].displayName + ")";
        };
        std::vector<size_t> lines;
        for (size_t line : c.bad)
            lines.push_back(Reports(label(line)));
        EXPECT_EQ(Evaluate(), c.bad.empty() ? 1 : 0) << c.bad.size();
        EXPECT_EQ(Reports("ERROR:U4510") - first, c.bad.size()) << c.bad.size();
        EXPECT_EQ(Reports("ERROR:U4520") - second, c.bad.size()) << c.bad.size();
        for (size_t n = 0; n < c.bad.size(); ++n)
            EXPECT_EQ(Reports(label(c.bad[n])) - lines[n], 2u) << c.bad[n];
    }
}

// Optional rows over the same fields, one after another, learn which of
// them are filled once per claim. The payor condition between two such
// stretches lends payer line C's name field for its classification and puts
// the name back: the second stretch checks the names as the claim has them.
TEST_F(EditEvaluation, OptionalFieldsAfterTheLentPayerName) {
    const std::string optional = Carriers({{12, 'O'}});
    Table({"A1,50a,,,\"allow(alpha, space)\",,Payer,5010,E,,," + optional,
           "A2,50b,,,\"allow(alpha, space)\",,Payer,5020,E,,," + optional,
           "A3,50c,,,\"allow(alpha, space)\",,Payer,5030,E,,," + optional,
           "P1,14,,\"payor(3, MEDICARE)\",,,Birth Date,1410,W,,," + Carriers({{12, 'R'}}),
           "B1,50a,,,\"allow(alpha, space)\",,Payer,5110,E,,," + optional,
           "B2,50b,,,\"allow(alpha, space)\",,Payer,5120,E,,," + optional,
           "B3,50c,,,\"allow(alpha, space)\",,Payer,5130,E,,," + optional});
    claim_->carrier_class = CARR_MEDICARE;
    claim_->insurance_file_id = CARR_MEDICARE;
    struct Claim {
        const char* names[3];
        size_t wrong; // the payer line whose name is wrong, or 3
    } claims[] = {
        {{"MEDIC@RE", "", "BLUE CROSS"}, 0}, {{"MEDICARE", "X1", ""}, 1},
        {{"MEDICARE", "", "C#"}, 2},         {{"MEDICARE", "AETNA", "BLUE CROSS"}, 3},
        {{"MEDICARE", "", ""}, 3},
    };
    const char* const first[] = {"U5010", "U5020", "U5030"};
    const char* const second[] = {"U5110", "U5120", "U5130"};
    for (const Claim& c : claims) {
        std::vector<size_t> before;
        for (size_t line = 0; line < 3; ++line) {
            claim_->payer_name[line].Assign(c.names[line]);
            before.push_back(Reports(first[line]) + Reports(second[line]));
        }
        EXPECT_EQ(Evaluate(), c.wrong < 3 ? 0 : 1) << c.wrong;
        for (size_t line = 0; line < 3; ++line) {
            EXPECT_EQ(Reports(first[line]) + Reports(second[line]) - before[line],
                      line == c.wrong ? 2u : 0u)
                << c.wrong << " " << line;
            EXPECT_EQ(claim_->payer_name[line].View(), c.names[line]);
        }
    }
}

// The claim fields an edit message shows are made once per walk: each
// claim of the same record shows its own, and a message outside the walk
// shows the claim it is given.
TEST_F(EditEvaluation, MessagesShowTheFieldsOfEachClaim) {
    Table({"E1,14,,,,,Birth Date,1410,E,,," + Carriers({{12, 'R'}}),
           "E2,15,,,,,Sex,1510,E,,," + Carriers({{12, 'R'}})});
    EXPECT_EQ(Evaluate(), 0);
    claim_->patient_control_no.Assign("B200");
    claim_->patient_last_name.Assign("ROE");
    claim_->statement_from.Assign("02012001");
    EXPECT_EQ(Evaluate(), 0);
    const std::string report = Report();
    EXPECT_EQ(Reports("Acct:A100            Name:DOE, JANE Q"), 2u) << report;
    EXPECT_EQ(Reports("Acct:B200            Name:ROE, JANE Q       Date Svc:02/01"), 2u) << report;

    Ub92ClaimRecord other;
    other.patient_control_no.Assign("C300");
    other.patient_last_name.Assign("POE");
    EXPECT_EQ(ReportEditError(run_, "Invalid", "Sex", "15", 0, 1511, "", "", 'E', "", &other), 1);
    EXPECT_EQ(Reports("Acct:C300            Name:POE"), 1u) << Report();
}

// A claim's date fields are validated once in its walk and the result kept
// for the walk only: the same record read again with other dates of the
// same length is checked afresh, each field keeps its own date, and a walk
// with more dated fields than the walk keeps still checks every one.
TEST_F(EditEvaluation, DatesAreCheckedAfreshForEachClaimAndField) {
    Table({"D1,6a,,,date,,Statement From,610,E,,," + Carriers({{12, 'R'}}),
           "D2,6b,,,date_ge(box6a),,Statement Through,620,E,,," + Carriers({{12, 'R'}}),
           "D3,6b,,,date_le_today,,Statement Through,630,E,,," + Carriers({{12, 'R'}}),
           "D4,14,,covers_days_gt(30),date,,Birth Date,1410,E,,," + Carriers({{12, 'O'}}),
           "D5,6b,,,\"occurrence_date_le(11, box6b)\",,Occurrence,3210,E,,," +
               Carriers({{12, 'R'}})});
    struct Claim {
        const char* from;
        const char* through;
        const char* birth;
        std::vector<std::string> occurrences; // dates of code 11, slots 0 on
        std::vector<const char*> errors;      // the numbers this claim reports
    } claims[] = {
        {"01012001", "01052001", "13451945", {}, {}},
        // The same lengths, other dates: the through date lies before the
        // from date; the from date is no date, so the stay's length is
        // unknown and the birth date is checked.
        {"01102001", "01052001", "13451945", {}, {"ERROR:U0620"}},
        {"02302001", "01052001", "13451945", {}, {"ERROR:U0610", "ERROR:U1410"}},
        {"01012001", "01052001", "13451945", {}, {}},
        // A stay of more than 30 days checks the birth date.
        {"01012001", "03052001", "13451945", {}, {"ERROR:U1410"}},
        {"01012001", "03052001", "01021945", {}, {}},
        // The through date after today.
        {"01012001", "01052999", "01021945", {}, {"ERROR:U0630"}},
        // Ten occurrence dates, each of its own: the ninth and tenth lie
        // after the through date.
        {"01012001",
         "01052001",
         "01021945",
         {"01012001", "01022001", "01032001", "01042001", "01052001", "01012001", "01022001",
          "01032001", "01062001", "01072001"},
         {"ERROR:U3210", "ERROR:U3210"}},
    };
    size_t reported = 0;
    std::map<std::string, size_t> counts;
    for (const Claim& c : claims) {
        claim_->statement_from.Assign(c.from);
        claim_->statement_to.Assign(c.through);
        claim_->patient_birth_date.Assign(c.birth);
        for (size_t k = 0; k < claim_->occurrence_date.size(); ++k) {
            const bool set = k < c.occurrences.size();
            claim_->occurrence_code[k].Assign(set ? "11" : "");
            claim_->occurrence_date[k].Assign(set ? c.occurrences[k] : "");
        }
        EXPECT_EQ(Evaluate(), c.errors.empty() ? 1 : 0) << c.from << "-" << c.through;
        for (const char* error : c.errors)
            ++counts[error];
        reported += c.errors.size();
        for (const auto& [error, count] : counts)
            EXPECT_EQ(Reports(error), count) << error << " after " << c.from << "-" << c.through;
        EXPECT_EQ(Reports("ERROR:U"), reported) << c.from << "-" << c.through;
    }
}

// A date after today names the box, the date and today in its message.
TEST_F(EditEvaluation, DateAfterTodayNamesTheBoxTheDateAndToday) {
    Table({"T1,6b,,,date_le_today,,Statement Through,630,E,,," + Carriers({{12, 'R'}})});
    // The run's day is 09/01/2001.
    claim_->statement_to.Assign("09022001");
    EXPECT_EQ(Evaluate(), 0);
    EXPECT_EQ(Reports("Box 6b [09022001] is after today's date [09012001]."), 1u) << Report();
    claim_->statement_to.Assign("09012001");
    EXPECT_EQ(Evaluate(), 1);
    EXPECT_EQ(Reports("is after today's date"), 1u) << Report();
}

// A date's check is kept for the claims of the day it was made on: a
// two-digit year is read by today, so the same text on another day is
// checked again.
TEST_F(EditEvaluation, DatesAreCheckedAgainOnAnotherDay) {
    Table({"Y1,6a,,,date_yy_eq(box6b),,Statement From,610,E,,," + Carriers({{12, 'R'}})});
    claim_->statement_from.Assign("090201");
    claim_->statement_to.Assign("09022001");
    struct Day {
        int day;
        int passed; // 09/02/01 after today is read as 1901
    } days[] = {{1, 0}, {3, 1}, {1, 0}, {2, 1}};
    for (const Day& d : days) {
        const testsupport::claims::ClockScope today(2001, 9, d.day);
        EXPECT_EQ(Evaluate(), d.passed) << "09/" << d.day << "/2001";
    }
    EXPECT_EQ(Reports("ERROR:U0610"), 2u);
}

// The walk entries follow the table: a table read again in place, with as
// many rows, other boxes and other carriers, is walked as read the second
// time; an optional row on a blank field reports nothing, on a filled one
// it validates.
TEST_F(EditEvaluation, WalkFollowsTheTableReadAgain) {
    claim_->patient_sex.Assign("X");
    Table({"E1,14,,,,,Birth Date,1410,E,,," + Carriers({{12, 'R'}}),
           "E2,15,,,\"in_ranges(F, M)\",,Sex,1510,E,,," + Carriers({{12, 'O'}})});
    EXPECT_EQ(Evaluate(), 0);
    EXPECT_EQ(Reports("ERROR:U1400"), 1u);
    EXPECT_EQ(Reports("ERROR:U1510"), 1u);
    ASSERT_EQ(run_.restrictions.Walk().size(), 2u);

    // Same number of rows: the sex row is now required of another carrier
    // only, the birth date row optional.
    Table({"E1,15,,,\"in_ranges(F, M)\",,Sex,1520,E,,," + Carriers({{13, 'R'}}),
           "E2,14,,,date,,Birth Date,1420,E,,," + Carriers({{12, 'O'}})});
    EXPECT_EQ(Evaluate(), 1);
    EXPECT_EQ(Reports("ERROR:U1520"), 0u);
    EXPECT_EQ(Reports("ERROR:U1400"), 1u);
    claim_->patient_birth_date.Assign("13451950");
    EXPECT_EQ(Evaluate(), 0);
    EXPECT_EQ(Reports("ERROR:U1420"), 1u);

    // A table freed and read again with more rows.
    FreeRestrictionTable(run_.restrictions);
    EXPECT_EQ(Evaluate(), 1);
    Table({"E1,14,,,,,Birth Date,1430,E,,," + Carriers({{12, 'R'}}),
           "E2,15,,,\"in_ranges(F, M)\",,Sex,1530,E,,," + Carriers({{12, 'R'}}),
           "E3,3,,,,,Account,310,E,,," + Carriers({{12, 'R'}})});
    claim_->patient_birth_date.Clear();
    claim_->patient_control_no.Clear();
    EXPECT_EQ(Evaluate(), 0);
    EXPECT_EQ(Reports("ERROR:U1400"), 2u);
    EXPECT_EQ(Reports("ERROR:U1530"), 1u);
    EXPECT_EQ(Reports("ERROR:U0300"), 1u);
    EXPECT_EQ(run_.restrictions.Walk().size(), 3u);
}

// The walk of a claim takes the restrictions its two carriers' bits apply
// to, worked out once per pair of bits: claims whose carriers change from
// one to the next, through more pairs than are kept at once, each get the
// outcome of their own carriers, the same every time the pair comes back.
TEST_F(EditEvaluation, EachClaimIsWalkedForItsOwnCarriers) {
    claim_->patient_sex.Assign("X");
    Table({"E1,14,,,,,Birth Date,1410,E,,," + Carriers({{12, 'R'}}),
           "E2,3,,,,,Account,310,E,,," + Carriers({{13, 'R'}}),
           "E3,15,,,\"in_ranges(F, M)\",,Sex,1510,E,,," + Carriers({{12, 'O'}, {13, 'R'}}),
           "E4,4,,,,,Type of Bill,410,W,,," + Carriers({{13, 'S'}, {19, 'R'}})});
    claim_->patient_control_no.Clear();

    // Medicare (column 12), Consultec (column 13), a commercial carrier
    // (column 19) and self-pay (column 23, no row).
    struct Case {
        int carrierClass;
        int fileClass;
        int passes;
        size_t birth, account, sex, bill;
    } cases[] = {
        {CARR_MEDICARE, CARR_MEDICARE, 0, 1, 0, 1, 0},
        {CARR_CONSULTEC, CARR_CONSULTEC, 0, 0, 1, 1, 0},
        {CARR_MEDICARE, CARR_MEDICARE, 0, 1, 0, 1, 0},
        {CARR_COMMERCIAL, CARR_SELFPAY, 1, 0, 0, 0, 1},
        {CARR_SELFPAY, CARR_SELFPAY, 1, 0, 0, 0, 0},
        {CARR_MEDICARE, CARR_CONSULTEC, 0, 1, 1, 1, 0},
        {CARR_CONSULTEC, CARR_CONSULTEC, 0, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        const size_t birth = Reports("U1400"), account = Reports("U0300"), sex = Reports("U1510"),
                     bill = Reports("U0400");
        claim_->carrier_class = c.carrierClass;
        claim_->insurance_file_id = c.fileClass;
        EXPECT_EQ(Evaluate(), c.passes) << c.carrierClass << "/" << c.fileClass;
        EXPECT_EQ(Reports("U1400") - birth, c.birth) << c.carrierClass << "/" << c.fileClass;
        EXPECT_EQ(Reports("U0300") - account, c.account) << c.carrierClass << "/" << c.fileClass;
        EXPECT_EQ(Reports("U1510") - sex, c.sex) << c.carrierClass << "/" << c.fileClass;
        EXPECT_EQ(Reports("U0400") - bill, c.bill) << c.carrierClass << "/" << c.fileClass;
    }

    // Every pair of a dozen classes, twice over: more pairs of bits than
    // the walk keeps, each walked as it was the first time.
    const int classes[] = {CARR_MEDICARE, CARR_CONSULTEC,       CARR_COMMERCIAL, CARR_SELFPAY,
                           CARR_THIN,     CARR_CHAMPUS_TRICARE, CARR_LMS,        CARR_NHP,
                           CARR_OHP,      CARR_MAGELLAN,        CARR_HARRINGTON, CARR_UHC};
    std::vector<std::pair<int, size_t>> first;
    for (int pass = 0; pass < 2; ++pass) {
        size_t n = 0;
        for (int a : classes)
            for (int b : classes) {
                const size_t before = Report().size();
                claim_->carrier_class = a;
                claim_->insurance_file_id = b;
                const int result = Evaluate();
                const size_t written = Report().size() - before;
                if (pass == 0)
                    first.emplace_back(result, written);
                else
                    EXPECT_EQ(std::make_pair(result, written), first[n]) << a << "/" << b;
                ++n;
            }
    }
}

TEST(EditFunctionTables, ClaimConditionsHaveTheirOwnPlaces) {
    std::vector<bool> seen(kClaimConditionCount, false);
    for (const EditFunctionEntry& entry : ConditionTable()) {
        if (entry.claimCondition < 0) continue;
        ASSERT_LT(static_cast<size_t>(entry.claimCondition), kClaimConditionCount) << entry.key;
        EXPECT_FALSE(seen[static_cast<size_t>(entry.claimCondition)]) << entry.key;
        seen[static_cast<size_t>(entry.claimCondition)] = true;
    }
    for (const EditFunctionEntry& entry : ValidationTable())
        EXPECT_EQ(entry.claimCondition, -1) << entry.key;
    for (size_t i = 0; i < kClaimConditionCount; ++i)
        EXPECT_TRUE(seen[i]) << i;
}

TEST_F(EditEvaluation, ResetEmptiesTheReportsAndAnErrorLandsInBoth) {
    Put("INPUT1.gce", "old report\r\n");
    Put("claims/cvx/INPUT1.brf", "old brief\r\n");
    ResetEditReports(run_);
    ASSERT_TRUE(Has("INPUT1.gce"));
    EXPECT_EQ(Report(), "");
    EXPECT_EQ(Brief(), "");

    Table({"E1,14,,,,,Birth Date,1410,E,Birth date is required,," + Carriers({{12, 'R'}})});
    EXPECT_EQ(Evaluate(), 0);
    // Columns: number, box, line, page, message (34), account (18), dates
    // (17) and the claim's position.
    EXPECT_EQ(Brief(), " 1400 14  " + std::string(7, ' ') + "Missing Birth Date (Box 14). Birth" +
                           " A100" + std::string(14, ' ') + " -" + std::string(16, ' ') + " 4\r\n");
    EXPECT_EQ(Report(), "ERROR:U1400 Acct:A100" + std::string(12, ' ') + "Name:DOE, JANE Q" +
                            std::string(6, ' ') + " Date Svc:-" + std::string(13, ' ') +
                            "\r\n"
                            "      Missing Birth Date (Box 14). Birth date is required \r\n"
                            "\r\n");
}

TEST_F(EditEvaluation, ResetClearsTheOncePerFileState) {
    run_.edit.practiceNameWarned = 1;
    run_.edit.blank4510Reported = 1;
    run_.edit.redirectionCount = 3;
    ResetEditReports(run_);
    EXPECT_EQ(run_.edit.practiceNameWarned, 0);
    EXPECT_EQ(run_.edit.blank4510Reported, 0);
    EXPECT_EQ(run_.edit.redirectionCount, 0);
}

TEST_F(EditEvaluation, ClaimErrorReporterGoesThroughTheWarnings) {
    Put("warnings.dat", "U3301\n");
    CWarningsData warnings;
    ASSERT_TRUE(warnings.Load(dir_));
    SetEditWarnings(run_, &warnings);
    EditErrorReporter reporter(run_);
    ClaimEditError error;
    error.title = "Invalid";
    error.message = "Too many lines";
    error.box = "42";
    error.number = 3301;
    error.severity = 'E';
    EXPECT_FALSE(reporter.ReportClaimEditError(error, *claim_));
    error.number = 3302;
    EXPECT_TRUE(reporter.ReportClaimEditError(error, *claim_));
    EXPECT_EQ(Reports("ERROR:U3302"), 1u);
    EXPECT_EQ(Reports("U3301"), 0u);
    SetEditWarnings(run_, nullptr);
}

TEST(EditFunctionTables, NamesBindIgnoringCase) {
    EXPECT_EQ(FindConditionFunction("ALWAYS")->boundName, "always");
    EXPECT_EQ(FindConditionFunction("None")->boundName, "always");
    EXPECT_EQ(FindConditionFunction("")->boundName, "always");
    EXPECT_EQ(FindConditionFunction("INPATIENT")->boundName, "gce_inpatient");
    EXPECT_EQ(FindConditionFunction("inpatient_or_snf")->boundName, "gce_inpatient_or_SNF");
    EXPECT_EQ(FindConditionFunction("other_payer_info_exists")->boundName, "ReturnNoError");
    EXPECT_EQ(FindConditionFunction("exists_nothing"), nullptr);
    EXPECT_EQ(FindValidationFunction("none")->boundName, "gcev_always_valid");
    EXPECT_EQ(FindValidationFunction("")->boundName, "gcev_always_valid");
    EXPECT_EQ(FindValidationFunction("Always_Valid")->boundName, "gcev_always_valid");
    EXPECT_EQ(FindValidationFunction("REDIRECTED")->boundName, "gcev_redirected");
    EXPECT_EQ(FindValidationFunction("other_payer_reqs")->boundName, "ReturnNoError");
    EXPECT_EQ(FindValidationFunction("3alpha_3digits")->boundName, "gcev_3alpha_3digits");
    EXPECT_EQ(FindValidationFunction("In_Ranges")->boundName, "gcev_in_ranges");
    EXPECT_EQ(FindValidationFunction("DATE_LE_TODAY")->boundName, "gcev_date_le_today");
    // "le" is another name of box_le.
    EXPECT_EQ(FindValidationFunction("le")->function, FindValidationFunction("box_le")->function);
    EXPECT_EQ(FindValidationFunction("le")->boundName, "gcev_box_le");
    EXPECT_EQ(FindValidationFunction("date_between"), nullptr);
}

TEST(EditFunctionTables, TablesInTheirFixedOrder) {
    const std::vector<std::string> conditions = {"always",
                                                 "specialhandling",
                                                 "box_in_ranges",
                                                 "box_icd9_in_ranges",
                                                 "box_ge",
                                                 "box_exists",
                                                 "box_on_svc_line_exists",
                                                 "exists_occurrence_code",
                                                 "exists_occurrence_span_code",
                                                 "exists_occurrence_span_from",
                                                 "exists_proc_code",
                                                 "exists_svc_line",
                                                 "exists_value_item",
                                                 "inpatient",
                                                 "inpatient_or_SNF",
                                                 "is_hipaa_input",
                                                 "is_hipaa_pat_rel",
                                                 "is_hipaa_payer",
                                                 "is_insured_self",
                                                 "is_remove_extra_insured",
                                                 "outpatient",
                                                 "all_hipaa_id_qualifiers",
                                                 "all_hipaa_name_qualifiers",
                                                 "other_payer_info_exists",
                                                 "exists_attending_id",
                                                 "exists_operating_id",
                                                 "exists_other_phys_id",
                                                 "exists_drg",
                                                 "covers_days_gt",
                                                 "payor",
                                                 "value_codes",
                                                 "source_pay",
                                                 "condition_codes",
                                                 "contains",
                                                 "state_id",
                                                 "practice_state",
                                                 "rev_codes"};
    std::vector<std::string> keys;
    for (const EditFunctionEntry& entry : ConditionTable())
        keys.emplace_back(entry.key);
    EXPECT_EQ(keys, conditions);

    // The validations of the table so far, in order: the date, amount and
    // address checks are missing between them.
    const std::vector<std::string> validations = {
        "in_ranges",
        "allow",
        "box_exists",
        "drg_in_ranges",
        "blank",
        "blank_or_zero",
        "monetary",
        "monetary_eq",
        "monetary_ge",
        "monetary_gt",
        "monetary_le",
        "monetary_lt",
        "eq",
        "eq_sum_charges",
        "box_ne",
        "box_le",
        "le",
        "lt",
        "ge",
        "gt",
        "no_specialchars_spaces",
        "chars",
        "alnum",
        "digits",
        "contains",
        "date",
        "date_ge",
        "date_le",
        "date_le_today",
        "date_yy_eq",
        "date_eq_min_service_date",
        "state_abbrev",
        "address",
        "city",
        "zip",
        "zip_to_state",
        "address_complete",
        "address_is_pobox",
        "condition_code",
        "condition_code_exclusive",
        "condition_code_order",
        "condition_code_vs_tob",
        "cpt4",
        "cpt4_or_hcpcs",
        "hcpcs",
        "icd9",
        "icd9_duplicates",
        "icd9_proc",
        "modifier",
        "diag_code_order",
        "proc_code_order",
        "e_code",
        "occurrence_code_duplicates",
        "occurrence_code_order",
        "occurrence_date_le",
        "exists_occ_code",
        "value_amount",
        "value_amount_neic",
        "value_code_in_ranges",
        "value_code_duplicates",
        "value_code_order",
        "value_code_medicare",
        "value_code_medicare_ranges",
        "value_code_neic",
        "le_accom_plus_ancil_charges",
        "le_total_charges",
        "eq_rate_times_days",
        "names",
        "phone",
        "valid_rev_code",
        "valid_rev_code_plus",
        "valid_rev_code_ibc",
        "inpat_accom_duplicates",
        "inpat_accom_duplicates_if_rate_diff",
        "at_least_one_svc_line",
        "provider_no",
        "upin",
        "one_primary_payer",
        "payer_name",
        "payer_paper",
        "cert_ssn_hic",
        "sum_days_eq_cov_to_minus_cov_from_or_one_greater",
        "date_yy_ge_box_minus_1yr",
        "date_ge_box_minus_72hrs",
        "3alpha_3digits",
        "redirected",
        "ssn_cant_redirect",
        "always_valid",
        "other_payer_reqs",
        "tax_id_lookup",
        "attending_id",
        "operating_id",
        "other_phys_id"};
    keys.clear();
    for (const EditFunctionEntry& entry : ValidationTable())
        keys.emplace_back(entry.key);
    EXPECT_EQ(keys, validations);
}

// ---- restrictions alike but for their edit ids and carrier columns ----------

// The walk asks a condition list once per claim for a group of alike
// restrictions, and a validation list once while it passes without a
// message. What every claim reports must be what asking each restriction on
// its own reports: the messages and their order, the log lines, the
// processing errors, the trace and the results.
class AlikeRestrictions : public EditEvaluation {
protected:
    using ClaimChange = std::function<void(Ub92ClaimRecord&)>;

    struct Outcome {
        std::vector<int> results;
        std::string report, brief, log;
        int processingErrors = 0;
        std::vector<std::string> traced;
    };

    // The table walked restriction by restriction as the rules read:
    // nothing asked once for several restrictions.
    int EachOnItsOwn(Ub92ClaimRecord& claim) {
        run_.claim = &claim;
        const int32_t own = claim.carrier_class;
        if (claim.payer_name[0].IsBlank()) claim.carrier_class = CARR_PAPER;
        bool failed = false;
        for (const EditRestriction& r : run_.restrictions.records) {
            int ra = 0, oa = 0, sa = 0, rb = 0, ob = 0, sb = 0;
            CarrierColumnOutcome(claim.carrier_class, claim.carrier_state_number, r, ra, oa, sa);
            CarrierColumnOutcome(claim.insurance_file_id, claim.insurance_file_state_id, r, rb, ob,
                                 sb);
            const bool required = ra || rb;
            const bool optional = !required && (oa || ob);
            const bool special = sa || sb;
            const bool blank = IsBlank(r.field.View(claim));
            const bool fatal = r.severity == 'F';
            if (required && EvaluateConditions(run_, r)) {
                if (blank) {
                    if (ReportRestrictionError(run_, r, r.displayName, 0, "", "") == 1)
                        failed = true;
                } else if (!EvaluateValidations(run_, r)) {
                    failed = true;
                    if (fatal) break;
                }
            }
            if (optional && !blank && EvaluateConditions(run_, r) &&
                !EvaluateValidations(run_, r)) {
                failed = true;
                if (fatal) break;
            }
            if (special && EvaluateConditions(run_, r) && !EvaluateValidations(run_, r)) {
                failed = true;
                if (fatal) break;
            }
        }
        claim.carrier_class = own;
        return failed ? 0 : 1;
    }

    // The claims of one input file, each the base claim with its change,
    // walked or asked restriction by restriction.
    Outcome Run(const Ub92ClaimRecord& base, const std::vector<ClaimChange>& claims, bool walk) {
        ResetEditReports(run_);
        Put("corvix.out", "");
        traced_.clear();
        const int errors = LogCounters().hcfa;
        Outcome out;
        for (const ClaimChange& change : claims) {
            *claim_ = base;
            change(*claim_);
            EXPECT_TRUE(TheProcessLog().Open("a"));
            out.results.push_back(walk ? EvaluateClaimRestrictions(*claim_, nullptr, run_)
                                       : EachOnItsOwn(*claim_));
            TheProcessLog().Close();
        }
        out.report = Report();
        out.brief = Brief();
        out.log = Read("corvix.out");
        out.processingErrors = LogCounters().hcfa - errors;
        out.traced = traced_;
        return out;
    }

    bool Alike(size_t a, size_t b) {
        const std::vector<RestrictionWalkEntry>& walk = run_.restrictions.Walk();
        return walk.at(a).shareGroup != kNoShareGroup &&
               walk.at(a).shareGroup == walk.at(b).shareGroup;
    }
};

TEST_F(AlikeRestrictions, ReportAsWhenEachIsAskedOnItsOwn) {
    const std::string r12 = Carriers({{12, 'R'}}), r19 = Carriers({{19, 'R'}}),
                      o19 = Carriers({{19, 'O'}}), s12 = Carriers({{12, 'S'}}),
                      o12 = Carriers({{12, 'O'}});
    const auto birth = [](const char* date) {
        return [date](Ub92ClaimRecord& c) { c.patient_birth_date.Assign(date); };
    };
    const size_t line = kServiceLineSlots;
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::vector<std::pair<size_t, size_t>> alike, unlike; // restriction indexes
        std::vector<ClaimChange> claims;
    } cases[] = {
        {"required, optional and special copies",
         {"A1,14,,,digits(8),,Birth Date,1410,E,,," + r12,
          "A2,14,,,digits(8),,Birth Date,1410,E,,," + o19,
          "A3,14,,,digits(8),,Birth Date,1410,E,,," + s12},
         {{0, 1}, {0, 2}},
         {},
         {birth("19500101"), birth("1950010X"), birth(""), birth("19500101")}},
        {"a special copy passes on the blank field, a required one finds it missing",
         {"K1,14,,,digits(0-8),,Birth Date,1410,E,,," + s12,
          "K2,14,,,digits(0-8),,Birth Date,1410,E,,," + r19,
          "K3,14,,,digits(0-8),,Birth Date,1410,E,,," + s12},
         {{0, 1}, {0, 2}},
         {},
         {birth(""), birth("19500101"), birth("1950X"), birth("")}},
        {"copies whose conditions are false, then true",
         {"L1,14,,box_exists(box15),digits(8),,Birth Date,1410,E,,," + r12,
          "L2,14,,box_exists(box15),digits(8),,Birth Date,1410,E,,," + o19,
          "L3,14,,box_exists(box15),digits(8),,Birth Date,1410,E,,," + s12},
         {{0, 1}, {0, 2}},
         {},
         {birth("1950X"),
          [](Ub92ClaimRecord& c) {
              c.patient_birth_date.Assign("1950X");
              c.patient_sex.Assign("F");
          },
          [](Ub92ClaimRecord& c) { c.patient_sex.Assign("F"); }, birth("")}},
        {"a condition that logs is asked again",
         {"B1,14,,exists_occurrence_code,digits(8),,Birth Date,1410,E,,," + r12,
          "B2,14,,exists_occurrence_code,digits(8),,Birth Date,1410,E,,," + r19},
         {{0, 1}},
         {},
         {birth("19500101"), birth("X")}},
        {"warnings, and a severity that reports nothing",
         {"C1,14,,,digits(8),,Birth Date,1410,W,,," + r12,
          "C2,14,,,digits(8),,Birth Date,1410,W,,," + r19,
          "C3,15,,,\"in_ranges(F, M)\",,Sex,1510,e,,," + r12,
          "C4,15,,,\"in_ranges(F, M)\",,Sex,1510,e,,," + r19},
         {{0, 1}, {2, 3}},
         {{0, 2}},
         {birth("19500101"), birth("1950"), [](Ub92ClaimRecord& c) { c.patient_sex.Assign("X"); }}},
        {"other texts, numbers or boxes are not alike",
         {"D1,14,,,digits(8),,Birth Date,1410,E,,Bad date," + r12,
          "D2,14,,,digits(8),,Birth Date,1410,E,,Worse date," + r12,
          "D3,14,,,digits(8),,Birth Date,1411,E,,Bad date," + r12,
          "D4,14,,,digits(8),,Birth Date,1410,E,,Bad date," + r19},
         {{0, 3}},
         {{0, 1}, {0, 2}, {1, 2}},
         {birth("X"), birth("19500101")}},
        {"placeholders trace every time",
         {"P1,14,,,phone,,Birth Date,1410,E,,," + r12, "P2,14,,,phone,,Birth Date,1410,E,,," + r19},
         {},
         {{0, 1}},
         {birth("19500101"), birth("19500101")}},
        {"the address check reads its columns",
         {"Q1,1b,,,address_complete,,Provider Address,120,E,,," + r12,
          "Q2,1b,,,address_complete,,Provider Address,120,E,,," + r12,
          "Q3,1b,,,address_complete,,Provider Address,120,E,,," + Carriers({{12, 'R'}, {19, 'S'}})},
         {{0, 1}},
         {{0, 2}},
         {[](Ub92ClaimRecord& c) { c.practice_address.Assign("1 MAIN ST"); },
          [](Ub92ClaimRecord&) {},
          [](Ub92ClaimRecord& c) {
              c.practice_address.Assign("1 MAIN ST");
              c.carrier_class = CARR_COMMERCIAL;
          }}},
        {"held alternatives",
         {"O1,14,,,\"digits(8) || blank_or_zero\",,Birth Date,1410,E,,," + r12,
          "O2,14,,,\"digits(8) || blank_or_zero\",,Birth Date,1410,E,,," + r19},
         {{0, 1}},
         {},
         {birth("0"), birth("19500101"), birth("X"), birth("0")}},
        {"once per input file",
         {"F1,14,,,blank,,Birth Date,4510,E,,," + r12, "F2,14,,,blank,,Birth Date,4510,E,,," + r19,
          "F3,60a,,,ssn_cant_redirect,,Insured Id,6010,E,,," + r12,
          "F4,60a,,,ssn_cant_redirect,,Insured Id,6010,E,,," + r19},
         {},
         {{0, 1}, {2, 3}},
         {birth("19500101"), birth(""), birth("19500101"),
          [](Ub92ClaimRecord& c) { c.cert_ssn_hic_id[0].Assign("123456789"); }}},
        {"a fatal failure ends the walk",
         {"G1,14,,,digits(8),,Birth Date,1410,F,,," + r12,
          "G2,14,,,digits(8),,Birth Date,1410,F,,," + r19, "G3,15,,,,,Sex,1510,E,,," + r12},
         {{0, 1}},
         {},
         {birth("X"), birth("19500101")}},
        {"service lines, used or not",
         {"S1,42,x,exists_svc_line,digits(4),,Revenue Code,4210,E,,," + r12,
          "S2,42,x,exists_svc_line,digits(4),,Revenue Code,4210,E,,," + o19,
          "S3,43,x,,\"allow(alpha)\",,Description,4310,E,,," + o12,
          "S4,44,x,box_on_svc_line_exists(box44),alnum(1-5),,HCPCS,4420,E,,," + r12,
          "S5,47,x,,monetary,,Charges,4710,E,,," + o12},
         {{0, line}, {91, line + 91}},
         {{0, 1}, {0, line + 1}, {2 * line, 3 * line}},
         {[](Ub92ClaimRecord& c) {
              c.revenue_code[0].Assign("0450");
              c.revenue_code[1].Assign("45X");
              c.hcpcs_rates[1].Assign("99213");
              c.total_charges[1].Assign("1X.00");
              c.rev_description[30].Assign("DESC1");
          },
          [](Ub92ClaimRecord& c) {
              c.revenue_code[91].Assign("45X");
              c.total_charges[60].Assign("10.00");
              c.rev_description[2].Assign("ROOM");
          },
          [](Ub92ClaimRecord& c) { c.revenue_code[0].Assign("0001"); }, [](Ub92ClaimRecord&) {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table(c.rows);
        for (const auto& [a, b] : c.alike)
            EXPECT_TRUE(Alike(a, b)) << a << " " << b;
        for (const auto& [a, b] : c.unlike)
            EXPECT_FALSE(Alike(a, b)) << a << " " << b;
        claim_->carrier_class = CARR_MEDICARE;
        claim_->insurance_file_id = CARR_COMMERCIAL;
        const auto base = std::make_unique<Ub92ClaimRecord>(*claim_);
        const Outcome own = Run(*base, c.claims, false);
        const Outcome walked = Run(*base, c.claims, true);
        EXPECT_EQ(walked.results, own.results);
        EXPECT_EQ(walked.report, own.report);
        EXPECT_EQ(walked.brief, own.brief);
        EXPECT_EQ(walked.log, own.log);
        EXPECT_EQ(walked.processingErrors, own.processingErrors);
        EXPECT_EQ(walked.traced, own.traced);
        // Something was reported, so the comparison compared something.
        EXPECT_FALSE(own.report.empty() && own.log.empty() && own.traced.empty());
        *claim_ = *base;
    }
}

// A function the tables do not hold may do anything: a term bound to one
// keeps its restriction alike to none, and it is asked for each.
int g_outsideCalls = 0;
int CountedOutsideCondition(ClaimRun&, const EditRestriction&, const RestrictionTerm&) {
    ++g_outsideCalls;
    return 1;
}

TEST_F(AlikeRestrictions, TermsBoundOutsideTheTablesAreAskedForEachRestriction) {
    Table({"A1,14,,always,,,Birth Date,1410,E,,," + Carriers({{12, 'R'}}),
           "A2,14,,always,,,Birth Date,1410,E,,," + Carriers({{12, 'R'}}),
           "A3,14,,always,,,Birth Date,1410,E,,," + Carriers({{12, 'R'}})});
    EXPECT_TRUE(Alike(0, 1));
    for (EditRestriction& r : run_.restrictions.records)
        r.conditions.front().function = &CountedOutsideCondition;
    run_.restrictions.DropWalk();
    EXPECT_FALSE(Alike(0, 1));
    g_outsideCalls = 0;
    claim_->patient_birth_date.Assign("19500101");
    EXPECT_EQ(Evaluate(), 1);
    EXPECT_EQ(g_outsideCalls, 3);
}

TEST(EditFunctionTables, PlaceholdersTraceTheirNameAndPass) {
    size_t placeholders = 0;
    for (const EditFunctionEntry& entry : ValidationTable()) {
        std::vector<std::string> seen;
        EditRestriction r;
        RestrictionTerm term;
        term.negate = true; // a placeholder passes whatever the negation
        ClaimRun run;
        run.trace = [&](std::string_view t) { seen.emplace_back(t); };
        // A placeholder leaves its name in the trace and passes; without a
        // claim the value checks report nothing.
        const int result = entry.key == "always_valid" ? 1 : entry.function(run, r, term);
        EXPECT_EQ(run.edit.errorReported, 0) << entry.key;
        if (!seen.empty()) {
            ++placeholders;
            EXPECT_EQ(result, 1) << entry.key;
            EXPECT_EQ(seen, std::vector<std::string>{std::string(entry.boundName)});
        }
    }
    EXPECT_EQ(placeholders, 32u);
}

} // namespace
} // namespace corvix
