// The "Process Patient Statements" command as the program runs it: the main
// window's command with the statement run driver and a recording progress
// window, over a statement directory of two practices, on the pinned clock.
#include "statement_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fakes.h"
#include "claims/dialogs/procs_dlg.h"
#include "claims/editor/ps_summary_file.h"
#include "claims/shell/run_counters.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "main_frame.h"
#include "platform/fs/fs.h"
#include "run_drivers.h"
#include "testsupport/claims/shell_fixture.h"
#include "testsupport/common/run_program.h"

namespace corvix {
namespace {

using platform::prompt::Answer;
using testing::RecordingWindow;

// Five-line statements: the practice and its tax id, the patient, the
// account, the balance and the closing date.
constexpr char kFormDatabase[] = "5 lines per statement\r\n"
                                 "CHECK_ADDRESS_NAME 1 0 20\r\n"
                                 "TAX_ID 1 20 10\r\n"
                                 "PATIENT_ADDRESS_NAME 2 0 20\r\n"
                                 "ACCOUNT_NUMBER 2 20 10\r\n"
                                 "NEW_BALANCE 2 30 10\r\n"
                                 "CLOSING_DATE 3 0 10\r\n";

struct Statement {
    const char* practice;
    const char* patient;
    const char* account;
    const char* balance;
};

// The print image of `statements`, each line padded to 60 columns.
std::string PrintImage(const std::vector<Statement>& statements) {
    std::string text;
    auto line = [&text](std::string s) {
        s.resize(60, ' ');
        text += s + "\r\n";
    };
    for (const Statement& s : statements) {
        std::string first = s.practice;
        first.resize(20, ' ');
        std::string second = s.patient;
        second.resize(20, ' ');
        std::string account = s.account;
        account.resize(10, ' ');
        line(first + "850000001");
        line(second + account + s.balance);
        line("09/01/2001");
        line("");
        line("");
    }
    return text;
}

// The progress window: whether the dialog existed when it was shown, every
// statement number the dialog showed while the window was up (not its
// clearing), and the dialog's texts, the boxes asked and the run type when
// it closed.
struct StatementProgressWindow final : RunWindows {
    explicit StatementProgressWindow(platform::prompt::ScriptedPrompter& boxes) : boxes(boxes) {}
    void ShowProgress(CProcsDlg& dialog) override {
        calls.push_back(std::string("show progress") + (dialog.Exists() ? "" : " (no window)"));
        dialog.SetChangeListener([this, &dialog](int control) {
            if (control == CProcsDlg::kClaimNumber && !dialog.Text(control).empty())
                claimNumbers.push_back(dialog.Text(control));
        });
    }
    void CloseProgress(CProcsDlg& dialog) override {
        calls.push_back("close progress");
        for (int control : {CProcsDlg::kPhaseLine, CProcsDlg::kFileLine, CProcsDlg::kBillTypeLabel,
                            CProcsDlg::kBillTypeValue, CProcsDlg::kOfLabel, CProcsDlg::kFileTotal})
            textsAtClose.push_back(dialog.Text(control));
        boxesAtClose = boxes.Texts().size();
        runTypeAtClose = Shell().runType;
        dialogExistedAtClose = dialog.Exists();
    }
    bool RunResults(CErrorsDlg&) override {
        calls.push_back("results");
        return false;
    }

    platform::prompt::ScriptedPrompter& boxes;
    std::vector<std::string> calls;
    std::vector<std::string> claimNumbers;
    std::vector<std::string> textsAtClose;
    size_t boxesAtClose = 0;
    int runTypeAtClose = -1;
    bool dialogExistedAtClose = false;
};

class StatementRunTest : public testsupport::claims::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        Shell().testMode = true;
        TheRunCounters() = RunCounters();
        LogCounters().Reset();
        Put("ps_db.dat", kFormDatabase);
        Put("PatStat.ini", "PatStatDir=" + dir_ + "/stmts\r\nPatStatFilename=*.txt\r\n");
        // Two practices, one's statements on either side of the other's.
        Put("stmts/clinics.txt", PrintImage({{"SOUTH CLINIC", "DOE JANE", "S-1", "12.50"},
                                             {"NORTH CLINIC", "SMITH JOHN", "N-1", "40.00"},
                                             {"SOUTH CLINIC", "ROE RICHARD", "S-2", "7.25"}}));
        RunCounters counters;
        counters.grandDate = counters.lastSendDate = "09/01/2001";
        counters.grandTime = counters.lastSendTime = "01:01:0";
        ASSERT_TRUE(SaveRunCounters(counters));
        Put("corvix.out", "earlier run\r\n");
    }
    void TearDown() override {
        Shell().testMode = false;
        LogCounters().Reset();
        ShellFixture::TearDown();
    }

    // The main window's command, with the driver as the program builds it.
    void RunCommand(RunWindows* windows) {
        StatementRunDriver driver(windows);
        MainFrameParts parts;
        parts.window = &window_;
        parts.statements = &driver;
        CMainFrame frame(parts);
        prompter_.Plan(Answer::No); // the closing question: do not open the summary
        ASSERT_TRUE(frame.OnCommand(kCmdStatements));
        EXPECT_EQ(frame.Busy(), 0);
    }

    // The names and the contents of the transfer archive's entries, read by
    // unzip.
    std::vector<std::string> ArchiveEntries() {
        auto listed =
            testsupport::common::RunProgram({"/usr/bin/unzip", "-Z1", Path("ledrio.ldr")});
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        std::vector<std::string> entries;
        for (size_t at = 0, end; (end = listed.out.find('\n', at)) != std::string::npos;
             at = end + 1)
            entries.push_back(listed.out.substr(at, end - at));
        return entries;
    }
    std::string ArchiveEntry(const std::string& name) {
        auto read =
            testsupport::common::RunProgram({"/usr/bin/unzip", "-p", Path("ledrio.ldr"), name});
        EXPECT_EQ(read.exitCode, 0) << read.err;
        return read.out;
    }

    RecordingWindow window_;
};

TEST_F(StatementRunTest, TheCommandRunsUnderTheProgressWindowAndPacksTheTransferFile) {
    StatementProgressWindow windows(prompter_);
    RunCommand(&windows);

    // The window is up for the whole run, its question included, and the
    // dialog goes only after it.
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"show progress", "close progress"}));
    EXPECT_TRUE(windows.dialogExistedAtClose);
    EXPECT_EQ(windows.runTypeAtClose, kRunStatements);
    EXPECT_EQ(windows.claimNumbers, (std::vector<std::string>{"1", "2", "3"}));
    const std::string file = dir_ + "/stmts/clinics.txt";
    EXPECT_EQ(windows.textsAtClose,
              (std::vector<std::string>{"Processing Patient Statements...", file,
                                        "Practice:", "NORTH CLINIC", "of", "3"}));
    ASSERT_EQ(prompter_.Texts().size(), 1u);
    EXPECT_EQ(windows.boxesAtClose, 1u);
    EXPECT_EQ(prompter_.Texts()[0], "Finished processing Patient Statements: 3 statements "
                                    "processed. Do you want to open the summary file?");
    EXPECT_EQ(Shell().runType, kRunNone);
    EXPECT_FALSE(TheProcessLog().IsOpen());

    EXPECT_EQ(Read("files_ps.lst"), file + "\r\n");
    // The transfer file is a ZIP archive of one ".ldo" entry: a group of
    // records per practice, the practice seen first (the first site number)
    // first, each with its statements and its trailer.
    const std::vector<std::string> entries = ArchiveEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].ends_with(".ldo")) << entries[0];
    const std::string records = ArchiveEntry(entries[0]);
    size_t at = 0;
    for (const char* next :
         {"A1      NNSOUTH CLINIC", "H1    000DOE JANE", "H1    000ROE RICHARD", "ZZ000002+",
          "A1      NNNORTH CLINIC", "H1    000SMITH JOHN", "ZZ000001+"}) {
        at = records.find(next, at);
        ASSERT_NE(at, std::string::npos) << next << " in order in\n" << records;
    }
    EXPECT_TRUE(platform::fs::FindFiles(dir_, "*.ldo").empty());
    EXPECT_EQ(TheRunCounters().grandStatements, 3);

    // The day's summary lists the statements in the order they were written,
    // the accounts by their letters and digits.
    std::string summary;
    ASSERT_TRUE(platform::fs::ReadFile(CSummaryFilePS::GetFileName(), summary));
    at = 0;
    for (const char* next : {"S1                 |DOE JANE ", "S2                 |ROE RICHARD ",
                             "N1                 |SMITH JOHN "}) {
        at = summary.find(next, at);
        ASSERT_NE(at, std::string::npos) << next << " in order in\n" << summary;
    }

    // The run's part of the log follows the earlier run and the blank the
    // command writes.
    const std::string log = Read("corvix.out");
    EXPECT_EQ(log.rfind("earlier run\r\n ===", 0), 0u) << log;
    // Each group start names the practice before it; the end, the last one.
    EXPECT_NE(log.find("File: clinics.txt\r\nProcessed practice: \r\nProcessed "
                       "practice:SOUTH CLINIC \r\nProcessed practice:NORTH CLINIC \r\nTotal "
                       "claims in 3\r\n"),
              std::string::npos)
        << log;
    EXPECT_TRUE(log.ends_with("!!!!!!!!!!!!! END OF PROCESS !!!!!!!!!!!!!!!\r\n\r\n\r\n\r\n"))
        << log;
    EXPECT_EQ(LogCounters().hcfa.load(), 0) << log;
}

TEST_F(StatementRunTest, WithoutWindowsTheRunStillPacksTheTransferFile) {
    RunCommand(nullptr);
    ASSERT_EQ(prompter_.Texts().size(), 1u);
    EXPECT_EQ(prompter_.Texts()[0], "Finished processing Patient Statements: 3 statements "
                                    "processed. Do you want to open the summary file?");
    const std::vector<std::string> entries = ArchiveEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].ends_with(".ldo")) << entries[0];
    EXPECT_EQ(TheRunCounters().grandStatements, 3);
}

} // namespace
} // namespace corvix
