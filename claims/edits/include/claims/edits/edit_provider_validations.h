// The validation functions of the edit definitions that check the ids a
// payer needs: the provider number of a payer line against the payer's PIN
// rules, the attending, operating and other physicians' ids and tax ids
// against what the claim's carrier output file requires, the insured's id
// against the payer's id pictures, and the payer lines themselves (one
// primary payer, a commercial payer that was not found). All of them report
// with the restriction's number and severity and, but for "provider_no",
// ignore negation.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "claims/edits/edit_conditions.h"
#include "claims/edits/edit_restrictions.h"

namespace corvix {

// The insured-id check against the payers' id pictures, which the pre-run
// checks load. The run is given the check bound to the loaded pictures;
// without one (and without a picture table) every id is acceptable.
class InsuredIdCheck {
public:
    virtual ~InsuredIdCheck() = default;
    // 1 when the insured id is acceptable for the payer (by its payer id, or
    // without one by the carrier class `classKey`); 0 when not, with the
    // error number (109) and the message "Invalid insured ID '...' for
    // carrier '...'. ...".
    virtual int ValidateInsuredId(int classKey, std::optional<std::string_view> payerId,
                                  std::string_view carrierName, std::string_view insuredId,
                                  int& errorNumber, std::string& message) const = 0;
};
// The run's check, or the one that accepts every id when it has none.
const InsuredIdCheck& InsuredIdCheckOf(const ClaimRun& run);

// The texts of a tax id that is not one: of the provider number, and of
// each physician's tax id ("%s" the id).
std::string ProviderTaxIdText(std::string_view providerNumber);
std::string PhysicianTaxIdText(Physician physician, std::string_view taxId);
// The text of a physician whose tax id is missing: for 837i input the short
// text, else the advice to fill the HIPAA id list.
std::string PhysicianIdListText(Physician physician, std::string_view id,
                                std::string_view insuranceName, bool input837);
// The text of a physician whose tax id has no qualifier.
std::string PhysicianQualifierText(Physician physician, std::string_view taxId, std::string_view id,
                                   bool input837);
// "Missing ... ID in box ... The payer '...' requires: " and the kinds of
// the requirement word (1 tax id, 2 PIN, 4 UPIN, 8 national provider id),
// the last comma made a point.
std::string MissingPhysicianIdText(Physician physician, std::string_view insuranceName,
                                   int requirement);

int gcev_provider_no(ClaimRun& run, const EditRestriction& restriction,
                     const RestrictionTerm& term);
int gcev_one_primary_payer(ClaimRun& run, const EditRestriction& restriction,
                           const RestrictionTerm& term);
int gcev_payer_paper(ClaimRun& run, const EditRestriction& restriction,
                     const RestrictionTerm& term);
int gcev_cert_ssn_hic(ClaimRun& run, const EditRestriction& restriction,
                      const RestrictionTerm& term);
int gcev_ssn_cant_redirect(ClaimRun& run, const EditRestriction& restriction,
                           const RestrictionTerm& term);
int gcev_tax_id_lookup(ClaimRun& run, const EditRestriction& restriction,
                       const RestrictionTerm& term);
int gcev_attending_id(ClaimRun& run, const EditRestriction& restriction,
                      const RestrictionTerm& term);
int gcev_operating_id(ClaimRun& run, const EditRestriction& restriction,
                      const RestrictionTerm& term);
int gcev_other_phys_id(ClaimRun& run, const EditRestriction& restriction,
                       const RestrictionTerm& term);

} // namespace corvix
