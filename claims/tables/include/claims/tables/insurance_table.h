// The run's insurance table: one insurance requirement record per line of
// the "[insurances]" section, in file order. Also the medigap file, the
// third small class of this reference data, which nothing fills.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "claims/tables/ins_opt.h"
#include "claims/tables/insurance.h"

namespace corvix {

class CInsuranceTable {
public:
    // Empties the table and appends one insurance per record, in order.
    void Build(const std::vector<InsuranceStruct>& records);
    // The first insurance of (carrier class, state); CARR_UNKNOWN is looked
    // up as the paper insurance (CARR_PAPER, 0). Null when there is none.
    CInsurance* Find(int32_t carrierClass, int32_t stateKey);
    CInsurance* FindById(int32_t insuranceId);
    void ResetRunTotals();

    size_t GetSize() const { return entries_.size(); }
    CInsurance* GetAt(size_t index) {
        return index < entries_.size() ? entries_[index].get() : nullptr;
    }

private:
    std::vector<std::unique_ptr<CInsurance>> entries_;
};

// Created once at start-up and kept for the program's life; nothing in the
// program adds entries to it or reads it.
class CMedigapFile {
public:
    CMedigapFile();
    int32_t stateCode;

private:
    std::vector<std::unique_ptr<int32_t>> entries_;
};

} // namespace corvix
