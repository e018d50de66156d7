/*
 * Checks the procedure, diagnosis, modifier and revenue codes of a claim for the edit run, where a
 * result of 1 lets the restriction pass, as it also does when the run holds no claim. Procedure,
 * diagnosis and modifier codes are looked up in code tables that fill a word of bits; those bits
 * then tell whether the payer's class takes a procedure code or modifier, whether a diagnosis fits
 * the patient, and, through GraceDecision, whether the service dates fit the code's history.
 * Revenue codes are compared as numbers with the range tables below. Failures go out either under
 * the restriction's own number or under a code from kCodeCheckRows. The modifier check takes its
 * result from run.edit.errorReported, which the reporting sets.
 */
#include "edit_code_validations.h"

#include <array>
#include <climits>
#include <iterator>
#include <string>
#include <utility>

#include "claims/address/zip_state_checks.h"
#include "claims/codes/code_tables.h"
#include "claims/edits/claim_run.h"
#include "claims/edits/edit_evaluation.h"
#include "claims/input/claim_normaliser.h"
#include "claims/record/carrier_class.h"
#include "claims/shell/date_texts.h"
#include "claims/shell/field_normalizers.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "edit_log.h"
#include "edit_matching.h"
#include "edit_text.h"
#include "edit_validations.h"

namespace corvix {
namespace {

// The severity letters by index; index 9 marks the table's end.
constexpr std::string_view kSeverityLetters = "FEWWX    F";

// A message as written in the table: severityIndex is a position in kSeverityLetters, which
// RecordOf turns into the letter that callers see.
struct CodeCheckRow {
    int severityIndex;
    int code;
    std::string_view text;
};

// Two positions matter here. The first row must stay first, because CodeCheckMessage falls back to
// it for an unknown code, and the end mark must stay last, because BuildRecords drops exactly one
// row from the end. The codes 82-85, 87-90, 94-97 and 100-103 are also written out in CodesOf, so
// renumbering a row means changing both places.
constexpr CodeCheckRow kCodeCheckRows[] = {
    {0, 0, "Unexpected error code. Serious error!! Notify Pellora Claims with this message"},
    {1, 75, "Requires at least 4 digits."},
    {1, 76, "Requires 5 digits."},
    {1, 77, "Diagnosis code is only valid for newborns (less than one year of age)."},
    {1, 78, "Diagnosis code is only valid for females."},
    {1, 79, "Diagnosis code is only valid for males."},
    {1, 80, "This is not a primary diagnosis code."},
    {1, 81, "Diagnosis code is only valid for ages 13 and older."},
    {2, 82,
     "Warning - this diagnosis code has been deleted from valid ICD9 codes.  It can be used "
     "with service dates in the grace period up to April, but will be invalid with service "
     "dates later than April 1."},
    {2, 83,
     "Warning - this diagnosis code has been added as a valid ICD9 code. Not every insurance "
     "company may allow it for the given service dates, but this claim has been sent."},
    {1, 84,
     "This diagnosis code has been deleted from valid ICD9 codes. Consult your ICD9 manual for "
     "what other code to use."},
    {1, 85,
     "This diagnosis code has been added to valid ICD9 codes later than the service dates. It "
     "was invalid for the given service dates. Consult your ICD9 manual for what other code to "
     "use."},
    {1, 86, "Check against your ICD9 manual. May need a 4th or 5th digit."},
    {2, 87,
     "Warning - this CPT4 code has been deleted from valid CPT4 codes. It can be used with "
     "service dates in the grace period up to April, but will be invalid with service dates "
     "later than April 1."},
    {2, 88,
     "Warning - this CPT4 code has been added as a valid CPT4 code. Not every insurance company "
     "may allow it for the given service dates, but this claim has been sent."},
    {1, 89,
     "This CPT4 code has been deleted from valid CPT4 codes for this insurance company. Consult "
     "your CPT4 manual for what other code to use."},
    {1, 90,
     "This CPT4 code has been added to valid CPT4 codes later than the service dates. It was "
     "invalid for the given service dates. Consult your CPT4 manual for what other code to "
     "use."},
    {1, 91, "Check against the CPT4/HCPCS coding manuals (or insurance company's lists)."},
    {1, 92,
     "This insurance company specific CPT4 code is invalid for the primary payer. Check against "
     "the insurance company's list of valid codes."},
    {1, 93, "Check against the CPT4/HCPCS coding manuals (or insurance company's lists)."},
    {2, 94,
     "Warning - this ICD9 Procedure Code has been deleted from valid ICD9 procedure codes. It "
     "can be used with service dates in the grace period up to April, but will be invalid with "
     "service dates later than April 1."},
    {2, 95,
     "Warning - this ICD9 Procedure Code has been added as a valid ICD9 procedure code. Not "
     "every insurance company may allow it for the given service dates, but this claim has been "
     "sent."},
    {1, 96,
     "This ICD9 Procedure Code has been deleted from valid ICD9 procedure codes. Consult your "
     "ICD9 manual for what other code to use."},
    {1, 97,
     "This ICD9 Procedure Code has been added to valid ICD9 procedure codes later than the "
     "service dates. It was invalid for the given service dates. Consult your ICD9 manual for "
     "what other code to use."},
    {1, 98, "Requires at least 3 digits."},
    {1, 99, "Requires 4 digits."},
    {2, 100,
     "Warning - this Modifier code has been deleted from valid Modifier codes. It can be used "
     "with service dates in the grace period up to April, but will be invalid with service "
     "dates later than April 1."},
    {2, 101,
     "Warning - this Modifier code has been added as a valid Modifier code. Not every insurance "
     "company may allow it for the given service dates, but this claim has been sent."},
    {1, 102,
     "This Modifier code has been deleted from valid Modifier codes for this insurance company. "
     "Consult your Modifier manual for what other code to use."},
    {1, 103,
     "This Modifier code has been added to valid Modifier codes later than the service dates. "
     "It was invalid for the given service dates. Consult your Modifier manual for what other "
     "code to use."},
    {1, 104, "Check against the Modifier coding manuals (or insurance company's lists)."},
    {1, 105,
     "This insurance company specific Modifier code is invalid for the primary payer. Check "
     "against the insurance company's list of valid codes."},
    {9, -1, "End of table"},
};

// Swaps the severity index for its letter: row 82 has index 2 and becomes 'W', row 84 has index 1
// and becomes 'E'. An index must stay within the ten characters of kSeverityLetters.
constexpr CodeCheckRecord RecordOf(const CodeCheckRow& row) {
    return {row.code, kSeverityLetters[static_cast<size_t>(row.severityIndex)], row.text};
}

// Expands the index sequence into one RecordOf call per row, so the record array is built at
// compile time and grows with the table without a count to maintain.
template <size_t... I>
constexpr std::array<CodeCheckRecord, sizeof...(I)> BuildRecords(std::index_sequence<I...>) {
    return {RecordOf(kCodeCheckRows[I])...};
}

// Every row before the end mark, as records.
constexpr auto kCodeCheckRecords =
    BuildRecords(std::make_index_sequence<std::size(kCodeCheckRows) - 1>());

// The message codes of a group: deleted in grace, added, deleted, added
// later.
struct GroupCodes {
    int deletedWarning, addedWarning, deletedError, addedLaterError;
};
// Modifier leaves the switch and takes the final return, which also serves as the result for a
// value without a case. A new group therefore needs its own case, or it will report with the
// modifier texts.
constexpr GroupCodes CodesOf(CodeGroup group) {
    switch (group) {
    case CodeGroup::Icd9:
        return {82, 83, 84, 85};
    case CodeGroup::Cpt:
        return {87, 88, 89, 90};
    case CodeGroup::Icd9Procedure:
        return {94, 95, 96, 97};
    case CodeGroup::Modifier:
        break;
    }
    return {100, 101, 102, 103};
}

// Both ends belong to the range; a single code is written with the same number twice, as in {164,
// 164}.
struct CodeRange {
    int32_t low, high;
};

// Codes are held as numbers, without leading zeros. A number in a gap is refused: 176 lies between
// {169, 175} and {179, 185}. The search reads the whole list, so the ascending order helps the
// reader but the result does not depend on it.
constexpr CodeRange kStandardRevenueCodes[] = {
    {1, 1},      {100, 101},   {110, 160},   {164, 164},   {167, 167},   {169, 175}, {179, 185},
    {189, 194},  {199, 204},   {206, 214},   {219, 224},   {229, 235},   {239, 243}, {249, 280},
    {289, 294},  {299, 307},   {309, 312},   {314, 314},   {319, 324},   {329, 333}, {335, 335},
    {339, 344},  {349, 352},   {359, 362},   {367, 367},   {369, 372},   {374, 374}, {379, 387},
    {389, 391},  {399, 404},   {409, 410},   {412, 413},   {419, 424},   {429, 434}, {439, 444},
    {449, 452},  {456, 456},   {459, 460},   {469, 472},   {479, 483},   {489, 490}, {499, 500},
    {509, 517},  {519, 523},   {526, 526},   {529, 531},   {539, 555},   {559, 562}, {569, 574},
    {579, 585},  {588, 591},   {599, 604},   {610, 624},   {630, 637},   {640, 663}, {669, 672},
    {679, 684},  {689, 689},   {700, 700},   {709, 710},   {719, 724},   {729, 732}, {739, 740},
    {749, 750},  {759, 762},   {769, 771},   {779, 780},   {789, 790},   {799, 804}, {809, 817},
    {819, 825},  {829, 835},   {839, 845},   {849, 855},   {859, 859},   {880, 882}, {889, 893},
    {899, 907},  {909, 929},   {931, 932},   {940, 947},   {949, 952},   {960, 964}, {966, 966},
    {969, 1005}, {2100, 2107}, {2109, 2109}, {3100, 3105}, {3109, 3109},
};

// Kept apart from the standard list because the two differ inside ranges that look alike: 175 and
// 181 are in the standard ranges but in none of these. A change to one list does not carry over to
// the other.
constexpr CodeRange kIbcRevenueCodes[] = {
    {1, 1},       {100, 101},   {110, 160},   {164, 164},   {167, 167},   {169, 174}, {179, 180},
    {182, 185},   {189, 194},   {199, 204},   {206, 214},   {219, 224},   {229, 235}, {239, 240},
    {249, 264},   {269, 280},   {289, 294},   {299, 307},   {309, 312},   {314, 314}, {319, 324},
    {329, 333},   {335, 335},   {339, 342},   {349, 352},   {359, 362},   {367, 367}, {369, 369},
    {400, 404},   {409, 409},   {420, 424},   {429, 434},   {439, 444},   {449, 452}, {456, 456},
    {459, 459},   {480, 483},   {489, 490},   {499, 499},   {610, 612},   {614, 619}, {636, 636},
    {680, 684},   {689, 689},   {730, 732},   {739, 740},   {749, 750},   {759, 759}, {761, 761},
    {771, 771},   {790, 790},   {799, 799},   {905, 907},   {920, 925},   {929, 929}, {931, 932},
    {1000, 1005}, {2100, 2107}, {2109, 2109}, {3100, 3105}, {3109, 3109},
};

// Gives an int rather than a bool because IsStandardRevenueCode and IsIbcRevenueCode pass it on,
// and RevenueCodeInList takes them as pointers to functions returning int.
template <size_t N> int InRanges(const CodeRange (&ranges)[N], int32_t number) {
    for (const CodeRange& range : ranges)
        if (number >= range.low && number <= range.high) return 1;
    return 0;
}

// Negation turns the test round: a revenue code found in the list passes a plain term and fails a
// negated one. Only the revenue code checks use this; the procedure, diagnosis and modifier checks
// do not look at their term.
bool Passes(bool test, const RestrictionTerm& term) {
    return test != term.negate;
}

std::string_view Field(const EditRestriction& restriction, const Ub92ClaimRecord& claim) {
    return restriction.field.View(claim);
}

// A failing restriction with its own number, severity and invalid text.
int ReportInvalid(ClaimRun& run, const EditRestriction& restriction, std::string_view detail,
                  std::string_view data) {
    return ReportRestrictionError(run, restriction, restriction.displayName,
                                  restriction.errorNumber, detail, data);
}

// A code-check message: its own text and severity, numbered after the box.
int ReportCodeCheck(ClaimRun& run, const EditRestriction& restriction, int code,
                    std::string_view data) {
    // The starting letter is overwritten in either case, since CodeCheckMessage sets the severity
    // for a known code and for the fallback. With an unknown code the message still carries the
    // number passed in, but the text and severity of the first row.
    char severity = 'F';
    const CodeCheckRecord& record = CodeCheckMessage(code, severity);
    return ReportRestrictionErrorText(run, restriction, restriction.displayName, code, record.text,
                                      "", severity, data);
}

bool ContainsAny(std::string_view text, std::string_view characters) {
    return text.find_first_of(characters) != std::string_view::npos;
}

// The note for a code that is not found but may hold a letter read as a
// digit.
std::string LookAlikeNote(std::string_view code, std::string_view kind, bool lowercaseL) {
    // Empty when no such letter occurs, so callers can pass the result straight on as the detail.
    // "9921O" gets the note. A lowercase 'l' counts only when the caller asks for it, although the
    // wording of the note stays the same.
    if (!ContainsAny(code, lowercaseL ? "OIl" : "OI")) return {};
    return "(Note: it contains one of the letters 'O' or 'I', which never occur in " +
           std::string(kind) + " codes, but might look like the digits '0' or '1' on some screens)";
}

bool UsesCpt4ThenMedicaid(int carrierClass) {
    // These classes get a second chance: CheckProcedureCode tries the CPT4 table first and the
    // Medicaid table only when that finds nothing. CARR_MEDICAID itself is not among them, as its
    // route depends on the claim's state number.
    return carrierClass == CARR_MEDICAID_PHP || carrierClass == CARR_MEDICAID_LOVELACE ||
           carrierClass == CARR_MEDICAID_HARRINGTON || IsCimarronCarrierClass(carrierClass);
}

// True when the primary class requires a category that the word lacks.
bool LacksCategory(uint32_t word, int carrierClass) {
    // No required bits means no restriction, hence the test for zero. When a class has several
    // bits, one of them is enough: CARR_MEDICAID_PHP asks for bits 18 and 23, and a word with bit
    // 23 alone is accepted.
    const uint32_t required = RequiredCategoryBits(carrierClass);
    return required != 0 && (word & required) == 0;
}

// MM/DD/YYYY of a claim date, its year expanded to four digits.
std::string SlashedDate(std::string_view date) {
    std::string expanded, out;
    ExpandTwoDigitYear(expanded, date);
    FormatDateSlashed(out, expanded);
    return out;
}

// The procedure code validations check their own field; a display name
// beginning with "8" is the principal procedure (box 80).
int ProcedureCodeOfField(ClaimRun& run, const EditRestriction& restriction, bool cpt, bool hcpcs) {
    // The cpt and hcpcs flags say which kinds of code the edit admits; CheckProcedureCode tells
    // the kinds apart by the first character.
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    return CheckProcedureCode(run, restriction, restriction.field.View(*claim), cpt, hcpcs,
                              restriction.displayName.starts_with("8"));
}

// The field, read as a number, in a revenue-code list.
int RevenueCodeInList(ClaimRun& run, const EditRestriction& restriction,
                      const RestrictionTerm& term, int (*inList)(int32_t)) {
    // Shared by the two plain list checks, which differ only in the function passed as inList. The
    // field is judged by its number, while the message shows it as it stands in the claim. There
    // is no early return for a blank field here, unlike in the procedure code checks.
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    const std::string_view field = Field(restriction, *claim);
    if (Passes(inList(ReadDecimal(field)) != 0, term)) return 1;
    ReportInvalid(run, restriction, "", field);
    return 0;
}

} // namespace

// Searches by code, not by position, since the codes have gaps (0, then 75 onwards). The reference
// points into a constant table and stays valid for the whole run. Code 82 gives 'W' and its text;
// a code without a row gives the first row with 'F'.
const CodeCheckRecord& CodeCheckMessage(int code, char& severity) {
    for (const CodeCheckRecord& record : kCodeCheckRecords)
        if (record.code == code) {
            severity = record.severity;
            return record;
        }
    severity = kCodeCheckRecords[0].severity;
    return kCodeCheckRecords[0];
}

// The bits refer to the word that the code lookups fill, so they must agree with the layout of the
// code tables. The switch is asked first and the IBC test last, so a class with its own case never
// reaches that test. Zero means that the class demands no category.
uint32_t RequiredCategoryBits(int carrierClass) {
    switch (carrierClass) {
    case CARR_MEDICARE:
        return 1u << 17;
    case CARR_MEDICAID:
    case CARR_MEDICAID_CIM:
    case CARR_CONSULTEC:
    case CARR_MEDICAID_LOVELACE:
    case CARR_MEDICAID_HARRINGTON:
        return 1u << 18;
    case CARR_MEDICAID_PHP:
        return (1u << 18) | (1u << 23);
    case CARR_BCBS:
        return 1u << 19;
    case CARR_CHAMPUS_TRICARE:
    case CARR_CHAMPUS_FOUND:
    case CARR_CHAMPVA:
        return 1u << 20;
    case CARR_COMMERCIAL:
        return 1u << 21;
    case CARR_THIN:
        return 1u << 22;
    case CARR_HEALTHPLUS:
        return 1u << 23;
    case CARR_HMO:
        return 1u << 24;
    case CARR_HIGHMARK:
        return 1u << 25;
    default:
        break;
    }
    return IsIbcCarrierClass(carrierClass) ? 1u << 26 : 0;
}

// Returns 1 when the code may stand and 0 when messageCode has been set; on 1 messageCode is left
// untouched. A 0 can mean a warning as well as an error, which only the code's row tells. Example
// for a code deleted last year: y of 2 passes, y of 1 warns, or is an error when late, and y of 0
// is an error.
int GraceDecision(const ClaimRun& run, uint32_t word, CodeGroup group, int& messageCode) {
    const GroupCodes codes = CodesOf(group);
    const uint32_t history =
        kCodeDeletedThisYear | kCodeAddedThisYear | kCodeDeletedLastYear | kCodeAddedLastYear;
    const Ub92ClaimRecord* claim = run.claim;
    // Codes without any history bit leave here, before the dates are read, so bad dates do not
    // matter for them.
    if ((word & history) == 0 || claim == nullptr) return 1;
    const std::string_view from = claim->statement_from.View();
    const std::string_view to = claim->statement_to.View();
    // A blank end of the covers period takes the other end.
    int y = INT_MIN;
    // y starts at INT_MIN as a mark, so that a period which could not be worked out is told apart
    // from a true difference of 0 or a negative one.
    const bool late = FiscalYearsSinceService(from, to, to, from, y);
    if (y == INT_MIN) return 1; // not valid dates: nothing to decide on
    const bool deleted = (word & kCodeDeletedThisYear) != 0;
    const bool added = (word & kCodeAddedThisYear) != 0;
    const bool deletedLast = (word & kCodeDeletedLastYear) != 0;
    const bool addedLast = (word & kCodeAddedLastYear) != 0;
    // Deletion is tested before addition, so a word with both bits for the same year gets the
    // deletion message.
    if ((deleted && y == 0) || (deletedLast && y == 1)) {
        messageCode = late ? codes.deletedError : codes.deletedWarning;
        return 0;
    }
    // This must come before the next test. A code deleted last year and added again this year,
    // with y at 0, is treated as added here; further down the deletedLast test would match y <= 0
    // and report it as deleted. For the same reason the late case returns at once instead of
    // falling through.
    if ((added && y == 0) || (addedLast && y == 1)) {
        if (late) return 1;
        messageCode = codes.addedWarning;
        return 0;
    }
    // Service in a year after the deletion has no grace period, so the late flag plays no part:
    // the result is an error.
    if ((deleted && y < 0) || (deletedLast && y <= 0)) {
        messageCode = codes.deletedError;
        return 0;
    }
    // The mirror case, with service in a year before the code was added. A code added last year
    // passes at y of 0, warns at 1 unless late, and is an error from 2 on.
    if ((added && y > 0) || (addedLast && y > 1)) {
        messageCode = codes.addedLaterError;
        return 0;
    }
    return 1;
}

// Runs its tests in a fixed order and stops at the first that reports: kind of code, lookup, payer
// category, then service dates. Blank codes pass, so a required field needs a check of its own. A
// result of 0 means that a test failed, even when the message is only a warning such as 87.
int CheckProcedureCode(ClaimRun& run, const EditRestriction& restriction, std::string_view code,
                       bool cptAllowed, bool hcpcsAllowed, bool principal) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr || IsBlank(code)) return 1;
    const char* label = cptAllowed && hcpcsAllowed ? "CPT/HCPC" : cptAllowed ? "CPT" : "HCPC";
    // FormatText's %s needs a terminated string, which a string_view does not promise, hence the
    // copy.
    const std::string codeText(code);
    const std::string data = principal ? FormatText("P.C. (Box 79) [%s], %s:[%s] ",
                                                    claim->procedure_coding_method.Str().c_str(),
                                                    label, codeText.c_str())
                                       : codeText;
    // The first character decides the kind: a digit makes it a CPT code, a letter a HCPCS code.
    // With only CPT allowed, "J1100" is refused here without a lookup. A code that starts with
    // anything else goes on to the lookup. Reading code[0] relies on the blank check above.
    if ((IsDigitByte(code[0]) && !cptAllowed) || (IsAlphaByte(code[0]) && !hcpcsAllowed)) {
        ReportInvalid(run, restriction, "", data);
        return 0;
    }
    const int carrierClass = claim->carrier_class;
    const std::string& dataDir = Shell().dataDir;
    const bool exactLength = !IsIbcCarrierClass(carrierClass);
    uint32_t word = 0;
    // The lookups return nonzero when the code is not found, so this starts as not found.
    int notFound = 1;
    // Remembers whether the Medicaid table was in play; its one later use is to let the look-alike
    // note also search for a lowercase 'l'.
    bool medicaidPath = true;
    if (carrierClass == CARR_MEDICAID && claim->carrier_state_number == 33) {
        notFound = LookupCpt4MedicaidCode(code, word, dataDir);
    } else if (UsesCpt4ThenMedicaid(carrierClass)) {
        notFound = LookupCpt4Code(code, word, dataDir, exactLength);
        if (notFound) notFound = LookupCpt4MedicaidCode(code, word, dataDir);
    } else {
        medicaidPath = false;
        notFound = LookupCpt4Code(code, word, dataDir, exactLength);
    }
    if (notFound) {
        ReportInvalid(run, restriction, LookAlikeNote(code, "CPT", medicaidPath), data);
        return 0;
    }
    // Stands before the date check, so a code that the payer's class does not take is reported as
    // 92 and its history is not considered.
    if (LacksCategory(word, carrierClass)) {
        ReportCodeCheck(run, restriction, 92, data);
        return 0;
    }
    int messageCode = 0;
    if (GraceDecision(run, word, CodeGroup::Cpt, messageCode)) return 1;
    ReportCodeCheck(run, restriction, messageCode, data);
    return 0;
}

// When the lookup fails, expected holds the number of digits the code should have. With too few
// digits the message names the length: "81" where 3 are expected gives 98, "812" where 4 are
// expected gives 99. With enough digits the code is simply wrong and gets the restriction's own
// text. No payer category is tested for these codes.
int CheckIcd9ProcCode(ClaimRun& run, const EditRestriction& restriction, std::string_view code) {
    if (run.claim == nullptr || IsBlank(code)) return 1;
    const std::string data =
        FormatText("P.C. (Box 79) [9], ICD9 Proc Code:[%s] ", std::string(code).c_str());
    uint32_t word = 0;
    int expected = 0;
    if (LookupIcd9ProcCode(code, word, expected, Shell().dataDir) != 0) {
        if (CountDigits(code) >= expected)
            ReportInvalid(run, restriction, "", data);
        else
            ReportCodeCheck(run, restriction, expected == 3 ? 98 : 99, data);
        return 0;
    }
    int messageCode = 0;
    if (GraceDecision(run, word, CodeGroup::Icd9Procedure, messageCode)) return 1;
    ReportCodeCheck(run, restriction, messageCode, data);
    return 0;
}

// The outcome tells gcev_modifier whether to look at the second modifier; it does not tell whether
// this one passed, which stands in run.edit.errorReported. A blank or accepted modifier gives
// Ended. The procedure code only takes part in the lookup.
ModifierOutcome CheckModifier(ClaimRun& run, const EditRestriction& restriction,
                              std::string_view modifier, std::string_view procedureCode) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr || IsBlank(modifier)) return ModifierOutcome::Ended;
    uint32_t word = 0;
    // A report that counted as an error ends the check; a warning or a
    // suppressed message goes on to the second modifier.
    if (LookupModifierCode(modifier, word, procedureCode, 0, Shell().programDir) != 0) {
        const int counted =
            ReportInvalid(run, restriction, LookAlikeNote(modifier, "MOD", false), modifier);
        return counted ? ModifierOutcome::Ended : ModifierOutcome::GoOn;
    }
    if (LacksCategory(word, claim->carrier_class)) {
        const int counted = ReportCodeCheck(run, restriction, 105, modifier);
        return counted ? ModifierOutcome::Ended : ModifierOutcome::GoOn;
    }
    int messageCode = 0;
    if (GraceDecision(run, word, CodeGroup::Modifier, messageCode)) return ModifierOutcome::Ended;
    const int counted = ReportCodeCheck(run, restriction, messageCode, modifier);
    // A grace-period error goes on only when it counted; its warnings end.
    const GroupCodes codes = CodesOf(CodeGroup::Modifier);
    // For modifiers these are 102 and 103. A counted 102 gives GoOn, while the warnings 100 and
    // 101 give Ended whether they counted or not.
    const bool error = messageCode == codes.deletedError || messageCode == codes.addedLaterError;
    return error && counted ? ModifierOutcome::GoOn : ModifierOutcome::Ended;
}

int IsStandardRevenueCode(int32_t number) {
    return InRanges(kStandardRevenueCodes, number);
}

int IsIbcRevenueCode(int32_t number) {
    return InRanges(kIbcRevenueCodes, number);
}

// Admits codes that begin with a digit and refuses those that begin with a letter.
int gcev_cpt4(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm&) {
    return ProcedureCodeOfField(run, restriction, true, false);
}

int gcev_cpt4_or_hcpcs(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm&) {
    return ProcedureCodeOfField(run, restriction, true, true);
}

// The reverse of gcev_cpt4: a code that begins with a digit is refused before any lookup.
int gcev_hcpcs(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm&) {
    return ProcedureCodeOfField(run, restriction, false, true);
}

// After the lookup, one chain of tests on the word's bits gives at most one message, and the first
// match wins. The service dates come last, so a code that is wrong for the patient's sex is
// reported as such even if it has also been deleted.
int gcev_icd9(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm&) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    const std::string_view code = Field(restriction, *claim);
    if (IsBlank(code)) return 1;
    uint32_t word = 0;
    int expected = 0;
    if (IsIbcCarrierClass(claim->carrier_class)) {
        // IBC classes have a lookup of their own, and a miss gets the restriction's text whatever
        // the number of digits.
        if (LookupIcd9IbcCode(code, word, expected, Shell().dataDir) != 0) {
            ReportInvalid(run, restriction, "", code);
            return 0;
        }
    } else if (LookupIcd9Code(code, word, expected, Shell().dataDir) != 0) {
        // A code with fewer digits than the table expects gets a message about its length: 75 when
        // 4 are expected, otherwise 76.
        if (CountDigits(code) >= expected)
            ReportInvalid(run, restriction, "", code);
        else
            ReportCodeCheck(run, restriction, expected == 4 ? 75 : 76, code);
        return 0;
    }
    const std::string_view sex = claim->patient_sex.View();
    const std::string_view birth = claim->patient_birth_date.View();
    const std::string_view from = claim->statement_from.View();
    const std::string codeText(code);
    int message = 0;
    std::string data = codeText;
    // A blank or unknown sex does not start with 'F' or 'M' and so fails both this test and the
    // next one for codes limited to one sex.
    if ((word & kDiagnosisFemalesOnly) && !sex.starts_with('F')) {
        message = 78;
    } else if ((word & kDiagnosisMalesOnly) && !sex.starts_with('M')) {
        message = 79;
    } else if ((word & kDiagnosisNewbornsOnly) && IsAtLeastAge(birth, from, 1) == 0) {
        message = 77;
        data = FormatText("ICD9 code [%s], Birth Date [%8.8s] Covers Period From [%8.8s]",
                          codeText.c_str(), std::string(birth).c_str(), std::string(from).c_str());
    } else if ((word & kDiagnosisNotPrincipal) && restriction.displayName == "67") {
        message = 80;
    } else if ((word & kDiagnosisAge13AndOlder) && IsAtLeastAge(birth, from, 13) == 0) {
        message = 81;
        data = FormatText("ICD9 code [%s], Birth Date [%s] Covers Period From [%s]",
                          codeText.c_str(), SlashedDate(birth).c_str(), SlashedDate(from).c_str());
    } else if (GraceDecision(run, word, CodeGroup::Icd9, message)) {
        return 1;
    }
    ReportCodeCheck(run, restriction, message, data);
    return 0;
}

int gcev_icd9_proc(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm&) {
    const Ub92ClaimRecord* claim = run.claim;
    return claim ? CheckIcd9ProcCode(run, restriction, Field(restriction, *claim)) : 1;
}

// Works on a whole service line: the restriction names the hcpcs_rates box, and its slot also
// picks the two modifiers. Another field, or a slot past the last service line, passes without a
// check; the slot test also keeps the array accesses below in range.
int gcev_modifier(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm&) {
    const Ub92ClaimRecord* claim = run.claim;
    const BoxField& box = restriction.field;
    if (claim == nullptr || box.field == nullptr || box.field->name != "hcpcs_rates" ||
        box.slot >= kServiceLineSlots)
        return 1;
    const std::string_view procedure = claim->hcpcs_rates[box.slot].View();
    if (CheckModifier(run, restriction, claim->modifier1[box.slot].View(), procedure) ==
        ModifierOutcome::Ended)
        return run.edit.errorReported ? 0 : 1;
    // The first modifier's error, when it counted, stays reported whatever
    // the second one gives: a warning on the second must not let the claim
    // pass.
    const int firstError = run.edit.errorReported;
    // The outcome is not needed, as there is no further modifier to go on to; errorReported
    // carries the result.
    CheckModifier(run, restriction, claim->modifier2[box.slot].View(), procedure);
    run.edit.errorReported |= firstError;
    return run.edit.errorReported ? 0 : 1;
}

// Payer-independent list check; the edit definition chooses between this and
// gcev_valid_rev_code_ibc, as neither looks at the claim's carrier class.
int gcev_valid_rev_code(ClaimRun& run, const EditRestriction& restriction,
                        const RestrictionTerm& term) {
    return RevenueCodeInList(run, restriction, term, IsStandardRevenueCode);
}

int gcev_valid_rev_code_ibc(ClaimRun& run, const EditRestriction& restriction,
                            const RestrictionTerm& term) {
    return RevenueCodeInList(run, restriction, term, IsIbcRevenueCode);
}

// Widens the standard list by the term's own values: 176 is in no standard range, but passes when
// the term lists it. With negation the code must be in neither.
int gcev_valid_rev_code_plus(ClaimRun& run, const EditRestriction& restriction,
                             const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    const std::string_view field = Field(restriction, *claim);
    // The list is matched against the code read as a number and written
    // back in decimal, so 176 in the list admits the code 0176.
    const int32_t number = ReadDecimal(field);
    const bool test = IsStandardRevenueCode(number) != 0 ||
                      MatchesArgumentList(std::to_string(number), term.values) != 0;
    if (Passes(test, term)) return 1;
    std::string detail;
    // The list of allowed values is built only for a plain term whose restriction has no invalid
    // text of its own. For a negated term those values are the refused ones, so calling them
    // allowed would be wrong.
    if (!term.negate && IsBlank(restriction.invalidText))
        detail = AllowedValuesText(term) + " plus the standard Revenue Codes.";
    ReportInvalid(run, restriction, detail, field);
    return 0;
}

} // namespace corvix
