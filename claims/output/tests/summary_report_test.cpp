/*
 * Checks how a summary report turns claims into entries and entries into lines of the summary
 * file. The batch tests build entries by hand with MakeEntry, write them through Pass and compare
 * the text with lines made by ClaimLine and BatchLine. The AddClaim tests go the other way: they
 * start from a claim record and look at the entry it leaves in the report. Edit messages live in
 * the shared EditMessageMap under the claim number, and an entry only points at them, so a message
 * is appended before its claim is added.
 */
#include "claims/output/summary_report.h"

#include "claims/output/summary_file.h"
#include "summary_fixture.h"

namespace corvix {
namespace {

using testing::ClaimSpec;
using testing::MakeClaim;
using testing::SummaryFixture;

// Starts with a line end of its own, so after the line end of the batch line it leaves one empty
// line above the dashes.
const char* const kBatchRule =
    "\r\n-----------------------------------------------------------------------------\r\n";

// Adds to the practice the helpers that make entries and spell out the exact lines expected for
// them.
class SummaryReportTest : public SummaryFixture {
protected:
    // The lines of the report pass alone: a summary opened empty, the pass,
    // and the file without the charges summary.
    std::string Pass(CSummaryReport& report) {
        CSummaryFile summary;
        EXPECT_TRUE(summary.Open("w"));
        // Any value other than -1 would do: it shows that WriteToSummary itself sets siteId back
        // to -1.
        summary.siteId = 9;
        report.WriteToSummary(summary, insurances_, files_, false);
        EXPECT_EQ(summary.siteId, -1);
        summary.Close();
        std::string text = Read(SummaryName());
        // The charges summary follows the report pass in the same file, so the text is cut at the
        // blank lines before its heading. For an empty report that is position 0 and the result is
        // an empty string.
        size_t charges = text.find("\r\n\r\nCHARGES SUMMARY REPORT OF CLAIMS SENT");
        EXPECT_NE(charges, std::string::npos);
        return text.substr(0, charges);
    }

    CSummaryFileInfo MakeEntry(const char* account, const char* provider, const char* taxId,
                               int32_t carrier, const char* typeOfBill, CInsuranceFile* file) {
        using I = CSummaryFileInfo;
        // Sets the account, the four values that separate batches and the charges. The other texts
        // stay empty, which is why ClaimLine has blank columns.
        CSummaryFileInfo e;
        e.texts[I::kAccount] = account;
        e.texts[I::kProviderNumber] = provider;
        e.texts[I::kFederalTaxId] = taxId;
        e.texts[I::kTypeOfBill] = typeOfBill;
        e.destinationCarrier = carrier;
        e.carrierFile = file;
        // Printed as 1.00, the amount fixed in ClaimLine.
        e.charges = 100;
        return e;
    }

    static std::string ClaimLine(const char* account) {
        char line[128];
        // Widths are 20, 20, 13 and 14 with the account aligned left. With an account of up to 20
        // characters the line takes 82 bytes, well inside the buffer.
        std::snprintf(line, sizeof line, "%-20s|%20s|%13s|%14s|    1.00|\r\n", account, "", "", "");
        return line;
    }
    // The carrier is not part of the line, so two batches that differ only in carrier print the
    // same text.
    static std::string BatchLine(const char* type, const char* provider, const char* tax,
                                 int claims) {
        return std::string("Batch Type:") + type + " Provider#:" + provider + " Tax id#:" + tax +
               "  Claims processed:" + std::to_string(claims) + "\r\n" + kBatchRule;
    }
};

// A batch line comes after the claims it counts, so a change of key closes the old batch before
// the next claim line. In the third case A3 and A4 differ only in carrier, 3 and 4, and still get
// a line each with a count of 1. On the paper file the bill types 111, 131 and 831 share one
// batch, printed as "all" with a count of 3.
TEST_F(SummaryReportTest, BatchesFollowProviderTaxIdCarrierAndTypeOfBill) {
    struct Entry {
        const char* account;
        const char* provider;
        const char* tax;
        int32_t carrier;
        const char* tob;
        bool paperFile;
    };
    // The lines are listed in file order and joined before the comparison, so a missing, extra or
    // misplaced line fails the case.
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::vector<std::string> lines;
    } cases[] = {
        {"three of one type of bill, then another",
         {{"A1", "P1", "T1", 3, "111", false},
          {"A2", "P1", "T1", 3, "111", false},
          {"A3", "P1", "T1", 3, "111", false},
          {"A4", "P1", "T1", 3, "131", false}},
         {ClaimLine("A1"), ClaimLine("A2"), ClaimLine("A3"), BatchLine("111", "P1", "T1", 3),
          ClaimLine("A4"), BatchLine("131", "P1", "T1", 1)}},
        {"a paper file takes every type of bill",
         {{"A1", "P1", "T1", 18, "111", true},
          {"A2", "P1", "T1", 18, "131", true},
          {"A3", "P1", "T1", 18, "831", true}},
         {ClaimLine("A1"), ClaimLine("A2"), ClaimLine("A3"), BatchLine("all", "P1", "T1", 3)}},
        {"provider, tax id and carrier each start a batch",
         {{"A1", "P1", "T1", 3, "111", false},
          {"A2", "P2", "T1", 3, "111", false},
          {"A3", "P2", "T2", 3, "111", false},
          {"A4", "P2", "T2", 4, "111", false}},
         {ClaimLine("A1"), BatchLine("111", "P1", "T1", 1), ClaimLine("A2"),
          BatchLine("111", "P2", "T1", 1), ClaimLine("A3"), BatchLine("111", "P2", "T2", 1),
          ClaimLine("A4"), BatchLine("111", "P2", "T2", 1)}},
        {"an entry like the empty starting batch joins it",
         {{"A1", "", "", CARR_UNKNOWN, "", false}, {"A2", "", "", CARR_UNKNOWN, "", false}},
         {ClaimLine("A1"), ClaimLine("A2"), BatchLine("", "", "", 2)}},
        {"an empty report", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSummaryReport report;
        for (const auto& e : c.entries)
            report.AddEntry(MakeEntry(e.account, e.provider, e.tax, e.carrier, e.tob,
                                      e.paperFile ? &paper_ : &electronic_));
        std::string expected;
        for (const auto& line : c.lines)
            expected += line;
        EXPECT_EQ(Pass(report), expected);
    }
}

TEST_F(SummaryReportTest, EmptyReportStillWritesTheChargesSummary) {
    CSummaryReport report;
    CSummaryFile summary;
    ASSERT_TRUE(summary.Open("w"));
    report.WriteToSummary(summary, insurances_, files_, false);
    summary.Close();
    std::string text = Read(SummaryName());
    // rfind from position 0 can only match at the very start, so this checks that nothing comes
    // before the heading.
    EXPECT_EQ(text.rfind("\r\n\r\nCHARGES SUMMARY REPORT OF CLAIMS SENT\r\n", 0), 0u);
    EXPECT_NE(text.find(" No Claims Passed the edits...\r\n"), std::string::npos);

    // A closed summary gets nothing, in either form.
    CSummaryFile closed;
    // This summary is never opened. Its siteId must still be reset, although nothing is written.
    closed.siteId = 4;
    // The entry gives the report something to write, so the unchanged file below is not just the
    // result of an empty report.
    report.AddEntry(MakeEntry("A1", "P", "T", 3, "111", nullptr));
    report.WriteToSummary(closed, insurances_, files_, true);
    EXPECT_EQ(closed.siteId, -1);
    EXPECT_EQ(Read(SummaryName()), text);
}

// Paper is decided before the payer id: A2 has payer id 62310 and still shows PAPER:AETNA. A4 with
// the same id shows LOVELACE, while A5, whose id has a trailing blank, keeps its payer name.
// Six-digit and eight-digit dates give the same period, as A1 and A4 show, and a missing end date
// leaves the start date alone.
TEST_F(SummaryReportTest, AddClaimFillsTheEntry) {
    using I = CSummaryFileInfo;
    struct Case {
        ClaimSpec claim;
        CInsuranceFile* file;
        const char* carrierColumn;
        const char* dates;
        const char* electronicId;
        const char* fileName;
    } cases[] = {
        {{"A1", "DOE", "JANE", "Q", "080101", "081501", "P1", "T1", "111", "MEDICARE", "00454", 3,
          3, 1},
         &electronic_,
         "MEDICARE",
         "08/01-08/15/01",
         "U00012",
         "MEDICARE A"},
        // Paper by the claim's carrier class or by its carrier file id.
        {{"A2", "DOE", "JANE", "", "080101", "", "P1", "T1", "111", "AETNA", "62310", CARR_PAPER, 3,
          2},
         &paper_,
         "PAPER:AETNA",
         "08/01/01",
         "",
         "PAPER"},
        {{"A3", "DOE", "JANE", "", "080101", "", "P1", "T1", "111", "AETNA", "", 3, CARR_PAPER, 3},
         &paper_,
         "PAPER:AETNA",
         "08/01/01",
         "",
         "PAPER"},
        // The LOVELACE payer id, exactly.
        {{"A4", "DOE", "JANE", "", "20010801", "20010815", "P1", "T1", "111", "LOVELACE HP",
          "62310", 21, 3, 4},
         nullptr,
         "LOVELACE",
         "08/01-08/15/01",
         "",
         ""},
        {{"A5", "DOE", "JANE", "", "", "", "P1", "T1", "111", "OTHER", "62310 ", 21, 3, 5},
         // An empty period is "-", which the slashed form then pads.
         nullptr,
         "OTHER",
         "- /  /  ",
         "",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.claim.account);
        CSummaryReport report;
        report.SetSubmitterId("SUB");
        // Each case has its own claim number, so texts appended in one round do not pile up on the
        // next.
        EditMessageMap().AppendText(c.claim.claimNumber, "ERROR:1 m");
        report.AddClaim(*MakeClaim(c.claim), 250, c.file, 0);
        ASSERT_EQ(report.GetSize(), 1u);
        const CSummaryFileInfo& e = report.GetAt(0);
        EXPECT_EQ(e.texts[I::kCarrierColumn], c.carrierColumn);
        EXPECT_EQ(e.texts[I::kStatementPeriod], c.dates);
        EXPECT_EQ(e.texts[I::kElectronicFileId], c.electronicId);
        EXPECT_EQ(e.owned[I::kCarrierFileName], c.fileName);
        // The blank before the middle name stays when there is none, so the name then ends in a
        // blank.
        EXPECT_EQ(e.texts[I::kPatientName], std::string("DOE, JANE ") + c.claim.middle);
        EXPECT_EQ(e.texts[I::kAccount], c.claim.account);
        EXPECT_EQ(e.owned[I::kSubmitterId], "SUB");
        // The destination comes from insurance_file_id and not from the carrier class: A2 has
        // class CARR_PAPER but destination 3.
        EXPECT_EQ(e.destinationCarrier, c.claim.insuranceFileId);
        EXPECT_EQ(e.carrierFile, c.file);
        EXPECT_EQ(e.charges, 250);
        EXPECT_EQ(e.siteId, -1);
        // Stops the test before the pointer is followed below.
        ASSERT_NE(e.messageText, nullptr);
        EXPECT_EQ(*e.messageText, "ERROR:1 m");
        // The address is compared as well as the text: the entry must refer to the map's own
        // string and not to a copy.
        EXPECT_EQ(e.messageText, &EditMessageMap().GetText(c.claim.claimNumber));
    }
}

// Both entries are for claim 6 and so share one message. Clear may drop the entries but must not
// touch the text, which belongs to the map.
TEST_F(SummaryReportTest, ClearLeavesTheMessagesInTheMap) {
    CSummaryReport report;
    EditMessageMap().AppendText(6, "WARN :9 w");
    ClaimSpec spec{"A1", "DOE", "JANE", "", "", "", "P", "T", "111", "X", "", 3, 3, 6};
    // The last argument ends up in the entry's failed flag, as the two different values show.
    report.AddClaim(*MakeClaim(spec), 0, nullptr, 1);
    report.AddClaim(*MakeClaim(spec), 0, nullptr, 0);
    EXPECT_EQ(report.GetAt(0).failed, 1);
    EXPECT_EQ(report.GetAt(1).failed, 0);
    report.Clear();
    EXPECT_EQ(report.GetSize(), 0u);
    EXPECT_EQ(EditMessageMap().GetText(6), "WARN :9 w");
}

} // namespace
} // namespace corvix
