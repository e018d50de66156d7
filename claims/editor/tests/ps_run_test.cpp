/*
 * Runs the whole patient statement process on files in the fixture's directory and checks what it
 * leaves behind: the file list, the transfer file, the log, the message boxes and the counters.
 * SetUp writes the form database, the settings and the saved counters, since a run reads its setup
 * from disk. A test then puts statement files under stmts, plans the answers to the boxes in the
 * order they will come, and starts the run. The failure tests install a hook that makes chosen
 * file operations fail, and clear it before they look at the results.
 */
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "claims/editor/ps_options.h"
#include "claims/editor/ps_run.h"
#include "claims/editor/ps_summary_file.h"
#include "claims/shell/run_counters.h"
#include "claims/shell/run_log.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "statement_fixture.h"

namespace corvix {
namespace {

namespace fs = platform::fs;
using platform::prompt::Answer;

// Six-line statements: the check address and tax id, the patient, and four
// empty lines.
constexpr std::string_view kFormDatabase = "6 lines per statement\r\n"
                                           "CHECK_ADDRESS_NAME 1 0 20\r\n"
                                           "TAX_ID 1 20 10\r\n"
                                           "PATIENT_ADDRESS_NAME 2 0 20\r\n"
                                           "ACCOUNT_NUMBER 2 20 10\r\n"
                                           "NEW_BALANCE 2 30 10\r\n";

// `count` statements of one practice, each line padded to 70 columns, so
// two statements make more than 800 bytes and the list takes the file.
std::string StatementFile(int count) {
    // A line is 72 bytes with its CR LF and a statement has six lines, so one statement takes 432
    // bytes and two take 864.
    std::string text;
    const std::vector<std::string> lines = {"NORTH CLINIC        850000001", "", "", "", ""};
    for (int i = 0; i < count; ++i) {
        std::vector<std::string> statement = lines;
        statement.insert(statement.begin() + 1,
                         "SMITH JOHN          A-" + std::to_string(i) + "       10.00");
        for (std::string& line : statement) {
            line.resize(70, ' ');
            text += line + "\r\n";
        }
    }
    return text;
}

class PsRunTest : public testing::StatementFixture {
protected:
    void SetUp() override {
        StatementFixture::SetUp();
        Shell().testMode = true;
        // The run counters are global, so without this reset the statements of an earlier test
        // would add to the grand total that a later one checks.
        TheRunCounters() = RunCounters();
        Put("ps_db.dat", std::string(kFormDatabase));
        Put("PatStat.ini", "PatStatDir=" + dir_ + "/stmts\r\nPatStatFilename=*.txt\r\n");
        RunCounters counters;
        counters.grandDate = counters.lastSendDate = "09/01/2001";
        counters.grandTime = counters.lastSendTime = "01:01:0";
        ASSERT_TRUE(SaveRunCounters(counters));
    }
    void TearDown() override {
        // The shell settings outlive the test object, so the mode has to be put back for whatever
        // runs next in the same process.
        Shell().testMode = false;
        StatementFixture::TearDown();
    }

    void Run() {
        prompter_.Plan(Answer::No); // only the final question is answered No
        ProcessPatientStatements(nullptr);
    }
    // Gives bare file names without the directory, in the form that Read takes; a full path needs
    // dir_ in front.
    std::vector<std::string> Named(const std::string& pattern) const {
        return fs::FindFiles(dir_, pattern);
    }
    // at(0) throws if there is no list file, so even a test that expects empty text shows that the
    // file was written.
    std::string ListText() { return Read(Named("files_ps.lst").at(0)); }
};

TEST_F(PsRunTest, TheListTakesLargeFilesByTheirNamesInDescendingOrderIgnoringCase) {
    Put("stmts/a.txt", StatementFile(2));
    Put("stmts/C.TXT", StatementFile(2));
    Put("stmts/b b.txt", StatementFile(2));
    // Exactly 800 bytes is still too small: the file gets a warning and no place in the list.
    Put("stmts/eight.txt", std::string(800, 'x'));
    // This makes sub.txt a directory. It matches the pattern, yet it must be neither listed nor
    // warned about.
    Put("stmts/sub.txt/inner", "a directory that matches the pattern");
    BuildStatementFileList(dir_ + "/stmts", "*.TXT");
    const std::string stmts = dir_ + "/stmts/";
    // Ignoring case, C comes before b and b before a in descending order. By byte values C.TXT
    // would come last, since capitals sort below small letters.
    EXPECT_EQ(ListText(), stmts + "C.TXT\r\n" + stmts + "b b.txt\r\n" + stmts + "a.txt\r\n");
    const std::vector<std::string> boxes = prompter_.Texts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "***WARNING*** The file '" + stmts +
                            "eight.txt' is too small to have even one claim in it. Delete the "
                            "file to prevent this message from repeating.");
}

TEST_F(PsRunTest, AnEmptyDirectoryGivesAnEmptyListWithoutABox) {
    BuildStatementFileList("", "*.txt");
    EXPECT_EQ(ListText(), "");
    EXPECT_TRUE(prompter_.Texts().empty());
}

TEST_F(PsRunTest, AFileNamedInUpperCaseIsProcessedUnderItsName) {
    Put("stmts/UPPER.TXT", StatementFile(3));
    Run();
    const std::vector<std::string> boxes = prompter_.Texts();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "Finished processing Patient Statements: 3 statements processed. Do "
                            "you want to open the summary file?");
    // A single transfer file and no .ldo show that the intermediate name is gone once packing has
    // succeeded.
    EXPECT_EQ(Named("ledrio.ldr").size(), 1u);
    EXPECT_TRUE(Named("*.ldo").empty());
    EXPECT_EQ(TheRunCounters().grandStatements, 3);
    const std::string log = LogText();
    EXPECT_NE(log.find("PS: Opening Directory: " + Shell().claimsDir + " File: UPPER.TXT\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Processed practice:NORTH CLINIC \r\nTotal claims in 3\r\n"),
              std::string::npos);
    EXPECT_NE(log.find("============================================================\r\n"
                       "=================== NEW PROCESS ON 09/01/2001 at 01:01:0========\r\n"
                       "Process Description:    Type: \t\t\tPS\r\n"
                       "                        Version:        2.XX-TST-W32\r\n"
                       "                        Version Date:   01/01/90 0:01 am\r\n"
                       "                        Doctor Dir:     " +
                       dir_ + "/stmts\r\n" +
                       "                        Claim Pattern:  *.txt\r\n"
                       "                        Insurance Dir:  " +
                       dir_ + "\r\n------------\r\nPS: Now begin PROCESS.\r\n"),
              std::string::npos)
        << log;
}

TEST_F(PsRunTest, APackingFailureKeepsTheStatementsAndCountsOneError) {
    // Two statements are enough for the list to take the file, and the trailer count checked below
    // must match them.
    Put("stmts/a.txt", StatementFile(2));
    // The archive fails once the records have moved to their ".ldo" name.
    auto moved = std::make_shared<bool>(false);
    fs::SetFaultHook([moved](fs::Op op, const std::string& path) {
        const std::string lower = platform::text::LowerAscii(path);
        // The length is tested first, because size() - 10 would wrap for a shorter path and substr
        // would then throw.
        const bool transfer = lower.size() >= 10 && lower.substr(lower.size() - 10) == "ledrio.ldr";
        // The rename arms the fault. Writing the records uses the same file name earlier, and that
        // has to work. A nonzero return makes the operation fail with that error number, and 0
        // lets it through.
        if (op == fs::Op::Rename && transfer) *moved = true;
        return *moved && op == fs::Op::Open && transfer ? 28 : 0;
    });
    Run();
    // The hook applies to the whole process, so it is cleared before the checks do their own file
    // access.
    fs::SetFaultHook(nullptr);
    EXPECT_TRUE(Named("ledrio.ldr").empty());
    const std::vector<std::string> kept = Named("*.ldo");
    ASSERT_EQ(kept.size(), 1u);
    const std::string records = Read(kept[0]);
    EXPECT_EQ(records.substr(0, 2), "A1");
    // The trailer for both statements is there, so the kept file holds the group to its end.
    EXPECT_NE(records.find("\r\nZZ000002+"), std::string::npos);
    const std::string log = LogText();
    EXPECT_EQ(LogCounters().hcfa.load(), 1) << log;
    EXPECT_NE(log.find("***ERROR*** PS: Could not pack " + dir_ + "/" + kept[0]), std::string::npos)
        << log;
}

TEST_F(PsRunTest, ARecordWriteThatFailsKeepsThePreviousTransferFileAndIsReported) {
    Put("stmts/a.txt", StatementFile(4));
    Put("ledrio.ldr", "previous unsent transfer file");
    // The disk fills after the first record: the rest of the records fail.
    auto writes = std::make_shared<int>(0);
    fs::SetFaultHook([writes](fs::Op op, const std::string& path) {
        const bool transfer = platform::text::LowerAscii(path).ends_with("ledrio.ldr");
        // Only writes to the transfer file reach the counter, because && stops at the first false
        // part. The first such write passes and each later one fails.
        return op == fs::Op::Write && transfer && ++*writes > 1 ? ENOSPC : 0;
    });
    prompter_.Plan(Answer::Ok); // the failure's box, then the final question
    prompter_.Plan(Answer::No);
    const PsRunResult result = ProcessPatientStatements(nullptr);
    fs::SetFaultHook(nullptr);

    const std::string failure = dir_ + "/ledrio.ldr: No space left on device";
    EXPECT_EQ(platform::text::LowerAscii(result.writeFailure), platform::text::LowerAscii(failure));
    EXPECT_FALSE(result.packingFailed);
    const std::vector<std::string> transfer = Named("ledrio.*");
    // Neither partial records nor a numbered backup may remain beside the earlier file.
    ASSERT_EQ(transfer.size(), 1u) << ::testing::PrintToString(transfer);
    EXPECT_EQ(Read(transfer[0]), "previous unsent transfer file");
    const std::vector<std::string> boxes = prompter_.Texts();
    // The last box is the final question, so the failure is the one before it. The size check
    // guards the index boxes.size() - 2.
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(platform::text::LowerAscii(boxes[boxes.size() - 2]),
              platform::text::LowerAscii(
                  "***ERROR*** Could not write " + failure +
                  ". The statements of this run were not prepared for sending: the previous "
                  "transfer file is kept. Free space on the disk and process the statements "
                  "again."));
}

TEST_F(PsRunTest, ASummaryWriteThatFailsIsReportedAndTheStatementsAreStillPacked) {
    Put("stmts/a.txt", StatementFile(3));
    const std::string summaryName = platform::text::LowerAscii(CSummaryFilePS::GetFileName());
    fs::SetFaultHook([summaryName](fs::Op op, const std::string& path) {
        // The hook compares the whole path, so writes to the transfer file go through and packing
        // can finish.
        return op == fs::Op::Write && platform::text::LowerAscii(path) == summaryName ? ENOSPC : 0;
    });
    prompter_.Plan(Answer::Ok); // the failure's box, then the final question
    prompter_.Plan(Answer::No);
    const PsRunResult result = ProcessPatientStatements(nullptr);
    fs::SetFaultHook(nullptr);

    // The result is lowered before the comparison, which is why the error text is spelled in small
    // letters here.
    EXPECT_EQ(platform::text::LowerAscii(result.writeFailure),
              summaryName + ": no space left on device");
    EXPECT_EQ(result.statements, 3u);
    EXPECT_FALSE(result.packingFailed);
    EXPECT_EQ(Named("ledrio.ldr").size(), 1u);
    const std::vector<std::string> boxes = prompter_.Texts();
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_NE(boxes[boxes.size() - 2].find(". The statement summary of this run is incomplete."),
              std::string::npos)
        << boxes[boxes.size() - 2];
}

TEST_F(PsRunTest, AMissingListEndsTheRunWithItsEndLineOnly) {
    // The list cannot be created or read: the run writes no summary.
    fs::SetFaultHook([](fs::Op op, const std::string& path) {
        return op == fs::Op::Open &&
                       platform::text::LowerAscii(path).find("files_ps.lst") != std::string::npos
                   ? 13
                   : 0;
    });
    Run();
    fs::SetFaultHook(nullptr);
    // The answer planned in Run stays unused: without a list, the run ends before the final
    // question.
    EXPECT_TRUE(prompter_.Texts().empty());
    EXPECT_FALSE(fs::Exists(CSummaryFilePS::GetFileName()));
    const std::string log = LogText();
    // The end line has 44 characters and its four CR LF add 8, which makes the 52 taken from the
    // end of the log.
    EXPECT_EQ(log.substr(log.size() - 52),
              "!!!!!!!!!!!!! END OF PROCESS !!!!!!!!!!!!!!!\r\n\r\n\r\n\r\n");
}

} // namespace
} // namespace corvix
