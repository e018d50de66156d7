/*
 * Tests how the run counters are saved, loaded and reset, how a setup file's change is detected by
 * CRC, and how the system information text is built. The counters live in corvixc.opt as three
 * text lines plus a zero byte, XORed with a key, so the tests either scramble a hand-written text
 * and load it, or save a record and compare the bytes. Failures are provoked through the file
 * system's fault hook and checked in options.err, in the process log and in the log counters. The
 * hook outlives the call it is set for, so each test clears it before reading files back.
 */
#include <gtest/gtest.h>

#include <string>

#include "claims/shell/run_counters.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "platform/fs/fs.h"
#include "testsupport/claims/options_xor.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix::testing {
using testsupport::claims::ShellFixture;
using testsupport::claims::XorScramble;

namespace {

// The value 4000000000 is above 2147483647, the largest signed 32-bit number, so a CRC written or
// read as signed would not survive the round trip.
RunCounters Sample() {
    RunCounters c;
    c.passedSinceSend = 12;
    c.failedSinceSend = 3;
    c.grandPassed = 4500;
    c.grandFailed = 77;
    c.grandStatements = 9;
    c.crcDrInfo = 1;
    c.crcInsData = 4000000000u;
    c.crcXtraPr = 3;
    c.crcCorvixIni = 4;
    c.crcWarnings = 5;
    c.crcHcfaDb = 6;
    c.crcUb92Db = 7;
    c.lastSendDate = "08/30/2001";
    c.lastSendTime = "17:05:9";
    c.grandDate = "01/02/1999";
    c.grandTime = "08:00:0";
    return c;
}

// The stored text of Sample(), written out by hand.
const char kSampleText[] = "12 3 08/30/2001 17:05:9\n"
                           "4500 77 01/02/1999 08:00:0\n"
                           "1 5 4 6 7 9 4000000000 3\n";

class RunCountersTest : public ShellFixture {
protected:
    // Adds no zero byte itself; a caller that wants the complete stored form appends '\0' to the
    // text.
    void PutCounters(const std::string& plain) { Put("corvixc.opt", XorScramble(plain)); }
};

TEST_F(RunCountersTest, SavedFileIsTheTextAndItsZeroByteXoredWithTheKey) {
    ASSERT_TRUE(SaveRunCounters(Sample()));
    EXPECT_EQ(Read("corvixc.opt"), XorScramble(std::string(kSampleText) + '\0'));

    RunCounters loaded;
    LoadRunCounters(loaded);
    EXPECT_EQ(loaded, Sample());
    EXPECT_EQ(LogCounters().errorPreProc.load(), 0);
}

// A load that finds too few values zeroes the since-send counts, the statement count and the CRCs,
// and restamps both periods. Only the grand passed and failed counts survive: from the file if its
// second line was read, otherwise from the record passed in. With "5 6 ..." and "800 90 ..."
// stored, the 5 and 6 are dropped while 800 and 90 stay.
TEST_F(RunCountersTest, LoadResetsWhatItCannotRead) {
    // The reset stamps both periods with the pinned clock: 2001-09-01 01:01:00.
    struct Case {
        const char* name;
        const char* stored; // null: no file
        int32_t grandPassed;
        int32_t grandFailed;
        int missingReports;
    };
    const Case cases[] = {
        {"missing file keeps the record's grand counts", nullptr, 4500, 77, 1},
        {"two lines keep the grand counts read",
         "5 6 08/30/2001 17:05:9\n800 90 01/02/1999 08:00:0\n", 800, 90, 0},
        {"one line keeps the record's grand counts", "5 6 08/30/2001 17:05:9\n", 4500, 77, 0},
        {"a word where a CRC belongs", "5 6 a b\n800 90 c d\n1 x 3 4 5 6 7 8\n", 800, 90, 0},
        {"empty file", "", 4500, 77, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected report count is per case, so the 1 counted for the missing file must not
        // carry over into the cases after it.
        TheShellProcess().Reset();
        SetUp();
        // The case before leaves a freshly stored corvixc.opt behind, and an old options.err could
        // satisfy the searches below.
        platform::fs::RemoveFile(Path("corvixc.opt"));
        platform::fs::RemoveFile(Path("options.err"));
        if (c.stored) PutCounters(std::string(c.stored) + '\0');
        // Starting from the sample makes kept grand counts (4500 and 77) distinguishable from
        // zeroed ones.
        RunCounters record = Sample();
        LoadRunCounters(record);
        EXPECT_EQ(record.passedSinceSend, 0);
        EXPECT_EQ(record.failedSinceSend, 0);
        EXPECT_EQ(record.grandPassed, c.grandPassed);
        EXPECT_EQ(record.grandFailed, c.grandFailed);
        EXPECT_EQ(record.grandStatements, 0);
        EXPECT_EQ(record.lastSendDate, "09/01/2001");
        EXPECT_EQ(record.grandDate, "09/01/2001");
        // Seconds are stored without padding, unlike hours and minutes, so 01:01:00 becomes
        // "01:01:0".
        EXPECT_EQ(record.lastSendTime, "01:01:0");
        EXPECT_EQ(record.grandTime, "01:01:0");
        for (uint32_t crc :
             {record.crcDrInfo, record.crcInsData, record.crcXtraPr, record.crcCorvixIni,
              record.crcWarnings, record.crcHcfaDb, record.crcUb92Db})
            EXPECT_EQ(crc, 0u);
        // The reset record is stored at once.
        std::string text = std::to_string(c.grandPassed) + " " + std::to_string(c.grandFailed);
        // The eight zeros of the third line are the seven CRCs and the statement count.
        EXPECT_EQ(Read("corvixc.opt"),
                  XorScramble("0 0 09/01/2001 01:01:0\n" + text +
                              " 09/01/2001 01:01:0\n0 0 0 0 0 0 0 0\n" + '\0'));
        // Only a missing file is reported; a short or unreadable one is reset silently.
        EXPECT_EQ(LogCounters().errorPreProc.load(), c.missingReports);
        if (c.missingReports) {
            // The setup-error file wraps its lines at 78 columns.
            const std::string errors = Read("options.err");
            // The message is searched in pieces because a line wrap may fall between them.
            EXPECT_NE(errors.find("***ERROR*** File '"), std::string::npos) << errors;
            EXPECT_NE(errors.find("/corvixc.opt' is missing."), std::string::npos) << errors;
            EXPECT_NE(errors.find("from your setup disc."), std::string::npos) << errors;
        }
    }
}

// Two lines of four values and a third of seven make 15, which is accepted without a reset. The
// sixteenth, crcXtraPr, is optional and keeps what the record held, here 99.
TEST_F(RunCountersTest, FifteenValuesAreEnoughAndKeepTheLastCrc) {
    PutCounters(std::string("1 2 08/30/2001 17:05:9\n3 4 01/02/1999 08:00:0\n10 11 12 13 14 15 "
                            "16\n") +
                '\0');
    RunCounters record;
    record.crcXtraPr = 99;
    LoadRunCounters(record);
    EXPECT_EQ(record.passedSinceSend, 1);
    EXPECT_EQ(record.grandFailed, 4);
    EXPECT_EQ(record.crcDrInfo, 10u);
    // The third line has its own order: the warnings CRC comes second and the statement count
    // sixth, between the CRCs. Changing that order would misread files already stored.
    EXPECT_EQ(record.crcWarnings, 11u);
    EXPECT_EQ(record.crcCorvixIni, 12u);
    EXPECT_EQ(record.crcHcfaDb, 13u);
    EXPECT_EQ(record.crcUb92Db, 14u);
    EXPECT_EQ(record.grandStatements, 15);
    EXPECT_EQ(record.crcInsData, 16u);
    EXPECT_EQ(record.crcXtraPr, 99u);
    EXPECT_EQ(record.lastSendDate, "08/30/2001");
}

TEST_F(RunCountersTest, LongTextsAreReadAsTwentyByteFields) {
    // A date of 25 characters fills its field with 19 and leaves the rest
    // for the next value, as the stored format's reader always did.
    PutCounters(std::string("1 2 ABCDEFGHIJKLMNOPQRSTUVWXY 17:05:9\n") + '\0');
    RunCounters record;
    LoadRunCounters(record);
    EXPECT_EQ(record.lastSendDate, "09/01/2001"); // reset: too few values
    // XOR keeps the length, so equal sizes mean the formatted text already includes the closing
    // zero byte.
    EXPECT_EQ(Read("corvixc.opt").size(), FormatRunCounters(record).size());
}

TEST_F(RunCountersTest, FailedWriteIsReportedAndLeavesTheOldFile) {
    PutCounters("old");
    // A nonzero return makes the operation fail with that error number; 0 lets it proceed.
    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string& path) {
        return op == platform::fs::Op::Write && path.find("corvixc.opt") != std::string::npos
                   ? 28 // ENOSPC
                   : 0;
    });
    EXPECT_FALSE(SaveRunCounters(Sample()));
    platform::fs::SetFaultHook(nullptr);
    // A save that emptied the file before its write failed would lose the old counters here.
    EXPECT_EQ(Read("corvixc.opt"), XorScramble("old"));
    // With the process log closed, the report goes to options.err and counts as a setup error.
    const std::string errors = Read("options.err");
    EXPECT_NE(errors.find("ERROR: Unable to write data file '"), std::string::npos) << errors;
    EXPECT_NE(errors.find("/corvixc.opt'."), std::string::npos) << errors;
    EXPECT_EQ(LogCounters().errorPreProc.load(), 1);

    // With the process log open the report goes there, counted as a system
    // error.
    ASSERT_TRUE(TheProcessLog().Open("w"));
    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string& path) {
        return op == platform::fs::Op::Write && path.find("corvixc.opt") != std::string::npos ? 28
                                                                                              : 0;
    });
    EXPECT_FALSE(SaveRunCounters(Sample()));
    platform::fs::SetFaultHook(nullptr);
    TheProcessLog().Close();
    EXPECT_EQ(LogCounters().hcfa.load(), 1);
    EXPECT_NE(Read("corvix.out").find("ERROR: Unable to write data file"), std::string::npos);
}

// The CRC argument is both input and output: the result is 1 when the file's CRC differs from it,
// and the new CRC is then stored there. A missing file gives 0 and leaves the value alone, as the
// 42 shows. Names match regardless of case.
TEST_F(RunCountersTest, SetupFileChanged) {
    Put("abc.dat", "abc"); // CRC-32 0x352441C2
    Put("crlf.dat", "a\r\nb\r\n");
    struct Case {
        const char* name;
        uint32_t stored;
        int result;
        uint32_t after;
    };
    const Case cases[] = {
        {"abc.dat", 0x352441C2u, 0, 0x352441C2u},
        {"abc.dat", 0, 1, 0x352441C2u},
        {"ABC.DAT", 5, 1, 0x352441C2u},
        // Binary reading: the CR bytes count.
        {"crlf.dat", 0, 1, 0xFB6FD194u},
        {"missing.dat", 42, 0, 42},
    };
    for (const Case& c : cases) {
        uint32_t crc = c.stored;
        EXPECT_EQ(SetupFileChanged(dir_, c.name, crc), c.result) << c.name;
        EXPECT_EQ(crc, c.after) << c.name;
    }
    // A file that exists but cannot be opened stores 0.
    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string&) {
        // Every open fails, whatever the path, while the file itself is still there.
        return op == platform::fs::Op::Open ? 5 : 0;
    });
    uint32_t crc = 0x352441C2u;
    // The stored 0 differs from the earlier CRC, so the failure counts as a change.
    EXPECT_EQ(SetupFileChanged(dir_, "abc.dat", crc), 1);
    platform::fs::SetFaultHook(nullptr);
    EXPECT_EQ(crc, 0u);
}

TEST_F(RunCountersTest, SystemInfoText) {
    Shell().testMode = true;
    std::string text = SystemInfoText(200);
    const std::string head = "Ver:2.XX-TST-W32\nVerDate:01/01/90 0:01 am\nBits:32\nAvailMem:1024k\n"
                             "DiskFree:";
    // Only the fixed head is compared exactly, since the free disk space depends on the machine.
    ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;
    std::string free = text.substr(head.size());
    ASSERT_GE(free.size(), 2u);
    EXPECT_EQ(free.back(), 'k');
    // The first character that is not a digit must be the last one, the 'k'.
    EXPECT_EQ(free.find_first_not_of("0123456789"), free.size() - 1) << free;

    // The limit counts a terminating zero, so 11 yields 10 characters; a limit of 0 yields an
    // empty text.
    EXPECT_EQ(SystemInfoText(11), "Ver:2.XX-T");
    EXPECT_EQ(SystemInfoText(0), "");

    Shell().testMode = false;
    // Free space cannot be determined for a directory that does not exist, which gives "unavl"
    // with no 'k'.
    Shell().programDir = dir_ + "/no-such-directory";
    EXPECT_EQ(SystemInfoText(200), "Ver:3.04-0067-UB-WIN\nVerDate:02/22/2006 22:19\nBits:32\n"
                                   "AvailMem:1024k\nDiskFree:unavl");
}

} // namespace
} // namespace corvix::testing
