// Restriction evaluation and edit error reporting: for every claim the run
// has read, the engine walks the restriction table in order, decides from
// the claim's carriers whether each restriction applies as required,
// optional or special, evaluates its condition and validation expressions
// and reports every failure as an edit error or warning of the claim, unless
// the carrier's warnings file drops it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "claims/edits/edit_restrictions.h"
#include "claims/input/claim_error_reporter.h"
#include "claims/record/ub92_claim_record.h"
#include "claims/shell/date_texts.h"

namespace corvix {

class CAddressParser;
class CExtraPayerNamesList;
class CInsOpt;
class CInsuranceFile;
class CInsuranceTable;
class CWarningsData;
struct ClaimRun;

// A report held back while a validation expression with "||" is evaluated.
struct HeldEditReport {
    int number = 0;
    int kind = 0;
    std::string message;
    std::string box;
    EditClaimFields claim;
    std::string data;
};

// The engine's state across the claims of one run; the run's ClaimRun
// holds it.
struct EditEngineState {
    // 1 when the last report was an error or fatal error.
    int errorReported = 0;
    // Once-per-input-file flags: the practice-name warning of the run and
    // error 4510 of the blank edit.
    int practiceNameWarned = 0;
    int blank4510Reported = 0;
    // Counts the insured-id redirection reports of an input file.
    int redirectionCount = 0;
    // The run's tables for the payor condition.
    CInsuranceTable* insuranceTable = nullptr;
    const CExtraPayerNamesList* extraPayerNames = nullptr;
    const CInsOpt* insuranceOptions = nullptr;
    // The provider handling text of the run's provider block: empty (all
    // zero) unless the run's provider data sets it; "UNM_PIN" at its start
    // turns on the special handling condition.
    std::string providerHandling;
    // The carrier warnings of the input file; null drops nothing.
    const CWarningsData* warnings = nullptr;
    // The run's address parser, whose PO box phrases the PO box check
    // looks for; null recognises none.
    const CAddressParser* addressParser = nullptr;
    // The carrier file of the evaluation under way.
    CInsuranceFile* insuranceFile = nullptr;
    // While a validation expression with "||" runs, error reports are held
    // here and written only when the whole expression fails.
    bool holdReports = false;
    std::vector<HeldEditReport> held;
    // While the restrictions of a claim are walked: the values of the
    // conditions that hold for the whole claim, each worked out at its first
    // use (-1 until then).
    bool claimConditionsLive = false;
    std::array<int8_t, kClaimConditionCount> claimConditions{};
    // The same for the per-line conditions, by service line.
    std::array<int8_t, kServiceLineSlots> serviceLineConditions{};
    // The dates the walks validated, by their text and the day they were
    // validated against (a two-digit year is expanded by today): a date
    // validates the same for every claim of that day. Kept for the run,
    // read only while a claim is walked; a text longer than a slot's is
    // validated each time.
    struct KnownDate {
        static constexpr size_t kWidth = 16;
        bool used = false;
        uint8_t size = 0;
        std::array<char, kWidth> text{};
        int today = 0;
        int result = 0;
        DateParts parts;
    };
    std::array<KnownDate, 64> knownDates{};
    // Today's day count for the walk under way, taken at its first date.
    bool walkTodayKnown = false;
    int walkToday = 0;
    // The walks so far (one per claim) and, for each group of optional
    // steps over the same fields (see RestrictionStep::blankGroup), which
    // of its fields were filled in the walk that last looked.
    uint32_t walkNumber = 0;
    struct FilledFields {
        uint32_t walk = 0;
        uint64_t mask = 0;
    };
    std::vector<FilledFields> blankRuns;
    // The claim's fields its edit messages show, made at the first message
    // of the walk: no edit writes them.
    bool claimFieldsKnown = false;
    EditClaimFields claimFields;
    // Today's date (the run clock's MMDDYY) as the date checks read it,
    // validated at its first use in the walk (-1 until then).
    int todayResult = -1;
    DateParts today;
    // The run clock's MMDDYYYY as the after-today messages show it, read
    // at the walk's first such message (the run clock is not read again for
    // each of a claim's date boxes).
    bool todayTextKnown = false;
    std::string todayText;
    // The texts of the edit message under way and of an after-today
    // message's data, kept from one message to the next so that making one
    // allocates nothing.
    std::string messageText;
    std::string afterTodayText;
    // The edit messages asked for (ReportEditError calls, whether or not
    // anything was written) and the edit log lines written while claims are
    // evaluated, over the run: an evaluation that moved either must be
    // asked again for an alike restriction, not taken from it.
    uint64_t reportCalls = 0;
    uint64_t logLines = 0;
    // While the restrictions of a claim are walked: by group of alike
    // restrictions (see RestrictionStep::shareGroup), the answer of their
    // condition list (-1 until known) and whether their validation list is
    // known to pass without a message (1; -1 until then).
    std::vector<int8_t> sharedConditions;
    std::vector<int8_t> sharedValidations;
    // By group, 1 once a step of the group can do nothing more in this walk:
    // its condition list is known false, or known true with its validation
    // list known to pass without a message on the field filled (the group's
    // one field, whose blankness holds for the walk). The walk passes over
    // the group's later steps without looking at them.
    std::vector<uint8_t> settledGroups;
    // The service lines the claim under the walk uses: every line from this
    // one on is empty.
    size_t linesInUse = kServiceLineSlots;
};

// Per input file: clears the once-per-file flags and the redirection
// counter, empties the input's brief error file and creates its empty .gce
// edit report.
void ResetEditReports(ClaimRun& run);
// Per input file, before its first claim: the tables the payor condition
// looks payers up in, and the provider handling text of the run's provider
// block.
void SetEditRunContext(ClaimRun& run, CInsuranceTable* insuranceTable,
                       const CExtraPayerNamesList* extraPayerNames,
                       const CInsOpt* insuranceOptions = nullptr,
                       std::string_view providerHandling = {});
// Per input file: the carrier warnings that may drop findings.
void SetEditWarnings(ClaimRun& run, const CWarningsData* warnings);

// Evaluates the whole table against the claim going to the carrier file,
// which becomes the run's current claim: 1 when it passes, 0 when at least
// one error was reported.
int EvaluateClaimRestrictions(Ub92ClaimRecord& record, CInsuranceFile* carrierFile, ClaimRun& run);
// The two term-list walks over the run's current claim.
int EvaluateConditions(ClaimRun& run, const EditRestriction& restriction);
int EvaluateValidations(ClaimRun& run, const EditRestriction& restriction);

// The restriction's outcome for one (carrier class, state key) pair.
void CarrierColumnOutcome(int carrierClass, int stateKey, const EditRestriction& restriction,
                          int& required, int& optional, int& special);
void CarrierColumnOutcome(const RestrictionTable& table, int carrierClass, int stateKey,
                          size_t restrictionIndex, int& required, int& optional, int& special);
// The mask bit of the pair: 0 or 1. The bit number is -1 for BCBS and HMO
// outside NM and TX, which have no column.
int CarrierColumnBitNumber(int carrierClass, int stateKey);
int CarrierColumnBit(int carrierClass, int stateKey, uint32_t mask);
// The pair's column bit as a mask: 0 for BCBS and HMO outside NM and TX.
uint32_t CarrierColumnMask(int carrierClass, int stateKey);

// How a restriction applies to a claim whose two carriers (the primary
// payer's and the carrier file's) have the column bits `carriers` (the OR of
// their CarrierColumnMask): required when either carrier's column says so,
// optional only when not required, special when either says so.
struct RestrictionCarrierOutcome {
    bool required = false;
    bool optional = false;
    bool special = false;
};
// Inline: it runs for every restriction of every claim, and a call that
// packs the three flags into a returned word costs more than the tests.
// `masks` is a restriction or its walk entry.
template <typename Masks>
inline RestrictionCarrierOutcome CarrierOutcome(const Masks& masks, uint32_t carriers) {
    RestrictionCarrierOutcome outcome;
    outcome.required = (masks.requiredMask & carriers) != 0;
    outcome.optional = !outcome.required && (masks.optionalMask & carriers) != 0;
    outcome.special = (masks.specialMask & carriers) != 0;
    return outcome;
}

// Composes and reports one edit message on the claim; 1 when an error or a
// fatal error was reported.
int ReportEditError(ClaimRun& run, std::string_view kind, std::string_view description,
                    std::string_view box, int line, int number, std::string_view explanation,
                    std::string_view detail, char severity, std::string_view data,
                    const Ub92ClaimRecord* claim);
// The standard report of a failing restriction: number 0 "Missing", 1 "Data
// changed", any other "Invalid".
int ReportRestrictionError(ClaimRun& run, const EditRestriction& restriction, std::string_view box,
                           int number, std::string_view detail, std::string_view data);
// The same with the caller's explanation and severity.
int ReportRestrictionErrorText(ClaimRun& run, const EditRestriction& restriction,
                               std::string_view box, int number, std::string_view explanation,
                               std::string_view detail, char severity, std::string_view data);

// The claim error writer of the run's own claim checks (page headers, limits)
// over ReportEditError.
class EditErrorReporter final : public ClaimErrorReporter {
public:
    explicit EditErrorReporter(ClaimRun& run) : run_(run) {}
    bool ReportClaimEditError(const ClaimEditError& error, const Ub92ClaimRecord& record) override;

private:
    ClaimRun& run_;
};

} // namespace corvix
