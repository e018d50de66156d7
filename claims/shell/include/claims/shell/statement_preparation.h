// The patient-statement side of preparing a transmission: the statement
// settings, the processed statement files and summary moved to the archive
// and the transfer file given its upload name. The communication worker
// calls it; the statement code installs the real one at start-up, and
// without it nothing is prepared (a build or test without statements).
#pragma once

#include <cstdint>
#include <string_view>

namespace corvix {

class StatementPreparation {
public:
    virtual ~StatementPreparation() = default;
    // Loads the statement settings of `corvixDir`, archives the statement
    // files the run listed, renames the transfer file of `corvixDir` to its
    // upload name from `firstNumber` on and archives the statement summary.
    // 1 when the list named at least one file, else 0.
    virtual int PrepareUploads(std::string_view corvixDir, int32_t firstNumber) = 0;
};

// The installed preparation; by default one that touches nothing and gives 0.
StatementPreparation& TheStatementPreparation();
// Installs `preparation` (null restores the default); it must outlive its use.
void SetStatementPreparation(StatementPreparation* preparation);

} // namespace corvix
