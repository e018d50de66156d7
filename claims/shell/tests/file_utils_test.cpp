/*
 * Tests the shell's file helpers, from building and opening upper-cased data paths to wildcard
 * search, dated archiving, versioned output names and a line-width check. The pure path functions
 * run from case tables; the rest use ShellFixture, whose Put, Read, Has and Path take names
 * relative to the fixture's directory dir_. Log checks follow a fixed order: open TheProcessLog
 * with "w", call the helper, close the log, then read corvix.out and compare LogCounters. Failures
 * of the file system are staged through fs::SetFaultHook, where a non-zero errno makes an
 * operation fail and 0 lets it through, and the hook is cleared with nullptr afterwards.
 */
#include "claims/shell/file_utils.h"

#include <cerrno>
#include <filesystem>

#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

using testsupport::claims::ShellFixture;
namespace fs = platform::fs;

// The whole result is upper-cased, directory included, so it need not match the spelling on disk;
// the open helpers tested further down have to bridge that gap. Separators are added where missing
// and not doubled: "/prog", "sub/", "a", ".sum" gives "/PROG/SUB/A.SUM".
TEST(BuildDataFilePathTest, JoinsFourPartsAndUpperCases) {
    struct Case {
        const char* dir;
        const char* sub;
        const char* name;
        const char* ext;
        const char* path;
    } cases[] = {
        {"/prog", "", "unique", ".dat", "/PROG/UNIQUE.DAT"},
        {"/prog/", "cvx", "", "", "/PROG/CVX"},    // the final separator goes
        {"c", "", "unique", ".dat", "UNIQUE.DAT"}, // a one-character directory is ignored
        {"/prog", "x", "unique", "dat",
         "/PROG/UNIQUE.DAT"}, // one-character sub-directory ignored, dot added
        {"/prog", "sub", "name", "", "/PROG/SUB/NAME"}, // no final dot without extension
        {"/prog", "sub/", "a", ".sum", "/PROG/SUB/A.SUM"},
        {"", "", "fields", ".chk", "FIELDS.CHK"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildDataFilePath(c.dir, c.sub, c.name, c.ext), c.path)
            << c.dir << "|" << c.sub << "|" << c.name;
}

// Unlike BuildDataFilePath, these two keep the case of what they are given, and a one-character
// directory counts: "d" and "b" give "d/b", where the builder above drops "c".
TEST(BuildDataFilePathTest, JoinAndSelect) {
    struct Case {
        const char* dir;
        const char* name;
        const char* path;
    } joins[] = {
        {"/a/", "b", "/a/b"},
        {"/a", "b", "/a/b"},
        {"", "b", "b"}, // no directory: a relative name, never a file of the root
        {"d", "b", "d/b"},
    };
    for (const auto& c : joins)
        EXPECT_EQ(JoinDirName(c.dir, c.name), c.path) << "[" << c.dir << "]";

    // The flag picks between the normal and the regression file name; the directory is then joined
    // in front. A directory of blanks counts as none, so "  " gives plain "payor.dat" and not a
    // name starting with blanks.
    struct Select {
        bool regression;
        const char* dir;
        const char* path;
    } selects[] = {
        {false, "  ", "payor.dat"},    {false, "", "payor.dat"},
        {false, "/d", "/d/payor.dat"}, {true, "/d/", "/d/payorRegr.dat"},
        {true, "", "payorRegr.dat"},
    };
    for (const auto& c : selects)
        EXPECT_EQ(SelectDataFilePath(c.regression, c.dir, "payor.dat", "payorRegr.dat"), c.path)
            << c.regression << " [" << c.dir << "]";
}

// The path is built as CORVIX1.INI while the disk holds corvix1.ini, so both the open and the
// length query must look the name up regardless of case.
TEST_F(ShellFixture, UpperCasedPathFindsALowerCaseFile) {
    Put("corvix1.ini", "[Setup]\r\n");
    fs::TextFile f;
    ASSERT_TRUE(OpenFileChecked(f, "r", "Options", dir_, "", "corvix1", ".ini"));
    std::string line;
    ASSERT_TRUE(f.ReadLine(line));
    EXPECT_EQ(line, "[Setup]");
    // Nine bytes are the seven of "[Setup]" plus CR and LF, so the length is that of the raw file
    // although ReadLine drops the line end. The extension comes without its dot here, and the dot
    // is added.
    EXPECT_EQ(GetFileLengthByParts("Options", dir_, "", "CORVIX1", "INI"), 9);
    EXPECT_EQ(GetFileLengthByParts("Options", dir_, "", "missing", ".ini"), -1);
    // Asking for the length of a missing file gives -1 but does not count as an error, unlike a
    // failed OpenFileChecked.
    EXPECT_EQ(LogCounters().hcfa, 0);
}

// A file opened again and again by its upper-cased path (the check file,
// once per claim) is the same file each time; when it goes and another
// spelling of it comes, the next open finds the new one.
TEST_F(ShellFixture, ReopenedDataFileFollowsItsCurrentSpelling) {
    std::filesystem::create_directories(Path("checks"));
    const std::string dir = Path("checks");
    // The first pass finds no file and makes FIELDS.CHK in the lower-case folder; the second must
    // append to that same file. Closing in each pass gets the text to disk before it is read back.
    for (const char* text : {"one\n", "two\n"}) {
        fs::TextFile f;
        ASSERT_TRUE(OpenFileChecked(f, "a", "Check File", dir, "", "fields", ".chk"));
        ASSERT_TRUE(f.Write(text));
        ASSERT_TRUE(f.Close());
    }
    // Text written in text mode ends its lines with CR LF.
    EXPECT_EQ(Read("checks/FIELDS.CHK"), "one\r\ntwo\r\n");

    // From here the path used twice above no longer exists. An open that trusted a remembered
    // spelling would make a new FIELDS.CHK beside fields.chk, which append mode does without any
    // error.
    std::filesystem::remove(Path("checks/FIELDS.CHK"));
    Put("checks/fields.chk", "old\n");
    fs::TextFile f;
    ASSERT_TRUE(OpenFileChecked(f, "a", "Check File", dir, "", "fields", ".chk"));
    ASSERT_TRUE(f.Write("three\n"));
    ASSERT_TRUE(f.Close());
    // Put stores its bytes as given, so "old" keeps its bare LF, and the appended line alone gains
    // a CR.
    EXPECT_EQ(Read("checks/fields.chk"), "old\nthree\r\n");
    // This check needs a file system that tells upper from lower case; elsewhere both names would
    // mean the same file.
    EXPECT_FALSE(Has("checks/FIELDS.CHK"));

    // The folder itself renamed to another spelling.
    std::filesystem::rename(Path("checks"), Path("Checks"));
    // The variable dir still says "checks" while the folder is now "Checks", so the lookup has to
    // match folder names as well as the file name.
    ASSERT_TRUE(OpenFileQuiet(f, "r", "Check File", dir, "", "fields", ".chk"));
    std::string line;
    ASSERT_TRUE(f.ReadLine(line));
    EXPECT_EQ(line, "old");
}

// A file about to be made is named upper-cased in the folders as they are
// spelt on disk. The spelling found for a folder is used again only while
// it is still there and no folder is spelt as the name asks.
TEST_F(ShellFixture, NewDataFileGoesIntoItsFolderAsSpeltOnDiskNow) {
    std::filesystem::create_directories(Path("Practice/Reports"));
    // Neither part is spelt as on disk, and the built path asks for PRACTICE/REPORTS. The folders
    // must therefore be matched one by one before a new file can be placed in them.
    const std::string folder = dir_ + "/PRACTICE/reports";
    // Opening with "w" and closing at once leaves an empty file, which is enough to see where it
    // landed. A failed ASSERT_TRUE leaves just the lambda, so the checks after the call still run.
    const auto make = [&](const char* name) {
        fs::TextFile f;
        ASSERT_TRUE(OpenFileChecked(f, "w", "Preprocess Error Report", folder, "", name, ".pre"));
        ASSERT_TRUE(f.Close());
    };
    make("claims");
    EXPECT_TRUE(Has("Practice/Reports/CLAIMS.PRE"));
    make("claims"); // the file made is found again, not made a second time
    // Had the second open missed CLAIMS.PRE and used another spelling, the folder would hold two
    // entries.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("Practice/Reports")),
                            std::filesystem::directory_iterator{}),
              1);

    // The folder takes another spelling: the next file goes into it.
    std::filesystem::rename(Path("Practice"), Path("pRACTICE"));
    // The folder spelling found for the first file is stale now, so it has to be looked up afresh.
    make("second");
    EXPECT_TRUE(Has("pRACTICE/Reports/SECOND.PRE"));

    // A folder spelt as asked appears: it is taken from then on.
    std::filesystem::create_directories(Path("PRACTICE/REPORTS"));
    // Both pRACTICE/Reports and PRACTICE/REPORTS exist at this point. The exact spelling must win
    // even though the previous open succeeded with the other one.
    make("third");
    EXPECT_TRUE(Has("PRACTICE/REPORTS/THIRD.PRE"));
    EXPECT_FALSE(Has("pRACTICE/Reports/THIRD.PRE"));
}

TEST_F(ShellFixture, FailedOpenIsLoggedOnceAndCounted) {
    ASSERT_TRUE(TheProcessLog().Open("w"));
    fs::TextFile f;
    // Both calls fail on the same missing file, but the quiet one adds neither a log line nor a
    // count. The single message and the count of 1 below therefore come from the checked call.
    EXPECT_FALSE(OpenFileChecked(f, "r", "Titles", dir_, "", "titles", ".dat"));
    EXPECT_FALSE(OpenFileQuiet(f, "r", "Titles", dir_, "", "titles", ".dat"));
    // The log is closed before corvix.out is read, so that its text is complete on disk.
    TheProcessLog().Close();
    // A missing file is named as the caller named it, never upper-cased.
    EXPECT_EQ(Read("corvix.out"), "HCFA: ***ERROR***  Can't open Titles, File Name:" + dir_ +
                                      "/titles.dat, Cause:No such file or directory\r\n\r\n");
    EXPECT_EQ(LogCounters().hcfa, 1);
}

TEST_F(ShellFixture, RemoveFileChecked) {
    // A missing file is fine and shows nothing.
    EXPECT_TRUE(RemoveFileChecked("Check File", dir_, "", "fields", ".chk"));
    EXPECT_TRUE(prompter_.History().empty());

    // The file is spelt here just as the built path asks; the next part uses a lower-case name, so
    // both ways of finding the file to delete are covered.
    Put("FIELDS.CHK", "x");
    EXPECT_TRUE(RemoveFileChecked("Check File", dir_, "", "fields", ".chk"));
    EXPECT_FALSE(Has("FIELDS.CHK"));

    // A file that cannot be deleted: a box, a log line and one system error.
    Put("fields.chk", "x");
    // Remove alone fails, with EBUSY, so finding the file, writing the log and the later reads go
    // on as usual.
    fs::SetFaultHook(
        [](fs::Op op, const std::string&) { return op == fs::Op::Remove ? EBUSY : 0; });
    ASSERT_TRUE(TheProcessLog().Open("w"));
    EXPECT_FALSE(RemoveFileChecked("Check File", dir_, "", "fields", ".chk"));
    fs::SetFaultHook(nullptr);
    TheProcessLog().Close();
    // The file as it is on disk.
    std::string path = dir_ + "/fields.chk";
    // An assertion rather than an expectation, because the next check indexes the first text; it
    // also proves that the user was asked once.
    ASSERT_EQ(prompter_.Texts().size(), 1u);
    EXPECT_EQ(prompter_.Texts()[0],
              "ERROR: Unable to remove '" + path +
                  "'. Try deleting by hand. Program will continue once you hit Ok.");
    EXPECT_EQ(Read("corvix.out"),
              "HCFA: ***ERROR***  Can't delete Check File (read only or open). File Name:" + path +
                  "\r\n");
    EXPECT_EQ(LogCounters().hcfa, 1);
    EXPECT_TRUE(Has("fields.chk"));
}

// The search has one shared state: FindFirstMatch starts it, FindNextMatch carries it on and
// CloseFindMatch ends it. Both find calls return 0 when they filled the record and 1 when there is
// nothing more.
TEST_F(ShellFixture, SharedSearchListsFilesAndDirectories) {
    FindRecord r;
    EXPECT_EQ(FindNextMatch(r), 1); // no search open
    Put("in/a.txt", "12345");
    Put("in/B.TXT", "");
    Put("in/c.dat", "");
    std::filesystem::create_directories(Path("in/sub.txt"));
    std::vector<std::string> names;
    // The loop ends on the first non-zero result, so r is read just after a successful find.
    for (int found = FindFirstMatch(Path("in/*.txt"), 0, r); found == 0; found = FindNextMatch(r)) {
        names.push_back(r.name);
        if (r.name == "a.txt") {
            EXPECT_EQ(r.size, 5);
        }
        if (r.name == "sub.txt") {
            EXPECT_EQ(r.attributes, kAttrDirectory);
        }
    }
    // The expected order is by byte value, with "B" (0x42) before "a" (0x61). The pattern *.txt
    // takes B.TXT too, so matching ignores case, and it lists the directory sub.txt along with the
    // files.
    EXPECT_EQ(names, (std::vector<std::string>{"B.TXT", "a.txt", "sub.txt"}));
    // A search that has run out keeps answering 1 and does not start over.
    EXPECT_EQ(FindNextMatch(r), 1);
    CloseFindMatch();
    EXPECT_EQ(FindFirstMatch(Path("in/*.zip"), 0, r), 1);

    // The result is 0 when a matching file allows the access asked for and -1 when nothing
    // matches, the reverse of a true or false value.
    EXPECT_EQ(AnyMatchAccessible(Path("in/*.dat"), 6), 0);
    EXPECT_EQ(AnyMatchAccessible(Path("in/*.zip"), 0), -1);

    // Two files go but the result is 1, so it reports success and is not a count. The refusals in
    // the next test return 0.
    EXPECT_EQ(RemoveMatchingFiles(Path("in"), "*.txt", true), 1);
    EXPECT_FALSE(Has("in/a.txt"));
    EXPECT_FALSE(Has("in/B.TXT"));
    EXPECT_TRUE(Has("in/c.dat"));
    EXPECT_TRUE(Has("in/sub.txt")); // directories stay
}

TEST_F(ShellFixture, RemoveMatchingFilesRefusesAMissingDirectoryOrPattern) {
    struct Case {
        std::string dir;
        std::string pattern;
    } cases[] = {
        {"", "*.*"},
        {"   ", "*.*"},
        {dir_, ""},
        {dir_, "  "},
    };
    // The error counter is not reset between the cases, so it must grow by exactly one per
    // refusal: 1, 2, 3, 4.
    int expectedCount = 0;
    for (const auto& c : cases) {
        // Opening with "w" starts an empty log, which lets each case compare the whole file with
        // its own message.
        ASSERT_TRUE(TheProcessLog().Open("w"));
        // Every delete is counted and blocked, so a refusal that does not
        // hold cannot touch the root or the current directory.
        int removes = 0;
        // Other operations pass with 0, so the log can still be written while deletes are blocked.
        fs::SetFaultHook([&removes](fs::Op op, const std::string&) {
            if (op != fs::Op::Remove) return 0;
            ++removes;
            return EPERM;
        });
        EXPECT_EQ(RemoveMatchingFiles(c.dir, c.pattern, true), 0)
            << "[" << c.dir << "|" << c.pattern << "]";
        fs::SetFaultHook(nullptr);
        TheProcessLog().Close();
        EXPECT_EQ(removes, 0) << "[" << c.dir << "|" << c.pattern << "]";
        EXPECT_EQ(LogCounters().hcfa, ++expectedCount);
        EXPECT_EQ(Read("corvix.out"),
                  "***ERROR***: Unable to remove files '" + c.pattern + "' in the directory '" +
                      c.dir +
                      "': the directory or the pattern is empty. Notify Pellora Claims.\r\n");
    }
}

// Archiving moves a file to MMDDYY plus an extension made of the given letter and a two-digit
// number, taking the first number that is free. The test fills the day's numbers to reach the
// point where none is left.
TEST_F(ShellFixture, DailyArchiveNumberingAndTheHundredthFile) {
    // The pinned run date is 2001-09-01: MMDDYY 090101.
    ASSERT_TRUE(TheProcessLog().Open("w"));
    for (int i = 0; i < 3; ++i) {
        // The file has to be made anew in each pass, since a successful archive moves it away. The
        // differing contents show which run got which number.
        Put("claims/bills.txt", "claim " + std::to_string(i));
        EXPECT_TRUE(ArchiveFileByDate(Shell().claimsDir, Shell().archiveDir, "bills", ".txt", 'c'));
    }
    EXPECT_FALSE(Has("claims/bills.txt"));
    EXPECT_EQ(Read("claims/cvx/090101.c00"), "claim 0");
    EXPECT_EQ(Read("claims/cvx/090101.c02"), "claim 2");
    std::string src = Shell().claimsDir + "bills.txt";
    // The list gathers one line per move, in order, and later moves append to it.
    std::string list = Read("claims/cvx/ARCHIVE.LST");
    EXPECT_EQ(list, "Renaming " + src + " to " + Shell().archiveDir +
                        "090101.c00 for archiving\r\n" + "Renaming " + src + " to " +
                        Shell().archiveDir + "090101.c01 for archiving\r\n" + "Renaming " + src +
                        " to " + Shell().archiveDir + "090101.c02 for archiving\r\n");

    // With 00 to 98 all taken, the hundredth file stays where it is.
    for (int n = 3; n <= 98; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "claims/cvx/090101.c%02d", n);
        Put(name, "");
    }
    Put("claims/bills.txt", "the hundredth");
    // The number 99 is still free on disk, yet the call fails: 98 is the last number handed out.
    EXPECT_FALSE(ArchiveFileByDate(Shell().claimsDir, Shell().archiveDir, "bills", ".txt", 'c'));
    TheProcessLog().Close();
    EXPECT_EQ(Read("claims/bills.txt"), "the hundredth");
    EXPECT_EQ(Read("corvix.out"),
              "***ERROR*** FILEUTIL: Can't rename " + src +
                  " to 090101 with any extension between C00-C99. Only 99 runs per day are "
                  "possible without renaming some backup files.\r\n");
    // A missing source does nothing.
    EXPECT_TRUE(ArchiveFileByDate(Shell().claimsDir, Shell().archiveDir, "none", ".txt", 'c'));
    // Covers both calls above: neither the refused file nor the missing source may have used
    // number 99.
    EXPECT_FALSE(Has("claims/cvx/090101.c99"));
}

// The check for a free name and the rename are separate steps, so another run can take the name in
// between. That case must move on to the next number, while other rename errors must stop and
// leave the source in place.
TEST_F(ShellFixture, ArchiveRenameOutcomes) {
    // The pinned run date is 2001-09-01: MMDDYY 090101.
    enum class Fault { None, TakenMeanwhile, Other };
    struct Case {
        const char* what;
        Fault fault;
        int err; // the errno of Fault::Other
        bool archived;
        // Null when the rename fails; it is read just in the branch for archived files.
        const char* target; // where the claim file ends up
        // The system's text for err, expected after "Cause:" in the log; empty when nothing may be
        // logged.
        std::string log;
    } cases[] = {
        {"free name", Fault::None, 0, true, "claims/cvx/090101.c00", ""},
        {"name taken between check and rename", Fault::TakenMeanwhile, 0, true,
         "claims/cvx/090101.c01", ""},
        {"rename fails with EIO", Fault::Other, EIO, false, nullptr, "Input/output error"},
        {"rename fails with EXDEV", Fault::Other, EXDEV, false, nullptr,
         "Invalid cross-device link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty archive folder makes 090101.c00 the first free name in each case, whatever the
        // case before left there.
        std::filesystem::remove_all(Path("claims/cvx"));
        std::filesystem::create_directories(Path("claims/cvx"));
        Put("claims/bills.txt", "the claims");
        // The counter runs on across cases, so it is cleared to let each one expect 0 or 1.
        LogCounters().Reset();
        int renames = 0;
        // Counting the renames limits the interference to the first attempt. The hook makes c00
        // and returns 0, so the real rename runs and fails by itself; the second attempt, to c01,
        // then goes through untouched.
        fs::SetFaultHook([&](fs::Op op, const std::string&) {
            if (op != fs::Op::Rename) return 0;
            ++renames;
            if (c.fault == Fault::Other) return c.err;
            // Another run takes the first free name just before the rename:
            // the rename itself then meets EEXIST.
            if (c.fault == Fault::TakenMeanwhile && renames == 1)
                Put("claims/cvx/090101.c00", "other run");
            return 0;
        });
        ASSERT_TRUE(TheProcessLog().Open("w"));
        bool archived =
            ArchiveFileByDate(Shell().claimsDir, Shell().archiveDir, "bills", ".txt", 'c');
        TheProcessLog().Close();
        fs::SetFaultHook(nullptr);

        EXPECT_EQ(archived, c.archived);
        std::string source = Shell().claimsDir + "bills.txt";
        if (c.archived) {
            EXPECT_FALSE(Has("claims/bills.txt"));
            EXPECT_EQ(Read(c.target), "the claims");
            EXPECT_EQ(Read("claims/cvx/ARCHIVE.LST"),
                      "Renaming " + source + " to " + Path(c.target) + " for archiving\r\n");
            // Losing a name to another run is ordinary and is settled by trying again, so it
            // leaves no log line and no error count.
            EXPECT_EQ(Read("corvix.out"), "");
            EXPECT_EQ(LogCounters().hcfa, 0);
        } else {
            // The file stays, archive.lst names no move, and the run's error
            // count shows the failure.
            EXPECT_EQ(Read("claims/bills.txt"), "the claims");
            // A line here would claim a move that did not happen, so the list may gain one only
            // for a rename that succeeded.
            EXPECT_FALSE(Has("claims/cvx/ARCHIVE.LST"));
            // The message names c00, the first number tried; a real error does not lead on to c01.
            EXPECT_EQ(Read("corvix.out"), "HCFA: ***ERROR***  Can't rename " + source + " to " +
                                              Shell().archiveDir +
                                              "090101.c00 for archiving, Cause:" + c.log + "\r\n");
            EXPECT_EQ(LogCounters().hcfa, 1);
        }
        // The retry must not have replaced the other run's file.
        if (c.fault == Fault::TakenMeanwhile) {
            EXPECT_EQ(Read("claims/cvx/090101.c00"), "other run");
        }
    }
}

// A blank entry joined to the claims directory would name that directory itself, and "sub" names a
// folder in it. Renaming either would carry off everything inside.
TEST_F(ShellFixture, ArchiveListedClaimFilesSkipsBlankLinesAndFolders) {
    Put("claims/one.txt", "1");
    Put("claims/sub/inside.txt", "in a folder");
    // Five entries: an empty line, one of blanks, a folder, the one real claim file and a lone
    // tab.
    Put("done.lst", "\r\n   \r\nsub\r\none.txt\r\n\t\r\n");
    EXPECT_EQ(ArchiveListedClaimFiles("done.lst"), 1);
    // The list is deleted once worked through, even when it named nothing, as the blank list below
    // shows.
    EXPECT_FALSE(Has("done.lst"));
    // Only the claim file moved: neither the claims folder (a blank line)
    // nor its sub-folder went to the archive.
    EXPECT_EQ(Read("claims/cvx/090101.c00"), "1");
    EXPECT_FALSE(Has("claims/cvx/090101.c01"));
    EXPECT_EQ(Read("claims/sub/inside.txt"), "in a folder");
    EXPECT_EQ(Read("claims/cvx/ARCHIVE.LST"), "Renaming " + Shell().claimsDir + "one.txt to " +
                                                  Shell().archiveDir +
                                                  "090101.c00 for archiving\r\n");

    // A list of blank lines names nothing.
    Put("blank.lst", "\r\n  \r\n");
    EXPECT_EQ(ArchiveListedClaimFiles("blank.lst"), 0);
    EXPECT_FALSE(Has("blank.lst"));
    EXPECT_TRUE(std::filesystem::is_directory(Path("claims/sub")));
    EXPECT_TRUE(std::filesystem::is_directory(Path("claims/cvx")));
}

TEST_F(ShellFixture, ArchiveListedClaimFilesAndSummary) {
    Put("claims/one.txt", "1");
    Put("claims/two.prn", "2");
    // The folders in the entries, with backslashes or slashes, are dropped; the base name is
    // looked up in the claims directory.
    Put("done.lst", "C:\\old\\place\\one.txt\r\n/elsewhere/two.prn\r\n");
    // Two files move and the result is still 1, so it says that something was archived, not how
    // many.
    EXPECT_EQ(ArchiveListedClaimFiles("done.lst"), 1);
    EXPECT_FALSE(Has("done.lst"));
    EXPECT_EQ(Read("claims/cvx/090101.c00"), "1");
    // The source's own extension plays no part: two.prn follows one.txt in the same numbering.
    EXPECT_EQ(Read("claims/cvx/090101.c01"), "2");
    // The list is gone after the first call, and a missing list gives 0.
    EXPECT_EQ(ArchiveListedClaimFiles("done.lst"), 0);

    Put("claims/cvx/ub090101.sum", "summary");
    // The summary's name is the prefix, the run date and .sum; its archive name drops the prefix
    // and uses the letter s.
    ArchiveSummary("ub");
    EXPECT_EQ(Read("claims/cvx/090101.s00"), "summary");
}

TEST_F(ShellFixture, VersionedNamesLookInTheirOwnDirectory) {
    Put("out/D041.nsf", "");
    Put("out/D042.nsf", "");
    // D041 and D042 are taken in out/, so D043 is next. The name comes back without its extension.
    EXPECT_EQ(MakeVersionedOutputName(Path("out/"), ".nsf", 1), "D043");
    // The current directory has nothing to do with it.
    EXPECT_EQ(MakeVersionedOutputName(Path("claims/"), ".nsf", 1), "D041");
    // In test mode the name no longer depends on the directory: the last argument 7 gives CXX7,
    // although out/ holds D041 and D042.
    Shell().testMode = true;
    EXPECT_EQ(GetVersionNumber(), "2.XX");
    EXPECT_EQ(MakeVersionedOutputName(Path("out/"), ".nsf", 7), "CXX7");
    // Set back because the rename below expects the real numbering.
    Shell().testMode = false;

    Put("out/combined.out", "upload");
    EXPECT_TRUE(RenameToVersionedNsf(Path("out/"), "combined.out", 1));
    EXPECT_EQ(Read("out/D043.nsf"), "upload");
    // The first call moved combined.out away, so there is nothing left to rename and the existing
    // files stay as they are.
    EXPECT_FALSE(RenameToVersionedNsf(Path("out/"), "combined.out", 1));
    EXPECT_EQ(Read("out/D041.nsf"), "");
}

TEST_F(ShellFixture, VersionTextsOfBothModes) {
    struct Case {
        bool regression;
        const char* number;
        const char* build;
        const char* text;
        const char* date;
    };
    // The normal text joins number, build and a suffix. The regression text has TST in the middle
    // instead, so build 0001 does not appear in it.
    const Case cases[] = {{false, "3.04", "0067", "3.04-0067-UB-WIN", "02/22/2006 22:19"},
                          {true, "2.XX", "0001", "2.XX-TST-W32", "01/01/90 0:01 am"}};
    for (const Case& c : cases) {
        Shell().testMode = c.regression;
        EXPECT_EQ(GetVersionNumber(), c.number);
        EXPECT_EQ(GetBuildNumber(), c.build);
        EXPECT_EQ(GetVersionString(), c.text);
        EXPECT_EQ(GetVersionDate(), c.date);
    }
}

TEST_F(ShellFixture, RemoveInsuranceNsfFileUsesTheInputOrTheDate) {
    // The run type supplies the "ub" in front of both names: UBBILLS.NSF from the input name and
    // ub090101.nsf from the run date.
    Shell().runType = kRunUb92;
    SetCurrentInputFile("bills", ".txt");
    Put("MCARE/UBBILLS.NSF", "x");
    Put("MCARE/ub090101.nsf", "y");
    // The flag chooses the name: false takes the current input file, true the date. Each call must
    // leave the other file alone, and "mcare" has to find the folder MCARE.
    RemoveInsuranceNsfFile("mcare", false);
    EXPECT_FALSE(Has("MCARE/UBBILLS.NSF"));
    EXPECT_TRUE(Has("MCARE/ub090101.nsf"));
    RemoveInsuranceNsfFile("mcare", true);
    EXPECT_FALSE(Has("MCARE/ub090101.nsf"));
    // The removal builds its own name from the current input and must not change it.
    EXPECT_EQ(GetCurrentInputName(), "bills");
    EXPECT_EQ(GetCurrentInputExtension(), ".txt");
}

TEST_F(ShellFixture, TruncateAndAppend) {
    Put("a.txt", "0123456789");
    fs::TextFile f;
    ASSERT_TRUE(f.Open(Path("a.txt"), "r+b"));
    TruncateFileAt(f, 4);
    // A negative length is ignored; the file keeps the four bytes left by the call before.
    TruncateFileAt(f, -1);
    f.Close();
    EXPECT_EQ(Read("a.txt"), "0123");

    // 1234 + 2 + 3 gives 1239 bytes, with a CR LF inside, so a binary copy must neither add nor
    // drop a line-end byte.
    std::string big(1234, 'x');
    big += "\r\nend";
    Put("src.bin", big);
    fs::TextFile out;
    ASSERT_TRUE(out.Open(Path("dst.bin"), "wb"));
    EXPECT_EQ(AppendFileContents(out, "b", dir_, "src.bin"), 1);
    // A missing source gives 0 and adds nothing, as the final comparison of the whole file
    // confirms.
    EXPECT_EQ(AppendFileContents(out, "b", dir_, "missing.bin"), 0);
    out.Close();
    EXPECT_EQ(Read("dst.bin"), big);
}

// A file counts as wrapped when none of its first eight lines is longer than 80 characters once
// trailing blanks are dropped. Lines starting with YA0 keep their blanks: 3 + 77 + 2 makes 82, so
// that case fails. An empty file has no line that is too long and passes.
TEST_F(ShellFixture, WrappedAt80) {
    struct Case {
        const char* name;
        std::string contents;
        bool wrapped;
    } cases[] = {
        {"empty", "", true},
        {"eighty",
         [] {
             std::string s;
             for (int i = 0; i < 8; ++i)
                 s += std::string(80, 'A') + "\r\n";
             return s;
         }(),
         true},
        {"text beyond 80", std::string(80, 'A') + "\r\n" + std::string(81, 'B') + "\r\n", false},
        {"blanks beyond 80", std::string(80, 'A') + "     \r\n", true},
        {"YA0 keeps its blanks", "YA0" + std::string(77, 'A') + "  \r\n", false},
        {"ninth line not read",
         [] {
             // Eight short lines use up the lines examined, so the 100 characters in the ninth do
             // not matter.
             std::string s;
             for (int i = 0; i < 8; ++i)
                 s += "short\r\n";
             return s + std::string(100, 'C') + "\r\n";
         }(),
         true},
    };
    for (const auto& c : cases) {
        Put("nsf.txt", c.contents);
        fs::TextFile f;
        ASSERT_TRUE(f.Open(Path("nsf.txt"), "r"));
        // The check reads from the caller's open file, so it must put the position back for the
        // reading that follows.
        int64_t before = f.Tell();
        EXPECT_EQ(IsFileWrappedAt80(f), c.wrapped) << c.name;
        EXPECT_EQ(f.Tell(), before) << c.name;
    }
}

} // namespace
} // namespace corvix
