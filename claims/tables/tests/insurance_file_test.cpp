/*
 * Drives one claim output file through its life on a real temporary directory and compares the
 * bytes that end up on disk. The early tests handle a single file object directly: open, mark a
 * claim start, write, roll back or close, archive, reset and configure. The last two load a
 * scrambled options file, build the insurance and file tables from it and go through the steps of
 * a run in order. Text is written with LF but stored with CR LF, so positions and sizes here count
 * file bytes, not characters.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "claims/record/carrier_class.h"
#include "claims/tables/ins_opt.h"
#include "claims/tables/insurance_file.h"
#include "claims/tables/insurance_file_table.h"
#include "claims/tables/insurance_table.h"
#include "testsupport/claims/insurance_fixture.h"

namespace corvix::testing {
using testsupport::claims::XorScramble;

namespace {

using testsupport::claims::FileLine;
using testsupport::claims::InsuranceFixture;

namespace stdfs = std::filesystem;

// A claim of 16 plain lines that takes 1024 bytes in the file (CR LF ends).
std::string PlainClaim(char letter) {
    std::string out;
    for (int k = 0; k < 16; ++k) {
        char head[32];
        std::snprintf(head, sizeof head, "CLAIM %c LINE %02d ", letter, k);
        std::string text = head;
        for (int i = 0; text.size() < 62; ++i)
            text += static_cast<char>('a' + (k + i) % 26);
        out += text + "\n";
    }
    return out;
}

// Reads an expected result from the test data directory. Without the environment variable the path
// is taken from the current directory, so the test must then be started at the top of the source
// tree.
std::string Golden(const std::string& name) {
    const char* source = std::getenv("CORVIX_SOURCE_DIR");
    std::string bytes;
    platform::fs::ReadFile(
        std::string(source ? source : ".") + "/claims/tables/tests/data/run/" + name, bytes);
    return bytes;
}

// Collects the names of files and directories below dir, relative to it and with forward slashes.
// Directories count too, so an empty one still shows up. The set sorts the names, which makes
// comparisons independent of the order in which the file system returns them.
std::set<std::string> Listing(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : stdfs::recursive_directory_iterator(dir))
        names.insert(stdfs::relative(entry.path(), dir).generic_string());
    return names;
}

class InsuranceFileTest : public InsuranceFixture {
protected:
    // A file of (CARR_MEDICARE, NM) in carrier directory "MC", base name
    // ub090101, with its directory made.
    CInsuranceFile& MakeFile(int32_t format = kFormatUbNsf, int32_t carrier = CARR_MEDICARE,
                             int32_t state = 33) {
        // Each call destroys the previous object, so a reference returned by an earlier call must
        // not be used after the next one. Tests that loop over cases take a new reference every
        // time round.
        file_ = std::make_unique<CInsuranceFile>(carrier, state);
        InsuranceFileConfig c;
        c.outputFormat = format;
        c.carrierDirectory = "MC";
        file_->Configure(c);
        // The base name is given in lower case, while the tests look for UB090101.NSF: the name on
        // disk is in upper case.
        file_->baseName = "ub090101";
        stdfs::create_directories(Path("MC"));
        return *file_;
    }
    std::unique_ptr<CInsuranceFile> file_;
};

TEST_F(InsuranceFileTest, FirstClaimRolledBackLeavesTheFileEmpty) {
    CInsuranceFile& f = MakeFile();
    ASSERT_EQ(f.Open("w"), 1);
    // The mark returns the file position where the claim begins, and 0 means nothing precedes it.
    // Rolling back to 0 therefore leaves no data at all, which is why hasData must drop to 0 here.
    // In the next test 10 bytes precede the claim and the flag stays 1.
    EXPECT_EQ(f.MarkClaimStart(), 0);
    f.File().Write(PlainClaim('A'));
    f.hasData = 1;
    f.RollBackClaim();
    EXPECT_EQ(f.hasData, 0);
    f.Close();
    EXPECT_EQ(Read("MC/UB090101.NSF"), "");
}

TEST_F(InsuranceFileTest, RollBackCutsAtTheClaimStartInFileBytes) {
    CInsuranceFile& f = MakeFile();
    ASSERT_EQ(f.Open("w"), 1);
    f.File().Write("line one\n");
    EXPECT_EQ(f.MarkClaimStart(), 10); // "line one\r\n"
    f.File().Write(PlainClaim('B'));
    f.hasData = 1;
    f.RollBackClaim();
    EXPECT_EQ(f.hasData, 1);
    // Writing goes on straight after the cut. Had the position stayed behind the removed claim,
    // "after" would not follow "line one" directly.
    f.File().Write("after\n");
    f.Close();
    EXPECT_EQ(Read("MC/UB090101.NSF"), "line one\r\nafter\r\n");
}

// Marking a claim start also saves claimCounter for the two ANSI 837 formats. The counter goes
// from 7 to 12 during the claim and the rollback brings back 7. The NSF format is the
// counter-case: its rollback leaves 12.
TEST_F(InsuranceFileTest, Ansi837RollBackRestoresTheClaimCounter) {
    for (int32_t format : {kFormatUbAnsi837, kFormatHcfaAnsi837, kFormatUbNsf}) {
        CInsuranceFile& f = MakeFile(format);
        ASSERT_EQ(f.Open("w"), 1);
        f.claimCounter = 7;
        f.MarkClaimStart();
        f.claimCounter = 12;
        f.RollBackClaim();
        EXPECT_EQ(f.claimCounter, format == kFormatUbNsf ? 12 : 7) << format;
        f.Close();
    }
}

// Opening for update or append starts at the end of the existing 10 bytes, and the run, batch and
// claim marks all take that position. This matters because closing cuts the file at the current
// position: if "r+" started at 0, opening and closing alone would empty the file. Mode "w" does
// empty it and marks 0.
TEST_F(InsuranceFileTest, OpenModesPositionAndMark) {
    Put("MC/UB090101.NSF", "0123456789");
    CInsuranceFile& f = MakeFile();
    ASSERT_EQ(f.Open("r+"), 1);
    EXPECT_EQ(f.File().Tell(), 10);
    EXPECT_EQ(f.openPosition, 10);
    EXPECT_EQ(f.batchStart, 10);
    EXPECT_EQ(f.claimStart, 10);
    f.Close();
    EXPECT_EQ(Read("MC/UB090101.NSF"), "0123456789");

    ASSERT_EQ(f.Open("a"), 1);
    EXPECT_EQ(f.claimStart, 10);
    f.Close();

    ASSERT_EQ(f.Open("w"), 1);
    EXPECT_EQ(f.claimStart, 0);
    f.Close();
    EXPECT_EQ(Read("MC/UB090101.NSF"), "");
}

// Close truncates at the current position, not at the furthest byte written. After a seek to 4,
// the ten digits shrink to "0123". Code that moves back in the file must return to the end before
// closing, or it loses what follows.
TEST_F(InsuranceFileTest, CloseCutsAtTheCurrentPosition) {
    Put("MC/UB090101.NSF", "0123456789");
    CInsuranceFile& f = MakeFile();
    ASSERT_EQ(f.Open("r+"), 1);
    f.File().Seek(4, SEEK_SET);
    f.Close();
    EXPECT_EQ(Read("MC/UB090101.NSF"), "0123");
    EXPECT_FALSE(f.IsOpen());
    f.Close(); // a closed file only clears its flag
    EXPECT_EQ(f.openFlag, 0);
}

TEST_F(InsuranceFileTest, FailedOpenIsShownRetriedOnceAndSkipped) {
    CInsuranceFile& f = MakeFile();
    int opens = 0;
    // The hook fails only opens whose path contains the upper-case file name and returns 0 for
    // everything else, so other file work goes on normally. It holds a reference to the local
    // counter and must be removed before the test returns.
    platform::fs::SetFaultHook([&](platform::fs::Op op, const std::string& path) {
        if (op == platform::fs::Op::Open && path.find("UB090101.NSF") != std::string::npos) {
            ++opens;
            return EACCES;
        }
        return 0;
    });
    EXPECT_EQ(f.Open("a"), 0);
    platform::fs::SetFaultHook(nullptr);
    // One first attempt plus one retry after the first message. The second message then reports
    // that the file is skipped, and Open returns 0.
    EXPECT_EQ(opens, 2);
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(
        Boxes()[0],
        "ERROR: Unable to open " + dir_ +
            "/MC/ub090101.nsf. Make the directory if it doesn't exist, and make sure no other "
            "program has this file open. Then hit Ok to retry once.");
    EXPECT_EQ(Boxes()[1], "ERROR: Unable to open " + dir_ +
                              "/MC/ub090101.nsf. Contact Corvix for help. Skipping this file.");
    EXPECT_EQ(prompter_.History()[1].icon, platform::prompt::Icon::Warning);
    EXPECT_EQ(LogCounters().hcfa, 2);
    // The writers do nothing for a file that is not open.
    f.WriteFileStart();
    f.WriteFileEnd();
    EXPECT_FALSE(Has("MC/UB090101.NSF"));
}

TEST_F(InsuranceFileTest, ArchivingTakesTheFirstFreeNumber) {
    CInsuranceFile& f = MakeFile();
    Put("MC/UB090101.NSF", "current");
    for (const char* n : {"1", "2", "3"})
        Put(std::string("MC/UB090101.") + n, n);
    f.ArchiveExistingFile();
    EXPECT_FALSE(Has("MC/UB090101.NSF"));
    EXPECT_EQ(Read("MC/UB090101.4"), "current");
    EXPECT_EQ(Read("MC/UB090101.1"), "1");

    // With TestNumbering the copies are numbered .t1, .t2, ...
    Shell().testNumbering = true;
    Put("MC/UB090101.NSF", "second");
    f.ArchiveExistingFile();
    EXPECT_EQ(Read("MC/UB090101.T1"), "second");
    EXPECT_FALSE(Has("MC/UB090101.5"));

    // Nothing to archive: nothing happens.
    f.ArchiveExistingFile();
    EXPECT_FALSE(Has("MC/UB090101.T2"));
}

// On a case-sensitive file system "ub090101.1" and "UB090101.1" are different names, yet the
// lower-case one must count as taken. The copy therefore gets number 2, and its new name is
// written in upper case even though the source was in lower case.
TEST_F(InsuranceFileTest, ArchivingFindsFilesWhateverTheirCase) {
    CInsuranceFile& f = MakeFile();
    Put("MC/ub090101.nsf", "lower");
    Put("MC/ub090101.1", "taken");
    f.ArchiveExistingFile();
    EXPECT_FALSE(Has("MC/ub090101.nsf"));
    EXPECT_EQ(Read("MC/ub090101.1"), "taken");
    EXPECT_EQ(Read("MC/UB090101.2"), "lower");
}

// A reset clears the claim and batch counts and marks a batch start as pending, but it keeps the
// running counters by copying them to savedCounters. The control text goes back to "1" only for
// the HCFA ANSI 837 format, and there the pair of carrier 0 and state 40 is an exception. The
// second and third cases change one half of that pair each, to show that both halves must match.
TEST_F(InsuranceFileTest, ResetForRunControlText) {
    struct Case {
        int32_t format;
        int32_t carrier;
        int32_t state;
        const char* expected;
    } cases[] = {
        {kFormatHcfaAnsi837, 0, 40, "keep"},
        {kFormatHcfaAnsi837, 0, 33, "1"},
        {kFormatHcfaAnsi837, 3, 40, "1"},
        {kFormatUbAnsi837, 0, 33, "keep"},
    };
    for (const Case& c : cases) {
        CInsuranceFile& f = MakeFile(c.format, c.carrier, c.state);
        f.controlText = "keep";
        f.claimCount = 5;
        f.batchCount = 2;
        f.batchClaimCount = 3;
        f.counters = {1, 2, 3, 4};
        f.ResetForRun();
        EXPECT_EQ(f.controlText, c.expected) << c.carrier << "," << c.state;
        EXPECT_EQ(f.claimCount, 0);
        EXPECT_EQ(f.batchCount, 0);
        EXPECT_EQ(f.runStartValue, 1);
        EXPECT_EQ(f.batchStartPending, 1);
        EXPECT_EQ(f.batchClaimCount, 0);
        EXPECT_EQ(f.savedCounters, (std::array<int32_t, 4>{1, 2, 3, 4}));
    }
}

// Text fields are cut to fixed widths, here 19, 16, 10, 5, 5 and 3 characters; for example
// "0040100" becomes "00401". The carrier directory is not cut and keeps all 150 characters. An
// underscore as code character stands for a space, and any other character tried here is taken as
// it is.
TEST_F(InsuranceFileTest, ConfigureCutsFixedFieldsAndFollowsTheFormat) {
    CInsuranceFile f(CARR_MEDICARE, 33);
    InsuranceFileConfig c;
    c.identifierText1 = std::string(40, '1');
    c.identifierText2 = std::string(40, '2');
    c.identifierText3 = std::string(40, '3');
    c.versionText = "0040100";
    c.identifierText4 = "ABCDEFG";
    c.identifierText5 = "WXYZ";
    c.codeCharacter = '_';
    c.outputFormat = kFormatHcfaPaper;
    c.carrierDirectory = std::string(150, 'd');
    f.Configure(c);
    EXPECT_EQ(f.identifierText1, std::string(19, '1'));
    EXPECT_EQ(f.identifierText2, std::string(16, '2'));
    EXPECT_EQ(f.identifierText3, std::string(10, '3'));
    EXPECT_EQ(f.versionText, "00401");
    EXPECT_EQ(f.identifierText4, "ABCDE");
    EXPECT_EQ(f.identifierText5, "WXY");
    EXPECT_EQ(f.codeCharacter, ' ');
    EXPECT_EQ(f.hcfaFlag, 1);
    EXPECT_EQ(f.carrierDirectory.size(), 150u);
    c.outputFormat = kFormatUbPaper;
    c.codeCharacter = 'Q';
    f.Configure(c);
    EXPECT_EQ(f.hcfaFlag, 0);
    EXPECT_EQ(f.codeCharacter, 'Q');
    c.outputFormat = -1;
    // The UB paper format has just set the flag to 0. Setting it to 1 by hand makes it possible to
    // tell "left alone" from "cleared".
    f.hcfaFlag = 1;
    f.Configure(c);
    EXPECT_EQ(f.hcfaFlag, 1); // a format outside 0-6 leaves it
    EXPECT_EQ(f.GetCarrierIndex(), 0);
}

// The check follows the path part by part, with both slash and backslash as separators. "a/.."
// comes back to the starting directory and is accepted, while "a/../.." climbs one level above it
// and is refused. Names that merely contain dots, such as "..x", are ordinary. A leading separator
// or a drive letter is refused whatever follows.
TEST_F(InsuranceFileTest, CarrierDirectoryMustStayInside) {
    struct Case {
        const char* dir;
        bool inside;
    } cases[] = {
        {"", true},         {"UBMCARE", true},       {"a/b", true},
        {"a\\b", true},     {"./a", true},           {"a/..", true},
        {"..x", true},      {"x..", true},           {"../x", false},
        {"..", false},      {"..\\x", false},        {"/x", false},
        {"\\x", false},     {"C:x", false},          {"c:\\x", false},
        {"a/../..", false}, {"a\\..\\..\\b", false}, {"./../x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsCarrierDirectoryInside(c.dir), c.inside) << c.dir;
}

TEST_F(InsuranceFileTest, DirectoriesOutsideThePracticeAreRefused) {
    // A practice inside a folder of its own, so that anything created next
    // to it would show.
    stdfs::path practice = stdfs::path(dir_) / "practice";
    stdfs::create_directories(practice);
    options_.CorvixDir = practice.string() + "/";
    Shell().programDir = practice.string();
    Shell().dataDir = practice.string() + "/";
    const std::string outsideName = "escaped";
    const std::string absolute = dir_ + "/absolute";
    // Field 27 of a file line is the carrier directory. The first record climbs out with "../" and
    // the second gives an absolute path, so each kind of refusal is covered and each produces one
    // message box.
    Put("practice/insUb92.opt", XorScramble("[insurances]\n"
                                            "1,CARR_MEDICARE,NM,CARR_MEDICARE,NM,DOC,,C,MEDICARE\n"
                                            "2,CARR_BCBS,NM,CARR_BCBS,NM,DOC,,G,BCBS\n"
                                            "[insurance files]\n" +
                                            FileLine({{27, "../" + outsideName}}) + "\n" +
                                            FileLine({{1, "CARR_BCBS"}, {27, absolute}}) + "\n"));
    CInsOpt opt;
    EXPECT_FALSE(opt.Load(practice.string(), CInsOpt::kUb92));
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_NE(Boxes()[0].find("[insurance files] section!"), std::string::npos);
    EXPECT_NE(Boxes()[1].find(absolute), std::string::npos);

    // Even when the refused records are used anyway, nothing appears or
    // disappears outside the practice.
    Put(outsideName + "/UB090101.NSF", "not ours");
    CInsuranceTable insurances;
    insurances.Build(opt.Insurances());
    CInsuranceFileTable files;
    files.Build(insurances, opt.InsuranceFiles());
    // The listing is taken after the test's own files are in place and before the first run step,
    // so any difference outside the practice comes from the run itself.
    std::set<std::string> before = Listing(dir_);
    files.CreateCarrierDirectories();
    files.PrepareForRun("ub090101");
    files.ResetForRun();
    files.WriteFileStarts();
    for (size_t i = 0; i < files.GetSize(); ++i)
        files.GetAt(static_cast<int32_t>(i))->Open("a");
    files.CloseAll(0);
    files.WriteFileEnds();
    files.RewriteFileStarts();
    files.RemoveEmptyFiles();
    files.RemoveNsfFiles(true);
    std::set<std::string> after = Listing(dir_);
    // Names starting with "practice" are passed over, because the run may change things there. The
    // two loops look in both directions: this one finds additions, the next one finds removals.
    for (const std::string& name : after) {
        if (name.rfind("practice", 0) != 0) {
            EXPECT_TRUE(before.count(name)) << "created outside: " << name;
        }
    }
    for (const std::string& name : before) {
        if (name.rfind("practice", 0) != 0) {
            EXPECT_TRUE(after.count(name)) << "removed outside: " << name;
        }
    }
    // The listings compare names only, so a file overwritten in place would go unnoticed without
    // this check of its contents.
    EXPECT_EQ(Read(outsideName + "/UB090101.NSF"), "not ours");
    EXPECT_FALSE(stdfs::exists(absolute));
}

// Goes through a whole run: load, build, create directories, prepare, reset, write starts, write
// claims, close, write ends, rewrite starts and remove empty files. Claim A is kept and claim B is
// rolled back, so only A may appear in the result. The earlier file must come out unchanged as
// number 1.
TEST_F(InsuranceFileTest, RunSequenceLeavesTheGoldenFiles) {
    PutOptions(
        "[insurances]\n"
        "1,CARR_MEDICARE,NM,CARR_MEDICARE,NM,DOC,TRUE,C,MEDICARE NM\n"
        "2,CARR_SELFPAY,NM,CARR_SELFPAY,NM,DOC,,P,SELF PAY\n"
        "3,CARR_PAPER,ALL_STATES,CARR_PAPER,ALL_STATES,DOC,,F,PAPER CLAIMS\n"
        "[insurance files]\n" +
        FileLine() + "\n" +
        FileLine({{1, "CARR_SELFPAY"}, {3, "0"}, {25, "PAPER"}, {27, "SELFPAY"}}) + "\n" +
        FileLine({{1, "CARR_PAPER"}, {2, "ALL_STATES"}, {3, "0"}, {25, "PAPER"}, {27, "PAPER"}}) +
        "\n");
    // The file of an earlier run of the same day.
    Put("UBMCARE/UB090101.NSF", Golden("UB090101.1"));

    CInsOpt opt;
    ASSERT_TRUE(opt.Load(dir_, CInsOpt::kUb92)) << ::testing::PrintToString(Boxes());
    CInsuranceTable insurances;
    insurances.Build(opt.Insurances());
    CInsuranceFileTable files;
    ASSERT_TRUE(files.Build(insurances, opt.InsuranceFiles())) << ::testing::PrintToString(Boxes());
    files.CreateCarrierDirectories();
    files.PrepareForRun("ub090101");
    files.ResetForRun();
    files.WriteFileStarts();

    CInsuranceFile* medicare = files.GetAt(files.Find(CARR_MEDICARE, 33));
    // Find gives -1 for an unknown pair and GetAt turns that into null, so this one check covers
    // both a missing file and a bad index.
    ASSERT_NE(medicare, nullptr);
    ASSERT_EQ(medicare->Open("a"), 1);
    medicare->MarkClaimStart();
    medicare->File().Write(PlainClaim('A'));
    // The test does by hand what a claim writer has to do after a claim is complete: set hasData
    // and raise the count. Without hasData, RemoveEmptyFiles would delete the file at the end of
    // the run, even though it holds the 1024 bytes of claim A.
    medicare->hasData = 1;
    ++medicare->claimCount;
    medicare->MarkClaimStart();
    medicare->File().Write(PlainClaim('B'));
    medicare->RollBackClaim();

    files.CloseAll(0);
    files.WriteFileEnds();
    files.RewriteFileStarts();
    files.RemoveEmptyFiles();

    EXPECT_EQ(Read("UBMCARE/UB090101.NSF"), Golden("UB090101.NSF"));
    EXPECT_EQ(Read("UBMCARE/UB090101.1"), Golden("UB090101.1"));
    std::set<std::string> names = Listing(dir_);
    names.erase("UNIQUE.DAT"); // the electronic file id counter
    // PAPER and SELFPAY appear as bare directories: their files received no claims and are gone by
    // the end, but the directories stay.
    EXPECT_EQ(names, (std::set<std::string>{"PAPER", "SELFPAY", "UBMCARE", "UBMCARE/UB090101.1",
                                            "UBMCARE/UB090101.NSF", "claims", "claims/cvx",
                                            "insUb92.opt"}));
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

} // namespace
} // namespace corvix::testing
