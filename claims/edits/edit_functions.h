// The condition table (column 4 of ubedit.dat) and the validation table
// (column 5): the names an expression may use and the functions they bind.
// Names compare ignoring case. "None" and the empty name stand for `always`
// in a condition and for `always_valid` in a validation; a name in neither
// table binds `always` (true, or a validation that passes without a
// message).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "claims/edits/edit_restrictions.h"

namespace corvix {

struct EditFunctionEntry {
    std::string_view key;
    EditFunction function;
    // The function's own name, as the definitions dump shows it.
    std::string_view boundName;
    // For a condition that looks only at the claim and the run (not at the
    // restriction, its field or the term's arguments) and writes nothing:
    // its place in the once-per-claim results (below kClaimConditionCount);
    // -1 for every other function.
    int32_t claimCondition = -1;
    // For a condition whose value for a service-line field depends only on
    // the claim and that field's line, and is false on a line the claim
    // does not use.
    bool perServiceLine = false;
    // For a function whose call changes something besides the messages and
    // log lines it writes (the once-per-file flags, the redirection count,
    // the trace): the walk never takes its answer from an alike restriction.
    bool unshared = false;
    // For a function whose answer depends on the restriction's carrier
    // columns: only restrictions with the same columns are alike.
    bool readsCarrierColumns = false;
};

std::span<const EditFunctionEntry> ConditionTable();
std::span<const EditFunctionEntry> ValidationTable();

// The entry of a name; null when the table has none (the caller binds
// `always`).
const EditFunctionEntry* FindConditionFunction(std::string_view name);
const EditFunctionEntry* FindValidationFunction(std::string_view name);
// The `always` binding of unknown names.
const EditFunctionEntry& AlwaysFunction();
// The entry of a function of the tables (or `always`, `always_valid`);
// null for a function bound otherwise.
const EditFunctionEntry* FindFunctionEntry(EditFunction function);

// The condition that always holds.
int always(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
// Passes; a negated term always reports.
int gcev_always_valid(ClaimRun& run, const EditRestriction& restriction,
                      const RestrictionTerm& term);
// Passes, negated or not.
int gcev_redirected(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);

// The diagnostic trace of the placeholder validations: each hands "gcev_"
// and its key to the run's trace and passes. The program traces nothing;
// tests give the run a trace to see which placeholder ran.
void TraceNote(const ClaimRun& run, std::string_view text);

} // namespace corvix
