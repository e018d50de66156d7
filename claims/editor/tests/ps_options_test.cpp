/*
 * Checks the statement settings kept in PatStat.ini and the file moves made before an upload. Load
 * and Save turn the settings into text and back. The archiving steps then move the listed
 * statements, the transfer file and the summary to numbered names without replacing files already
 * there. The settings have to be loaded first, because archiving uses the statement directory.
 * Dated names are built from the run clock, so the tests take the day from that clock too.
 */
#include <string>
#include <vector>

#include "claims/editor/ps_options.h"
#include "claims/editor/ps_summary_file.h"
#include "claims/shell/run_clock.h"
#include "statement_fixture.h"

namespace corvix {
namespace {

// Keeps the statement files in a directory of their own, apart from the settings, the list and the
// archive, so that tests can tell a moved file from one left behind.
class PsOptionsTest : public testing::StatementFixture {
protected:
    CPSOptions LoadFrom(const std::string& text) {
        Put("PatStat.ini", text);
        CPSOptions options;
        // No case expects 77, so a Load that left the field untouched would show up. Without a
        // LabelBoxNb line the result must be -1.
        options.LabelBoxNb = 77; // Load must reset it
        options.Load(dir_);
        return options;
    }
    // Statement files live in their own directory.
    std::string StatementDir() const { return dir_ + "/stmts/"; }
};

// Indented or differently cased keys are ignored, and the last of several equal keys wins. A flag
// is set by a value that starts with YES in capitals, so YESSIR counts and yes does not. The label
// number is read up to the first character that is not a digit: 3abc gives 3, and an empty value
// gives 0, not the -1 of an absent key.
TEST_F(PsOptionsTest, LoadReadsKeysOnlyAtTheLineStartInTheirExactCase) {
    struct Case {
        const char* text;
        std::string dir;
        std::string pattern;
        std::string customer;
        int32_t backing;
        int32_t overwrite;
        int32_t labelBox;
    };
    const std::vector<Case> cases = {
        {"PatStatDir= C:\\STMTS\\ \r\nPatStatFilename=*.txt\r\nCustomerNumber=123456\r\n"
         "CreditCardBacking=YES\r\nLabelBoxOverwrite=YES\r\nLabelBoxNb=4\r\n",
         "C:\\STMTS\\", "*.txt", "123456", 1, 1, 4},
        {"  PatStatDir=/a\r\npatstatdir=/b\r\nPATSTATFILENAME=*.x\r\n", "", "", "", 0, 0, -1},
        {"CreditCardBacking=yes\r\nLabelBoxOverwrite=YESSIR\r\n", "", "", "", 0, 1, -1},
        {"CreditCardBacking=Yes\r\n", "", "", "", 0, 0, -1},
        {"LabelBoxNb=3abc\r\n", "", "", "", 0, 0, 3},
        {"LabelBoxNb=\r\n", "", "", "", 0, 0, 0},
        {"LabelBoxNb=-7\r\n", "", "", "", 0, 0, -7},
        {"PatStatDir=/first\nPatStatDir=/last\nLabelBoxNb=2\nLabelBoxNb=5\n", "/last", "", "", 0, 0,
         5},
        {"", "", "", "", 0, 0, -1},
    };
    for (const Case& c : cases) {
        const CPSOptions o = LoadFrom(c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(o.PatStatDir, c.dir);
        EXPECT_EQ(o.PatStatFilename, c.pattern);
        EXPECT_EQ(o.CustomerNumber, c.customer);
        EXPECT_EQ(o.CreditCardBacking, c.backing);
        EXPECT_EQ(o.LabelBoxOverwrite, c.overwrite);
        EXPECT_EQ(o.LabelBoxNb, c.labelBox);
    }
}

// Load does not merge into what the object held: without a file, earlier settings are replaced by
// the defaults.
TEST_F(PsOptionsTest, AMissingFileGivesTheDefaults) {
    CPSOptions options;
    options.PatStatDir = "left over";
    options.CreditCardBacking = 1;
    options.Load(dir_);
    EXPECT_EQ(options, CPSOptions());
    EXPECT_EQ(options.LabelBoxNb, -1);
}

TEST_F(PsOptionsTest, SaveWritesTheSixLinesInOrderWithCrLfAndLoadsBackEqual) {
    CPSOptions options;
    options.PatStatDir = "  /home/stmts/ ";
    options.PatStatFilename = "*.TXT";
    options.CustomerNumber = "A12345";
    options.CreditCardBacking = 1;
    options.LabelBoxOverwrite = 0;
    // Zero is written and read back as zero, distinct from the default of -1.
    options.LabelBoxNb = 0;
    ASSERT_TRUE(options.Save(dir_));
    EXPECT_EQ(Read("PatStat.ini"), "PatStatDir=/home/stmts/\r\n"
                                   "PatStatFilename=*.TXT\r\n"
                                   "CustomerNumber=A12345\r\n"
                                   "CreditCardBacking=YES\r\n"
                                   "LabelBoxOverwrite=NO\r\n"
                                   "LabelBoxNb=0\r\n");
    CPSOptions loaded;
    loaded.Load(dir_);
    // The directory was set with blanks around it, yet the two objects compare equal, so the
    // trimming is not limited to the written text.
    EXPECT_EQ(loaded, options);
}

TEST_F(PsOptionsTest, SaveReplacesAFileFoundIgnoringCaseAndFailsWhenItCannotWrite) {
    Put("PATSTAT.INI", "PatStatDir=/old\r\n");
    CPSOptions options;
    options.PatStatDir = "/new/";
    ASSERT_TRUE(options.Save(dir_));
    // On a file system that ignores case both names reach one file, and their contents agree.
    // Where case matters, a second file with other contents would mean that Save had missed the
    // existing one.
    EXPECT_FALSE(Has("PatStat.ini") && Has("PATSTAT.INI") &&
                 Read("PatStat.ini") != Read("PATSTAT.INI"));
    EXPECT_EQ(Read("PATSTAT.INI").substr(0, 18), "PatStatDir=/new/\r\n");
    // A nonzero return makes the operation fail, and 0 lets it go ahead. Failing open, write and
    // rename together covers a save in place as well as one through a temporary file.
    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string&) {
        return op == platform::fs::Op::Open || op == platform::fs::Op::Write ||
                       op == platform::fs::Op::Rename
                   ? 28
                   : 0;
    });
    EXPECT_FALSE(options.Save(dir_));
}

// Numbers are tried upward from 00. With s00 and s01 taken the summary goes to s02, and the older
// files keep their contents.
TEST_F(PsOptionsTest, ArchiveSummaryFileTakesTheFirstFreeNumber) {
    const std::string day = CurrentRunClock().DateMmddyy;
    Put("claims/cvx/" + day + "ps.sum", "summary");
    Put("claims/cvx/" + day + "ps.s00", "older");
    Put("claims/cvx/" + day + "ps.s01", "older");
    CPSOptions().ArchiveSummaryFile();
    EXPECT_EQ(Read("claims/cvx/" + day + "ps.s02"), "summary");
    EXPECT_FALSE(Has("claims/cvx/" + day + "ps.sum"));
    EXPECT_EQ(Read("claims/cvx/" + day + "ps.s00"), "older");
    // Without a summary there is nothing to do.
    CPSOptions().ArchiveSummaryFile();
    EXPECT_FALSE(Has("claims/cvx/" + day + "ps.s03"));
}

TEST_F(PsOptionsTest, ArchiveSummaryFileLeavesTheSummaryWhenAllNumbersAreTaken) {
    const std::string day = CurrentRunClock().DateMmddyy;
    Put("claims/cvx/" + day + "ps.sum", "summary");
    // Takes 00 to 98, which is 99 files. The name ending in s99 stays free, yet the summary is not
    // moved there, so 98 is the last number tried.
    for (int n = 0; n <= 98; ++n) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%02d", n);
        Put("claims/cvx/" + day + "ps.s" + suffix, "older");
    }
    CPSOptions().ArchiveSummaryFile();
    EXPECT_EQ(Read("claims/cvx/" + day + "ps.sum"), "summary");
}

// The number passed ends the new name: 5 gives D045 and 12 gives D0412. If that name is taken the
// number goes up by one, so the file lands on D046. Without a transfer file nothing is created.
TEST_F(PsOptionsTest, RenameTransferFileGivesAVersionedNameOrDoesNothing) {
    CPSOptions options;
    options.RenameTransferFile(dir_, "ledrio.ldr", 5);
    EXPECT_TRUE(platform::fs::FindFiles(dir_, "*.ldr").empty());
    Put("ledrio.ldr", "packed");
    Put("D045.ldr", "taken");
    options.RenameTransferFile(dir_, "ledrio.ldr", 5);
    EXPECT_FALSE(Has("ledrio.ldr"));
    EXPECT_EQ(Read("D045.ldr"), "taken");
    EXPECT_EQ(Read("D046.ldr"), "packed");
}

TEST_F(PsOptionsTest, ArchiveListedFilesMovesEachListedFileFoundIgnoringCase) {
    const std::string day = CurrentRunClock().DateMmddyy;
    Put("stmts/a.txt", "a");
    Put("stmts/B.TXT", "b");
    Put("stmts/with blank.txt", "c");
    Put("stmts/unlisted.txt", "u");
    Put("claims/cvx/" + day + ".p00", "older");
    // The list says b.txt while the disk has B.TXT, and gone.txt does not exist. The missing file
    // is skipped without failing the run or using up a number.
    Put("files_ps.lst", StatementDir() + "a.txt\r\n" + StatementDir() + "b.txt\r\n" +
                            StatementDir() + "with blank.txt\r\n" + StatementDir() +
                            "gone.txt\r\n");
    CPSOptions options;
    options.PatStatDir = dir_ + "/stmts"; // without its separator
    // The result says that there was a list to work on; it is not a count, since three files are
    // moved here.
    EXPECT_EQ(options.ArchiveListedFiles(), 1);
    EXPECT_EQ(Read("claims/cvx/" + day + ".p00"), "older");
    EXPECT_EQ(Read("claims/cvx/" + day + ".p01"), "a");
    EXPECT_EQ(Read("claims/cvx/" + day + ".p02"), "b");
    EXPECT_EQ(Read("claims/cvx/" + day + ".p03"), "c");
    EXPECT_FALSE(Has("claims/cvx/" + day + ".p04"));
    EXPECT_TRUE(Has("stmts/unlisted.txt"));
    EXPECT_FALSE(Has("files_ps.lst"));
    // The archive list records the name as found on disk, not as spelled in the list of files.
    const std::string archived = Read("claims/cvx/ARCHIVE.LST");
    EXPECT_NE(archived.find("B.TXT"), std::string::npos) << archived;
    // No list, or an empty one: 0.
    EXPECT_EQ(options.ArchiveListedFiles(), 0);
    // An empty list also gives 0, but it is still removed, so it cannot be taken for a new one
    // later.
    Put("files_ps.lst", "");
    EXPECT_EQ(options.ArchiveListedFiles(), 0);
    EXPECT_FALSE(Has("files_ps.lst"));
}

// Load comes first because it supplies the statement directory. The other three steps each work on
// their own file, and the checks show that none disturbs the result of another.
TEST_F(PsOptionsTest, TheWorkersFourCallsArchiveAndRenameInTurn) {
    const std::string day = CurrentRunClock().DateMmddyy;
    Put("stmts/a.txt", "a");
    Put("files_ps.lst", StatementDir() + "a.txt\r\n");
    Put("ledrio.ldr", "zip");
    Put("claims/cvx/" + day + "ps.sum", "summary");
    Put("PatStat.ini", "PatStatDir=" + StatementDir() + "\r\nPatStatFilename=*.txt\r\n");

    CPSOptions options;
    options.Load(dir_);
    EXPECT_EQ(options.ArchiveListedFiles(), 1);
    options.RenameTransferFile(dir_, "ledrio.ldr", 12);
    options.ArchiveSummaryFile();

    EXPECT_EQ(Read("claims/cvx/" + day + ".p00"), "a");
    EXPECT_EQ(Read("D0412.ldr"), "zip");
    EXPECT_EQ(Read("claims/cvx/" + day + "ps.s00"), "summary");
    EXPECT_FALSE(Has("ledrio.ldr"));
    EXPECT_FALSE(Has("files_ps.lst"));
    EXPECT_FALSE(Has("claims/cvx/" + day + "ps.sum"));
}

// The worker reaches the same steps through the installed preparation; the
// one installed before the statement code is there prepares nothing.
TEST_F(PsOptionsTest, TheInstalledPreparationArchivesAndRenamesAndTheDefaultTouchesNothing) {
    const std::string day = CurrentRunClock().DateMmddyy;
    Put("stmts/a.txt", "a");
    Put("files_ps.lst", StatementDir() + "a.txt\r\n");
    Put("ledrio.ldr", "zip");
    Put("claims/cvx/" + day + "ps.sum", "summary");
    Put("PatStat.ini", "PatStatDir=" + StatementDir() + "\r\n");

    // Passing null puts the default preparation back. It returns 0 and leaves all the files set up
    // above where they are.
    SetStatementPreparation(nullptr);
    EXPECT_EQ(TheStatementPreparation().PrepareUploads(dir_, 12), 0);
    EXPECT_TRUE(Has("files_ps.lst"));
    EXPECT_TRUE(Has("ledrio.ldr"));
    EXPECT_TRUE(Has("stmts/a.txt"));
    EXPECT_TRUE(Has("claims/cvx/" + day + "ps.sum"));

    PSStatementPreparation preparation;
    SetStatementPreparation(&preparation);
    EXPECT_EQ(TheStatementPreparation().PrepareUploads(dir_, 12), 1);
    // The installed object is a local of this test, so the pointer to it is taken back before the
    // object goes out of scope.
    SetStatementPreparation(nullptr);
    EXPECT_EQ(Read("claims/cvx/" + day + ".p00"), "a");
    EXPECT_EQ(Read("D0412.ldr"), "zip");
    EXPECT_EQ(Read("claims/cvx/" + day + "ps.s00"), "summary");
    EXPECT_FALSE(Has("ledrio.ldr"));
    EXPECT_FALSE(Has("files_ps.lst"));
    // Nothing listed: 0, and the transfer file still gets its upload name.
    Put("ledrio.ldr", "zip2");
    // The file list went with the first run, so there is nothing to archive. D0412 is still there
    // from that run, which moves the new transfer file on to D0413.
    EXPECT_EQ(preparation.PrepareUploads(dir_, 12), 0);
    EXPECT_EQ(Read("D0413.ldr"), "zip2");
}

} // namespace
} // namespace corvix
