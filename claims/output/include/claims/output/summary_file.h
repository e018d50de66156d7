// The processing summary: one text file per day in the archive directory
// ("ubMMDDYY.sum") that tells, per input file of the day's latest run, the
// run's header, the edit and process errors, the claims with their batches
// and the charges per carrier, and a fixed-name copy ("vuzidiza.sum") of it.
// The claim editor's error view reads it to jump to claims, users print it,
// and programs read its comma-separated records, so every literal and width
// below is kept exactly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock/clock.h"
#include "platform/fs/textfile.h"

namespace corvix {

class CInsuranceFileTable;
class CInsuranceTable;
class CSummaryReport;
struct CSummaryFileInfo;
struct CarrierWriteFailures;

// A file as it stood when last looked at: which file it is, its size and
// when it last changed. Two stamps that agree mean nobody wrote it between.
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t changedSeconds = 0;
    int64_t changedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

// The fixed-name copy of one run's summary, kept in step with it: the run
// appends to the summary once per input file, and the copy then takes only
// what was appended instead of being rewritten whole. It stays in step only
// while nothing else writes either file: the summary's stamp is taken after
// each copy and compared before the next append, the copy's is compared
// before it is extended, and any difference (another program, a summary
// started again) makes the next copy a whole one.
struct FixedSummaryCopy {
    bool inStep = false;
    std::string summaryPath;
    std::string copyPath;
    // The summary's bytes the copy holds.
    int64_t copied = 0;
    FileStamp summaryStamp;
    FileStamp copyStamp;
};

class CSummaryFile {
public:
    // Opens the day's summary in the mode; non-zero when open. A failure is
    // logged by the checked open and shown in a warning box; when the mode
    // writes, it is also noted among the run's report write failures, and so
    // are failed writes and a failed close.
    int Open(const char* mode);
    // Closes the file when open; 1.
    int Close();
    bool IsOpen() const { return file_.IsOpen(); }

    // The writers below write to the open file and do nothing when it is
    // closed (WriteEditorErrorsHeader opens it for itself).

    // The header box of one input file.
    void WriteHeader(std::string_view inputType, std::string_view claimsDirectory,
                     std::string_view inputName, std::string_view inputExtension);
    // The submitter lines when the id is not blank, then the EDITOR ERRORS
    // head.
    void WriteEditorErrorsHeader(std::string_view submitterId);
    // Copies the input's ".pre" and ".gce" reports, deleting each copied one.
    void CopyEditReports();
    // The PROCESS ERRORS head and the ".err" report when there is one, or
    // when claims could not be written to their carrier files (their count
    // and the first one's file and cause follow the report); the report is
    // deleted either way.
    void CopyProcessErrors();
    void CopyProcessErrors(const CarrierWriteFailures& failures);
    // The PROCESS SUMMARY head and the claim table's column heads.
    void WriteProcessSummaryHeader(std::string_view claimsDirectory);
    // One claim of the table; a failed claim shows "**ERROR*" instead of its
    // charges.
    void WriteClaimLine(std::string_view account, std::string_view patientName,
                        std::string_view carrier, std::string_view dates, int64_t charges,
                        bool failed);
    void WriteBatchLine(std::string_view batchType, std::string_view providerNumber,
                        std::string_view taxId, int32_t claims);
    // The charges per carrier requirement, the grand totals, the summary box
    // and, outside a regression run, the counters since the last send.
    void WriteChargesSummary(CInsuranceTable& insurances, CInsuranceFileTable& files);
    // One comma-separated record; the claim's message text is quoted in the
    // edit-message map as it is written.
    void WriteMachineRecord(CSummaryFileInfo& entry);
    // Closes the summary and copies it to "vuzidiza" with the summary
    // extension: whole, or, with a copy kept in step, only what was appended
    // since the last copy.
    void CopyToFixedName(FixedSummaryCopy* inStep = nullptr);

    // The directory in lower case without a trailing separator; in a
    // regression run only its last component without an extension.
    static void FormatClaimsDirectory(std::string& out, std::string_view directory);
    // The user id of Corvlink.ini in the program directory.
    static void ReadUserId(std::string& out);
    // "Sat Sep  1,2001 01:01 AM ": the first ten characters of the C text
    // form of the time, the year, the 12-hour time and AM or PM.
    static std::string FormatProcessDate(const platform::clock::LocalTime& t);

    const std::string& FileName() const { return fileName_; }
    int32_t siteId = -1;
    // The original submitter id of the current input file.
    std::string submitterId;

private:
    void Put(std::string_view text);
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Copies the whole open process error file into the summary.
    void CopyProcessErrorFile();

    platform::fs::TextFile file_;
    std::string fileName_;
    // Opened to write: its writes and close are checked, and a failure is
    // noted among the run's report write failures (once per file object).
    bool writing_ = false;
    bool writeNoted_ = false;
};

// Deletes the day's summary; a missing file is fine.
void RemoveSummaryFile();

// Appends the summary of the current input file: the readable blocks (or,
// for a machine-readable user, only the comma records), then refreshes the
// fixed-name copy and empties the report. A run passes the copy it keeps
// in step for all its input files; without one the copy is rewritten whole.
void WriteUb92Summary(CSummaryReport& report, CInsuranceTable& insurances,
                      CInsuranceFileTable& files, FixedSummaryCopy* fixedCopy = nullptr);

// The comma records are dated by the machine's clock, even in a regression
// run whose run clock is pinned. Tests replace it; null restores the
// machine's clock.
void SetSummaryRecordClock(std::shared_ptr<const platform::clock::Clock> clock);

} // namespace corvix
