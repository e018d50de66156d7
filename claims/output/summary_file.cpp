#include "claims/output/summary_file.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <sys/stat.h>

#include "claims/output/report_type_settings.h"
#include "claims/output/summary_report.h"
#include "claims/record/carrier_class.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/report_writes.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/run_counters.h"
#include "claims/shell/run_messages.h"
#include "claims/shell/shell_process.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "claims/tables/app_options.h"
#include "claims/tables/insurance_table.h"
#include "platform/prompt/prompt.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

constexpr std::string_view kDescription = "Summary Report";
constexpr std::string_view kFixedName = "vuzidiza";
// The edit and process reports are copied in pieces of this many bytes.
constexpr size_t kCopyPiece = 64 * 1024;
const std::string kStars(79, '*');

// The clock the summary records are stamped with; null for the system's.
struct SummaryRecordClock {
    std::shared_ptr<const platform::clock::Clock> clock;
};

std::shared_ptr<const platform::clock::Clock>& RecordClock() {
    return TheShellProcess().Part<SummaryRecordClock>().clock;
}

platform::clock::LocalTime RecordNow() {
    if (RecordClock()) return RecordClock()->Now();
    return platform::clock::SystemClock().Now();
}

// The weekday of a Gregorian date, 0 for Sunday. Computed from the date, not
// taken from the clock, whose regression moment carries a fixed weekday.
int WeekdayOf(int year, int month, int day) {
    static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 1 || month > 12) return 0;
    if (month < 3) --year;
    int w = (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
    return w < 0 ? w + 7 : w;
}

std::string Amount(int64_t cents, int width) {
    std::string out;
    // A too-wide amount fills its field with "*"; the summary shows that.
    (void)FormatCentsAmount(cents, out, width);
    return out;
}

// True when reading the bytes as text and writing what was read as text
// gives the same bytes: no 0x1A (which may end the text) and no line feed
// without a CR before it (which the writing would give one).
bool IsTextAsWritten(std::string_view bytes) {
    if (bytes.find('\x1A') != std::string_view::npos) return false;
    for (size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', at + 1))
        if (at == 0 || bytes[at - 1] != '\r') return false;
    return true;
}

// The file at `path` as it stands now; a stamp of size -1 when it cannot be
// looked at. The change time moves with every write and cannot be set back.
FileStamp StampOf(const std::string& path) {
    FileStamp stamp;
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return stamp;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.changedSeconds = st.st_ctim.tv_sec;
    stamp.changedNanoseconds = st.st_ctim.tv_nsec;
    return stamp;
}

// Appends `text` as "%-W.Ws" (or "%W.Ws" when `right`) would: up to its
// first NUL, cut to `width` bytes and padded with blanks to it.
void AppendColumn(std::string& out, std::string_view text, size_t width, bool right) {
    text = text.substr(0, std::min(text.find('\0'), width));
    if (right) out.append(width - text.size(), ' ');
    out.append(text);
    if (!right) out.append(width - text.size(), ' ');
}

} // namespace

void SetSummaryRecordClock(std::shared_ptr<const platform::clock::Clock> clock) {
    RecordClock() = std::move(clock);
}

int CSummaryFile::Open(const char* mode) {
    fileName_ = GetSummaryFileName();
    writing_ = mode[0] != 'r' || std::string_view(mode).find('+') != std::string_view::npos;
    writeNoted_ = false;
    if (OpenFileChecked(file_, mode, kDescription, Shell().archiveDir, "", fileName_, "")) return 1;
    // A summary that cannot be written is a report the user does not get.
    if (writing_)
        NoteReportWriteFailure(JoinDirName(Shell().archiveDir, fileName_), file_.ErrorText(), true);
    ShellPrompter().Ask("Could not open summary file <" + Shell().archiveDir + fileName_ + ">.", "",
                        platform::prompt::Buttons::Ok, platform::prompt::Icon::Warning);
    return 0;
}

int CSummaryFile::Close() {
    if (!file_.IsOpen()) return 1;
    if (writing_) {
        CloseReport(file_);
    } else {
        file_.Close();
    }
    return 1;
}

void CSummaryFile::Put(std::string_view text) {
    // The first failed write is noted; the close reports the file as cut.
    if (file_.IsOpen() && !file_.Write(text) && !writeNoted_) {
        writeNoted_ = true;
        NoteReportWriteFailure(file_);
    }
}

void CSummaryFile::Printf(const char* format, ...) {
    if (!file_.IsOpen()) return;
    va_list args;
    va_start(args, format);
    const bool written = file_.VPrintf(format, args);
    va_end(args);
    if (!written && !writeNoted_) {
        writeNoted_ = true;
        NoteReportWriteFailure(file_);
    }
}

std::string CSummaryFile::FormatProcessDate(const platform::clock::LocalTime& t) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int month = t.month >= 1 && t.month <= 12 ? t.month : 1;
    // The C library's text form begins "Www Mmm dd" with the day padded by a
    // blank; the locale never enters it.
    char head[32];
    std::snprintf(head, sizeof head, "%s %s %2d", kDays[WeekdayOf(t.year, month, t.day)],
                  kMonths[month - 1], t.day);
    const char* suffix = t.hour < 12 ? "AM " : "PM ";
    int hour = t.hour > 12 ? t.hour - 12 : (t.hour == 0 ? 12 : t.hour);
    char out[64];
    std::snprintf(out, sizeof out, "%.10s,%d %02d:%02d %s", head, t.year, hour, t.minute, suffix);
    return out;
}

void CSummaryFile::FormatClaimsDirectory(std::string& out, std::string_view directory) {
    out = platform::text::LowerAscii(directory);
    if (!out.empty() && (out.back() == '\\' || out.back() == '/')) out.pop_back();
    if (!Shell().testMode) return;
    // A regression run's summary must not depend on where the practice
    // lives: only the last component, without an extension.
    size_t slash = out.find_last_of("/\\:");
    if (slash != std::string::npos) out.erase(0, slash + 1);
    size_t dot = out.rfind('.');
    if (dot != std::string::npos) out.erase(dot);
}

void CSummaryFile::ReadUserId(std::string& out) {
    out = ReadCommUserId(Shell().programDir);
}

void CSummaryFile::WriteHeader(std::string_view inputType, std::string_view claimsDirectory,
                               std::string_view inputName, std::string_view inputExtension) {
    if (!file_.IsOpen()) return;
    std::string user, directory;
    ReadUserId(user);
    FormatClaimsDirectory(directory, claimsDirectory);
    std::string type(inputType), name(inputName), extension(inputExtension);
    Put(kStars + "\n");
    Printf("*************| PELLORA CLAIMS CLAIM PROCESSOR PROCESSING RUN |******* %s\n",
           type.c_str());
    Put("*******************************************************************************\n*\n");
    Printf("* User ID:       %s\n", user.c_str());
    Printf("* Version:       %s\n", GetVersionString().c_str());
    Printf("* Version Date:  %s\n", GetVersionDate().c_str());
    Printf("* Process Date:  %s\n", FormatProcessDate(GetCurrentLocalTime()).c_str());
    Printf("* File:          %s\\%s%s\n*\n", directory.c_str(), name.c_str(), extension.c_str());
    Put(kStars + "\n");
}

void CSummaryFile::WriteEditorErrorsHeader(std::string_view submitterIdText) {
    bool openedHere = false;
    if (!file_.IsOpen()) {
        if (!Open("a")) return;
        openedHere = true;
    }
    if (!IsBlank(submitterIdText)) {
        std::string id(submitterIdText);
        Printf("*                 Original submitter ID: %-20.20s                 *\n", id.c_str());
        Put(kStars + "\n\n\n");
    }
    Put("\n\n\n\n--------------------------- EDITOR ERRORS "
        "--------------------------------\n");
    if (openedHere) Close();
}

void CSummaryFile::CopyProcessErrorFile() {
    // Read and written in large pieces rather than gathered whole first; the
    // copy stops at the first piece that could not be written, which is
    // noted as Put notes it.
    if (!file_.IsOpen()) return;
    platform::fs::TextFile& report = ProcessErrorFile();
    std::string piece(kCopyPiece, '\0');
    for (;;) {
        const size_t got = report.Read(piece.data(), piece.size());
        if (got > 0 && !file_.Write(std::string_view(piece.data(), got))) {
            if (!writeNoted_) {
                writeNoted_ = true;
                NoteReportWriteFailure(file_);
            }
            return;
        }
        if (got < piece.size()) return;
    }
}

void CSummaryFile::CopyEditReports() {
    for (std::string_view extension : {".pre", ".gce"}) {
        if (!OpenProcessErrorFile("r", extension)) continue;
        CopyProcessErrorFile();
        CloseProcessErrorFile("");
        RemoveProcessErrorFile(extension);
    }
}

void CSummaryFile::CopyProcessErrors() {
    CopyProcessErrors(CarrierWriteFailures{});
}

void CSummaryFile::CopyProcessErrors(const CarrierWriteFailures& failures) {
    const bool report = OpenProcessErrorFile("r", ".err");
    if (report || failures.count > 0)
        Put("--------------------------- PROCESS ERRORS -------------------------------\n");
    if (report) {
        CopyProcessErrorFile();
        CloseProcessErrorFile("");
    }
    if (failures.count > 0)
        Printf("***ERROR***  %d claim(s) could not be written to their carrier files. The first "
               "to %s, Cause:%s\n",
               failures.count, failures.firstPath.c_str(), failures.firstCause.c_str());
    RemoveProcessErrorFile(".err");
}

void CSummaryFile::WriteProcessSummaryHeader(std::string_view claimsDirectory) {
    if (!file_.IsOpen()) return;
    std::string directory;
    FormatClaimsDirectory(directory, claimsDirectory);
    std::string name = platform::text::LowerAscii(GetCurrentInputName());
    std::string extension = GetCurrentInputExtension();
    Put("\n\n------------------------- PROCESS SUMMARY ------------------------------\n");
    Put("UB92 REPORT\n\n");
    Printf("* File processed: %s\\%s%s on %s \n\n\n", directory.c_str(), name.c_str(),
           extension.c_str(), CurrentRunClock().DateMmddyyyy.c_str());
    Put("-------------------------------------------------------------------------------+\n");
    Put(" PATIENT ACCT       |    PATIENT NAME    |CARRIER NAME |  SRVC DATES  | CHARGES|\n");
    Put("--------------------+--------------------+-------------+--------------+--------+\n");
}

void CSummaryFile::WriteClaimLine(std::string_view account, std::string_view patientName,
                                  std::string_view carrier, std::string_view dates, int64_t charges,
                                  bool failed) {
    if (!file_.IsOpen()) return;
    // The columns as "%-20.20s|%-20.20s|%-13.13s|%-14.14s|%8.8s|" set them,
    // put together without a format per line.
    thread_local std::string line;
    line.clear();
    AppendColumn(line, account, 20, false);
    line += '|';
    AppendColumn(line, patientName, 20, false);
    line += '|';
    AppendColumn(line, carrier, 13, false);
    line += '|';
    AppendColumn(line, dates, 14, false);
    line += '|';
    if (failed)
        line += "**ERROR*";
    else
        AppendColumn(line, Amount(charges, 8), 8, true);
    line += "|\n";
    Put(line);
}

void CSummaryFile::WriteBatchLine(std::string_view batchType, std::string_view providerNumber,
                                  std::string_view taxId, int32_t claims) {
    if (!file_.IsOpen()) return;
    std::string type(batchType), provider(providerNumber), tax(taxId);
    Printf("Batch Type:%s Provider#:%s Tax id#:%s  Claims processed:%d\n", type.c_str(),
           provider.c_str(), tax.c_str(), static_cast<int>(claims));
    Put("\n-----------------------------------------------------------------------------\n");
}

void CSummaryFile::WriteChargesSummary(CInsuranceTable& insurances, CInsuranceFileTable&) {
    if (!file_.IsOpen()) return;
    static const char* const kDashes =
        " ------   ------------------------------------   ------------\n";
    Put("\n\nCHARGES SUMMARY REPORT OF CLAIMS SENT\n\n");
    Put(" CLAIMS   CARRIER NAME                           CHARGES\n");
    Put(kDashes);

    // Sums over the whole table; wide enough that no practice's run
    // overflows them.
    int64_t written[3] = {0, 0, 0};   // claims, service lines, cents
    int64_t processed[3] = {0, 0, 0}; // claims, service lines, cents
    bool anyLine = false;
    for (size_t i = 0; i < insurances.GetSize(); ++i) {
        const CInsurance* ins = insurances.GetAt(i);
        if (ins->writtenRun.claims > 0) {
            Printf(" %4ld    %-35.35s   $%12.12s%s\n", static_cast<long>(ins->writtenRun.claims),
                   ins->insuranceName.c_str(), Amount(ins->writtenRun.charges, 12).c_str(),
                   ins->destinationCarrierId == CARR_PAPER ? " (paper)" : "");
            anyLine = true;
        }
        written[0] += ins->writtenRun.claims;
        written[1] += ins->writtenRun.serviceLines;
        written[2] += ins->writtenRun.charges;
        processed[0] += ins->processedRun.claims;
        processed[1] += ins->processedRun.serviceLines;
        processed[2] += ins->processedRun.charges;
    }
    if (!anyLine) Put(" No Claims Passed the edits...\n");
    Put(kDashes);
    Printf(" %4ld    %-35.35s   $%12.12s\n", static_cast<long>(written[0]), "GRAND TOTALS",
           Amount(written[2], 12).c_str());

    const CAppOptions* options = AppOptions();
    if (options && options->PaperVsNotify == kPaperPaper)
        Printf("\n%s sent those marked '(paper)' above as paper claims.\n", "Corvix");
    else
        Put("\nYour office must print and mail those marked '(paper)' above.\n");
    Put("\n\n");

    Put("+-----------------------------------------------------------------------+\n");
    Put("|         SUMMARY             |    BILLED   |    ERRORED  |    TOTAL    |\n");
    Put("|-----------------------------+-------------+-------------+-------------|\n");
    Printf("|       Total number of claims|%13ld|%13ld|%13ld|\n", static_cast<long>(written[0]),
           static_cast<long>(processed[0] - written[0]), static_cast<long>(processed[0]));
    Printf("|Total number of service lines|%13ld|%13ld|%13ld|\n", static_cast<long>(written[1]),
           static_cast<long>(processed[1] - written[1]), static_cast<long>(processed[1]));
    Printf("|                Total charges|$%12.12s|$%12.12s|$%12.12s|\n",
           Amount(written[2], 12).c_str(), Amount(processed[2] - written[2], 12).c_str(),
           Amount(processed[2], 12).c_str());
    Put("+-----------------------------------------------------------------------+\n\n");

    RunCounters& counters = TheRunCounters();
    LoadRunCounters(counters);
    // A regression run's summary must compare byte for byte, and its counts
    // must not reach the practice's real counters.
    if (Shell().testMode) return;
    SaveRunCounters(counters);
    auto sum = [](int32_t a, int32_t b) { return static_cast<long>(static_cast<int64_t>(a) + b); };
    Put("\n\n--- SUMMARY OF CLAIMS PROCESSED BY YOUR PELLORA CLAIMS CLAIM PROCESSOR ----\n");
    Put("  Note: these totals only reflect the number of claims processed in your office\n");
    Put("  whether sent or not. Read the downloaded insurance reports for acceptance and\n");
    Put("  rejection information of the claims actually sent.\n");
    Printf("Last time claims were sent to Pellora Claims: %s at %s\n",
           counters.lastSendDate.c_str(), counters.lastSendTime.c_str());
    Printf("Total claims processed since then: %10ld\n",
           sum(counters.passedSinceSend, counters.failedSinceSend));
    Printf("Total claims passed since then:    %10ld\n",
           static_cast<long>(counters.passedSinceSend));
    Printf("Total claims failed since then:    %10ld\n",
           static_cast<long>(counters.failedSinceSend));
    Put("\n");
    Printf("Grand totals as of:                   %s at %s\n", counters.grandDate.c_str(),
           counters.grandTime.c_str());
    Printf("Total claims processed since then: %10ld\n",
           sum(counters.grandPassed, counters.grandFailed));
    Printf("Total claims passed since then:    %10ld\n", static_cast<long>(counters.grandPassed));
    Printf("Total claims failed since then:    %10ld\n", static_cast<long>(counters.grandFailed));
    Put("\n\n\n\n");
}

void CSummaryFile::WriteMachineRecord(CSummaryFileInfo& entry) {
    if (!file_.IsOpen()) return;
    platform::clock::LocalTime now = RecordNow();
    char date[32];
    std::snprintf(date, sizeof date, "%2.2d/%2.2d/%4.4d", now.month, now.day, now.year);
    std::string message;
    if (entry.messageText && !entry.messageText->empty()) {
        // Quotes inside the text stay as they are; the readers of these
        // records take the field up to the closing quote before a comma.
        *entry.messageText = "\"" + *entry.messageText + "\"";
        message = *entry.messageText;
    }
    char cents[64];
    // Exact for every 64-bit amount, where a double would round the cents.
    const uint64_t magnitude = entry.charges < 0 ? 0 - static_cast<uint64_t>(entry.charges)
                                                 : static_cast<uint64_t>(entry.charges);
    std::snprintf(cents, sizeof cents, "%s%llu.%02llu", entry.charges < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 100),
                  static_cast<unsigned long long>(magnitude % 100));
    using I = CSummaryFileInfo;
    const auto& o = entry.owned;
    Printf(
        "O,%c,%s,%s,,,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,,,,,,%s,%s,,,,,,%s,\n",
        'U', entry.failed ? "R" : "A", date, o[I::kPatientLast].c_str(),
        o[I::kPatientFirst].c_str(), o[I::kPatientMiddle].c_str(), entry.texts[I::kAccount].c_str(),
        o[I::kInsuredLast].c_str(), o[I::kInsuredFirst].c_str(), o[I::kInsuredMiddle].c_str(),
        o[I::kInsuredId].c_str(), o[I::kOwnedTypeOfBill].c_str(), o[I::kCarrierFileName].c_str(),
        o[I::kCarrierFileName].c_str(), o[I::kStatementFrom].c_str(), o[I::kStatementTo].c_str(),
        cents, o[I::kAttendingLast].c_str(), o[I::kAttendingFirst].c_str(),
        o[I::kAttendingMiddle].c_str(), entry.texts[I::kProviderNumber].c_str(),
        o[I::kEmptyOwned].c_str(), message.c_str(), o[I::kSubmitterId].c_str());
}

void CSummaryFile::CopyToFixedName(FixedSummaryCopy* inStep) {
    Close();
    const bool wasInStep = inStep != nullptr && inStep->inStep;
    // Out of step until this copy is made: a copy that fails half way holds
    // less than the summary, and the next one is made whole.
    if (inStep != nullptr) inStep->inStep = false;
    // The copy is the summary read as text and written as text. A summary
    // whose every line feed follows a CR and that holds no 0x1A, as the run
    // writes it, comes out of that byte for byte: its bytes are copied as
    // they are. Any other is read again as text.
    if (!Open("rb")) return;
    const std::string summaryPath = file_.Path();
    if (wasInStep && summaryPath == inStep->summaryPath &&
        StampOf(inStep->copyPath) == inStep->copyStamp && file_.Seek(inStep->copied, SEEK_SET)) {
        // The copy holds the summary up to `copied`: what was appended since
        // is added to it, when it too comes out of the text reading as it is
        // (a tail that begins with a line feed is copied whole instead).
        const std::string tail = file_.ReadAll();
        if (file_.LastError().code == 0 && IsTextAsWritten(tail)) {
            Close();
            platform::fs::TextFile copy;
            if (!OpenFileChecked(copy, "ab", kDescription, Shell().archiveDir, "", kFixedName,
                                 GetSummaryExtension())) {
                NoteReportWriteFailure(JoinDirName(Shell().archiveDir,
                                                   std::string(kFixedName) + GetSummaryExtension()),
                                       copy.ErrorText(), true);
                return;
            }
            const std::string copyPath = copy.Path();
            const bool written = WriteReport(copy, tail);
            if (!CloseReport(copy) || !written || copyPath != inStep->copyPath) return;
            inStep->copied += static_cast<int64_t>(tail.size());
            inStep->summaryStamp = StampOf(summaryPath);
            inStep->copyStamp = StampOf(copyPath);
            inStep->inStep = true;
            return;
        }
        file_.Seek(0, SEEK_SET);
    }
    std::string contents = file_.ReadAll();
    Close();
    const bool asItIs = IsTextAsWritten(contents);
    if (!asItIs) {
        if (!Open("r")) return;
        contents = file_.ReadAll();
        Close();
    }
    platform::fs::TextFile copy;
    if (!OpenFileChecked(copy, asItIs ? "wb" : "w", kDescription, Shell().archiveDir, "",
                         kFixedName, GetSummaryExtension())) {
        NoteReportWriteFailure(
            JoinDirName(Shell().archiveDir, std::string(kFixedName) + GetSummaryExtension()),
            copy.ErrorText(), true);
        return;
    }
    const std::string copyPath = copy.Path();
    const bool written = WriteReport(copy, contents);
    if (!CloseReport(copy) || !written || !asItIs || inStep == nullptr) return;
    // The copy is the summary byte for byte: later copies only add to it.
    inStep->summaryPath = summaryPath;
    inStep->copyPath = copyPath;
    inStep->copied = static_cast<int64_t>(contents.size());
    inStep->summaryStamp = StampOf(summaryPath);
    inStep->copyStamp = StampOf(copyPath);
    inStep->inStep = true;
}

void RemoveSummaryFile() {
    RemoveFileChecked(kDescription, Shell().archiveDir, "", GetSummaryFileName(), "");
}

void WriteUb92Summary(CSummaryReport& report, CInsuranceTable& insurances,
                      CInsuranceFileTable& files, FixedSummaryCopy* fixedCopy) {
    // The copy stays in step only with a summary nobody else wrote since
    // it was made (an outside program, a summary started again).
    if (fixedCopy != nullptr && fixedCopy->inStep &&
        StampOf(fixedCopy->summaryPath) != fixedCopy->summaryStamp)
        fixedCopy->inStep = false;
    CSummaryFile summary;
    if (!summary.Open("a")) return;
    const bool machineReadable = Shell().keepSummaryTexts;
    if (!machineReadable) {
        const CAppOptions* options = AppOptions();
        bool electronic =
            options && (options->InputFileFormat == 1 || options->InputFileFormat == 2);
        summary.WriteHeader(electronic ? "UB92 NSF" : "UB92 FORM", Shell().claimsDir,
                            GetCurrentInputName(), GetCurrentInputExtension());
        summary.WriteEditorErrorsHeader(report.GetSubmitterId());
        summary.CopyEditReports();
        summary.CopyProcessErrors(report.GetWriteFailures());
        summary.WriteProcessSummaryHeader(Shell().claimsDir);
    }
    report.WriteToSummary(summary, insurances, files, machineReadable);
    report.Clear();
    summary.CopyToFixedName(fixedCopy);
    summary.Close();
}

} // namespace corvix
