#include "claims/shell/run_messages.h"

#include <unistd.h>

#include <functional>
#include <map>
#include <optional>
#include <set>

#include "claims/shell/brief_error_file.h"
#include "claims/shell/date_texts.h"
#include "claims/shell/dbfile.h"
#include "claims/shell/error_message.h"
#include "claims/shell/report_writes.h"
#include "platform/text/text.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

using testsupport::claims::ShellFixture;
namespace fs = platform::fs;

// The claim both edit-message tests report on.
EditClaimFields SampleClaim() {
    EditClaimFields claim;
    claim.patientAccount = "A100";
    claim.patientLastName = "DOE";
    claim.patientFirstName = "JANE";
    claim.patientMiddleInitial = "Q";
    claim.statementFrom = "090101";
    claim.statementTo = "090301";
    claim.claimNumber = 4;
    return claim;
}

TEST_F(ShellFixture, LogRunMessagePrefixesAndCountsEvenWhenClosed) {
    LogRunMessage("closed", kMsgUb92);
    EXPECT_EQ(LogCounters().ub92, 1);
    ASSERT_TRUE(TheProcessLog().Open("w"));
    LogRunMessage("a", kMsgUb92);
    LogRunMessage("b", kMsgHcfa);
    LogRunMessage("c", kMsgComm);
    LogRunMessage("d", kMsgComm2);
    LogRunMessage("ignored", 2);
    TheProcessLog().Close();
    EXPECT_EQ(Read("corvix.out"), "UB92: a\r\nHCFA: b\r\nCOMM: c\r\nCOMM: d\r\n");
    EXPECT_EQ(LogCounters().ub92, 2);
    EXPECT_EQ(LogCounters().hcfa, 1);
    EXPECT_EQ(LogCounters().comm4096, 1);
    EXPECT_EQ(LogCounters().comm8192, 1);
}

TEST_F(ShellFixture, LogSetupErrorWrapsAt78IntoBothFiles) {
    std::string noBlanks(200, 'x');
    LogSetupError(noBlanks, 1);
    std::string expected = "  " + std::string(78, 'x') + "\r\n  " + std::string(78, 'x') +
                           "\r\n   " + std::string(44, 'x') + "\r\n";
    EXPECT_EQ(Read("options.err"), expected);
    EXPECT_EQ(Read("corvix.out"), expected);
    EXPECT_EQ(LogCounters().errorPreProc, 1);
    EXPECT_FALSE(TheProcessLog().IsOpen());

    // Wrapped at the last blank at or before column 78; the blank goes.
    std::string words = std::string(70, 'a') + " " + std::string(20, 'b') + " end";
    ASSERT_TRUE(TheProcessLog().Open("w"));
    LogSetupError(words, 0);
    EXPECT_FALSE(TheProcessLog().IsOpen()); // closed even though it was open
    EXPECT_EQ(Read("corvix.out"),
              "  " + std::string(70, 'a') + "\r\n   " + std::string(20, 'b') + " end\r\n");
    EXPECT_EQ(LogCounters().errorPreProc, 1);
}

TEST_F(ShellFixture, ElectronicFileIds) {
    // A first run creates unique.dat with 0; the next call reads 0 and
    // stores 1.
    EXPECT_EQ(NextElectronicFileId("", 1, 1, false, false), "U00000");
    EXPECT_EQ(Read("UNIQUE.DAT"), "0");
    EXPECT_EQ(NextElectronicFileId("", 1, 16, false, false), "H00000");
    EXPECT_EQ(Read("UNIQUE.DAT"), "1");
    EXPECT_EQ(NextElectronicFileId("", 1, 1, false, false), "U00001");
    EXPECT_EQ(Read("UNIQUE.DAT"), "2");

    // The counter wraps from 99998 to 1, and a longer old text is cut.
    Put("UNIQUE.DAT", "99998\r\n      ");
    EXPECT_EQ(NextElectronicFileId("", 1, 16, false, false), "H99998");
    EXPECT_EQ(Read("UNIQUE.DAT"), "1");
    Put("UNIQUE.DAT", "-5");
    EXPECT_EQ(NextElectronicFileId("", 1, 1, false, false), "U-0005");
    EXPECT_EQ(Read("UNIQUE.DAT"), "1");

    // A regression run is always R99999 and leaves the counter alone.
    EXPECT_EQ(NextElectronicFileId("", 1, 1, true, false), "R99999");
    EXPECT_EQ(Read("UNIQUE.DAT"), "1");

    // The test counter and a sub-directory.
    std::filesystem::create_directories(Path("sub"));
    EXPECT_EQ(NextElectronicFileId("sub", 5, 1, false, true), "U00000");
    EXPECT_EQ(NextElectronicFileId("sub", 5, 1, false, true), "U00000");
    EXPECT_EQ(NextElectronicFileId("sub", 5, 1, false, true), "U00005");
    EXPECT_EQ(Read("sub/UNIQTEST.DAT"), "10");
}

TEST_F(ShellFixture, ACounterWithoutANumberIsReportedAndStartsAgainAtOne) {
    Put("unique.dat", "garbage");
    ASSERT_TRUE(TheProcessLog().Open("w"));
    EXPECT_EQ(NextElectronicFileId("", 1, 1, false, false), "U00001");
    EXPECT_EQ(Read("unique.dat"), "2");
    EXPECT_EQ(NextElectronicFileId("", 1, 1, false, false), "U00002");
    EXPECT_EQ(Read("unique.dat"), "3");
    TheProcessLog().Close();
    EXPECT_EQ(LogCounters().hcfa, 1);
    EXPECT_NE(Read("corvix.out")
                  .find("***ERROR: The file <" + Path("unique.dat") +
                        "> holds no electronic file id number."),
              std::string::npos)
        << Read("corvix.out");
}

TEST_F(ShellFixture, ElectronicFileIdWhenTheCounterCannotBeCreated) {
    // Nothing was stored, so no id is given: the next run could give the
    // same one again.
    struct Case {
        int kind;
        bool testFile;
        const char* file;
    } cases[] = {{16, false, "unique.dat"}, {1, false, "unique.dat"}, {1, true, "uniqTest.dat"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + std::string(" kind ") + std::to_string(c.kind));
        LogCounters().Reset();
        ASSERT_TRUE(TheProcessLog().Open("w"));
        fs::SetFaultHook([&c](fs::Op op, const std::string& path) {
            return op == fs::Op::Open && platform::text::EqualsNoCase(fs::BaseName(path), c.file)
                       ? EMFILE
                       : 0;
        });
        EXPECT_EQ(NextElectronicFileId("", 1, c.kind, false, c.testFile), "");
        fs::SetFaultHook(nullptr);
        TheProcessLog().Close();
        EXPECT_FALSE(Has(c.file));
        std::string path = dir_ + "/" + c.file;
        // The counter file that could not be made, named as the caller
        // names it.
        std::string created = path;
        EXPECT_EQ(Read("corvix.out"),
                  "HCFA: ***ERROR***  Can't open Unique ID Number, File Name:" + created +
                      ", Cause:Too many open files\r\n\r\n***ERROR: The file <" + path +
                      "> must be opened by another application. Close it and run Pellora Claims "
                      "Claim Processor "
                      "again.\r\n");
        EXPECT_EQ(LogCounters().hcfa, 2);
    }
    // The regression id needs no counter.
    fs::SetFaultHook([](fs::Op op, const std::string&) { return op == fs::Op::Open ? EMFILE : 0; });
    EXPECT_EQ(NextElectronicFileId("", 1, 1, true, false), "R99999");
    fs::SetFaultHook(nullptr);
}

TEST_F(ShellFixture, ReportEditMessageWritesEachRecordWhenAnotherFails) {
    SetCurrentInputFile("bills", ".txt");
    Shell().keepSummaryTexts = true;
    const EditClaimFields claim = SampleClaim();
    std::string dates;
    FormatDateRange(dates, "090101", "090301", true);
    char head[128];
    std::snprintf(head, sizeof head, "ERROR:U0109 Acct:%-16.16sName:%-17.17s Date Svc:%-14.14s\r\n",
                  "A100", "DOE, JANE Q", dates.c_str());
    const std::string report =
        std::string(head) +
        "      Invalid Insured ID in box 1a.\r\n      Data in error:[123]\r\n\r\n";
    std::string brief = FormatBriefErrorLine(109, "Invalid Insured ID in box 1a.", "A100", dates,
                                             "60 Line 1 on pg 1", 4);
    brief.replace(brief.size() - 1, 1, "\r\n");
    // The brief file's open is checked (logged and counted); the edit
    // report's is quiet.
    const std::string briefFailure = "HCFA: ***ERROR***  Can't open Brief Error File, File Name:" +
                                     JoinDirName(Shell().archiveDir, "bills.brf") +
                                     ", Cause:No space left on device\r\n\r\n";
    struct Case {
        const char* failing; // the extension whose open fails
        bool briefWritten;
        bool reportWritten;
        std::string log;
        int counted;
    } cases[] = {
        {".BRF", false, true, briefFailure, 1},
        {".GCE", true, false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        std::filesystem::remove(Path("claims/cvx/BILLS.BRF"));
        // Each case is a new input: the .gce kept open by the last one is
        // closed.
        CloseKeptProcessErrorFile();
        std::filesystem::remove(Path("BILLS.GCE"));
        EditMessageMap().RemoveAll();
        LogCounters().Reset();
        ASSERT_TRUE(TheProcessLog().Open("w"));
        const std::string failing = c.failing;
        fs::SetFaultHook([&failing](fs::Op op, const std::string& path) {
            return op == fs::Op::Open && path.size() > 4 && path.substr(path.size() - 4) == failing
                       ? ENOSPC
                       : 0;
        });
        KeptBriefErrorFile kept;
        ReportEditMessage(kept, 109, 1, "Invalid Insured ID in box 1a.", "60 Line 1 on pg 1", claim,
                          "123");
        fs::SetFaultHook(nullptr);
        TheProcessLog().Close();

        EXPECT_EQ(Read("claims/cvx/BILLS.BRF"), c.briefWritten ? brief : "");
        EXPECT_EQ(Has("claims/cvx/BILLS.BRF"), c.briefWritten);
        EXPECT_EQ(Read("BILLS.GCE"), c.reportWritten ? report : "");
        EXPECT_EQ(Has("BILLS.GCE"), c.reportWritten);
        EXPECT_EQ(Read("corvix.out"), c.log);
        EXPECT_EQ(LogCounters().hcfa, c.counted);
        // The summary text never depends on either file.
        EXPECT_EQ(EditMessageMap().GetText(4),
                  "ERROR:109 Invalid Insured ID in box 1a. Data in error: 123  ");
    }
}

TEST(StateTable, CodesAndAbbreviations) {
    struct Case {
        const char* code;
        int number;
    } cases[] = {{"NM", 33}, {"nm", 82}, {"ALL_STATES", 0}, {"00", 0},  {"AL", 1},
                 {"XX", 81}, {"YK", 80}, {"", 82},          {"NMX", 82}};
    for (const auto& c : cases)
        EXPECT_EQ(StateCodeFromAbbrev(c.code), c.number) << c.code;
    EXPECT_EQ(StateAbbrevFromCode(33), "NM");
    EXPECT_EQ(StateAbbrevFromCode(0), "00");
    EXPECT_EQ(StateAbbrevFromCode(81), "XX");
    EXPECT_EQ(StateAbbrevFromCode(82), "");
    EXPECT_EQ(StateAbbrevFromCode(-1), "");
    for (int i = 1; i < 82; ++i)
        EXPECT_EQ(StateCodeFromAbbrev(StateAbbrevFromCode(i)), i);
}

TEST_F(ShellFixture, SummaryNames) {
    EXPECT_EQ(GetSummaryFileName(), "");
    Shell().runType = kRunHcfa;
    EXPECT_EQ(GetSummaryFileName(), "090101.sum");
    Shell().runType = kRunUb92;
    EXPECT_EQ(GetSummaryFileName(), "ub090101.sum");
    EXPECT_EQ(GetNsfExtension(), ".nsf");
    EXPECT_EQ(GetSummaryExtension(), ".sum");
}

TEST(PersonNames, FormatWithFallback) {
    EXPECT_EQ(FormatPersonName("DOE", "JOHN", "Q", "fallback"), "DOE, JOHN Q");
    EXPECT_EQ(FormatPersonName("   ", "JOHN", "Q", "DOE JOHN"), "DOE JOHN");
    EditClaimFields claim;
    claim.patientLastName = "ROE";
    claim.patientFirstName = "ANN";
    claim.patientWholeName = "ROE ANN";
    EXPECT_EQ(FormatClaimPatientName(claim), "ROE, ANN ");
}

TEST(BriefErrorLine, FixedColumns) {
    // Written by hand from the column table.
    std::string line = FormatBriefErrorLine(12, "Invalid Insured ID in box 1a. It is not on file",
                                            "ACCT-77", "09/01-09/03/01", "50a Line 7 on pg 2", 3);
    EXPECT_EQ(line, " 0012 50a  7  2  Invalid Insured ID in box 1a. It i ACCT-77            "
                    "09/01-09/03/01    3\n");
    EXPECT_EQ(FormatBriefErrorLine(5, "m", "a", "d", "12", 0),
              " 0005 12         m                                  a                  d            "
              "     0\n");
    // A number wider than four digits shifts the columns, as it always did.
    EXPECT_EQ(FormatBriefErrorLine(12345, "m", "a", "d", "12", 0).substr(0, 7), " 12345 ");
}

TEST_F(ShellFixture, EditDataLinesWrapAt72) {
    SetCurrentInputFile("bills", ".txt");
    ASSERT_TRUE(OpenProcessErrorFile("w", ".gce"));
    WriteEditDataLines(std::string(100, 'd'), 1);
    WriteEditDataLines("abc", 0);
    WriteEditDataLines("[x]", 2);
    WriteEditDataLines(std::string(2000, 'y'), 1);
    CloseProcessErrorFile("");
    std::string expected = "      " + std::string(72, 'd') + "\r\n      " + std::string(28, 'd') +
                           "\r\n" + "      Data in error:[abc]\r\n" + "      Data involved:[x]\r\n";
    std::string rest = std::string(1199, 'y');
    while (rest.size() > 72) {
        expected += "      " + rest.substr(0, 72) + "\r\n";
        rest.erase(0, 72);
    }
    expected += "      " + rest + "\r\n";
    EXPECT_EQ(Read("BILLS.GCE"), expected);
    EXPECT_TRUE(RemoveProcessErrorFile(".gce"));
    EXPECT_FALSE(Has("BILLS.GCE"));
}

TEST_F(ShellFixture, ReportEditMessageWritesBriefLineReportAndSummaryText) {
    SetCurrentInputFile("bills", ".txt");
    Shell().keepSummaryTexts = true;
    EditClaimFields claim = SampleClaim();
    KeptBriefErrorFile kept;
    ReportEditMessage(kept, 109, 1, "Invalid Insured ID in box 1a.", "60 Line 1 on pg 1", claim,
                      "123");
    ReportEditMessage(kept, 136, 2, "Warning - short", "60", claim, "");

    std::string dates;
    FormatDateRange(dates, "090101", "090301", true);
    auto crlf = [](std::string line) { return line.replace(line.size() - 1, 1, "\r\n"); };
    EXPECT_EQ(Read("claims/cvx/BILLS.BRF"),
              crlf(FormatBriefErrorLine(109, "Invalid Insured ID in box 1a.", "A100", dates,
                                        "60 Line 1 on pg 1", 4)) +
                  crlf(FormatBriefErrorLine(136, "Warning - short", "A100", dates, "60", 4)));

    char head1[128], head2[128];
    std::snprintf(head1, sizeof head1,
                  "ERROR:U0109 Acct:%-16.16sName:%-17.17s Date Svc:%-14.14s\r\n", "A100",
                  "DOE, JANE Q", dates.c_str());
    std::snprintf(head2, sizeof head2,
                  "WARN :U0136 Acct:%-16.16sName:%-17.17s Date Svc:%-14.14s\r\n", "A100",
                  "DOE, JANE Q", dates.c_str());
    EXPECT_EQ(Read("BILLS.GCE"), std::string(head1) + "      Invalid Insured ID in box 1a.\r\n" +
                                     "      Data in error:[123]\r\n\r\n" + head2 +
                                     "      Warning - short\r\n\r\n");
    EXPECT_EQ(
        EditMessageMap().GetText(4),
        "ERROR:109 Invalid Insured ID in box 1a. Data in error: 123  WARN :136 Warning - short");
}

// Messages one after another show each its own claim's statement dates,
// whether the dates are those of the message before or not: the brief line
// and the .gce entry of every message carry the range of its own dates.
TEST_F(ShellFixture, EditMessagesShowTheDatesOfTheirOwnClaim) {
    SetCurrentInputFile("bills", ".txt");
    struct Dates {
        const char* from;
        const char* to;
        const char* shown; // as the .gce's "Date Svc:" column shows it
    } messages[] = {
        {"090101", "090301", "09/01-09/03/01"},
        {"090101", "090301", "09/01-09/03/01"},
        {"100101", "100501", "10/01-10/05/01"},
        {"090101", "090301", "09/01-09/03/01"},
        {"", "", "-"},
        {"090101", "", "09/01/01"},
        {"20010901", "20010903", "09/01-09/03/01"},
        {"", "", "-"},
    };
    KeptBriefErrorFile brief;
    std::string expectedBrief;
    for (const Dates& m : messages) {
        EditClaimFields claim = SampleClaim();
        claim.statementFrom = m.from;
        claim.statementTo = m.to;
        const size_t before = Read("BILLS.GCE").size();
        ReportEditMessage(brief, 109, 1, "Invalid Insured ID in box 1a.", "60", claim, "");
        char head[128];
        std::snprintf(head, sizeof head,
                      "ERROR:U0109 Acct:%-16.16sName:%-17.17s Date Svc:%-14.14s\r\n", "A100",
                      "DOE, JANE Q", m.shown);
        EXPECT_EQ(Read("BILLS.GCE").substr(before),
                  std::string(head) + "      Invalid Insured ID in box 1a.\r\n\r\n")
            << m.from << "-" << m.to;
        std::string line =
            FormatBriefErrorLine(109, "Invalid Insured ID in box 1a.", "A100", m.shown, "60", 4);
        expectedBrief += line.replace(line.size() - 1, 1, "\r\n");
    }
    EXPECT_EQ(Read("claims/cvx/BILLS.BRF"), expectedBrief);
}

// The .gce entry one ReportEditMessage writes for SampleClaim.
std::string SampleReportEntry(int number, const char* message, const char* data) {
    std::string dates;
    FormatDateRange(dates, "090101", "090301", true);
    char head[128];
    std::snprintf(head, sizeof head,
                  "ERROR:U%4.4d Acct:%-16.16sName:%-17.17s Date Svc:%-14.14s\r\n", number, "A100",
                  "DOE, JANE Q", dates.c_str());
    return std::string(head) + "      " + message + "\r\n      Data in error:[" + data +
           "]\r\n\r\n";
}

// A claim's messages repeat (restrictions alike but for their carriers):
// each repeat writes the entry of its own number, kind, text, data and
// claim, whatever came between, and a long text wraps as it did the first
// time.
TEST_F(ShellFixture, RepeatedEditMessagesWriteTheirOwnEntries) {
    SetCurrentInputFile("bills", ".txt");
    const std::string longText(150, 'x');
    const std::string wrapped = "      " + longText.substr(0, 72) + "\r\n      " +
                                longText.substr(72, 72) + "\r\n      " + longText.substr(144) +
                                "\r\n";
    struct Message {
        int number;
        int kind;
        std::string text, data;
        const char* account;
        std::string entry; // the text and data lines of its .gce entry
    } messages[] = {
        {1, 1, "First", "a", "A100", "      First\r\n      Data in error:[a]\r\n"},
        {2, 1, "Second", "", "A100", "      Second\r\n"},
        {1, 1, "First", "a", "A100", "      First\r\n      Data in error:[a]\r\n"},
        {1, 2, "First", "a", "A100", "      First\r\n      Data involved:[a]\r\n"},
        {1, 1, "First", "b", "A100", "      First\r\n      Data in error:[b]\r\n"},
        {3, 1, "First", "a", "A100", "      First\r\n      Data in error:[a]\r\n"},
        {4, 1, longText, "", "A100", wrapped},
        {4, 1, longText, "", "A100", wrapped},
        {1, 1, "First", "a", "B200", "      First\r\n      Data in error:[a]\r\n"},
        {1, 1, "First", "a", "A100", "      First\r\n      Data in error:[a]\r\n"},
    };
    KeptBriefErrorFile brief;
    std::string dates;
    FormatDateRange(dates, "090101", "090301", true);
    std::string expected;
    for (const Message& m : messages) {
        EditClaimFields claim = SampleClaim();
        claim.patientAccount = m.account;
        ReportEditMessage(brief, m.number, m.kind, m.text, "60", claim, m.data);
        char head[128];
        std::snprintf(
            head, sizeof head, "%s:U%4.4d Acct:%-16.16sName:%-17.17s Date Svc:%-14.14s\r\n",
            m.kind == 2 ? "WARN " : "ERROR", m.number, m.account, "DOE, JANE Q", dates.c_str());
        expected += std::string(head) + m.entry + "\r\n";
        EXPECT_EQ(Read("BILLS.GCE"), expected) << m.number << " " << m.text << " " << m.data;
    }
}

TEST_F(ShellFixture, EditReportKeptOpenIsWholeOnDiskAtEveryStep) {
    const EditClaimFields claim = SampleClaim();
    const std::string first = SampleReportEntry(1, "First message", "a");
    const std::string second = SampleReportEntry(2, "Second message", "b");
    const std::string third = SampleReportEntry(3, "Third message", "c");
    KeptBriefErrorFile brief;
    auto report = [&](int number, const char* message, const char* data) {
        ReportEditMessage(brief, number, 1, message, "60", claim, data);
    };

    SetCurrentInputFile("bills", ".txt");
    report(1, "First message", "a");
    // Read by its path while the writer keeps it open: every entry is there.
    EXPECT_EQ(Read("BILLS.GCE"), first);

    // Another process error file of the input opened, written and closed
    // between two messages: both keep their own text.
    ASSERT_TRUE(OpenProcessErrorFile("w", ".err"));
    ProcessErrorFile().Write("other\n");
    CloseProcessErrorFile("");
    report(2, "Second message", "b");
    EXPECT_EQ(Read("BILLS.ERR"), "other\r\n");
    EXPECT_EQ(Read("BILLS.GCE"), first + second);

    // The next input gets its own .gce; the first one stays as it was.
    SetCurrentInputFile("more", ".txt");
    report(3, "Third message", "c");
    EXPECT_EQ(Read("MORE.GCE"), third);
    EXPECT_EQ(Read("BILLS.GCE"), first + second);

    // The .gce read through the process error file, as the summary copies it
    // (a text read: CR LF comes back as LF).
    ASSERT_TRUE(OpenProcessErrorFile("r", ".gce"));
    std::string lines = third;
    for (size_t at; (at = lines.find("\r\n")) != std::string::npos;)
        lines.erase(at, 1);
    EXPECT_EQ(ProcessErrorFile().ReadAll(), lines);
    CloseProcessErrorFile("");

    // Deleted while kept open, the .gce starts again at the next message
    // rather than taking it into the deleted file.
    report(1, "First message", "a");
    EXPECT_EQ(Read("MORE.GCE"), third + first);
    EXPECT_TRUE(RemoveProcessErrorFile(".gce"));
    EXPECT_FALSE(Has("MORE.GCE"));
    report(2, "Second message", "b");
    EXPECT_EQ(Read("MORE.GCE"), second);

    // Emptied by a "w" open while kept open, it holds only what follows.
    ASSERT_TRUE(OpenProcessErrorFile("w", ".gce"));
    CloseProcessErrorFile("");
    EXPECT_EQ(Read("MORE.GCE"), "");
    report(3, "Third message", "c");
    CloseKeptProcessErrorFile();
    EXPECT_FALSE(ProcessErrorFile().IsOpen());
    EXPECT_EQ(Read("MORE.GCE"), third);
}

// A text as a text-mode reader reads it: CR LF comes back as LF.
std::string AsRead(std::string text) {
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;)
        text.erase(at, 1);
    return text;
}

// The messages of a claim wait in the files' buffers until the claim's end;
// wherever the brief error file or the .gce is read, appended to, left for
// another input or ended meanwhile, it is whole first.
TEST_F(ShellFixture, HeldEditMessagesAreWholeWhereverTheFilesAreRead) {
    const EditClaimFields claim = SampleClaim();
    std::string dates;
    FormatDateRange(dates, "090101", "090301", true);
    KeptBriefErrorFile brief;
    // What each file of each input holds on disk once everything is written.
    std::map<std::string, std::string> brf, gce;
    int next = 0;
    // More messages than the files' buffers hold, so that some reach the
    // disk while others still wait.
    auto report = [&](int count) {
        const std::string input = GetCurrentInputName();
        for (int i = 0; i < count; ++i, ++next) {
            const std::string message = "Message " + std::to_string(next);
            const std::string data = "d" + std::to_string(next);
            ReportEditMessage(brief, next, 1, message, "60", claim, data);
            std::string line = FormatBriefErrorLine(next, message, "A100", dates, "60", 4);
            brf[input] += line.replace(line.size() - 1, 1, "\r\n");
            gce[input] += SampleReportEntry(next, message.c_str(), data.c_str());
        }
    };
    const int failures = TheReportWriteFailures().count;
    SetCurrentInputFile("bills", ".txt");
    {
        const ClaimEditReports held(brief);
        report(120);
        // Read through another handle, as the editor reads it.
        fs::TextFile reader;
        ASSERT_TRUE(OpenBriefErrorFile(reader, "r", brief));
        EXPECT_TRUE(reader.ReadAll() == AsRead(brf["bills"]));
        reader.Close();

        // Appended to through another handle: its line follows every line
        // written before it.
        report(120);
        fs::TextFile appender;
        ASSERT_TRUE(OpenBriefErrorFile(appender, "a", brief));
        appender.Write("appended\n");
        appender.Close();
        brf["bills"] += "appended\r\n";

        // The .gce read through the process error file, as the summary
        // copies it.
        report(120);
        ASSERT_TRUE(OpenProcessErrorFile("r", ".gce"));
        EXPECT_TRUE(ProcessErrorFile().ReadAll() == AsRead(gce["bills"]));
        CloseProcessErrorFile("");
        report(120);
    }
    // The claim's end: both files whole on disk.
    EXPECT_TRUE(Read("claims/cvx/BILLS.BRF") == brf["bills"]);
    EXPECT_TRUE(Read("BILLS.GCE") == gce["bills"]);

    {
        const ClaimEditReports held(brief);
        // A claim inside the run's claim: its end writes nothing yet, the
        // outer one's does.
        {
            const ClaimEditReports inner(brief);
            report(3);
        }
        EXPECT_TRUE(Read("claims/cvx/BILLS.BRF") != brf["bills"]);
        report(120);
        // Another input's first message: the files left behind are whole.
        SetCurrentInputFile("more", ".txt");
        report(120);
        EXPECT_TRUE(Read("claims/cvx/BILLS.BRF") == brf["bills"]);
        EXPECT_TRUE(Read("BILLS.GCE") == gce["bills"]);

        // The input ends: the .gce closed and the brief file appended to the
        // day's file.
        report(120);
        CloseKeptProcessErrorFile();
        EXPECT_TRUE(Read("MORE.GCE") == gce["more"]);
        AppendDailyBriefFile(brief, "more", ".txt", {0});
        const std::string daily = Read("claims/cvx/eu090101.brf");
        ASSERT_GE(daily.size(), brf["more"].size());
        EXPECT_TRUE(daily.substr(daily.size() - brf["more"].size()) == brf["more"]);
        report(120);
    }
    EXPECT_TRUE(Read("claims/cvx/MORE.BRF") == brf["more"]);
    EXPECT_TRUE(Read("MORE.GCE") == gce["more"]);
    EXPECT_EQ(TheReportWriteFailures().count, failures);
    CloseKeptBriefErrorFile(brief);
}

// On a full disk the held lines fail when they are written out, at the
// claim's end or wherever the files are left before it: each failure is
// noted there, as often as flushing every message noted it, and the first
// one is logged.
TEST_F(ShellFixture, HeldEditMessagesThatCannotBeWrittenAreNoted) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    SetCurrentInputFile("bills", ".txt");
    ASSERT_EQ(symlink("/dev/full", Path("claims/cvx/BILLS.BRF").c_str()), 0);
    ASSERT_EQ(symlink("/dev/full", Path("BILLS.GCE").c_str()), 0);
    const EditClaimFields claim = SampleClaim();
    struct Case {
        const char* what;
        std::function<void(KeptBriefErrorFile&)> leave; // what follows the messages
    } cases[] = {
        {"the claim's end", [](KeptBriefErrorFile&) {}},
        {"the input's end",
         [](KeptBriefErrorFile& brief) {
             CloseKeptProcessErrorFile();
             CloseKeptBriefErrorFile(brief);
         }},
        {"the process error file closed", [](KeptBriefErrorFile&) { CloseProcessErrorFile(""); }},
        {"the brief error file created again",
         [](KeptBriefErrorFile& brief) {
             fs::TextFile file;
             if (OpenBriefErrorFile(file, "w", brief)) CloseBriefErrorFile(file);
         }},
        {"another input's message",
         [&claim](KeptBriefErrorFile& brief) {
             SetCurrentInputFile("other", ".txt");
             ReportEditMessage(brief, 7, 1, "Other", "60", claim, "data");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The messages and what follows them, flushed message by message or
        // held for a claim; the failures noted.
        auto run = [&](bool held) {
            SetCurrentInputFile("bills", ".txt");
            ResetReportWriteFailures();
            KeptBriefErrorFile brief;
            {
                std::optional<ClaimEditReports> claimReports;
                if (held) claimReports.emplace(brief);
                for (int i = 0; i < 3; ++i)
                    ReportEditMessage(brief, 100 + i, 1, "Message", "60", claim, "data");
                if (held) {
                    EXPECT_EQ(TheReportWriteFailures().count, 0);
                }
                c.leave(brief);
            }
            const ReportWriteFailures noted = TheReportWriteFailures();
            CloseKeptBriefErrorFile(brief);
            CloseKeptProcessErrorFile();
            return noted;
        };
        const ReportWriteFailures unheld = run(false);
        EXPECT_GE(unheld.count, 6);
        ASSERT_TRUE(TheProcessLog().Open("w"));
        const ReportWriteFailures held = run(true);
        TheProcessLog().Close();
        EXPECT_EQ(held.count, unheld.count);
        EXPECT_EQ(held.Text(), unheld.Text());
        EXPECT_NE(Read("corvix.out").find("***ERROR***  Can't write " + unheld.firstPath),
                  std::string::npos)
            << Read("corvix.out");
    }
}

// A report that keeps its text with CR LF line ends puts in the bytes a
// write of the text itself puts in, in text mode and in binary mode.
TEST_F(ShellFixture, KeptReportTextGoesInAsAWriteOfTheTextPutsIt) {
    const char* texts[] = {"", "x", "\n", "a\nb", "line one\nline two\n", "\r\n", "\n\nend"};
    for (const char* mode : {"w", "wb"}) {
        for (const char* text : texts) {
            SCOPED_TRACE(std::string(mode) + " '" + text + "'");
            std::string asWritten = "kept ";
            AppendFileLineEnds(asWritten, text);
            ASSERT_EQ(asWritten.substr(0, 5), "kept ");
            fs::TextFile plain, kept;
            ASSERT_TRUE(plain.Open(Path("plain.txt"), mode));
            ASSERT_TRUE(kept.Open(Path("kept.txt"), mode));
            EXPECT_TRUE(plain.Write(text));
            EXPECT_TRUE(WriteReportKept(kept, text, std::string_view(asWritten).substr(5)));
            ASSERT_TRUE(plain.Close());
            ASSERT_TRUE(kept.Close());
            EXPECT_EQ(Read("kept.txt"), Read("plain.txt"));
        }
    }
    EXPECT_EQ(Read("kept.txt"), "\n\nend"); // the binary file, as it stands
    fs::TextFile closed;
    EXPECT_FALSE(WriteReportKept(closed, "x\n", "x\r\n"));
}

TEST_F(ShellFixture, ReportCheckErrorWritesAdviceAndShowsTheBox) {
    prompter_.Plan(platform::prompt::Answer::Ok);
    EXPECT_EQ(ReportCheckError(nullptr, "Bad claims directory"), platform::prompt::Answer::Ok);
    EXPECT_EQ(Read("corvix.out"), "Bad claims directory\r\n\r\nFirst try to correct the options in "
                                  "the Setup window (Process menu). If "
                                  "the problem still occurs\r\nre-install Pellora Claims Claim "
                                  "Processor from the original floppy "
                                  "diskette.\r\n");
    ASSERT_EQ(prompter_.History().size(), 1u);
    EXPECT_EQ(prompter_.History()[0].icon, platform::prompt::Icon::Error);
}

TEST_F(ShellFixture, OutOfMemoryReport) {
    ASSERT_TRUE(TheProcessLog().Open("w"));
    std::string text = ReportOutOfMemory("titles");
    TheProcessLog().Close();
    EXPECT_EQ(text, "ERR: Notify Corvix with the following:Not enough memory for titles");
    EXPECT_EQ(Read("corvix.out"), "HCFA: " + text + "\r\n");
    EXPECT_EQ(LogCounters().hcfa, 1);
}

TEST(Catalogue, EightyNineEntriesWithUniqueNumbers) {
    const CErrorMessage& c = ErrorMessages();
    ASSERT_EQ(c.Count(), 89u);
    std::set<int> numbers;
    for (const auto& e : c.Entries())
        EXPECT_TRUE(numbers.insert(e.number).second) << e.number;
    EXPECT_EQ(c.Entries()[0].number, 0);
    EXPECT_EQ(c.Entries()[0].text, " ");
    const auto* e109 = c.Find(109);
    ASSERT_NE(e109, nullptr);
    EXPECT_EQ(e109->text, "Invalid Insured ID in box 1a.");
    EXPECT_EQ(e109->severity, 1);
    EXPECT_EQ(e109->boxField, 12);
    const auto* e136 = c.Find(136);
    ASSERT_NE(e136, nullptr);
    EXPECT_EQ(e136->severity, 2);
    EXPECT_EQ(e136->text.rfind("Warning - Using the social security number in box 1a", 0), 0u);
    EXPECT_EQ(c.Find(112), nullptr);
    // The typographic apostrophe is the code page's byte 0x92.
    const auto* e134 = c.Find(134);
    ASSERT_NE(e134, nullptr);
    EXPECT_NE(e134->text.find("member\x92s eligibility"), std::string::npos);
    EXPECT_EQ(c.Find(1108)->boxField, 39);
    EXPECT_EQ(c.Find(601)->severity, 4);
}

TEST_F(ShellFixture, DatabaseFileCopiesAndRemoves) {
    CDataBaseClaimFill fill;
    EXPECT_EQ(fill.Count(), 0);
    CDBFile db;
    ASSERT_TRUE(TheProcessLog().Open("w"));
    fs::TextFile dest;
    ASSERT_TRUE(dest.Open(Path("combined.out"), "w"));
    db.AppendTo(dest); // missing: nothing copied, one open-failure line
    Put("DbFile.txt", "line one\r\nline two\r\n");
    db.AppendTo(dest);
    dest.Close();
    TheProcessLog().Close();
    EXPECT_EQ(Read("combined.out"), "line one\r\nline two\r\n");
    std::string log = Read("corvix.out");
    EXPECT_EQ(log.rfind("HCFA: ***ERROR***  Can't open Database File, File Name:", 0), 0u);
    EXPECT_EQ(LogCounters().hcfa, 1);
    db.Remove();
    EXPECT_FALSE(Has("DbFile.txt"));
    db.Remove();                  // a missing file is no error
    Shell().setupFilesDir = dir_; // without the trailing separator
    Put("DbFile.txt", "x");
    db.Remove();
    EXPECT_FALSE(Has("DbFile.txt"));
}

} // namespace
} // namespace corvix
