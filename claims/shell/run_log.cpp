/*
 * Writes messages to the process log, corvix.out, and counts them by kind. Log and counters belong
 * to the shell process. LogRunMessage is for a log that is already open, while LogSetupError opens
 * what it needs itself and also appends to options.err.
 */
#include "claims/shell/run_log.h"

#include "claims/shell/shell_process.h"

#include "claims/shell/shell_state.h"
#include "platform/fs/fs.h"

namespace corvix {

void RunLogCounters::Reset() {
    ub92 = 0;
    hcfa = 0;
    comm4096 = 0;
    comm8192 = 0;
    errorPreProc = 0;
}

RunLogCounters& LogCounters() {
    return TheShellProcess().counters;
}

ProcessLog& TheProcessLog() {
    return TheShellProcess().log;
}

std::string ProcessLogPath() {
    return platform::fs::JoinPath(Shell().programDir, "corvix.out");
}
std::string SystemErrorFilePath() {
    return platform::fs::JoinPath(Shell().programDir, "options.err");
}

bool ProcessLog::Open(const char* mode) {
    return file_.Open(ProcessLogPath(), mode);
}

void ProcessLog::Close() {
    file_.Close();
}

bool ProcessLog::Write(std::string_view text) {
    // Returns false when the log is closed, so callers need not check first.
    return file_.IsOpen() && file_.Write(text);
}

void WriteToProcessLog(std::string_view text) {
    ProcessLog& log = TheProcessLog();
    if (log.IsOpen()) log.Write(text);
}

void LogRunMessage(std::string_view text, int kind) {
    const char* prefix = nullptr;
    std::atomic<int>* counter = nullptr;
    auto& c = LogCounters();
    switch (kind) {
    case kMsgUb92:
        prefix = "UB92: ";
        counter = &c.ub92;
        break;
    case kMsgHcfa:
        prefix = "HCFA: ";
        counter = &c.hcfa;
        break;
    case kMsgComm:
        prefix = "COMM: ";
        counter = &c.comm4096;
        break;
    case kMsgComm2:
        prefix = "COMM: ";
        counter = &c.comm8192;
        break;
    default:
        // An unknown kind is neither written nor counted.
        return;
    }
    ProcessLog& log = TheProcessLog();
    if (log.IsOpen()) {
        std::string line;
        // Six characters of prefix and one line end.
        line.reserve(text.size() + 7);
        line += prefix;
        line += text;
        line += '\n';
        log.Write(line);
    }
    // Counts the message even when no log is open, so the totals do not depend on the log.
    ++*counter;
}

void WriteWrappedLines(platform::fs::TextFile& file, std::string_view text,
                       const WrapLayout& layout) {
    std::string line;
    ForEachWrappedLine(text, layout, line, [&file](std::string_view piece) { file.Write(piece); });
}

void WriteWrapped(platform::fs::TextFile& file, std::string_view text) {
    // A blank in column 0 does not count as a place to break.
    WriteWrappedLines(file, text, WrapLayout{78, 1, "  ", "   "});
}

// count acts as a switch: any nonzero value adds exactly one to errorPreProc.
void LogSetupError(std::string_view text, int count) {
    {
        platform::fs::TextFile err;
        if (err.Open(SystemErrorFilePath(), "a")) {
            WriteWrapped(err, text);
            err.Close();
        }
    }
    ProcessLog& log = TheProcessLog();
    if (!log.IsOpen()) log.Open("a");
    if (log.IsOpen()) WriteWrapped(log.File(), text);
    // Closes the log even if it was open on entry, so later messages reach it only after another
    // Open. ReportDataFileProblem writes to an open log directly and so leaves it open.
    log.Close();
    if (count) ++LogCounters().errorPreProc;
}

} // namespace corvix
