/*
 * Checks the summary report of a patient statement run by writing it to disk and comparing the
 * bytes read back. WriteOneFile drives the sequence a run uses: file header, copied error file,
 * process summary header, statement table, close. The expected text comes from Header, TableHead
 * and border, or from the table rows cut out with Lines. The tests share the global shell state
 * and run counters, so the fixture resets them before each test. Test mode changes the date, the
 * file name and the end of the report, and two tests switch it on themselves.
 */
#include <string>
#include <vector>

#include "claims/editor/ps_summary_file.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/run_counters.h"
#include "platform/text/text.h"
#include "statement_fixture.h"
#include "testsupport/claims/clock_scope.h"

namespace corvix {
namespace {

using testsupport::claims::ClockScope;

class PsSummaryTest : public testing::StatementFixture {
protected:
    void SetUp() override {
        StatementFixture::SetUp();
        Shell().testMode = false;
        SetCurrentInputFile("stmt", ".txt");
        // The counters are global, so a total left by an earlier test would show up in the footer
        // and in the grandStatements checks.
        TheRunCounters() = RunCounters();
    }
    void TearDown() override {
        // A test that switched test mode on must not pass it to the next one, so it goes off
        // before the base fixture takes the shell down.
        Shell().testMode = false;
        StatementFixture::TearDown();
    }

    // One statement file's part of the summary, written as the run writes it.
    std::string WriteOneFile(const CSummaryReportPS& report, uint32_t statements) {
        // The order of the calls below is the order of the blocks in the file, and the tests
        // compare positions as well as content. The statement count is passed apart from the
        // report, so a test can give a total that does not depend on the entries.
        CSummaryFilePS summary;
        EXPECT_TRUE(summary.RemovePrevious());
        EXPECT_TRUE(summary.Open("w"));
        summary.WriteFileHeader("Patient Statements", Shell().claimsDir, "stmt", ".txt");
        summary.AppendErrorFile();
        summary.WriteProcessSummaryHeader(Shell().claimsDir);
        report.Write(summary, statements);
        // The file is read back by name, so it is closed first to have all written text on disk.
        summary.Close();
        std::string text;
        platform::fs::ReadFile(CSummaryFilePS::GetFileName(), text);
        return text;
    }

    // Splits at CR LF. A separator at the very end adds no empty last line, but two in a row give
    // an empty one: "a\r\n\r\nb" becomes "a", "" and "b".
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> out;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find("\r\n", start);
            // A last line without CR LF runs to the end of the text; start then moves past the
            // size and the loop stops.
            if (end == std::string::npos) end = text.size();
            out.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return out;
    }

    // The expected text from the top of the file down to the heading of the error block. Callers
    // give the directory in lower case, as the report prints it.
    static std::string Header(const std::string& user, const std::string& version,
                              const std::string& versionDate, const std::string& date,
                              const std::string& directory) {
        const std::string stars(79, '*');
        return stars + "\r\n" +
               "********************| PATIENT STATEMENT PROCESSING RUN |************* Patient "
               "Statements\r\n" +
               stars + "\r\n*\r\n" + "* User ID:       " + user + "\r\n" +
               "* Version:       " + version + "\r\n" + "* Version Date:  " + versionDate + "\r\n" +
               "* Process Date:  " + date + "\r\n" + "* File:          " + directory +
               "\\stmt.txt\r\n*\r\n" + stars + "\r\n\r\n\r\n" +
               "\r\n\r\n--------------------------- EDITOR ERRORS "
               "--------------------------------\r\n";
    }
    // The expected text from the blank lines after the error block to the rule under the column
    // names. The date is eight digits without separators, such as 01162006.
    static std::string TableHead(const std::string& directory, const std::string& date) {
        return "\r\n\r\n---------------- PATIENT STATEMENT PROCESS SUMMARY "
               "-----------------------\r\n"
               "* File processed: " +
               directory + "\\stmt.txt on " + date +
               " \r\n\r\n"
               "-------------------------------------------------------------------------------+"
               "\r\n"
               " PATIENT ACCT      |     PATIENT NAME             | CLOSING DATE | NEW BALANCE "
               "|\r\n"
               "-------------------+------------------------------+--------------+-------------+"
               "\r\n";
    }
    // Closes the table and ends in CR LF, so a test that compares it with a split line adds the CR
    // LF back.
    const std::string border =
        "-------------------+------------------------------+--------------+-------------+\r\n";
};

// Noon and midnight are the edge cases: 12:30 stays 12:30 PM, 0:30 becomes 12:30 AM, and 13:05
// becomes 01:05 PM with a leading zero.
TEST_F(PsSummaryTest, TheProcessDateUsesATwelveHourClock) {
    struct Case {
        int hour, minute;
        const char* text;
    };
    for (const Case& c :
         {Case{12, 30, "Mon Jan 16,2006 12:30 PM "}, Case{0, 30, "Mon Jan 16,2006 12:30 AM "},
          Case{13, 5, "Mon Jan 16,2006 01:05 PM "}}) {
        platform::clock::LocalTime t;
        t.year = 2006;
        t.month = 1;
        t.day = 16;
        t.hour = c.hour;
        t.minute = c.minute;
        EXPECT_EQ(CSummaryFilePS::FormatProcessDate(t), c.text);
    }
    // In test mode the argument has no influence, so an unset time gives the fixed date. Its
    // one-digit day is padded with a blank, hence two blanks after Jan.
    Shell().testMode = true;
    platform::clock::LocalTime any;
    EXPECT_EQ(CSummaryFilePS::FormatProcessDate(any), "Mon Jan  1,2000 12:01 AM ");
}

TEST_F(PsSummaryTest, AFileWithoutStatementsGivesEveryBlockAndTheFooter) {
    // The clock is fixed before FormatClockStrings runs, so that the date strings of the shell and
    // the process date come from the same instant.
    ClockScope clock(std::make_shared<platform::clock::FixedClock>(2006, 1, 16, 13, 5, 0));
    FormatClockStrings();
    // The user id is stored in lower case and expected as ABC12 in the header.
    Put("Corvlink.ini", "Password=x\r\nUserID=abc12\r\n");
    const std::string text = WriteOneFile(CSummaryReportPS(), 0);
    std::string directory;
    platform::fs::ReadFile(dir_ + "/corvixc.opt", directory); // written by the footer
    EXPECT_FALSE(directory.empty());
    // The counters are looked at after the write, so the expected text takes the grand total date
    // and time they hold once the footer is out.
    const RunCounters& counters = TheRunCounters();
    const std::string claims = platform::text::LowerAscii(dir_ + "/claims");
    const std::string expected =
        Header("ABC12", "3.04-0067-UB-WIN", "02/22/2006 22:19", "Mon Jan 16,2006 01:05 PM ",
               claims) +
        TableHead(claims, "01162006") + border +
        "\r\n\r\n------ Summary of patient statements processed by Pellora Claims Claim "
        "Processor -----\r\n" +
        "Grand totals beginning on:            " + counters.grandDate + " at " +
        counters.grandTime + "\r\n" + "Total patient stmnts since then:             0\r\n" +
        "\r\n\r\n\r\n\r\n";
    EXPECT_EQ(text, expected);
}

// Balances are signed cents: +00012345 is shown as 123.45 and -00000250 as -2.50 with the mark
// **ERROR*. The account is cut to its 19 columns, missing date digits stay blank between the
// slashes, and 1234567.89 is too wide and becomes eight asterisks.
TEST_F(PsSummaryTest, StatementLinesShowDateAndBalanceAndMarkACredit) {
    CSummaryReportPS report;
    report.Add("ACCT-1", "SMITH JOHN", "011506", "+00012345");
    report.Add("A-VERY-LONG-ACCOUNT-NUMBER", "DOE JANE", "", "-00000250");
    report.Add("ACCT-3", "BIG BALANCE", "0115", "+123456789");
    EXPECT_EQ(report.Entries()[0].newBalance, 12345);
    EXPECT_EQ(report.Entries()[1].newBalance, -250);
    const std::vector<std::string> lines = Lines(WriteOneFile(report, 3));
    std::vector<std::string> table;
    // Finds the column names and skips them and the rule below, then takes four lines: three
    // statements and the border.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].rfind(" PATIENT ACCT", 0) == 0)
            table.assign(lines.begin() + static_cast<long>(i) + 2,
                         lines.begin() + static_cast<long>(i) + 6);
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[0], "ACCT-1             |SMITH JOHN                    |01/15/06      |  "
                        "123.45     |");
    EXPECT_EQ(table[1], "A-VERY-LONG-ACCOUNT|DOE JANE                      |  /  /        |   "
                        "-2.50     |**ERROR*");
    EXPECT_EQ(table[2], "ACCT-3             |BIG BALANCE                   |01/15/        |"
                        "********     |");
    EXPECT_EQ(table[3] + "\r\n", border);
    EXPECT_EQ(TheRunCounters().grandStatements, 3);
}

// The last argument of Add, false, holds a statement back. NOT SENT takes the place of the credit
// mark, as ACCT-3 shows.
TEST_F(PsSummaryTest, AHeldBackStatementIsMarkedNotSentAndCounted) {
    CSummaryReportPS report;
    report.Add("ACCT-1", "SMITH JOHN", "011506", "+00012345");
    report.Add("ACCT-2", "WIDE AMOUNT", "011506", "+123456789", false);
    report.Add("ACCT-3", "CREDIT HELD", "011506", "-00000250", false);
    const std::vector<std::string> lines = Lines(WriteOneFile(report, 3));
    std::vector<std::string> table;
    // Takes one line more than the table has, because the note about held back pages follows the
    // border directly.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].rfind(" PATIENT ACCT", 0) == 0)
            table.assign(lines.begin() + static_cast<long>(i) + 2,
                         lines.begin() + static_cast<long>(i) + 7);
    ASSERT_EQ(table.size(), 5u);
    EXPECT_EQ(table[0], "ACCT-1             |SMITH JOHN                    |01/15/06      |  "
                        "123.45     |");
    EXPECT_EQ(table[1], "ACCT-2             |WIDE AMOUNT                   |01/15/06      |"
                        "********     |NOT SENT");
    EXPECT_EQ(table[2], "ACCT-3             |CREDIT HELD                   |01/15/06      |   "
                        "-2.50     |NOT SENT");
    EXPECT_EQ(table[3] + "\r\n", border);
    // The count follows the flag and not the width of the amount: ACCT-3 fits its field and is
    // still one of the two.
    EXPECT_EQ(table[4], "* 2 statement page(s) marked NOT SENT above were held back: an amount "
                        "has more digits than its field. Correct them and process them again "
                        "(see corvix.out).");
}

TEST_F(PsSummaryTest, ATestRunEndsAtTheBorderAndLeavesTheCountersFile) {
    Shell().testMode = true;
    RunCounters stored;
    stored.grandStatements = 40;
    stored.grandDate = "01/01/2006";
    stored.grandTime = "08:00:0";
    stored.lastSendDate = "01/01/2006";
    stored.lastSendTime = "08:00:0";
    ASSERT_TRUE(SaveRunCounters(stored));
    // The counters file as it stands before the report is written, to compare with afterwards.
    const std::string opt = Read("corvixc.opt");
    CSummaryReportPS report;
    report.Add("ACCT-1", "SMITH JOHN", "011506", "+00012345");
    const std::string text = WriteOneFile(report, 1);
    EXPECT_EQ(CSummaryFilePS::GetFileName().substr(CSummaryFilePS::GetFileName().size() - 4),
              ".sut");
    // Without this check the subtraction below would wrap around for a text shorter than the
    // border.
    ASSERT_GE(text.size(), border.size());
    EXPECT_EQ(text.substr(text.size() - border.size()), border);
    EXPECT_NE(text.find("* Process Date:  Mon Jan  1,2000 12:01 AM \r\n"), std::string::npos);
    EXPECT_EQ(Read("corvixc.opt"), opt);
    // The total grows in memory only.
    EXPECT_EQ(TheRunCounters().grandStatements, 41);
}

// The error lines must stand directly between the error heading and the blank lines of the process
// summary, and stmt.pce must be gone after the copy, so its errors cannot enter a second summary.
TEST_F(PsSummaryTest, TheErrorFileIsCopiedAndDeletedAndTheLatestCopyMatches) {
    Put("stmt.pce", "first error\r\nsecond error\r\n");
    const std::string text = WriteOneFile(CSummaryReportPS(), 0);
    EXPECT_NE(text.find("EDITOR ERRORS --------------------------------\r\nfirst error\r\nsecond "
                        "error\r\n\r\n\r\n---------------- PATIENT"),
              std::string::npos);
    EXPECT_FALSE(Has("stmt.pce"));
    // This object never opened a file, so the copy depends on the summary on disk and not on the
    // object that wrote it.
    CSummaryFilePS summary;
    ASSERT_TRUE(summary.CopyToLatest());
    std::string latest;
    platform::fs::ReadFile(Shell().archiveDir + "patstat.sum", latest);
    EXPECT_EQ(latest, text);
}

TEST_F(PsSummaryTest, ANoUserIdGivesNotAvailableAndAClosedSummaryWritesNothing) {
    std::string user;
    CSummaryFilePS::ReadUserId(user);
    EXPECT_EQ(user, "Not available");
    // Writing through a summary that was never opened must leave no trace: the footer neither
    // creates the counters file nor adds its 5 statements.
    CSummaryFilePS closed;
    closed.WriteFileHeader("Patient Statements", Shell().claimsDir, "stmt", ".txt");
    closed.WriteFooter(5);
    EXPECT_FALSE(Has("corvixc.opt"));
    EXPECT_EQ(TheRunCounters().grandStatements, 0);
    // Unlike the test above, no summary has been written here, so there is nothing to copy.
    EXPECT_FALSE(closed.CopyToLatest());
}

} // namespace
} // namespace corvix
