// Run messages besides the process log: the per-input process error files
// (the .gce edit report and its siblings), the claim edit error and warning
// writer, the electronic file ids kept in unique.dat, the summary file name
// and the table of state and territory codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fs/textfile.h"
#include "platform/prompt/prompt.h"

namespace corvix {

struct KeptBriefErrorFile;

// Builds "ERR: Notify Corvix with the following:Not enough memory for " +
// what, logs it as a counted HCFA line and returns it for the caller's box.
std::string ReportOutOfMemory(std::string_view what);

// Writes the text and the re-install advice to `file` (or, when null, to
// corvix.out opened for appending), closes that file, then shows the text in
// an error box and returns the box's answer.
platform::prompt::Answer ReportCheckError(platform::fs::TextFile* file, std::string_view text);

// The process error file of the current input: the check-file directory,
// the input's base name and the extension (".gce", ".pre", ".mce", ".err").
// The edit message writer keeps the input's .gce open in it from one message
// to the next: opening any process error file, closing it and deleting one
// close that kept .gce first.
bool OpenProcessErrorFile(const char* mode, std::string_view extension);
void CloseProcessErrorFile(std::string_view text);
bool RemoveProcessErrorFile(std::string_view extension);
platform::fs::TextFile& ProcessErrorFile();
// Closes the .gce the edit message writer keeps open, if it is; anything
// that opens the .gce by its path, or ends the input, calls it first.
void CloseKeptProcessErrorFile();

// "WARN :U%4.4d Acct:%-16.16sName:%-17.17s Date Svc:%-14.14s\n", or with
// "ERROR:" for an error.
void WriteEditHeaderLine(int number, std::string_view account, std::string_view name,
                         std::string_view dates, bool warning);
// The same line in `buf`; the view of it.
std::string_view FormatEditHeaderLine(char (&buf)[160], int number, std::string_view account,
                                      std::string_view name, std::string_view dates, bool warning);
// Mode 0 "Data in error:" + data, mode 2 "Data involved:" + data (the data
// put in brackets unless it already begins with "[" or ends with "]"), any
// other mode a message; cut at 1199 characters and written in lines of at
// most 72 characters, six blanks in front.
void WriteEditDataLines(std::string_view text, int mode);

// The parts of a claim that an edit message names.
struct EditClaimFields {
    std::string patientAccount;
    std::string patientLastName;      // box 12c
    std::string patientFirstName;     // box 12a
    std::string patientMiddleInitial; // box 12b
    std::string patientWholeName;     // box 12, as printed
    std::string statementFrom;
    std::string statementTo;
    uint32_t claimNumber = 0; // the claim's position in its input file
};

// One claim edit error or warning (kinds 2 and 3 are warnings): the brief
// error line, the .gce entry and, when the run keeps summary texts, the
// claim's entry of the edit-message map. Each is written even when another
// one's file cannot be opened. The brief error line goes to the run's kept
// brief error file, the .gce entry to the .gce kept open in the process error
// file; both are flushed entry by entry, or, while a ClaimEditReports of
// `brief` is alive, once at its end.
void ReportEditMessage(KeptBriefErrorFile& brief, int number, int kind, std::string_view message,
                       std::string_view boxLabel, const EditClaimFields& claim,
                       std::string_view data);

// Writes out the brief error lines and .gce entries that wait in the files'
// buffers; a failed flush is noted once for every line or entry it held.
void FlushEditReports(KeptBriefErrorFile& brief);

// The edit messages of one claim: while one is alive, the brief error lines
// and .gce entries ReportEditMessage writes through `brief` wait in the
// files' buffers, and the last one to end flushes them (FlushEditReports),
// so that a claim's messages cost one write of each file, and both files
// are whole on disk when the claim's evaluation is done. Anything that
// reads, appends to, empties, deletes or leaves either file meanwhile
// (opening a process error file or the brief error file, closing the kept
// ones, the day's brief file, another input's first message) writes out the
// waiting lines first, and a program that aborts flushes every open file.
class ClaimEditReports {
public:
    explicit ClaimEditReports(KeptBriefErrorFile& brief);
    ~ClaimEditReports();
    ClaimEditReports(const ClaimEditReports&) = delete;
    ClaimEditReports& operator=(const ClaimEditReports&) = delete;

private:
    KeptBriefErrorFile& brief_;
    KeptBriefErrorFile* previous_;
};

// "last, first middle", or the fallback when the last name is blank.
std::string FormatPersonName(std::string_view last, std::string_view first, std::string_view middle,
                             std::string_view fallback);
std::string FormatClaimPatientName(const EditClaimFields& claim);

// Reads and advances the counter in unique.dat (uniqTest.dat with the
// test-file flag) of the data directory + sub-directory, and gives the id of
// the number read: "H%05d" for kind 16, "U%05d" otherwise; "R99999" in a
// regression run, without touching the file. The counter wraps from 99998
// to 1. An empty id means no number was reserved: a counter file that holds
// no number, or one that can be neither opened nor created, is an error,
// logged and counted.
std::string NextElectronicFileId(std::string_view subDirectory, int step, int kind, bool regression,
                                 bool testFile);

std::string GetNsfExtension();
std::string GetSummaryExtension();
// "MMDDYY.sum" for the HCFA run type, "ubMMDDYY.sum" for UB-92, else empty.
std::string GetSummaryFileName();

// The state table: 82 codes numbered 0 to 81; 82 means unknown.
constexpr int kUnknownState = 82;
int StateCodeFromAbbrev(std::string_view code);
std::string StateAbbrevFromCode(int number);

} // namespace corvix
