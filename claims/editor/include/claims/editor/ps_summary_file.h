// The statement summary: one text file per day in the archive directory
// ("MMDDYYps.sum", ".sut" in a regression run) that tells the user, per
// statement file of the day's latest run, a header box, the file's process
// errors, a table of its statements (account, patient, closing date, new
// balance) and the statements processed since the run counters began; at
// the end of the run it is copied to patstat.sum. CSummaryReportPS collects
// the statement lines of one statement file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/fs/textfile.h"

namespace corvix {

// ".sut" in a regression run, else ".sum".
std::string GetStatementSummaryExtension();

class CSummaryFilePS {
public:
    // The day's summary: archive directory, MMDDYY of the run date, "ps" and
    // the summary extension.
    static std::string GetFileName();
    // Deletes the day's summary; true unless it exists and cannot go.
    bool RemovePrevious();
    // Opens the day's summary; on failure a warning box and false.
    bool Open(const char* mode);
    // Closes the file when open; 1.
    int Close();
    bool IsOpen() const { return file_.IsOpen(); }
    // Copies the day's summary line by line to patstat.sum of the archive
    // directory; false when either cannot be opened.
    bool CopyToLatest();

    // The user id of Corvlink.ini in the program directory, upper-cased, or
    // "Not available".
    static void ReadUserId(std::string& out);
    // "Www Mmm dd,YYYY hh:mm AM " of the moment; a regression run always
    // reads "Mon Jan  1,2000 12:01 AM ".
    static std::string FormatProcessDate(const platform::clock::LocalTime& t);

    // The writers below do nothing while the summary is closed.

    // The header box of one statement file and the EDITOR ERRORS heading.
    void WriteFileHeader(std::string_view title, std::string_view claimsDirectory,
                         std::string_view baseName, std::string_view extension);
    // Copies the current statement file's process error file (".pce") into
    // the summary and deletes it.
    void AppendErrorFile();
    // The PROCESS SUMMARY heading and the table's column heads.
    void WriteProcessSummaryHeader(std::string_view claimsDirectory);
    // One statement of the table; a credit balance is marked "**ERROR*" so
    // the user looks at it, and one not sent (held back) "NOT SENT".
    void WriteStatementLine(std::string_view account, std::string_view patientName,
                            std::string_view closingDate, int64_t balanceCents, bool sent = true);
    // The table's bottom border, then, when statements were held back, a
    // line that counts them; adds the file's statements to the run
    // counters' statement total and, outside a regression run, saves the
    // counters and writes the totals since they began.
    void WriteFooter(uint32_t statements, uint32_t heldBack = 0);

    // The process error file of the current statement file: the program
    // directory, its base name and the extension.
    bool OpenErrorFile(const char* mode, std::string_view extension);
    // Writes the text when it is not empty and closes the file.
    void CloseErrorFile(std::string_view text);
    bool RemoveErrorFile(std::string_view extension);

private:
    void Put(std::string_view text);
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void WriteHeldBackNote(uint32_t heldBack);

    platform::fs::TextFile file_;
    std::string path_;
    // A failed write of this opening has been noted among the run's report
    // write failures.
    bool writeNoted_ = false;
    platform::fs::TextFile errorFile_;
};

// The statement lines of one statement file, in the order written.
class CSummaryReportPS {
public:
    struct Entry {
        std::string account;
        std::string patientName;
        std::string closingDate;
        // In cents; negative for a credit balance.
        int64_t newBalance = 0;
        // False for a statement held back from the transfer file.
        bool sent = true;
    };

    // The balance is read from the digits of the NEW_BALANCE text (at most
    // 19 of them), negative when the text carries a minus sign.
    void Add(std::string_view account, std::string_view patientName, std::string_view closingDate,
             std::string_view newBalance, bool sent = true);
    // When the summary is open: every line, then the footer.
    void Write(CSummaryFilePS& summary, uint32_t statements) const;
    void Clear() { entries_.clear(); }
    const std::vector<Entry>& Entries() const { return entries_; }

    // The balance in cents of a NEW_BALANCE text.
    static int64_t BalanceCents(std::string_view text);

private:
    std::vector<Entry> entries_;
};

} // namespace corvix
