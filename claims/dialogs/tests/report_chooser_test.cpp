// The report chooser: its filter, the name it offers, and what it does with
// the user's choice.
#include "claims/dialogs/report_chooser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "claims/dialogs/dialog_runners.h"
#include "claims/shell/shell_state.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

using testsupport::claims::ShellFixture;

struct RecordingChooser final : FileChooser {
    std::vector<FileChooserSpec> asked;
    std::optional<std::string> answer;
    std::optional<std::string> ChooseOpen(const FileChooserSpec& spec) override {
        asked.push_back(spec);
        return answer;
    }
    std::optional<std::string> ChooseSave(const FileChooserSpec& spec) override {
        asked.push_back(spec);
        return std::nullopt;
    }
};

TEST(ReportChooserTest, FilterNamesTheTitleAndPatternThenAllFiles) {
    EXPECT_EQ(ReportChooserFilter("Check Fields", "fields.chk"),
              "Check Fields (fields.chk)|fields.chk|All Files (*.*)|*.*||");
}

// The shell fixture's clock is 1 September 2001.
TEST_F(ShellFixture, ReportChooserOffersTheDefaultNameOfEachKindOfCall) {
    const std::string archive = Shell().archiveDir;
    Put("claims/cvx/UB090101.sum", "today's summary");
    struct Case {
        const char* title;
        const char* pattern;
        const char* defaultText;
        bool anyDate;
        int runType;
        const char* expected;
    };
    const Case cases[] = {
        // Menu commands pass the flag 1.
        {"Summary", "*.sum;*.s0*", ".s*", true, kRunNone, "*.s*"},
        {"Insurance Rpts", "*.835;*.i0*", ".i*;*.835", true, kRunNone, "*.i*;*.835"},
        {"Check Fields", "fields.chk", "fields.chk", true, kRunNone, "fields.chk"},
        {"Claims", "claims.*", "claims.*", true, kRunNone, "claims.*"},
        // After a run the summary is offered with the flag 0: today's file
        // when it is there, else any.
        {"Summary", "*.sum", ".sum", false, kRunUb92, "UB090101.sum"},
        {"Summary", "*.sum", ".sum", false, kRunNone, "*.sum"},
        {"Summary", "*.s0*", ".s01", false, kRunUb92, "*.s01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " " + c.defaultText);
        Shell().runType = c.runType;
        EXPECT_EQ(ReportChooserDefaultName(archive, c.title, c.pattern, c.defaultText, c.anyDate),
                  c.expected);
    }
}

TEST_F(ShellFixture, ReportChooserStartsInTheDirectoryAndOpensTheChoice) {
    RecordingChooser chooser;
    ChooseAndOpenReport(Shell().archiveDir, "Summary", "*.sum", ".sum", true, chooser);
    ASSERT_EQ(chooser.asked.size(), 1u);
    EXPECT_EQ(chooser.asked[0].initialDirectory, dir_ + "/claims/cvx");
    EXPECT_EQ(chooser.asked[0].defaultName, "*.sum");
    EXPECT_EQ(chooser.asked[0].filter, "Summary (*.sum)|*.sum|All Files (*.*)|*.*||");
    // Cancelled: nothing is said.
    EXPECT_TRUE(prompter_.History().empty());

    // A chosen file that has gone meanwhile: the text editor's check says so.
    chooser.answer = Path("claims/cvx/gone.sum");
    ChooseAndOpenReport(Shell().archiveDir, "Summary", "*.sum", ".sum", true, chooser);
    EXPECT_EQ(prompter_.Texts(),
              std::vector<std::string>{"Can't Open the file " + Path("claims/cvx/gone.sum")});
}

} // namespace
} // namespace corvix
