// Continued claims of print-image input: a claim printed over several form
// pages is gathered page by page into one record. This holds the page tests
// (continuation lines, whether a page continues), the merge of a page's lines
// and codes into the gathered claim, the comparison of its header fields, the
// counts and the compaction of the repeated groups, and the check of a
// carrier's limits on lines and codes.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "claims/input/claim_error_reporter.h"
#include "claims/record/ub92_claim_record.h"

namespace corvix {

class ProgressDisplay;
struct Ub92FieldInfo;

// ---- page tests -------------------------------------------------------------------------

// True when service line `slot` belongs to the footer of a form page that
// announces the next page: its description holds both "CONTINUED" and
// "PAGE", or its revenue code or one of its charges is a continuation text.
bool IsContinuationLine(const Ub92ClaimRecord& record, size_t slot);
// True when the page just read continues on the next page: it has a
// continuation line, or it has no total line either, in which case "CONT" is
// stored as the revenue code of the last slot.
bool ClaimContinuesOnNextPage(Ub92ClaimRecord& record);

// ---- counts of used slots ----------------------------------------------------------------

// A service line counts when any field but its description is not blank.
// Most slots are empty: a part whose first byte ends its text is blank, so
// the first bytes of all the parts together tell in one test, here where the
// callers' loops over the slots see it; only a slot with a part that starts
// with a byte is looked at further.
bool ServiceLinePartPresent(const Ub92ClaimRecord& record, size_t slot);
inline bool IsServiceLineUsed(const Ub92ClaimRecord& r, size_t slot) {
    if ((r.revenue_code[slot].text[0] | r.hcpcs_rates[slot].text[0] | r.modifier1[slot].text[0] |
         r.modifier2[slot].text[0] | r.service_date[slot].text[0] | r.service_units[slot].text[0] |
         r.total_charges[slot].text[0] | r.non_covered_charges[slot].text[0] |
         r.box49[slot].text[0]) == '\0')
        return false;
    return ServiceLinePartPresent(r, slot);
}
int CountServiceLines(const Ub92ClaimRecord& record);
int CountConditionCodes(const Ub92ClaimRecord& record);
int CountOccurrenceCodes(const Ub92ClaimRecord& record);
int CountOccurrenceSpans(const Ub92ClaimRecord& record);
int CountValueCodes(const Ub92ClaimRecord& record);
int CountOtherDiagnoses(const Ub92ClaimRecord& record);
int CountOtherProcedures(const Ub92ClaimRecord& record);

// ---- duplicate tests of the merge: entry i of the page's group already
// stands in the claim's group (whole texts, every part) ----------------------------------

bool HasConditionCode(const Ub92ClaimRecord& claim, const Ub92ClaimRecord& page, size_t i);
bool HasOccurrence(const Ub92ClaimRecord& claim, const Ub92ClaimRecord& page, size_t i);
bool HasOccurrenceSpan(const Ub92ClaimRecord& claim, const Ub92ClaimRecord& page, size_t i);
bool HasValueCode(const Ub92ClaimRecord& claim, const Ub92ClaimRecord& page, size_t i);
bool HasOtherDiagnosis(const Ub92ClaimRecord& claim, const Ub92ClaimRecord& page, size_t i);
bool HasOtherProcedure(const Ub92ClaimRecord& claim, const Ub92ClaimRecord& page, size_t i);

// ---- merging and comparing pages -------------------------------------------------------------

// Appends the page's lines and codes to the gathered claim, page number
// `claim.continued_pages` (1 for the second page). Slots are absolute: line n
// goes to 23p + n, code entry i to k·p + i; a duplicate code leaves its slot
// empty until compaction.
void MergePageIntoClaim(const Ub92ClaimRecord& page, Ub92ClaimRecord& claim);

// Aligns the later page's header fields with the claim's (a value present on
// one side only is copied to the other) and reports up to three that differ
// as "Data changed" errors on the claim. True when no difference counted.
bool ComparePageHeaders(Ub92ClaimRecord& page, Ub92ClaimRecord& claim,
                        ClaimErrorReporter& reporter);
// One comparison of the header check: a field of the catalogue, its slot
// and the box label its difference is reported under.
struct HeaderComparison {
    const Ub92FieldInfo* field;
    size_t slot;
    std::string_view label;
};
// The comparisons in the order they are made.
const std::vector<HeaderComparison>& HeaderComparisonOrder();
// One field of the comparison: aligns the two values and, while fewer than
// three differences were counted, reports unequal ones (counting those the
// reporter writes as errors).
void ComparePageField(FieldRef pageValue, FieldRef claimValue, std::string_view boxLabel,
                      int& differences, ClaimErrorReporter& reporter, const Ub92ClaimRecord& claim);

// ---- compaction and limits -------------------------------------------------------------------

// Closes the gaps in every repeated group: used slots keep their order and
// move down, the freed slots at the end are blanked. A description moves with
// its line.
void CompactClaimLines(Ub92ClaimRecord& record);
// Blanks all 92 descriptions, then compacts.
void ClearDescriptionsAndCompact(Ub92ClaimRecord& record);

// Reports every exceeded limit as a "Continued claim error"; true when the
// claim may be written, which is when no report counted as an error.
bool CheckClaimLimits(const Ub92ClaimRecord& record, int maxServiceLines, int maxConditionCodes,
                      int maxOccurrenceCodes, int maxOccurrenceSpans, int maxValueCodes,
                      int maxOtherDiagnoses, int maxOtherProcedures, ClaimErrorReporter& reporter);

// ---- the pending continued claim ---------------------------------------------------------------

// The run's continued-claim state: at most one claim being gathered, held as
// a copy of the record of its own. The run keeps one for the whole run and
// clears it at the start of every input file.
class ContinuedClaimMerger {
public:
    explicit ContinuedClaimMerger(ClaimErrorReporter& reporter) : reporter_(reporter) {}
    virtual ~ContinuedClaimMerger() = default;
    ContinuedClaimMerger(const ContinuedClaimMerger&) = delete;
    ContinuedClaimMerger& operator=(const ContinuedClaimMerger&) = delete;

    // The per-page step, after a print-image page was read into `record`.
    // `pagesOut` is the number of pages this call accounts for and
    // `firstPageOut` is 1 when the page opens a continued claim. On return
    // the run processes `record` unless a claim is pending. An out-of-memory
    // notice goes to the dialog's status line, or to a box when `dialog` is
    // null.
    void MergeContinuedPage(ProgressDisplay* dialog, Ub92ClaimRecord& record, int& pagesOut,
                            int claimNumber, int& firstPageOut);

    bool IsPending() const { return pending_ != nullptr; }
    // At the end of an input file: gives the pending claim to `record` and
    // ends it. False when none was pending.
    bool TakePending(Ub92ClaimRecord& record);
    // Drops any pending claim (the start of an input file).
    void Clear() { EndPending(); }
    const Ub92ClaimRecord* Pending() const { return pending_.get(); }

protected:
    // The pending copy of the record; null when the memory cannot be had.
    virtual std::unique_ptr<Ub92ClaimRecord> AllocateCopy(const Ub92ClaimRecord& record);

private:
    // The pending copy: made in the record a finished claim left, else
    // allocated.
    std::unique_ptr<Ub92ClaimRecord> CopyForPending(const Ub92ClaimRecord& record);
    // Ends the pending claim; its record is kept for the next one.
    void EndPending();

    ClaimErrorReporter& reporter_;
    std::unique_ptr<Ub92ClaimRecord> pending_;
    // A claim record is tens of kilobytes: the one a finished claim was
    // gathered in is kept for the next continued claim instead of being
    // freed and allocated again.
    std::unique_ptr<Ub92ClaimRecord> spare_;
};

} // namespace corvix
