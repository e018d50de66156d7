/*
 * Checks how transfer progress reaches the user: as messages sent through a TransferContext, as
 * lines in result files, and as the texts and bar positions of a ProgressModel. The fixture gives
 * the context a message recorder and a temporary program directory, so texts and file bytes can be
 * compared exactly. The model tests feed messages to Apply by hand with a chosen time. EndExchange
 * joins both halves, because the context's abort and error state decides what the model finally
 * shows.
 */
#include "transfer/progress.h"

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "testsupport/transfer/transfer_server.h"
#include "transfer/settings.h"

using testsupport::common::ReadWholeFile;
using testsupport::common::TempDir;
using testsupport::transfer::ProgressRecorder;
using namespace transfer;

namespace {

class ProgressNoticeTest : public ::testing::Test {
protected:
    // ctx points at settings and recorder, so a test that changes settings.desktopType affects
    // later calls without rebuilding ctx.
    void SetUp() override {
        SetProgramDirectory(dir.path());
        settings.supportContact = "555-0100";
        settings.desktopType = kDesktopJava;
        ctx.settings = &settings;
        ctx.sink = &recorder;
    }
    TempDir dir;
    CTransferSettings settings;
    ProgressRecorder recorder;
    TransferContext ctx;
};

} // namespace

TEST_F(ProgressNoticeTest, TextFunctionsSendTheirMessages) {
    ShowUserLine(ctx, "Signing in as %s", "DOC");
    ShowOperation(ctx, "op %d", 1);
    ShowStatus(ctx, "%s", "");
    ShowFileLabel(ctx, "Receiving: %s (%d of %d)", "a.zip", 1, 2);
    ShowTotalLabel(ctx, "total");
    SendProgress(ctx, WM_XFER_COUNT, kCountReportsReceived, 3);
    ASSERT_EQ(recorder.messages.size(), 6u);
    EXPECT_EQ(recorder.messages[0].id, WM_XFER_USER);
    EXPECT_EQ(recorder.messages[0].text, "Signing in as DOC");
    EXPECT_EQ(recorder.messages[1].id, WM_XFER_OPERATION);
    EXPECT_EQ(recorder.messages[2].id, WM_XFER_STATUS);
    EXPECT_EQ(recorder.messages[2].text, "");
    EXPECT_EQ(recorder.messages[3].text, "Receiving: a.zip (1 of 2)");
    EXPECT_EQ(recorder.messages[4].id, WM_XFER_TOTAL_LABEL);
    EXPECT_EQ(recorder.messages[5].wParam, 4);
    EXPECT_EQ(recorder.messages[5].lParam, 3);
    // Ordinary progress texts must leave errorShown at 0, because EndExchange shows its success
    // summary only when no notice was given.
    EXPECT_EQ(ctx.errorShown, 0);
    // Long texts are cut to 4,095 characters.
    ShowStatus(ctx, "%s", std::string(5000, 'x').c_str());
    EXPECT_EQ(recorder.LastStatus().size(), 4095u);
    // No window: nothing happens.
    TransferContext none;
    ShowStatus(none, "x");
}

TEST_F(ProgressNoticeTest, Notices) {
    // The second argument picks the closing sentence: 0 suggests trying again later, 1 asks for
    // the problem to be resolved first.
    NotifyProblem(ctx, 0, "%s", "The connection to Pellora Claims was terminated.");
    EXPECT_EQ(recorder.LastStatus(),
              "The connection to Pellora Claims was terminated. Please try again at a later time.");
    EXPECT_EQ(ctx.errorShown, 1);
    NotifyProblem(ctx, 1, "%s", "Bad setup.");
    EXPECT_EQ(recorder.LastStatus(), "Bad setup. Please resolve this problem and try again.");
    // The percent sign arrives in an argument, so the expanded text must not serve as a format
    // again when the support sentence is added. The number at the end is settings.supportContact.
    NotifySupportProblem(ctx, "%s", "Server said 100% wrong");
    EXPECT_EQ(
        recorder.LastStatus(),
        "Server said 100% wrong Please contact Pellora Claims technical support at 555-0100.");
}

TEST_F(ProgressNoticeTest, ResultFilesOnlyForJavaDesktop) {
    // This format ends in a newline and the next does not, yet both lines get exactly one CRLF,
    // and the second is appended.
    WriteResultLine(ctx, "-8\tUser aborted connection\n");
    WriteResultLine(ctx, "%d\t%s", 1, "All claim files have been successfully uploaded");
    WriteStatisticsLine(ctx, "%d\t files sent", 2);
    EXPECT_EQ(
        ReadWholeFile(dir / "comm.rst"),
        "-8\tUser aborted connection\r\n1\tAll claim files have been successfully uploaded\r\n");
    EXPECT_EQ(ReadWholeFile(dir / "comm.stx"), "2\t files sent\r\n");
    DeleteResultFiles(ctx);
    EXPECT_FALSE(platform::fs::Exists(dir / "comm.rst"));
    EXPECT_FALSE(platform::fs::Exists(dir / "comm.stx"));

    for (int type : {kDesktopUb92, kDesktopHcfa}) {
        settings.desktopType = type;
        // The existing comm.rst catches an unwanted write as well as an unwanted delete. The file
        // comm.stx starts absent, so it can only reveal a write.
        testsupport::common::WriteWholeFile(dir / "comm.rst", "old\r\n");
        WriteResultLine(ctx, "0\tNo claim file to upload");
        WriteStatisticsLine(ctx, "0\t no files sent");
        DeleteResultFiles(ctx);
        EXPECT_EQ(ReadWholeFile(dir / "comm.rst"), "old\r\n");
        EXPECT_FALSE(platform::fs::Exists(dir / "comm.stx"));
    }
}

// An expected size of 0 gives 0 percent even with 5000 bytes done. In the large case both inputs
// fit in 32 unsigned bits, but 3,000,000,000 * 100 does not.
TEST(ProgressPercent, NeverDividesByZeroAndUses64Bits) {
    struct Case {
        uint64_t done, expected;
        int percent;
    } cases[] = {
        {0, 0, 0},       {5000, 0, 0},
        {50, 100, 50},   {99, 100, 99},
        {100, 100, 100}, {3'000'000'000ull, 4'000'000'000ull, 75}, // 32-bit products would overflow
        {1, 3, 33},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Percent(c.done, c.expected), c.percent) << c.done << "/" << c.expected;
}

TEST(ProgressModelTest, BytesPercentagesCountersAndRate) {
    ProgressModel m;
    m.Apply({WM_XFER_TOTAL_SIZE, 0, 4'000'000'000ll, ""}, 100);
    m.Apply({WM_XFER_FILE_START, 0, 0, ""}, 100);
    m.Apply({WM_XFER_FILE_SIZE, 0, 3'000'000'000ll, ""}, 100);
    // The start at 100 and this message at 110 give the 10 seconds of the rate. The file bar shows
    // 1.5e9 of 3e9 bytes, while the overall bar depends on the separate total messages, 1e9 of
    // 4e9.
    m.Apply({WM_XFER_FILE_BYTES, 0, 1'500'000'000ll, ""}, 110);
    EXPECT_EQ(m.filePercentText, "50%");
    EXPECT_EQ(m.filePosition, 50);
    m.Apply({WM_XFER_TOTAL_BYTES, 0, 1'000'000'000ll, ""}, 110);
    EXPECT_EQ(m.overallPercentText, "25%");
    // 1.5e9 bytes in 10 s = 143.05 MB/s.
    EXPECT_EQ(m.overallLabel, "976562 KB of 3906250 KB Transfered (143.1 MB/Second)");
    m.Apply({WM_XFER_COUNT, kCountClaimsSent, 2, ""}, 0);
    m.Apply({WM_XFER_COUNT, 9, 2, ""}, 0);
    EXPECT_EQ(m.counters[kCountClaimsSent], 2);

    // A download without a length and a download-only run without a total.
    ProgressModel d;
    d.Apply({WM_XFER_FILE_START, 0, 0, ""}, 50);
    d.Apply({WM_XFER_FILE_SIZE, 0, 0, ""}, 50);
    d.Apply({WM_XFER_FILE_BYTES, 0, 700, ""}, 50);
    d.Apply({WM_XFER_TOTAL_BYTES, 0, 700, ""}, 50);
    EXPECT_EQ(d.filePercentText, "0%");
    EXPECT_EQ(d.overallPercentText, "0%");
    // 700 bytes show as 0 KB because kilobytes are cut, not rounded. No time has passed since the
    // start at 50, and the rate still reads 700 bytes per second, so zero elapsed time counts as
    // one second.
    EXPECT_EQ(d.overallLabel, "0 KB of 0 KB Transfered (700.0 Bytes/Second)");
    d.Apply({WM_XFER_FILE_PERCENT, 100, 0, ""}, 50);
    EXPECT_EQ(d.filePercentText, "100%");
    d.Apply({WM_XFER_FILE_BYTES, 0, 2048, ""}, 51);
    EXPECT_EQ(d.overallLabel,
              "0 KB of 0 KB Transfered (700.0 Bytes/Second)"); // only total bytes update the rate
    // The rate matches the file bytes reported so far, 700 + 2048 = 2748 in the second from 50 to
    // 51, which is 2.68 KB and prints as 2.7.
    d.Apply({WM_XFER_TOTAL_BYTES, 0, 2048, ""}, 51);
    EXPECT_EQ(d.overallLabel, "2 KB of 0 KB Transfered (2.7 KB/Second)");
}

TEST_F(ProgressNoticeTest, EndOfExchange) {
    // The cases fix the precedence: aborted wins over errorShown, and the summary appears only
    // when both are 0. A cancel leaves a result line for the Java desktop but not for the HCFA
    // one.
    struct Case {
        const char* name;
        int aborted, errorShown, desktop;
        const char* operation;
        const char* status;
        const char* resultFile; // nullptr: no comm.rst
    } cases[] = {
        {"cancelled", 1, 0, kDesktopJava, "Transfer aborted!",
         "Claims, reports, and updates may not have been transmitted.",
         "-8\tUser aborted connection\r\n"},
        // A cancel wins over a notice shown before it.
        {"cancelled after a notice", 1, 1, kDesktopJava, "Transfer aborted!",
         "Claims, reports, and updates may not have been transmitted.",
         "-8\tUser aborted connection\r\n"},
        {"cancelled, HCFA desktop", 1, 0, kDesktopHcfa, "Transfer aborted!",
         "Claims, reports, and updates may not have been transmitted.", nullptr},
        {"clean", 0, 0, kDesktopJava, "Transfer completed successfully!",
         "Claim Files Sent:\t\t3\t\tBackups Created:\t1\nReports Received:\t2\t\tUpdates "
         "Received:\t4\n",
         nullptr},
        // The last notice stays visible.
        {"after a notice", 0, 1, kDesktopJava, "Uploading", "Some notice", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one directory, so a comm.rst left by a cancelled case would fail the
        // later ones that expect none.
        platform::fs::RemoveFile(dir / "comm.rst");
        settings.desktopType = c.desktop;
        ctx.aborted = c.aborted;
        ctx.errorShown = c.errorShown;
        ProgressModel m;
        // Distinct numbers make swapped counters visible in the summary. The 9 for
        // kCountStatisticsSent must not appear there at all.
        for (auto [counter, n] : {std::pair{kCountClaimsSent, 3},
                                  {kCountStatisticsSent, 9},
                                  {kCountBackupsCreated, 1},
                                  {kCountReportsReceived, 2},
                                  {kCountUpdatesReceived, 4}})
            m.Apply({WM_XFER_COUNT, counter, n, ""}, 0);
        // These mid-transfer values tell a field that EndExchange resets from one it leaves alone.
        // After a notice, operationLine and status keep theirs while labels and bars are still
        // reset.
        m.Apply({WM_XFER_FILE_PERCENT, 40, 0, ""}, 0);
        m.operationLine = "Uploading";
        m.status = "Some notice";
        m.fileLabel = "Sending: a.nsf";
        m.overallLabel = "1 KB of 9 KB";
        m.EndExchange(ctx);
        EXPECT_EQ(m.operationLine, c.operation);
        EXPECT_EQ(m.status, c.status);
        EXPECT_EQ(m.fileLabel, "File progress");
        EXPECT_EQ(m.overallLabel, "Overall progress");
        EXPECT_EQ(m.filePercentText, "100%");
        EXPECT_EQ(m.overallPercentText, "100%");
        EXPECT_EQ(m.filePosition, 100);
        EXPECT_EQ(m.overallPosition, 100);
        if (c.resultFile != nullptr)
            EXPECT_EQ(ReadWholeFile(dir / "comm.rst"), c.resultFile);
        else
            EXPECT_FALSE(platform::fs::Exists(dir / "comm.rst"));
        // The end of an exchange shows nothing through the notice channel.
        EXPECT_TRUE(recorder.messages.empty());
    }
}

TEST(ProgressModelTest, ShownPercentagesStayWithinTheBar) {
    // More bytes than announced (a server that sends more than its total, or
    // a total that missed a file) and out-of-range percentages sent directly.
    ProgressModel m;
    m.Apply({WM_XFER_TOTAL_SIZE, 0, 1000, ""}, 0);
    m.Apply({WM_XFER_FILE_SIZE, 0, 100, ""}, 0);
    // 250 of 100 bytes would be 250%, and 5000 of 1000 would be 500%; text and bar position both
    // stop at 100.
    m.Apply({WM_XFER_FILE_BYTES, 0, 250, ""}, 0);
    m.Apply({WM_XFER_TOTAL_BYTES, 0, 5000, ""}, 0);
    EXPECT_EQ(m.filePercentText, "100%");
    EXPECT_EQ(m.filePosition, 100);
    EXPECT_EQ(m.overallPercentText, "100%");
    EXPECT_EQ(m.overallPosition, 100);
    m.Apply({WM_XFER_FILE_PERCENT, 250, 0, ""}, 0);
    EXPECT_EQ(m.filePosition, 100);
    // The lower end is held too: -5 becomes 0 and replaces the 100 shown before.
    m.Apply({WM_XFER_TOTAL_PERCENT, -5, 0, ""}, 0);
    EXPECT_EQ(m.overallPercentText, "0%");
    EXPECT_EQ(m.overallPosition, 0);
    m.Apply({WM_XFER_FILE_PERCENT, 5'000'000'000ll, 0, ""}, 0);
    EXPECT_EQ(m.filePercentText, "100%");
}
