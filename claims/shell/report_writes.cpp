/*
 * Does the writes and closes of report files and remembers when one fails. WriteReport,
 * WriteReportKept and CloseReport pass a failed operation to NoteReportWriteFailure, which counts
 * it and keeps path and cause of the first one for Text(). The record is a part of the shell
 * process, so reports share it until ResetReportWriteFailures puts an empty one in its place.
 */
#include "claims/shell/report_writes.h"

#include "claims/shell/run_log.h"
#include "claims/shell/shell_process.h"
#include "platform/fs/text_mode.h"

namespace corvix {

std::string ReportWriteFailures::Text() const {
    if (count == 0) return {};
    return firstPath + ": " + firstCause;
}

ReportWriteFailures& TheReportWriteFailures() {
    return TheShellProcess().Part<ReportWriteFailures>();
}

void ResetReportWriteFailures() {
    TheReportWriteFailures() = ReportWriteFailures{};
}

void NoteReportWriteFailure(std::string_view path, std::string_view cause, bool logged) {
    ReportWriteFailures& failures = TheReportWriteFailures();
    // Only the call that finds the count at 0 goes on; a second failure makes it 2 and leaves
    // path, cause and log alone.
    if (failures.count++ > 0) return;
    failures.firstPath = std::string(path);
    failures.firstCause = cause.empty() ? std::string("the write failed") : std::string(cause);
    if (logged) return;
    LogRunMessage("***ERROR***  Can't write " + failures.firstPath +
                      ", Cause:" + failures.firstCause,
                  kMsgHcfa);
}

void NoteReportWriteFailure(const platform::fs::TextFile& file) {
    NoteReportWriteFailure(file.Path(), file.ErrorText());
}

bool WriteReport(platform::fs::TextFile& file, std::string_view text) {
    if (!file.IsOpen()) return false;
    if (file.Write(text)) return true;
    NoteReportWriteFailure(file);
    return false;
}

void AppendFileLineEnds(std::string& out, std::string_view text) {
    const size_t at = out.size();
    // Makes room for two bytes per input byte, then cuts back to the end the converter returns.
    // The offset is kept because resizing can move the buffer.
    out.resize(at + 2 * text.size());
    char* const end = platform::fs::PutTextModeLineEnds(text, out.data() + at);
    out.resize(static_cast<size_t>(end - out.data()));
}

bool WriteReportKept(platform::fs::TextFile& file, std::string_view text,
                     std::string_view asWritten) {
    if (!file.IsOpen()) return false;
    // asWritten must be this same text after AppendFileLineEnds, since WriteBytes gets it already
    // converted.
    if (file.Binary() ? file.Write(text) : file.WriteBytes(asWritten)) return true;
    NoteReportWriteFailure(file);
    return false;
}

bool CloseReport(platform::fs::TextFile& file) {
    // A file that is not open counts as closed well, while the write functions return false for
    // it.
    if (!file.IsOpen()) return true;
    if (file.Close()) return true;
    NoteReportWriteFailure(file);
    return false;
}

} // namespace corvix
