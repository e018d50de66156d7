#include "claims/record/ub92_claim_record.h"

namespace corvix {

EditClaimFields MakeEditClaimFields(const Ub92ClaimRecord& record) {
    EditClaimFields fields;
    fields.patientAccount = record.patient_control_no.Str();
    fields.patientLastName = record.patient_last_name.Str();
    fields.patientFirstName = record.patient_first_name.Str();
    fields.patientMiddleInitial = record.patient_middle_name.Str();
    fields.patientWholeName = record.patient_name.Str();
    fields.statementFrom = record.statement_from.Str();
    fields.statementTo = record.statement_to.Str();
    // Claim numbers count from 0 and are never negative in a run; a negative
    // value (a record never given a number) shows as 0.
    fields.claimNumber = record.claim_number < 0 ? 0u : static_cast<uint32_t>(record.claim_number);
    return fields;
}

} // namespace corvix
