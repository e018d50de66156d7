// The validation functions of the edit definitions that check the claim's
// medical codes: procedure codes (CPT4 and HCPCS), diagnosis codes (ICD-9),
// ICD-9 procedure codes, HCPCS modifiers and revenue codes.
//
// Codes are looked up in the run's code tables (code_tables.h). A found code
// carries a restriction word: its history in the fiscal years (deleted or
// added this or last year), the patient limits of a diagnosis, and the
// carrier categories that may use a procedure code or modifier. The outcome
// of those checks is reported through the code-check message table, whose
// records carry their own text and severity (a warning for a code in its
// grace period, an error once the grace period is over); the restriction's
// severity is not used for them.
#pragma once

#include <cstdint>
#include <string_view>

#include "claims/edits/edit_restrictions.h"

namespace corvix {

// One record of the code-check message table.
struct CodeCheckRecord {
    int code;
    char severity; // 'F', 'E', 'W'
    std::string_view text;
};

// The record of the message code; an unknown code gives the first record
// (code 0, severity 'F').
const CodeCheckRecord& CodeCheckMessage(int code, char& severity);

// The code groups of the grace-period decision, each with its four message
// codes: deleted (in grace), added, deleted (error), added later (error).
enum class CodeGroup { Icd9, Cpt, Icd9Procedure, Modifier };

// Bits of a code's restriction word.
inline constexpr uint32_t kCodeDeletedThisYear = 0x01;
inline constexpr uint32_t kCodeAddedThisYear = 0x02;
inline constexpr uint32_t kCodeDeletedLastYear = 0x04;
inline constexpr uint32_t kCodeAddedLastYear = 0x08;
inline constexpr uint32_t kDiagnosisFemalesOnly = 0x10;
inline constexpr uint32_t kDiagnosisMalesOnly = 0x20;
inline constexpr uint32_t kDiagnosisNewbornsOnly = 0x40;
inline constexpr uint32_t kDiagnosisNotPrincipal = 0x80;
inline constexpr uint32_t kDiagnosisAge13AndOlder = 0x100;

// The category bits (17 to 26) a procedure code or modifier must carry for
// the primary carrier class: one bit, or for class 24 either of two; 0 when
// the class has no category test.
uint32_t RequiredCategoryBits(int carrierClass);

// The grace-period decision over the current claim's covers period (boxes
// 6a and 6b): 1 pass, 0 report `messageCode`. A covers period that is not
// made of valid dates passes (the date validations report such dates).
int GraceDecision(const ClaimRun& run, uint32_t word, CodeGroup group, int& messageCode);

// The checks behind the validation functions, on the current claim; each
// reports its own findings and returns 0 when it reported, 1 when not. A
// blank code passes.
int CheckProcedureCode(ClaimRun& run, const EditRestriction& restriction, std::string_view code,
                       bool cptAllowed, bool hcpcsAllowed, bool principal);
int CheckIcd9ProcCode(ClaimRun& run, const EditRestriction& restriction, std::string_view code);
// The outcome of one modifier check, for deciding whether the line's second
// modifier is checked too.
// The second modifier is checked only after a grace-period error that
// counted, or after a not-valid or category report that did not count (a
// warning, or a message the carrier's warnings dropped).
enum class ModifierOutcome {
    Ended, // blank, valid, or the report ends the check
    GoOn,  // the second modifier is checked as well
};
ModifierOutcome CheckModifier(ClaimRun& run, const EditRestriction& restriction,
                              std::string_view modifier, std::string_view procedureCode);

// 1 for a standard revenue code (the code read as a number), else 0.
int IsStandardRevenueCode(int32_t number);
// 1 for a revenue code of the IBC carriers' list, else 0.
int IsIbcRevenueCode(int32_t number);

int gcev_cpt4(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gcev_cpt4_or_hcpcs(ClaimRun& run, const EditRestriction& restriction,
                       const RestrictionTerm& term);
int gcev_hcpcs(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gcev_icd9(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gcev_icd9_proc(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gcev_modifier(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term);
int gcev_valid_rev_code(ClaimRun& run, const EditRestriction& restriction,
                        const RestrictionTerm& term);
int gcev_valid_rev_code_plus(ClaimRun& run, const EditRestriction& restriction,
                             const RestrictionTerm& term);
int gcev_valid_rev_code_ibc(ClaimRun& run, const EditRestriction& restriction,
                            const RestrictionTerm& term);

} // namespace corvix
