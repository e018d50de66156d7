#include "claims/output/summary_file.h"

#include "claims/output/summary_report.h"
#include "claims/shell/report_writes.h"
#include "claims/shell/run_messages.h"
#include "platform/text/text.h"
#include "summary_fixture.h"

namespace corvix {
namespace {

using testing::ClaimSpec;
using testing::MakeClaim;
using testing::SummaryFixture;
namespace fs = platform::fs;

// The claims of the readable summary: a batch of three (a passing claim, a
// failed one and a LOVELACE one) and a paper claim in a batch of its own.
const ClaimSpec kClaims[] = {
    {"ACCT-A", "DOE", "JANE", "Q", "080101", "081501", "PROV1", "TAX1", "111",
     "MEDICARE PART A INTERMEDIARY", "00454", 3, 3, 0},
    {"ACCT-B", "SMITH", "JOHN", "", "080101", "081501", "PROV1", "TAX1", "111",
     "MEDICARE PART A INTERMEDIARY", "00454", 3, 3, 0},
    {"ACCT-C", "ROE", "RICHARD", "", "080201", "", "PROV1", "TAX1", "111", "LOVELACE HEALTH PLAN",
     "62310", 21, 3, 0},
    {"ACCT-D-0123456789XYZ", "LONGNAME-ABCDEFGHIJKL", "X", "", "080101", "081501", "PROV1", "TAX1",
     "131", "AETNA LIFE INSURANCE", "", CARR_PAPER, CARR_PAPER, 0},
};

// Written out by hand from the layout.
const char* const kReadableSummary =
    "*******************************************************************************\r\n"
    "*************| PELLORA CLAIMS CLAIM PROCESSOR PROCESSING RUN |******* UB92 NSF\r\n"
    "*******************************************************************************\r\n"
    "*\r\n"
    "* User ID:       ABC123\r\n"
    "* Version:       2.XX-TST-W32\r\n"
    "* Version Date:  01/01/90 0:01 am\r\n"
    "* Process Date:  Sat Sep  1,2001 01:01 AM \r\n"
    "* File:          claims\\bills.nsf\r\n"
    "*\r\n"
    "*******************************************************************************\r\n"
    "*                 Original submitter ID: SUBMITTER-0123456789                 *\r\n"
    "*******************************************************************************\r\n"
    "\r\n"
    "\r\n"
    "\r\n"
    "\r\n"
    "\r\n"
    "\r\n"
    "--------------------------- EDITOR ERRORS --------------------------------\r\n"
    "PRE LINE 1\r\n"
    "PRE LINE 2\r\n"
    "GCE LINE 1\r\n"
    "--------------------------- PROCESS ERRORS -------------------------------\r\n"
    "ERR LINE 1\r\n"
    "\r\n"
    "\r\n"
    "------------------------- PROCESS SUMMARY ------------------------------\r\n"
    "UB92 REPORT\r\n"
    "\r\n"
    "* File processed: claims\\bills.nsf on 09012001 \r\n"
    "\r\n"
    "\r\n"
    "-------------------------------------------------------------------------------+\r\n"
    " PATIENT ACCT       |    PATIENT NAME    |CARRIER NAME |  SRVC DATES  | CHARGES|\r\n"
    "--------------------+--------------------+-------------+--------------+--------+\r\n"
    "ACCT-A              |DOE, JANE Q         |MEDICARE PART|08/01-08/15/01|  123.45|\r\n"
    "ACCT-B              |SMITH, JOHN         |MEDICARE PART|08/01-08/15/01|**ERROR*|\r\n"
    "ACCT-C              |ROE, RICHARD        |LOVELACE     |08/02/01      |    5.00|\r\n"
    "Batch Type:111 Provider#:PROV1 Tax id#:TAX1  Claims processed:3\r\n"
    "\r\n"
    "-----------------------------------------------------------------------------\r\n"
    "ACCT-D-0123456789XYZ|LONGNAME-ABCDEFGHIJK|PAPER:AETNA L|08/01-08/15/01| 1000.00|\r\n"
    "Batch Type:all Provider#:PROV1 Tax id#:TAX1  Claims processed:1\r\n"
    "\r\n"
    "-----------------------------------------------------------------------------\r\n"
    "\r\n"
    "\r\n"
    "CHARGES SUMMARY REPORT OF CLAIMS SENT\r\n"
    "\r\n"
    " CLAIMS   CARRIER NAME                           CHARGES\r\n"
    " ------   ------------------------------------   ------------\r\n"
    "    2    MEDICARE PART A                       $      128.45\r\n"
    "    1    PAPER CLAIMS                          $     1000.00 (paper)\r\n"
    " ------   ------------------------------------   ------------\r\n"
    "    3    GRAND TOTALS                          $     1128.45\r\n"
    "\r\n"
    "Your office must print and mail those marked '(paper)' above.\r\n"
    "\r\n"
    "\r\n"
    "+-----------------------------------------------------------------------+\r\n"
    "|         SUMMARY             |    BILLED   |    ERRORED  |    TOTAL    |\r\n"
    "|-----------------------------+-------------+-------------+-------------|\r\n"
    "|       Total number of claims|            3|            3|            6|\r\n"
    "|Total number of service lines|            6|            5|           11|\r\n"
    "|                Total charges|$     1128.45|$      141.55|$     1270.00|\r\n"
    "+-----------------------------------------------------------------------+\r\n"
    "\r\n";

class SummaryFileTest : public SummaryFixture {
protected:
    // The input "bills.nsf" with its three process error reports and
    // Corvlink.ini, and a report of the four claims.
    void PrepareInput(CSummaryReport& report) {
        SetCurrentInputFile("bills", ".nsf");
        Put("BILLS.PRE", "PRE LINE 1\r\nPRE LINE 2\r\n");
        Put("BILLS.GCE", "GCE LINE 1\r\n");
        Put("BILLS.ERR", "ERR LINE 1\r\n");
        Put("Corvlink.ini", "[Settings]\r\nUserID=abc123\r\nPassword=x\r\n");
        FillInsurances();
        report.SetSubmitterId("SUBMITTER-0123456789XYZ");
        const int32_t charges[] = {12345, 0, 500, 100000};
        const int failed[] = {0, 1, 0, 0};
        CInsuranceFile* files[] = {&electronic_, &electronic_, &electronic_, &paper_};
        for (size_t i = 0; i < 4; ++i)
            report.AddClaim(*MakeClaim(kClaims[i]), charges[i], files[i], failed[i]);
    }
};

TEST_F(SummaryFileTest, ReadableSummaryOfARegressionRun) {
    Shell().testMode = true;
    // A valid counters file, which a regression run reads and leaves alone.
    RunCounters counters;
    counters.passedSinceSend = 7;
    counters.lastSendDate = counters.grandDate = "08/01/2001";
    counters.lastSendTime = counters.grandTime = "10:00:0";
    ASSERT_TRUE(SaveRunCounters(counters));
    const std::string countersBefore = Read("corvixc.opt");

    CSummaryReport report;
    PrepareInput(report);
    WriteUb92Summary(report, insurances_, files_);

    EXPECT_EQ(Read(SummaryName()), kReadableSummary);
    EXPECT_EQ(Read("claims/cvx/VUZIDIZA.SUM"), kReadableSummary);
    EXPECT_EQ(Read("corvixc.opt"), countersBefore);
    EXPECT_EQ(report.GetSize(), 0u);
    for (const char* copied : {"BILLS.PRE", "BILLS.GCE", "BILLS.ERR"})
        EXPECT_FALSE(Has(copied)) << copied;
    EXPECT_TRUE(prompter_.History().empty());

    // A second input of the same run is appended after the first.
    SetCurrentInputFile("more", ".nsf");
    WriteUb92Summary(report, insurances_, files_);
    std::string both = Read(SummaryName());
    ASSERT_GT(both.size(), std::string(kReadableSummary).size());
    EXPECT_EQ(both.substr(0, std::string(kReadableSummary).size()), kReadableSummary);
    EXPECT_NE(both.find("* File:          claims\\more.nsf\r\n"), std::string::npos);
    EXPECT_EQ(Read("claims/cvx/VUZIDIZA.SUM"), both);
}

// The fixed-name copy is the summary read as text and written as text,
// whatever the summary already held: line feeds without a CR get one, a
// 0x1A followed only by a trailer ends the text, a 0x1A among text stays,
// and lone CRs and CRs before a CR LF stay as they are.
TEST_F(SummaryFileTest, FixedNameCopyIsTheSummaryAsText) {
    Shell().testMode = true;
    struct Case {
        std::string before; // the summary's bytes before the run appends
        std::string copied; // what the copy shows of them
    } cases[] = {
        {"OLD\r\nLINES\r\n", "OLD\r\nLINES\r\n"},
        {"CR\rALONE\r\r\nEND\r\n", "CR\rALONE\r\r\nEND\r\n"},
        {"LF\nALONE\r\n", "LF\r\nALONE\r\n"},
        {"\nFIRST\r\n", "\r\nFIRST\r\n"},
        {"MARK\x1A INSIDE\r\n", "MARK\x1A INSIDE\r\n"},
    };
    for (const Case& c : cases) {
        Put(SummaryName(), c.before);
        CSummaryReport report;
        PrepareInput(report);
        WriteUb92Summary(report, insurances_, files_);
        const std::string summary = Read(SummaryName());
        ASSERT_EQ(summary.substr(0, c.before.size()), c.before);
        EXPECT_EQ(Read("claims/cvx/VUZIDIZA.SUM"), c.copied + summary.substr(c.before.size()))
            << c.before;
    }
    // An end mark and its trailer at the end of the summary end the copy.
    Put(SummaryName(), "");
    CSummaryReport report;
    PrepareInput(report);
    WriteUb92Summary(report, insurances_, files_);
    const std::string written = Read("claims/cvx/VUZIDIZA.SUM");
    Put(SummaryName(), written + "\x1A\r\n\x1A");
    CSummaryFile summary;
    ASSERT_EQ(summary.Open("a"), 1);
    summary.CopyToFixedName();
    EXPECT_EQ(Read("claims/cvx/VUZIDIZA.SUM"), written);
}

// A run keeps the fixed-name copy in step with the summary: after each input
// file the copy is the summary as text, whether the run only appended to
// both, another program wrote the summary in between (an appended line with
// a bare line feed, the summary replaced by one of its own length), or the
// copy itself was changed or removed.
TEST_F(SummaryFileTest, FixedNameCopyKeptInStepFollowsTheSummary) {
    Shell().testMode = true;
    const std::string copyName = "claims/cvx/VUZIDIZA.SUM";
    const std::string first = kReadableSummary;
    FixedSummaryCopy inStep;
    Put(SummaryName(), "OLD\r\n");
    // One input file's summary, appended to the summary and to its copy.
    auto appendInput = [&] {
        CSummaryReport report;
        PrepareInput(report);
        WriteUb92Summary(report, insurances_, files_, &inStep);
    };

    appendInput();
    ASSERT_EQ(Read(SummaryName()), "OLD\r\n" + first);
    EXPECT_EQ(Read(copyName), "OLD\r\n" + first);
    EXPECT_TRUE(inStep.inStep);
    EXPECT_EQ(inStep.copied, static_cast<int64_t>(5 + first.size()));

    // Only appended to: the copy takes the new block after what it held.
    appendInput();
    ASSERT_EQ(Read(SummaryName()), "OLD\r\n" + first + first);
    EXPECT_EQ(Read(copyName), "OLD\r\n" + first + first);
    EXPECT_TRUE(inStep.inStep);

    // Another program appends a line ending in a bare line feed: the copy
    // shows it with a CR, as the text reading gives it.
    Put(SummaryName(), "OLD\r\n" + first + first + "TRANSLATOR\n");
    appendInput();
    EXPECT_EQ(Read(copyName), "OLD\r\n" + first + first + "TRANSLATOR\r\n" + first);
    EXPECT_FALSE(inStep.inStep);

    // The next copy is a whole one again, and in step once more.
    Put(SummaryName(), "NEW\r\n");
    appendInput();
    EXPECT_EQ(Read(copyName), "NEW\r\n" + first);
    EXPECT_TRUE(inStep.inStep);

    // The summary replaced by another of its own length: a new file, whose
    // bytes the copy must show, not the ones it held.
    const std::string replaced = "BBB\r\n" + std::string(first.size(), 'x');
    Put("claims/cvx/REPLACED.TMP", replaced);
    ASSERT_TRUE(fs::RenameReplace(Path("claims/cvx/REPLACED.TMP"), Path(SummaryName())));
    appendInput();
    EXPECT_EQ(Read(copyName), replaced + first);

    // The copy cut short by someone else: made whole again, not extended.
    Put(copyName, "CUT");
    appendInput();
    EXPECT_EQ(Read(copyName), replaced + first + first);
    // And removed: made again.
    fs::RemoveFile(Path(copyName));
    appendInput();
    EXPECT_EQ(Read(copyName), replaced + first + first + first);
    EXPECT_EQ(Read(copyName), Read(SummaryName()));
}

// The edit reports are copied into the summary in pieces: a report of
// several pieces arrives whole and in order; a write that fails ends the
// copy there, noted, with no later piece after the gap.
TEST_F(SummaryFileTest, LongEditReportsArriveWholeAndACutCopyStops) {
    Shell().testMode = true;
    // Some 200 KB of 16-byte lines, begun one byte off their rhythm.
    std::string gce = "X";
    for (int i = 0; i < 3 * 4096 + 77; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "G%07d ABCDE\r\n", i);
        gce += line;
    }
    CSummaryReport report;
    PrepareInput(report);
    Put("BILLS.GCE", gce);
    WriteUb92Summary(report, insurances_, files_);
    const std::string summary = Read(SummaryName());
    const std::string before = "PRE LINE 1\r\nPRE LINE 2\r\n";
    const size_t at = summary.find(before + gce + "--------------------------- PROCESS ERRORS");
    EXPECT_NE(at, std::string::npos);
    EXPECT_FALSE(TheReportWriteFailures().Any());

    // The summary refuses the write of the report's second piece (the
    // first write is the PRE report's, the second the first GCE piece).
    fs::RemoveFile(Path(SummaryName()));
    CSummaryReport again;
    PrepareInput(again);
    Put("BILLS.GCE", gce);
    int writes = 0;
    bool copying = false;
    fs::SetFaultHook([&](fs::Op op, const std::string& path) {
        if (op != fs::Op::Write || path.find("UB090101.SUM") == std::string::npos) return 0;
        if (!copying) return 0;
        return ++writes == 3 ? ENOSPC : 0;
    });
    {
        CSummaryFile summary;
        ASSERT_EQ(summary.Open("a"), 1);
        copying = true;
        summary.CopyEditReports();
        copying = false;
        summary.Close();
    }
    fs::SetFaultHook(nullptr);
    const std::string cut = Read(SummaryName());
    // The PRE report, the first piece of the GCE report, and nothing after.
    EXPECT_EQ(cut.find("PRE LINE 1"), 0u);
    const size_t gceAt = cut.find("XG0000000");
    ASSERT_NE(gceAt, std::string::npos);
    EXPECT_EQ(cut.substr(gceAt), gce.substr(0, cut.size() - gceAt));
    EXPECT_LT(cut.size() - gceAt, gce.size());
    EXPECT_EQ(cut.find("G0012000"), std::string::npos);
    EXPECT_TRUE(TheReportWriteFailures().Any());
}

TEST_F(SummaryFileTest, MachineReadableSummaryHoldsOnlyRecords) {
    Shell().keepSummaryTexts = true;
    SetSummaryRecordClock(std::make_shared<platform::clock::FixedClock>(2026, 12, 14, 9, 30));
    CSummaryReport report;
    SetCurrentInputFile("bills", ".nsf");
    Put("BILLS.PRE", "PRE LINE 1\r\n");
    Put("BILLS.GCE", "GCE LINE 1\r\n");
    Put("BILLS.ERR", "ERR LINE 1\r\n");
    report.SetSubmitterId("SUB1");

    auto accepted = MakeClaim(kClaims[0]);
    accepted->claim_number = 3;
    accepted->insured_last_name[0].Assign("DOE");
    accepted->insured_first_name[0].Assign("JOHN");
    accepted->insured_middle_name[0].Assign("R");
    accepted->cert_ssn_hic_id[0].Assign("123456789A");
    report.AddClaim(*accepted, 9007199254740993, &electronic_, 0); // beyond a double's cents
    auto rejected = MakeClaim(kClaims[1]);
    rejected->claim_number = 4;
    rejected->attending_last_name.Assign("WELBY");
    rejected->attending_first_name.Assign("MARCUS");
    rejected->attending_middle_name.Assign("T");
    EditMessageMap().AppendText(4, "ERROR:42 Bad \"code\"");
    report.AddClaim(*rejected, 7, nullptr, 1);
    WriteUb92Summary(report, insurances_, files_);

    // Counted field by field: 38 fields, only field 31 quoted, the date from
    // the machine's clock while the run's clock says 2001.
    const std::string expected =
        "O,U,A,12/14/2026,,,DOE,JANE,Q,ACCT-A,DOE,JOHN,R,123456789A,111,MEDICARE A,MEDICARE A,"
        "080101,081501,90071992547409.93,,,,PROV1,,,,,,,,,,,,,SUB1,\r\n"
        "O,U,R,12/14/2026,,,SMITH,JOHN,,ACCT-B,,,,,111,,,080101,081501,0.07,WELBY,MARCUS,T,"
        "PROV1,,,,,,,\"ERROR:42 Bad \"code\"\",,,,,,SUB1,\r\n";
    EXPECT_EQ(Read(SummaryName()), expected);
    EXPECT_EQ(Read("claims/cvx/VUZIDIZA.SUM"), expected);
    // The map now holds the quoted text.
    EXPECT_EQ(EditMessageMap().GetText(4), "\"ERROR:42 Bad \"code\"\"");
    EXPECT_EQ(EditMessageMap().GetText(3), "");
    // The reports belong to the readable summary only.
    EXPECT_EQ(Read("BILLS.PRE"), "PRE LINE 1\r\n");
    EXPECT_EQ(Read("BILLS.GCE"), "GCE LINE 1\r\n");
    EXPECT_EQ(Read("BILLS.ERR"), "ERR LINE 1\r\n");
}

TEST_F(SummaryFileTest, NoWrittenClaimsAndTheCountersBlock) {
    // Outside a regression run: paper policy PAPER, a print-image input
    // without a submitter, no claim written anywhere.
    options_.InputFileFormat = 0;
    options_.PaperVsNotify = kPaperPaper;
    std::vector<InsuranceStruct> records(1);
    records[0].insuranceName = "BLUE CROSS";
    insurances_.Build(records);
    insurances_.GetAt(0)->AddProcessedClaim(2, 3, 7000, 0);
    RunCounters counters;
    counters.passedSinceSend = 7;
    counters.failedSinceSend = 2;
    counters.grandPassed = 100;
    counters.grandFailed = 11;
    counters.lastSendDate = "08/01/2001";
    counters.lastSendTime = "10:00:0";
    counters.grandDate = "01/02/2000";
    counters.grandTime = "9:05:3";
    ASSERT_TRUE(SaveRunCounters(counters));
    fs::RemoveFile(Path("Corvlink.ini"));

    SetCurrentInputFile("FORMS", ".txt");
    CSummaryReport report;
    WriteUb92Summary(report, insurances_, files_);
    const std::string summary = Read(SummaryName());

    EXPECT_NE(summary.find("PROCESSING RUN |******* UB92 FORM\r\n"), std::string::npos);
    EXPECT_NE(summary.find("* User ID:       Not available\r\n"), std::string::npos);
    EXPECT_NE(summary.find("* Version:       3.04-0067-UB-WIN\r\n"), std::string::npos);
    // The whole claims directory, lower case, outside a regression run.
    const std::string directory = platform::text::LowerAscii(Path("claims"));
    EXPECT_NE(summary.find("* File:          " + directory + "\\FORMS.txt\r\n"), std::string::npos);
    EXPECT_NE(summary.find("* File processed: " + directory + "\\forms.txt on 09012001 \r\n"),
              std::string::npos);
    EXPECT_EQ(summary.find("Original submitter ID"), std::string::npos);
    EXPECT_EQ(summary.find("PROCESS ERRORS"), std::string::npos);
    EXPECT_EQ(summary.find("Batch Type:"), std::string::npos);

    const std::string tail =
        "--------------------+--------------------+-------------+--------------+--------+\r\n"
        "\r\n"
        "\r\n"
        "CHARGES SUMMARY REPORT OF CLAIMS SENT\r\n"
        "\r\n"
        " CLAIMS   CARRIER NAME                           CHARGES\r\n"
        " ------   ------------------------------------   ------------\r\n"
        " No Claims Passed the edits...\r\n"
        " ------   ------------------------------------   ------------\r\n"
        "    0    GRAND TOTALS                          $        0.00\r\n"
        "\r\n"
        "Corvix sent those marked '(paper)' above as paper claims.\r\n"
        "\r\n"
        "\r\n"
        "+-----------------------------------------------------------------------+\r\n"
        "|         SUMMARY             |    BILLED   |    ERRORED  |    TOTAL    |\r\n"
        "|-----------------------------+-------------+-------------+-------------|\r\n"
        "|       Total number of claims|            0|            2|            2|\r\n"
        "|Total number of service lines|            0|            3|            3|\r\n"
        "|                Total charges|$        0.00|$       70.00|$       70.00|\r\n"
        "+-----------------------------------------------------------------------+\r\n"
        "\r\n"
        "\r\n"
        "\r\n"
        "--- SUMMARY OF CLAIMS PROCESSED BY YOUR PELLORA CLAIMS CLAIM PROCESSOR ----\r\n"
        "  Note: these totals only reflect the number of claims processed in your office\r\n"
        "  whether sent or not. Read the downloaded insurance reports for acceptance and\r\n"
        "  rejection information of the claims actually sent.\r\n"
        "Last time claims were sent to Pellora Claims: 08/01/2001 at 10:00:0\r\n"
        "Total claims processed since then:          9\r\n"
        "Total claims passed since then:             7\r\n"
        "Total claims failed since then:             2\r\n"
        "\r\n"
        "Grand totals as of:                   01/02/2000 at 9:05:3\r\n"
        "Total claims processed since then:        111\r\n"
        "Total claims passed since then:           100\r\n"
        "Total claims failed since then:            11\r\n"
        "\r\n"
        "\r\n"
        "\r\n"
        "\r\n";
    ASSERT_GE(summary.size(), tail.size());
    EXPECT_EQ(summary.substr(summary.size() - tail.size()), tail);
}

TEST_F(SummaryFileTest, OpenFailuresWriteNothingAndGoOn) {
    CSummaryReport report;
    PrepareInput(report);
    fs::SetFaultHook([](fs::Op op, const std::string& path) {
        return op == fs::Op::Open && path.find("UB090101.SUM") != std::string::npos ? ENOSPC : 0;
    });
    WriteUb92Summary(report, insurances_, files_);
    fs::SetFaultHook(nullptr);
    EXPECT_FALSE(Has(SummaryName()));
    ASSERT_EQ(prompter_.History().size(), 1u);
    EXPECT_EQ(prompter_.History()[0].text,
              "Could not open summary file <" + Shell().archiveDir + "ub090101.sum>.");
    // Nothing was copied, so nothing was deleted.
    EXPECT_TRUE(Has("BILLS.GCE"));

    // The fixed-name copy cannot be made: the day's summary is still
    // written.
    fs::SetFaultHook([](fs::Op op, const std::string& path) {
        return op == fs::Op::Open && path.find("VUZIDIZA") != std::string::npos ? EIO : 0;
    });
    Shell().testMode = true;
    WriteUb92Summary(report, insurances_, files_);
    fs::SetFaultHook(nullptr);
    EXPECT_FALSE(Has("claims/cvx/VUZIDIZA.SUM"));
    EXPECT_NE(Read(SummaryName()).find("EDITOR ERRORS"), std::string::npos);
}

TEST_F(SummaryFileTest, DayStartAndRemoval) {
    // The run resets the day's summary by creating it empty; a run without
    // inputs deletes it.
    CSummaryFile summary;
    ASSERT_TRUE(summary.Open("w"));
    EXPECT_EQ(summary.FileName(), "ub090101.sum");
    EXPECT_EQ(summary.Close(), 1);
    EXPECT_EQ(summary.Close(), 1);
    EXPECT_EQ(Read(SummaryName()), "");
    RemoveSummaryFile();
    EXPECT_FALSE(Has(SummaryName()));
    RemoveSummaryFile();

    // Writers on a closed summary write nothing; the editor-errors head
    // opens the day's summary for itself.
    summary.WriteClaimLine("A", "B", "C", "D", 100, false);
    summary.WriteBatchLine("111", "P", "T", 1);
    EXPECT_FALSE(Has(SummaryName()));
    summary.WriteEditorErrorsHeader(" ");
    EXPECT_FALSE(summary.IsOpen());
    EXPECT_EQ(Read(SummaryName()), "\r\n\r\n\r\n\r\n--------------------------- EDITOR ERRORS "
                                   "--------------------------------\r\n");
}

// The claim line's columns: each text cut to its width or padded with
// blanks, up to a NUL; the charges right-aligned, "*" when too wide.
TEST_F(SummaryFileTest, ClaimLineColumns) {
    struct Case {
        std::string account, name, carrier, dates;
        int64_t charges;
        bool failed;
        const char* line;
    };
    const Case cases[] = {
        {"", "", "", "", 0, false,
         "                    |                    |             |              |    0.00|\r\n"},
        {"A", "B", "C", "D", 5, true,
         "A                   |B                   |C            |D             |**ERROR*|\r\n"},
        {"ACCT-0123456789ABCDEFG", "NAME-0123456789ABCDEFG", "CARRIER-0123456789",
         "08/01-08/15/2001", 12345678, false,
         "ACCT-0123456789ABCDE|NAME-0123456789ABCDE|CARRIER-01234|08/01-08/15/20|********|\r\n"},
        {std::string("AB\0CD", 5), std::string("\0X", 2), "MEDICARE", "08/02/01", -250, false,
         "AB                  |                    |MEDICARE     |08/02/01      |   -2.50|\r\n"},
        {"ACCT", "DOE, JANE", "PAPER:AETNA L", "08/01-08/15/01", 9999999, false,
         "ACCT                |DOE, JANE           |PAPER:AETNA L|08/01-08/15/01|99999.99|\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CSummaryFile summary;
        ASSERT_TRUE(summary.Open("w"));
        summary.WriteClaimLine(c.account, c.name, c.carrier, c.dates, c.charges, c.failed);
        summary.Close();
        EXPECT_EQ(Read(SummaryName()), c.line);
    }
}

TEST(SummaryTexts, ProcessDate) {
    struct Case {
        int year, month, day, hour, minute;
        const char* expected;
    } cases[] = {
        {2001, 9, 1, 1, 1, "Sat Sep  1,2001 01:01 AM "},
        {2006, 2, 22, 12, 30, "Wed Feb 22,2006 12:30 PM "},
        {2006, 2, 22, 0, 15, "Wed Feb 22,2006 12:15 AM "},
        {2024, 2, 29, 23, 59, "Thu Feb 29,2024 11:59 PM "},
        {2000, 1, 10, 11, 59, "Mon Jan 10,2000 11:59 AM "},
        {1999, 12, 31, 13, 0, "Fri Dec 31,1999 01:00 PM "},
    };
    for (const auto& c : cases) {
        platform::clock::LocalTime t;
        t.year = c.year;
        t.month = c.month;
        t.day = c.day;
        t.hour = c.hour;
        t.minute = c.minute;
        t.weekday = 1; // the regression clock's fixed weekday is not used
        EXPECT_EQ(CSummaryFile::FormatProcessDate(t), c.expected);
    }
}

TEST_F(SummaryFixture, ClaimsDirectoryAsShown) {
    struct Case {
        bool testMode;
        const char* directory;
        const char* expected;
    } cases[] = {
        {false, "/Practice/Claims/", "/practice/claims"}, {false, "C:\\CLAIMS\\", "c:\\claims"},
        {false, "/practice/claims", "/practice/claims"},  {true, "/Practice/Claims/", "claims"},
        {true, "C:\\Corvix\\CLAIMS.DIR\\", "claims"},     {true, "/data/claims.d", "claims"},
    };
    for (const auto& c : cases) {
        Shell().testMode = c.testMode;
        std::string out = "old";
        CSummaryFile::FormatClaimsDirectory(out, c.directory);
        EXPECT_EQ(out, c.expected) << c.directory;
    }
}

} // namespace
} // namespace corvix
