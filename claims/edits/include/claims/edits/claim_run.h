// One processing run as its steps see it: the claim under way, the carrier
// file it goes to, the run's tables, its edit definitions, the edit engine's
// state, the brief error file its edit messages go to, its insured-id check
// and its trace. The run makes one for its claims and passes it to the readers (its tables), the
// edits and the output, so that nothing that lives for one run is kept in
// process-wide state, and a test builds one instead of resetting a process.
#pragma once

#include <functional>
#include <string_view>

#include "claims/edits/edit_evaluation.h"
#include "claims/input/ub92_input_reader.h"
#include "claims/record/ub92_claim_record.h"
#include "claims/shell/brief_error_file.h"

namespace corvix {

class CInsuranceFile;
class CTaxIdList;
class InsuredIdCheck;

// Where the placeholder validations leave their names; see TraceNote.
using TraceNoteHook = std::function<void(std::string_view)>;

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
    // The current input's brief error file, which the edit messages keep
    // open from one message to the next.
    KeptBriefErrorFile brief;
    // The check of insured ids against the payers' id pictures the pre-run
    // checks loaded; null accepts every id.
    const InsuredIdCheck* insuredIdCheck = nullptr;
    // Hears the names of the placeholder validations that ran; empty: the
    // program traces nothing.
    TraceNoteHook trace;
};

} // namespace corvix
