/*
 * Owns the insurances of a setup and finds them by carrier and state or by ID. Build replaces the
 * whole list, so pointers obtained from an earlier Find or FindById are no longer valid after it.
 */
#include "claims/tables/insurance_table.h"

#include "claims/record/carrier_class.h"
#include "claims/shell/run_messages.h"

namespace corvix {

void CInsuranceTable::Build(const std::vector<InsuranceStruct>& records) {
    entries_.clear();
    for (const InsuranceStruct& r : records)
        entries_.push_back(std::make_unique<CInsurance>(
            r.insuranceId, r.carrierId, r.carrierStateId, r.destinationCarrierId,
            r.destinationCarrierStateId, r.doctorDataName, r.flag, r.insuranceName, r.payorSrc));
}

// Matches the insurance's own carrier and state, not its destination. The first match in record
// order wins, and the caller must handle null. The switch to paper also sets the state to 0,
// because both must match.
CInsurance* CInsuranceTable::Find(int32_t carrierClass, int32_t stateKey) {
    // Claims of an unknown carrier go to the paper insurance.
    if (carrierClass == CARR_UNKNOWN) {
        carrierClass = CARR_PAPER;
        stateKey = 0;
    }
    for (auto& e : entries_)
        if (e->carrierId == carrierClass && e->carrierStateId == stateKey) return e.get();
    return nullptr;
}

CInsurance* CInsuranceTable::FindById(int32_t insuranceId) {
    for (auto& e : entries_)
        if (e->insuranceId == insuranceId) return e.get();
    return nullptr;
}

void CInsuranceTable::ResetRunTotals() {
    for (auto& e : entries_)
        e->ResetRunTotals();
}

CMedigapFile::CMedigapFile() : stateCode(kUnknownState) {}

} // namespace corvix
