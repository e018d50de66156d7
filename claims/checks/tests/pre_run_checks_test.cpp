// The pre-run checks in a temporary program directory: where the problems go
// (every one in options.err, the box for each), the picture table they load
// and the insured-id check over it.
#include "claims/checks/pre_run_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "claims/shell/field_rules.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/app_options.h"
#include "platform/fs/fs.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

// Follows each problem in options.err. It begins with its own line break, so the file shows an
// empty line between a problem and its advice.
constexpr const char kAdvice[] =
    "\r\nFirst try to correct the options in the Setup window (Process "
    "menu). If the problem still occurs\r\n";

// SetUp builds a directory in which one thing is still lacking, neicId.dat. Each test adds that
// file in the shape it needs, or leaves it out to get exactly one problem.
class PreRunChecksTest : public testsupport::claims::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        options_.ClaimDir = dir_ + "/claims/";
        options_.CorvixDir = dir_ + "/";
        options_.DataDir = dir_ + "/";
        SetAppOptions(&options_);
        Shell().ubPattern = "claims.*";
        Put("corvixc.opt", "x");
        Put("unique.dat", "12\r\n");
        // A complete payer record. The faulty record in the first test has the same columns but
        // stops before the last field, the single F.
        Put("payor.dat", "AETNA, U.S. HEALTHCARE                  AETNA01  000000 NOCD 0076 F\r\n");
    }
    void TearDown() override {
        // The picture table and the options pointer outlive a test object. Both are withdrawn here
        // because options_ is destroyed with the fixture and the next test must start without a
        // table.
        FreeInsuredIdPictures();
        SetAppOptions(nullptr);
        ShellFixture::TearDown();
    }

    CAppOptions options_;
};

TEST_F(PreRunChecksTest, EveryProblemLandsInTheErrorFileWithItsAdvice) {
    // Three problems from three checks: each one opens options.err anew.
    Put("options.err", "left from start-up\r\n");
    Put("payor.dat", "AETNA, U.S. HEALTHCARE                  AETNA01  000000 NOCD 0076 F\r\n"
                     "SHORT                                   AETNA02  000000 NOCD 0076\r\n");
    // The type letter x comes before the count 5, which the picture rules refuse; "5x" order is
    // what they expect.
    Put("neicId.dat", "P1 x5n\r\n");
    options_.ClaimDir = dir_ + "/nowhere/";

    EXPECT_EQ(CheckAllBeforeRun(), 3);

    const std::string err = Read("options.err");
    const std::vector<std::string> problems = {
        "Invalid Claim file directory '" + dir_ +
            "/nowhere/'! Open the setup window from the Process menu to fix it.",
        "Error in File payor.dat: Missing one field on line 2",
        "Error in neicId.dat: invalid string for payor id:P1. You must specify the number of "
        "characters before their type.",
    };
    // The search position moves past each hit, so the problems must appear in this order and one
    // passage cannot satisfy two of them.
    size_t at = 0;
    for (const std::string& problem : problems) {
        const size_t found = err.find(problem + "\r\n" + kAdvice, at);
        ASSERT_NE(found, std::string::npos) << problem << "\nin:\n" << err;
        at = found + problem.size();
    }
    // The text from start-up has to be gone although all three problems of this run are kept
    // together.
    EXPECT_EQ(err.find("left from start-up"), std::string::npos);
    // The boxes carry the bare problem; the advice goes to the file alone.
    EXPECT_EQ(prompter_.Texts(), problems);
    for (const auto& shown : prompter_.History())
        EXPECT_EQ(shown.icon, platform::prompt::Icon::Error);
}

TEST_F(PreRunChecksTest, ARelativeClaimsFolderIsLookedForInsideTheProgramDirectory) {
    // An empty picture file is no problem in itself, so any count below comes from the claims
    // folder.
    Put("neicId.dat", "");
    options_.ClaimDir = "claims/";
    EXPECT_EQ(CheckAllBeforeRun(), 0) << Read("options.err");

    options_.ClaimDir = "nowhere/";
    EXPECT_EQ(CheckAllBeforeRun(), 1);
    // The message quotes the folder as the user typed it, not the full path that was looked up.
    EXPECT_EQ(prompter_.Texts().back(),
              "Invalid Claim file directory 'nowhere/'! Open the setup window from the Process "
              "menu to fix it.");
}

TEST_F(PreRunChecksTest, WithoutAnErrorFileTheProblemsGoToTheLog) {
    // A directory under the name options.err cannot be opened as a file, which forces the fallback
    // to corvix.out.
    std::filesystem::create_directory(Path("options.err"));
    Put("neicId.dat", "P1 3-n\r\n");
    EXPECT_EQ(CheckAllBeforeRun(), 1);
    EXPECT_NE(Read("corvix.out").find("You must put a digit after a '-'"), std::string::npos);
}

TEST_F(PreRunChecksTest, PictureTableKeepsIdsAndCleanedPictures) {
    // Six lines give three records. The comment line, the blank line and "abc", which has no
    // picture, are dropped without an error. The text after # is cut from the second line, and
    // blanks and plus signs go, so "2n + '-' + 7n" becomes "2n'-'7n".
    Put("neicId.dat", "# payer and pictures\r\n"
                      "00401 9n1a, 9n2a # two forms\r\n"
                      "@%27\t2n + '-' + 7n\r\n"
                      "abc\r\n"
                      "LONGPAYERID12 5n\r\n"
                      "  \r\n");
    EXPECT_EQ(CheckAllBeforeRun(), 0);
    ASSERT_TRUE(InsuredIdPicturesLoaded());
    const std::vector<InsuredIdPicture>& table = InsuredIdPictures();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].payerId, "00401");
    EXPECT_EQ(table[0].pictures, "9n1a,9n2a");
    EXPECT_EQ(table[1].payerId, "@%27");
    EXPECT_EQ(table[1].pictures, "2n'-'7n");
    // The id has 13 characters and is kept whole; the insured-id test below depends on that.
    EXPECT_EQ(table[2].payerId, "LONGPAYERID12");
}

TEST_F(PreRunChecksTest, MissingPictureFileIsOneProblemAndNoTable) {
    EXPECT_EQ(CheckAllBeforeRun(), 1);
    EXPECT_EQ(prompter_.Texts(),
              std::vector<std::string>{"Cannot find " + dir_ + "/neicId.dat (NEICID.DAT)"});
    EXPECT_FALSE(InsuredIdPicturesLoaded());
}

TEST_F(PreRunChecksTest, EmptyClaimPatternAndPaperPolicy) {
    Put("neicId.dat", "");
    Shell().ubPattern.clear();
    Shell().runType = kRunUb92;
    options_.PaperVsNotify = kPaperPaper;
    // Two boxes but one problem: the note about paper claims is shown without being counted, while
    // the empty pattern is.
    EXPECT_EQ(CheckAllBeforeRun(false), 1);
    const std::vector<std::string> texts = prompter_.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rfind("Note: UB paper claims cannot currently be sent electronically.", 0),
              0u);
    EXPECT_EQ(texts[1], "You must enter a pattern in the 'Claim File' edit box in the Setup "
                        "window (Process menu)");
    EXPECT_EQ(options_.PaperVsNotify, kPaperNotify);

    // In TEST mode the policy changes without the note; without the run
    // type and the request the block does not run.
    prompter_ = platform::prompt::ScriptedPrompter();
    Shell().testMode = true;
    Put("neicIdRegr.dat", "");
    options_.PaperVsNotify = kPaperPaper;
    EXPECT_EQ(CheckAllBeforeRun(false), 1);
    EXPECT_EQ(prompter_.Texts().size(), 1u);
    EXPECT_EQ(options_.PaperVsNotify, kPaperNotify);
    // The pattern is still empty here, yet nothing is counted, because this run no longer asks for
    // the UB-92 checks.
    Shell().runType = kRunNone;
    EXPECT_EQ(CheckAllBeforeRun(false), 0);
}

struct IdCase {
    const char* what;
    int carrierClass;
    // Without a value the carrier class chooses the record, so class 27 looks for the id "@%27".
    std::optional<std::string_view> payerId;
    const char* insuredId;
    int accepted;
};

TEST_F(PreRunChecksTest, InsuredIdsAgainstThePictures) {
    // The first payer accepts two forms: nine digits and one letter, or nine digits and two
    // letters. The class record wants two digits, a dash and seven digits, so "12-1234567" fits
    // and "1231234567" fails at its third character.
    Put("neicId.dat", "00401 9n1a, 9n2a\r\n"
                      "@%27 2n'-'7n\r\n"
                      "LONGPAYERID12 5n\r\n");
    ASSERT_EQ(CheckAllBeforeRun(), 0);
    const IdCase cases[] = {
        {"payer id matches a form", 2, "00401", "123456789A", 1},
        {"payer id, trimmed", 2, "  00401 ", "123456789AB", 1},
        {"payer id, no form fits", 2, "00401", "12345", 0},
        {"payer without a picture record", 2, "99999", "anything", 1},
        {"class record", 27, std::nullopt, "12-1234567", 1},
        {"class record rejects", 27, std::nullopt, "1231234567", 0},
        {"class without a record", 28, std::nullopt, "x", 1},
        {"payer id wins over the class", 27, "99999", "x", 1},
        {"long payer id, equal", 2, "LONGPAYERID12", "12345", 1},
        {"long payer id, cut to nine", 2, "LONGPAYER", "x", 1},
    };
    for (const IdCase& c : cases) {
        int number = 0;
        // Both outputs start with stale values, which shows that an accepted id resets them to -1
        // and an empty text.
        std::string message = "old";
        EXPECT_EQ(
            ValidateInsuredId(c.carrierClass, c.payerId, "CARRIER", c.insuredId, number, message),
            c.accepted)
            << c.what;
        if (c.accepted) {
            EXPECT_EQ(number, -1) << c.what;
            EXPECT_EQ(message, "") << c.what;
        } else {
            EXPECT_EQ(number, 109) << c.what;
        }
    }

    int number = 0;
    std::string message;
    ASSERT_EQ(ValidateInsuredId(2, "00401", "AETNA", "12345", number, message), 0);
    std::string explanation;
    // The explanation is taken from MatchIdPicture itself, so this checks how the message is put
    // together and not the wording of the reason.
    MatchIdPicture("12345", "9n1a,9n2a", explanation);
    EXPECT_EQ(message, "Invalid insured ID '12345' for carrier 'AETNA'. " + explanation + ".");

    // The id that was just refused passes once the table is freed: without pictures there is
    // nothing to check against.
    FreeInsuredIdPictures();
    EXPECT_EQ(ValidateInsuredId(2, "00401", "AETNA", "12345", number, message), 1);
    EXPECT_EQ(number, -1);
}

} // namespace
} // namespace corvix
