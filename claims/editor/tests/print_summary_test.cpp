// The print-summary dialog's check boxes: High Quality checked at opening,
// the two claim choices excluding each other, the quality pair keeping
// exactly one, and OK and Cancel.
#include <gtest/gtest.h>

#include <vector>

#include "claims/editor/print_summary.h"

namespace corvix {
namespace {

TEST(PrintSummary, ClicksFollowThePairingRules) {
    struct Case {
        const char* what;
        std::vector<int> clicks;
        PrintSummaryChecks expected; // active, all, summary, draft, high
    } cases[] = {
        {"opening", {}, {0, 0, 0, 0, 1}},
        {"active claim", {kPrintActiveClaim}, {1, 0, 0, 0, 1}},
        {"all claims after the active one", {kPrintActiveClaim, kPrintAllClaims}, {0, 1, 0, 0, 1}},
        {"active after all", {kPrintAllClaims, kPrintActiveClaim}, {1, 0, 0, 0, 1}},
        {"clearing one leaves the other clear",
         {kPrintActiveClaim, kPrintActiveClaim},
         {0, 0, 0, 0, 1}},
        {"summary file is independent", {kPrintAllClaims, kPrintSummaryFile}, {0, 1, 1, 0, 1}},
        {"draft clears high quality", {kPrintDraft}, {0, 0, 0, 1, 0}},
        {"the checked one stays checked", {kPrintHighQuality}, {0, 0, 0, 0, 1}},
        {"draft twice stays draft", {kPrintDraft, kPrintDraft}, {0, 0, 0, 1, 0}},
        {"back to high quality", {kPrintDraft, kPrintHighQuality}, {0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPrintSummary dialog;
        dialog.Open();
        for (int id : c.clicks)
            dialog.Click(id);
        EXPECT_EQ(dialog.controls, c.expected);
        EXPECT_EQ(dialog.values, PrintSummaryChecks{});
    }
}

TEST(PrintSummary, OkTakesTheControlsAndCancelLeavesTheValues) {
    CPrintSummary dialog;
    EXPECT_EQ(CPrintSummary::LabelFor("Office"), "Printing on: Office");
    // A machine without a printer says so instead of naming none.
    EXPECT_EQ(CPrintSummary::LabelFor(""), "Printing on: (no printer)");
    dialog.Open();
    dialog.Click(kPrintAllClaims);
    dialog.Click(kPrintDraft);
    dialog.Ok();
    EXPECT_EQ(dialog.values, (PrintSummaryChecks{0, 1, 0, 1, 0}));
    // A second opening that is cancelled changes nothing.
    dialog.Open();
    dialog.Click(kPrintSummaryFile);
    EXPECT_TRUE(dialog.Checked(kPrintSummaryFile));
    EXPECT_EQ(dialog.values, (PrintSummaryChecks{0, 1, 0, 1, 0}));
}

} // namespace
} // namespace corvix
