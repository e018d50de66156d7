/*
 * Resolves condition and validation names to the functions that edit restrictions call, where 1
 * means pass and 0 means fail. Conditions and validations have separate tables, both searched
 * without regard to case. An empty name or "None" resolves to an entry that passes, while an
 * unknown name gives null. Many validations are placeholders that send their name to a replaceable
 * trace hook and pass.
 */
#include "claims/run/edit_functions.h"

#include <array>
#include <utility>

#include "claims/run/edit_evaluation.h"
#include "claims/shell/pre_run_checks.h"

namespace corvix {
namespace {

// Folds ASCII letters only, independent of locale: 'a' (97) becomes 'A' (65). Lengths must match,
// so a prefix is no match.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// Holding the hook in a function-local static means it is constructed on first use, whichever
// caller comes first.
TraceNoteHook& TraceHook() {
    static TraceNoteHook hook;
    return hook;
}

// Adapts ReturnNoError, called without arguments, to the signature the table needs.
int BindReturnNoError(const EditRestriction&, const RestrictionTerm&) {
    ReturnNoError();
    return 1;
}

// The validations that pass without a check: each leaves its name in the
// trace.
constexpr std::array<std::string_view, 32> kPlaceholderNames = {
    "gcev_no_specialchars_spaces",
    "gcev_date_eq_min_service_date",
    "gcev_address",
    "gcev_city",
    "gcev_condition_code",
    "gcev_condition_code_exclusive",
    "gcev_condition_code_order",
    "gcev_condition_code_vs_tob",
    "gcev_icd9_duplicates",
    "gcev_diag_code_order",
    "gcev_proc_code_order",
    "gcev_e_code",
    "gcev_occurrence_code_duplicates",
    "gcev_occurrence_code_order",
    "gcev_value_amount",
    "gcev_value_amount_neic",
    "gcev_value_code_duplicates",
    "gcev_value_code_order",
    "gcev_value_code_medicare",
    "gcev_value_code_medicare_ranges",
    "gcev_value_code_neic",
    "gcev_le_accom_plus_ancil_charges",
    "gcev_le_total_charges",
    "gcev_phone",
    "gcev_inpat_accom_duplicates",
    "gcev_inpat_accom_duplicates_if_rate_diff",
    "gcev_upin",
    "gcev_payer_name",
    "gcev_sum_days_eq_cov_to_minus_cov_from_or_one_greater",
    "gcev_date_yy_ge_box_minus_1yr",
    "gcev_date_ge_box_minus_72hrs",
    "gcev_3alpha_3digits",
};

// A plain function pointer carries no data, so each name gets its own instantiation, with the
// index fixed at compile time.
template <size_t I> int Placeholder(const EditRestriction&, const RestrictionTerm&) {
    TraceNote(kPlaceholderNames[I]);
    return 1;
}

template <size_t I> constexpr EditFunctionEntry PlaceholderEntry() {
    // The key drops the five characters of "gcev_": "gcev_city" is looked up as "city" but traced
    // in full.
    return EditFunctionEntry{kPlaceholderNames[I].substr(5), &Placeholder<I>, kPlaceholderNames[I]};
}

template <size_t... I>
constexpr std::array<EditFunctionEntry, sizeof...(I)>
PlaceholderEntries(std::index_sequence<I...>) {
    return {PlaceholderEntry<I>()...};
}

// Evaluated at compile time, so a name shorter than five characters, or an array slot left without
// a name, stops the build in substr.
constexpr auto kPlaceholders =
    PlaceholderEntries(std::make_index_sequence<kPlaceholderNames.size()>());

const EditFunctionEntry kAlways{"always", &always, "always"};

const EditFunctionEntry kConditions[] = {kAlways};

const EditFunctionEntry kAlwaysValid{"always_valid", &gcev_always_valid, "gcev_always_valid"};

// Built on the first call and unchanged afterwards, so spans and entry pointers taken from it stay
// valid.
const std::vector<EditFunctionEntry>& Validations() {
    static const std::vector<EditFunctionEntry> table = [] {
        std::vector<EditFunctionEntry> out(kPlaceholders.begin(), kPlaceholders.end());
        out.push_back({"redirected", &gcev_redirected, "gcev_redirected"});
        out.push_back(kAlwaysValid);
        out.push_back({"other_payer_reqs", &BindReturnNoError, "ReturnNoError"});
        return out;
    }();
    return table;
}

const EditFunctionEntry* Find(std::span<const EditFunctionEntry> table, std::string_view name) {
    for (const EditFunctionEntry& entry : table)
        if (EqualsIgnoringCase(entry.key, name)) return &entry;
    return nullptr;
}

} // namespace

std::span<const EditFunctionEntry> ConditionTable() {
    return kConditions;
}

std::span<const EditFunctionEntry> ValidationTable() {
    return Validations();
}

// "None" returns kAlways itself, but "always" returns the copy in the table: compare functions,
// not entry addresses.
const EditFunctionEntry* FindConditionFunction(std::string_view name) {
    if (name.empty() || EqualsIgnoringCase(name, "None")) return &kAlways;
    return Find(ConditionTable(), name);
}

const EditFunctionEntry* FindValidationFunction(std::string_view name) {
    if (name.empty() || EqualsIgnoringCase(name, "None")) return &kAlwaysValid;
    return Find(ValidationTable(), name);
}

const EditFunctionEntry& AlwaysFunction() {
    return kAlways;
}

int always(const EditRestriction&, const RestrictionTerm&) {
    return 1;
}

// Only a negated term fails. The error then carries the field's current text, or empty text when
// no claim is set.
int gcev_always_valid(const EditRestriction& restriction, const RestrictionTerm& term) {
    if (!term.negate) return 1;
    const Ub92ClaimRecord* claim = EditState().claim;
    const std::string data(claim ? restriction.field.View(*claim) : std::string_view());
    ReportRestrictionError(restriction, restriction.displayName, restriction.errorNumber, "", data);
    return 0;
}

// Unlike gcev_always_valid, this passes even when the term is negated.
int gcev_redirected(const EditRestriction&, const RestrictionTerm&) {
    return 1;
}

// Returns the previous hook so that a caller can put it back later.
TraceNoteHook SetTraceNoteHook(TraceNoteHook hook) {
    return std::exchange(TraceHook(), std::move(hook));
}

// With no hook set, the note is dropped.
void TraceNote(std::string_view text) {
    if (const TraceNoteHook& hook = TraceHook()) hook(text);
}

} // namespace corvix
