// From the run to the editor: a practice of the practice writer goes through
// the ub92run tool in TEST mode, and the editor opened on the run's summary
// reaches every error line of the day's brief error file in order, each on
// the page its brief line names, through Next Error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "claims/editor/editor_doc.h"
#include "claims/shell/brief_error_file.h"
#include "claims/shell/shell_state.h"
#include "platform/fs/fs.h"
#include "platform/fs/textfile.h"
#include "platform/process/process.h"
#include "platform/text/text.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

class RunToEditorTest : public testsupport::claims::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        const char* source = std::getenv("CORVIX_SOURCE_DIR");
        const char* binary = std::getenv("CORVIX_BINARY_DIR");
        ASSERT_NE(source, nullptr);
        ASSERT_NE(binary, nullptr);
        auto written = platform::process::RunProgramAndWait(
            {"python3", std::string(source) + "/testsupport/ub92/practice_writer.py",
             std::string(binary) + "/tools/scramble/scramble",
             std::string(source) + "/testsupport/ub92/editor_practice.json", dir_});
        ASSERT_TRUE(written.started) << written.error;
        ASSERT_EQ(written.exitCode, 0);
        auto run = platform::process::RunProgramAndWait(
            {std::string(binary) + "/tools/ub92run/ub92run", "TEST", dir_});
        ASSERT_TRUE(run.started) << run.error;
        ASSERT_EQ(run.exitCode, 0);
        Shell().runType = kRunUb92;
    }
};

struct BriefError {
    int32_t file;
    std::string line;
};

// The error lines of the day's brief error file, read here on their own:
// the lines after each "[errorlist]" up to the next "[" line.
std::vector<BriefError> ReadErrorLines(const std::string& path) {
    std::vector<BriefError> errors;
    platform::fs::TextFile file;
    if (!file.Open(path, "r")) return errors;
    std::string line;
    int32_t section = -1;
    bool inList = false;
    while (file.ReadLine(line)) {
        if (line.starts_with("[")) {
            inList = line == "[errorlist]";
            if (inList) ++section;
        } else if (inList && !line.empty()) {
            errors.push_back({section, line});
        }
    }
    return errors;
}

TEST_F(RunToEditorTest, NextErrorVisitsEveryBriefErrorLineOnItsPage) {
    std::vector<std::string> summaries = platform::fs::FindFiles(Path("claims/cvx"), "ub*.sum");
    ASSERT_EQ(summaries.size(), 1u);
    std::vector<std::string> briefs = platform::fs::FindFiles(Path("claims/cvx"), "eu*.brf");
    ASSERT_EQ(briefs.size(), 1u);
    const std::vector<BriefError> errors = ReadErrorLines(Path("claims/cvx/" + briefs[0]));
    // Errors in both files, one of them on the second page of a claim.
    ASSERT_GE(errors.size(), 5u);
    ASSERT_GT(errors.back().file, 0);

    CEditorDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Path("claims/cvx/" + summaries[0])));
    const CClaim& claim = *doc.Claim();
    ASSERT_EQ(claim.FileCount(), 2);
    bool secondPage = false;
    for (size_t n = 0; n < errors.size(); ++n) {
        const BriefError& error = errors[n];
        SCOPED_TRACE(error.line);
        doc.OnGoToNextError();
        std::string box, number;
        ReadBriefBox(error.line, box);
        ReadBriefErrorNumber(error.line, number);
        EXPECT_EQ(claim.currentFileIndex, error.file);
        EXPECT_EQ(doc.currentPage, ReadBriefPageIndex(error.line));
        EXPECT_EQ(doc.errorBox, box);
        EXPECT_EQ(doc.errorDisplayState, platform::text::AtoiPrefix(number));
        std::string page;
        ReadBriefPage(error.line, page);
        secondPage |= page == "2";
        // The page shown is the page at that offset of the claim file.
        std::string file;
        ASSERT_TRUE(
            platform::fs::ReadFile(claim.claimFiles[static_cast<size_t>(error.file)], file));
        const uint32_t offset = claim.GetClaimOffset(doc.currentPage);
        std::string firstLine = file.substr(offset, file.find('\n', offset) - offset);
        while (!firstLine.empty() && (firstLine.back() == ' ' || firstLine.back() == '\r'))
            firstLine.pop_back();
        EXPECT_EQ(claim.PageLineText(0), (firstLine.empty() ? " " : firstLine) + "\n");
    }
    EXPECT_TRUE(secondPage);
    doc.OnGoToNextError();
    EXPECT_EQ(doc.errorDisplayState, kNextErrorNotFound);
    EXPECT_TRUE(doc.OnCloseDocument());
}

} // namespace
} // namespace corvix
