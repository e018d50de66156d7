// The channel from the transfer worker to the progress window: numbered
// progress messages delivered synchronously through a ProgressSink, the text
// functions that send them, the two notices that compose an error text for
// the status area, and the result files comm.rst and comm.stx that the Java
// desktop reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::prompt {
class Prompter;
}

namespace transfer {

class CTransferSettings;
class CRuntimeLog;

// Message numbers, kept as the window protocol numbered them.
enum ProgressMessageId : int {
    WM_XFER_USER = 1025,
    WM_XFER_BEGIN = 1026,
    WM_XFER_END = 1027,
    WM_XFER_FILE_START = 1028,
    WM_XFER_COUNT = 1029,
    WM_XFER_OPERATION = 1032,
    WM_XFER_STATUS = 1033,
    WM_XFER_FILE_LABEL = 1034,
    WM_XFER_FILE_PERCENT = 1035,
    WM_XFER_TOTAL_LABEL = 1036,
    WM_XFER_TOTAL_PERCENT = 1037,
    WM_XFER_FILE_SIZE = 1038,
    WM_XFER_FILE_BYTES = 1039,
    WM_XFER_TOTAL_SIZE = 1040,
    WM_XFER_TOTAL_BYTES = 1041,
};

// Counters of WM_XFER_COUNT.
enum TransferCounter : int {
    kCountClaimsSent = 1,
    kCountStatisticsSent = 2,
    kCountBackupsCreated = 3,
    kCountReportsReceived = 4,
    kCountUpdatesReceived = 5,
};

// One message: wParam and lParam carry numbers; text messages carry their
// text instead of an lParam.
struct ProgressMessage {
    int id = 0;
    int64_t wParam = 0;
    int64_t lParam = 0;
    std::string text;
};

// The receiving end, the progress window's stand-in. Send returns only when
// the message has been handled, so the sender's data may be temporary.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void Send(const ProgressMessage& message) = 0;
};

// What the transfer code of one run shares: the settings, the log, the
// progress window and the two flags the window reads.
struct TransferContext {
    CTransferSettings* settings = nullptr;
    CRuntimeLog* log = nullptr;
    ProgressSink* sink = nullptr;
    // Set whenever a notice is shown; the window keeps the notice visible.
    std::atomic<int> errorShown{0};
    // Set when the user cancels; transfers stop at their next step.
    std::atomic<int> aborted{0};
    // Set when a request ended because the server stopped answering or the
    // connection was lost: the run skips its remaining transfers, signs off
    // with a short limit, and shows no further notice.
    std::atomic<int> serverLost{0};
    // Asks the user on the worker's behalf (an update that would replace a
    // program or a settings file without a valid signature). None, or an
    // unattended run ("/s"), refuses without asking.
    platform::prompt::Prompter* prompter = nullptr;
    bool unattended = false;
};

// ---- text functions: printf-style, cut to 4,095 characters ----
void ShowUserLine(TransferContext& ctx, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void ShowOperation(TransferContext& ctx, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// An empty text clears the status area.
void ShowStatus(TransferContext& ctx, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void ShowFileLabel(TransferContext& ctx, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void ShowTotalLabel(TransferContext& ctx, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void SendProgress(TransferContext& ctx, int message, int64_t wParam, int64_t lParam);

// ---- notices ----
// Neither shows anything once the context's server is lost (the notice of
// the loss stays).
// The text, a blank, and "Please resolve this problem and try again." for a
// non-zero advice flag, else "Please try again at a later time.".
void NotifyProblem(TransferContext& ctx, int advice, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The text followed by the support contact sentence.
void NotifySupportProblem(TransferContext& ctx, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// ---- result files, written only for the Java desktop ----
void DeleteResultFiles(TransferContext& ctx);
void WriteResultLine(TransferContext& ctx, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void WriteStatisticsLine(TransferContext& ctx, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// done / expected x 100, truncated, in 64 bits; 0 when nothing is expected
// (a download without a length).
int Percent(uint64_t done, uint64_t expected);

// The numbers and texts the progress window shows, kept by the plain model
// under the window: counters, byte totals with their percentages and the
// rate text, and the summary at the end of an exchange. The begin of an
// exchange is the application's.
class ProgressModel {
public:
    // Handles one message; `nowSeconds` is the current time in whole
    // seconds, for the file start time and the rate.
    void Apply(const ProgressMessage& message, int64_t nowSeconds);

    // The end of an exchange, at WM_XFER_END or straight after a cancel:
    // both bars at 100%; after a cancel the "-8" result line and the
    // aborted texts; after a clean run the success line and the counters;
    // after a notice the operation line and status stay as they are, so the
    // notice remains visible.
    void EndExchange(TransferContext& ctx);

    std::string userLine, operationLine, status, fileLabel, overallLabel;
    std::string filePercentText, overallPercentText;
    int filePosition = 0, overallPosition = 0;
    int counters[6] = {0, 0, 0, 0, 0, 0}; // 1 to 5 used
    int64_t fileStart = 0;
    uint64_t overallDone = 0, overallExpected = 0, fileDone = 0, fileExpected = 0;

    // "%d KB of %d KB Transfered (%.1f %s/Second)".
    std::string RateText(int64_t nowSeconds) const;
};

} // namespace transfer
