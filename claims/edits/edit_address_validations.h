// The validation functions of the edit definitions that check addresses:
// state abbreviations, zip codes, zips that fit their state, complete
// addresses and the PO box rule. An address lies in a group of boxes
// (address, second line, city, state, zip): the provider's (box 1), the
// patient's (13), the responsible party's (38), the employer's of each payer
// line (66a-c) and the three addresses the run keeps in box 84 (lines a-c).
// The messages describe the whole address of the group.
//
// Every check ignores negation except "zip". Failures of box-84 lines b and
// c are warnings.
#pragma once

#include <string>

#include "claims/edits/edit_restrictions.h"
#include "claims/edits/ub_box_map.h"
#include "claims/record/ub92_claim_record.h"

namespace corvix {

// "Addr [..], City [..], State [..], Zip [..]" of the group the box belongs
// to, with "Addr2 [..]" after the address when the second line is not
// blank. The responsible party's second line belongs to no group here; any
// box outside the groups gives the empty text.
std::string AddressDetailText(const Ub92ClaimRecord& claim, const BoxField& box);

int gcev_state_abbrev(ClaimRun& run, const EditRestriction& restriction,
                      const RestrictionTerm& term);
int gcev_zip(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gcev_zip_to_state(ClaimRun& run, const EditRestriction& restriction,
                      const RestrictionTerm& term);
int gcev_address_complete(ClaimRun& run, const EditRestriction& restriction,
                          const RestrictionTerm& term);
int gcev_address_is_pobox(ClaimRun& run, const EditRestriction& restriction,
                          const RestrictionTerm& term);

} // namespace corvix
