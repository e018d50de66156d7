// The patient-statement run: lists the statement files of the statement
// directory in files_ps.lst, cuts each into statements sorted by practice,
// appends their records to the transfer file ledrio.ldr of the program
// directory, writes the day's statement summary, and finally packs the
// transfer file into a ZIP archive of the same name holding one ".ldo"
// entry, which the next transmission uploads.
#pragma once

#include <cstdint>
#include <string_view>

namespace corvix {

class CPSMedicFile;
class CPSOptions;
class CSummaryFilePS;
class CSummaryReportPS;
class ProgressDisplay;

// The run over the program directory (Shell().programDir), showing its
// progress on `dialog` (null: none). Asks at the end whether to open the
// summary.
void ProcessPatientStatements(ProgressDisplay* dialog);

// Writes files_ps.lst of the program directory: one line per statement file
// of `directory` matching `pattern` and larger than 800 bytes, the directory
// with its trailing separator and the lower-cased name, in descending byte
// order. No match gives the no-files warning (box and log).
void BuildStatementFileList(std::string_view directory, std::string_view pattern);

// Processes one statement file into the transfer file and the summary;
// returns the number of statements found in it (0 when it could not be
// processed, after its warning box).
uint32_t ProcessStatementFile(ProgressDisplay* dialog, CPSMedicFile& output, std::string_view path,
                              const CPSOptions& options, CSummaryReportPS& report,
                              CSummaryFilePS& summary);

// The run's header in the process log.
void WritePatientStatementLogHeader(const CPSOptions& options);

// The transfer file's name in the program directory.
inline constexpr std::string_view kTransferFileName = "ledrio.ldr";

} // namespace corvix
