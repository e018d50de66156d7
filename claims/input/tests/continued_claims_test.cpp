// Continued claims: the page tests, the merge of pages into one claim, the
// header comparison between pages, the counts and compaction of the repeated
// groups and the carrier's limits, with findings taken by a recording
// reporter whose answers the tests script.
#include "claims/input/continued_claims.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "claims/record/ub92_claim_reset.h"
#include "claims/record/ub92_field_catalogue.h"
#include "claims/shell/continuation.h"
#include "claims/shell/progress_display.h"
#include "recording_reporter.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

using testing::RecordingReporter;

// Expected text of finding 9001, compared as a whole in the test of the three-difference limit.
// The two literals join into one string, so the space that ends the first one is part of the
// match.
constexpr std::string_view k9001Message =
    "A continued claim has different data on a later page than was found on an earlier page of "
    "the same claim. Duplicate data exactly on each page of a claim, or leave it blank.";

// make_unique value-initialises the record, and the tests rely on that: a field no test assigns
// reads as an empty view, so a record needs no reset before use.
std::unique_ptr<Ub92ClaimRecord> NewRecord() {
    return std::make_unique<Ub92ClaimRecord>();
}

// A page as the print-image reader leaves it: header fields and up to 23
// lines in slots 0-22.
std::unique_ptr<Ub92ClaimRecord> NewPage(const std::vector<std::string>& revenueCodes) {
    // Line i goes to slot i. More than 23 codes would run into slot 23, where the merge puts the
    // first line of a second page. The three header values are the same on each page built here,
    // so two pages agree unless a test changes one. A page without "0001" among its codes counts
    // as one that continues.
    auto page = NewRecord();
    page->patient_control_no.Assign("PCN-1");
    page->patient_name.Assign("DOE JANE");
    page->type_of_bill.Assign("111");
    for (size_t i = 0; i < revenueCodes.size(); ++i) {
        page->revenue_code[i].Assign(revenueCodes[i]);
        page->total_charges[i].Assign("10.00");
    }
    return page;
}

// Keeps its own copy of each status text, because a string_view may point at memory that is gone
// once the call returns.
class RecordingDisplay : public ProgressDisplay {
public:
    void SetStatusLine(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

// Gives each test its own merger wired to its own reporter, so neither a pending claim nor a
// scripted answer passes from one test to the next.
class ContinuedClaimsTest : public testsupport::claims::ShellFixture {
protected:
    // The continuation text is set through a free function and lives outside the fixture. Without
    // this reset, the "MORE>>" from ContinuationLines would still be in force for later tests in
    // the same process.
    void TearDown() override {
        SetContinuationText("");
        ShellFixture::TearDown();
    }

    // Runs one page through the merger.
    void Merge(Ub92ClaimRecord& page, int claimNumber) {
        // Passes no display, so a failure text would go to the prompter instead, as the no-memory
        // test shows. The page is both input and output: when the claim is complete, the gathered
        // record is written over it.
        merger_.MergeContinuedPage(nullptr, page, pages_, claimNumber, firstPage_);
    }

    RecordingReporter reporter_;
    ContinuedClaimMerger merger_{reporter_};
    // Both outputs start at -1, a value the tests never expect back, so a later 0 or 1 proves that
    // the merge wrote them.
    int pages_ = -1;
    int firstPage_ = -1;
};

// ---- page tests -------------------------------------------------------------------------------

TEST_F(ContinuedClaimsTest, ContinuationLines) {
    // One line of the table is one service line. "CONTINUED" in the description is not enough when
    // the line also has a revenue code and a real amount such as 10.00. With "CONT" in the total
    // or "NEXT" in the non-covered charges, the same line does count. The lower-case row shows
    // that the match is case-sensitive.
    struct Case {
        const char* description;
        const char* revenue;
        const char* total;
        const char* nonCovered;
        bool continuation;
    };
    // Makes "MORE>>" a further marker. The revenue-code row that holds it expects true because of
    // this call.
    SetContinuationText("MORE>>");
    const Case cases[] = {
        {"CONTINUED ON PAGE 2", "", "", "", true},
        {"PAGE 2 CONTINUED", "", "", "", true},
        {"CONTINUED", "0450", "10.00", "", false},
        {"CONTINUED", "0450", "CONT", "", true},
        {"CONTINUED", "0450", "", "NEXT", true},
        {"", "PAGE", "", "", true},
        {"", "MORE>>", "", "", true},
        {"continued on page 2", "", "", "", false},
        {"", "0450", "10.00", "", false},
    };
    for (const Case& c : cases) {
        // A new record for each case, so that no field is left over from the row before.
        auto r = NewRecord();
        r->rev_description[5].Assign(c.description);
        r->revenue_code[5].Assign(c.revenue);
        r->total_charges[5].Assign(c.total);
        r->non_covered_charges[5].Assign(c.nonCovered);
        EXPECT_EQ(IsContinuationLine(*r, 5), c.continuation)
            << c.description << "|" << c.revenue << "|" << c.total << "|" << c.nonCovered;
    }
}

TEST_F(ContinuedClaimsTest, WhetherAPageContinues) {
    auto total = NewPage({"0450", "0001"});
    // The test may write to its argument, so the next line checks that a page with a total line is
    // left unmarked.
    EXPECT_FALSE(ClaimContinuesOnNextPage(*total));
    EXPECT_EQ(total->revenue_code[91].View(), "");

    auto neither = NewPage({"0450", "0300"});
    // With neither a total line nor a continuation line the page is taken to continue, and "CONT"
    // is written into the revenue code of slot 91, the last service line slot. That marker is
    // itself recognised as a continuation line, as the check of slot 91 shows.
    EXPECT_TRUE(ClaimContinuesOnNextPage(*neither));
    EXPECT_EQ(neither->revenue_code[91].View(), "CONT");
    EXPECT_TRUE(IsContinuationLine(*neither, 91));

    auto both = NewPage({"0450", "0001"});
    both->rev_description[2].Assign("CONTINUED ON PAGE 2");
    // A continuation line outweighs the total line "0001". Since the page already carries its own
    // continuation text, no marker is added in slot 91.
    EXPECT_TRUE(ClaimContinuesOnNextPage(*both));
    EXPECT_EQ(both->revenue_code[91].View(), "");
}

// ---- the per-page step
// ---------------------------------------------------------------------------

TEST_F(ContinuedClaimsTest, PageWithTotalLineIsAWholeClaim) {
    // The total line completes the claim on its first page, so nothing is held back. The page
    // itself gets the claim number, and continued_pages stays 0 because it counts the pages after
    // the first.
    auto page = NewPage({"0450", "0001"});
    Merge(*page, 6);
    EXPECT_FALSE(merger_.IsPending());
    EXPECT_EQ(page->claim_number, 6);
    EXPECT_EQ(page->continued_pages, 0);
    EXPECT_EQ(pages_, 1);
    EXPECT_EQ(firstPage_, 0);
    EXPECT_TRUE(reporter_.reports.empty());
}

TEST_F(ContinuedClaimsTest, TwoPagesMergeIntoOneClaim) {
    auto first = NewPage({"0450", "0300"});
    first->rev_description[2].Assign("CONTINUED ON PAGE 2");
    // No total line, so the merger keeps a copy as the pending claim and sets the first-page
    // output to 1. The second merge sets it back to 0.
    Merge(*first, 3);
    ASSERT_TRUE(merger_.IsPending());
    EXPECT_EQ(firstPage_, 1);
    EXPECT_EQ(pages_, 1);

    // Line n of the second page belongs in slot 23 + n, so "0250" lands in slot 23 and "0001" in
    // slot 24. The padding around the code and the description is there to show that values are
    // trimmed when they are moved.
    auto second = NewPage({" 0250 ", "0001"});
    second->rev_description[0].Assign("  PHARMACY  ");
    Merge(*second, 4);
    EXPECT_FALSE(merger_.IsPending());
    EXPECT_EQ(firstPage_, 0);
    EXPECT_EQ(pages_, 1);
    // The gathered claim came back in place of the page.
    EXPECT_EQ(second->claim_number, 3);
    // Two pages give 1, the number of pages added to the first. The claim number is the 3 passed
    // with the first page, not the 4 passed with the second.
    EXPECT_EQ(second->continued_pages, 1);
    EXPECT_EQ(second->closed_on_difference, 0);
    EXPECT_EQ(second->revenue_code[0].View(), "0450");
    EXPECT_EQ(second->revenue_code[1].View(), "0300");
    EXPECT_EQ(second->rev_description[2].View(), ""); // the footer line is gone
    EXPECT_EQ(second->revenue_code[23].View(), "0250");
    EXPECT_EQ(second->rev_description[23].View(), "PHARMACY");
    EXPECT_EQ(second->revenue_code[24].View(), "0001");
    EXPECT_TRUE(reporter_.reports.empty());
}

// Each page has a block of seven condition code slots, and a code keeps its place within the
// block: the second page's slot 1 becomes 7 + 1 = 8. The repeated "01" would have gone to slot 7,
// which stays blank.
TEST_F(ContinuedClaimsTest, ConditionCodeOnBothPagesIsStoredOnce) {
    auto first = NewPage({"0450"});
    first->condition_code[0].Assign("01");
    Merge(*first, 0);
    auto second = NewPage({"0001"});
    second->condition_code[0].Assign("01");
    second->condition_code[1].Assign("02");
    Merge(*second, 1);
    ASSERT_FALSE(merger_.IsPending());
    EXPECT_EQ(second->condition_code[0].View(), "01");
    EXPECT_EQ(second->condition_code[7].View(), "");
    EXPECT_EQ(second->condition_code[8].View(), "02");
    // The count takes filled slots and not the highest one in use, so the gap at slots 1 to 7 does
    // not matter: slots 0 and 8 give 2. Compaction then moves "02" from slot 8 to slot 1.
    EXPECT_EQ(CountConditionCodes(*second), 2);
    CompactClaimLines(*second);
    EXPECT_EQ(second->condition_code[0].View(), "01");
    EXPECT_EQ(second->condition_code[1].View(), "02");
    EXPECT_EQ(second->condition_code[8].View(), "");
}

TEST_F(ContinuedClaimsTest, HeaderBlankOnOnePageIsAlignedWithoutError) {
    auto first = NewPage({"0450"});
    first->patient_sex.Assign("F");
    Merge(*first, 0);
    // This page has no total line either, so the claim stays pending after the merge and can be
    // inspected through Pending().
    auto second = NewPage({"0300"});
    second->practice_name.Assign("GENERAL HOSPITAL");
    ASSERT_EQ(merger_.Pending()->practice_name.View(), "");
    Merge(*second, 1);
    ASSERT_TRUE(merger_.IsPending());
    // Alignment works in both directions: the later page fills the blank name in the pending
    // claim, and the pending claim fills the blank sex on the page. A blank on one side is not a
    // difference, so nothing is reported.
    EXPECT_EQ(merger_.Pending()->practice_name.View(), "GENERAL HOSPITAL");
    EXPECT_EQ(second->practice_name.View(), "GENERAL HOSPITAL");
    EXPECT_EQ(second->patient_sex.View(), "F"); // and the other way round
    EXPECT_TRUE(reporter_.reports.empty());
}

// A record has 92 service line slots, enough for 4 pages of 23. Page 4 takes slots 69 to 91, and
// page 5 is written over the same slots, while pages 1 to 3 stay as they were.
TEST_F(ContinuedClaimsTest, FivePagesOverwriteTheFourthPageAndReportOnlyThePageLimit) {
    for (int p = 1; p <= 5; ++p) {
        std::vector<std::string> codes;
        for (int line = 0; line < 23; ++line)
            codes.push_back(p == 5 && line == 22 ? "0001" : "0" + std::to_string(300 + line));
        auto page = NewPage(codes);
        for (size_t line = 0; line < 23; ++line)
            page->rev_description[line].Assign("P" + std::to_string(p) + " L" +
                                               std::to_string(line));
        Merge(*page, 10 + p);
        if (p < 5) {
            ASSERT_TRUE(merger_.IsPending()) << p;
            continue;
        }
        ASSERT_FALSE(merger_.IsPending());
        EXPECT_EQ(page->continued_pages, 4);
        EXPECT_EQ(page->claim_number, 11);
        // The overflow flag is set when the fifth page finds no free block.
        EXPECT_EQ(page->too_many_service_lines, 1);
        EXPECT_EQ(page->rev_description[0].View(), "P1 L0");
        EXPECT_EQ(page->rev_description[68].View(), "P3 L22");
        // The descriptions carry page and line, so a slot shows where its content came from: slot
        // 69 must read "P5 L0" and slot 91 "P5 L22".
        for (size_t slot = 69; slot <= 91; ++slot)
            EXPECT_EQ(page->rev_description[slot].View(), "P5 L" + std::to_string(slot - 69));
        EXPECT_EQ(page->revenue_code[91].View(), "0001");

        // The claim also breaks the limit of 2 service lines and has its overflow flag set, yet
        // one finding is reported. Once 9009 is counted, the limits on the single groups are not
        // checked.
        EXPECT_FALSE(CheckClaimLimits(*page, 2, 0, 0, 0, 0, 0, 0, reporter_));
        ASSERT_EQ(reporter_.reports.size(), 1u);
        const ClaimEditError& e = reporter_.reports[0];
        EXPECT_EQ(e.number, 9009);
        EXPECT_EQ(e.title, "Continued claim error");
        EXPECT_EQ(e.box, "42-48");
        EXPECT_EQ(e.severity, 'X');
        // The 5 in the text is continued_pages plus the first page, 4 + 1.
        EXPECT_EQ(e.message, "The program only allows 4 pages on a continued claim, this claim "
                             "has 5. Ignoring the rest of its pages.");
        EXPECT_EQ(e.data, "");
        EXPECT_EQ(reporter_.claimNumbers[0], 11);
    }
    // A 9009 that the warnings file drops lets the claim through.
    auto claim = NewRecord();
    claim->continued_pages = 4;
    // The scripted false means that the finding was dropped. The record is otherwise blank, so
    // limits of 0 are not exceeded and the result rests on the 9009 alone.
    reporter_.answers = {false};
    EXPECT_TRUE(CheckClaimLimits(*claim, 0, 0, 0, 0, 0, 0, 0, reporter_));
}

TEST_F(ContinuedClaimsTest, AtMostThreeDifferencesAreReportedAndTheClaimIsClosed) {
    auto first = NewPage({"0450"});
    first->practice_name.Assign("GENERAL");
    first->payer_name[1].Assign("PAYER B");
    first->remarks[3].Assign("OLD");
    // A number already on the page must not survive: the merge replaces 99 with the 5 it is given,
    // and the findings carry that 5.
    first->claim_number = 99;
    Merge(*first, 5);
    auto second = NewPage({"0001"});
    second->practice_name.Assign("GENERAL HOSPITAL");
    second->type_of_bill.Assign("131");
    second->patient_control_no.Assign("PCN-2");
    second->payer_name[1].Assign("PAYER C");
    second->remarks[3].Assign("NEW");
    // Five header fields differ between the pages: practice name, type of bill, patient control
    // number, second payer and last remark. The comparison stops after three counted findings, so
    // the payer and the remark are not reported.
    Merge(*second, 6);

    EXPECT_FALSE(merger_.IsPending());
    ASSERT_EQ(reporter_.reports.size(), 3u);
    // The labels follow the comparison order, in which box 4 comes before box 3.
    const char* labels[] = {"1 (Practice Name)", "4 (Type of Bill)", "3 (Patient Control No)"};
    const char* data[] = {
        "Data on earlier page [GENERAL], data on later page [GENERAL HOSPITAL]",
        "Data on earlier page [111], data on later page [131]",
        "Data on earlier page [PCN-1], data on later page [PCN-2]",
    };
    for (size_t i = 0; i < 3; ++i) {
        const ClaimEditError& e = reporter_.reports[i];
        EXPECT_EQ(e.title, "Data changed");
        EXPECT_EQ(e.number, 9001);
        EXPECT_EQ(e.message, k9001Message);
        EXPECT_EQ(e.box, labels[i]);
        EXPECT_EQ(e.line, 0);
        EXPECT_EQ(e.severity, 'X');
        EXPECT_EQ(e.data, data[i]);
        EXPECT_EQ(reporter_.claimNumbers[i], 5);
    }
    // The claim as gathered so far replaces the page, marked closed.
    EXPECT_EQ(second->closed_on_difference, 1);
    EXPECT_EQ(second->claim_number, 5);
    EXPECT_EQ(second->practice_name.View(), "GENERAL");
    EXPECT_EQ(second->revenue_code[23].View(), "0001");
}

TEST_F(ContinuedClaimsTest, DroppedDifferencesDoNotCountOrCloseTheClaim) {
    // The comparison is called directly here, with page and claim as two separate records that
    // differ in five fields: type of bill, third payer and the first three remarks.
    auto first = NewPage({"0450"});
    auto claim = NewRecord();
    *claim = *first;
    auto page = NewPage({"0001"});
    page->type_of_bill.Assign("131");
    page->payer_name[2].Assign("X");
    claim->payer_name[2].Assign("Y");
    page->remarks[0].Assign("A");
    claim->remarks[0].Assign("B");
    page->remarks[1].Assign("C");
    claim->remarks[1].Assign("D");
    page->remarks[2].Assign("E");
    claim->remarks[2].Assign("F");

    // Used as the answer once the scripted ones run out. With each finding dropped, the limit of
    // three is not reached, so all five differences are offered to the reporter and the comparison
    // still succeeds.
    reporter_.otherwise = false;
    EXPECT_TRUE(ComparePageHeaders(*page, *claim, reporter_));
    EXPECT_EQ(reporter_.reports.size(), 5u);

    // Dropped reports leave room: the first is dropped, three more count.
    reporter_.reports.clear();
    reporter_.answers = {false};
    reporter_.otherwise = true;
    // The dropped findings left both records unchanged, so the same differences turn up again.
    // Type of bill is dropped, then the payer and two remarks count, which makes four reports. The
    // third remark, E against F, is not reached.
    EXPECT_FALSE(ComparePageHeaders(*page, *claim, reporter_));
    ASSERT_EQ(reporter_.reports.size(), 4u);
    EXPECT_EQ(reporter_.reports[0].box, "4 (Type of Bill)");
    EXPECT_EQ(reporter_.reports[1].box, "50 (Payer)");
    EXPECT_EQ(reporter_.reports[3].box, "84 (Remarks)");
    EXPECT_EQ(reporter_.reports[3].data, "Data on earlier page [D], data on later page [C]");
}

// Every compared field is aligned on its own: a value on one side only is
// copied to the other, and one that differs is reported under its label,
// whatever the fields around it hold.
TEST_F(ContinuedClaimsTest, EveryComparedFieldAlignsAndReportsOnItsOwn) {
    const auto& order = HeaderComparisonOrder();
    for (size_t i = 0; i < order.size(); ++i) {
        const HeaderComparison& c = order[i];
        SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.slot));
        auto page = NewRecord(), claim = NewRecord();
        // Values as wide as the field, the last character telling them apart.
        const std::string p(c.field->At(*page, c.slot).Width(), 'P');
        // Both values fill the whole field width, and d differs from cv in the last character
        // alone, so a comparison that stopped short of the full width would miss it. In a field of
        // width 1 they are simply "C" and "D".
        const std::string cv(p.size(), 'C');
        const std::string d = cv.substr(0, cv.size() - 1) + "D";
        c.field->At(*page, c.slot).Assign(p);
        // Value on the page, blank in the claim: the claim must take it over in full.
        EXPECT_TRUE(ComparePageHeaders(*page, *claim, reporter_));
        EXPECT_EQ(c.field->At(*claim, c.slot).View(), p);

        // Now the other way round: a fresh blank page against a claim that holds a value.
        page = NewRecord();
        c.field->At(*claim, c.slot).Assign(cv);
        EXPECT_TRUE(ComparePageHeaders(*page, *claim, reporter_));
        EXPECT_EQ(c.field->At(*page, c.slot).View(), cv);

        c.field->At(*page, c.slot).Assign(d);
        reporter_.reports.clear();
        EXPECT_FALSE(ComparePageHeaders(*page, *claim, reporter_));
        ASSERT_EQ(reporter_.reports.size(), 1u);
        EXPECT_EQ(reporter_.reports[0].box, c.label);
        EXPECT_EQ(reporter_.reports[0].data,
                  "Data on earlier page [" + cv + "], data on later page [" + d + "]");
        // The next field counts from an empty list again. Without this, its first two comparisons
        // could hide an unwanted report only until the clear before the third.
        reporter_.reports.clear();
    }
}

TEST(HeaderComparisons, EveryFieldInOrder) {
    const auto& order = HeaderComparisonOrder();
    ASSERT_EQ(order.size(), 204u);
    for (const HeaderComparison& c : order) {
        ASSERT_NE(c.field, nullptr) << c.label;
        // The slot is used as an index into the field's array, so it has to stay below the number
        // of slots the field declares.
        EXPECT_LT(c.slot, c.field->slots) << c.label;
    }
    EXPECT_EQ(order.front().label, "1 (Practice Name)");
    EXPECT_EQ(order.back().label, "84 (Remarks)");
    EXPECT_EQ(order.back().slot, 3u);
    // Payers slot by slot, then the patient's rows.
    auto at = [&](std::string_view label, size_t slot) {
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i].label == label && order[i].slot == slot) return i;
        return order.size();
    };
    EXPECT_EQ(at("51 (Provider No)", 0), at("50 (Payer)", 0) + 1);
    // All the fields of one payer come before the next payer: the last field of payer 0 is
    // followed directly by the first field of payer 1.
    EXPECT_EQ(at("50 (Payer)", 1), at("55 (Est Amount Due)", 0) + 1);
    EXPECT_EQ(at("54p (Due From Patient Prior)", 0), at("55 (Est Amount Due)", 2) + 1);
    EXPECT_EQ(at("58 (Insured Name)", 1), at("63 (Treatment Auth Code)", 0) + 1);
    EXPECT_EQ(at("64 (Employment Status Code)", 5), at("66 (Employer Zip)", 4) + 1);
    EXPECT_EQ(at("7 (Covered Days)", 1), order.size());
    EXPECT_EQ(at("2 (WCSSS)", 1), at("2 (WCSSS)", 0) + 1);
}

// ---- counts, compaction and limits
// ---------------------------------------------------------------

TEST(ClaimCounts, UsedSlotsOfEachGroup) {
    // Each group mixes filled slots with values that must not count: a description alone, an
    // amount of 0.00 and dates made up of zeros. For example, value slot 0 is ignored, while slot
    // 1 counts by its amount and slot 2 by its code, giving 2.
    auto r = NewRecord();
    r->rev_description[0].Assign("DESCRIPTION ONLY");
    r->box49[1].Assign("X");
    r->value_amount[0].Assign("0.00");
    r->value_amount[1].Assign("12.50");
    r->value_code[2].Assign("01");
    r->occurrence_date[0].Assign("00000000");
    r->occurrence_date[1].Assign("01012001");
    r->occurrence_span_to[0].Assign("00000000");
    // A zero start date does not spoil the slot: the real end date beside it is enough to count
    // the span.
    r->occurrence_span_from[1].Assign("00000000");
    r->occurrence_span_to[1].Assign("01012001");
    r->other_proc_date[0].Assign("00000000");
    r->other_proc_code[1].Assign("1234");
    r->other_diag_code[31].Assign("7820");
    EXPECT_EQ(CountServiceLines(*r), 1);
    EXPECT_EQ(CountValueCodes(*r), 2);
    EXPECT_EQ(CountOccurrenceCodes(*r), 1);
    EXPECT_EQ(CountOccurrenceSpans(*r), 1);
    EXPECT_EQ(CountOtherProcedures(*r), 1);
    EXPECT_EQ(CountOtherDiagnoses(*r), 1);
    EXPECT_EQ(CountConditionCodes(*r), 0);
}

TEST(ClaimCompaction, EveryGroupClosesItsGaps) {
    // The lines that must survive sit in slots 5, 60 and 91, each held by a different field:
    // revenue code, rate and modifier. They should move to slots 0, 1 and 2 in that order.
    auto r = NewRecord();
    r->revenue_code[5].Assign("0450");
    r->rev_description[5].Assign("ROOM");
    r->rev_description[40].Assign("ORPHAN"); // a description alone is no line
    r->hcpcs_rates[60].Assign("99213");
    r->rev_description[60].Assign("VISIT");
    r->modifier2[91].Assign("LT");
    r->condition_code[3].Assign("01");
    r->condition_code[39].Assign("02");
    // The upper and lower rows of box 31 are compacted separately, so "U3" from slot 2 and "L4"
    // from slot 3 both arrive in slot 0 of their own row.
    r->box31_upper[2].Assign("U3");
    r->box31_lower[3].Assign("L4");
    r->other_diag_code[31].Assign("7820");
    r->occurrence_date[10].Assign("01012001");
    r->occurrence_code[20].Assign("11");
    r->occurrence_span_to[23].Assign("02022002");
    // An amount of 0.00 is not counted as a value code, but compaction keeps it: it moves from
    // slot 47 to slot 1, behind the entry from slot 30.
    r->value_amount[47].Assign("0.00");
    r->value_code[30].Assign("80");
    r->value_amount[30].Assign("5.00");
    r->other_proc_date[12].Assign("03032003");
    r->total_charges[70].Assign("   "); // blanks are no line either

    CompactClaimLines(*r);
    // Every freed slot is cleared to its last byte, blanks included.
    const std::string zeros(sizeof r->total_charges[0].text, '\0');
    for (size_t slot = 3; slot < kServiceLineSlots; ++slot) {
        EXPECT_EQ(std::string(r->total_charges[slot].text, zeros.size()), zeros) << slot;
        EXPECT_EQ(std::string(r->rev_description[slot].text, sizeof r->rev_description[0].text),
                  std::string(sizeof r->rev_description[0].text, '\0'))
            << slot;
    }
    EXPECT_EQ(r->revenue_code[0].View(), "0450");
    EXPECT_EQ(r->rev_description[0].View(), "ROOM");
    EXPECT_EQ(r->hcpcs_rates[1].View(), "99213");
    EXPECT_EQ(r->rev_description[1].View(), "VISIT");
    EXPECT_EQ(r->modifier2[2].View(), "LT");
    EXPECT_EQ(r->rev_description[2].View(), "");
    for (size_t slot : {5, 40, 60, 91})
        EXPECT_TRUE(r->rev_description[slot].IsBlank() && r->revenue_code[slot].IsBlank() &&
                    r->hcpcs_rates[slot].IsBlank() && r->modifier2[slot].IsBlank())
            << slot;
    EXPECT_EQ(r->condition_code[0].View(), "01");
    EXPECT_EQ(r->condition_code[1].View(), "02");
    EXPECT_EQ(r->condition_code[39].View(), "");
    EXPECT_EQ(r->box31_upper[0].View(), "U3");
    EXPECT_EQ(r->box31_lower[0].View(), "L4");
    EXPECT_EQ(r->box31_upper[2].View(), "");
    EXPECT_EQ(r->other_diag_code[0].View(), "7820");
    EXPECT_EQ(r->occurrence_date[0].View(), "01012001");
    EXPECT_EQ(r->occurrence_code[1].View(), "11");
    EXPECT_EQ(r->occurrence_code[20].View(), "");
    EXPECT_EQ(r->occurrence_span_to[0].View(), "02022002");
    EXPECT_EQ(r->value_code[0].View(), "80");
    EXPECT_EQ(r->value_amount[0].View(), "5.00");
    EXPECT_EQ(r->value_amount[1].View(), "0.00");
    EXPECT_EQ(r->value_amount[47].View(), "");
    EXPECT_EQ(r->other_proc_date[0].View(), "03032003");

    // The revenue code holds the line in place after its description is blanked, so "0450" is
    // still in slot 0.
    ClearDescriptionsAndCompact(*r);
    EXPECT_EQ(r->revenue_code[0].View(), "0450");
    EXPECT_EQ(r->rev_description[0].View(), "");
    EXPECT_EQ(r->rev_description[1].View(), "");
}

TEST(ClaimLimits, EachExceededLimitIsReported) {
    auto r = NewRecord();
    // Fills three slots in each of the seven limited groups, so one call can be tested exactly at
    // the limit and one just above it.
    for (size_t i = 0; i < 3; ++i) {
        r->revenue_code[i].Assign("0450");
        r->condition_code[i].Assign("0" + std::to_string(i));
        r->occurrence_code[i].Assign("1" + std::to_string(i));
        r->occurrence_span_code[i].Assign("7" + std::to_string(i));
        r->value_code[i].Assign("8" + std::to_string(i));
        r->other_diag_code[i].Assign("78" + std::to_string(i));
        r->other_proc_code[i].Assign("99" + std::to_string(i));
    }
    RecordingReporter reporter;
    // A limit is inclusive: three entries against a limit of 3 pass.
    EXPECT_TRUE(CheckClaimLimits(*r, 3, 3, 3, 3, 3, 3, 3, reporter));
    EXPECT_TRUE(reporter.reports.empty());

    // Three entries against 2 fail in each group. Unlike the page limit, a counted finding here
    // does not end the checks, so all seven are reported in order of number.
    EXPECT_FALSE(CheckClaimLimits(*r, 2, 2, 2, 2, 2, 2, 2, reporter));
    struct Expected {
        int number;
        const char* box;
        const char* message;
        const char* data;
    };
    const Expected expected[] = {
        {9002, "42", "Too many service lines for this insurance company",
         "This insurance company only allows 2 service lines, this claim has 3"},
        {9003, "24-30", "Too many condition codes for this insurance company",
         "This insurance company only allows 2 condition codes, this claim has 3"},
        {9004, "32-35", "Too many occurrence codes for this insurance company",
         "This insurance company only allows 2 occurrence codes, this claim has 3"},
        {9005, "36", "Too many occurrence span codes for this insurance company",
         "This insurance company only allows 2 occurrence span codes, this claim has 3"},
        {9006, "39-41", "Too many value codes for this insurance company",
         "This insurance company only allows 2 value codes, this claim has 3"},
        {9007, "68-75", "Too many other diagnosis codes for this insurance company",
         "This insurance company only allows 2 other diagnosis codes, this claim has 3"},
        {9008, "81", "Too many other procedure codes for this insurance company",
         "This insurance company only allows 2 other procedure codes, this claim has 3"},
    };
    ASSERT_EQ(reporter.reports.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const ClaimEditError& e = reporter.reports[i];
        EXPECT_EQ(e.number, expected[i].number);
        EXPECT_EQ(e.title, "Continued claim error");
        EXPECT_EQ(e.box, expected[i].box);
        EXPECT_EQ(e.message, expected[i].message);
        EXPECT_EQ(e.data, expected[i].data);
        EXPECT_EQ(e.severity, 'X');
    }
}

// The flag records that entries did not fit, so the claim is refused although the one remaining
// code is well within 10. The text still gives the number of codes found in the record, which is
// 1.
TEST(ClaimLimits, OverflowFlagReportsWithinTheLimit) {
    auto r = NewRecord();
    r->value_code[0].Assign("80");
    r->too_many_value_codes = 1;
    RecordingReporter reporter;
    EXPECT_FALSE(CheckClaimLimits(*r, 10, 10, 10, 10, 10, 10, 10, reporter));
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.reports[0].number, 9006);
    EXPECT_EQ(reporter.reports[0].data,
              "This insurance company only allows 10 value codes, this claim has 1");
}

// A counted limit error is not undone by a later one the warnings file drops.
TEST(ClaimLimits, AnyCountedLimitRefusesTheClaim) {
    struct Case {
        std::deque<bool> answers;
        bool allowed;
    };
    const Case cases[] = {
        {{true, false}, false},
        {{false, true}, false},
        {{false, false}, true},
        {{true, true}, false},
    };
    // Two service lines and two other procedures each exceed a limit of 1, giving 9002 first and
    // 9008 second. The two answers apply in that order, and the claim passes when both findings
    // are dropped. Both are reported whatever the first answer was.
    for (const Case& c : cases) {
        auto r = NewRecord();
        r->revenue_code[0].Assign("0450");
        r->revenue_code[1].Assign("0450");
        r->other_proc_code[0].Assign("9910");
        r->other_proc_code[1].Assign("9920");
        RecordingReporter reporter;
        reporter.answers = c.answers;
        EXPECT_EQ(CheckClaimLimits(*r, 1, 9, 9, 9, 9, 9, 1, reporter), c.allowed)
            << c.answers[0] << c.answers[1];
        ASSERT_EQ(reporter.reports.size(), 2u);
        EXPECT_EQ(reporter.reports[0].number, 9002);
        EXPECT_EQ(reporter.reports[1].number, 9008);
    }
}

// ---- failure of the pending copy
// -------------------------------------------------------------------

class NoMemoryMerger : public ContinuedClaimMerger {
public:
    using ContinuedClaimMerger::ContinuedClaimMerger;

protected:
    // Stands in for a failed allocation, which is signalled by a null pointer and not by an
    // exception.
    std::unique_ptr<Ub92ClaimRecord> AllocateCopy(const Ub92ClaimRecord&) override {
        return nullptr;
    }
};

TEST_F(ContinuedClaimsTest, NoMemoryForTheCopyLeavesThePageAClaimOfItsOwn) {
    const std::string text =
        "ERR: Notify Corvix with the following:Not enough memory for ub92_form copy for "
        "continued claim";
    NoMemoryMerger merger(reporter_);
    RecordingDisplay display;
    auto page = NewPage({"0450"});
    // The page has no total line and would normally become pending. Without a copy to hold it, it
    // stays in the caller's record with its own claim number, and the text goes to the display and
    // not to the prompter.
    merger.MergeContinuedPage(&display, *page, pages_, 2, firstPage_);
    EXPECT_FALSE(merger.IsPending());
    EXPECT_EQ(page->claim_number, 2);
    EXPECT_EQ(pages_, 1);
    EXPECT_EQ(display.lines, std::vector<std::string>{text});
    EXPECT_TRUE(prompter_.History().empty());

    auto again = NewPage({"0450"});
    // The same failure without a display: the text now goes to the prompter.
    merger.MergeContinuedPage(nullptr, *again, pages_, 3, firstPage_);
    EXPECT_FALSE(merger.IsPending());
    ASSERT_EQ(prompter_.History().size(), 1u);
    EXPECT_EQ(prompter_.History()[0].text, text);
}

// ---- the run's loop over a continued claim with unknown records
// ----------------------------------

// Reset, merge and copy back, as the run does for every page, with each page
// carrying unrecognised records. The gathered claim and the run's record each
// own their list, so the reset of one never frees what the other reads.
TEST_F(ContinuedClaimsTest, ContinuedClaimWithUnknownRecordsThroughResetMergeAndCopyBack) {
    auto record = NewRecord();
    for (int round = 0; round < 25; ++round) {
        for (int p = 1; p <= 3; ++p) {
            // The record still holds the previous page or the finished claim of the previous
            // round, so it is cleared before the next page is filled in.
            ResetUb92ClaimRecord(*record, -1, false);
            ASSERT_TRUE(record->unknown_records.empty());
            record->patient_control_no.Assign("PCN-" + std::to_string(round));
            record->revenue_code[0].Assign(p == 3 ? "0001" : "0450");
            // The 200-character string is too long for the usual in-object string buffer, so it
            // takes heap memory, and a list shared between two records would be freed twice or
            // read after it was freed.
            record->unknown_records = {"R" + std::to_string(round) + "P" + std::to_string(p),
                                       std::string(200, 'x')};
            // Both counters start at 0 for each page, yet continued_pages still reaches 2, so the
            // merger takes that count from the pending claim and not from the caller.
            int pages = 0, first = 0;
            merger_.MergeContinuedPage(nullptr, *record, pages, round * 3, first);
            if (p < 3) {
                ASSERT_TRUE(merger_.IsPending());
                continue;
            }
            ASSERT_FALSE(merger_.IsPending());
            EXPECT_EQ(record->continued_pages, 2);
            EXPECT_EQ(record->claim_number, round * 3);
            EXPECT_EQ(record->revenue_code[46].View(), "0001");
            // The claim keeps the first page's records.
            EXPECT_EQ(record->unknown_records[0], "R" + std::to_string(round) + "P1");
        }
        // The copy is made before the record is reset and must keep its two strings afterwards,
        // which holds only if copying a record copies the list itself.
        auto copy = std::make_unique<Ub92ClaimRecord>(*record);
        ResetUb92ClaimRecord(*record, -1, false);
        EXPECT_EQ(copy->unknown_records.size(), 2u);
        EXPECT_EQ(copy->unknown_records[1], std::string(200, 'x'));
    }
    EXPECT_TRUE(reporter_.reports.empty());
    // Each round ended with a total line, so nothing is pending and there is nothing to take.
    EXPECT_FALSE(merger_.TakePending(*record));
}

TEST_F(ContinuedClaimsTest, PendingClaimIsTakenAtTheEndOfTheFile) {
    auto page = NewPage({"0450"});
    page->unknown_records = {"77 note"};
    Merge(*page, 8);
    ASSERT_TRUE(merger_.IsPending());
    auto record = NewRecord();
    // When no further page follows, the claim is still pending and has to be fetched this way.
    // Taking it moves it into the given record and leaves the merger empty. The "CONT" marker in
    // slot 91 is still there, since no later page removed it.
    EXPECT_TRUE(merger_.TakePending(*record));
    EXPECT_FALSE(merger_.IsPending());
    EXPECT_EQ(record->claim_number, 8);
    EXPECT_EQ(record->unknown_records, std::vector<std::string>{"77 note"});
    EXPECT_EQ(record->revenue_code[91].View(), "CONT");

    Merge(*page, 9);
    // Drops a pending claim without handing it to anyone.
    merger_.Clear();
    EXPECT_FALSE(merger_.IsPending());
}

} // namespace
} // namespace corvix
