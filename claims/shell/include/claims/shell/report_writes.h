// The reports a run writes for the user and the provider (the processing
// summary and its fixed-name copy, the brief error files, the edit and
// process error reports, the statement records and the statement summary)
// are checked write by write and close by close: on a full disk they would
// otherwise be left empty or cut while the run ends as if they were whole.
// The run keeps how many writes failed and the first one's file and reason,
// and reports them at its end.
#pragma once

#include <string>
#include <string_view>

#include "platform/fs/textfile.h"

namespace corvix {

struct ReportWriteFailures {
    int count = 0;
    std::string firstPath;
    std::string firstCause;

    bool Any() const { return count > 0; }
    // "<path>: <cause>" of the first failure; empty when there was none.
    std::string Text() const;
};

// The failures since the last reset; a run resets them when it starts.
ReportWriteFailures& TheReportWriteFailures();
void ResetReportWriteFailures();

// Notes a failed open for writing, write or close of a report file. The
// first failure of a run is logged as a counted error ("***ERROR***  Can't
// write <path>, Cause:<reason>") unless `logged` says that the failed step
// has logged and counted it already (a checked open); later ones are only
// kept in the count.
void NoteReportWriteFailure(std::string_view path, std::string_view cause, bool logged = false);
// The same for the file's path and its last error.
void NoteReportWriteFailure(const platform::fs::TextFile& file);

// Writes to an open report file; a failure is noted. False when it failed
// or the file is not open.
bool WriteReport(platform::fs::TextFile& file, std::string_view text);
// `text` as a text-mode file holds it, every LF made CR LF, appended to
// `out`. A report that writes the same text again keeps it in this form too,
// for WriteReportKept.
void AppendFileLineEnds(std::string& out, std::string_view text);
// WriteReport of `text`, whose AppendFileLineEnds form the caller keeps in
// `asWritten`: a text-mode file takes that as it is, without going over the
// text again for its line ends; a binary one takes `text`.
bool WriteReportKept(platform::fs::TextFile& file, std::string_view text,
                     std::string_view asWritten);
// Closes a report file that was open for writing; a failed close (or an
// earlier failed write the close reports) is noted. True when the file was
// closed whole, or was not open.
bool CloseReport(platform::fs::TextFile& file);

} // namespace corvix
