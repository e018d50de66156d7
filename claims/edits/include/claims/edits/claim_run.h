// One processing run as its steps see it: the claim under way, the carrier
// file it goes to, the run's tables, its edit definitions and the edit
// engine's state. The run
// makes one for its claims and passes it to the readers (its tables), the
// edits and the output, so that nothing that lives for one run is kept in
// process-wide state, and a test builds one instead of resetting a process.
#pragma once

#include "claims/edits/edit_evaluation.h"
#include "claims/input/ub92_input_reader.h"
#include "claims/record/ub92_claim_record.h"

namespace corvix {

class CInsuranceFile;
class CTaxIdList;

struct ClaimRun {
    // The claim being edited and written; the edit functions read and
    // report on it.
    Ub92ClaimRecord* claim = nullptr;
    // The carrier file the claim goes to.
    CInsuranceFile* carrierFile = nullptr;
    // The run's tables, as the readers take them.
    Ub92InputContext tables;
    CTaxIdList* taxIds = nullptr;
    // The run's edit definitions (ubedit.dat), loaded once for all files.
    RestrictionTable restrictions;
    // The edit engine's state across the run's claims.
    EditEngineState edit;
};

} // namespace corvix
