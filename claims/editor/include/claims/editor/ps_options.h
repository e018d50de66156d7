// The patient-statement settings, kept in PatStat.ini of the program
// directory: where the statement print files are and which to take, the
// customer number and card-backing flag of the group header and the
// label-set override of the balance header. The object also carries the
// steps the communication worker takes before every transmission: archiving
// the processed statement files and the day's statement summary, and giving
// the transfer file a unique name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "claims/shell/statement_preparation.h"

namespace corvix {

class CPSOptions {
public:
    // The settings file of the program directory.
    static constexpr std::string_view kFileName = "PatStat.ini";

    // Resets every setting to its default, then reads the file of
    // `directory`. Keys count only at the very start of a line and with
    // their exact case; a key given twice takes its last value. A missing
    // file leaves the defaults, without a message.
    void Load(std::string_view directory);
    // Trims the three texts and replaces the file of `directory` with the
    // six settings in their fixed order. False when it could not be written.
    bool Save(std::string_view directory);

    // Moves every statement file named in files_ps.lst of the program
    // directory from the statement directory into the archive directory
    // under the date, ".p" and a free number, then deletes the list. 1 when
    // the list named at least one file, else 0.
    int ArchiveListedFiles();
    // Moves the day's statement summary into the archive directory under the
    // date, "ps.s" and the first free number from 00 to 98; it stays when all
    // are taken.
    void ArchiveSummaryFile();
    // Renames directory + fileName, when it exists, to the first free
    // versioned ".ldr" name from `firstNumber` on; never replaces a file.
    void RenameTransferFile(std::string_view directory, std::string_view fileName,
                            int32_t firstNumber);

    // The directory the practice-management system prints its statements to.
    std::string PatStatDir;
    // The pattern of the statement files in it.
    std::string PatStatFilename;
    // The practice's customer number at the host (six characters are sent).
    std::string CustomerNumber;
    // -1 while no label set is chosen.
    int32_t LabelBoxNb = -1;
    // Non-zero when LabelBoxNb names the label set instead of the labels.
    int32_t LabelBoxOverwrite = 0;
    // Non-zero when the statements carry a credit-card form on the back.
    int32_t CreditCardBacking = 0;

    bool operator==(const CPSOptions&) const = default;
};

// The statement side of a transmission's preparation over the settings of
// PatStat.ini: what the application installs for the communication worker.
class PSStatementPreparation final : public StatementPreparation {
public:
    // The transfer file the statement run writes in the program directory.
    static constexpr std::string_view kTransferFile = "ledrio.ldr";

    int PrepareUploads(std::string_view corvixDir, int32_t firstNumber) override;
};

// The list of statement files the last run processed, in the program
// directory; the run writes it, the next transmission archives what it names.
inline constexpr std::string_view kStatementFileList = "files_ps.lst";

} // namespace corvix
