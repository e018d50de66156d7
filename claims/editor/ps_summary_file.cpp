/*
 * Builds the patient statement summary, a dated text file in the archive directory, from a run
 * header, the editor's errors, one table row for each statement and a footer with running totals.
 * CSummaryFilePS holds the open file and sends its text through Put and Printf, which do nothing
 * while the file is closed. CSummaryReportPS gathers rows in Add and passes them on in Write, so
 * the table and the held-back count come from the same entries. Text lands in call order, so both
 * headers must be written before the report.
 */
#include "claims/editor/ps_summary_file.h"

#include <cstdarg>
#include <cstdio>
#include <limits>

#include "claims/output/summary_file.h"
#include "claims/shell/date_texts.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/report_writes.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/run_counters.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "platform/fs/fs.h"
#include "platform/prompt/prompt.h"

namespace corvix {
namespace {

constexpr std::string_view kDescription = "Patient Stmnt Summary Report";
constexpr std::string_view kLatestName = "patstat.sum";
const std::string kStars(79, '*');
// The dash runs of 19, 30, 14 and 13 are the column widths in WriteStatementLine's formats, so a
// changed width must be changed there and in the column titles too.
constexpr std::string_view kTableBorder =
    "-------------------+------------------------------+--------------+-------------+\n";

} // namespace

// Test runs get their own extension, so they neither overwrite nor remove the dated summary of a
// real run made on the same day.
std::string GetStatementSummaryExtension() {
    return Shell().testMode ? ".sut" : ".sum";
}

// The name is built anew on each call, so opening, removing and copying meet the same file only
// while the run clock's date and the test mode stay the same. The archive directory is prefixed as
// it stands and must already end in a separator.
std::string CSummaryFilePS::GetFileName() {
    return Shell().archiveDir + CurrentRunClock().DateMmddyy + "ps" +
           GetStatementSummaryExtension();
}

bool CSummaryFilePS::RemovePrevious() {
    return RemoveFileChecked(kDescription, "", "", GetFileName(), "");
}

bool CSummaryFilePS::Open(const char* mode) {
    path_ = GetFileName();
    // Cleared for each open, so a failure noted for an earlier file does not silence the first one
    // in this file.
    writeNoted_ = false;
    if (OpenFileChecked(file_, mode, kDescription, "", "", path_, "")) return true;
    NoteReportWriteFailure(path_, file_.ErrorText(), true);
    ShellPrompter().Ask("Could not open patient statement summary file <" + path_ + ">.", "",
                        platform::prompt::Buttons::Ok, platform::prompt::Icon::Warning);
    return false;
}

int CSummaryFilePS::Close() {
    CloseReport(file_);
    return 1;
}

// Reads the summary back by name and not through file_, so call it after Close has written
// everything out. A failed write ends the loop early, and the caller then gets CloseReport's
// result.
bool CSummaryFilePS::CopyToLatest() {
    platform::fs::TextFile from, to;
    // The source is opened first: if that fails, the function returns before mode "w" can empty
    // the previous patstat.sum.
    if (!OpenFileChecked(from, "r", "Summary Report", "", "", GetFileName(), "")) return false;
    if (!OpenFileChecked(to, "w", "Summary Report", Shell().archiveDir, "", kLatestName, "")) {
        NoteReportWriteFailure(JoinDirName(Shell().archiveDir, kLatestName), to.ErrorText(), true);
        return false;
    }
    std::string line;
    while (from.Gets(line, 499))
        if (!WriteReport(to, line)) break;
    return CloseReport(to);
}

void CSummaryFilePS::ReadUserId(std::string& out) {
    CSummaryFile::ReadUserId(out);
}

std::string CSummaryFilePS::FormatProcessDate(const platform::clock::LocalTime& t) {
    // A regression run's summary compares byte for byte with a stored one.
    if (Shell().testMode) return "Mon Jan  1,2000 12:01 AM ";
    return CSummaryFile::FormatProcessDate(t);
}

// Later writes are still tried after a failure; writeNoted_, shared with Printf, holds back only
// the repeated notes.
void CSummaryFilePS::Put(std::string_view text) {
    // The first failed write is noted; the close reports the file as cut.
    if (file_.IsOpen() && !file_.Write(text) && !writeNoted_) {
        writeNoted_ = true;
        NoteReportWriteFailure(file_);
    }
}

void CSummaryFilePS::Printf(const char* format, ...) {
    if (!file_.IsOpen()) return;
    va_list args;
    va_start(args, format);
    // The result is kept in a variable so that va_end runs on success and failure alike.
    const bool written = file_.VPrintf(format, args);
    va_end(args);
    if (!written && !writeNoted_) {
        writeNoted_ = true;
        NoteReportWriteFailure(file_);
    }
}

// The text ends with the EDITOR ERRORS heading, so AppendErrorFile belongs directly after this
// call and WriteProcessSummaryHeader after that.
void CSummaryFilePS::WriteFileHeader(std::string_view title, std::string_view claimsDirectory,
                                     std::string_view baseName, std::string_view extension) {
    if (!file_.IsOpen()) return;
    std::string user, directory;
    ReadUserId(user);
    CSummaryFile::FormatClaimsDirectory(directory, claimsDirectory);
    // A string_view need not end in a zero byte, which %s relies on, hence the copies.
    const std::string t(title), name(baseName), ext(extension);
    Put(kStars + "\n");
    Printf("********************| PATIENT STATEMENT PROCESSING RUN |************* %s\n", t.c_str());
    Put("*******************************************************************************\n*\n");
    Printf("* User ID:       %s\n", user.c_str());
    Printf("* Version:       %s\n", GetVersionString().c_str());
    Printf("* Version Date:  %s\n", GetVersionDate().c_str());
    Printf("* Process Date:  %s\n", FormatProcessDate(GetCurrentLocalTime()).c_str());
    Printf("* File:          %s\\%s%s\n*\n", directory.c_str(), name.c_str(), ext.c_str());
    Put("*******************************************************************************\n\n\n");
    Put("\n\n--------------------------- EDITOR ERRORS --------------------------------\n");
}

// The name follows the current input, so opening and removing must both happen before the input
// changes.
bool CSummaryFilePS::OpenErrorFile(const char* mode, std::string_view extension) {
    return OpenFileQuiet(errorFile_, mode, "Process Error File", Shell().programDir, "",
                         GetCurrentInputName(), extension);
}

void CSummaryFilePS::CloseErrorFile(std::string_view text) {
    if (!errorFile_.IsOpen()) return;
    if (!text.empty()) errorFile_.Write(text);
    errorFile_.Close();
}

bool CSummaryFilePS::RemoveErrorFile(std::string_view extension) {
    return RemoveFileChecked("Process Error File", Shell().programDir, "", GetCurrentInputName(),
                             extension);
}

void CSummaryFilePS::AppendErrorFile() {
    // Without an open summary the error file stays where it is, because the end of this function
    // deletes it.
    if (!file_.IsOpen()) return;
    if (!OpenErrorFile("r", ".pce")) return;
    std::string line;
    while (errorFile_.Gets(line, 100))
        Put(line);
    // Closed before removal, since Windows normally refuses to delete a file that is still open.
    CloseErrorFile("");
    RemoveErrorFile(".pce");
}

void CSummaryFilePS::WriteProcessSummaryHeader(std::string_view claimsDirectory) {
    if (!file_.IsOpen()) return;
    std::string directory;
    CSummaryFile::FormatClaimsDirectory(directory, claimsDirectory);
    const std::string name = GetCurrentInputName(), ext = GetCurrentInputExtension();
    Put("\n\n---------------- PATIENT STATEMENT PROCESS SUMMARY -----------------------\n");
    Printf("* File processed: %s\\%s%s on %s \n", directory.c_str(), name.c_str(), ext.c_str(),
           CurrentRunClock().DateMmddyyyy.c_str());
    Put("\n");
    Put("-------------------------------------------------------------------------------+\n");
    Put(" PATIENT ACCT      |     PATIENT NAME             | CLOSING DATE | NEW BALANCE |\n");
    Put(kTableBorder);
}

// Each column is both padded and cut to its width, so a long name cannot push the bars out of
// line. NOT SENT wins over the sign: a balance of -500 cents shows **ERROR* only if the statement
// was sent.
void CSummaryFilePS::WriteStatementLine(std::string_view account, std::string_view patientName,
                                        std::string_view closingDate, int64_t balanceCents,
                                        bool sent) {
    if (!file_.IsOpen()) return;
    std::string date, amount;
    FormatShortDateSlashed(date, closingDate);
    // A balance too wide for its eight characters shows as asterisks.
    (void)FormatCentsAmount(balanceCents, amount, 8);
    const std::string a(account), n(patientName);
    // A held-back statement is not in the transfer file: the user must not
    // take it for one the patient gets.
    const char* format = !sent              ? "%-19.19s|%-30.30s|%-14.14s|%-13.13s|NOT SENT\n"
                         : balanceCents < 0 ? "%-19.19s|%-30.30s|%-14.14s|%-13.13s|**ERROR*\n"
                                            : "%-19.19s|%-30.30s|%-14.14s|%-13.13s|\n";
    Printf(format, a.c_str(), n.c_str(), date.c_str(), amount.c_str());
}

void CSummaryFilePS::WriteHeldBackNote(uint32_t heldBack) {
    if (!file_.IsOpen() || heldBack == 0) return;
    Printf("* %u statement page(s) marked NOT SENT above were held back: an amount has more "
           "digits than its field. Correct them and process them again (see corvix.out).\n",
           static_cast<unsigned>(heldBack));
}

void CSummaryFilePS::WriteFooter(uint32_t statements, uint32_t heldBack) {
    if (!file_.IsOpen()) return;
    Put(kTableBorder);
    WriteHeldBackNote(heldBack);
    RunCounters& counters = TheRunCounters();
    LoadRunCounters(counters);
    // Added as unsigned because signed overflow is undefined; 2147483647 plus 1 wraps to
    // -2147483648 instead.
    counters.grandStatements =
        static_cast<int32_t>(static_cast<uint32_t>(counters.grandStatements) + statements);
    // A regression run's output must not depend on earlier runs.
    if (Shell().testMode) return;
    SaveRunCounters(counters);
    Printf("\n\n------ Summary of patient statements processed by %s -----\n",
           "Pellora Claims Claim Processor");
    Printf("Grand totals beginning on:            %s at %s\n", counters.grandDate.c_str(),
           counters.grandTime.c_str());
    Printf("Total patient stmnts since then:    %10ld\n",
           static_cast<long>(counters.grandStatements));
    Put("\n\n\n\n");
}

// Collects the digits and skips all else, so "1,234.56-" gives -123456 and empty text gives 0. The
// decimal point is not interpreted: the text must carry two decimals, as "12" would read as 12
// cents.
int64_t CSummaryReportPS::BalanceCents(std::string_view text) {
    uint64_t value = 0;
    int digits = 0;
    bool negative = false;
    for (char c : text) {
        if (c == '-') negative = true;
        if (c < '0' || c > '9' || digits == 19) continue;
        ++digits;
        // Before a digit 9 the largest value still accepted is 922337203685477579, which becomes
        // 9223372036854775799. Once the value is kMax, further digits leave it there.
        constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
        // Saturates: nineteen nines do not fit, and a wrapped value could
        // turn a balance into a credit.
        value = value > (kMax - static_cast<uint64_t>(c - '0')) / 10
                    ? kMax
                    : value * 10 + static_cast<uint64_t>(c - '0');
    }
    // The value is at most kMax, so both the cast and the negation fit.
    const int64_t cents = static_cast<int64_t>(value);
    return negative ? -cents : cents;
}

void CSummaryReportPS::Add(std::string_view account, std::string_view patientName,
                           std::string_view closingDate, std::string_view newBalance, bool sent) {
    entries_.push_back(Entry{std::string(account), std::string(patientName),
                             std::string(closingDate), BalanceCents(newBalance), sent});
}

// The entries are not cleared, so a second call would repeat the rows and add the statements to
// the grand total again.
void CSummaryReportPS::Write(CSummaryFilePS& summary, uint32_t statements) const {
    if (!summary.IsOpen()) return;
    uint32_t heldBack = 0;
    for (const Entry& e : entries_) {
        summary.WriteStatementLine(e.account, e.patientName, e.closingDate, e.newBalance, e.sent);
        if (!e.sent) ++heldBack;
    }
    summary.WriteFooter(statements, heldBack);
}

} // namespace corvix
