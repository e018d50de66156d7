/*
 * Joins the pages of a claim that runs over several forms into one record, and tidies and checks
 * the result. MergeContinuedPage takes one page per call: a first page that goes on is copied into
 * pending_, and later pages are laid into that copy and have their headers compared with it, until
 * a page ends the claim or a difference closes it. Pages must come in order, because the slots a
 * page fills are computed from the running page count. Merging can leave gaps between pages and
 * set overflow flags in the record; CompactClaimLines closes the gaps and CheckClaimLimits reads
 * the flags, and the merge itself calls neither.
 */
#include "claims/input/continued_claims.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "claims/record/ub92_claim_reset.h"
#include "claims/record/ub92_field_catalogue.h"
#include "claims/shell/continuation.h"
#include "claims/shell/field_normalizers.h"
#include "claims/shell/progress_display.h"
#include "claims/shell/run_messages.h"
#include "claims/shell/shell_state.h"
#include "platform/text/sized_text.h"

namespace corvix {
namespace {

// Header differences reported per claim at most.
constexpr int kMaxReportedDifferences = 3;
// Pages a continued claim may have; the lines of later pages replace the
// last page's.
constexpr int kMaxPages = 4;
// First slot of the last allowed page: three full pages of lines come before it.
// MergePageIntoClaim sends lines here that find no slot of their own.
constexpr size_t kLastPageFirstSlot = kLinesPerPage * (kMaxPages - 1);

// A date field filled with zeros holds text but no date, so the blank test alone would take it for
// one.
constexpr std::string_view kNoDate = "00000000";

// Used by the counts. The merge and the compaction test for blanks alone, so there a date of eight
// zeros is a present part.
template <size_t N> bool IsDatePresent(const FixedText<N>& date) {
    return !date.IsBlank() && date.View() != kNoDate;
}

// The trimming works on a string copy, so the source page keeps its blanks. A blank source still
// overwrites the destination.
template <size_t N> void CopyTrimmed(FixedText<N>& destination, const FixedText<N>& source) {
    std::string text = source.Str();
    TrimBlanks(text);
    destination.Assign(text);
}

// ---- the ten fields of a service line -----------------------------------------------------

template <typename Record, typename Fn> void ForEachLineField(Record& record, Fn fn) {
    // The callback gets the whole array of a field, not one slot, and picks the slot itself.
    // Record is a template parameter so that the same list serves the const test in IsLineBlank
    // and the writing in BlankLine; a field missing here would be missed by both.
    fn(record.revenue_code);
    fn(record.rev_description);
    fn(record.hcpcs_rates);
    fn(record.modifier1);
    fn(record.modifier2);
    fn(record.service_date);
    fn(record.service_units);
    fn(record.total_charges);
    fn(record.non_covered_charges);
    fn(record.box49);
}

// Looks at all ten fields, the description included, so a line with nothing but a description is
// not blank here, while ServiceLinePartPresent finds no part in it.
bool IsLineBlank(const Ub92ClaimRecord& record, size_t slot) {
    bool blank = true;
    ForEachLineField(record, [&](const auto& field) { blank = blank && field[slot].IsBlank(); });
    return blank;
}

void BlankLine(Ub92ClaimRecord& record, size_t slot) {
    ForEachLineField(record, [&](auto& field) { field[slot].Clear(); });
}

// ---- compaction of one group of parallel arrays ---------------------------------------------

// Moves the used slots down over the unused ones, keeping their order, and
// blanks the slots freed at the end.
template <typename Used, typename... Arrays>
void CompactGroup(size_t slots, Used used, Arrays&... parts) {
    // Next slot to fill, and at the end the number of slots kept. With slots 0, 2 and 3 of five in
    // use, slot 2 moves to 1 and slot 3 to 2; kept ends at 3, and slots 3 and 4 are cleared.
    size_t kept = 0;
    for (size_t slot = 0; slot < slots; ++slot) {
        // The test usually reads the very arrays being shifted. That works because a move writes
        // below the slot just tested, so slots still to come hold their original texts.
        if (!used(slot)) continue;
        // One fold moves the slot in all arrays of the group, which keeps a code beside its date
        // or amount. Until the first gap kept equals slot and nothing needs copying.
        if (kept != slot) ((parts[kept] = parts[slot]), ...);
        ++kept;
    }
    // The freed slots of an array lie side by side: one memset clears them
    // all, where clearing each slot is a call per slot and array.
    const auto clearFrom = [&](auto& array) {
        // An element must be exactly its text plus the terminator. With further members or
        // padding, the memset below would wipe more than text.
        static_assert(sizeof(array[0]) == std::remove_reference_t<decltype(array[0])>::kWidth + 1);
        // An array may be shorter than the slot count passed in; the smaller of the two keeps the
        // memset inside it.
        const size_t end = std::min(slots, array.size());
        // With all slots in use kept equals end, and no element past the array is touched.
        if (kept < end) std::memset(array[kept].text, 0, (end - kept) * sizeof(array[0]));
    };
    (clearFrom(parts), ...);
}

// One part that is not blank is enough, so an entry with a date but no code still counts as
// present.
template <typename... Arrays> bool AnyPartPresent(size_t slot, const Arrays&... parts) {
    return (!parts[slot].IsBlank() || ...);
}

// ---- merging one code group ------------------------------------------------------------------

// Takes each entry of the page that has a part present and is not already in
// the claim into slot perPage * page + i; an entry whose slot lies beyond the
// group sets the overflow flag and ends the group for this page.
template <typename Present, typename Has, typename Copy>
void MergeCodeGroup(size_t perPage, size_t capacity, size_t page, int32_t& overflow,
                    Present present, Has has, Copy copy) {
    // The index i is both the place on the page and the place within the page's share of the
    // claim. With 7 entries per page, entry 2 of page 1 (counted from 0) goes to slot 9. Skipped
    // entries leave their slot as it was, so gaps stay until the claim is compacted.
    for (size_t i = 0; i < perPage; ++i) {
        // The duplicate test comes before the slot test, so a repeated entry never sets the
        // overflow flag. It searches the claim as it fills, so an entry equal to one just copied
        // from the same page is skipped too.
        if (!present(i) || has(i)) continue;
        size_t slot = perPage * page + i;
        // Slots rise with i, so once one lies beyond the group the rest of the page would too. The
        // flag is set here and not cleared, so it outlasts the merging of later pages.
        if (slot >= capacity) {
            overflow = 1;
            return;
        }
        copy(i, slot);
    }
}

// ---- the header fields compared between pages --------------------------------------------------

// Fields of a group > 0 are compared slot by slot across the group (every
// field of payer A, then of payer B, ...); a field of group 0 runs through its
// own slots alone.
struct HeaderField {
    Ub92FieldName name; // checked against the catalogue when compiled
    // Travels through HeaderComparison and HeaderPlace into the box text of the reported error. It
    // is a view of a string literal, so it stays valid for the whole run.
    std::string_view label;
    // For a group, the slot count of its first field is used for all of them, so the fields of one
    // group must have the same count.
    size_t slots;
    // Fields of one group must stand next to each other in the table: a run ends at the first
    // different number, and the same number further down would start a separate run.
    int group;
};

// clang-format off
constexpr HeaderField kHeaderFields[] = {
    {"practice_name", "1 (Practice Name)", 1, 0},
    {"practice_address", "1 (Practice Addr)", 1, 0},
    {"practice_address2", "1 (Practice Addr2)", 1, 0},
    {"practice_city", "1 (Practice City)", 1, 0},
    {"practice_state_text", "1 (Practice State)", 1, 0},
    {"practice_zip", "1 (Practice Zip)", 1, 0},
    {"practice_phone", "1 (Practice Phone)", 1, 0},
    {"wcsss", "2 (WCSSS)", 2, 0},
    {"type_of_bill", "4 (Type of Bill)", 1, 0},
    {"ftsid", "2 (FTSID)", 1, 0},
    {"federal_tax_id", "2 (Federal Tax Id)", 1, 0},
    {"statement_from", "6a (Covers Period From)", 1, 0},
    {"statement_to", "6b (Covers Period To)", 1, 0},
    {"covered_days", "7 (Covered Days)", 1, 0},
    {"non_covered_days", "8 (NCD)", 1, 0},
    {"coinsurance_days", "9 (CID)", 1, 0},
    {"lifetime_reserve_days", "10 (LRD)", 1, 0},
    {"patient_control_no", "3 (Patient Control No)", 1, 0},
    {"patient_name", "12 (Patient Name)", 1, 0},
    {"patient_last_name", "12 (Patient Last Name)", 1, 0},
    {"patient_first_name", "12 (Patient First Name)", 1, 0},
    {"patient_middle_name", "12 (Patient Middle Name)", 1, 0},
    {"patient_generation", "12 (Patient Generation)", 1, 0},
    {"patient_address", "13 (Patient Address)", 1, 0},
    {"patient_address2", "13 (Patient Address2)", 1, 0},
    {"patient_city", "13 (Patient City)", 1, 0},
    {"patient_state", "13 (Patient state)", 1, 0},
    {"patient_zip", "13 (Patient Zip)", 1, 0},
    {"patient_birth_date", "14 (Patient Birth)", 1, 0},
    {"patient_sex", "15 (Patient Sex)", 1, 0},
    {"patient_marital_status", "16 (Patient Status)", 1, 0},
    {"admission_date", "17 (Admission Date)", 1, 0},
    {"admission_hour", "18 (Admission Hour)", 1, 0},
    {"admission_type", "19 (Admission Type)", 1, 0},
    {"admission_source", "20 (Admission Source)", 1, 0},
    {"discharge_hour", "21 (Discharge Hour)", 1, 0},
    {"patient_status", "22 (Discharge status)", 1, 0},
    {"medical_record_no", "23 (Medical Record No)", 1, 0},
    {"icn_dcn", "37 (ICN DCN)", 3, 0},
    {"resp_party_name", "38 (Resp Party Name)", 1, 0},
    {"resp_party_last_name", "38 (Resp Party Last Name)", 1, 0},
    {"resp_party_first_name", "38 (Resp Party First Name)", 1, 0},
    {"resp_party_middle_name", "38 (Resp Party Middle Name)", 1, 0},
    {"resp_party_generation", "38 (Resp Party Generation)", 1, 0},
    {"resp_party_address", "38 (Resp Party Address)", 1, 0},
    {"resp_party_address2", "38 (Resp Party Address2)", 1, 0},
    {"resp_party_city", "38 (Resp Party City)", 1, 0},
    {"resp_party_state", "38 (Resp Party State)", 1, 0},
    {"resp_party_zip", "38 (Resp Party Zip)", 1, 0},
    {"resp_party_phone", "38 (Resp Party Phone)", 1, 0},
    {"resp_party_extra", "38 (Resp Party Extra)", 1, 0},
    {"payer_name", "50 (Payer)", 3, 1},
    {"provider_no", "51 (Provider No)", 3, 1},
    {"release_info", "52 (Release of Info)", 3, 1},
    {"assignment_of_benefits", "53 (Assign of Benefits)", 3, 1},
    {"prior_payments", "54 (Prior Payments)", 3, 1},
    {"est_amount_due", "55 (Est Amount Due)", 3, 1},
    {"due_from_patient_prior", "54p (Due From Patient Prior)", 1, 0},
    {"due_from_patient_estimate", "55p (Due From Patient Estimate)", 1, 0},
    {"box57", "57 (Box57)", 1, 0},
    {"insured_name", "58 (Insured Name)", 3, 2},
    {"insured_last_name", "58 (Insured Last Name)", 3, 2},
    {"insured_first_name", "58 (Insured First Name)", 3, 2},
    {"insured_middle_name", "58 (Insured Middle Name)", 3, 2},
    {"insured_generation", "58 (Insured Generation)", 3, 2},
    {"insured_address", "58ad (Insured Address)", 3, 2},
    {"insured_address2", "58ad (Insured Address2)", 3, 2},
    {"insured_city", "58ad (Insured City)", 3, 2},
    {"insured_state", "58ad (Insured State)", 3, 2},
    {"insured_zip", "58ad (Insured Zip)", 3, 2},
    {"insured_birth_date", "58ad (Insured Birth)", 3, 2},
    {"insured_sex", "58b (Insured Sex)", 3, 2},
    {"patient_relationship", "59 (Patient Relationship)", 3, 2},
    {"cert_ssn_hic_id", "60 (Cert SSN HIC Id No)", 3, 2},
    {"group_name", "61 (Group Name)", 3, 2},
    {"group_no", "62 (Group No)", 3, 2},
    {"treatment_auth_code", "63 (Treatment Auth Code)", 3, 2},
    {"employment_status", "64 (Employment Status Code)", 6, 3},
    {"employer_name", "65 (Employer Name)", 6, 3},
    {"employer_address", "66 (Employer Address)", 6, 3},
    {"employer_address2", "66 (Employer Address2)", 6, 3},
    {"employer_city", "66 (Employer City)", 6, 3},
    {"employer_state", "66 (Employer State)", 6, 3},
    {"employer_zip", "66 (Employer Zip)", 6, 3},
    {"wrc_1", "78 (WRC 1)", 1, 0},
    {"wrc_2", "78 (WRC 2)", 1, 0},
    {"principal_diag_code", "67 (Principal Diagnosis Code)", 1, 0},
    {"admission_diag_code", "76 (Admission Diagnosis Code)", 1, 0},
    {"e_code", "77 (E Code)", 1, 0},
    {"attending_id", "82 (Attend Physician Id)", 1, 0},
    {"attending_name", "82 (Attend Physician Name)", 1, 0},
    {"attending_last_name", "82 (Attend Physician Last Name)", 1, 0},
    {"attending_first_name", "82 (Attend Physician First Name)", 1, 0},
    {"attending_middle_name", "82 (Attend Physician Middle Name)", 1, 0},
    {"attending_generation", "82 (Attend Physician Generation)", 1, 0},
    {"operating_id", "83a (Operating Physician Id)", 1, 0},
    {"operating_name", "83a (Operating Physician Name)", 1, 0},
    {"operating_last_name", "83a (Operating Physician Last Name)", 1, 0},
    {"operating_first_name", "83a (Operating Physician First Name)", 1, 0},
    {"operating_middle_name", "83a (Operating Physician Middle Name)", 1, 0},
    {"operating_generation", "83a (Operating Physician Generation)", 1, 0},
    {"other_phys_id", "83b (Other Physician Id)", 2, 4},
    {"other_phys_name", "83b (Other Physician Name)", 2, 4},
    {"other_phys_last_name", "83b (Other Physician Last Name)", 2, 4},
    {"other_phys_first_name", "83b (Other Physician First Name)", 2, 4},
    {"other_phys_middle_name", "83b (Other Physician Middle Name)", 2, 4},
    {"other_phys_generation", "83b (Other Physician Generation)", 2, 4},
    {"procedure_coding_method", "79 (Procedure Coding Method)", 1, 0},
    {"principal_proc_code", "80 (Principal Procedure Code)", 1, 0},
    {"principal_proc_date", "80 (Principal Procedure Date)", 1, 0},
    {"remarks", "84 (Remarks)", 4, 0},
};
// clang-format on

std::vector<HeaderComparison> BuildHeaderComparisons() {
    // The order matters beyond neatness: only the first few differences are reported, so fields
    // early in this list are the ones the user sees.
    std::vector<HeaderComparison> order;
    const size_t count = std::size(kHeaderFields);
    for (size_t first = 0; first < count;) {
        size_t end = first + 1;
        // Without this test, neighbouring fields of group 0 would be joined into one run and all
        // take the slot count of the first.
        if (kHeaderFields[first].group != 0)
            while (end < count && kHeaderFields[end].group == kHeaderFields[first].group)
                ++end;
        // Slots outside, fields inside. The six payer fields with three slots give 18 entries: all
        // six for slot 0, then payer_name for slot 1 as the seventh. A run of one field, such as
        // icn_dcn, just gives its three slots in turn.
        for (size_t slot = 0; slot < kHeaderFields[first].slots; ++slot)
            for (size_t i = first; i < end; ++i)
                order.push_back({kHeaderFields[i].name.Field(), slot, kHeaderFields[i].label});
        first = end;
    }
    return order;
}

} // namespace

// ---- page tests -------------------------------------------------------------------------

bool IsContinuationLine(const Ub92ClaimRecord& record, size_t slot) {
    // In the description both words are required, in capitals and in any order, so a service whose
    // description merely contains PAGE is not taken for a footer.
    std::string_view description = record.rev_description[slot].View();
    if (description.find("CONTINUED") != std::string_view::npos &&
        description.find("PAGE") != std::string_view::npos)
        return true;
    // Most slots of a page are empty: those are not looked at further.
    const auto continuation = [](std::string_view text) {
        return !text.empty() && IsContinuationText(text);
    };
    return continuation(record.revenue_code[slot].View()) ||
           continuation(record.total_charges[slot].View()) ||
           continuation(record.non_covered_charges[slot].View());
}

// Answers the question but may also change the page, which is why the record is not const. A page
// with no lines at all has neither footer nor total, so it too counts as going on and receives the
// marker.
bool ClaimContinuesOnNextPage(Ub92ClaimRecord& record) {
    bool totalLine = false;
    for (size_t slot = 0; slot < kServiceLineSlots; ++slot) {
        // Most slots of a page are empty: neither a footer nor a total. The
        // four first bytes are looked at together, without a branch each.
        if ((record.rev_description[slot].text[0] | record.revenue_code[slot].text[0] |
             record.total_charges[slot].text[0] | record.non_covered_charges[slot].text[0]) == 0)
            continue;
        // A footer decides at once, even when a total line was found above it.
        if (IsContinuationLine(record, slot)) return true;
        // A total does not end the scan, because a footer in a later slot still overrules it.
        if (IsTotalRevenueCode(record.revenue_code[slot].View())) totalLine = true;
    }
    if (totalLine) return false;
    // Neither a footer nor a total: the claim goes on, and the marker makes
    // the page's last line a continuation line for every later test.
    record.revenue_code[kServiceLineSlots - 1].Assign("CONT");
    return true;
}

// ---- counts ---------------------------------------------------------------------------------

bool ServiceLinePartPresent(const Ub92ClaimRecord& r, size_t slot) {
    // The description is the one line field left out: text alone does not make a part present.
    return AnyPartPresent(slot, r.revenue_code, r.hcpcs_rates, r.modifier1, r.modifier2,
                          r.service_date, r.service_units, r.total_charges, r.non_covered_charges,
                          r.box49);
}

// Uses the same test by which CompactClaimLines keeps lines, so gaps between pages are not
// counted.
int CountServiceLines(const Ub92ClaimRecord& record) {
    int count = 0;
    for (size_t slot = 0; slot < kServiceLineSlots; ++slot)
        if (IsServiceLineUsed(record, slot)) ++count;
    return count;
}

// Counts filled slots, not different codes: a code standing twice in the record counts twice.
int CountConditionCodes(const Ub92ClaimRecord& record) {
    int count = 0;
    for (const auto& code : record.condition_code)
        if (!code.IsBlank()) ++count;
    return count;
}

// A slot counts once, whether it has a code, a date or both. A date without a code counts, but not
// when it is all zeros.
int CountOccurrenceCodes(const Ub92ClaimRecord& record) {
    int count = 0;
    for (size_t i = 0; i < kOccurrenceSlots; ++i)
        if (!record.occurrence_code[i].IsBlank() || IsDatePresent(record.occurrence_date[i]))
            ++count;
    return count;
}

// Either end of the span is enough to count the slot when the code is missing; from and to
// together still make one span.
int CountOccurrenceSpans(const Ub92ClaimRecord& record) {
    int count = 0;
    for (size_t i = 0; i < kOccurrenceSpanSlots; ++i)
        if (!record.occurrence_span_code[i].IsBlank() ||
            IsDatePresent(record.occurrence_span_from[i]) ||
            IsDatePresent(record.occurrence_span_to[i]))
            ++count;
    return count;
}

// An amount without a code counts only if it is worth something: zero cents with no code is left
// out. With a code the amount is not looked at. The blank test stands first, so a blank amount is
// not converted.
int CountValueCodes(const Ub92ClaimRecord& record) {
    int count = 0;
    for (size_t i = 0; i < kValueCodeSlots; ++i)
        if (!record.value_code[i].IsBlank() || (!record.value_amount[i].IsBlank() &&
                                                AmountToCents(record.value_amount[i].View()) != 0))
            ++count;
    return count;
}

// Covers the other diagnoses alone; the principal and admission diagnoses have fields of their own
// and do not use up this limit.
int CountOtherDiagnoses(const Ub92ClaimRecord& record) {
    int count = 0;
    for (const auto& code : record.other_diag_code)
        if (!code.IsBlank()) ++count;
    return count;
}

// Works like the occurrence count: a code or a real date fills the slot, and the principal
// procedure is not included.
int CountOtherProcedures(const Ub92ClaimRecord& record) {
    int count = 0;
    for (size_t i = 0; i < kOtherProcedureSlots; ++i)
        if (!record.other_proc_code[i].IsBlank() || IsDatePresent(record.other_proc_date[i]))
            ++count;
    return count;
}

// ---- duplicate tests --------------------------------------------------------------------------

bool HasConditionCode(const Ub92ClaimRecord& claim, const Ub92ClaimRecord& page, size_t i) {
    // Searches all slots of the claim for the page's entry i, wherever it stands. A blank entry
    // would match any blank slot, so the caller must first check that the entry is present, as
    // MergeCodeGroup does.
    for (const auto& code : claim.condition_code)
        if (code == page.condition_code[i]) return true;
    return false;
}

// Code and date must both match in the same slot. The same code with another date is a separate
// occurrence and is merged.
bool HasOccurrence(const Ub92ClaimRecord& claim, const Ub92ClaimRecord& page, size_t i) {
    for (size_t s = 0; s < kOccurrenceSlots; ++s)
        if (claim.occurrence_code[s] == page.occurrence_code[i] &&
            claim.occurrence_date[s] == page.occurrence_date[i])
            return true;
    return false;
}

// All three parts must agree; a span that shares its code and start but ends on another day is a
// new entry.
bool HasOccurrenceSpan(const Ub92ClaimRecord& claim, const Ub92ClaimRecord& page, size_t i) {
    for (size_t s = 0; s < kOccurrenceSpanSlots; ++s)
        if (claim.occurrence_span_code[s] == page.occurrence_span_code[i] &&
            claim.occurrence_span_from[s] == page.occurrence_span_from[i] &&
            claim.occurrence_span_to[s] == page.occurrence_span_to[i])
            return true;
    return false;
}

// The amounts are compared as they stand in the fields and not converted to cents first. One code
// with two different amounts gives two entries.
bool HasValueCode(const Ub92ClaimRecord& claim, const Ub92ClaimRecord& page, size_t i) {
    for (size_t s = 0; s < kValueCodeSlots; ++s)
        if (claim.value_code[s] == page.value_code[i] &&
            claim.value_amount[s] == page.value_amount[i])
            return true;
    return false;
}

// Looks among the other diagnoses only, so a code that repeats the principal diagnosis is still
// merged.
bool HasOtherDiagnosis(const Ub92ClaimRecord& claim, const Ub92ClaimRecord& page, size_t i) {
    for (const auto& code : claim.other_diag_code)
        if (code == page.other_diag_code[i]) return true;
    return false;
}

// A procedure repeated on another date is kept as a second entry, because the date is part of the
// match.
bool HasOtherProcedure(const Ub92ClaimRecord& claim, const Ub92ClaimRecord& page, size_t i) {
    for (size_t s = 0; s < kOtherProcedureSlots; ++s)
        if (claim.other_proc_code[s] == page.other_proc_code[i] &&
            claim.other_proc_date[s] == page.other_proc_date[i])
            return true;
    return false;
}

// ---- merging
// --------------------------------------------------------------------------------------

void MergePageIntoClaim(const Ub92ClaimRecord& page, Ub92ClaimRecord& claim) {
    // Number of the page counted from 0. The caller raises continued_pages before the call, so the
    // second page arrives with 1 and starts at slot kLinesPerPage. A negative count is read as 0,
    // since the cast would turn it into a huge slot number.
    const size_t p = claim.continued_pages > 0 ? static_cast<size_t>(claim.continued_pages) : 0;

    // The footers of earlier pages ("CONTINUED ON PAGE 2", the CONT marker)
    // are not service lines of the claim.
    for (size_t slot = 0; slot < kServiceLineSlots; ++slot)
        if (IsContinuationLine(claim, slot)) BlankLine(claim, slot);

    // Only the first kLinesPerPage lines of the page are read. A footer among them is copied like
    // any other line and is blanked when the next page is merged.
    for (size_t line = 0; line < kLinesPerPage; ++line) {
        // The claim's slot is left alone for a blank line. On a page beyond the last allowed one
        // this means lines of two pages can stand mixed in the last page's slots.
        if (IsLineBlank(page, line)) continue;
        size_t slot = kLinesPerPage * p + line;
        if (slot >= kServiceLineSlots) {
            claim.too_many_service_lines = 1;
            slot = kLastPageFirstSlot + line;
        }
        // All ten fields are copied, blank ones too, so nothing of an earlier line in this slot
        // survives beside the new one.
        CopyTrimmed(claim.revenue_code[slot], page.revenue_code[line]);
        CopyTrimmed(claim.rev_description[slot], page.rev_description[line]);
        CopyTrimmed(claim.hcpcs_rates[slot], page.hcpcs_rates[line]);
        CopyTrimmed(claim.modifier1[slot], page.modifier1[line]);
        CopyTrimmed(claim.modifier2[slot], page.modifier2[line]);
        CopyTrimmed(claim.service_date[slot], page.service_date[line]);
        CopyTrimmed(claim.service_units[slot], page.service_units[line]);
        CopyTrimmed(claim.total_charges[slot], page.total_charges[line]);
        CopyTrimmed(claim.non_covered_charges[slot], page.non_covered_charges[line]);
        CopyTrimmed(claim.box49[slot], page.box49[line]);
    }

    // The numbers 7, 8, 2, 12, 8 and 5 in these calls are the entries one page contributes to each
    // group. The second page's condition codes therefore go to slots 7 to 13, as far as the group
    // reaches.
    MergeCodeGroup(
        7, kConditionCodeSlots, p, claim.too_many_condition_codes,
        [&](size_t i) { return AnyPartPresent(i, page.condition_code); },
        [&](size_t i) { return HasConditionCode(claim, page, i); },
        [&](size_t i, size_t s) { CopyTrimmed(claim.condition_code[s], page.condition_code[i]); });
    // Code and date are tested and copied as a pair. With 8 per page, entry 3 of the third page
    // goes to slot 19 if the group has one.
    MergeCodeGroup(
        8, kOccurrenceSlots, p, claim.too_many_occurrence_codes,
        [&](size_t i) { return AnyPartPresent(i, page.occurrence_code, page.occurrence_date); },
        [&](size_t i) { return HasOccurrence(claim, page, i); },
        [&](size_t i, size_t s) {
            CopyTrimmed(claim.occurrence_code[s], page.occurrence_code[i]);
            CopyTrimmed(claim.occurrence_date[s], page.occurrence_date[i]);
        });
    // Two spans per page: those of the fourth page belong in slots 6 and 7.
    MergeCodeGroup(
        2, kOccurrenceSpanSlots, p, claim.too_many_occurrence_spans,
        [&](size_t i) {
            return AnyPartPresent(i, page.occurrence_span_code, page.occurrence_span_from,
                                  page.occurrence_span_to);
        },
        [&](size_t i) { return HasOccurrenceSpan(claim, page, i); },
        [&](size_t i, size_t s) {
            CopyTrimmed(claim.occurrence_span_code[s], page.occurrence_span_code[i]);
            CopyTrimmed(claim.occurrence_span_from[s], page.occurrence_span_from[i]);
            CopyTrimmed(claim.occurrence_span_to[s], page.occurrence_span_to[i]);
        });
    // Unlike CountValueCodes, the presence test does not look at what the amount is worth: any
    // amount text that is not blank is merged.
    MergeCodeGroup(
        12, kValueCodeSlots, p, claim.too_many_value_codes,
        [&](size_t i) { return AnyPartPresent(i, page.value_code, page.value_amount); },
        [&](size_t i) { return HasValueCode(claim, page, i); },
        [&](size_t i, size_t s) {
            CopyTrimmed(claim.value_code[s], page.value_code[i]);
            CopyTrimmed(claim.value_amount[s], page.value_amount[i]);
        });
    MergeCodeGroup(
        8, kOtherDiagnosisSlots, p, claim.too_many_other_diagnoses,
        [&](size_t i) { return AnyPartPresent(i, page.other_diag_code); },
        [&](size_t i) { return HasOtherDiagnosis(claim, page, i); },
        [&](size_t i, size_t s) {
            CopyTrimmed(claim.other_diag_code[s], page.other_diag_code[i]);
        });
    // Each group has its own overflow flag, so running out of procedure slots does not stop the
    // other groups or mark them as too full.
    MergeCodeGroup(
        5, kOtherProcedureSlots, p, claim.too_many_other_procedures,
        [&](size_t i) { return AnyPartPresent(i, page.other_proc_code, page.other_proc_date); },
        [&](size_t i) { return HasOtherProcedure(claim, page, i); },
        [&](size_t i, size_t s) {
            CopyTrimmed(claim.other_proc_code[s], page.other_proc_code[i]);
            CopyTrimmed(claim.other_proc_date[s], page.other_proc_date[i]);
        });
}

// ---- comparing headers ------------------------------------------------------------------------

const std::vector<HeaderComparison>& HeaderComparisonOrder() {
    // Built on the first call and kept for the rest of the run, so callers may hold on to the
    // returned reference.
    static const std::vector<HeaderComparison> order = BuildHeaderComparisons();
    return order;
}

// The FieldRefs are passed by value but point into the two records, so assigning through them
// changes the page or the claim. A blank field on one side is filled from the other, so a value
// first given on a later page also reaches the claim.
void ComparePageField(FieldRef pageValue, FieldRef claimValue, std::string_view boxLabel,
                      int& differences, ClaimErrorReporter& reporter,
                      const Ub92ClaimRecord& claim) {
    const bool onPage = !pageValue.IsBlank();
    const bool onClaim = !claimValue.IsBlank();
    if (onClaim && !onPage)
        pageValue.Assign(claimValue.View());
    else if (onPage && !onClaim)
        claimValue.Assign(pageValue.View());
    // The limit is tested after the filling, so fields are still completed once three differences
    // have been reported. A field that was just filled now has equal texts and leaves here as
    // well.
    if (differences >= kMaxReportedDifferences || pageValue.View() == claimValue.View()) return;

    ClaimEditError error;
    error.title = "Data changed";
    error.message = "A continued claim has different data on a later page than was found on an "
                    "earlier page of the same claim. Duplicate data exactly on each page of a "
                    "claim, or leave it blank.";
    error.box = std::string(boxLabel);
    error.number = 9001;
    error.severity = 'X';
    // Both values are known to be present and different at this point, so neither pair of brackets
    // stays empty.
    error.data = "Data on earlier page [" + claimValue.Str() + "], data on later page [" +
                 pageValue.Str() + "]";
    // Only a report the reporter answers with true counts. One answered with false neither uses up
    // the limit of three nor makes the pages differ.
    if (reporter.ReportClaimEditError(error, claim)) ++differences;
}

namespace {

// Where each compared field stands in a record, the same in every record:
// worked out once, so that a page's comparison asks no catalogue entry for
// its field.
struct HeaderPlace {
    // Distance in bytes from the start of the record. It fits any Ub92ClaimRecord, wherever that
    // lies in memory.
    size_t offset = 0;
    size_t width = 0;
    std::string_view label;
};

// Keeps the order of HeaderComparisonOrder, on which it depends which differences are reported
// first.
const std::vector<HeaderPlace>& HeaderPlaces() {
    static const std::vector<HeaderPlace> places = [] {
        // A scratch record made only to measure addresses; its contents do not matter. It is freed
        // when the lambda returns, and no pointer into it is kept.
        const auto layout = std::make_unique<Ub92ClaimRecord>();
        const char* const base = reinterpret_cast<const char*>(layout.get());
        std::vector<HeaderPlace> out;
        for (const HeaderComparison& field : HeaderComparisonOrder()) {
            const FieldRef at = field.field->At(*layout, field.slot);
            // A text stored outside the record would give an offset that means nothing in another
            // record, so the program stops instead of keeping it. The test also demands at least
            // one byte of the record after the width.
            const char* const data = at.View().data();
            // Every compared field is a fixed text of the record itself.
            if (data < base || data + at.Width() >= base + sizeof(Ub92ClaimRecord)) std::abort();
            out.push_back({static_cast<size_t>(data - base), at.Width(), field.label});
        }
        return out;
    }();
    return places;
}

} // namespace

// Neither record is const, because blank header fields are filled in both directions during the
// comparison.
bool ComparePageHeaders(Ub92ClaimRecord& page, Ub92ClaimRecord& claim,
                        ClaimErrorReporter& reporter) {
    int differences = 0;
    char* const pageBase = reinterpret_cast<char*>(&page);
    char* const claimBase = reinterpret_cast<char*>(&claim);
    for (const HeaderPlace& place : HeaderPlaces()) {
        // The page and the claim share one layout, so the same offset and width find the same
        // field in both.
        const FieldRef pageValue(pageBase + place.offset, place.width);
        const FieldRef claimValue(claimBase + place.offset, place.width);
        // Equal texts (the same on both pages, or blank on both) are left
        // as they are and are no difference.
        if (pageValue.View() == claimValue.View()) continue;
        ComparePageField(pageValue, claimValue, place.label, differences, reporter, claim);
    }
    // Counts reported differences, not unequal texts: if the reporter answered false for all of
    // them, the pages still pass as the same claim.
    return differences == 0;
}

// ---- compaction ---------------------------------------------------------------------------------

void CompactClaimLines(Ub92ClaimRecord& r) {
    // Each call compacts one group on its own, with its own used test and slot numbers. All arrays
    // of a group must be in the same call, or a value would be parted from its code.
    CompactGroup(
        kServiceLineSlots, [&](size_t slot) { return IsServiceLineUsed(r, slot); }, r.revenue_code,
        r.rev_description, r.hcpcs_rates, r.modifier1, r.modifier2, r.service_date, r.service_units,
        r.total_charges, r.non_covered_charges, r.box49);
    CompactGroup(
        kConditionCodeSlots, [&](size_t slot) { return AnyPartPresent(slot, r.condition_code); },
        r.condition_code);
    // The upper and lower rows of box 31 are closed up separately, so an upper entry may end in a
    // different slot from the lower one it stood beside.
    CompactGroup(
        kBox31Slots, [&](size_t slot) { return AnyPartPresent(slot, r.box31_upper); },
        r.box31_upper);
    CompactGroup(
        kBox31Slots, [&](size_t slot) { return AnyPartPresent(slot, r.box31_lower); },
        r.box31_lower);
    CompactGroup(
        kOtherDiagnosisSlots, [&](size_t slot) { return AnyPartPresent(slot, r.other_diag_code); },
        r.other_diag_code);
    // A slot with only a date is kept, so the date moves down with its code still blank and does
    // not slip beside another code.
    CompactGroup(
        kOccurrenceSlots,
        [&](size_t slot) { return AnyPartPresent(slot, r.occurrence_code, r.occurrence_date); },
        r.occurrence_code, r.occurrence_date);
    CompactGroup(
        kOccurrenceSpanSlots,
        [&](size_t slot) {
            return AnyPartPresent(slot, r.occurrence_span_code, r.occurrence_span_from,
                                  r.occurrence_span_to);
        },
        r.occurrence_span_code, r.occurrence_span_from, r.occurrence_span_to);
    // A code or an amount alone keeps the slot, even an amount of zero that CountValueCodes passes
    // over.
    CompactGroup(
        kValueCodeSlots,
        [&](size_t slot) { return AnyPartPresent(slot, r.value_code, r.value_amount); },
        r.value_code, r.value_amount);
    CompactGroup(
        kOtherProcedureSlots,
        [&](size_t slot) { return AnyPartPresent(slot, r.other_proc_code, r.other_proc_date); },
        r.other_proc_code, r.other_proc_date);
}

// The descriptions are cleared before compacting, so the used test sees the lines as they will
// remain, without their descriptions.
void ClearDescriptionsAndCompact(Ub92ClaimRecord& record) {
    // Clearing a description zero-fills all of it, terminator included: the
    // descriptions lie side by side, so one memset clears them all.
    static_assert(sizeof(record.rev_description) ==
                  kServiceLineSlots *
                      (std::remove_reference_t<decltype(record.rev_description[0])>::kWidth + 1));
    std::memset(record.rev_description[0].text, 0, sizeof(record.rev_description));
    CompactClaimLines(record);
}

// ---- limits -------------------------------------------------------------------------------------

bool CheckClaimLimits(const Ub92ClaimRecord& record, int maxServiceLines, int maxConditionCodes,
                      int maxOccurrenceCodes, int maxOccurrenceSpans, int maxValueCodes,
                      int maxOtherDiagnoses, int maxOtherProcedures, ClaimErrorReporter& reporter) {
    // One error object serves all reports. Title and severity stay the same; the other fields are
    // set before each report.
    ClaimEditError error;
    error.title = "Continued claim error";
    error.severity = 'X';

    // continued_pages counts the pages after the first, so 4 means a fifth page, and the message
    // adds 1 to show 5.
    if (record.continued_pages >= kMaxPages) {
        error.number = 9009;
        error.box = "42-48";
        error.message = platform::text::Format(
            "The program only allows %lld pages on a continued claim, this claim has %lld. "
            "Ignoring the rest of its pages.",
            static_cast<long long>(kMaxPages), static_cast<long long>(record.continued_pages) + 1);
        // Too many pages ends the check here, and the group limits are not looked at. The claim
        // passes if the reporter does not count the report as an error.
        return !reporter.ReportClaimEditError(error, record);
    }

    struct Group {
        int number;
        const char* box;
        const char* message;
        // Format text with two %lld places: the limit first, then the count. Both are widened to
        // long long to match.
        const char* data;
        int limit;
        int count;
        // Set by the merge when an entry or line found no slot. The count sees only what is in the
        // record, so without this flag a claim that lost entries could seem to be within the
        // limit.
        int32_t overflow;
    };
    // All seven counts are taken while this table is built, before the first report.
    const Group groups[] = {
        {9002, "42", "Too many service lines for this insurance company",
         "This insurance company only allows %lld service lines, this claim has %lld",
         maxServiceLines, CountServiceLines(record), record.too_many_service_lines},
        {9003, "24-30", "Too many condition codes for this insurance company",
         "This insurance company only allows %lld condition codes, this claim has %lld",
         maxConditionCodes, CountConditionCodes(record), record.too_many_condition_codes},
        {9004, "32-35", "Too many occurrence codes for this insurance company",
         "This insurance company only allows %lld occurrence codes, this claim has %lld",
         maxOccurrenceCodes, CountOccurrenceCodes(record), record.too_many_occurrence_codes},
        {9005, "36", "Too many occurrence span codes for this insurance company",
         "This insurance company only allows %lld occurrence span codes, this claim has %lld",
         maxOccurrenceSpans, CountOccurrenceSpans(record), record.too_many_occurrence_spans},
        {9006, "39-41", "Too many value codes for this insurance company",
         "This insurance company only allows %lld value codes, this claim has %lld", maxValueCodes,
         CountValueCodes(record), record.too_many_value_codes},
        {9007, "68-75", "Too many other diagnosis codes for this insurance company",
         "This insurance company only allows %lld other diagnosis codes, this claim has %lld",
         maxOtherDiagnoses, CountOtherDiagnoses(record), record.too_many_other_diagnoses},
        {9008, "81", "Too many other procedure codes for this insurance company",
         "This insurance company only allows %lld other procedure codes, this claim has %lld",
         maxOtherProcedures, CountOtherProcedures(record), record.too_many_other_procedures},
    };

    // Any exceeded limit whose report counted as an error refuses the claim,
    // whatever the warnings file does with the limits reported after it.
    bool refused = false;
    for (const Group& group : groups) {
        // A count equal to the limit passes: with a limit of 22, 22 lines are accepted and 23 are
        // reported. An overflow is reported whatever the count says.
        if (group.overflow == 0 && group.count <= group.limit) continue;
        error.number = group.number;
        error.box = group.box;
        error.message = group.message;
        error.data = platform::text::Format(group.data, static_cast<long long>(group.limit),
                                            static_cast<long long>(group.count));
        // The loop goes on after a refusal, so the user sees all exceeded limits of the claim at
        // once.
        if (reporter.ReportClaimEditError(error, record)) refused = true;
    }
    return !refused;
}

// ---- the pending continued claim ----------------------------------------------------------------

std::unique_ptr<Ub92ClaimRecord> ContinuedClaimMerger::AllocateCopy(const Ub92ClaimRecord& record) {
    // Gives null when there is no memory for the record. The nothrow form covers that allocation
    // alone; an exception from the copying itself still reaches the caller.
    return std::unique_ptr<Ub92ClaimRecord>(new (std::nothrow) Ub92ClaimRecord(record));
}

// Reuses the record of the last finished claim when there is one, and allocates only when spare_
// is empty. The old contents are overwritten whole.
std::unique_ptr<Ub92ClaimRecord>
ContinuedClaimMerger::CopyForPending(const Ub92ClaimRecord& record) {
    if (!spare_) return AllocateCopy(record);
    *spare_ = record;
    // The move is needed because a member is not moved on return by itself. It leaves spare_
    // empty, so the record has one owner.
    return std::move(spare_);
}

// Closes the open claim: pending_ becomes null, which later calls read as no claim in progress,
// and its memory waits in spare_. Anything still needed from the claim must be copied out before
// this.
void ContinuedClaimMerger::EndPending() {
    if (pending_) spare_ = std::move(pending_);
}

// The record goes in as a single page. It comes out as the joined claim when this page ends or
// closes one, and otherwise still as that page. pending_ alone carries the state from call to
// call.
void ContinuedClaimMerger::MergeContinuedPage(ProgressDisplay* dialog, Ub92ClaimRecord& record,
                                              int& pagesOut, int claimNumber, int& firstPageOut) {
    record.closed_on_difference = 0;
    firstPageOut = 0;
    // Must run before the page is copied or merged, because it may write the CONT marker that
    // belongs to the page.
    const bool continues = ClaimContinuesOnNextPage(record);

    if (!pending_) {
        pagesOut = 1;
        // Given to the first page only. The copy in pending_ carries it along, so the joined claim
        // has the number of its first page.
        record.claim_number = claimNumber;
        if (!continues) return;
        firstPageOut = 1;
        pending_.reset();
        try {
            // Lack of memory can show itself in two ways, as a null result or as bad_alloc thrown
            // while copying. Both end with pending_ null and are handled together below.
            pending_ = CopyForPending(record);
        } catch (const std::bad_alloc&) {
            pending_.reset();
        }
        // With pending_ still null, the next call will treat its page as a first page again.
        if (!pending_) {
            // The page goes on as a claim of its own.
            std::string text = ReportOutOfMemory("ub92_form copy for continued claim");
            if (dialog != nullptr)
                dialog->SetStatusLine(text);
            else
                ShellPrompter().Error(text);
        }
        return;
    }

    // Must be raised before the merge, which derives the slots from it. With the old value, the
    // second page would be laid over the lines of the first.
    pending_->continued_pages += 1;
    record.continued_pages = pending_->continued_pages;
    pagesOut = 1;
    // The lines are merged before the headers are compared, so a claim closed on a difference
    // already contains the lines of the differing page.
    MergePageIntoClaim(record, *pending_);
    const bool same = ComparePageHeaders(record, *pending_, reporter_);
    if (!same) {
        // The copy has to come before EndPending, which empties pending_. The claim closes here
        // even if the page says it goes on, and the next page then starts a new one.
        record = *pending_;
        // Set after the copy, which would otherwise overwrite it with the 0 that pending_ took
        // over from its first page.
        record.closed_on_difference = 1;
        EndPending();
        return;
    }
    // The claim stays open. The record is still the single page, apart from its page count and the
    // header fields filled in from the claim.
    if (continues) return;
    record = *pending_;
    EndPending();
}

// Hands over a claim whose last page has not come, for example when the input ends. The record is
// left untouched when nothing is open, and a second call in a row returns false.
bool ContinuedClaimMerger::TakePending(Ub92ClaimRecord& record) {
    if (!pending_) return false;
    record = *pending_;
    EndPending();
    return true;
}

} // namespace corvix
