/*
 * Checks the exact bytes a CRuntimeLog leaves on disk, using a temporary program directory and a
 * fixed clock so that time stamps are predictable. Text enters through LogMessage, which formats
 * it, or LogText, which takes it as it is; it is then stamped, labelled with its level, masked
 * where it holds passwords or cookies, and written with CRLF line ends. Close matters to the order
 * of calls, because that is when a log above its size limit is cut down to its newest lines.
 */
#include "transfer/runtime_log.h"

#include <gtest/gtest.h>

#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "testsupport/transfer/transfer_server.h"
#include "transfer/settings.h"

using testsupport::common::ReadWholeFile;
using testsupport::common::TempDir;
using testsupport::common::WriteWholeFile;
using transfer::CRuntimeLog;
using transfer::LogMessage;

namespace {

class RuntimeLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        transfer::SetProgramDirectory(dir.path());
        platform::clock::LocalTime t;
        t.year = 2006;
        t.month = 2;
        t.day = 22;
        t.hour = 9;
        t.minute = 5;
        t.second = 7;
        t.millisecond = 42;
        platform::clock::SetCurrentClock(std::make_shared<platform::clock::FixedClock>(t));
    }
    // The clock is shared by the whole process, so the fixed time must not outlive the test.
    void TearDown() override { platform::clock::ResetCurrentClock(); }
    std::string Contents() { return ReadWholeFile(dir / "ferrix.txt"); }
    TempDir dir;
};

constexpr const char* kStamp = "[02-22-2006 09:05:07.042] ";

} // namespace

TEST_F(RuntimeLogTest, ClosedLogWritesNothing) {
    CRuntimeLog log;
    EXPECT_FALSE(log.IsOpen());
    // The threshold is 1 even before a file is opened, but level 4 still returns 0 and writes
    // nothing, as does a null log.
    EXPECT_EQ(log.Threshold(), 1);
    EXPECT_EQ(LogMessage(&log, 4, "x"), 0);
    EXPECT_EQ(log.LogText(4, "x"), 0);
    EXPECT_EQ(LogMessage(nullptr, 4, "x"), 0);
    EXPECT_FALSE(log.Open("", 0, 0));
    // A name that cannot be opened: the folder is missing.
    EXPECT_FALSE(log.Open("no/such/dir/log.txt", 0, 0));
}

TEST_F(RuntimeLogTest, ThresholdAndLineFormat) {
    CRuntimeLog log;
    // The threshold of 2 is inclusive: level 1 is dropped and level 2 is written.
    ASSERT_TRUE(log.Open("ferrix.txt", 0, 2));
    EXPECT_EQ(log.Path(), dir.path() + "/ferrix.txt");
    LogMessage(&log, 1, "hidden %d", 1);
    LogMessage(&log, 3, "shown %s", "here");
    LogMessage(&log, 2, "with newline\n");
    LogMessage(&log, 4, "%s", "text ending in newline\n"); // the format decides
    log.Close();
    // The blank line at the end comes from the last call: its format \"%s\" has no newline, so a
    // line end is added after the one already in the argument.
    EXPECT_EQ(Contents(), std::string(kStamp) + "ERROR: shown here\r\n" + kStamp +
                              "WARNING: with newline\r\n" + kStamp +
                              "FATAL: text ending in newline\r\n\r\n");
}

TEST_F(RuntimeLogTest, LevelWords) {
    CRuntimeLog log;
    ASSERT_TRUE(log.Open("ferrix.txt", 0, 0));
    for (int level = 0; level <= 4; ++level)
        LogMessage(&log, level, "m");
    log.Close();
    EXPECT_EQ(Contents(), std::string(kStamp) + "DEBUG: m\r\n" + kStamp + "INFO: m\r\n" + kStamp +
                              "WARNING: m\r\n" + kStamp + "ERROR: m\r\n" + kStamp + "FATAL: m\r\n");
}

TEST_F(RuntimeLogTest, LogTextPrefixesEveryLine) {
    CRuntimeLog log;
    ASSERT_TRUE(log.Open("ferrix.txt", 0, 0));
    // Both CRLF and a missing final line end are accepted, and each piece gets its own stamp. A
    // final newline adds no extra empty entry, while an empty text still produces one stamped
    // line.
    log.LogText(0, "HTTP/1.1 200 OK\r\nServer: x\r\nLast");
    log.LogText(1, "one line\n");
    log.LogText(1, "");
    log.Close();
    EXPECT_EQ(Contents(), std::string(kStamp) + "DEBUG: HTTP/1.1 200 OK\r\n" + kStamp +
                              "DEBUG: Server: x\r\n" + kStamp + "DEBUG: Last\r\n" + kStamp +
                              "INFO: one line\r\n" + kStamp + "INFO: \r\n");
}

TEST_F(RuntimeLogTest, AppendsToExistingLog) {
    WriteWholeFile(dir / "ferrix.txt", "old line\r\n");
    CRuntimeLog log;
    ASSERT_TRUE(log.Open("ferrix.txt", 0, 1));
    LogMessage(&log, 1, "new");
    log.Close();
    EXPECT_EQ(Contents(), std::string("old line\r\n") + kStamp + "INFO: new\r\n");
}

TEST_F(RuntimeLogTest, TrimKeepsNewestWholeLines) {
    // 1,000,000 bytes of numbered lines of varying length.
    std::string big;
    for (int i = 0; big.size() < 1000000; ++i)
        big += "line " + std::to_string(i) + std::string(i % 37, 'x') + "\r\n";
    // Cutting to 999,998 bytes and adding CRLF gives exactly 1,000,000 bytes that end in a
    // complete line.
    big.resize(1000000 - 2);
    big += "\r\n";
    ASSERT_EQ(big.size(), 1000000u);
    WriteWholeFile(dir / "ferrix.txt", big);
    CRuntimeLog log;
    ASSERT_TRUE(log.Open("ferrix.txt", 524288, 1));
    log.Close();
    std::string kept = Contents();
    EXPECT_LE(kept.size(), 524288u);
    // It is exactly the written text's tail from the first line start after the cut.
    size_t cut = big.find('\n', 1000000 - 524288) + 1;
    EXPECT_EQ(kept, big.substr(cut));
    EXPECT_EQ(kept.rfind("line ", 0), 0u);
    EXPECT_FALSE(platform::fs::Exists(dir / "ferrix.txt.tmp"));
}

TEST_F(RuntimeLogTest, TrimIgnoresByteFF) {
    // A 0xFF byte in the cut line does not end the skip early.
    std::string big = std::string(50, 'a') + "\xFF" + std::string(49, 'b') + "\r\nkept\r\n";
    WriteWholeFile(dir / "ferrix.txt", big);
    CRuntimeLog log;
    ASSERT_TRUE(log.Open("ferrix.txt", 60, 1));
    log.Close();
    EXPECT_EQ(Contents(), "kept\r\n");
}

TEST_F(RuntimeLogTest, NoLimitOrSmallLogIsKept) {
    std::string big(100000, 'z');
    big += "\r\n";
    WriteWholeFile(dir / "ferrix.txt", big);
    CRuntimeLog log;
    ASSERT_TRUE(log.Open("ferrix.txt", 0, 1));
    log.Close();
    EXPECT_EQ(Contents(), big);
    // The file has 100,002 bytes, so this limit is never reached; the 0 used above means no limit.
    ASSERT_TRUE(log.Open("ferrix.txt", 200000, 1));
    log.Close();
    EXPECT_EQ(Contents(), big);
}

TEST_F(RuntimeLogTest, FailedTrimLeavesLogWhole) {
    std::string big;
    for (int i = 0; i < 1000; ++i)
        big += "entry " + std::to_string(i) + "\r\n";
    WriteWholeFile(dir / "ferrix.txt", big);
    for (auto failing : {platform::fs::Op::Open, platform::fs::Op::Rename}) {
        CRuntimeLog log;
        ASSERT_TRUE(log.Open("ferrix.txt", 100, 1));
        // The hook is set after Open so that only the trimming in Close meets the error. For
        // Op::Open just the .tmp path fails, leaving the log itself readable; for Op::Rename the
        // replacement fails once the temporary file exists, and that file must then be removed.
        platform::fs::SetFaultHook([&](platform::fs::Op op, const std::string& path) {
            bool tmp = path.find(".tmp") != std::string::npos;
            return (op == failing && (tmp || failing == platform::fs::Op::Rename)) ? EIO : 0;
        });
        log.Close();
        // The hook captures the loop variable by reference, so it has to be removed before the
        // iteration ends.
        platform::fs::SetFaultHook(nullptr);
        EXPECT_EQ(Contents(), big);
        EXPECT_FALSE(platform::fs::Exists(dir / "ferrix.txt.tmp"));
    }
}

TEST(RuntimeLogRedaction, MasksPasswordsAndCookies) {
    // The mask has eight asterisks whatever the length of the value, so it does not reveal that
    // length. Tag and header names match in either case, an unclosed password is masked to the end
    // of the text, and a longer tag name such as PASSWORDS is left alone.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"<USER>DOC</USER>\n<PASSWORD>S3CRET</PASSWORD>\n",
         "<USER>DOC</USER>\n<PASSWORD>********</PASSWORD>\n"},
        {"<password>a&amp;b</password>", "<password>********</password>"},
        {"<PASSWORD>cut off", "<PASSWORD>********"},
        {"<PASSWORD/> <PASSWORDS>x</PASSWORDS>", "<PASSWORD/> <PASSWORDS>x</PASSWORDS>"},
        {"Cookie: FERRIXSESSION=abc\r\nHost: h\r\n", "Cookie: ********\r\nHost: h\r\n"},
        {"HTTP/1.1 200 OK\r\nset-cookie: S=abc; Path=/\r\n",
         "HTTP/1.1 200 OK\r\nset-cookie: ********\r\n"},
        {"Password expired for user", "Password expired for user"},
        {"no secrets here", "no secrets here"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(transfer::RedactSecrets(c.in), c.out) << c.in;
    // Unlike RedactSecrets, which masks the whole header value, MaskCookie keeps the part names
    // and separators.
    EXPECT_EQ(transfer::MaskCookie("S=abc; T=def"), "S=********; T=********");
    // A part without a name is a value as a whole.
    EXPECT_EQ(transfer::MaskCookie("TOKEN"), "********");
    EXPECT_EQ(transfer::MaskCookie("a=b; Secure; "), "a=********; ********; ");
}

TEST_F(RuntimeLogTest, SecretsNeverReachTheFile) {
    CRuntimeLog log;
    ASSERT_TRUE(log.Open("ferrix.txt", 0, 0));
    // The password arrives through an argument, so masking has to work on the expanded text and
    // not on the format.
    LogMessage(&log, 0, "%s", "<REQUEST TYPE='LOGIN'>\n<PASSWORD>HUNTER2</PASSWORD>\n</REQUEST>");
    log.LogText(0, "Content-Type: text/xml\r\nCookie: SID=tok123\r\n");
    log.LogText(4, "<PASSWORD>HUNTER2</PASSWORD>");
    log.Close();
    std::string all = Contents();
    EXPECT_EQ(all.find("HUNTER2"), std::string::npos) << all;
    EXPECT_EQ(all.find("tok123"), std::string::npos) << all;
    // An empty log would pass the two checks above, so this one proves that harmless text was
    // written.
    EXPECT_NE(all.find("Content-Type: text/xml"), std::string::npos);
}
