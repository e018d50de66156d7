// One insurance requirement record: the carrier class and state an insurance
// of the practice belongs to, the carrier output file that receives its
// claims, and its claim totals for the run and since the program started.
#pragma once

#include <cstdint>
#include <string>

namespace corvix {

// Claims, service lines and charges, kept in memory in the order charges,
// claims, service lines.
struct ClaimTotals {
    int64_t charges = 0; // cents; a few large claims exceed 32 bits
    int32_t claims = 0;
    int32_t serviceLines = 0;
};

class CInsurance {
public:
    // Nothing in the program creates one this way; carrier classes are
    // CARR_UNKNOWN, and the insurance id and flag are left 0.
    CInsurance();
    CInsurance(int32_t insuranceId, int32_t carrierId, int32_t carrierStateId,
               int32_t destinationCarrierId, int32_t destinationCarrierStateId,
               std::string doctorDataName, int32_t flag, std::string insuranceName, char payorSrc);

    // Zeroes the written and processed run totals; the grand totals stay.
    void ResetRunTotals();
    // Service lines and charges go to the processed run and grand totals; the
    // claims only when skipClaims is 0.
    void AddProcessedClaim(int32_t claims, int32_t serviceLines, int64_t charges, int skipClaims);
    void AddWrittenClaim(int32_t claims, int32_t serviceLines, int64_t charges);

    int32_t insuranceId = 0;
    int32_t carrierId;
    int32_t carrierStateId = 0;
    int32_t destinationCarrierId;
    int32_t destinationCarrierStateId = 0;
    int32_t fileIndex = -1;
    ClaimTotals writtenRun;
    ClaimTotals writtenGrand;
    ClaimTotals processedRun;
    ClaimTotals processedGrand;
    std::string doctorDataName;
    int32_t flag = 0;
    std::string insuranceName;
    // The one-letter source-of-payment code; NUL or "_" are kept as a blank.
    char payorSrc = '\0';
};

} // namespace corvix
