// The condition functions of the edit definitions (column 4 of ubedit.dat):
// each looks at the current claim (EditState().claim), at the restriction's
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

// ---- the condition functions ------------------------------------------------------

int gce_specialhandling(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_box_in_ranges(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_box_icd9_in_ranges(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_box_ge(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_box_exists(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_box_on_svc_line_exists(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_exists_occurrence_code(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_exists_occurrence_span_code(const EditRestriction& restriction,
                                    const RestrictionTerm& term);
int gce_exists_occurrence_span_from(const EditRestriction& restriction,
                                    const RestrictionTerm& term);
int gce_exists_proc_code(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_exists_svc_line(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_exists_value_item(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_inpatient(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_inpatient_or_SNF(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_is_hipaa_input(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_is_hipaa_pat_rel(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_is_hipaa_payer(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_is_insured_self(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_is_remove_extra_insured(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_outpatient(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_all_hipaa_id_qualifiers(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_all_hipaa_name_qualifiers(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_exists_attending_id(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_exists_operating_id(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_exists_other_phys_id(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_exists_drg(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_covers_days_gt(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_payor(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_value_codes(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_source_pay(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_condition_codes(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_contains(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_state_id(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_practice_state(const EditRestriction& restriction, const RestrictionTerm& term);
int gce_rev_codes(const EditRestriction& restriction, const RestrictionTerm& term);

} // namespace corvix
