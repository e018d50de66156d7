// The carrier classification's view of a UB-92 claim record: the payer
// lines, the provider's state and zip and the covers-period date as the
// classification reads and writes them, pointing into the record.
#pragma once

#include <cstdint>

#include "claims/classification/carrier_claim_view.h"
#include "claims/record/ub92_claim_record.h"

namespace corvix {

// The view of the record's three payer lines. The primary payer's class and
// state key point at the record's `carrier_class` and
// `carrier_state_number`; the destination class, which the record does not
// keep, is stored in `destinationClass`.
CarrierClaimView MakeCarrierClaimView(Ub92ClaimRecord& record, int32_t& destinationClass);

} // namespace corvix
