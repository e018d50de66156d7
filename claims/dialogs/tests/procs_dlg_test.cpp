// The progress dialog's model: the carrier rows' labels and counts, the
// zero columns, the run's and the file's starts and the counts after a claim.
#include "claims/dialogs/procs_dlg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

// Calls the progress dialog's setters and reads the texts back by control number. The fixture
// creates the dialog before each test, since a dialog that was not created takes no texts. The
// column helpers walk kRows and gather one text per carrier row, blanks included, so expected
// columns are padded to the full height. Where the number of updates matters, a change listener is
// attached after the starting texts are in place and collects the controls that were given a new
// text.
class ProcsDlgTest : public testsupport::claims::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        dialog_.Create();
    }
    // The member pointer picks which of a row's control numbers is read, so one loop serves the
    // label, current and run columns.
    std::vector<std::string> Column(int CProcsDlg::CarrierRow::*column) const {
        std::vector<std::string> texts;
        for (const CProcsDlg::CarrierRow& row : CProcsDlg::kRows)
            texts.push_back(dialog_.Text(row.*column));
        return texts;
    }
    std::vector<std::string> Labels() const { return Column(&CProcsDlg::CarrierRow::label); }
    std::vector<std::string> Current() const { return Column(&CProcsDlg::CarrierRow::current); }
    std::vector<std::string> Run() const { return Column(&CProcsDlg::CarrierRow::run); }

    CProcsDlg dialog_;
};

// Serves both as labels set by hand and as the labels BeginRun is expected to put up by itself.
const std::vector<std::string> kGroups = {"Medicare",     "Medicaid",   "Champus", "BCBS",
                                          "Other direct", "Commercial", "Paper"};

// Resizing appends empty strings: {"42"} becomes "42" followed by ten blanks, the text of rows
// that hold nothing.
std::vector<std::string> Padded(std::vector<std::string> texts) {
    texts.resize(CProcsDlg::kCarrierRows);
    return texts;
}

TEST_F(ProcsDlgTest, SevenLabelsLeaveTheLastRowsBlank) {
    // All eleven rows are filled first; without this, "h" to "k" left standing below the seven new
    // labels would go unnoticed.
    dialog_.SetCarrierLabels({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"});
    dialog_.SetCarrierLabels(kGroups);
    EXPECT_EQ(Labels(), Padded(kGroups));
    EXPECT_TRUE(prompter_.Texts().empty());
}

TEST_F(ProcsDlgTest, TwelveLabelsShowElevenAndWarnOnce) {
    std::vector<std::string> labels;
    // Fourteen labels for eleven rows: L12 to L14 are dropped, and there is one warning for the
    // whole call, not one per dropped label.
    for (int i = 1; i <= 14; ++i)
        labels.push_back("L" + std::to_string(i));
    dialog_.SetCarrierLabels(labels);
    EXPECT_EQ(Labels(), std::vector<std::string>(labels.begin(), labels.begin() + 11));
    ASSERT_EQ(prompter_.History().size(), 1u);
    EXPECT_EQ(prompter_.History()[0].text, CProcsDlg::kTooManyLabels);
    EXPECT_EQ(prompter_.History()[0].icon, platform::prompt::Icon::Warning);
}

TEST_F(ProcsDlgTest, LabelsNeedTheWindow) {
    // Create is not called on this dialog, so the labels leave no text behind.
    CProcsDlg closed;
    closed.SetCarrierLabels(kGroups);
    EXPECT_EQ(closed.Text(CProcsDlg::kRows[0].label), "");
}

TEST_F(ProcsDlgTest, ZeroColumns) {
    struct Case {
        int n;
        std::vector<std::string> column;
    };
    const Case cases[] = {
        {0, Padded({})},
        {3, Padded({"0", "0", "0"})},
        {11, std::vector<std::string>(11, "0")},
    };
    for (const Case& c : cases) {
        // Fives in every row make both effects visible: with n = 3 the first three rows must turn
        // to "0" and the other eight to blank.
        dialog_.SetCurrentCounts({5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5});
        dialog_.ShowCurrentZeros(c.n);
        EXPECT_EQ(Current(), c.column) << c.n;
        dialog_.SetRunCounts({5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5});
        // The current column is filled again because ShowRunZeros is expected to reset both
        // columns, not just the run's.
        dialog_.SetCurrentCounts({5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5});
        dialog_.ShowRunZeros(c.n);
        EXPECT_EQ(Run(), c.column) << c.n;
        EXPECT_EQ(Current(), c.column) << c.n;
    }
}

TEST_F(ProcsDlgTest, CountsUseElevenValuesAtMost) {
    // The twelfth value has no row and is ignored.
    dialog_.SetRunCounts({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    EXPECT_EQ(Run(),
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));
    // Blanks the column first, so that the single value 42 is followed by ten empty rows.
    dialog_.ShowCurrentZeros(0);
    dialog_.SetCurrentCounts({42});
    EXPECT_EQ(Current(), Padded({"42"}));
}

TEST_F(ProcsDlgTest, RunAndFileStarts) {
    // Nine counts and a tax id are left over from before, so that BeginRun has something to clear;
    // the nines in rows eight and nine must turn blank, not "0".
    dialog_.SetRunCounts({9, 9, 9, 9, 9, 9, 9, 9, 9});
    dialog_.SetTaxId("123456789");
    dialog_.BeginRun();
    EXPECT_EQ(dialog_.Text(CProcsDlg::kPhaseLine), "UB-92");
    EXPECT_EQ(dialog_.Text(CProcsDlg::kBillTypeLabel), "Bill type:");
    EXPECT_EQ(dialog_.Text(CProcsDlg::kTaxIdLabel), "Tax id:");
    EXPECT_EQ(dialog_.Text(CProcsDlg::kTaxIdValue), "");
    EXPECT_EQ(dialog_.Text(CProcsDlg::kFileTotal), "0");
    for (int control : {CProcsDlg::kRunTotal, CProcsDlg::kRunPassed, CProcsDlg::kRunFailed,
                        CProcsDlg::kFilePassed, CProcsDlg::kFileFailed})
        EXPECT_EQ(dialog_.Text(control), "0") << control;
    EXPECT_EQ(Labels(), Padded(kGroups));
    EXPECT_EQ(Run(), Padded(std::vector<std::string>(7, "0")));
    EXPECT_EQ(Current(), Padded(std::vector<std::string>(7, "0")));

    // The bill type belongs to the previous file: BeginFile must blank it while it shows the new
    // total of 12.
    dialog_.SetBillType("131");
    dialog_.BeginFile(12);
    EXPECT_EQ(dialog_.Text(CProcsDlg::kFileTotal), "12");
    EXPECT_EQ(dialog_.Text(CProcsDlg::kBillTypeValue), "");

    // Between files the fields go blank instead of to "0", and the run column keeps its zeros
    // because it spans files.
    dialog_.ClearFileInfo();
    for (int control : {CProcsDlg::kBillTypeValue, CProcsDlg::kTaxIdValue, CProcsDlg::kFilePassed,
                        CProcsDlg::kFileFailed})
        EXPECT_EQ(dialog_.Text(control), "") << control;
    EXPECT_EQ(Current(), Padded({}));
    EXPECT_EQ(Run(), Padded(std::vector<std::string>(7, "0")));
}

TEST_F(ProcsDlgTest, CountsAfterAClaim) {
    ProgressDisplay::RunCounts counts;
    counts.filePassed = 1;
    counts.fileFailed = 0;
    counts.runPassed = 3;
    counts.runFailed = 2;
    // The index is the carrier group and equals the row: group 4 is the fifth row, Other direct in
    // the labels above.
    counts.fileWritten[4] = 1;
    counts.runWritten[1] = 2;
    counts.runWritten[4] = 1;
    std::vector<int> changed;
    dialog_.SetChangeListener([&](int control) { changed.push_back(control); });
    dialog_.ShowCounts(counts);
    // The total is not among the counts passed in; it is derived as 3 passed plus 2 failed.
    EXPECT_EQ(dialog_.Text(CProcsDlg::kRunTotal), "5");
    EXPECT_EQ(dialog_.Text(CProcsDlg::kRunPassed), "3");
    EXPECT_EQ(dialog_.Text(CProcsDlg::kRunFailed), "2");
    EXPECT_EQ(dialog_.Text(CProcsDlg::kFilePassed), "1");
    EXPECT_EQ(dialog_.Text(CProcsDlg::kFileFailed), "0");
    EXPECT_EQ(Current(), Padded({"0", "0", "0", "0", "1", "0", "0"}));
    EXPECT_EQ(Run(), Padded({"0", "2", "0", "0", "1", "0", "0"}));
    // Five totals plus seven groups in two columns make 19 updates; the rows below the seventh are
    // not reported.
    EXPECT_EQ(changed.size(), 5u + 14u);
    // The same counts again change nothing, so the window is not told.
    changed.clear();
    dialog_.ShowCounts(counts);
    EXPECT_TRUE(changed.empty());
}

TEST_F(ProcsDlgTest, CountsShowAgainAfterOtherTextsReplacedThem) {
    ProgressDisplay::RunCounts counts;
    counts.filePassed = 4;
    counts.fileFailed = 2;
    counts.runPassed = 9;
    counts.runFailed = 3;
    // Each group gets its own number, 10 to 16 for the file and 20 to 26 for the run, so a count
    // in the wrong row or column shows up.
    for (int group = 0; group < ProgressDisplay::kCarrierGroups; ++group) {
        counts.fileWritten[group] = 10 + group;
        counts.runWritten[group] = 20 + group;
    }
    const std::vector<std::string> current = {"10", "11", "12", "13", "14", "15", "16"};
    const std::vector<std::string> run = {"20", "21", "22", "23", "24", "25", "26"};
    struct Case {
        const char* name;
        void (*replace)(CProcsDlg&);
        size_t changes;
    };
    const Case cases[] = {
        // Every count becomes "0" or blank: all 19 are written again.
        {"run start", [](CProcsDlg& d) { d.BeginRun(); }, 5u + 14u},
        // The file's two counts and its column are blanked.
        {"new file", [](CProcsDlg& d) { d.ClearFileInfo(); }, 2u + 7u},
        {"statement texts",
         [](CProcsDlg& d) {
             // Only this text differs from the counts: the failed counter's "2" equals fileFailed,
             // so a single control is written again.
             d.SetPassedCounter("x");
             d.SetFailedCounter("2");
         },
         1u},
    };
    for (const Case& c : cases) {
        // The listener of the previous pass refers to a vector that no longer exists, so it is
        // detached before ShowCounts can call it.
        dialog_.SetChangeListener(nullptr);
        dialog_.ShowCounts(counts);
        c.replace(dialog_);
        std::vector<int> changed;
        dialog_.SetChangeListener([&](int control) { changed.push_back(control); });
        // These are the same counts as before, so the dialog has to compare with the texts now on
        // the controls; comparing with the counts last passed in would leave the replaced texts
        // standing.
        dialog_.ShowCounts(counts);
        EXPECT_EQ(dialog_.Text(CProcsDlg::kFilePassed), "4") << c.name;
        EXPECT_EQ(dialog_.Text(CProcsDlg::kFileFailed), "2") << c.name;
        EXPECT_EQ(dialog_.Text(CProcsDlg::kRunTotal), "12") << c.name;
        EXPECT_EQ(dialog_.Text(CProcsDlg::kRunPassed), "9") << c.name;
        EXPECT_EQ(dialog_.Text(CProcsDlg::kRunFailed), "3") << c.name;
        EXPECT_EQ(Current(), Padded(current)) << c.name;
        EXPECT_EQ(Run(), Padded(run)) << c.name;
        EXPECT_EQ(changed.size(), c.changes) << c.name;
    }
}

TEST_F(ProcsDlgTest, RunTextsLandOnTheirControls) {
    struct Case {
        // A pointer to the setter pairs each method with the one control it must write.
        void (CProcsDlg::*set)(std::string_view);
        int control;
    };
    const Case cases[] = {
        {&CProcsDlg::SetStatusLine, CProcsDlg::kStatusLine},
        {&CProcsDlg::SetPhaseLine, CProcsDlg::kPhaseLine},
        {&CProcsDlg::SetFileLine, CProcsDlg::kFileLine},
        {&CProcsDlg::SetBillTypeLabel, CProcsDlg::kBillTypeLabel},
        {&CProcsDlg::SetBillType, CProcsDlg::kBillTypeValue},
        {&CProcsDlg::SetTaxId, CProcsDlg::kTaxIdValue},
        {&CProcsDlg::SetClaimCounter, CProcsDlg::kClaimNumber},
        {&CProcsDlg::SetOfCounter, CProcsDlg::kFileTotal},
        // The statement run's own texts.
        {&CProcsDlg::SetTaxIdLabel, CProcsDlg::kTaxIdLabel},
        {&CProcsDlg::SetPassedCounter, CProcsDlg::kFilePassed},
        {&CProcsDlg::SetFailedCounter, CProcsDlg::kFileFailed},
    };
    // The text carries the control's own number, so a setter that wrote to another control would
    // be caught.
    for (const Case& c : cases) {
        (dialog_.*c.set)("text " + std::to_string(c.control));
        EXPECT_EQ(dialog_.Text(c.control), "text " + std::to_string(c.control));
    }
    // Numbers outside the dialog's controls name none.
    for (int control : {0, CProcsDlg::kFirstControl - 1, CProcsDlg::kLastControl + 1})
        EXPECT_EQ(dialog_.Text(control), "") << control;
}

} // namespace
} // namespace corvix
