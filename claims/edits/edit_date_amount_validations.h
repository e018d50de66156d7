// The validation functions of the edit definitions that compare: dates with
// each other and with the run date, amounts in monetary format, a box with
// another box or a constant, and the two arithmetic rules of the service
// lines (the line charges against the total line, rate times units against
// the line charge). Each checks the run's current claim (ClaimRun::claim) and
// reports the restriction's edit message itself when the check fails.
//
// The date checks and the two service-line rules ignore negation; the
// monetary checks and the comparisons pass a plain term when the test holds
// and a negated term when it does not.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "claims/edits/edit_restrictions.h"
#include "claims/shell/date_texts.h"

namespace corvix {

// ValidateDate of a text, with its parts when `parts` is given. While the
// restrictions of a claim are walked, a text already validated against the
// same day (in this claim or an earlier one) takes the result it had.
int ValidateClaimDate(ClaimRun& run, std::string_view text, DateParts* parts = nullptr);
// ValidateDate of today's date as the run's clock gives it (MMDDYY), once
// per walk over a claim.
int ValidateToday(ClaimRun& run, DateParts& parts);
// The distance DateDifference gives between two valid dates: the second
// date's, after the first, in 31-day months of 12 to the year.
int DateUnits(const DateParts& first, const DateParts& second);

// 1 when the text is an amount as the claims print it: digits, then
// optionally a blank and/or a "." before the last two digits ("123 45",
// "123 .45", "123.", "12345"); the empty text counts. Never negative, no
// thousands separators.
int IsMonetaryText(std::string_view text);

// The label of occurrence slot k as the messages name it: "32a" to "35b" by
// its place on the page of 8, then "2" (the date column), then " pg " and
// the page ("33a2 pg 1").
std::string OccurrenceSlotLabel(size_t k);

int gcev_monetary(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gcev_monetary_eq(ClaimRun& run, const EditRestriction& restriction,
                     const RestrictionTerm& term);
int gcev_monetary_ge(ClaimRun& run, const EditRestriction& restriction,
                     const RestrictionTerm& term);
int gcev_monetary_gt(ClaimRun& run, const EditRestriction& restriction,
                     const RestrictionTerm& term);
int gcev_monetary_le(ClaimRun& run, const EditRestriction& restriction,
                     const RestrictionTerm& term);
int gcev_monetary_lt(ClaimRun& run, const EditRestriction& restriction,
                     const RestrictionTerm& term);

// Comparisons of the restriction's field with the other value (the term's
// box argument, else its first argument): as whole numbers when both are
// digits only, else as texts ignoring case ("eq", "box_ne"); the order
// relations of two texts that are not both numbers always hold. "le" binds
// gcev_box_le.
int gcev_eq(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gcev_box_ne(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gcev_box_le(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gcev_lt(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gcev_ge(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gcev_gt(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);

int gcev_date(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gcev_date_ge(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gcev_date_le(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gcev_date_le_today(ClaimRun& run, const EditRestriction& restriction,
                       const RestrictionTerm& term);
int gcev_date_yy_eq(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gcev_occurrence_date_le(ClaimRun& run, const EditRestriction& restriction,
                            const RestrictionTerm& term);

int gcev_eq_sum_charges(ClaimRun& run, const EditRestriction& restriction,
                        const RestrictionTerm& term);
int gcev_eq_rate_times_days(ClaimRun& run, const EditRestriction& restriction,
                            const RestrictionTerm& term);

} // namespace corvix
