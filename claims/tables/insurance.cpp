/*
 * Keeps one insurance's own carrier, the destination carrier its claims go to, and its claim
 * totals. Written and processed claims are each counted twice, in a run total and a grand total.
 * ResetRunTotals clears just the run pair, so the grand pair keeps adding up across runs.
 */
#include "claims/tables/insurance.h"

#include <utility>

#include "claims/record/carrier_class.h"

namespace corvix {

CInsurance::CInsurance() : carrierId(CARR_UNKNOWN), destinationCarrierId(CARR_UNKNOWN) {}

// A payor source of NUL or '_' is stored as a blank; other characters are kept as given.
CInsurance::CInsurance(int32_t id, int32_t carrier, int32_t carrierState, int32_t destination,
                       int32_t destinationState, std::string doctorData, int32_t flagValue,
                       std::string name, char source)
    : insuranceId(id), carrierId(carrier), carrierStateId(carrierState),
      destinationCarrierId(destination), destinationCarrierStateId(destinationState),
      doctorDataName(std::move(doctorData)), flag(flagValue), insuranceName(std::move(name)),
      payorSrc(source == '\0' || source == '_' ? ' ' : source) {}

void CInsurance::ResetRunTotals() {
    writtenRun = ClaimTotals{};
    processedRun = ClaimTotals{};
}

// With skipClaims nonzero, the lines and charges still count but the claims do not.
void CInsurance::AddProcessedClaim(int32_t claims, int32_t serviceLines, int64_t charges,
                                   int skipClaims) {
    for (ClaimTotals* t : {&processedRun, &processedGrand}) {
        t->serviceLines += serviceLines;
        t->charges += charges;
        if (skipClaims == 0) t->claims += claims;
    }
}

void CInsurance::AddWrittenClaim(int32_t claims, int32_t serviceLines, int64_t charges) {
    for (ClaimTotals* t : {&writtenRun, &writtenGrand}) {
        t->claims += claims;
        t->serviceLines += serviceLines;
        t->charges += charges;
    }
}

} // namespace corvix
