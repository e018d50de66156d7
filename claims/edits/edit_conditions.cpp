/*
 * Evaluates the conditions that decide whether an edit restriction applies to the current claim,
 * answering 1 when a condition holds and 0 when it does not. A condition finds its data in one of
 * three ways: through the box named in its term, through the slot or line of the restriction's own
 * field, or through the claim, run and published options directly. The slot-based ones share
 * helpers that turn a field into an array index, so a restriction on a date can ask about the code
 * beside it. Conditions that need the claim give 0 when the run has none. Apart from log lines,
 * the only change made is a temporary one to a payer name while a payer is classified.
 */
#include "claims/edits/edit_conditions.h"

#include <array>
#include <span>
#include <string>

#include "claims/classification/carrier_classification.h"
#include "claims/edits/claim_run.h"
#include "claims/edits/edit_evaluation.h"
#include "claims/record/carrier_class.h"
#include "claims/record/ub92_claim_reset.h"
#include "claims/record/ub92_field_catalogue.h"
#include "claims/shell/date_texts.h"
#include "claims/shell/run_messages.h"
#include "claims/shell/text_helpers.h"
#include "claims/tables/app_options.h"
#include "claims/tables/ins_opt.h"
#include "claims/tables/insurance_file.h"
#include "claims/tables/insurance_table.h"
#include "edit_date_amount_validations.h"
#include "edit_log.h"
#include "edit_matching.h"
#include "edit_text.h"

namespace corvix {
namespace {

// Takes the claim by reference, so callers must have ruled out a null run.claim before they ask
// for the box text.
std::string_view BoxArgument(const RestrictionTerm& term, const Ub92ClaimRecord& claim) {
    return term.boxArgument.View(claim);
}

// The low text of the term's first value argument; null without one.
const std::string* FirstArgument(const RestrictionTerm& term) {
    // Single values and ranges are treated alike here: for a range, its low end is what the caller
    // gets. The pointer leads into the term and must not outlive it.
    return term.values.empty() ? nullptr : &term.values.front().low;
}

// The term's single-value arguments, in order.
std::vector<std::string_view> SingleArguments(const RestrictionTerm& term) {
    // The views point into the term's own strings, so the result is usable only as long as the
    // term is alive and unchanged. Range arguments are left out, which means positions in the
    // result can differ from positions in term.values.
    std::vector<std::string_view> out;
    for (const TermArgument& argument : term.values)
        if (argument.single) out.push_back(argument.low);
    return out;
}

// Membership is decided by the identity of the catalogue entry, not by comparing names. The slot
// is not looked at, so the same field matches in whichever slot it stands.
bool IsMember(const BoxField& box, std::span<const Ub92FieldName> members) {
    // A box that names no field belongs to no family.
    if (box.field == nullptr) return false;
    for (const Ub92FieldName& member : members)
        if (box.field == member.Field()) return true;
    return false;
}

// The service-line fields that the line conditions look at: every field of
// the group but the description (box 43). The names are checked against the
// catalogue when compiled.
constexpr Ub92FieldName kLineFields[] = {
    "revenue_code", "hcpcs_rates",   "modifier1",     "modifier2",
    "service_date", "service_units", "total_charges", "non_covered_charges",
};
// The arrays of a family run in parallel: one slot number addresses the code and its companions. A
// restriction on occurrence_date in slot 2 therefore leads to occurrence_code[2]. The same holds
// for the span, procedure and value families below.
constexpr Ub92FieldName kOccurrenceFields[] = {"occurrence_code", "occurrence_date"};
constexpr Ub92FieldName kSpanFields[] = {"occurrence_span_code", "occurrence_span_from",
                                         "occurrence_span_to"};
constexpr Ub92FieldName kProcedureFields[] = {"other_proc_code", "other_proc_date"};
constexpr Ub92FieldName kValueFields[] = {"value_code", "value_amount"};

// Gives -1 for a field outside the service lines, silently, so it suits callers for which that is
// an ordinary case. FindSlot is the variant that logs it.
int LineOf(const BoxField& box) {
    return IsMember(box, kLineFields) ? static_cast<int>(box.slot) : -1;
}

// The slot of the restriction field among the family's arrays; -1, with the
// log line and a processing error counted, when it is none of them.
int FindSlot(ClaimRun& run, const EditRestriction& restriction,
             std::span<const Ub92FieldName> members, const char* logFormat) {
    // The slot is passed on as it stands, without a check against the array sizes; callers index
    // the claim's arrays with it directly.
    if (IsMember(restriction.field, members)) return static_cast<int>(restriction.field.slot);
    WriteEditLogLine(run.edit,
                     FormatText(logFormat, restriction.fieldDescription.c_str(),
                                static_cast<int>(restriction.errorNumber)),
                     true);
    return -1;
}

// These texts are format strings for FindSlot, which passes the field description first and the
// error number second. A changed text must keep one %s followed by one %d. This one serves both
// the occurrence codes and the occurrence spans.
constexpr char kNoOccurrenceSlot[] =
    "ERROR: gce can't find an other occurrence slot for restriction %s, errnum %d!. Report "
    "this message to Pellora Claims.";
constexpr char kNoProcedureSlot[] =
    "ERROR: gce can't find an other proc slot for restriction %s, errnum %d!. Report this "
    "message to Pellora Claims.";
constexpr char kNoServiceLine[] =
    "ERROR: gce can't find a service line for restriction %s, errnum %d!. Report this message "
    "to Pellora Claims.";
constexpr char kNoValueSlot[] =
    "ERROR: gce can't find an other value slot for restriction %s, errnum %d!. Report this "
    "message to Pellora Claims.";

// The decision rests on the bill type together with the carrier's class and state, so the same
// bill type may be judged differently for different carriers. gce_outpatient is the plain negation
// of this result.
bool Inpatient(const Ub92ClaimRecord& claim) {
    return IsInpatientBillType(claim.type_of_bill.View(), claim.carrier_class,
                               claim.carrier_state_number);
}

// The fields of one physician's ids.
struct PhysicianIds {
    // The members are views and not copies: they stay good only while the claim exists and these
    // fields are not rewritten.
    std::string_view taxId, taxQualifier;
    std::string_view id, qualifier;
    // Entry k of the one array qualifies entry k of the other, so the two must be filled together.
    std::array<std::string_view, 4> secondary, secondaryQualifier;
};

PhysicianIds IdsOf(const Ub92ClaimRecord& c, Physician physician) {
    // Starts with empty views; a physician value that matches no case keeps them, and blank ids
    // satisfy no kind in HasPhysicianIdOfKind.
    PhysicianIds ids;
    switch (physician) {
    case Physician::Attending:
        ids = {c.attending_tax_id.View(),
               c.attending_tax_id_qualifier.View(),
               c.attending_id.View(),
               c.attending_id_qualifier.View(),
               {},
               {}};
        // The braces above leave both secondary arrays empty, and this loop fills them pair by
        // pair. The bound of 4 must agree with the array size in PhysicianIds.
        for (size_t k = 0; k < 4; ++k) {
            ids.secondary[k] = c.attending_secondary_id[k].View();
            ids.secondaryQualifier[k] = c.attending_secondary_id_qualifier[k].View();
        }
        break;
    case Physician::Operating:
        ids = {c.operating_tax_id.View(),
               c.operating_tax_id_qualifier.View(),
               c.operating_id.View(),
               c.operating_id_qualifier.View(),
               {},
               {}};
        for (size_t k = 0; k < 4; ++k) {
            ids.secondary[k] = c.operating_secondary_id[k].View();
            ids.secondaryQualifier[k] = c.operating_secondary_id_qualifier[k].View();
        }
        break;
    case Physician::Other:
        // Only entry 0 of the other physicians' arrays is read, so ids held in a further entry do
        // not count towards the condition.
        ids = {c.other_phys_tax_id[0].View(),
               c.other_phys_tax_id_qualifier[0].View(),
               c.other_phys_id[0].View(),
               c.other_phys_id_qualifier[0].View(),
               {},
               {}};
        for (size_t k = 0; k < 4; ++k) {
            ids.secondary[k] = c.other_phys_secondary_id[0][k].View();
            ids.secondaryQualifier[k] = c.other_phys_secondary_id_qualifier[0][k].View();
        }
        break;
    }
    return ids;
}

// Shared by the three physician conditions. A missing claim gives 0, while a missing insurance
// file gives 1, since without a file nothing is required.
int RequiredIdsCondition(const ClaimRun& run, Physician physician) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 0;
    // The insurance file attached to the claim takes precedence; the run's file is the fallback
    // and may itself be null, which the overload called below handles.
    const CInsuranceFile* file =
        claim->insurance_file ? claim->insurance_file : run.edit.insuranceFile;
    return HasRequiredPhysicianIds(*claim, physician, file);
}

// True when one of the codes is not blank and matches the term's list.
template <size_t W, size_t N>
int AnyCodeMatches(const TextArray<W, N>& codes, const RestrictionTerm& term) {
    // Blank slots are passed over, so an unused slot cannot fulfil the condition, whatever the
    // term's list contains. One match in any slot is enough.
    for (const FixedText<W>& code : codes)
        if (!code.IsBlank() && MatchesArgumentList(code.View(), term.values)) return 1;
    return 0;
}

} // namespace

// Makes the line lookup available outside this file's unnamed namespace. The result is -1 for a
// field that is not in kLineFields, including the description.
int ServiceLineSlot(const BoxField& field) {
    return LineOf(field);
}

// ---- physician ids -------------------------------------------------------------

int HasPhysicianIdOfKind(std::string_view kind, std::string_view qualifier, std::string_view id) {
    // A qualifier without an id proves nothing, so this test comes before the qualifier is looked
    // at.
    if (IsBlank(id)) return 0;
    static constexpr std::string_view kTax[] = {"SSN", "EIN", "24", "34"};
    static constexpr std::string_view kPin[] = {"PIN", "1A", "1B", "1C", "1D", "1H"};
    static constexpr std::string_view kUpin[] = {"UPIN", "1G"};
    static constexpr std::string_view kNpid[] = {"NPID", "XX"};
    // Stays empty for an unknown kind; the loop then has nothing to compare and the answer is 0.
    std::span<const std::string_view> qualifiers;
    if (EqualsIgnoringCase(kind, "TAX"))
        qualifiers = kTax;
    else if (EqualsIgnoringCase(kind, "PIN"))
        qualifiers = kPin;
    else if (EqualsIgnoringCase(kind, "UPIN"))
        qualifiers = kUpin;
    else if (EqualsIgnoringCase(kind, "NPID"))
        qualifiers = kNpid;
    // The kind is compared without regard to case, but the qualifier must match exactly, so "ein"
    // is not accepted for "EIN".
    for (std::string_view q : qualifiers)
        if (qualifier == q) return 1;
    return 0;
}

// The requirement is a sum of the kind bits. With 10 (PIN 2 + NPID 8) and a main id qualified
// "1C", PIN is met by the main id; NPID is not, so the secondary ids are searched, and one
// qualified "XX" gives 1. A requirement of 0 skips every kind and gives 1.
int HasRequiredPhysicianIds(const Ub92ClaimRecord& claim, Physician physician, int requirement) {
    struct Kind {
        int bit;
        std::string_view name;
    };
    static constexpr Kind kKinds[] = {{1, "TAX"}, {2, "PIN"}, {4, "UPIN"}, {8, "NPID"}};
    const PhysicianIds ids = IdsOf(claim, physician);
    for (const Kind& kind : kKinds) {
        if ((requirement & kind.bit) == 0) continue;
        // The tax id pair can meet only the TAX kind. The general id is tried for every required
        // kind, so a tax number stored there with a tax qualifier counts too.
        const bool byTaxPair =
            kind.bit == 1 && HasPhysicianIdOfKind(kind.name, ids.taxQualifier, ids.taxId);
        if (byTaxPair || HasPhysicianIdOfKind(kind.name, ids.qualifier, ids.id)) continue;
        // The first secondary id of the kind settles the whole test.
        for (size_t k = 0; k < ids.secondary.size(); ++k)
            if (HasPhysicianIdOfKind(kind.name, ids.secondaryQualifier[k], ids.secondary[k]))
                return 1;
        // A required kind found neither in the main ids nor in the secondary ones fails the test
        // at once, without looking at the kinds after it.
        return 0;
    }
    return 1;
}

int HasRequiredPhysicianIds(const Ub92ClaimRecord& claim, Physician physician,
                            const CInsuranceFile* insuranceFile) {
    // No file means no requirement to meet, so the condition counts as fulfilled.
    if (insuranceFile == nullptr) return 1;
    // Columns 35, 36 and 37 of the file's record are its last three numbers.
    const size_t column = 4 + static_cast<size_t>(physician);
    // The index comes from the numeric value of the Physician enumerator, so reordering that
    // enumeration would silently read another physician's requirement.
    return HasRequiredPhysicianIds(claim, physician, insuranceFile->furtherNumbers[column]);
}

// ---- the condition functions ------------------------------------------------------

int gce_specialhandling(ClaimRun& run, const EditRestriction&, const RestrictionTerm&) {
    const std::string_view handling = run.edit.providerHandling;
    if (handling.substr(0, 7) == "UNM_PIN") return 1;
    return PublishedOrDefaultOptions().UnmPin ? 1 : 0;
}

int gce_box_in_ranges(ClaimRun& run, const EditRestriction&, const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    return claim ? MatchesArgumentList(BoxArgument(term, *claim), term.values) : 0;
}

int gce_box_icd9_in_ranges(ClaimRun& run, const EditRestriction&, const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    return claim ? MatchesIcd9Ranges(BoxArgument(term, *claim), term.values) : 0;
}

// Compares as whole numbers, not as text, so "9" is less than "10". When either side is not all
// digits there is no comparison and the answer is 0, which means a 0 does not prove that the box
// is smaller.
int gce_box_ge(ClaimRun& run, const EditRestriction&, const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    const std::string* first = FirstArgument(term);
    if (claim == nullptr || first == nullptr) return 0;
    const std::string_view box = BoxArgument(term, *claim);
    if (IsBlank(box) || !IsAllDigits(box) || !IsAllDigits(*first)) return 0;
    return CompareWholeNumbers(box, *first) >= 0 ? 1 : 0;
}

int gce_box_exists(ClaimRun& run, const EditRestriction&, const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    return claim && !IsBlank(BoxArgument(term, *claim)) ? 1 : 0;
}

// Holds only when the term's box lies on the same service line as the restricted field. A
// restriction on slot 3 with a box argument on slot 4 gives 0 even when that box is filled.
int gce_box_on_svc_line_exists(ClaimRun& run, const EditRestriction& restriction,
                               const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 0;
    const int line = LineOf(restriction.field);
    // The check for a negative line must stay: two fields outside the service lines both give -1
    // and would otherwise pass as being on the same line.
    if (line < 0 || LineOf(term.boxArgument) != line) return 0;
    return IsBlank(BoxArgument(term, *claim)) ? 0 : 1;
}

int gce_exists_occurrence_code(ClaimRun& run, const EditRestriction& restriction,
                               const RestrictionTerm&) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 0;
    const int i = FindSlot(run, restriction, kOccurrenceFields, kNoOccurrenceSlot);
    // The test for i comes first because -1 converted to size_t would become a huge index. The
    // other slot conditions rely on the same order.
    return i >= 0 && !claim->occurrence_code[static_cast<size_t>(i)].IsBlank() ? 1 : 0;
}

int gce_exists_occurrence_span_code(ClaimRun& run, const EditRestriction& restriction,
                                    const RestrictionTerm&) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 0;
    const int i = FindSlot(run, restriction, kSpanFields, kNoOccurrenceSlot);
    return i >= 0 && !claim->occurrence_span_code[static_cast<size_t>(i)].IsBlank() ? 1 : 0;
}

// Needs both the span code and its from date in the slot; a from date standing without a code
// gives 0.
int gce_exists_occurrence_span_from(ClaimRun& run, const EditRestriction& restriction,
                                    const RestrictionTerm&) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 0;
    const int i = FindSlot(run, restriction, kSpanFields, kNoOccurrenceSlot);
    if (i < 0) return 0;
    const size_t slot = static_cast<size_t>(i);
    return !claim->occurrence_span_code[slot].IsBlank() &&
                   !claim->occurrence_span_from[slot].IsBlank()
               ? 1
               : 0;
}

int gce_exists_proc_code(ClaimRun& run, const EditRestriction& restriction,
                         const RestrictionTerm&) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 0;
    const int i = FindSlot(run, restriction, kProcedureFields, kNoProcedureSlot);
    return i >= 0 && !claim->other_proc_code[static_cast<size_t>(i)].IsBlank() ? 1 : 0;
}

int gce_exists_svc_line(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm&) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 0;
    // The line worked out when the restriction was added, else looked for.
    const int i = restriction.serviceLine >= 0
                      ? restriction.serviceLine
                      : FindSlot(run, restriction, kLineFields, kNoServiceLine);
    if (i < 0) return 0;
    const size_t line = static_cast<size_t>(i);
    // Most lines of a claim are empty: an empty field is blank at its first
    // byte.
    auto present = [](const auto& field) { return field.text[0] != '\0' && !field.IsBlank(); };
    // These are the eight fields of kLineFields written out, so a field added to one place belongs
    // in the other as well. A line that has only a description counts as empty.
    const bool any = present(claim->revenue_code[line]) || present(claim->hcpcs_rates[line]) ||
                     present(claim->modifier1[line]) || present(claim->modifier2[line]) ||
                     present(claim->service_date[line]) || present(claim->service_units[line]) ||
                     present(claim->total_charges[line]) ||
                     present(claim->non_covered_charges[line]);
    // Leaving here for an empty line also spares the revenue code from being read as a number.
    if (!any) return 0;
    // The total line (revenue code 0001) is no service line.
    return ReadDecimal(claim->revenue_code[line].View()) == 1 ? 0 : 1;
}

int gce_exists_value_item(ClaimRun& run, const EditRestriction& restriction,
                          const RestrictionTerm&) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 0;
    const int i = FindSlot(run, restriction, kValueFields, kNoValueSlot);
    return i >= 0 && !claim->value_code[static_cast<size_t>(i)].IsBlank() ? 1 : 0;
}

int gce_inpatient(ClaimRun& run, const EditRestriction&, const RestrictionTerm&) {
    const Ub92ClaimRecord* claim = run.claim;
    return claim && Inpatient(*claim) ? 1 : 0;
}

// Adds the bill types whose first character is 2 to the inpatient ones. A blank bill type is no
// problem for substr, which then yields a text that does not equal "2".
int gce_inpatient_or_SNF(ClaimRun& run, const EditRestriction&, const RestrictionTerm&) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 0;
    return Inpatient(*claim) || claim->type_of_bill.View().substr(0, 1) == "2" ? 1 : 0;
}

int gce_is_hipaa_input(ClaimRun&, const EditRestriction&, const RestrictionTerm&) {
    return PublishedOrDefaultOptions().InputFileFormat == 2 ? 1 : 0;
}

// Wider than gce_is_hipaa_input: input format 2 is enough, and so is the patient relation option
// set to 1 with another input format.
int gce_is_hipaa_pat_rel(ClaimRun&, const EditRestriction&, const RestrictionTerm&) {
    const CAppOptions& options = PublishedOrDefaultOptions();
    return options.InputFileFormat == 2 || options.HIPAAPatientRelationCode == 1 ? 1 : 0;
}

int gce_is_hipaa_payer(ClaimRun& run, const EditRestriction&, const RestrictionTerm&) {
    const Ub92ClaimRecord* claim = run.claim;
    return claim && claim->insurance_file_value != 0 ? 1 : 0;
}

int gce_is_insured_self(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm&) {
    const Ub92ClaimRecord* claim = run.claim;
    // The payer line comes from the restricted field, not from the term; a field that belongs to
    // no payer line gives 0.
    const int line = PayerLineOf(restriction.field);
    if (claim == nullptr || line < 0) return 0;
    // The code for "self" depends on the code set in use: "18" when the option is 1, otherwise
    // "01". The input file format plays no part in this choice.
    const std::string_view self =
        PublishedOrDefaultOptions().HIPAAPatientRelationCode == 1 ? "18" : "01";
    return claim->patient_relationship[static_cast<size_t>(line)].View() == self ? 1 : 0;
}

int gce_is_remove_extra_insured(ClaimRun&, const EditRestriction&, const RestrictionTerm&) {
    const CAppOptions& options = PublishedOrDefaultOptions();
    return options.InputFileFormat != 2 && options.HIPAARemoveExtraPayerInfo ? 1 : 0;
}

int gce_outpatient(ClaimRun& run, const EditRestriction&, const RestrictionTerm&) {
    const Ub92ClaimRecord* claim = run.claim;
    return claim && !Inpatient(*claim) ? 1 : 0;
}

int gce_all_hipaa_id_qualifiers(ClaimRun&, const EditRestriction&, const RestrictionTerm&) {
    const CAppOptions& o = PublishedOrDefaultOptions();
    // One option left at -1 is enough to make the condition fail; any other value passes, whatever
    // it selects.
    for (int32_t type : {o.HIPAAFederalTaxIdType, o.HIPAAPatientRelationCode, o.HIPAAProviderIdType,
                         o.HIPAAAttendPhysIdType, o.HIPAAOtherPhysAIdType, o.HIPAAOtherPhysBIdType})
        if (type == -1) return 0;
    return 1;
}

int gce_all_hipaa_name_qualifiers(ClaimRun&, const EditRestriction&, const RestrictionTerm&) {
    const CAppOptions& o = PublishedOrDefaultOptions();
    // A single name format of type 3 makes the condition fail.
    for (const NameFormat& format : o.NameFormats)
        if (format.type == 3) return 0;
    return 1;
}

int gce_exists_attending_id(ClaimRun& run, const EditRestriction&, const RestrictionTerm&) {
    return RequiredIdsCondition(run, Physician::Attending);
}

int gce_exists_operating_id(ClaimRun& run, const EditRestriction&, const RestrictionTerm&) {
    return RequiredIdsCondition(run, Physician::Operating);
}

int gce_exists_other_phys_id(ClaimRun& run, const EditRestriction&, const RestrictionTerm&) {
    return RequiredIdsCondition(run, Physician::Other);
}

int gce_exists_drg(ClaimRun& run, const EditRestriction&, const RestrictionTerm&) {
    const Ub92ClaimRecord* claim = run.claim;
    return claim && !claim->drg_code.IsBlank() ? 1 : 0;
}

// Counts the days between the two dates without including the first one, and the comparison is
// strict. January 1 to January 31 is 30 days, so an argument of 30 gives 0, while a through date
// of February 1 gives 31 and so 1.
int gce_covers_days_gt(ClaimRun& run, const EditRestriction&, const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    const std::string* first = FirstArgument(term);
    if (claim == nullptr || first == nullptr) return 0;
    const std::string_view from = claim->statement_from.View();
    const std::string_view through = claim->statement_to.View();
    DateParts fromDate;
    DateParts throughDate;
    // A date that does not validate makes the condition hold, unlike a missing claim or argument.
    // The return also keeps unusable date parts out of the subtraction below.
    if (ValidateClaimDate(run, from, &fromDate) != 0 ||
        ValidateClaimDate(run, through, &throughDate) != 0)
        return 1;
    return DayNumberOf(throughDate.month, throughDate.day, throughDate.year) -
                       DayNumberOf(fromDate.month, fromDate.day, fromDate.year) >
                   ReadDecimal(*first)
               ? 1
               : 0;
}

// Called as payor(n, name): classifies the name as if it were a payer of this claim and compares
// the class with that of payer line n. Comparing classes instead of names lets differently written
// names of one class match.
int gce_payor(ClaimRun& run, const EditRestriction&, const RestrictionTerm& term) {
    Ub92ClaimRecord* claim = run.claim;
    const std::vector<std::string_view> arguments = SingleArguments(term);
    // Fewer than two single values give 0 without a log line; the messages below are for arguments
    // that are present but unusable.
    if (claim == nullptr || arguments.size() < 2) return 0;
    // The copies provide the terminated text that the %s of the log messages needs, which a
    // string_view does not promise.
    const std::string first(arguments[0]), name(arguments[1]);

    EditEngineState& state = run.edit;
    static CInsuranceTable noInsurances;
    static const CInsOpt noOptions;
    CInsuranceTable& insurances = state.insuranceTable ? *state.insuranceTable : noInsurances;
    const CInsOpt& insuranceOptions = state.insuranceOptions ? *state.insuranceOptions : noOptions;

    // Payer line C lends its name field for one classification; nothing
    // else of the claim is written and the name goes back in every case.
    const std::string kept = claim->payer_name[2].Str();
    // From here until the name is put back the claim holds a foreign payer name, so no return may
    // be placed in between. The name kept above is a copy because this call overwrites the
    // original text.
    claim->payer_name[2].Assign(name);
    int32_t destination = 0;
    const int payerClass =
        ClassifyCarrierClass(*claim, 2, destination, insurances, nullptr, insuranceOptions,
                             PublishedOrDefaultOptions().PaperVsNotify, false);
    claim->payer_name[2].Assign(kept);

    // An unknown class must end here, since it would otherwise equal the class of a payer line
    // that is itself stored as CARR_UNKNOWN. It is tested before the line number, so when both
    // arguments are bad only this message is logged.
    if (payerClass == CARR_UNKNOWN) {
        WriteEditLogLine(run.edit,
                         FormatText("***ERROR: GCE Invalid payor parameter to 'payor(%s,%s)",
                                    first.c_str(), name.c_str()),
                         true);
        return 0;
    }
    const int n = ReadDecimal(first);
    // The argument counts from 1 and the array from 0: payor(2,...) compares with
    // payer_carrier_class[1]. This check keeps the index between 0 and 2.
    if (n < 1 || n > 3) {
        WriteEditLogLine(run.edit,
                         FormatText("***ERROR: GCE Invalid first parameter to 'payor(%s,%s)",
                                    first.c_str(), name.c_str()),
                         true);
        return 0;
    }
    return payerClass == claim->payer_carrier_class[static_cast<size_t>(n - 1)] ? 1 : 0;
}

// Looks through all value code slots of the claim; the restricted field does not matter here,
// unlike in gce_exists_value_item.
int gce_value_codes(ClaimRun& run, const EditRestriction&, const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    return claim ? AnyCodeMatches(claim->value_code, term) : 0;
}

// Called as source_pay(n, code), with n from 1 to 3 choosing the payer line. The code is compared
// with that line's source of payment without regard to case.
int gce_source_pay(ClaimRun& run, const EditRestriction&, const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    const std::vector<std::string_view> arguments = SingleArguments(term);
    if (claim == nullptr || arguments.size() < 2) return 0;
    const std::string first(arguments[0]), code(arguments[1]);
    const int n = ReadDecimal(first);
    if (n < 1 || n > 3) {
        WriteEditLogLine(run.edit,
                         FormatText("***ERROR: GCE Invalid first parameter to 'source_pay(%s,%s)",
                                    first.c_str(), code.c_str()),
                         true);
        return 0;
    }
    return EqualsIgnoringCase(claim->source_of_payment[static_cast<size_t>(n - 1)].View(), code)
               ? 1
               : 0;
}

int gce_condition_codes(ClaimRun& run, const EditRestriction&, const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    return claim ? AnyCodeMatches(claim->condition_code, term) : 0;
}

// Searches the restriction's own field rather than a box named in the term; the term supplies only
// the texts to look for.
int gce_contains(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    return claim ? ContainsAnyArgument(restriction.field.View(*claim), term.values) : 0;
}

int gce_state_id(ClaimRun& run, const EditRestriction&, const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 0;
    // The claim stores the carrier's state as a number, so it is turned into the abbreviation
    // before it is compared with the term's list.
    return MatchesArgumentList(StateAbbrevFromCode(claim->carrier_state_number), term.values);
}

int gce_practice_state(ClaimRun& run, const EditRestriction&, const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    return claim ? MatchesArgumentList(claim->practice_state_text.View(), term.values) : 0;
}

// Tests the revenue code on the line of the restricted field, so a restriction on a charge or
// modifier can depend on the code beside it. A field on no service line and a blank revenue code
// both give 0.
int gce_rev_codes(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    const int line = ServiceLineIndex(restriction.field);
    if (claim == nullptr || line < 0) return 0;
    const FixedText<15>& code = claim->revenue_code[static_cast<size_t>(line)];
    return !code.IsBlank() && MatchesArgumentList(code.View(), term.values) ? 1 : 0;
}

} // namespace corvix
