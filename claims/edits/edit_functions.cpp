/*
 * Binds the condition and validation names of the edit definitions to the functions that carry
 * them out. Two fixed tables pair a key with a function and its trace name; FindConditionFunction
 * and FindValidationFunction go from a key to an entry, and FindFunctionEntry goes back from a
 * function to its entry. The tables and the indexes over them are statics that nothing here
 * changes once built, so the entry pointers handed out stay valid. Some simple functions are
 * defined here as well: those that pass without a check, and the always-valid validation, which
 * reports an error when its term is negated.
 */
#include "edit_functions.h"

#include <array>
#include <cstdint>
#include <map>
#include <unordered_map>

#include "claims/edits/claim_run.h"
#include "claims/edits/edit_conditions.h"
#include "claims/edits/edit_evaluation.h"
#include "claims/edits/edit_provider_validations.h"
#include "claims/shell/pre_run_checks.h"
#include "edit_address_validations.h"
#include "edit_code_validations.h"
#include "edit_date_amount_validations.h"
#include "edit_text.h"
#include "edit_validations.h"

namespace corvix {
namespace {

// Reports nothing and finds nothing: as a condition it never holds, as a
// validation it passes (no report).
int BindReturnNoError(ClaimRun&, const EditRestriction&, const RestrictionTerm&) {
    return ReturnNoError();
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

// Each index yields a separate function, so every placeholder name has an address of its own and
// FindFunctionEntry can tell one from another. The return value 1 is the pass result, and no field
// of the claim is read to reach it.
template <size_t I> int Placeholder(ClaimRun& run, const EditRestriction&, const RestrictionTerm&) {
    TraceNote(run, kPlaceholderNames[I]);
    return 1;
}

// Their trace is a side effect: they are never shared.
template <size_t I> constexpr EditFunctionEntry PlaceholderEntry() {
    // The key is the name without its five-character "gcev_" prefix: "gcev_phone" is looked up as
    // "phone" but traced under the full name. The -1 and false only fill the positions before the
    // last flag, the same one UNSHARED_VALIDATION sets.
    return EditFunctionEntry{
        kPlaceholderNames[I].substr(5), &Placeholder<I>, kPlaceholderNames[I], -1, false, true};
}

template <size_t... I>
constexpr std::array<EditFunctionEntry, sizeof...(I)>
PlaceholderEntries(std::index_sequence<I...>) {
    return {PlaceholderEntry<I>()...};
}

// Built at compile time, which also guards the length of the name list: if it held fewer than 32
// names, the rest would be empty views, and substr(5) on an empty view is no constant expression,
// so the build would stop.
constexpr auto kPlaceholders =
    PlaceholderEntries(std::make_index_sequence<kPlaceholderNames.size()>());

// The entry for a condition with no name. The condition table holds a copy of it, so the same
// function is reachable through two entry addresses; compare entries by function, not by pointer.
const EditFunctionEntry kAlways{"always", &always, "always"};

// clang-format off
#define CONDITION(key) EditFunctionEntry{#key, &gce_##key, "gce_" #key}
// The number n goes with conditions whose macro name says they concern the claim. The table below
// uses 0 to 13, each once.
#define CLAIM_CONDITION(key, n) EditFunctionEntry{#key, &gce_##key, "gce_" #key, n}
// One word gives all three parts: VALIDATION(zip) makes the key "zip", the function gcev_zip and
// the name "gcev_zip". An entry whose key and function differ has to be written out in full.
#define VALIDATION(key) EditFunctionEntry{#key, &gcev_##key, "gcev_" #key}
// Marks a validation that changes state besides giving its result, so a result from one term must
// not stand in for another's.
#define UNSHARED_VALIDATION(key) EditFunctionEntry{#key, &gcev_##key, "gcev_" #key, -1, false, true}
#define COLUMNS_VALIDATION(key)                                                                    \
    EditFunctionEntry{#key, &gcev_##key, "gcev_" #key, -1, false, false, true}
// clang-format on

// The condition table, in its fixed order.
const EditFunctionEntry kConditions[] = {
    kAlways,
    CLAIM_CONDITION(specialhandling, 0),
    CONDITION(box_in_ranges),
    CONDITION(box_icd9_in_ranges),
    CONDITION(box_ge),
    CONDITION(box_exists),
    CONDITION(box_on_svc_line_exists),
    CONDITION(exists_occurrence_code),
    CONDITION(exists_occurrence_span_code),
    CONDITION(exists_occurrence_span_from),
    CONDITION(exists_proc_code),
    EditFunctionEntry{"exists_svc_line", &gce_exists_svc_line, "gce_exists_svc_line", -1, true},
    CONDITION(exists_value_item),
    CLAIM_CONDITION(inpatient, 1),
    CLAIM_CONDITION(inpatient_or_SNF, 2),
    CLAIM_CONDITION(is_hipaa_input, 3),
    CLAIM_CONDITION(is_hipaa_pat_rel, 4),
    CLAIM_CONDITION(is_hipaa_payer, 5),
    CONDITION(is_insured_self),
    CLAIM_CONDITION(is_remove_extra_insured, 6),
    CLAIM_CONDITION(outpatient, 7),
    CLAIM_CONDITION(all_hipaa_id_qualifiers, 8),
    CLAIM_CONDITION(all_hipaa_name_qualifiers, 9),
    EditFunctionEntry{"other_payer_info_exists", &BindReturnNoError, "ReturnNoError"},
    CLAIM_CONDITION(exists_attending_id, 10),
    CLAIM_CONDITION(exists_operating_id, 11),
    CLAIM_CONDITION(exists_other_phys_id, 12),
    CLAIM_CONDITION(exists_drg, 13),
    CONDITION(covers_days_gt),
    CONDITION(payor),
    CONDITION(value_codes),
    CONDITION(source_pay),
    CONDITION(condition_codes),
    CONDITION(contains),
    CONDITION(state_id),
    CONDITION(practice_state),
    CONDITION(rev_codes),
};

// The entry for a validation with no name; a copy of it also stands in the validation table under
// "always_valid".
const EditFunctionEntry kAlwaysValid = VALIDATION(always_valid);

// The validation table, in its fixed order.
const std::vector<EditFunctionEntry>& Validations() {
    // Built once, on the first call, and not altered afterwards. Pointers into the vector are kept
    // by the key index and the function map, so adding an entry later could reallocate it and
    // leave them dangling.
    static const std::vector<EditFunctionEntry> table = [] {
        std::vector<EditFunctionEntry> out;
        // Copies the entry with this key from kPlaceholders to the current place in the table. A
        // key that matches none adds nothing and raises no error, so the spelling must agree
        // exactly, case included, with a name above less its prefix.
        auto placeholder = [&out](std::string_view key) {
            for (const EditFunctionEntry& entry : kPlaceholders)
                if (entry.key == key) out.push_back(entry);
        };
        out.push_back(VALIDATION(in_ranges));
        out.push_back(VALIDATION(allow));
        out.push_back(VALIDATION(box_exists));
        out.push_back(VALIDATION(drg_in_ranges));
        // Sets the once-per-file flag of error 4510.
        out.push_back(UNSHARED_VALIDATION(blank));
        out.push_back(VALIDATION(blank_or_zero));
        out.push_back(VALIDATION(monetary));
        out.push_back(VALIDATION(monetary_eq));
        out.push_back(VALIDATION(monetary_ge));
        out.push_back(VALIDATION(monetary_gt));
        out.push_back(VALIDATION(monetary_le));
        out.push_back(VALIDATION(monetary_lt));
        out.push_back(VALIDATION(eq));
        out.push_back(VALIDATION(eq_sum_charges));
        out.push_back(VALIDATION(box_ne));
        out.push_back(VALIDATION(box_le));
        // Written out because the macro would look for a function gcev_le. "le" and "box_le" run
        // the same function, and FindFunctionEntry answers with "box_le", which comes first.
        out.push_back({"le", &gcev_box_le, "gcev_box_le"});
        out.push_back(VALIDATION(lt));
        out.push_back(VALIDATION(ge));
        out.push_back(VALIDATION(gt));
        placeholder("no_specialchars_spaces");
        out.push_back(VALIDATION(chars));
        out.push_back(VALIDATION(alnum));
        out.push_back(VALIDATION(digits));
        out.push_back(VALIDATION(contains));
        out.push_back(VALIDATION(date));
        out.push_back(VALIDATION(date_ge));
        out.push_back(VALIDATION(date_le));
        out.push_back(VALIDATION(date_le_today));
        out.push_back(VALIDATION(date_yy_eq));
        placeholder("date_eq_min_service_date");
        out.push_back(VALIDATION(state_abbrev));
        placeholder("address");
        placeholder("city");
        out.push_back(VALIDATION(zip));
        out.push_back(VALIDATION(zip_to_state));
        // Reads the restriction's special column.
        out.push_back(COLUMNS_VALIDATION(address_complete));
        out.push_back(VALIDATION(address_is_pobox));
        placeholder("condition_code");
        placeholder("condition_code_exclusive");
        placeholder("condition_code_order");
        placeholder("condition_code_vs_tob");
        out.push_back(VALIDATION(cpt4));
        out.push_back(VALIDATION(cpt4_or_hcpcs));
        out.push_back(VALIDATION(hcpcs));
        out.push_back(VALIDATION(icd9));
        placeholder("icd9_duplicates");
        out.push_back(VALIDATION(icd9_proc));
        out.push_back(VALIDATION(modifier));
        placeholder("diag_code_order");
        placeholder("proc_code_order");
        placeholder("e_code");
        placeholder("occurrence_code_duplicates");
        placeholder("occurrence_code_order");
        out.push_back(VALIDATION(occurrence_date_le));
        out.push_back(VALIDATION(exists_occ_code));
        placeholder("value_amount");
        placeholder("value_amount_neic");
        out.push_back(VALIDATION(value_code_in_ranges));
        placeholder("value_code_duplicates");
        placeholder("value_code_order");
        placeholder("value_code_medicare");
        placeholder("value_code_medicare_ranges");
        placeholder("value_code_neic");
        placeholder("le_accom_plus_ancil_charges");
        placeholder("le_total_charges");
        out.push_back(VALIDATION(eq_rate_times_days));
        out.push_back(VALIDATION(names));
        placeholder("phone");
        out.push_back(VALIDATION(valid_rev_code));
        out.push_back(VALIDATION(valid_rev_code_plus));
        out.push_back(VALIDATION(valid_rev_code_ibc));
        placeholder("inpat_accom_duplicates");
        placeholder("inpat_accom_duplicates_if_rate_diff");
        out.push_back(VALIDATION(at_least_one_svc_line));
        out.push_back(VALIDATION(provider_no));
        placeholder("upin");
        out.push_back(VALIDATION(one_primary_payer));
        placeholder("payer_name");
        out.push_back(VALIDATION(payer_paper));
        out.push_back(VALIDATION(cert_ssn_hic));
        placeholder("sum_days_eq_cov_to_minus_cov_from_or_one_greater");
        placeholder("date_yy_ge_box_minus_1yr");
        placeholder("date_ge_box_minus_72hrs");
        placeholder("3alpha_3digits");
        out.push_back(VALIDATION(redirected));
        // Counts the redirections of the input file.
        out.push_back(UNSHARED_VALIDATION(ssn_cant_redirect));
        out.push_back(kAlwaysValid);
        out.push_back({"other_payer_reqs", &BindReturnNoError, "ReturnNoError"});
        out.push_back(VALIDATION(tax_id_lookup));
        out.push_back(VALIDATION(attending_id));
        out.push_back(VALIDATION(operating_id));
        out.push_back(VALIDATION(other_phys_id));
        return out;
    }();
    return table;
}

#undef CONDITION
#undef CLAIM_CONDITION
#undef VALIDATION
#undef UNSHARED_VALIDATION
#undef COLUMNS_VALIDATION

// A table's entries by their keys, ignoring case: the first entry of a key,
// as a walk over the table in its order finds it. Every term of the edit
// definitions is bound through it, each copy of a repeat row again.
struct KeyHash {
    // Must agree with KeyEqual: keys that differ only in case have to hash alike, or the map would
    // look in the wrong bucket and miss them. Letters a to z are therefore folded to capitals
    // first, so "eq" and "EQ" both hash as "EQ".
    size_t operator()(std::string_view key) const {
        uint64_t hash = 1469598103934665603ull;
        for (char c : key) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            // The xor-then-multiply step of FNV-1a. The cast to unsigned char keeps a byte above
            // 127 from being sign-extended into the upper bits where char is signed.
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        }
        return static_cast<size_t>(hash);
    }
};
struct KeyEqual {
    bool operator()(std::string_view a, std::string_view b) const {
        return EqualsIgnoringCase(a, b);
    }
};
using KeyIndex = std::unordered_map<std::string_view, const EditFunctionEntry*, KeyHash, KeyEqual>;

// The index holds views of the keys and pointers to the entries, not copies, so the table must
// outlive it. Both callers pass tables of static lifetime.
KeyIndex IndexByKey(std::span<const EditFunctionEntry> table) {
    KeyIndex index;
    // emplace leaves an existing key alone, which is what makes the first entry win.
    for (const EditFunctionEntry& entry : table)
        index.emplace(entry.key, &entry);
    return index;
}

// Gives null for an unknown key, which the two public lookups pass on to their callers.
const EditFunctionEntry* Find(const KeyIndex& index, std::string_view name) {
    const auto at = index.find(name);
    return at == index.end() ? nullptr : at->second;
}

} // namespace

std::span<const EditFunctionEntry> ConditionTable() {
    return kConditions;
}

std::span<const EditFunctionEntry> ValidationTable() {
    return Validations();
}

const EditFunctionEntry* FindConditionFunction(std::string_view name) {
    // A missing name, or "None" in any case, means no restriction, so the condition holds. This
    // differs from an unknown name, which yields null.
    if (name.empty() || EqualsIgnoringCase(name, "None")) return &kAlways;
    static const KeyIndex index = IndexByKey(ConditionTable());
    return Find(index, name);
}

const EditFunctionEntry* FindValidationFunction(std::string_view name) {
    // A missing name gets the always-valid entry, not a null. That entry still honours negation,
    // so a negated term without a validation name reports an error.
    if (name.empty() || EqualsIgnoringCase(name, "None")) return &kAlwaysValid;
    static const KeyIndex index = IndexByKey(ValidationTable());
    return Find(index, name);
}

const EditFunctionEntry& AlwaysFunction() {
    return kAlways;
}

// Gives null for a function found in neither table.
const EditFunctionEntry* FindFunctionEntry(EditFunction function) {
    // Every term of a table's restrictions is looked up when the table is
    // walked first: the entries by function, the first of the tables'
    // entries for a function bound under two names.
    static const std::map<EditFunction, const EditFunctionEntry*> entries = [] {
        std::map<EditFunction, const EditFunctionEntry*> out;
        // Conditions go in before validations, and emplace keeps the first. BindReturnNoError is
        // bound in both tables, so it resolves to the condition "other_payer_info_exists", not to
        // the validation "other_payer_reqs".
        for (std::span<const EditFunctionEntry> table : {ConditionTable(), ValidationTable()})
            for (const EditFunctionEntry& entry : table)
                out.emplace(entry.function, &entry);
        out.emplace(kAlways.function, &kAlways);
        out.emplace(kAlwaysValid.function, &kAlwaysValid);
        return out;
    }();
    const auto at = entries.find(function);
    return at == entries.end() ? nullptr : at->second;
}

// Holds whatever the term says; its negate flag is not looked at here.
int always(ClaimRun&, const EditRestriction&, const RestrictionTerm&) {
    return 1;
}

// Returns 1 for a plain term. A negated one can never pass: it reports the restriction's own error
// number under its display name and returns 0, which makes it a way to raise an error whenever the
// validation is reached.
int gcev_always_valid(ClaimRun& run, const EditRestriction& restriction,
                      const RestrictionTerm& term) {
    if (!term.negate) return 1;
    const Ub92ClaimRecord* claim = run.claim;
    // With no claim in the run, the error is still reported, with empty data in place of the
    // field's value.
    const std::string data(claim ? restriction.field.View(*claim) : std::string_view());
    ReportRestrictionError(run, restriction, restriction.displayName, restriction.errorNumber, "",
                           data);
    return 0;
}

// Passes for negated terms too, unlike gcev_always_valid.
int gcev_redirected(ClaimRun&, const EditRestriction&, const RestrictionTerm&) {
    return 1;
}

void TraceNote(const ClaimRun& run, std::string_view text) {
    // The trace is optional: without this test, a run that has none set would call an empty
    // target. Placeholders rely on it, as they call TraceNote on every run.
    if (run.trace) run.trace(text);
}

} // namespace corvix
