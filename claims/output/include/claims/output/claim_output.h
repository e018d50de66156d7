// Bringing a normalised UB-92 claim into the shape the receiving server
// expects in the tagged output. PrepareHipaaIds runs before the edit engine:
// it fills the HIPAA identifier qualifiers, entity types and claim flags from
// the options and the tax-id list. PrepareClaimForOutput runs after the edit
// engine and the check file: it rewrites provider numbers, payer fields,
// codes, amounts, relationship codes, remarks and payer addresses.
//
// Both work in place on the claim record; every copy into a field is cut to
// the field's width.
#pragma once

#include <string>
#include <string_view>

#include "claims/record/ub92_claim_record.h"

namespace corvix {

class CInsurance;
class CInsuranceFile;
class CInsuranceFileTable;
class CInsuranceTable;
class CTaxIdList;
struct ClaimRun;

// Which id option ResolveProviderId consults: the provider numbers (boxes
// 51a-c), the attending (82), the operating (83a) and the other physician
// (83b).
inline constexpr int kResolveProviderNumber = 51;
inline constexpr int kResolveAttending = 82;
inline constexpr int kResolveOperating = 831;
inline constexpr int kResolveOtherPhysician = 832;

// ---- HIPAA identifiers -------------------------------------------------------------------

// For 837 input only the claim flags 2000SBR02 and the operating flag are set;
// other input gets its entity types, id qualifiers, resolved provider tax ids
// and claim flags. `insurance` is the claim's insurance record (may be null).
void PrepareHipaaIds(Ub92ClaimRecord& record, const CInsurance* insurance, CTaxIdList& taxIds);

// "PER" for name type 0, "ORG" for 1, for 2 the name's type in the role's
// name list (COrgPersonNameList roles: 0 responsible party, 1 insured, 2
// attending, 3 first and 4 second other physician) or the list's default;
// "INV" otherwise.
void EntityTypeText(int nameType, FieldRef out, std::string_view name, int role);
// The qualifier of an id-type setting: "EIN", "SSN", "UPIN", "PIN", or "INV"
// when the setting was never made. "Varies" and unknown values write nothing.
void IdKindText(int kind, FieldRef out);
// Fills the id's tax id (`idType`), the tax id's qualifier and the id's own
// qualifier by the id-type setting `which` names, with the tax-id list; when
// no tax id results and the setting to default to the federal tax id is on,
// the claim's federal tax id (box 5) and its qualifier are taken.
void ResolveProviderId(int which, std::string_view id, FieldRef idType, FieldRef idTypeQualifier,
                       FieldRef qualifier, const CInsurance* insurance, CTaxIdList& taxIds,
                       const Ub92ClaimRecord& record);

// ---- output preparation -------------------------------------------------------------------

// The carrier-file values the preparation reads: the payer id text (identifier
// text 1), the physician record code (identifier text 5) and the batch
// provider-id slot (column 30; outside 0 to 4 means none).
std::string_view CarrierPayerIdText(const CInsuranceFile& file);
std::string_view CarrierPhysicianRecordCode(const CInsuranceFile& file);
int CarrierBatchProviderSlot(const CInsuranceFile& file);

// Brings a claim that went through the edits into the shape its carrier
// file takes, with the run's insurance and carrier-file tables; a warning
// it reports goes to the run's edit state.
void PrepareClaimForOutput(Ub92ClaimRecord& record, CInsuranceFile* carrierFile, ClaimRun& run);

// Removes payer line `line` (1 or 2): the later line moves up and the last
// line is cleared.
void RemovePayerLine(Ub92ClaimRecord& record, size_t line);
// True when any of the line's payer-line texts is not blank.
bool PayerLineHasPayer(Ub92ClaimRecord& record, size_t line);

// Relationship codes to the claim's codes; unknown codes give "09".
std::string Ub92RelationFromHipaa(std::string_view code);
std::string Ub92RelationFromNsf(std::string_view code);

} // namespace corvix
