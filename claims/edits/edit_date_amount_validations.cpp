/*
 * Evaluates the comparison rules that edit restrictions name as gcev_ functions: amounts, plain
 * values, dates, and the arithmetic between service lines. A rule takes its field from run.claim
 * through the restriction, and its other operand from the term's box argument or constant. It
 * returns 1 when it passes or has nothing to judge; on failure it sends one message, or one for
 * each failing occurrence slot, and returns 0. The amount and value rules are thin wrappers over
 * CompareMonetary and CompareValues, which share Relation. Date rules go through
 * ValidateClaimDate, which keeps results in run.edit, and the per-walk parts of that state rely on
 * EvaluateClaimRestrictions resetting them when a claim starts.
 */
#include "edit_date_amount_validations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "claims/edits/claim_run.h"
#include "claims/edits/edit_evaluation.h"
#include "claims/edits/ub_box_map.h"
#include "claims/shell/date_texts.h"
#include "claims/shell/field_normalizers.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/text_helpers.h"
#include "edit_log.h"
#include "edit_matching.h"
#include "edit_text.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

constexpr char kMonetaryFormatText[] =
    "Must be in monetary format (not negative, decimal point is optional, spaces allowed only "
    "where a decimal point would be).";

// RelationWords uses the numeric value as an index into its word table, so a relation added or
// moved here must be added or moved there too, and given a case in Holds.
enum class Relation { Equal, NotEqual, LessOrEqual, Less, GreaterOrEqual, Greater };

// The words the messages use for a relation; a negated term puts "not "
// before them.
std::string RelationWords(Relation relation, const RestrictionTerm& term) {
    static constexpr std::string_view kWords[] = {
        "equal to",
        "not equal to",
        "less than or equal to",
        "less than",
        "greater than or equal to",
        "greater than",
    };
    std::string out = term.negate ? "not " : "";
    out += kWords[static_cast<int>(relation)];
    return out;
}

// Whether the relation holds for an order of -1, 0 or 1 (field against the
// other value).
bool Holds(Relation relation, int order) {
    // For amounts of 5 and 7 the order is -1, so LessOrEqual, Less and NotEqual hold and the other
    // three do not.
    switch (relation) {
    case Relation::Equal:
        return order == 0;
    case Relation::NotEqual:
        return order != 0;
    case Relation::LessOrEqual:
        return order <= 0;
    case Relation::Less:
        return order < 0;
    case Relation::GreaterOrEqual:
        return order >= 0;
    case Relation::Greater:
        return order > 0;
    }
    // Reached only by a value that is not one of the enumerators.
    return false;
}

std::string_view FieldOf(const EditRestriction& restriction, const Ub92ClaimRecord& claim) {
    return restriction.FieldView(claim);
}

// The other value of a comparison: the term's box argument, else the low
// text of its first argument.
std::string_view OtherValue(const RestrictionTerm& term, const Ub92ClaimRecord& claim) {
    // A box argument wins over constants. Without one, only the first listed value counts and any
    // further ones are ignored; with neither, the other value is the empty text.
    if (!term.boxArgument.IsNull()) return term.boxArgument.View(claim);
    if (term.values.empty()) return {};
    return term.values.front().low;
}

// In a validation list the caller ignores a check's return value and reads state.errorReported,
// which this call sets through ReportEditError. A 'W' severity or a suppressed code leaves it 0,
// so the term then counts as passed although the check returned 0. The two views need to last only
// for the call, because a held report copies its texts; callers may therefore pass temporaries.
void ReportFailure(ClaimRun& run, const EditRestriction& restriction, std::string_view detail,
                   std::string_view data) {
    ReportRestrictionError(run, restriction, restriction.displayName, restriction.errorNumber,
                           detail, data);
}

// "From claim:[field] must be <relation> [other]".
std::string MustBeText(std::string_view field, const std::string& relation,
                       std::string_view other) {
    // The views are copied into strings because %s needs a terminating NUL, which a view into a
    // claim field need not have.
    return FormatText("From claim:[%s] must be %s [%s]", std::string(field).c_str(),
                      relation.c_str(), std::string(other).c_str());
}

// The value of a decimal text as the standard conversion reads it (leading
// blanks, a sign, digits and one point; 0 when there is no number).
double DecimalValue(std::string_view text) {
    return platform::text::AtofPrefix(text);
}

// Compares two amounts as doubles parsed from normalized copies, while the format test looks at
// the texts as they stand on the claim. The failure message shows the field unchanged but the
// other value normalized.
int CompareMonetary(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term,
                    Relation relation) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    const std::string_view field = FieldOf(restriction, *claim);
    const std::string_view other = OtherValue(term, *claim);
    std::string normalField(field);
    std::string normalOther(other);
    NormalizeAmountText(normalField);
    NormalizeAmountText(normalOther);
    // Stays false when either text is not an amount, whatever the relation. A plain term then
    // fails, which is how a badly formatted field is reported here, and a negated term passes.
    bool test = false;
    if (IsMonetaryText(field) && IsMonetaryText(other)) {
        const double a = DecimalValue(normalField);
        const double b = DecimalValue(normalOther);
        test = Holds(relation, a < b ? -1 : (a > b ? 1 : 0));
    }
    // The check passes when exactly one of the test and the negation is true: a test that holds
    // fails a negated term, and one that does not hold fails a plain term.
    if (test != term.negate) return 1;
    // Any other value that reads as zero, an empty one included, is shown as 0.00 so that the
    // message never has empty brackets for it.
    const std::string shown = DecimalValue(normalOther) == 0 ? std::string("0.00") : normalOther;
    // The general format sentence is added only when the restriction brings no invalidText of its
    // own; otherwise the message would explain the error twice.
    ReportFailure(run, restriction, IsBlank(restriction.invalidText) ? kMonetaryFormatText : "",
                  MustBeText(field, RelationWords(relation, term), shown));
    return 0;
}

// Works like CompareMonetary, but on whole numbers or plain texts, and without a format sentence
// in the message.
int CompareValues(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term,
                  Relation relation) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    const std::string_view field = FieldOf(restriction, *claim);
    const std::string_view other = OtherValue(term, *claim);
    // This default survives only for the four order relations when a side is not all digits. A
    // plain term then passes, while a negated one fails and reports.
    bool test = true; // the order relations of two texts hold
    // Digits compare by value, so "9" is less than "10", which a comparison character by character
    // would deny.
    if (IsAllDigits(field) && IsAllDigits(other))
        test = Holds(relation, CompareWholeNumbers(field, other));
    else if (relation == Relation::Equal)
        test = EqualsIgnoringCase(field, other);
    else if (relation == Relation::NotEqual)
        test = !EqualsIgnoringCase(field, other);
    if (test != term.negate) return 1;
    ReportFailure(run, restriction, "", MustBeText(field, RelationWords(relation, term), other));
    return 0;
}

// A date field holding "000000..." stands for no date.
bool IsZeroDate(std::string_view text) {
    // Looks at the first six characters only, so both a six-digit and an eight-digit date of zeros
    // match.
    return text.starts_with("000000");
}

// The date of the term's box argument; no box argument is a blank date.
std::string_view OtherDate(const RestrictionTerm& term, const Ub92ClaimRecord& claim) {
    return term.boxArgument.View(claim);
}

// date_ge (the other date must not lie after the field) and date_le (it
// must not lie before it).
int CompareDates(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term,
                 bool otherMayNotBeLater) {
    // Shared body of gcev_date_ge and gcev_date_le. The term's negation is not consulted, and
    // constants in the term are not used: the other side can only be a box.
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    const std::string_view field = FieldOf(restriction, *claim);
    const std::string_view other = OtherDate(term, *claim);
    // A comparison needs two dates, so a missing one on either side passes; whether the field must
    // be filled is decided by the restriction's required mask in the walk.
    if (IsBlank(field) || IsBlank(other) || IsZeroDate(field)) return 1;
    DateParts fieldDate;
    DateParts otherDate;
    // An invalid date in the restriction's own field is a failure here, reported with the raw text
    // alone. An invalid other date, tested next, passes without a message.
    if (ValidateClaimDate(run, field, &fieldDate) != 0) {
        ReportFailure(run, restriction, "", field);
        return 0;
    }
    if (ValidateClaimDate(run, other, &otherDate) != 0) return 1;
    // The other date's distance after the field.
    const int units = DateUnits(fieldDate, otherDate);
    // With a field of 1 February and another date of 31 January of the same year, units is -31 +
    // 30 = -1: date_ge passes and date_le fails. Equal dates give 0 and pass both.
    if (otherMayNotBeLater ? units <= 0 : units >= 0) return 1;
    ReportFailure(run, restriction, "",
                  FormatText(otherMayNotBeLater ? "Box %s [%s] is prior to Box %s [%s]"
                                                : "Box %s [%s] is after Box %s [%s]",
                             restriction.displayName.c_str(), std::string(field).c_str(),
                             term.boxArgumentName.c_str(), std::string(other).c_str()));
    return 0;
}

// The revenue codes whose lines are charges the total line adds up.
bool IsChargeLineCode(int32_t code) {
    // The ranges have gaps: 2108 and 3106 to 3108 are not counted although 2109 and 3109 are. Code
    // 1 must stay outside, since gcev_eq_sum_charges takes it as the claim's own total.
    return (code >= 100 && code <= 1005) || (code >= 2100 && code <= 2107) || code == 2109 ||
           (code >= 3100 && code <= 3105) || code == 3109;
}

const BoxField& TotalChargesBox() {
    // Looked up at the first call and kept for the life of the process, so the rate check does not
    // repeat the search for each service line.
    static const BoxField box = FindUbBoxField("47", "");
    return box;
}

} // namespace

// Keeps results in a table with one entry per slot, chosen by a hash of the text. The table is not
// cleared between claims, so a date repeated on later claims is answered without validating it
// again.
int ValidateClaimDate(ClaimRun& run, std::string_view text, DateParts* parts) {
    EditEngineState& state = run.edit;
    using KnownDate = EditEngineState::KnownDate;
    // Outside a walk the remembered day is not maintained, and a text wider than an entry cannot
    // be stored, so both cases validate directly.
    if (!state.claimConditionsLive || text.size() > KnownDate::kWidth)
        return ValidateDate(text, parts);
    // EvaluateClaimRestrictions clears this flag for each claim, so the clock is asked at most
    // once per walk and the day cannot change halfway through a claim.
    if (!state.walkTodayKnown) {
        state.walkToday = TodayDayNumber();
        state.walkTodayKnown = true;
    }
    // The 32-bit FNV-1a hash. It only picks the slot; whether the entry fits is decided by
    // comparing the text itself.
    uint32_t hash = 2166136261u;
    for (char c : text)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    KnownDate& known = state.knownDates[hash % state.knownDates.size()];
    // The day is part of the match, so after midnight entries of the day before no longer count
    // and are validated afresh.
    if (known.used && known.today == state.walkToday && known.size == text.size() &&
        std::string_view(known.text.data(), known.size) == text) {
        if (parts) *parts = known.parts;
        return known.result;
    }
    // Read into a local even when the caller wants no parts, because a later call that finds this
    // entry may ask for them.
    DateParts read;
    const int result = ValidateDate(text, &read);
    if (parts) *parts = read;
    // Overwrites whatever text held the slot. Two texts sharing a slot cost repeated validation
    // but never give each other's answer.
    known.used = true;
    known.size = static_cast<uint8_t>(text.size());
    std::copy(text.begin(), text.end(), known.text.begin());
    known.today = state.walkToday;
    known.result = result;
    known.parts = read;
    return result;
}

int ValidateToday(ClaimRun& run, DateParts& parts) {
    EditEngineState& state = run.edit;
    // A walk starts with todayResult at -1, meaning not asked yet. A stored result of 0 or more is
    // returned with its parts, so a failed validation of today's date is remembered as well.
    if (state.claimConditionsLive && state.todayResult >= 0) {
        parts = state.today;
        return state.todayResult;
    }
    const int result = ValidateClaimDate(run, CurrentRunClock().DateMmddyy, &parts);
    if (state.claimConditionsLive) {
        state.todayResult = result;
        state.today = parts;
    }
    return result;
}

// Meant for its sign, not as a count of days. Days differ by at most 30, less than one 31-day
// month, so the order is always right: 31 December to 1 January gives (12 + 1 - 12) * 31 + 1 - 31
// = 1, while 28 February to 1 March gives 31 + 1 - 28 = 4.
int DateUnits(const DateParts& first, const DateParts& second) {
    return ((second.year - first.year) * 12 + second.month - first.month) * 31 + second.day -
           first.day;
}

// Strips an optional cents part from the end and requires that only digits remain. "123 .45" loses
// "45", the point and the blank, leaving "123". "1.234" loses only "34", because the "2" before it
// is neither blank nor point, and "1.2" is rejected.
int IsMonetaryText(std::string_view text) {
    if (IsAllDigits(text)) return 1;
    if (text.find('-') != std::string_view::npos) return 0;
    // A run of blanks counts as one; most amounts have none to collapse.
    std::string collapsedCopy;
    // Points at the caller's text, or at collapsedCopy after a collapse; the copy is declared
    // outside the branch so that the view stays valid to the end.
    std::string_view collapsed = text;
    if (text.find("  ") != std::string_view::npos) {
        collapsedCopy.assign(text);
        CollapseDoubleBlanks(collapsedCopy);
        collapsed = collapsedCopy;
    }
    size_t end = collapsed.size();
    // From the end: up to two digits of cents, a blank, a point, a blank.
    for (int cents = 0; cents < 2 && end > 0 && IsDigitByte(collapsed[end - 1]); ++cents)
        --end;
    // The order matters: a blank after the point, the point, then a blank before it. Each is
    // optional and taken at most once, so a second point is left over and fails the digit test.
    if (end > 0 && collapsed[end - 1] == ' ') --end;
    if (end > 0 && collapsed[end - 1] == '.') --end;
    if (end > 0 && collapsed[end - 1] == ' ') --end;
    return IsAllDigits(collapsed.substr(0, end)) ? 1 : 0;
}

// Slots run across boxes 32 to 35 in row a, then in row b, eight to a page. Slot 9 gives 9 % 8 =
// 1, "33a", and page 9 / 8 + 1 = 2, hence "33a2 pg 2".
std::string OccurrenceSlotLabel(size_t k) {
    static constexpr std::string_view kLabels[8] = {"32a", "33a", "34a", "35a",
                                                    "32b", "33b", "34b", "35b"};
    return std::string(kLabels[k % 8]) + FormatText("2 pg %d", static_cast<int>(k / 8 + 1));
}

// Tests the format alone; the term's arguments are not read. A negated term fails on a text that
// is an amount.
int gcev_monetary(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    const std::string_view field = FieldOf(restriction, *claim);
    // Equal truth values mean failure: not an amount with a plain term, or an amount with a
    // negated one.
    if ((IsMonetaryText(field) != 0) != term.negate) return 1;
    ReportFailure(run, restriction, IsBlank(restriction.invalidText) ? kMonetaryFormatText : "",
                  field);
    return 0;
}

int gcev_monetary_eq(ClaimRun& run, const EditRestriction& restriction,
                     const RestrictionTerm& term) {
    return CompareMonetary(run, restriction, term, Relation::Equal);
}
int gcev_monetary_ge(ClaimRun& run, const EditRestriction& restriction,
                     const RestrictionTerm& term) {
    return CompareMonetary(run, restriction, term, Relation::GreaterOrEqual);
}
int gcev_monetary_gt(ClaimRun& run, const EditRestriction& restriction,
                     const RestrictionTerm& term) {
    return CompareMonetary(run, restriction, term, Relation::Greater);
}
int gcev_monetary_le(ClaimRun& run, const EditRestriction& restriction,
                     const RestrictionTerm& term) {
    return CompareMonetary(run, restriction, term, Relation::LessOrEqual);
}
int gcev_monetary_lt(ClaimRun& run, const EditRestriction& restriction,
                     const RestrictionTerm& term) {
    return CompareMonetary(run, restriction, term, Relation::Less);
}

int gcev_eq(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term) {
    return CompareValues(run, restriction, term, Relation::Equal);
}
int gcev_box_ne(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term) {
    return CompareValues(run, restriction, term, Relation::NotEqual);
}
int gcev_box_le(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term) {
    return CompareValues(run, restriction, term, Relation::LessOrEqual);
}
int gcev_lt(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term) {
    return CompareValues(run, restriction, term, Relation::Less);
}
int gcev_ge(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term) {
    return CompareValues(run, restriction, term, Relation::GreaterOrEqual);
}
int gcev_gt(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term) {
    return CompareValues(run, restriction, term, Relation::Greater);
}

// Passes blank and zero dates before validating, so only a filled field with an invalid date is
// reported.
int gcev_date(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm&) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    const std::string_view field = FieldOf(restriction, *claim);
    if (IsBlank(field) || IsZeroDate(field) || ValidateClaimDate(run, field) == 0) return 1;
    ReportFailure(run, restriction, "", field);
    return 0;
}

int gcev_date_ge(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term) {
    return CompareDates(run, restriction, term, true);
}

int gcev_date_le(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term) {
    return CompareDates(run, restriction, term, false);
}

// Unlike gcev_date, this has no exception for blank or zero dates: whatever ValidateClaimDate
// refuses is reported. It compares the field with the run clock's date, not with another box.
int gcev_date_le_today(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm&) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    const std::string_view field = FieldOf(restriction, *claim);
    DateParts date;
    if (ValidateClaimDate(run, field, &date) != 0) {
        ReportFailure(run, restriction, "", field);
        return 0;
    }
    DateParts today;
    // A distance of 0 or more means today is the same day or later, so a field dated today passes.
    // If today's date itself does not validate, there is nothing to compare with and the check
    // passes.
    if (ValidateToday(run, today) != 0 || DateUnits(date, today) >= 0) return 1;
    // The message is put together as the format "Box %s [%s] is after
    // today's date [%s]." makes it, each text up to its first NUL: a claim
    // of a later day fails this on every date box, and a format call costs
    // more than the rest of the test.
    EditEngineState& state = run.edit;
    // Owns the date text when no walk is live. It must outlive the todayText view taken below, so
    // it is not declared inside the branch.
    std::string outsideWalk;
    if (!state.claimConditionsLive) {
        outsideWalk = CurrentRunClock().DateMmddyyyy;
    } else if (!state.todayTextKnown) {
        state.todayText = CurrentRunClock().DateMmddyyyy;
        state.todayTextKnown = true;
    }
    const std::string_view name = UpToNul(restriction.displayName);
    const std::string_view value = UpToNul(field);
    const std::string_view todayText =
        UpToNul(state.claimConditionsLive ? state.todayText : outsideWalk);
    // A buffer of its own, reused to avoid allocating. It must not be state.messageText, which
    // ReportEditError clears and refills while its data argument still points here.
    std::string& message = state.afterTodayText;
    message.clear();
    message.append("Box ").append(name).append(" [").append(value);
    message.append("] is after today's date [").append(todayText).append("].");
    ReportFailure(run, restriction, "", message);
    return 0;
}

// Compares years only, so 31 December against 1 January of the next year fails although the dates
// are a day apart. An invalid date on either side passes here. The other side may be a constant as
// well as a box.
int gcev_date_yy_eq(ClaimRun& run, const EditRestriction& restriction,
                    const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    const std::string_view field = FieldOf(restriction, *claim);
    if (IsBlank(field) || IsZeroDate(field)) return 1;
    DateParts first;
    DateParts second;
    if (ValidateClaimDate(run, field, &first) != 0) return 1;
    if (ValidateClaimDate(run, OtherValue(term, *claim), &second) != 0) return 1;
    if (first.year == second.year) return 1;
    // The message names the covers period, whichever boxes were compared.
    ReportFailure(run, restriction, "",
                  FormatText("From date:[%s], Through date: [%s]",
                             claim->statement_from.Str().c_str(),
                             claim->statement_to.Str().c_str()));
    return 0;
}

// Here the term's two arguments have separate roles: its values list selects the occurrence codes
// to check, and its box argument is the date they must not exceed. Slots are judged independently,
// so one call can report several.
int gcev_occurrence_date_le(ClaimRun& run, const EditRestriction& restriction,
                            const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    const std::string_view otherField = term.boxArgument.View(*claim);
    const std::string other(otherField);
    int result = 1;
    for (size_t k = 0; k < claim->occurrence_date.size(); ++k) {
        const std::string_view date = claim->occurrence_date[k].View();
        DateParts occurrence;
        DateParts otherDate;
        // Slots without a usable date are passed over: blank, reading as zero, or invalid. None of
        // these is reported by this rule.
        if (IsBlank(date) || ReadDecimal(date) == 0 ||
            ValidateClaimDate(run, date, &occurrence) != 0)
            continue;
        if (!MatchesArgumentList(claim->occurrence_code[k].View(), term.values)) continue;
        if (ValidateClaimDate(run, otherField, &otherDate) != 0) continue;
        // The box argument's distance after the occurrence date.
        if (DateUnits(occurrence, otherDate) >= 0) continue;
        // Reports under the slot's label instead of the restriction's displayName, which is why
        // ReportFailure is not used; otherwise several failing slots could not be told apart.
        const std::string label = OccurrenceSlotLabel(k);
        ReportRestrictionError(run, restriction, label, restriction.errorNumber, "",
                               FormatText("Box %s [%s] is after Box %s [%s]", label.c_str(),
                                          std::string(date).c_str(), term.boxArgumentName.c_str(),
                                          other.c_str()));
        // The loop goes on after a failure, so the remaining slots are reported too.
        result = 0;
    }
    return result;
}

// Adds the charge lines and the code 1 lines of one column separately and compares the sums. The
// term's box argument must be present but its value is not used; the column follows from the
// restriction's displayName.
int gcev_eq_sum_charges(ClaimRun& run, const EditRestriction& restriction,
                        const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr || term.boxArgument.IsNull()) return 1;
    const std::string_view box = restriction.displayName;
    const bool totalCharges = box.starts_with("47");
    if (!totalCharges && !box.starts_with("48")) return 1;
    const auto& column = totalCharges ? claim->total_charges : claim->non_covered_charges;
    // Whole numbers, so the sums compare exactly, with none of the rounding that adding doubles
    // would bring.
    long long calculated = 0;
    long long fromClaim = 0;
    for (size_t i = 0; i < claim->revenue_code.size(); ++i) {
        const std::string_view code = claim->revenue_code[i].View();
        // A line the sum cannot read ends the check without a message.
        if (IsBlank(code)) {
            // Tests total_charges even when the non-covered column is being added: a line with a
            // charge but no code makes the sum unreliable, so the check gives up and passes.
            if (!claim->total_charges[i].IsBlank()) return 1;
            continue;
        }
        if (!IsAllDigits(code)) return 1;
        // Leading zeros do not matter, so "001" is the total line. Codes that are neither 1 nor
        // charge codes add to neither sum.
        const int32_t number = ReadDecimal(code);
        if (IsChargeLineCode(number))
            calculated += AmountToCents(column[i].View());
        else if (number == 1)
            fromClaim += AmountToCents(column[i].View());
    }
    // Without a code 1 line fromClaim stays 0, so charge lines that add up to anything else fail.
    if (calculated == fromClaim) return 1;
    ReportFailure(
        run, restriction, "",
        FormatText("Calculated total:[%lld], Total from claim:[%lld]", calculated, fromClaim));
    return 0;
}

// Applies only to a filled total charges field on a service line; for any other field it passes.
// The line index found from the restriction's field then selects the rate and units of the same
// line.
int gcev_eq_rate_times_days(ClaimRun& run, const EditRestriction& restriction,
                            const RestrictionTerm&) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    const std::string_view field = FieldOf(restriction, *claim);
    const int line = ServiceLineIndex(restriction.field);
    if (IsBlank(field) || line < 0 || restriction.field.field != TotalChargesBox().field) return 1;
    const size_t i = static_cast<size_t>(line);
    const std::string rateText = claim->hcpcs_rates[i].Str();
    const std::string unitsText = claim->service_units[i].Str();
    const std::string totalText = claim->total_charges[i].Str();
    double rate = DecimalValue(rateText);
    // A rate without a point is read as cents: "1999" becomes 19.99, and with 7 units the product
    // is 139.93.
    if (rateText.find('.') == std::string::npos) rate *= 0.01;
    const int32_t units = ReadDecimal(unitsText);
    const double total = DecimalValue(totalText);
    // Whole cents on both sides: 7 units at 19.99 are 139.93, although the
    // product of the two doubles is not exactly the double of 139.93.
    if (std::llround(total * 100) == std::llround(static_cast<double>(units) * rate * 100))
        return 1;
    // With an invalidText the values go into the message data, as numbers. Without one, the detail
    // text states the rule with the values as written on the claim, and the field becomes the
    // data.
    if (!IsBlank(restriction.invalidText))
        ReportFailure(run, restriction, "",
                      FormatText("Total Charges [%.2f], Accommodations Rate [%.2f], Units [%d]",
                                 total, rate, static_cast<int>(units)));
    else
        ReportFailure(run, restriction,
                      FormatText("Total Charges [%s] must equal Accommodations Rate [%s] times "
                                 "Units [%s]",
                                 totalText.c_str(), rateText.c_str(), unitsText.c_str()),
                      field);
    return 0;
}

} // namespace corvix
