/*
 * Carries the progress of an exchange from the code that does the work to the texts and bars that
 * are shown. The Show, Send and Notify functions pack a formatted text or two numbers into a
 * ProgressMessage and hand it to the context's sink; ProgressModel::Apply turns such messages back
 * into display state. The two sides also share flags in the context: errorShown, set by the
 * notices, and aborted decide which closing text EndExchange picks. Result and statistics lines
 * bypass the sink and are appended to text files in the program directory, for the Java desktop
 * only.
 */
#include "transfer/progress.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "platform/fs/fs.h"
#include "platform/fs/textfile.h"
#include "platform/text/sized_text.h"
#include "transfer/settings.h"

namespace transfer {

namespace fs = platform::fs;

namespace {

// Every progress text is formatted into a buffer of this size; a longer text
// is cut there.
constexpr size_t kTextBuffer = 4096;

// Uses up `args`: the caller may only call va_end on it afterwards, not format from it a second
// time.
std::string BufferedText(const char* format, va_list args) {
    return std::string(
        platform::text::CutToBuffer(platform::text::FormatV(format, args), kTextBuffer));
}

// Without a sink the text is dropped, so an exchange can run with nobody watching.
void SendText(TransferContext& ctx, int id, std::string text) {
    if (ctx.sink == nullptr) return;
    ProgressMessage m;
    m.id = id;
    m.text = std::move(text);
    ctx.sink->Send(m);
}

bool JavaDesktop(const TransferContext& ctx) {
    return ctx.settings != nullptr && ctx.settings->desktopType == kDesktopJava;
}

// Opens and closes the file for each line, so no handle is held between calls. A file that cannot
// be opened loses the line without any report.
void AppendLine(TransferContext& ctx, const char* fileName, const char* format, va_list args) {
    if (!JavaDesktop(ctx) || format == nullptr) return;
    std::string line = BufferedText(format, args);
    fs::TextFile f;
    if (!f.Open(ProgramFile(fileName), "a+")) return;
    f.Write(line);
    std::string_view fmt(format);
    // The format decides, not the finished text: "%s" with an argument that ends in a line feed
    // still gets a second one.
    if (fmt.empty() || fmt.back() != '\n') f.Write("\n");
    f.Close();
}

} // namespace

// Expects the enclosing function's parameters to be named `ctx` and `format`. It declares the
// locals `args` and `text`, so it fits only once in a scope, and it leaves the last semicolon to
// the caller.
#define TRANSFER_SEND_TEXT(id)                                                                     \
    va_list args;                                                                                  \
    va_start(args, format);                                                                        \
    std::string text = BufferedText(format, args);                                                 \
    va_end(args);                                                                                  \
    SendText(ctx, id, std::move(text))

void ShowUserLine(TransferContext& ctx, const char* format, ...) {
    TRANSFER_SEND_TEXT(WM_XFER_USER);
}
void ShowOperation(TransferContext& ctx, const char* format, ...) {
    TRANSFER_SEND_TEXT(WM_XFER_OPERATION);
}
void ShowStatus(TransferContext& ctx, const char* format, ...) {
    TRANSFER_SEND_TEXT(WM_XFER_STATUS);
}
void ShowFileLabel(TransferContext& ctx, const char* format, ...) {
    TRANSFER_SEND_TEXT(WM_XFER_FILE_LABEL);
}
void ShowTotalLabel(TransferContext& ctx, const char* format, ...) {
    TRANSFER_SEND_TEXT(WM_XFER_TOTAL_LABEL);
}

#undef TRANSFER_SEND_TEXT

void SendProgress(TransferContext& ctx, int message, int64_t wParam, int64_t lParam) {
    if (ctx.sink == nullptr) return;
    ProgressMessage m;
    m.id = message;
    m.wParam = wParam;
    m.lParam = lParam;
    ctx.sink->Send(m);
}

void NotifyProblem(TransferContext& ctx, int advice, const char* format, ...) {
    // Once the server is lost the user has been told; what fails after it
    // (the short sign-off) is only logged.
    if (ctx.serverLost.load() != 0) return;
    // Set before the text is sent, so whoever handles the notice already finds the flag. It also
    // keeps EndExchange from replacing the notice with the success text.
    ctx.errorShown = 1;
    va_list args;
    va_start(args, format);
    std::string text = BufferedText(format, args);
    va_end(args);
    // The finished text goes in as an argument, because a percent sign in it would be taken for a
    // directive if it were the format.
    ShowStatus(ctx, "%s %s", text.c_str(),
               advice != 0 ? "Please resolve this problem and try again."
                           : "Please try again at a later time.");
}

void NotifySupportProblem(TransferContext& ctx, const char* format, ...) {
    if (ctx.serverLost.load() != 0) return;
    ctx.errorShown = 1;
    va_list args;
    va_start(args, format);
    std::string text = BufferedText(format, args);
    va_end(args);
    std::string contact = ctx.settings != nullptr ? ctx.settings->supportContact : std::string();
    ShowStatus(ctx, "%s Please contact Pellora Claims technical support at %s.", text.c_str(),
               contact.c_str());
}

// AppendLine only ever adds to these files, so they must be removed before an exchange if its
// lines are not to follow those of an earlier one.
void DeleteResultFiles(TransferContext& ctx) {
    if (!JavaDesktop(ctx)) return;
    fs::RemoveFile(ProgramFile("comm.rst"));
    fs::RemoveFile(ProgramFile("comm.stx"));
}

void WriteResultLine(TransferContext& ctx, const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendLine(ctx, "comm.rst", format, args);
    va_end(args);
}

void WriteStatisticsLine(TransferContext& ctx, const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendLine(ctx, "comm.stx", format, args);
    va_end(args);
}

// Rounds down, so 199 of 200 gives 99, and 100 appears only when everything is done. The product
// is taken in 128 bits because `done` * 100 could overflow 64. The result may exceed 100 (300 of
// 200 gives 150); Apply limits it for display.
int Percent(uint64_t done, uint64_t expected) {
    if (expected == 0) return 0;
    unsigned __int128 p = static_cast<unsigned __int128>(done) * 100 / expected;
    return p > INT32_MAX ? INT32_MAX : static_cast<int>(p);
}

// The amounts cover the whole exchange, but the rate is the current file's average since
// fileStart. For example, 3145728 bytes in 2 seconds are 1572864 per second, then 1536 KB, shown
// as "1.5 MB/Second".
std::string ProgressModel::RateText(int64_t now) const {
    int64_t seconds = now - fileStart;
    // A file's first second would otherwise divide by zero.
    if (seconds == 0) seconds = 1;
    float rate = static_cast<float>(fileDone) / static_cast<float>(seconds);
    const char* unit = "Bytes";
    if (rate >= 1024) {
        rate /= 1024;
        unit = "KB";
        if (rate >= 1024) {
            rate /= 1024;
            unit = "MB";
        }
    }
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%d KB of %d KB Transfered (%.1f %s/Second)",
                  static_cast<int>(overallDone / 1024), static_cast<int>(overallExpected / 1024),
                  static_cast<double>(rate), unit);
    return buffer;
}

void ProgressModel::EndExchange(TransferContext& ctx) {
    fileLabel = "File progress";
    filePercentText = "100%";
    filePosition = 100;
    overallLabel = "Overall progress";
    overallPercentText = "100%";
    overallPosition = 100;
    // A cancel outranks a notice. After a notice without a cancel neither branch runs, so the
    // operation line and the notice stay readable while the bars go to 100%.
    if (ctx.aborted.load() != 0) {
        WriteResultLine(ctx, "-8\tUser aborted connection\n");
        operationLine = "Transfer aborted!";
        status = "Claims, reports, and updates may not have been transmitted.";
    } else if (ctx.errorShown.load() == 0) {
        operationLine = "Transfer completed successfully!";
        char buffer[kTextBuffer];
        std::snprintf(buffer, sizeof buffer,
                      "Claim Files Sent:\t\t%d\t\tBackups Created:\t%d\nReports "
                      "Received:\t%d\t\tUpdates Received:\t%d\n",
                      counters[kCountClaimsSent], counters[kCountBackupsCreated],
                      counters[kCountReportsReceived], counters[kCountUpdatesReceived]);
        status = buffer;
    }
}

// `now` must come from one clock in seconds, since RateText subtracts the value stored at
// WM_XFER_FILE_START from a later one.
void ProgressModel::Apply(const ProgressMessage& m, int64_t now) {
    // A server may send more than it announced, and a sender may pass any
    // number: what the window shows stays between 0 and 100.
    auto shown = [](int64_t p) { return static_cast<int>(std::clamp<int64_t>(p, 0, 100)); };
    auto setFile = [&](int64_t p) {
        filePosition = shown(p);
        filePercentText = std::to_string(filePosition) + "%";
    };
    auto setOverall = [&](int64_t p) {
        overallPosition = shown(p);
        overallPercentText = std::to_string(overallPosition) + "%";
    };
    switch (m.id) {
    case WM_XFER_USER:
        userLine = m.text;
        break;
    case WM_XFER_OPERATION:
        operationLine = m.text;
        break;
    case WM_XFER_STATUS:
        status = m.text;
        break;
    case WM_XFER_FILE_LABEL:
        fileLabel = m.text;
        break;
    case WM_XFER_TOTAL_LABEL:
        overallLabel = m.text;
        break;
    case WM_XFER_FILE_PERCENT:
        setFile(m.wParam);
        break;
    case WM_XFER_TOTAL_PERCENT:
        setOverall(m.wParam);
        break;
    case WM_XFER_FILE_START:
        fileStart = now;
        break;
    case WM_XFER_COUNT:
        // The index comes from the message, so a number outside 1 to 5 is ignored instead of
        // reaching past the counters in use.
        if (m.wParam >= 1 && m.wParam <= 5) counters[m.wParam] += static_cast<int>(m.lParam);
        break;
    case WM_XFER_FILE_SIZE:
        // Restarts the byte count but not the clock; a new file also needs WM_XFER_FILE_START, or
        // its rate is spread over the previous file's time.
        fileDone = 0;
        fileExpected = static_cast<uint64_t>(m.lParam);
        break;
    case WM_XFER_FILE_BYTES:
        fileDone += static_cast<uint64_t>(m.lParam);
        setFile(Percent(fileDone, fileExpected));
        break;
    case WM_XFER_TOTAL_SIZE:
        // Adds up, unlike the file size, so further work can be announced midway. The bar may then
        // fall back: at 500 of 1000, another 1000 announced and 100 more bytes sent give 600 of
        // 2000, 30%.
        overallExpected += static_cast<uint64_t>(m.lParam);
        break;
    case WM_XFER_TOTAL_BYTES:
        overallDone += static_cast<uint64_t>(m.lParam);
        setOverall(Percent(overallDone, overallExpected));
        // Replaces any text set by WM_XFER_TOTAL_LABEL. The rate reads fileDone, so a block's
        // WM_XFER_FILE_BYTES has to arrive first to be included.
        overallLabel = RateText(now);
        break;
    default:
        break;
    }
}

} // namespace transfer
