/*
 * Tests that turn a day's carrier files into one encrypted upload, and tests that open a report in
 * a text editor or the program's own viewer. A packaging test puts files into a scratch program
 * directory, calls PackageCombinedOutput, which gathers them as plain text in COMBINED.OUT and
 * then packs and encrypts that into combined.out, and reads the result back through Unpack. A
 * small script stands in for openssl, so the encrypted file is a fixed prefix followed by the
 * archive. The run counters, shell settings, process log, fault hook and main window host are
 * shared by the whole program, so tests set them before the call and detach their own hooks and
 * hosts afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "claims/archive/calls/archive_calls.h"
#include "claims/output/packaging.h"
#include "claims/record/carrier_class.h"
#include "claims/shell/main_frame_host.h"
#include "claims/shell/run_counters.h"
#include "claims/shell/run_log.h"
#include "claims/tables/insurance_file_table.h"
#include "claims/tables/insurance_table.h"
#include "testsupport/claims/insurance_fixture.h"
#include "testsupport/common/wait_for_text.h"

namespace corvix::testing {
using testsupport::claims::XorScramble;

namespace {

using testsupport::claims::InsuranceFixture;

namespace stdfs = std::filesystem;

// Notes every status line the packaging shows.
class RecordingProgress final : public ProgressDisplay {
public:
    // Copies the text, since a string_view need not outlive the call. The empty text that clears
    // the bar is recorded as a line of its own.
    void SetStatusLine(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

// Expected once packing has been tried, even if packing or encryption then fails. Runs that end
// sooner show no line at all: nothing to pack, an unreadable carrier file, or an upload that
// cannot be created.
const std::vector<std::string> kShownThenCleared = {"UB92:Encrypting Output", ""};

// Falls back to the working directory, so without the variable the tests must be started from the
// source root to find the fake programs.
std::string SourceDir() {
    const char* source = std::getenv("CORVIX_SOURCE_DIR");
    return source ? source : ".";
}

// The carrier is its own destination. A paper carrier gets destination state 0 while its own state
// stays 33; the others have 33 in both.
InsuranceStruct Insurance(int32_t id, int32_t carrier) {
    InsuranceStruct r;
    r.insuranceId = id;
    r.carrierId = carrier;
    r.carrierStateId = 33;
    r.destinationCarrierId = carrier;
    r.destinationCarrierStateId = carrier == CARR_PAPER ? 0 : 33;
    r.doctorDataName = "DOC";
    r.insuranceName = "NAME";
    return r;
}

// The state follows the same rule as the destination state in Insurance(): 0 for paper, 33
// otherwise. Change the two together, because the file table is built from both sets of records.
// The directory given here is also the name that appears in the section marks of the upload.
InsuranceFileStruct FileRecord(int32_t carrier, std::string dir) {
    InsuranceFileStruct r;
    r.carrierId = carrier;
    r.stateId = carrier == CARR_PAPER ? 0 : 33;
    r.config.limits[kMaxServiceLines] = 9;
    r.config.carrierDirectory = std::move(dir);
    r.config.outputFormat = carrier == CARR_PAPER ? kFormatUbPaper : kFormatUbNsf;
    return r;
}

// The counts all differ, so a header line that printed the wrong one would show. Only the CRC of
// drInfo.dat is set; the other setup files keep the default, which is why insData.dat counts as
// changed in the header test.
RunCounters SampleCounters() {
    RunCounters c;
    c.passedSinceSend = 12;
    c.failedSinceSend = 3;
    c.grandPassed = 4500;
    c.grandFailed = 77;
    c.grandStatements = 9;
    c.crcDrInfo = 0x352441C2u; // the CRC of "abc"
    c.lastSendDate = "08/30/2001";
    c.lastSendTime = "17:05:9";
    c.grandDate = "01/02/1999";
    c.grandTime = "08:00:0";
    return c;
}

// A carrier section as the upload holds it (CR LF line ends).
std::string Section(const std::string& dir, const std::string& lines,
                    const std::string& version = "2.XX-TST-W32") {
    // Section("MC", "A1\r\n") gives the line "~~AU MC 090101 WIN32 2.XX-TST-W32", the line "A1",
    // an empty line and "~~ZU MC 090101". The empty line comes from the CR LF added after the
    // carrier's own lines, so a carrier file with no text still leaves one line end between the
    // marks. The date matches the UB090101.NSF files that the tests write.
    return "~~AU " + dir + " 090101 WIN32 " + version + "\r\n" + lines + "\r\n~~ZU " + dir +
           " 090101\r\n";
}

// Gives each test three carriers with a directory each (MC, BC and the paper carrier PP), freshly
// set counters and a fake openssl in the program directory.
class PackagingTest : public InsuranceFixture {
protected:
    // The base SetUp runs first, because the steps after it use the shell and the program
    // directory. Test mode leaves the ~INFO block out and puts the fixed version text in the
    // section marks, so an upload can be compared whole; tests of the header block switch it off
    // again.
    void SetUp() override {
        InsuranceFixture::SetUp();
        Shell().runType = kRunUb92;
        Shell().testMode = true;
        InstallOpenssl();
        insurances_.Build(
            {Insurance(1, CARR_MEDICARE), Insurance(2, CARR_BCBS), Insurance(3, CARR_PAPER)});
        // Needs insurances_ already filled, since the file table is built against it. The
        // assertion stops the test here when the records do not fit together.
        ASSERT_TRUE(
            files_.Build(insurances_, {FileRecord(CARR_MEDICARE, "MC"), FileRecord(CARR_BCBS, "BC"),
                                       FileRecord(CARR_PAPER, "PP")}));
        for (const char* d : {"MC", "BC", "PP"})
            stdfs::create_directories(Path(d));
        // The counters are global, so values loaded or changed by an earlier test are overwritten
        // here.
        TheRunCounters() = SampleCounters();
    }
    void InstallOpenssl() {
        // Without overwrite_existing, copy_file would throw if an openssl were already in the
        // directory. The mode set next lets the copy be run as a program.
        stdfs::copy_file(SourceDir() + "/testsupport/claims/programs/fake_openssl.py",
                         Path("openssl"), stdfs::copy_options::overwrite_existing);
        stdfs::permissions(Path("openssl"), stdfs::perms(0755));
    }
    // The versioned text inside the upload the fake openssl "encrypted":
    // the archive after its prefix, unpacked; the name of its one object.
    std::string Unpack(std::string* objectName = nullptr) {
        // The checks in here are EXPECT and not ASSERT, because googletest allows the fatal kind
        // only in functions returning void. A failed check therefore goes on to the next step.
        std::string upload = Read("combined.out");
        const std::string prefix = "FAKE-ENC:";
        EXPECT_EQ(upload.compare(0, prefix.size(), prefix), 0);
        Put("check/upload.bal", upload.substr(prefix.size()));
        stdfs::create_directories(Path("check/out"));
        std::string detail;
        EXPECT_TRUE(ExtractArchive(Path("check"), "upload.bal", Path("check/out"), 0, &detail))
            << detail;
        std::vector<std::string> names;
        for (const auto& e : stdfs::directory_iterator(Path("check/out")))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names.size(), 1u);
        if (names.empty()) return {};
        if (objectName) *objectName = names[0];
        // The text must be read before the scratch directory is removed. The removal lets a test
        // unpack a second upload: an object left from the first would break the check for exactly
        // one name.
        std::string text = Read("check/out/" + names[0]);
        stdfs::remove_all(Path("check"));
        return text;
    }
    // The files left in the program directory (not in sub-directories),
    // leaving out the fixture's own.
    std::vector<std::string> TopFiles() {
        std::vector<std::string> names;
        for (const auto& e : stdfs::directory_iterator(dir_))
            if (e.is_regular_file()) {
                std::string n = e.path().filename().string();
                if (n != "openssl" && n != "openssl.record" && n != "openssl.fail")
                    names.push_back(n);
            }
        // A directory is listed in no fixed order, so the names are sorted to compare with a
        // literal list. Upper case sorts before lower case.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The fake openssl leaves this record when it runs, so tests take an empty text to mean that
    // it was never started.
    std::string Records() { return Read("openssl.record"); }

    CInsuranceTable insurances_;
    CInsuranceFileTable files_;
    RecordingProgress progress_;
};

TEST_F(PackagingTest, HeaderBlockCountsSystemFactsAndChangedSetupFiles) {
    Shell().testMode = false;
    Put("drInfo.dat", "abc");                 // unchanged: its CRC is stored
    Put("insData.dat", "1|ONE\r\n2|TWO\r\n"); // changed
    Put("MC/UB090101.NSF", "CLAIM A\r\nLINE 2\r\n");
    // The null database argument means that no database block is written, so the upload begins
    // with the ~INFO block.
    ASSERT_EQ(PackageCombinedOutput(&progress_, files_, nullptr), 1);
    EXPECT_EQ(progress_.lines, kShownThenCleared);

    std::string object;
    const std::string text = Unpack(&object);
    // The grand passed count follows "D04" without padding: 4500 gives D044500.out here, and 800
    // gives D04800.out in the counters file test.
    EXPECT_EQ(object, "D044500.out"); // versioned from the grand passed count
    const std::string head =
        "~INFO Passed 12 claims, Failed 3 Claims as of 08/30/2001 at 17:05:9\r\n"
        "Grand Passed 4500 claims, Failed 77 Claims as of 01/02/1999 at 08:00:0\r\n"
        "Grand Patient statements 9 as of 01/02/1999 at 08:00:0\r\n"
        "Ver:3.04-0067-UB-WIN\r\nVerDate:02/22/2006 22:19\r\nBits:32\r\nAvailMem:1024k\r\n"
        "DiskFree:";
    // Fatal, because the free space is cut out below by counting from the end of this head. The
    // amount differs from machine to machine, so the text is checked in three parts: the fixed
    // head, the digits, and the fixed tail.
    ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;
    const std::string tail = "Installation dir: " + dir_ +
                             "\r\n<insData.dat>\r\n1|ONE\r\n2|TWO\r\n\r\n~ENDINFO\r\n" +
                             Section("MC", "CLAIM A\r\nLINE 2\r\n", "3.04-0067-UB-WIN");
    const size_t at = text.find("k\r\nInstallation dir: ");
    ASSERT_NE(at, std::string::npos) << text;
    // The 3 skips the "k\r\n" that ends the free space line, so the comparison starts at
    // "Installation dir: ". The tail holds insData.dat but not drInfo.dat, whose CRC matches the
    // stored one. The changed file is followed by an extra CR LF, which shows as an empty line
    // before ~ENDINFO.
    EXPECT_EQ(text.substr(at + 3), tail);
    const std::string free = text.substr(head.size(), at - head.size());
    EXPECT_EQ(free.find_first_not_of("0123456789"), std::string::npos) << free;

    // The counters stay as they were; the day's carrier files are gone and
    // only the upload remains.
    EXPECT_EQ(TheRunCounters(), SampleCounters());
    EXPECT_FALSE(Has("MC/UB090101.NSF"));
    EXPECT_EQ(TopFiles(), (std::vector<std::string>{"combined.out", "drInfo.dat", "insData.dat"}));
}

TEST_F(PackagingTest, RunsOfTheRegressionMode) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files; // carrier files
        int paperPolicy;
        bool database;
        // 1 when an upload was made, 0 when there was nothing to pack.
        int result;
        std::string upload;            // the versioned text inside ("" when no upload)
        std::vector<std::string> kept; // carrier files on disk afterwards
    };
    // Sections are expected in the order MC, BC, PP, and a carrier without a file for the day
    // leaves no empty section behind. With kPaperSave the paper file is neither packed nor
    // deleted, while the files that were packed are gone afterwards.
    const std::vector<Case> cases = {
        {"no carrier files", {}, kPaperPaper, false, 0, "", {}},
        {"one carrier missing",
         {{"MC/UB090101.NSF", "A1\r\n"}, {"PP/UB090101.NSF", "P1\r\n"}},
         kPaperPaper,
         false,
         1,
         Section("MC", "A1\r\n") + Section("PP", "P1\r\n"),
         {}},
        {"SAVE keeps the paper file out and on disk",
         {{"MC/UB090101.NSF", "A1\r\n"},
          {"BC/UB090101.NSF", "B1\r\n"},
          {"PP/UB090101.NSF", "P1\r\n"}},
         kPaperSave,
         false,
         1,
         Section("MC", "A1\r\n") + Section("BC", "B1\r\n"),
         {"PP/UB090101.NSF"}},
        {"lines longer than a piece go whole",
         {{"BC/UB090101.NSF", std::string(1000, 'x') + "\r\nshort\r\n"}},
         kPaperPaper,
         false,
         1,
         Section("BC", std::string(1000, 'x') + "\r\nshort\r\n"),
         {}},
        {"other days' files are not today's",
         {{"MC/UB083101.NSF", "A1\r\n"}},
         kPaperPaper,
         false,
         0,
         "",
         {"MC/UB083101.NSF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one program directory. Files kept by an earlier case, or its
        // combined.out, would otherwise be taken for results of this one.
        for (const char* d : {"MC", "BC", "PP"}) {
            stdfs::remove_all(Path(d));
            stdfs::create_directories(Path(d));
        }
        platform::fs::RemoveFile(Path("combined.out"));
        for (const auto& [path, bytes] : c.files)
            Put(path, bytes);
        options_.PaperVsNotify = c.paperPolicy;
        progress_.lines.clear();
        // Starts as true so that the check below proves the call itself clears the flag. Result 0
        // alone does not tell "nothing to pack" from "failed"; the flag does.
        bool failed = true;
        EXPECT_EQ(PackageCombinedOutput(&progress_, files_, nullptr, &failed), c.result);
        EXPECT_FALSE(failed) << "nothing to pack is no failure";
        if (c.upload.empty()) {
            EXPECT_FALSE(Has("combined.out"));
            EXPECT_TRUE(progress_.lines.empty());
        } else {
            EXPECT_EQ(Unpack(), c.upload);
            EXPECT_EQ(progress_.lines, kShownThenCleared);
        }
        std::vector<std::string> left;
        // The directories are visited in alphabetical order, and the expected lists must be
        // written the same way. Within one directory the order is not fixed, so a case that keeps
        // two files in the same directory would need a sort here.
        for (const char* d : {"BC", "MC", "PP"})
            for (const auto& e : stdfs::directory_iterator(Path(d)))
                left.push_back(std::string(d) + "/" + e.path().filename().string());
        EXPECT_EQ(left, c.kept);
    }
}

// A carrier file goes into the upload read as text and written as text:
// CR LF lines as they are, a lone LF with a CR before it, the end-of-file mark
// and what trails it left out, every other byte kept. The file is copied in
// large pieces; the long cases put a CR LF, a 0x1A and the end mark across
// the reader's 64 KiB blocks.
TEST_F(PackagingTest, CarrierFileGoesAsTextReadAndWritten) {
    // One byte short of 64 KiB (65536). With "\r\n" after it, the CR is the last byte of the first
    // block and the LF the first of the second. With "x" after it the block is exactly full, so
    // the next byte opens the second block.
    const std::string block(65535, 'x');
    struct Case {
        const char* name;
        std::string file;
        std::string section; // the carrier's lines as the upload holds them
    };
    // A 0x1A ends the file only when nothing but blanks, line ends and further 0x1A bytes follow;
    // with other text after it, it is an ordinary byte. The literals are split after \x1A where a
    // B follows, because B is a hex digit and would be read into the escape. The text with a NUL
    // gives its length, 5, since construction from a plain literal would stop at the NUL.
    const std::vector<Case> cases = {
        {"end mark and its trailer left out", "A1\r\nB2\r\n\x1A \r\n\x1A\x1A", "A1\r\nB2\r\n"},
        {"a 0x1A with text after it is a byte",
         "A\x1A"
         "B\r\n\x1A",
         "A\x1A"
         "B\r\n"},
        {"lone LF gains a CR, lone CR stays", "A\nB\rC\r\r\nD\r", "A\r\nB\rC\r\r\nD\r"},
        {"NUL bytes kept", std::string("A\0B\r\n", 5), std::string("A\0B\r\n", 5)},
        {"CR LF across a block", block + "\r\ny\r\n", block + "\r\ny\r\n"},
        {"lone LF after a block", block + "x\ny", block + "x\r\ny"},
        {"0x1A across a block", block + "\x1Az\r\n", block + "\x1Az\r\n"},
        {"end mark after a block", block + "x\x1A\r\n", block + "x"},
        {"a line longer than three blocks", std::string(200000, 'q') + "\r\nend\r\n",
         std::string(200000, 'q') + "\r\nend\r\n"},
        {"empty file", "", ""},
        {"nothing but the end mark", "\x1A\r\n", ""},
        {"LF first in the file", "\nA\n\n", "\r\nA\r\n\r\n"},
        {"CR before the end mark stays", "A\r\x1A", "A\r"},
        {"LF after a 0x1A that is a byte", "A\r\x1A\nB", "A\r\x1A\r\nB"},
        {"CR CR LF across a block", block + "\r\r\nz", block + "\r\r\nz"},
        {"lone LF first in a block", block + "x\nz", block + "x\r\nz"},
        {"end mark first in a block", block + "x\x1A", block + "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put("MC/UB090101.NSF", c.file);
        platform::fs::TextFile upload;
        ASSERT_TRUE(upload.Open(Path("upload.txt"), "w"));
        // An empty file, or one holding just the end mark, also counts as appended and yields a
        // section.
        EXPECT_EQ(AppendCarrierFile("MC", upload), 1);
        // Closed before the file is read back, so that buffered text has reached the disk.
        ASSERT_TRUE(upload.Close());
        // Compared inside EXPECT_TRUE, so a mismatch prints the case name and not two strings of
        // up to 200,000 characters.
        EXPECT_TRUE(Read("upload.txt") == Section("MC", c.section)) << c.name;
    }
}

// A carrier file that cannot be read to its end must not travel cut and
// then be deleted: no upload is made, every carrier file stays, and the
// error is logged and counted.
TEST_F(PackagingTest, UnreadableCarrierFileMakesNoUpload) {
    Put("MC/UB090101.NSF", "A1\r\n");
    // A directory in the place of a file opens, but reading it fails.
    stdfs::create_directories(Path("BC/UB090101.NSF"));
    // The log has to be open before the call for the error to reach corvix.out, and is closed
    // again before that file is read.
    ASSERT_TRUE(TheProcessLog().Open("w"));
    bool failed = false;
    EXPECT_EQ(PackageCombinedOutput(&progress_, files_, nullptr, &failed), 0);
    EXPECT_TRUE(failed);
    TheProcessLog().Close();
    EXPECT_TRUE(progress_.lines.empty());
    // Neither COMBINED.OUT nor combined.out remains, although the MC file was readable; the log is
    // the one file left.
    EXPECT_EQ(TopFiles(), std::vector<std::string>{"corvix.out"});
    EXPECT_TRUE(Has("MC/UB090101.NSF"));
    EXPECT_EQ(LogCounters().ub92.load(), 1);
    const std::string log = Read("corvix.out");
    EXPECT_NE(log.find("UB92: ***ERROR***  The carrier file " + Path("BC/UB090101.NSF") +
                       " could not be read, Cause:"),
              std::string::npos)
        << log;
    EXPECT_EQ(Records(), ""); // openssl never ran
}

TEST_F(PackagingTest, DatabaseBlockAloneStaysUnpacked) {
    options_.DBFileDestination = "DEST01";
    Put("DbFile.txt", "row 1\r\nrow 2\r\n");
    CDBFile database;
    EXPECT_EQ(PackageCombinedOutput(&progress_, files_, &database), 1);
    // With no carrier files the block stays as plain text in COMBINED.OUT: no packing, no status
    // line, no openssl. DbFile.txt is deleted once its rows are in the block.
    EXPECT_EQ(Read("COMBINED.OUT"),
              "~DATABASE_FILE DEST01\r\nrow 1\r\nrow 2\r\n~ENDDATABASE_FILE\r\n");
    EXPECT_FALSE(Has("DbFile.txt"));
    EXPECT_TRUE(progress_.lines.empty());
    EXPECT_EQ(Records(), "");

    // Without a database object, or with a blank destination, no block.
    Put("DbFile.txt", "row 1\r\n");
    options_.DBFileDestination = "  ";
    EXPECT_EQ(PackageCombinedOutput(&progress_, files_, &database), 0);
    EXPECT_TRUE(Has("DbFile.txt"));
    // COMBINED.OUT from the first call is gone as well, so a run with nothing to send does not
    // leave an older upload lying about.
    EXPECT_TRUE(TopFiles() == (std::vector<std::string>{"DbFile.txt"}));
}

TEST_F(PackagingTest, TwoLineCountersFileResetsButKeepsTheGrandCounts) {
    Shell().testMode = false;
    // The stored form is scrambled and ends in a NUL, which is added before scrambling. The first
    // line holds the counts since the last send with their date and time, the second the grand
    // counts.
    Put("corvixc.opt", XorScramble(std::string("5 6 08/30/2001 17:05:9\n800 90 01/02/1999 "
                                               "08:00:0\n") +
                                   '\0'));
    Put("drInfo.dat", "abc"); // every stored CRC is now 0: it travels
    Put("MC/UB090101.NSF", "A1\r\n");
    // Replaces the sample counters from SetUp, so it must come after the file is written and
    // before packaging, which prints the counters from memory.
    LoadRunCounters(TheRunCounters());
    ASSERT_EQ(PackageCombinedOutput(&progress_, files_, nullptr), 1);
    std::string object;
    const std::string text = Unpack(&object);
    EXPECT_EQ(object, "D04800.out");
    // rfind with position 0 can match only at the start, so this is a prefix check. The 5 and 6
    // become 0, while 800 and 90 survive. The dates from the file are dropped, and all three lines
    // carry the time of the run.
    EXPECT_EQ(text.rfind("~INFO Passed 0 claims, Failed 0 Claims as of 09/01/2001 at 01:01:0\r\n"
                         "Grand Passed 800 claims, Failed 90 Claims as of 09/01/2001 at 01:01:0\r\n"
                         "Grand Patient statements 0 as of 09/01/2001 at 01:01:0\r\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("\r\n<drInfo.dat>\r\nabc\r\n~ENDINFO\r\n"), std::string::npos) << text;
}

TEST_F(PackagingTest, FilterTravelsAsScriptOrAsProgramFacts) {
    Shell().testMode = false;
    Put("MC/UB090101.NSF", "A1\r\n");
    // A filter that starts as a script is sent in full under the name filter.bat.
    Put("filter", "#!/bin/sh\r\nexit 0\r\n");
    ASSERT_EQ(PackageCombinedOutput(&progress_, files_, nullptr), 1);
    std::string text = Unpack();
    EXPECT_NE(text.find("k\r\n<filter.bat>\r\n#!/bin/sh\r\nexit 0\r\nInstallation dir: "),
              std::string::npos)
        << text;

    // The first run deleted the carrier file after packing it, so the second needs a new one;
    // without it there would be nothing to send.
    Put("MC/UB090101.NSF", "A1\r\n");
    // The ELF mark of 4 bytes plus 96 zero bytes makes the 100 expected under "File size". A
    // program is described by size and time and its bytes are not sent. The literal is split
    // because E is a hex digit and would be read into \x7f.
    Put("filter", std::string("\x7f"
                              "ELF",
                              4) +
                      std::string(96, '\0'));
    ASSERT_EQ(PackageCombinedOutput(&progress_, files_, nullptr), 1);
    text = Unpack();
    const std::string size = "k\r\n<filter.exe>\r\nFile size     : 100\r\nTime created  : ";
    const size_t at = text.find(size);
    ASSERT_NE(at, std::string::npos) << text;
    // The 24-character date text, its own line end, and the empty line.
    const std::string rest = text.substr(at + size.size());
    const std::string after = "\r\n\r\nInstallation dir: " + dir_ + "\r\n";
    EXPECT_EQ(rest.substr(24, after.size()), after) << rest;
    // The date varies, so only its shape is checked: blanks at 3 and 7, after a three-letter day
    // and a three-letter month.
    EXPECT_EQ(rest[3], ' ');
    EXPECT_EQ(rest[7], ' ');
}

TEST_F(PackagingTest, FailedEncryptionLeavesNoUploadAndKeepsTheCarrierFiles) {
    // The presence of this file makes the fake openssl fail; its content does not matter.
    Put("openssl.fail", "");
    Put("MC/UB090101.NSF", "A1\r\n");
    ASSERT_TRUE(TheProcessLog().Open("w"));
    bool failed = false;
    EXPECT_EQ(PackageCombinedOutput(&progress_, files_, nullptr, &failed), 0);
    EXPECT_TRUE(failed);
    TheProcessLog().Close();
    EXPECT_EQ(progress_.lines, kShownThenCleared);
    // The plain COMBINED.OUT and any partial combined.out are removed on failure. The carrier
    // files are still there, so the claims can be packaged again.
    EXPECT_EQ(TopFiles(), std::vector<std::string>{"corvix.out"});
    EXPECT_TRUE(Has("MC/UB090101.NSF"));
    EXPECT_EQ(LogCounters().ub92.load(), 1);
    EXPECT_NE(Read("corvix.out").find("UB92: ***ERROR*** Problem encrypting output file"),
              std::string::npos);
    // The runner said so.
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].rfind("The external program '", 0), 0u);
}

TEST_F(PackagingTest, FailedPackingKeepsTheCarrierFilesAndCountsARunError) {
    Put("MC/UB090101.NSF", "A1\r\n");
    // The search is case-sensitive: writing the plain COMBINED.OUT succeeds, and the disk is
    // "full" only for the packed combined.out. A hook result of 0 lets the operation go ahead.
    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string& path) {
        return op == platform::fs::Op::Write && path.find("combined.out") != std::string::npos
                   ? ENOSPC
                   : 0;
    });
    ASSERT_TRUE(TheProcessLog().Open("w"));
    bool failed = false;
    EXPECT_EQ(PackageCombinedOutput(&progress_, files_, nullptr, &failed), 0);
    EXPECT_TRUE(failed);
    TheProcessLog().Close();
    // The hook stays in force until it is cleared, and would also hit writes made by later tests.
    platform::fs::SetFaultHook(nullptr);
    // Both lines appear although openssl never ran, so the status text is shown before packing
    // starts and cleared on the failure path too.
    EXPECT_EQ(progress_.lines, kShownThenCleared);
    EXPECT_EQ(TopFiles(), std::vector<std::string>{"corvix.out"});
    EXPECT_TRUE(Has("MC/UB090101.NSF"));
    EXPECT_EQ(LogCounters().ub92.load(), 1);
    EXPECT_EQ(LogCounters().hcfa.load(), 0);
    EXPECT_NE(Read("corvix.out")
                  .find("ERROR*** Problem compressing output file, be sure there's "
                        "enough disk space, and re-run claims\r\n"),
              std::string::npos);
    EXPECT_EQ(Records(), ""); // openssl never ran
}

TEST_F(PackagingTest, UploadThatCannotBeCreatedIsLogged) {
    Put("MC/UB090101.NSF", "A1\r\n");
    // Here the upper-case name is meant: opening the plain file fails, so the run stops before
    // packing and shows no status line.
    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string& path) {
        return op == platform::fs::Op::Open && path.find("COMBINED.OUT") != std::string::npos ? EIO
                                                                                              : 0;
    });
    bool failed = false;
    EXPECT_EQ(PackageCombinedOutput(&progress_, files_, nullptr, &failed), 0);
    EXPECT_TRUE(failed);
    platform::fs::SetFaultHook(nullptr);
    EXPECT_TRUE(progress_.lines.empty());
    EXPECT_TRUE(Has("MC/UB090101.NSF"));
    // This failure is counted under hcfa, while the packing failure above is counted under ub92.
    EXPECT_EQ(LogCounters().hcfa.load(), 1);
}

TEST_F(PackagingTest, TextEditor) {
    // Missing: the box, and nothing started.
    EXPECT_EQ(OpenInTextEditor(Path("nothing.txt"), true), 0);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "Can't Open the file " + Path("nothing.txt"));

    Put("report.txt", "text");
    stdfs::copy_file(SourceDir() + "/testsupport/claims/programs/fake_program.py", Path("editor"));
    stdfs::permissions(Path("editor"), stdfs::perms(0755));
    // The installed file is called "editor", so the call succeeds only if the .exe ending is
    // dropped before the program is looked up.
    options_.TextEditor = Path("editor") + ".exe";
    // With false the call reports success without starting the editor: the record checked below
    // holds the path once, from the second call alone.
    EXPECT_EQ(OpenInTextEditor(Path("report.txt"), false), 1);
    EXPECT_EQ(OpenInTextEditor(Path("report.txt"), true), 1);
    // The editor runs as a separate process and may still be working when OpenInTextEditor
    // returns, so the test waits for its record.
    EXPECT_TRUE(
        testsupport::common::WaitForFileToHold(Path("editor.record"), Path("report.txt") + "\n"));
    EXPECT_EQ(Read("editor.record"), Path("report.txt") + "\n");
    EXPECT_EQ(Boxes().size(), 1u);

    options_.TextEditor = Path("no-editor");
    EXPECT_EQ(OpenInTextEditor(Path("report.txt"), true), 0);
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[1], "Can't Run the text editor or Open the file " + Path("report.txt"));
}

// The main window as far as reports go: its viewer and its status bar.
class ViewerHost final : public MainFrameHost {
public:
    void SetMessageText(std::string_view text) override { message = text; }
    void SetStatusMessage(std::string_view) override {}
    void SetStatusClaim(int, std::string_view) override {}
    NavigationFlags& Navigation() override { return navigation_; }
    void ChooseToolbar(ToolbarChoice) override {}
    void RunProcess(int) override {}
    bool ShowReport(std::string_view path) override {
        // The path is noted before the answer is given, so a refused report is recorded as well.
        shown.emplace_back(path);
        return shows;
    }
    std::vector<std::string> shown;
    std::string message;
    // Set to false to act as a main window that cannot show the report.
    bool shows = true;

private:
    NavigationFlags navigation_;
};

TEST_F(PackagingTest, ReportsShowInTheProgramsViewerUnlessAnotherEditorIsSet) {
    ViewerHost host;
    // The host is a local object and the program keeps a pointer to it, so it is detached at the
    // end of the test, before it goes out of scope.
    SetMainFrameHost(&host);
    Put("report.txt", "text");
    const std::string report = Path("report.txt");

    // The Windows default editor, in any spelling, is the report viewer:
    // nothing is started and the file always shows.
    for (const char* editor : {"write.exe", "WRITE.EXE", "write", ""}) {
        SCOPED_TRACE(editor);
        host.shown.clear();
        options_.TextEditor = editor;
        EXPECT_EQ(OpenInTextEditor(report, true), 1);
        EXPECT_EQ(host.shown, std::vector<std::string>{report});
        EXPECT_TRUE(Boxes().empty());
        EXPECT_EQ(host.message, "");
    }

    // An editor that starts shows it itself.
    stdfs::copy_file(SourceDir() + "/testsupport/claims/programs/fake_program.py", Path("editor"));
    stdfs::permissions(Path("editor"), stdfs::perms(0755));
    options_.TextEditor = Path("editor");
    host.shown.clear();
    EXPECT_EQ(OpenInTextEditor(report, true), 1);
    // Waiting for the record first proves that the editor ran; the check that the viewer stayed
    // unused then means something.
    EXPECT_TRUE(testsupport::common::WaitForFileToHold(Path("editor.record"), report + "\n"));
    EXPECT_TRUE(host.shown.empty());

    // One that cannot start: the viewer shows the file and the status bar
    // says why.
    options_.TextEditor = Path("no-editor");
    // Still 1, because the viewer showed the file. The reason goes to the status bar and no box
    // appears.
    EXPECT_EQ(OpenInTextEditor(report, true), 1);
    EXPECT_EQ(host.shown, std::vector<std::string>{report});
    EXPECT_NE(host.message.find("Can't Run the text editor " + Path("no-editor")),
              std::string::npos)
        << host.message;
    EXPECT_TRUE(Boxes().empty());

    // Without a window to show it in, the box says so.
    host.shows = false;
    options_.TextEditor = "write.exe";
    // With the viewer refusing, the result is 0 and the message moves to a box, worded as in the
    // test without a main window.
    EXPECT_EQ(OpenInTextEditor(report, true), 0);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "Can't Run the text editor or Open the file " + report);
    SetMainFrameHost(nullptr);
}

} // namespace
} // namespace corvix::testing
