// Small operations on the claim record around every claim of a run:
// clearing it before the next claim while keeping what an NSF file states
// once per batch, counting the billed service lines, taking the charges from
// the total line (and adding one to NSF and 837 claims that lack it), and the
// tests on revenue codes and the type of bill that the run, the normaliser
// and the edit engine share.
#pragma once

#include <cstdint>
#include <string_view>

#include "claims/record/ub92_claim_record.h"

namespace corvix {

// ---- revenue codes and types of bill -------------------------------------------------------

// False for a blank text and for a text of digits only whose value is 0
// ("0000"); true otherwise ("ABC" is present). Leading blanks are skipped.
bool IsRevenueCodePresent(std::string_view text);
// True for a text of digits only whose value is 1 ("0001", "001", "1"): the
// total line. Leading blanks are skipped.
bool IsTotalRevenueCode(std::string_view text);
// True when the number the text reads as lies in 100 to 219.
bool IsAccommodationRevenueCode(std::string_view text);
// The first two characters of the type of bill as a number decide: the
// outpatient kinds give false (for carrier classes 41 to 45, 12, 22 and 71
// are inpatient all the same); every other number, 0 included, gives true.
// The state number is not used.
bool IsInpatientBillType(std::string_view typeOfBill, int32_t carrierClass, int32_t stateNumber);

// ---- the reset ------------------------------------------------------------------------------

// Clears the record for the next claim. The submitter id always survives; for
// NSF and 837 input of a claim with a file position (not -1) the batch
// values survive too: the format version, the federal tax id and its
// qualifier, the batch tax sub-id, the five batch provider ids and the
// provider's name, address, city, state, zip and phone of box 1, each cut to
// the length the batch header gives it. The payer defaults are set
// afterwards. The carrier file's batch totals are the caller's to clear.
void ResetUb92ClaimRecord(Ub92ClaimRecord& record, int64_t filePosition, bool nsfOr837);

// ---- lines and charges ----------------------------------------------------------------------

// Service lines whose revenue code is present and is not the total code.
int CountBilledServiceLines(const Ub92ClaimRecord& record);
// The claim's total and non-covered charges in cents, from its last total
// line. NSF and 837 claims without one get one: revenue code "001" on the
// first line whose revenue code is not present, carrying the sums of the
// lines before it. A claim without a total line and without room for one
// totals 0.
void TotalClaimCharges(Ub92ClaimRecord& record, int64_t& totalCharges, int64_t& nonCoveredCharges,
                       bool nsfOr837);

} // namespace corvix
