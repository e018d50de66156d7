// The patient-statement run: lists the statement files of the statement
// directory in files_ps.lst, cuts each into statements sorted by practice,
// appends their records to the transfer file ledrio.ldr of the program
// directory, writes the day's statement summary, and finally packs the
// transfer file into a ZIP archive of the same name holding one ".ldo"
// entry, which the next transmission uploads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvix {

class CPSMedicFile;
class CPSOptions;
class CSummaryFilePS;
class CSummaryReportPS;
class ProgressDisplay;

// How a statement run ended, for callers that report it (a batch tool's
// exit status).
struct PsRunResult {
    // Statement pages found in the statement files, and those of them held
    // back from the transfer file (an amount wider than its field).
    uint32_t statements = 0;
    uint32_t heldBack = 0;
    // The first report the run could not write whole (the transfer file's
    // records, the statement summary or its copy), as "<path>: <cause>";
    // empty when every one was. When the records failed, the run kept the
    // previous transfer file instead of the cut one.
    std::string writeFailure;
    // The transfer file's records could not be packed for sending.
    bool packingFailed = false;
};

// The run over the program directory (Shell().programDir), showing its
// progress on `dialog` (null: none). Asks at the end whether to open the
// summary; a report it could not write is shown in a box before.
PsRunResult ProcessPatientStatements(ProgressDisplay* dialog);

// Writes files_ps.lst of the program directory: one line per statement file
// of `directory` matching `pattern` and larger than 800 bytes, the directory
// with its trailing separator and the name as it is on disk, in descending
// byte order of the lower-cased lines. No match gives the no-files warning
// (box and log).
void BuildStatementFileList(std::string_view directory, std::string_view pattern);

// Processes one statement file into the transfer file and the summary;
// returns the number of statements found in it (0 when it could not be
// processed, after its warning box). `heldBack`, when given, grows by the
// statement pages held back from the transfer file.
uint32_t ProcessStatementFile(ProgressDisplay* dialog, CPSMedicFile& output, std::string_view path,
                              const CPSOptions& options, CSummaryReportPS& report,
                              CSummaryFilePS& summary, uint32_t* heldBack = nullptr);

// The run's header in the process log.
void WritePatientStatementLogHeader(const CPSOptions& options);

// The transfer file's name in the program directory.
inline constexpr std::string_view kTransferFileName = "ledrio.ldr";

} // namespace corvix
