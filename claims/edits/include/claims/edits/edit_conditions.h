// The condition functions of the edit definitions (column 4 of ubedit.dat):
// each looks at the run's current claim (ClaimRun::claim), at the restriction's
// own field, at the term's box argument or at its value arguments and
// answers 1 (true) or 0 (false); the caller applies the term's negation.
//
// Conditions never report edit errors on the claim. A condition used on a
// field it cannot serve, or with bad arguments, writes a line to the
// process log, counts a processing error and is false. A term without the
// argument a condition reads is false.
#pragma once

#include <string_view>

#include "claims/edits/edit_restrictions.h"
#include "claims/record/ub92_claim_record.h"

namespace corvix {

class CInsuranceFile;

// ---- physician ids -------------------------------------------------------------

enum class Physician { Attending, Operating, Other };

// 1 when the id is not blank and the qualifier (compared exactly) belongs to
// the kind ("TAX", "PIN", "UPIN" or "NPID", compared ignoring case).
int HasPhysicianIdOfKind(std::string_view kind, std::string_view qualifier, std::string_view id);
// 1 when the physician has an id of every kind the requirement word asks
// for: bit 1 a tax id, 2 a PIN, 4 a UPIN, 8 a national provider id. The
// kinds are tried in that order; the first one met only by a secondary id
// decides the whole test at once.
int HasRequiredPhysicianIds(const Ub92ClaimRecord& claim, Physician physician, int requirement);
// The same with the requirement word of the claim's carrier output file
// (its columns 35, 36 and 37); without a file nothing is required.
int HasRequiredPhysicianIds(const Ub92ClaimRecord& claim, Physician physician,
                            const CInsuranceFile* insuranceFile);

// The line (0 to 91) of a field among a service line's revenue code,
// HCPCS/rates, modifiers, date, units and charges (not box 43); -1 for any
// other field. The line conditions take their line from it.
int ServiceLineSlot(const BoxField& field);

// ---- the condition functions ------------------------------------------------------

int gce_specialhandling(ClaimRun& run, const EditRestriction& restriction,
                        const RestrictionTerm& term);
int gce_box_in_ranges(ClaimRun& run, const EditRestriction& restriction,
                      const RestrictionTerm& term);
int gce_box_icd9_in_ranges(ClaimRun& run, const EditRestriction& restriction,
                           const RestrictionTerm& term);
int gce_box_ge(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gce_box_exists(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gce_box_on_svc_line_exists(ClaimRun& run, const EditRestriction& restriction,
                               const RestrictionTerm& term);
int gce_exists_occurrence_code(ClaimRun& run, const EditRestriction& restriction,
                               const RestrictionTerm& term);
int gce_exists_occurrence_span_code(ClaimRun& run, const EditRestriction& restriction,
                                    const RestrictionTerm& term);
int gce_exists_occurrence_span_from(ClaimRun& run, const EditRestriction& restriction,
                                    const RestrictionTerm& term);
int gce_exists_proc_code(ClaimRun& run, const EditRestriction& restriction,
                         const RestrictionTerm& term);
int gce_exists_svc_line(ClaimRun& run, const EditRestriction& restriction,
                        const RestrictionTerm& term);
int gce_exists_value_item(ClaimRun& run, const EditRestriction& restriction,
                          const RestrictionTerm& term);
int gce_inpatient(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gce_inpatient_or_SNF(ClaimRun& run, const EditRestriction& restriction,
                         const RestrictionTerm& term);
int gce_is_hipaa_input(ClaimRun& run, const EditRestriction& restriction,
                       const RestrictionTerm& term);
int gce_is_hipaa_pat_rel(ClaimRun& run, const EditRestriction& restriction,
                         const RestrictionTerm& term);
int gce_is_hipaa_payer(ClaimRun& run, const EditRestriction& restriction,
                       const RestrictionTerm& term);
int gce_is_insured_self(ClaimRun& run, const EditRestriction& restriction,
                        const RestrictionTerm& term);
int gce_is_remove_extra_insured(ClaimRun& run, const EditRestriction& restriction,
                                const RestrictionTerm& term);
int gce_outpatient(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gce_all_hipaa_id_qualifiers(ClaimRun& run, const EditRestriction& restriction,
                                const RestrictionTerm& term);
int gce_all_hipaa_name_qualifiers(ClaimRun& run, const EditRestriction& restriction,
                                  const RestrictionTerm& term);
int gce_exists_attending_id(ClaimRun& run, const EditRestriction& restriction,
                            const RestrictionTerm& term);
int gce_exists_operating_id(ClaimRun& run, const EditRestriction& restriction,
                            const RestrictionTerm& term);
int gce_exists_other_phys_id(ClaimRun& run, const EditRestriction& restriction,
                             const RestrictionTerm& term);
int gce_exists_drg(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gce_covers_days_gt(ClaimRun& run, const EditRestriction& restriction,
                       const RestrictionTerm& term);
int gce_payor(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gce_value_codes(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gce_source_pay(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gce_condition_codes(ClaimRun& run, const EditRestriction& restriction,
                        const RestrictionTerm& term);
int gce_contains(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gce_state_id(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gce_practice_state(ClaimRun& run, const EditRestriction& restriction,
                       const RestrictionTerm& term);
int gce_rev_codes(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);

} // namespace corvix
