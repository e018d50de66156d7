/*
 * Validates provider numbers, physician ids and tax ids, payer responsibility and insured ids on a
 * UB-92 claim, and writes the message when one fails. Each `gcev_` function returns 1 to pass and
 * 0 once it has reported, and passes when the run has no claim. They work out a payer line from
 * the restriction's field or a physician from its display name or their own binding, pick the
 * claim values for it, then call a shared rule. The text builders are kept apart from the checks
 * and only turn values into wording. One validation also changes the run's redirection count, so
 * its answer depends on what ran before it.
 */
#include "claims/edits/edit_provider_validations.h"

#include <optional>
#include <string>
#include <utility>

#include "claims/address/zip_state_checks.h"
#include "claims/edits/claim_run.h"
#include "claims/edits/edit_evaluation.h"
#include "claims/record/carrier_class.h"
#include "claims/record/ub92_claim_reset.h"
#include "claims/shell/error_message.h"
#include "claims/shell/field_rules.h"
#include "claims/shell/text_helpers.h"
#include "claims/tables/app_options.h"
#include "claims/tables/insurance_file.h"
#include "edit_log.h"
#include "edit_matching.h"

namespace corvix {
namespace {

// Without a picture table every insured id is acceptable.
class AcceptEveryInsuredId final : public InsuredIdCheck {
public:
    int ValidateInsuredId(int, std::optional<std::string_view>, std::string_view, std::string_view,
                          int& errorNumber, std::string& message) const override {
        // Both outputs are reset even though the id passes, so a caller that reuses its variables
        // never sees the number or message of an earlier check.
        errorNumber = -1;
        message.clear();
        return 1;
    }
};

// Has static lifetime because InsuredIdCheckOf hands out a reference to it. It holds no state, so
// all runs can share it.
const AcceptEveryInsuredId kAcceptEveryInsuredId;

// The provider kinds of the PIN rules, as their letters' codes: 'R' the
// attending physician, 'S' the other physicians (both with the rendering
// provider rules), '3' the provider of a payer line.
constexpr int kKindAttending = 'R';
constexpr int kKindOtherPhysician = 'S';
constexpr int kKindProvider = '3';

// The explanation of a PIN rule comes back in a buffer of 199 characters.
constexpr size_t kPinExplanationWidth = 198;

// A format with exactly one `%s`, the name of a setting. It starts with a space because it is
// appended to a finished sentence.
constexpr char kTaxIdAdvice[] =
    " If your input file is anything but 837i format and your PMS does not put tax ids here, "
    "change your settings by clicking on Setup, then select the HIPAA tab and check that '%s' "
    "is set to 'Varies','PIN' or 'UPIN' as needed.";
constexpr char kManageIdList[] = " Click on the Setup icon then on the HIPAA tab then on the "
                                 "'Manage HIPAA ID List' button.";
// The only one of the three instruction pieces that goes through FormatText; its `%s` takes the id
// box. The pieces before and after it are joined as plain text.
constexpr char kEnterTaxIds[] = " For every id found in %s you must enter the tax id (and its "
                                "type) that corresponds to that PIN or UPIN.";
constexpr char kNo837Needed[] = " If your practice management system can output HIPAA 837i "
                                "files, you won't need to fill out this page.";

// What the texts of one physician name.
struct PhysicianNames {
    // The number and order of the `%s` places in these texts are fixed by the callers: one here
    // for the tax id. A text with more places than its caller has arguments would read arguments
    // that were never passed.
    const char* taxId;        // "The ... Tax Id [%s] is not a tax id. ..."
    const char* setting;      // the HIPAA page's setting of the physician's box
    // Two places, in this order: the physician's id, then the payer's name.
    const char* idList;       // "Box ... [%s] ... for payer '%s' ... was not found ..."
    const char* idBox;        // the id box the HIPAA id list is filled from
    const char* missingTaxId; // 837i input
    // Two places, in this order: the tax id, then the PIN or UPIN.
    const char* qualifier;    // "Box ... Tax Id [%s], Pin/UPIN [%s]: ..."
    const char* missingQualifier;
    const char* missingId; // "Missing ... ID in box ... The payer '%s' requires: "
};

// Returns a reference to a function-local static, so the pointers inside stay valid for the life
// of the program. The three sets differ in spacing and closing punctuation as well as in box and
// title, so folding them into one template would change the messages users see.
const PhysicianNames& NamesOf(Physician physician) {
    static const PhysicianNames kAttending = {
        "The Attending Physician Tax Id [%s] is not a tax id. Must be nine digits and not all "
        "zeros.",
        "Attending Physician (Box82) contains",
        "Box 82 [%s] Attending Physician Id for payer '%s' was not found in the list of PINs "
        "to TAX IDs.",
        "Attending Phys Id (box 82)",
        "Missing Attending Physician Tax ID",
        "Box 82 Tax Id [%s], Pin/UPIN [%s]: Attending Physician Tax Id Qualifier was not found.",
        "Missing Attending Physician Tax ID Qualifier (SSN vs EIN).",
        "Missing Attending Physician ID in box 82. The payer '%s' requires: ",
    };
    static const PhysicianNames kOperating = {
        "The Operating Physician Tax Id [%s] is not a tax id. Must be nine digits and not all "
        "zeros.",
        "Other Physician A (Box83a) contains",
        "Box 83a [%s] Operating Physician Id for payer '%s'  was not found in the list of PINs "
        "to TAX IDs.",
        "Operating Phys Id (box 83a)",
        "Missing Operating Physician Tax ID.",
        "Box 83a Tax Id [%s], Pin/UPIN [%s]: Operating Physician Tax Id Qualifier was not "
        "found.",
        "Missing Operating Physician Tax ID Qualifier (SSN vs EIN).",
        "Missing Operating Physician ID in box 83a. The payer '%s' requires: ",
    };
    static const PhysicianNames kOther = {
        "The Other Physician Tax Id [%s] is not a tax id. Must be nine digits and not all "
        "zeros.",
        "Other Physician B (Box83b) contains",
        "Box 83b [%s] Other Physician Id for payer '%s'  was not found in the list of PINs to "
        "TAX IDs.",
        "Other Phys Id (box 83b)",
        "Missing Other Physician Tax ID.",
        "Box 83b Tax Id [%s], Pin/UPIN [%s]: Other Physician Tax Id Qualifier was not found.",
        "Missing Other Physician Tax ID Qualifier (SSN vs EIN).",
        "Missing Other Physician ID in box 83b. The payer '%s' requires: ",
    };
    switch (physician) {
    case Physician::Attending:
        return kAttending;
    case Physician::Operating:
        return kOperating;
    // Other leaves the switch and shares the final return, which also gives the function a result
    // for a value outside the enumeration.
    case Physician::Other:
        break;
    }
    return kOther;
}

// The id-list instruction that ends the id-list and qualifier texts.
std::string IdListInstruction(Physician physician) {
    return std::string(kManageIdList) + FormatText(kEnterTaxIds, NamesOf(physician).idBox) +
           kNo837Needed;
}

// FormatText is given C strings, and a view need not end in NUL, so callers copy through here
// first. The temporary lives until the end of the full expression, which is long enough for the
// `c_str()` passed in the same call.
std::string Str(std::string_view text) {
    return std::string(text);
}

// The physician whose fields a display name selects.
std::optional<Physician> PhysicianOfDisplayName(std::string_view name) {
    if (name.starts_with("82")) return Physician::Attending;
    if (name.starts_with("83a")) return Physician::Operating;
    if (name.starts_with("83c")) return Physician::Other;
    return std::nullopt;
}

// Views into the claim record, not copies: they must not be kept past a change to the claim.
struct PhysicianTaxFields {
    std::string_view id, taxId, taxQualifier;
};

PhysicianTaxFields TaxFieldsOf(const Ub92ClaimRecord& claim, Physician physician) {
    switch (physician) {
    case Physician::Attending:
        return {claim.attending_id.View(), claim.attending_tax_id.View(),
                claim.attending_tax_id_qualifier.View()};
    case Physician::Operating:
        return {claim.operating_id.View(), claim.operating_tax_id.View(),
                claim.operating_tax_id_qualifier.View()};
    case Physician::Other:
        break;
    }
    // Only the first of the other physicians is looked at here; the second one's id is read in
    // gcev_provider_no under "83e".
    return {claim.other_phys_id[0].View(), claim.other_phys_tax_id[0].View(),
            claim.other_phys_tax_id_qualifier[0].View()};
}

// With this input format the messages shrink to a plain "missing" text, because the advice about
// filling the HIPAA id list applies to other inputs.
bool Is837Input() {
    return PublishedOrDefaultOptions().InputFileFormat == 2;
}

// The carrier output file of the claim, or the one the evaluation was given.
const CInsuranceFile* InsuranceFileOf(const ClaimRun& run, const Ub92ClaimRecord& claim) {
    // The claim's own file wins over the run's. The result is null when neither is set.
    return claim.insurance_file ? claim.insurance_file : run.edit.insuranceFile;
}

// Reports under the restriction's own box name and error number. Callers ignore the result and
// return 0 themselves. Most pass an empty detail and put the whole sentence in the data argument.
int Report(ClaimRun& run, const EditRestriction& restriction, std::string_view detail,
           std::string_view data) {
    return ReportRestrictionError(run, restriction, restriction.displayName,
                                  restriction.errorNumber, detail, data);
}

// A catalogue text naming box 1a of the claim form names the restriction's
// box instead.
std::string CatalogueTextForBox(const std::string& text, std::string_view box) {
    // Only the first "box 1a" is replaced, and the 6 is its length: with box "60a" the text "box
    // 1a is blank" becomes "box 60a is blank". A text without it comes back unchanged.
    std::string out = text;
    const size_t at = out.find("box 1a");
    if (at != std::string::npos) out.replace(at, 6, "box " + std::string(box));
    return out;
}

// HasRequiredPhysicianIds decides the outcome; the requirement number read afterwards only words
// the message. The physician's enumeration value is used as an offset from element 4, so the order
// of that enumeration is tied to the order of the file's columns.
int PhysicianIdsValidation(ClaimRun& run, const EditRestriction& restriction, Physician physician) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    const CInsuranceFile* file = InsuranceFileOf(run, *claim);
    if (HasRequiredPhysicianIds(*claim, physician, file)) return 1;
    // Columns 35, 36 and 37 of the file's record are its last three numbers.
    const int requirement = file->furtherNumbers[4 + static_cast<size_t>(physician)];
    Report(run, restriction, "",
           MissingPhysicianIdText(physician, claim->carrier_name.View(), requirement));
    return 0;
}

} // namespace

const InsuredIdCheck& InsuredIdCheckOf(const ClaimRun& run) {
    // Returns a reference, so a check supplied by the run must outlive the use made of it.
    return run.insuredIdCheck ? *run.insuredIdCheck : kAcceptEveryInsuredId;
}

std::string ProviderTaxIdText(std::string_view providerNumber) {
    return FormatText("The Provider No [%s] is not a tax id. Must be nine digits and not all "
                      "zeros.",
                      Str(providerNumber).c_str()) +
           FormatText(kTaxIdAdvice, "Provider (Boxes 51a-51c) contains");
}

std::string PhysicianTaxIdText(Physician physician, std::string_view taxId) {
    const PhysicianNames& names = NamesOf(physician);
    return FormatText(names.taxId, Str(taxId).c_str()) + FormatText(kTaxIdAdvice, names.setting);
}

std::string PhysicianIdListText(Physician physician, std::string_view id,
                                std::string_view insuranceName, bool input837) {
    const PhysicianNames& names = NamesOf(physician);
    // For 837i input the id and payer name are not shown, and the id-list instruction is left out.
    if (input837) return names.missingTaxId;
    return FormatText(names.idList, Str(id).c_str(), Str(insuranceName).c_str()) +
           IdListInstruction(physician);
}

std::string PhysicianQualifierText(Physician physician, std::string_view taxId, std::string_view id,
                                   bool input837) {
    const PhysicianNames& names = NamesOf(physician);
    if (input837) return names.missingQualifier;
    return FormatText(names.qualifier, Str(taxId).c_str(), Str(id).c_str()) +
           IdListInstruction(physician);
}

// The requirement is a set of bits, one for each kind of id, and the text lists those that are
// set. Requirement 5 is 1 + 4, so the list reads " Tax Id, UPIN," before its end is tidied.
std::string MissingPhysicianIdText(Physician physician, std::string_view insuranceName,
                                   int requirement) {
    std::string text = FormatText(NamesOf(physician).missingId, Str(insuranceName).c_str());
    if (requirement & 1) text += " Tax Id,";
    if (requirement & 2) text += " PIN,";
    if (requirement & 4) text += " UPIN,";
    if (requirement & 8) text += " National Provider Id,";
    // Turns the last comma into the full stop, giving " Tax Id, UPIN." for 5. With none of the
    // four bits set the text still ends in the space after "requires:", so nothing is replaced.
    if (!text.empty() && text.back() == ',') text.back() = '.';
    return text;
}

// Checks one id against the PIN rules, then the provider number as a tax id when the options say
// providers are identified by one. The provider number of the field's payer line is the default
// value; certain display names switch to a physician's id and kind instead. The term's negation
// affects only the PIN rule, not the tax id test.
int gcev_provider_no(ClaimRun& run, const EditRestriction& restriction,
                     const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    // A field outside the payer lines has no line: no letter, no provider
    // number and no payer id.
    const int n = PayerLineOf(restriction.field);
    const std::string& name = restriction.displayName;
    std::string label = name.size() >= 3 ? name.substr(0, 2) : name;
    if (n >= 0) label += static_cast<char>('a' + n);
    // The index is used only when it is not negative; PayerLineOf gives 0 to 2 or -1, so the line
    // arrays are never read with -1.
    const std::string_view providerNumber = n >= 0 ? claim->provider_no[n].View() : "";
    const std::string_view payerId = n >= 0 ? claim->payer_id[n].View() : "";

    std::string_view value = providerNumber;
    int kind = kKindProvider;
    if (name == "82a") {
        // Both conditions must hold for the attending id to be let through, and then neither the
        // PIN rule nor the tax id test runs.
        if (gce_specialhandling(run, restriction, term) &&
            IsInpatientBillType(claim->type_of_bill.View(), claim->carrier_class,
                                claim->carrier_state_number))
            return 1;
        value = claim->attending_id.View();
        kind = kKindAttending;
    } else if (name == "83a") {
        value = claim->operating_id.View();
        kind = kKindOtherPhysician;
    } else if (name == "83c") {
        value = claim->other_phys_id[0].View();
        kind = kKindOtherPhysician;
    } else if (name == "83e") {
        // The field after the other physician's id: the second other
        // physician's id.
        value = claim->other_phys_id[1].View();
        kind = kKindOtherPhysician;
    }

    std::string explanation;
    const bool fits =
        CheckProviderPinFormat(claim->insurance_key, payerId, value, kind, explanation) != 0;
    // Cut before the message is built, so the reported text never carries more than 198 characters
    // of explanation.
    if (explanation.size() > kPinExplanationWidth) explanation.resize(kPinExplanationWidth);
    // Equality covers both senses of the term: a plain term (negate false) reports when the id
    // does not fit, and a negated term reports when it does.
    if (fits == term.negate) {
        // The bracketed value is the restriction's own field, while the last argument is the id
        // that was actually checked.
        ReportRestrictionError(
            run, restriction, label, restriction.errorNumber,
            FormatText("[%s] %s", Str(restriction.field.View(*claim)).c_str(), explanation.c_str()),
            value);
        return 0;
    }
    const int idType = PublishedOrDefaultOptions().HIPAAProviderIdType;
    // IsValidTaxIdFormat is used here with nonzero meaning a bad tax id, the reverse of what its
    // name suggests. Zero lets the number pass.
    if ((idType == kIdSsn || idType == kIdEin) && IsValidTaxIdFormat(providerNumber) != 0) {
        Report(run, restriction, "", ProviderTaxIdText(providerNumber));
        return 0;
    }
    return 1;
}

// Reports at most one problem a call, in a fixed order: an id without a tax id, then a malformed
// tax id, then a tax id without a qualifier. When id and tax id are both blank nothing is
// reported.
int gcev_tax_id_lookup(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm&) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    const std::optional<Physician> physician = PhysicianOfDisplayName(restriction.displayName);
    if (!physician) return 1;
    const PhysicianTaxFields f = TaxFieldsOf(*claim, *physician);
    const bool input837 = Is837Input();
    if (IsBlank(f.taxId) && !IsBlank(f.id)) {
        Report(run, restriction, "",
               PhysicianIdListText(*physician, f.id, claim->carrier_name.View(), input837));
        return 0;
    }
    // The format is tested only when the qualifier is exactly "EIN" or "SSN". A blank qualifier
    // falls through to the next test, and a tax id with any other qualifier passes.
    if (!IsBlank(f.taxId) && (f.taxQualifier == "EIN" || f.taxQualifier == "SSN") &&
        IsValidTaxIdFormat(f.taxId) != 0) {
        Report(run, restriction, "", PhysicianTaxIdText(*physician, f.taxId));
        return 0;
    }
    if (IsBlank(f.taxQualifier) && !IsBlank(f.taxId)) {
        Report(run, restriction, "", PhysicianQualifierText(*physician, f.taxId, f.id, input837));
        return 0;
    }
    return 1;
}

// The term is not used by the three physician id validations, so negating it does not change their
// answer.
int gcev_attending_id(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm&) {
    return PhysicianIdsValidation(run, restriction, Physician::Attending);
}

int gcev_operating_id(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm&) {
    return PhysicianIdsValidation(run, restriction, Physician::Operating);
}

int gcev_other_phys_id(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm&) {
    return PhysicianIdsValidation(run, restriction, Physician::Other);
}

int gcev_one_primary_payer(ClaimRun& run, const EditRestriction& restriction,
                           const RestrictionTerm&) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    int primaries = 0;
    std::string names;
    // Responsibility and payer name are read with the same index, so the two arrays must stay
    // aligned by payer line.
    for (size_t i = 0; i < claim->payer_responsibility.size(); ++i) {
        if (!claim->payer_responsibility[i].View().starts_with('P')) continue;
        // The count is tested before it is raised, so the separator goes only between names:
        // primaries on lines A and C named FIRST and THIRD give "FIRST, THIRD".
        if (primaries++ > 0) names += ", ";
        names += claim->payer_name[i].View();
    }
    if (primaries == 1) return 1;
    Report(run, restriction, "",
           primaries == 0
               ? std::string("There must be a primary payer")
               : FormatText("There cannot be more than one primary payer. Data in Error: '%s' ",
                            names.c_str()));
    return 0;
}

int gcev_payer_paper(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm&) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    const CInsuranceFile* file = InsuranceFileOf(run, *claim);
    // Fails only when the options ask for an error, a carrier file is known and that file is of
    // the paper class. The null test must come before the class is read.
    if (PublishedOrDefaultOptions().PaperVsNotify != kPaperError || file == nullptr ||
        file->carrierClass != CARR_PAPER)
        return 1;
    Report(run, restriction, "Commercial payor not found.", restriction.field.View(*claim));
    return 0;
}

int gcev_cert_ssn_hic(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm&) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    // Only the insured fields of a payer line have an insured id to check.
    const int n = PayerLineOf(restriction.field);
    if (n < 0) return 1;
    const int carrierClass = claim->payer_carrier_class[n];
    // Left without a value for the other carrier classes, so the check can tell "no payer id
    // applies" from a payer id that is blank.
    std::optional<std::string_view> payerId;
    if (carrierClass == CARR_COMMERCIAL || carrierClass == CARR_THIN)
        payerId = claim->payer_id[n].View();
    // Lines B and C always go by their own payer name. Line A does so only for the commercial,
    // paper and thin classes; otherwise the claim's carrier name is used.
    const bool ownName = n > 0 || carrierClass == CARR_COMMERCIAL || carrierClass == CARR_PAPER ||
                         carrierClass == CARR_THIN;
    const std::string_view carrierName =
        ownName ? claim->payer_name[n].View() : claim->carrier_name.View();
    int errorNumber = -1;
    std::string message;
    if (InsuredIdCheckOf(run).ValidateInsuredId(claim->insurance_key, payerId, carrierName,
                                                claim->cert_ssn_hic_id[n].View(), errorNumber,
                                                message))
        return 1;
    // The check's error number selects the catalogue text, and its message goes along as the data.
    // A number the catalogue lacks gives no report and the validation passes.
    const CErrorMessage::Entry* entry = ErrorMessages().Find(errorNumber);
    if (entry == nullptr) return 1;
    Report(run, restriction, CatalogueTextForBox(entry->text, restriction.displayName), message);
    return 0;
}

// Reports at most once while the redirection count stays at zero, so the order in which
// restrictions are walked decides which one reports. It applies to payer line A only, to an
// insured id of exactly nine characters of any kind, and not to the Medicaid CIM class.
int gcev_ssn_cant_redirect(ClaimRun& run, const EditRestriction& restriction,
                           const RestrictionTerm&) {
    EditEngineState& state = run.edit;
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr || PayerLineOf(restriction.field) != 0 ||
        claim->cert_ssn_hic_id[0].View().size() != 9 || claim->carrier_class == CARR_MEDICAID_CIM ||
        state.redirectionCount != 0)
        return 1;
    // Raised before the catalogue is searched, so the one chance is used up even when entry 136 is
    // absent and nothing is reported.
    ++state.redirectionCount;
    const CErrorMessage::Entry* entry = ErrorMessages().Find(136);
    if (entry == nullptr) return 1;
    ReportEditError(run, "Based on", restriction.fieldDescription, restriction.displayName, 0,
                    restriction.errorNumber, "",
                    CatalogueTextForBox(entry->text, restriction.displayName), restriction.severity,
                    restriction.field.View(*claim), claim);
    return 0;
}

} // namespace corvix
