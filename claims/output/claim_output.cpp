// HIPAA identifiers and the output preparation of a UB-92 claim.
#include "claims/output/claim_output.h"

#include <array>
#include <vector>

#include "claims/address/zip_state_checks.h"
#include "claims/edits/claim_run.h"
#include "claims/edits/edit_evaluation.h"
#include "claims/record/carrier_class.h"
#include "claims/shell/field_normalizers.h"
#include "claims/shell/run_messages.h"
#include "claims/shell/text_helpers.h"
#include "claims/tables/app_options.h"
#include "claims/tables/insurance.h"
#include "claims/tables/insurance_file.h"
#include "claims/tables/insurance_file_table.h"
#include "claims/tables/insurance_table.h"
#include "claims/tables/org_person_name_list.h"
#include "claims/tables/tax_id_list.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

// Values of the InputFileFormat option that the steps below treat apart from the rest.
constexpr int32_t kInputPrintImage = 0;
constexpr int32_t kInput837 = 2;
constexpr size_t kPayerLines = 3;
// Widths in characters: a tax id is cut to the first, a code is searched for its point within the
// second, and long remarks are split by the third.
constexpr size_t kTaxIdWidth = 17;
constexpr size_t kCodeWidth = 14;
constexpr size_t kRemarksLineWidth = 50;
constexpr int kPracticeNameWarning = 110;

// The id-type setting `which` names.
int IdKindOf(int which) {
    // Returns a setting, not the kind of a particular id: one provider id type applies to the
    // whole run, and each physician role has its own.
    const CAppOptions& o = PublishedOrDefaultOptions();
    switch (which) {
    case kResolveProviderNumber:
        return o.HIPAAProviderIdType;
    case kResolveAttending:
        return o.HIPAAAttendPhysIdType;
    case kResolveOperating:
        return o.HIPAAOtherPhysAIdType;
    case kResolveOtherPhysician:
        return o.HIPAAOtherPhysBIdType;
    default:
        return kIdNotSet - 1; // changes nothing
    }
}

// ---- payer lines --------------------------------------------------------------------------

// Every text that belongs to payer line n, the same fields in the same order
// for each line: the payer and its provider numbers, address, release,
// assignment and payments; the insured; the employer; the payer exchange
// fields. The primary-payer flag and the responsibility letter stay with
// their position.
std::vector<FieldRef> PayerLineFields(Ub92ClaimRecord& r, size_t n) {
    // RemovePayerLine copies these lists entry by entry, PayerLineHasPayer searches them and both
    // rely on this one list. A field added here is moved, cleared and counted as a sign of a
    // payer; a payer field left out would stay behind when its line is removed. The entries refer
    // to the record itself, so assigning through them changes the claim.
    std::vector<FieldRef> f = {
        r.payer_name[n].Ref(),
        r.provider_no[n].Ref(),
        r.provider_no_qualifier[n].Ref(),
        r.provider_tax_id[n].Ref(),
        r.provider_tax_id_qualifier[n].Ref(),
        r.provider_hn_id[n].Ref(),
        r.payer_address_name[n].Ref(),
        r.payer_address[n].Ref(),
        r.payer_address2[n].Ref(),
        r.payer_city[n].Ref(),
        r.payer_state[n].Ref(),
        r.payer_zip[n].Ref(),
        r.release_info[n].Ref(),
        r.assignment_of_benefits[n].Ref(),
        r.prior_payments[n].Ref(),
        r.est_amount_due[n].Ref(),
        r.insured_name_qualifier[n].Ref(),
        r.insured_name[n].Ref(),
        r.insured_last_name[n].Ref(),
        r.insured_first_name[n].Ref(),
        r.insured_middle_name[n].Ref(),
        r.insured_generation[n].Ref(),
        r.insured_address[n].Ref(),
        r.insured_address2[n].Ref(),
        r.insured_city[n].Ref(),
        r.insured_state[n].Ref(),
        r.insured_zip[n].Ref(),
        r.insured_sex[n].Ref(),
        r.insured_birth_date[n].Ref(),
        r.patient_relationship[n].Ref(),
        r.cert_qualifier[n].Ref(),
        r.cert_ssn_hic_id[n].Ref(),
        r.group_name[n].Ref(),
        r.group_no[n].Ref(),
        r.treatment_auth_code[n].Ref(),
        r.employment_status[n].Ref(),
        r.employer_name[n].Ref(),
        r.employer_address[n].Ref(),
        r.employer_address2[n].Ref(),
        r.employer_city[n].Ref(),
        r.employer_state[n].Ref(),
        r.employer_zip[n].Ref(),
        r.source_of_payment[n].Ref(),
        r.payer_code_1[n].Ref(),
        r.payer_code_2[n].Ref(),
        r.payer_id[n].Ref(),
        r.payer_group_code[n].Ref(),
        r.payer_plan_code[n].Ref(),
    };
    // The number of secondary ids is the same for each line, which keeps the lists of two lines
    // equally long.
    for (size_t k = 0; k < r.provider_secondary_id[n].size(); ++k) {
        f.push_back(r.provider_secondary_id[n][k].Ref());
        f.push_back(r.provider_secondary_id_qualifier[n][k].Ref());
    }
    return f;
}

// ---- relationship tables --------------------------------------------------------------------

struct RelationRow {
    // One translation: the code as it stands in the claim, and the UB-92 code that replaces it.
    std::string_view from;
    std::string_view to;
};

// Codes as used when the relationship is given in HIPAA form. For example, "18" becomes "01" and
// "19" becomes "03".
constexpr RelationRow kHipaaRelations[] = {
    {"18", "01"}, {"01", "02"}, {"19", "03"}, {"43", "04"}, {"17", "05"}, {"10", "06"},
    {"15", "07"}, {"20", "08"}, {"21", "09"}, {"22", "10"}, {"39", "11"}, {"40", "12"},
    {"05", "13"}, {"07", "14"}, {"41", "15"}, {"23", "16"}, {"24", "17"}, {"  ", "18"},
    {"04", "19"}, {"53", "20"}, {"09", "21"}, {"29", "22"}, {"32", "23"}, {"33", "24"},
    {"34", "25"}, {"36", "26"}, {"G8", "27"},
};

// Codes 01 to 20 stay as they are and 21 to 27 are folded into them: "22" becomes "20", "23" and
// "24" become "18", and the other four become "09".
constexpr RelationRow kNsfRelations[] = {
    {"01", "01"}, {"02", "02"}, {"03", "03"}, {"04", "04"}, {"05", "05"}, {"06", "06"},
    {"07", "07"}, {"08", "08"}, {"09", "09"}, {"10", "10"}, {"11", "11"}, {"12", "12"},
    {"13", "13"}, {"14", "14"}, {"15", "15"}, {"16", "16"}, {"17", "17"}, {"18", "18"},
    {"19", "19"}, {"20", "20"}, {"21", "09"}, {"22", "20"}, {"23", "18"}, {"24", "18"},
    {"25", "09"}, {"26", "09"}, {"27", "09"},
};

// The first matching row wins. A code that is in no row, an empty one included, gives "09", so the
// caller cannot tell an unknown code from one that translates to "09".
template <size_t N> std::string Relation(const RelationRow (&table)[N], std::string_view code) {
    for (const RelationRow& row : table)
        if (platform::text::EqualsNoCase(row.from, code)) return std::string(row.to);
    return "09";
}

// ---- steps of the output preparation ----------------------------------------------------------

// The address of a payer line is complete and its state, zip and their
// agreement pass the code tables' checks.
bool PayerAddressIsValid(const Ub92ClaimRecord& r, size_t n) {
    // The second address line is not required.
    if (r.payer_address[n].IsBlank() || r.payer_city[n].IsBlank() || r.payer_state[n].IsBlank() ||
        r.payer_zip[n].IsBlank())
        return false;
    std::string message;
    // The checks return 0 when they pass. The state and the zip are checked on their own before
    // they are compared with each other, and the message of the last check is not passed on.
    return IsKnownStateCode(r.payer_state[n].View()) == 0 &&
           IsValidZipFormat(r.payer_zip[n].View(), true) == 0 &&
           CheckZipForState(r.payer_zip[n].View(), r.payer_state[n].View(), message) == 0;
}

// The payer's address name is not part of this and stays.
void ClearPayerAddress(Ub92ClaimRecord& r, size_t n) {
    r.payer_address[n].Clear();
    r.payer_address2[n].Clear();
    r.payer_city[n].Clear();
    r.payer_state[n].Clear();
    r.payer_zip[n].Clear();
}

// Works on each line by that line's own carrier class, not the claim's. It has to run before
// PayerIdsAndCodes, which copies the finished provider numbers into the batch fields.
void ProviderNumbersForCarriers(Ub92ClaimRecord& r) {
    for (size_t n = 0; n < kPayerLines; ++n) {
        const int32_t lineClass = r.payer_carrier_class[n];
        if (IsCimarronCarrierClass(lineClass)) {
            std::string number = r.provider_no[n].Str();
            if (PrefixThreeCharCode(number, r.federal_tax_id.View()) != 0)
                r.provider_no[n].Assign(number);
        }
        if (lineClass == CARR_CONSULTEC) {
            std::string number = r.provider_no[n].Str();
            // Brings the number towards nine characters: "12345" becomes "000012345", and
            // "0123456789" loses its leading zero and becomes "123456789". A longer number that
            // does not start with zero is left whole, and an empty one becomes nine zeros.
            if (number.size() <= 9)
                number.insert(0, 9 - number.size(), '0');
            else if (number[0] == '0')
                number = number.substr(number.size() - 9);
            r.provider_no[n].Assign(number);
        }
    }
}

// Looks up each line's insurance by carrier class and state, and from it the carrier file. Either
// may be missing, and then the steps that need it are passed over while the defaults still apply.
void PayerIdsAndCodes(Ub92ClaimRecord& r, CInsuranceFileTable& fileTable,
                      CInsuranceTable& insuranceTable) {
    // The state table is fixed: its two numbers are looked up once.
    static const int nm = StateCodeFromAbbrev("NM");
    static const int tx = StateCodeFromAbbrev("TX");
    // The lines are walked from the last to the first. The batch provider ids are cleared and
    // refilled on each turn, so those of the first payer are the ones left at the end.
    for (size_t back = 0; back < kPayerLines; ++back) {
        const size_t n = kPayerLines - 1 - back;
        const int32_t lineClass = r.payer_carrier_class[n];
        const int32_t lineState = r.payer_state_number[n];
        CInsurance* insurance = insuranceTable.Find(lineClass, lineState);
        CInsuranceFile* file =
            insurance != nullptr ? fileTable.GetAt(insurance->fileIndex) : nullptr;
        if (file != nullptr && !IsCommercialGroupCarrierClass(file->carrierClass))
            r.payer_id[n].Assign(CarrierPayerIdText(*file));
        // Tested after the carrier's id has been stored, so for this one class the zeros replace
        // even an id found in the carrier file.
        if (r.payer_id[n].IsBlank() || lineClass == CARR_CHAMPUS_TRICARE)
            r.payer_id[n].Assign("00000");

        for (auto& slot : r.batch_provider_id)
            slot.Clear();
        if (file != nullptr) {
            // The slot comes from the carrier table; a number outside the array, such as a
            // negative one, is ignored. The two carrier classes below fill a fixed slot in
            // addition.
            const int slot = CarrierBatchProviderSlot(*file);
            if (slot >= 0 && static_cast<size_t>(slot) < r.batch_provider_id.size())
                r.batch_provider_id[static_cast<size_t>(slot)].Assign(r.provider_no[n].View());
            if (file->carrierClass == CARR_MEDICAID_LOVELACE)
                r.batch_provider_id[0].Assign(r.provider_no[n].View());
            if (file->carrierClass == CARR_NHP)
                r.batch_provider_id[4].Assign(r.attending_id.View());
        }

        // The source of payment stays as read when the claim's own carrier is unknown or of the
        // Cimarron classes, or when no insurance was found for the line.
        if (r.carrier_class != CARR_UNKNOWN && !IsCimarronCarrierClass(r.carrier_class) &&
            insurance != nullptr) {
            if (lineClass != CARR_PAPER && lineClass != CARR_UNKNOWN)
                r.source_of_payment[n].Assign(std::string(1, insurance->payorSrc));
            // A paper or unknown line keeps the source it came with, but cut to its first
            // character.
            r.source_of_payment[n].Assign(r.source_of_payment[n].View().substr(0, 1));
        }

        if (r.payer_code_1[n].IsBlank()) r.payer_code_1[n].Assign(" ");
        // Only the first payer line can get the "Z", and for most of these classes only in certain
        // states; for the last class the state does not matter.
        const bool zPayer =
            n == 0 &&
            ((lineClass == CARR_MEDICARE && (lineState == nm || lineState == tx)) ||
             ((lineClass == CARR_MEDICAID || lineClass == CARR_BCBS) && lineState == tx) ||
             lineClass == CARR_THIN);
        if (zPayer) {
            // The "Z" is given even if the payer has no name. Any other line without a name loses
            // both codes, including a source of payment set a few steps above.
            r.payer_code_1[n].Assign("Z");
        } else if (r.payer_name[n].IsBlank()) {
            r.source_of_payment[n].Assign(" ");
            r.payer_code_1[n].Assign(" ");
        }
    }
}

void AmountsAndCodes(Ub92ClaimRecord& r, const CInsuranceFile* carrierFile) {
    // A status of one or two characters is left alone; only a longer one is reduced to its digits.
    if (r.patient_status.View().size() > 2) {
        std::string status = r.patient_status.Str();
        KeepDigitsPadded(status, 2, '0', true);
        r.patient_status.Assign(status);
    }
    // Keeps the last character, so "01" becomes "1".
    for (auto* field : {&r.admission_type, &r.admission_source}) {
        const std::string_view text = field->View();
        if (text.size() > 1) field->Assign(text.substr(text.size() - 1));
    }
    // Blank amounts return early, because padding would otherwise put zeros into service lines
    // that are not used.
    auto padAmount = [](FieldRef field) {
        if (field.IsBlank()) return;
        std::string amount = field.Str();
        KeepDigitsPadded(amount, 10, '0', true);
        field.Assign(amount);
    };
    for (size_t i = 0; i < kServiceLineSlots; ++i) {
        padAmount(r.total_charges[i].Ref());
        padAmount(r.non_covered_charges[i].Ref());
    }

    // Diagnosis and procedure codes keep their points for the UB 837 output format. Without a
    // carrier file the format is not known and the points are removed.
    if (carrierFile == nullptr || carrierFile->outputFormat != kFormatUbAnsi837) {
        auto removePoint = [](FieldRef field) {
            // Most codes are empty or hold no point, and stay as they are; a
            // blank code (the empty one first of all) holds none.
            if (field.IsBlank() ||
                field.View().substr(0, kCodeWidth).find('.') == std::string_view::npos)
                return;
            std::string code = field.Str();
            RemoveCharZeroFill(code, kCodeWidth, '.');
            field.Assign(code);
        };
        removePoint(r.principal_diag_code.Ref());
        for (auto& code : r.other_diag_code)
            removePoint(code.Ref());
        removePoint(r.admission_diag_code.Ref());
        removePoint(r.e_code.Ref());
        removePoint(r.principal_proc_code.Ref());
        for (auto& code : r.other_proc_code)
            removePoint(code.Ref());
    }
}

// Revenue code "001", or one whose first two characters read 10 to 18 or 20
// to 26.
bool HasNoRateRevenueCode(std::string_view code) {
    // "001" needs its own test because its first two digits give 0, outside both ranges. By the
    // ranges, "120" gives 12 and matches, while "190" gives 19 and does not.
    if (code == "001") return true;
    if (code.size() < 2 || !IsDigitByte(code[0]) || !IsDigitByte(code[1])) return false;
    const int lead = (code[0] - '0') * 10 + (code[1] - '0');
    return (lead >= 10 && lead <= 18) || (lead >= 20 && lead <= 26);
}

// Applies to claims of the Cimarron carrier classes. The rates are cleared in any case, while the
// practice name is replaced only if the option is on and the tax id starts with one of two known
// numbers.
void UniversityHospitalClaims(ClaimRun& run, Ub92ClaimRecord& r) {
    if (!IsCimarronCarrierClass(r.carrier_class)) return;
    for (size_t i = 0; i < kServiceLineSlots; ++i)
        if (HasNoRateRevenueCode(r.revenue_code[i].View())) r.hcpcs_rates[i].Clear();

    if (PublishedOrDefaultOptions().UnmPin == 0) return;
    std::string_view standard;
    if (r.federal_tax_id.View().starts_with("856003005"))
        standard = "UNIVERSITY OF NM HOSPITAL";
    else if (r.federal_tax_id.View().starts_with("856000642"))
        standard = "UNM HEALTH SCIENCES CTR";
    else
        return;
    // Has to be read before the name is overwritten, since it decides whether the change is worth
    // a warning.
    const bool wasHospital =
        r.practice_name.View().find("UNIVERSITY HOSPITAL") != std::string_view::npos;
    r.practice_name.Assign(standard);
    EditEngineState& state = run.edit;
    // The flag lives in the run and not in the claim, so later claims get the standard name
    // without another warning.
    if (!wasHospital && state.practiceNameWarned == 0) {
        state.practiceNameWarned = 1;
        const std::string data = "Tax Id and Seq# [" + r.provider_no[0].Str() +
                                 "], New Practice Name [" + std::string(standard) + "]";
        ReportEditError(run, "Invalid", "Practice Name", "1", 0, kPracticeNameWarning,
                        "Warning: Replacing practice name with standard name for claims with this "
                        "tax id and seq#, per Cimarron request.",
                        "", 'W', data, &r);
    }
}

// Walks the payer lines: a line whose patient is the insured ("01") gets the
// patient's birth date and sex where its own are blank; payer B or C for
// another relationship is removed and the next line takes its place. The
// walk ends when no payer remains from the current line on, so cleared
// lines at the end are never examined again.
void RemoveExtraPayers(Ub92ClaimRecord& r) {
    // Example: if B has "02" and C has "01", B is removed and C moves up to B. The walk stays on
    // B, now finds "01", fills in the patient's data and goes on to the emptied last line.
    size_t n = 0;
    while (n < kPayerLines) {
        if (r.patient_relationship[n].View() == "01") {
            if (r.insured_birth_date[n].IsBlank())
                r.insured_birth_date[n].Assign(r.patient_birth_date.View());
            if (r.insured_sex[n].IsBlank()) r.insured_sex[n].Assign(r.patient_sex.View());
            ++n;
            continue;
        }
        // The first payer is kept whatever its relationship; it just gets no data from the
        // patient.
        if (n == 0) {
            ++n;
            continue;
        }
        bool payerRemains = false;
        // Looks at this line and all later ones, so an empty line B does not end the walk while C
        // still holds a payer.
        for (size_t k = n; k < kPayerLines; ++k)
            payerRemains = payerRemains || PayerLineHasPayer(r, k);
        if (!payerRemains) break;
        // n is not advanced, because the line that moved up has to be examined as well. Each
        // removal empties the last line, so the walk comes to an end.
        RemovePayerLine(r, n);
    }
}

void RemarksAndPayerAddresses(Ub92ClaimRecord& r) {
    // Print-image input has just the first payer's address checked here, and its remarks depend on
    // the outcome; for other inputs all three addresses are checked.
    if (PublishedOrDefaultOptions().InputFileFormat == kInputPrintImage) {
        // With an address that fails, the remarks stay as they are and the method ends here.
        if (!PayerAddressIsValid(r, 0)) {
            ClearPayerAddress(r, 0);
            return;
        }
        for (size_t i = 0; i < r.remarks.size(); ++i)
            r.remarks[i].Assign(r.remarks_rest[i].View());
        // Closes gaps while keeping the order: a blank line takes the next text below it. Blank,
        // "A", blank, "B" becomes "A", "B", blank, blank.
        for (size_t i = 0; i < r.remarks.size(); ++i) {
            if (!r.remarks[i].IsBlank()) continue;
            for (size_t k = i + 1; k < r.remarks.size(); ++k) {
                if (r.remarks[k].IsBlank()) continue;
                r.remarks[i].Assign(r.remarks[k].View());
                r.remarks[k].Clear();
                break;
            }
        }
        return;
    }
    if (!r.nsf_remarks_1.IsBlank() || !r.nsf_remarks_2.IsBlank()) {
        // The four lines hold 200 characters; a longer text loses its end.
        const std::string text = r.nsf_remarks_1.Str() + r.nsf_remarks_2.Str();
        // The second condition stops at the end of the text and keeps substr within range. A text
        // of 120 characters fills two lines with 50 and a third with 20, and the fourth keeps what
        // it had.
        for (size_t i = 0; i < r.remarks.size() && i * kRemarksLineWidth < text.size(); ++i)
            r.remarks[i].Assign(
                std::string_view(text).substr(i * kRemarksLineWidth, kRemarksLineWidth));
    }
    for (size_t n = 0; n < kPayerLines; ++n)
        if (!PayerAddressIsValid(r, n)) ClearPayerAddress(r, n);
}

} // namespace

// ---- HIPAA identifiers -------------------------------------------------------------------

void EntityTypeText(int nameType, FieldRef out, std::string_view name, int role) {
    // Used for the list's default type, which may be neither of the two known values; a listed
    // name below can only give ORG or PER.
    auto typeText = [](int32_t type) -> std::string_view {
        if (type == COrgPersonNameList::kPerson) return "PER";
        if (type == COrgPersonNameList::kOrganization) return "ORG";
        return "INV";
    };
    switch (nameType) {
    case 0:
        out.Assign("PER");
        return;
    case 1:
        out.Assign("ORG");
        return;
    // Here the type depends on the name itself. The list for the role is loaded on each such call,
    // and a name that is not in it takes the list's default type.
    case 2: {
        COrgPersonNameList list;
        list.Load(role);
        if (const int32_t* type = list.Lookup(name))
            out.Assign(*type != 0 ? "ORG" : "PER");
        else
            out.Assign(typeText(list.defaultType));
        return;
    }
    default:
        out.Assign("INV");
        return;
    }
}

// Writes the qualifier that goes with a fixed setting. For kinds not listed here, such as the one
// that varies from id to id, the field keeps its text and ResolveProviderId has to settle it.
void IdKindText(int kind, FieldRef out) {
    switch (kind) {
    case kIdEin:
        out.Assign("EIN");
        break;
    case kIdSsn:
        out.Assign("SSN");
        break;
    case kIdUpin:
        out.Assign("UPIN");
        break;
    case kIdPin:
        out.Assign("PIN");
        break;
    case kIdNotSet:
        out.Assign("INV");
        break;
    default:
        break;
    }
}

// Finds the tax id behind a provider or physician id and says what kind of id it was. The id is a
// view that is read again after idType has been written, so idType must not refer to the same
// field as the id. The insurance may be null.
void ResolveProviderId(int which, std::string_view id, FieldRef idType, FieldRef idTypeQualifier,
                       FieldRef qualifier, const CInsurance* insurance, CTaxIdList& taxIds,
                       const Ub92ClaimRecord& record) {
    const int kind = IdKindOf(which);
    switch (kind) {
    case kIdEin:
    case kIdSsn: {
        const std::string_view text = kind == kIdEin ? "EIN" : "SSN";
        // With these two settings the id is itself the tax id, so no table is needed.
        idType.Assign(id.substr(0, kTaxIdWidth));
        idTypeQualifier.Assign(text);
        qualifier.Assign(text);
        break;
    }
    case kIdUpin:
    case kIdPin: {
        // A PIN belongs to one insurance, so without an insurance there is nothing to look up and
        // the result is the same as for an id that is not found.
        const CTaxIdInfo* entry = nullptr;
        if (kind == kIdUpin)
            entry = taxIds.FindByUpin(id);
        else if (insurance != nullptr)
            entry = taxIds.FindByPin(id, insurance->insuranceId);
        if (entry != nullptr) {
            idType.Assign(std::string_view(entry->taxId).substr(0, kTaxIdWidth));
            idTypeQualifier.Assign(TaxIdTypeText(entry->taxIdType));
        } else {
            idType.Clear();
            idTypeQualifier.Clear();
        }
        // The qualifier describes the id and not the tax id, so it is set even if no entry was
        // found.
        qualifier.Assign(kind == kIdUpin ? "UPIN" : "PIN");
        break;
    }
    // The kind is not known beforehand, so the table is asked for the id under any kind. The payer
    // key is -1 when there is no insurance.
    case kIdVaries: {
        std::string taxId;
        int32_t taxIdType = CTaxIdInfo::kNoType;
        int32_t foundAs = -1;
        const int32_t payerKey = insurance != nullptr ? insurance->insuranceId : -1;
        if (taxIds.LookupProviderId(id, payerKey, taxId, taxIdType, foundAs)) {
            idType.Assign(std::string_view(taxId).substr(0, kTaxIdWidth));
            idTypeQualifier.Assign(TaxIdTypeText(taxIdType));
            // Found as a tax id, the id is qualified by that tax id's type.
            if (platform::text::EqualsNoCase(taxId, id))
                qualifier.Assign(TaxIdTypeText(taxIdType));
            else
                qualifier.Assign(foundAs == 2 ? "UPIN" : "PIN");
        } else {
            // The qualifier is left untouched here; PrepareHipaaIds puts in its default if it is
            // blank.
            idType.Clear();
            idTypeQualifier.Clear();
        }
        break;
    }
    case kIdNotSet:
        idType.Clear();
        idTypeQualifier.Clear();
        break;
    default:
        break;
    }
    // Reached for each kind of setting, so the federal tax id can stand in after a failed lookup
    // as well as when no id type is set. PrepareHipaaIds does not call this for blank ids, which
    // keeps unused lines from getting it.
    if (idType.View().empty() && PublishedOrDefaultOptions().HIPAADefaultToFederalTaxId != 0) {
        idType.Assign(record.federal_tax_id.View());
        idTypeQualifier.Assign(record.federal_tax_id_qualifier.View());
    }
}

// Fills the entity types, id qualifiers, tax ids and flags from the options. The qualifiers are
// first set by option for all ids, then refined or cleared id by id.
void PrepareHipaaIds(Ub92ClaimRecord& r, const CInsurance* insurance, CTaxIdList& taxIds) {
    const CAppOptions& o = PublishedOrDefaultOptions();
    // The identifiers of 837 input are left as they were read; only these two flags are set.
    if (o.InputFileFormat == kInput837) {
        r.relationship_codes_are_hipaa.Assign("Y");
        r.operating_flag.Assign("Y");
        return;
    }

    for (size_t i = 0; i < r.insured_name.size(); ++i)
        EntityTypeText(o.NameFormats[kInsuredName].type, r.insured_name_qualifier[i].Ref(),
                       r.insured_name[i].View(), COrgPersonNameList::kInsured);
    EntityTypeText(o.NameFormats[kRespPartyName].type, r.resp_party_name_qualifier.Ref(),
                   r.resp_party_name.View(), COrgPersonNameList::kResponsibleParty);
    EntityTypeText(o.NameFormats[kAttendPhysName].type, r.attending_entity_qualifier.Ref(),
                   r.attending_name.View(), COrgPersonNameList::kAttendingPhysician);
    EntityTypeText(o.NameFormats[kOtherPhysName].type, r.other_phys_entity_qualifier[0].Ref(),
                   r.other_phys_name[0].View(), COrgPersonNameList::kOtherPhysician);

    // Done before the ids are resolved, because ResolveProviderId leaves the qualifier alone in
    // some cases and the text written here is then the final one.
    IdKindText(o.HIPAAFederalTaxIdType, r.federal_tax_id_qualifier.Ref());
    for (auto& q : r.provider_no_qualifier)
        IdKindText(o.HIPAAProviderIdType, q.Ref());
    for (auto& q : r.cert_qualifier)
        q.Assign("MI");
    IdKindText(o.HIPAAAttendPhysIdType, r.attending_id_qualifier.Ref());
    IdKindText(o.HIPAAOtherPhysAIdType, r.operating_id_qualifier.Ref());
    IdKindText(o.HIPAAOtherPhysBIdType, r.other_phys_id_qualifier[0].Ref());

    for (size_t n = 0; n < r.provider_no.size(); ++n) {
        // Takes back the qualifier set above, so that no qualifier stands without a number.
        if (r.provider_no[n].IsBlank()) {
            r.provider_no_qualifier[n].Clear();
            continue;
        }
        ResolveProviderId(kResolveProviderNumber, r.provider_no[n].View(),
                          r.provider_tax_id[n].Ref(), r.provider_tax_id_qualifier[n].Ref(),
                          r.provider_no_qualifier[n].Ref(), insurance, taxIds, r);
        // A blank can remain when the id type varies and the number was not found.
        if (r.provider_no_qualifier[n].IsBlank()) r.provider_no_qualifier[n].Assign("PIN");
    }

    // Medicare claims fall back to UPIN for physicians, while the provider numbers above fall back
    // to PIN for any carrier.
    const std::string_view physicianDefault = r.carrier_class == CARR_MEDICARE ? "UPIN" : "PIN";
    auto physician = [&](int which, FieldRef id, FieldRef taxId, FieldRef taxIdQualifier,
                         FieldRef qualifier) {
        // Same rule as for provider numbers: without an id there is no qualifier and no lookup.
        if (id.IsBlank()) {
            qualifier.Clear();
            return;
        }
        ResolveProviderId(which, id.View(), taxId, taxIdQualifier, qualifier, insurance, taxIds, r);
        if (qualifier.IsBlank()) qualifier.Assign(physicianDefault);
    };
    physician(kResolveAttending, r.attending_id.Ref(), r.attending_tax_id.Ref(),
              r.attending_tax_id_qualifier.Ref(), r.attending_id_qualifier.Ref());
    physician(kResolveOperating, r.operating_id.Ref(), r.operating_tax_id.Ref(),
              r.operating_tax_id_qualifier.Ref(), r.operating_id_qualifier.Ref());
    // Only the first of the other physicians is handled, as with the entity type and the qualifier
    // above.
    physician(kResolveOtherPhysician, r.other_phys_id[0].Ref(), r.other_phys_tax_id[0].Ref(),
              r.other_phys_tax_id_qualifier[0].Ref(), r.other_phys_id_qualifier[0].Ref());

    r.provider_signature_on_file.Assign(o.HIPAAProviderSigOnFile != 0 ? "Y" : "N");
    // Only the value 1 means HIPAA codes; PrepareClaimForOutput makes the same test when it
    // chooses the translation table.
    r.relationship_codes_are_hipaa.Assign(o.HIPAAPatientRelationCode == 1 ? "Y" : "N");
    r.provider_accept_assignment.Assign(o.HIPAAProviderAcceptsAssignment != 0 ? "A" : "C");
    r.paper_eob_requested.Assign(o.HIPAAPaperEOBRequested != 0 ? "Y" : "N");
    r.operating_flag.Assign("Y");
}

// ---- output preparation -------------------------------------------------------------------

std::string_view CarrierPayerIdText(const CInsuranceFile& file) {
    return file.identifierText1;
}

std::string_view CarrierPhysicianRecordCode(const CInsuranceFile& file) {
    return file.identifierText5;
}

// The result is not checked against the number of slots; the caller has to do that.
int CarrierBatchProviderSlot(const CInsuranceFile& file) {
    return file.column30Number;
}

// A single non-blank field is enough, even if the payer's name is missing.
bool PayerLineHasPayer(Ub92ClaimRecord& r, size_t line) {
    for (const FieldRef& field : PayerLineFields(r, line))
        if (!field.IsBlank()) return true;
    return false;
}

void RemovePayerLine(Ub92ClaimRecord& r, size_t line) {
    // The first payer cannot be removed, and a line beyond the last is ignored.
    if (line == 0 || line >= kPayerLines) return;
    for (size_t n = line; n + 1 < kPayerLines; ++n) {
        const std::vector<FieldRef> to = PayerLineFields(r, n);
        const std::vector<FieldRef> from = PayerLineFields(r, n + 1);
        for (size_t i = 0; i < to.size(); ++i)
            to[i].Assign(from[i].View());
        // The class and the state number are plain numbers and not in the field list, so they are
        // moved here by hand. Without this a payer would end up with another payer's class.
        r.payer_carrier_class[n] = r.payer_carrier_class[n + 1];
        r.payer_state_number[n] = r.payer_state_number[n + 1];
    }
    for (const FieldRef& field : PayerLineFields(r, kPayerLines - 1))
        field.Clear();
    r.payer_carrier_class[kPayerLines - 1] = 0;
    r.payer_state_number[kPayerLines - 1] = 0;
}

// Changes the claim in place, and the order of the steps matters: later ones read what earlier
// ones have stored. Both tables of the run must be present, while the carrier file may be null.
void PrepareClaimForOutput(Ub92ClaimRecord& r, CInsuranceFile* carrierFile, ClaimRun& run) {
    const CAppOptions& o = PublishedOrDefaultOptions();
    CInsuranceFileTable& fileTable = *run.tables.insuranceFiles;
    CInsuranceTable& insuranceTable = *run.tables.insurances;

    // The first secondary id moves up with its qualifier and is cleared at its old place, so it
    // does not appear twice. This comes before PayerIdsAndCodes, which can copy the attending id
    // into a batch field.
    if (r.attending_id.IsBlank()) {
        for (size_t i = 0; i < r.attending_secondary_id.size(); ++i) {
            if (r.attending_secondary_id[i].IsBlank()) continue;
            r.attending_id.Assign(r.attending_secondary_id[i].View());
            r.attending_id_qualifier.Assign(r.attending_secondary_id_qualifier[i].View());
            r.attending_secondary_id[i].Clear();
            r.attending_secondary_id_qualifier[i].Clear();
            break;
        }
    }

    ProviderNumbersForCarriers(r);

    // "0000" is the default for commercial claims without a value. On other claims that same text
    // is removed, and any other value stays.
    if (r.carrier_class == CARR_COMMERCIAL && r.ftsid.IsBlank())
        r.ftsid.Assign("0000");
    else if (r.carrier_class != CARR_COMMERCIAL && r.ftsid.View() == "0000")
        r.ftsid.Clear();

    PayerIdsAndCodes(r, fileTable, insuranceTable);
    AmountsAndCodes(r, carrierFile);
    UniversityHospitalClaims(run, r);

    if (r.insurance_file_id == CARR_CONSULTEC)
        for (auto& code : r.treatment_auth_code) {
            std::string text = code.Str();
            FilterLine(kFilterBlanks, text);
            code.Assign(text);
        }

    // A code already in the claim takes precedence over the carrier file's.
    if (r.physician_record_code.IsBlank() && carrierFile != nullptr)
        r.physician_record_code.Assign(CarrierPhysicianRecordCode(*carrierFile));

    // Has to follow PayerIdsAndCodes, which would otherwise overwrite the id of the first payer.
    if (r.carrier_class == CARR_IBC) r.payer_id[0].Assign("00375NJ01");

    // Comes after the steps that go by each line's class, and before the translation and address
    // checks, which then work on the lines that are left.
    if (o.InputFileFormat != kInput837 && o.HIPAARemoveExtraPayerInfo != 0) RemoveExtraPayers(r);

    // The same code can mean different things in the two tables: "18" becomes "01" by the HIPAA
    // table but stays "18" by the other.
    const bool hipaaCodes = o.InputFileFormat == kInput837 || o.HIPAAPatientRelationCode == 1;
    for (size_t n = 0; n < kPayerLines; ++n) {
        // Unused lines are passed over, since the translation would turn their empty code into
        // "09".
        if (r.cert_ssn_hic_id[n].IsBlank() && r.insured_last_name[n].IsBlank()) continue;
        const std::string code = r.patient_relationship[n].Str();
        r.patient_relationship[n].Assign(hipaaCodes ? Ub92RelationFromHipaa(code)
                                                    : Ub92RelationFromNsf(code));
    }

    RemarksAndPayerAddresses(r);
}

// Takes one code at a time; a code that has already been translated must not be passed again, as
// "18" would give "01" and then "02".
std::string Ub92RelationFromHipaa(std::string_view code) {
    return Relation(kHipaaRelations, code);
}

std::string Ub92RelationFromNsf(std::string_view code) {
    return Relation(kNsfRelations, code);
}

} // namespace corvix
