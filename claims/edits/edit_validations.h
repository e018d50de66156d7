// The validation functions of the edit definitions (column 5 of ubedit.dat)
// that test values against lists, character sets, lengths and presence.
// Each checks the run's current claim (ClaimRun::claim) and, when the check
// fails, reports the restriction's edit message itself; the evaluation only
// looks at whether an error was reported.
//
// Shared conventions: the tested value is the term's box argument when it
// has one, else the restriction's field. A plain term passes when its test
// holds, a negated term when it does not (unless a function is said to
// ignore negation). Without the restriction's own invalid text the message
// gets a composed detail: the allowed values, lengths or ranges.
#pragma once

#include <string>
#include <string_view>

#include "claims/edits/edit_restrictions.h"

namespace corvix {

// "Allowed value(s) [...]" or, negated, "Disallowed value(s) [...]": the
// term's value arguments separated by ", ", a range as low "-" high.
std::string AllowedValuesText(const RestrictionTerm& term);
// The same with "length(s)".
std::string AllowedLengthsText(const RestrictionTerm& term);
// "<subject> in the range(s) [...] is required." or, negated, "... must not
// exist.".
std::string RangesRequiredText(const RestrictionTerm& term, std::string_view subject);
// The label of value-code slot k as the messages name it: "39a" to "41d" by
// its place on the page, then " pg " and the page ("39a pg 1").
std::string ValueCodeSlotLabel(size_t k);

// Works out the term's class characters (RestrictionTerm::classCharacters)
// from its values; logs nothing.
void ReadTermClasses(RestrictionTerm& term);

int gcev_in_ranges(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gcev_allow(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gcev_box_exists(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gcev_drg_in_ranges(ClaimRun& run, const EditRestriction& restriction,
                       const RestrictionTerm& term);
int gcev_blank(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gcev_blank_or_zero(ClaimRun& run, const EditRestriction& restriction,
                       const RestrictionTerm& term);
int gcev_chars(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gcev_alnum(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gcev_digits(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gcev_contains(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gcev_exists_occ_code(ClaimRun& run, const EditRestriction& restriction,
                         const RestrictionTerm& term);
int gcev_value_code_in_ranges(ClaimRun& run, const EditRestriction& restriction,
                              const RestrictionTerm& term);
int gcev_names(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gcev_at_least_one_svc_line(ClaimRun& run, const EditRestriction& restriction,
                               const RestrictionTerm& term);

} // namespace corvix
