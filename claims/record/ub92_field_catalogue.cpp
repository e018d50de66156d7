#include "claims/record/ub92_field_catalogue.h"

#include <array>

namespace corvix {
namespace {

template <auto Member> FieldRef FieldAt(Ub92ClaimRecord& record, size_t slot) {
    return SlotRef(record.*Member, slot);
}

// Width and slot count come from the member's type, so the catalogue cannot
// disagree with the record.
#define UB_FIELD(member, formName, formCount, boxes, label)                                        \
    Ub92FieldInfo {                                                                                \
#member, FieldShape < decltype(Ub92ClaimRecord::member)> ::kWidth,                         \
            FieldShape < decltype(Ub92ClaimRecord::member)> ::kSlots, formName, formCount, boxes,  \
            label, &FieldAt < &Ub92ClaimRecord::member>                                            \
    }

// clang-format off
const Ub92FieldInfo kFields[] = {
    // codes
    UB_FIELD(condition_code, "CONDITION_CODE_", 7, "24 25 26 27 28 29 30", ""),
    UB_FIELD(box31_upper, "", 0, "", "Box31 Upper"),
    UB_FIELD(box31_lower, "", 0, "", "Box31 Lower"),
    UB_FIELD(occurrence_code, "OCCURRENCE_CODE_", 8, "32a1 32b1 33a1 33b1 34a1 34b1 35a1 35b1", ""),
    UB_FIELD(occurrence_date, "OCCURRENCE_DATE_", 8, "32a2 32b2 33a2 33b2 34a2 34b2 35a2 35b2", ""),
    UB_FIELD(occurrence_span_code, "OCCURRENCE_SPAN_CODE_", 2, "36a1 36b1", ""),
    UB_FIELD(occurrence_span_from, "OCCURRENCE_SPAN_FROM_", 2, "36a2 36b2", ""),
    UB_FIELD(occurrence_span_to, "OCCURRENCE_SPAN_TO_", 2, "36a3 36b3", ""),
    UB_FIELD(value_code, "VALUE_CODE_", 12,
             "39a1 39b1 39c1 39d1 40a1 40b1 40c1 40d1 41a1 41b1 41c1 41d1", ""),
    UB_FIELD(value_amount, "VALUE_AMT_", 12,
             "39a2 39b2 39c2 39d2 40a2 40b2 40c2 40d2 41a2 41b2 41c2 41d2", ""),
    // service lines
    UB_FIELD(revenue_code, "REVENUE_CODE_", 23, "42", ""),
    UB_FIELD(rev_description, "REV_DESCRIPTION_", 23, "43", ""),
    UB_FIELD(hcpcs_rates, "HCPCS_RATES_", 23, "44", ""),
    UB_FIELD(modifier1, "", 0, "", ""),
    UB_FIELD(modifier2, "", 0, "", ""),
    UB_FIELD(service_date, "SERVICE_DATE_", 23, "45", ""),
    UB_FIELD(service_units, "SERVICE_UNITS_", 23, "46", ""),
    UB_FIELD(total_charges, "TOTAL_CHARGES_", 23, "47", ""),
    UB_FIELD(non_covered_charges, "NON_COVERED_CHARGES_", 23, "48", ""),
    UB_FIELD(box49, "BOX49_", 23, "", ""),
    // diagnosis and procedure lists
    UB_FIELD(other_diag_code, "OTHER_DIAG_CODE_", 8, "68 69 70 71 72 73 74 75", ""),
    UB_FIELD(other_proc_code, "OTHER_PRO_CODE_", 5, "81a1 81b1 81c1 81d1 81e1", ""),
    UB_FIELD(other_proc_date, "OTHER_PRO_DATE_", 5, "81a2 81b2 81c2 81d2 81e2", ""),
    // provider
    UB_FIELD(practice_name, "PRACTICE_NAME", 0, "1a", ""),
    UB_FIELD(practice_address, "PRACTICE_ADDRESS", 0, "1b", ""),
    UB_FIELD(practice_address2, "", 0, "1b2", ""),
    UB_FIELD(practice_city, "PRACTICE_CITY", 0, "1c", ""),
    UB_FIELD(practice_state_text, "PRACTICE_STATE", 0, "1d", ""),
    UB_FIELD(practice_zip, "PRACTICE_ZIP", 0, "1e", ""),
    UB_FIELD(practice_phone, "PRACTICE_PHONE", 0, "1f", ""),
    UB_FIELD(wcsss, "WCSSS_", 2, "2a 2b", "Wcsss[0]|Wcsss[1]"),
    UB_FIELD(type_of_bill, "TYPE_OF_BILL", 0, "4", ""),
    UB_FIELD(ftsid, "FTSID", 0, "5b", ""),
    UB_FIELD(federal_tax_id, "FEDERAL_TAX_ID", 0, "5a", ""),
    UB_FIELD(federal_tax_id_qualifier, "", 0, "5q", ""),
    // statement period, days and patient
    UB_FIELD(statement_from, "COVERS_PERIOD_FROM", 0, "6a", ""),
    UB_FIELD(statement_to, "COVERS_PERIOD_TO", 0, "6b", ""),
    UB_FIELD(covered_days, "COVERED_DAYS", 0, "7", ""),
    UB_FIELD(non_covered_days, "NCD", 0, "8", ""),
    UB_FIELD(coinsurance_days, "CID", 0, "9", ""),
    UB_FIELD(lifetime_reserve_days, "LRD", 0, "10", ""),
    UB_FIELD(patient_control_no, "PATIENT_CONTROL_NUMBER", 0, "3", ""),
    UB_FIELD(patient_name, "PATIENT_NAME", 0, "", ""),
    UB_FIELD(patient_last_name, "", 0, "12c", ""),
    UB_FIELD(patient_first_name, "", 0, "12a", ""),
    UB_FIELD(patient_middle_name, "", 0, "12b", ""),
    UB_FIELD(patient_generation, "", 0, "", ""),
    UB_FIELD(patient_address, "PATIENT_ADDRESS", 0, "13a", ""),
    UB_FIELD(patient_address2, "", 0, "13a1", ""),
    UB_FIELD(patient_city, "PATIENT_CITY", 0, "13b", ""),
    UB_FIELD(patient_state, "PATIENT_STATE", 0, "13c", ""),
    UB_FIELD(patient_zip, "PATIENT_ZIP", 0, "13d", ""),
    UB_FIELD(patient_birth_date, "PATIENT_BIRTHDATE", 0, "14", ""),
    UB_FIELD(patient_sex, "PATIENT_SEX", 0, "15", ""),
    UB_FIELD(patient_marital_status, "PATIENT_MS", 0, "16", "Patient Status"),
    UB_FIELD(admission_date, "ADMISSION_DATE", 0, "17", ""),
    UB_FIELD(admission_hour, "ADMISSION_HOUR", 0, "18", ""),
    UB_FIELD(admission_type, "ADMISSION_TYPE", 0, "19", ""),
    UB_FIELD(admission_source, "ADMISSION_SOURCE", 0, "20", ""),
    UB_FIELD(discharge_hour, "DISCHARGE_HOUR", 0, "21", ""),
    UB_FIELD(patient_status, "PATIENT_STAT", 0, "22", "Discharge Status"),
    UB_FIELD(medical_record_no, "MEDICAL_REC_NO", 0, "23", ""),
    UB_FIELD(icn_dcn, "ICN_DCN_", 3, "37a 37b 37c", ""),
    UB_FIELD(insured_ref_code, "", 0, "", ""),
    // responsible party
    UB_FIELD(resp_party_name_qualifier, "", 0, "38aq", ""),
    UB_FIELD(resp_party_name, "RESP_PARTY_NAME", 0, "38a", ""),
    UB_FIELD(resp_party_last_name, "", 0, "", ""),
    UB_FIELD(resp_party_first_name, "", 0, "", ""),
    UB_FIELD(resp_party_middle_name, "", 0, "", ""),
    UB_FIELD(resp_party_generation, "", 0, "", ""),
    UB_FIELD(resp_party_address, "RESP_PARTY_ADDRESS", 0, "38b", ""),
    UB_FIELD(resp_party_address2, "RESP_PARTY_ADDRES2", 0, "38c", ""),
    UB_FIELD(resp_party_city, "RESP_PARTY_CITY", 0, "38d", ""),
    UB_FIELD(resp_party_state, "RESP_PARTY_STATE", 0, "38e", ""),
    UB_FIELD(resp_party_zip, "RESP_PARTY_ZIP", 0, "38f", ""),
    UB_FIELD(resp_party_phone, "RESP_PARTY_PHONE", 0, "38g", ""),
    UB_FIELD(resp_party_extra, "RESP_PARTY_EXTRA", 0, "38h", ""),
    // payers A-C
    UB_FIELD(payer_name, "PAYER_", 3, "50a 50b 50c", ""),
    UB_FIELD(provider_no, "PROVIDER_NO_", 3, "51a 51b 51c", ""),
    UB_FIELD(provider_no_qualifier, "", 0, "51aq 51bq 51cq", ""),
    UB_FIELD(provider_tax_id, "", 0, "51aht 51bht 51cht", ""),
    UB_FIELD(provider_tax_id_qualifier, "", 0, "51ahtq 51bhtq 51chtq", ""),
    UB_FIELD(provider_hn_id, "", 0, "51ahn 51bhn 51chn", ""),
    UB_FIELD(provider_secondary_id, "", 0, "51ahu 51bhu 51chu", ""),
    UB_FIELD(provider_secondary_id_qualifier, "", 0, "", ""),
    UB_FIELD(payer_address_name, "", 0, "84a0 84b0 84c0", ""),
    UB_FIELD(payer_address, "", 0, "84a1 84b1 84c1", ""),
    UB_FIELD(payer_address2, "", 0, "84a1a 84b1a 84c1a", ""),
    UB_FIELD(payer_city, "", 0, "84a2 84b2 84c2", ""),
    UB_FIELD(payer_state, "", 0, "84a3 84b3 84c3", ""),
    UB_FIELD(payer_zip, "", 0, "84a4 84b4 84c4", ""),
    UB_FIELD(release_info, "RELEASE_INFO_", 3, "52a 52b 52c", ""),
    UB_FIELD(assignment_of_benefits, "ASG_BEN_", 3, "53a 53b 53c", ""),
    UB_FIELD(prior_payments, "PRIOR_PAYMENTS_", 3, "54a 54b 54c", ""),
    UB_FIELD(est_amount_due, "EST_AMOUNT_DUE_", 3, "55a 55b 55c", ""),
    UB_FIELD(due_from_patient_prior, "DUE_FROM_PATIENT_PRIOR", 0, "54p", ""),
    UB_FIELD(due_from_patient_estimate, "DUE_FROM_PATIENT_ESTIMATE", 0, "55p", ""),
    UB_FIELD(box57, "BOX57", 0, "57", ""),
    // insureds A-C
    UB_FIELD(insured_name_qualifier, "", 0, "58aq 58bq 58cq", ""),
    UB_FIELD(insured_name, "INSURED_NAME_", 3, "", ""),
    UB_FIELD(insured_last_name, "", 0, "58a 58b 58c", ""),
    UB_FIELD(insured_first_name, "", 0, "58a 58b 58c", ""),
    UB_FIELD(insured_middle_name, "", 0, "58a 58b 58c", ""),
    UB_FIELD(insured_generation, "", 0, "", ""),
    UB_FIELD(insured_address, "", 0, "58ada 58bda 58cda", ""),
    UB_FIELD(insured_address2, "", 0, "58ada2 58bda2 58cda2", ""),
    UB_FIELD(insured_city, "", 0, "58adc 58bdc 58cdc", ""),
    UB_FIELD(insured_state, "", 0, "58ads 58bds 58cds", ""),
    UB_FIELD(insured_zip, "", 0, "58adz 58bdz 58cdz", ""),
    UB_FIELD(insured_sex, "", 0, "58as 58bs 58cs", ""),
    UB_FIELD(insured_birth_date, "", 0, "58ab 58bb 58cb", ""),
    UB_FIELD(patient_relationship, "P_REL_", 3, "59a 59b 59c", ""),
    UB_FIELD(cert_qualifier, "", 0, "60aq 60bq 60cq", ""),
    UB_FIELD(cert_ssn_hic_id, "CERT_SSN_HIC_ID_NO_", 3, "60a 60b 60c", ""),
    UB_FIELD(group_name, "GROUP_NAME_", 3, "61a 61b 61c", ""),
    UB_FIELD(group_no, "GROUP_NO_", 3, "62a 62b 62c", ""),
    UB_FIELD(treatment_auth_code, "TREATMENT_AUTH_CODE_", 3, "63a 63b 63c", ""),
    // employers
    UB_FIELD(employment_status, "ESC_", 3, "64a 64b 64c", ""),
    UB_FIELD(employer_name, "EMPLOYER_NAME_", 3, "65a 65b 65c", ""),
    UB_FIELD(employer_address, "EMPLOYER_ADDRESS_", 3, "66a1 66b1 66c1", ""),
    UB_FIELD(employer_address2, "", 0, "66a1a 66b1a 66c1a", ""),
    UB_FIELD(employer_city, "EMPLOYER_CITY_", 3, "66a2 66b2 66c2", ""),
    UB_FIELD(employer_state, "EMPLOYER_STATE_", 3, "66a3 66b3 66c3", ""),
    UB_FIELD(employer_zip, "EMPLOYER_ZIP_", 3, "66a4 66b4 66c4", ""),
    // diagnoses, procedures and physicians
    UB_FIELD(wrc_1, "WRC_1", 0, "78a", ""),
    UB_FIELD(wrc_2, "WRC_2", 0, "78b", ""),
    UB_FIELD(principal_diag_code, "PRIN_DIAG_CODE", 0, "67", ""),
    UB_FIELD(admission_diag_code, "ADMISSION_DIAG_CODE", 0, "76", ""),
    UB_FIELD(e_code, "E_CODE", 0, "77", ""),
    UB_FIELD(physician_record_code, "", 0, "", ""),
    UB_FIELD(attending_id, "ATTEND_PHYS_ID", 0, "82a", ""),
    UB_FIELD(attending_id_qualifier, "", 0, "82aq", ""),
    UB_FIELD(attending_entity_qualifier, "", 0, "82eq", ""),
    UB_FIELD(attending_name, "ATTEND_PHYS_NAME", 0, "", ""),
    UB_FIELD(attending_last_name, "", 0, "82b3", ""),
    UB_FIELD(attending_first_name, "", 0, "82b1", ""),
    UB_FIELD(attending_middle_name, "", 0, "82b2", ""),
    UB_FIELD(attending_generation, "", 0, "", ""),
    UB_FIELD(attending_secondary_id, "", 0, "82ahs1 82ahs2 82ahs3 82ahs4", ""),
    UB_FIELD(attending_secondary_id_qualifier, "", 0, "", ""),
    UB_FIELD(attending_tax_id, "", 0, "82aht", ""),
    UB_FIELD(attending_tax_id_qualifier, "", 0, "82ahtq", ""),
    UB_FIELD(attending_hn_id, "", 0, "82ahn", ""),
    UB_FIELD(operating_id, "OTHER_PHYS_ID_1", 0, "83a", ""),
    UB_FIELD(operating_id_qualifier, "", 0, "83aq", ""),
    UB_FIELD(operating_name, "OTHER_PHYS_NAME_1", 0, "", ""),
    UB_FIELD(operating_last_name, "", 0, "83b3", ""),
    UB_FIELD(operating_first_name, "", 0, "83b1", ""),
    UB_FIELD(operating_middle_name, "", 0, "83b2", ""),
    UB_FIELD(operating_generation, "", 0, "", ""),
    UB_FIELD(operating_secondary_id, "", 0, "83ahs1 83ahs2 83ahs3 83ahs4", ""),
    UB_FIELD(operating_secondary_id_qualifier, "", 0, "", ""),
    UB_FIELD(operating_tax_id, "", 0, "83aht", ""),
    UB_FIELD(operating_tax_id_qualifier, "", 0, "83ahtq", ""),
    UB_FIELD(operating_hn_id, "", 0, "83ahn", ""),
    UB_FIELD(other_phys_id, "OTHER_PHYS_ID_2", 0, "83c", ""),
    UB_FIELD(other_phys_id_qualifier, "", 0, "83cq", ""),
    UB_FIELD(other_phys_entity_qualifier, "", 0, "83dq", ""),
    UB_FIELD(other_phys_name, "OTHER_PHYS_NAME_2", 0, "", ""),
    UB_FIELD(other_phys_last_name, "", 0, "83d3", ""),
    UB_FIELD(other_phys_first_name, "", 0, "83d1", ""),
    UB_FIELD(other_phys_middle_name, "", 0, "83d2", ""),
    UB_FIELD(other_phys_generation, "", 0, "", ""),
    UB_FIELD(other_phys_secondary_id, "", 0, "83chs1 83chs2 83chs3 83chs4", ""),
    UB_FIELD(other_phys_secondary_id_qualifier, "", 0, "", ""),
    UB_FIELD(other_phys_tax_id, "", 0, "83cht", ""),
    UB_FIELD(other_phys_tax_id_qualifier, "", 0, "83chtq", ""),
    UB_FIELD(other_phys_hn_id, "", 0, "83chn", ""),
    UB_FIELD(procedure_coding_method, "PC", 0, "79", ""),
    UB_FIELD(principal_proc_code, "PRIN_PRO_CODE", 0, "80a", ""),
    UB_FIELD(principal_proc_date, "PRIN_PRO_DATE", 0, "80b", ""),
    UB_FIELD(remarks, "REMARKS_", 4, "84a 84b 84c 84d", ""),
    UB_FIELD(remarks_rest, "", 0, "", ""),
    // payer exchange and batch-header fields
    UB_FIELD(payer_flag, "", 0, "", ""),
    UB_FIELD(batch_provider_id, "", 0, "", ""),
    UB_FIELD(source_of_payment, "", 0, "", "srcpc"),
    UB_FIELD(payer_code_1, "", 0, "", ""),
    UB_FIELD(payer_code_2, "", 0, "", ""),
    UB_FIELD(payer_id, "", 0, "", ""),
    UB_FIELD(payer_group_code, "", 0, "", ""),
    UB_FIELD(payer_plan_code, "", 0, "", ""),
    UB_FIELD(payer_responsibility, "", 0, "", ""),
    // NSF remarks and notes
    UB_FIELD(nsf_remarks_1, "", 0, "", ""),
    UB_FIELD(nsf_remarks_2, "", 0, "", ""),
    UB_FIELD(note_lines, "", 0, "", ""),
    // claim flags
    UB_FIELD(provider_signature_on_file, "", 0, "", "Provider Sign on File"),
    UB_FIELD(paper_eob_requested, "", 0, "", "Paper EOB requested"),
    UB_FIELD(provider_accept_assignment, "", 0, "", "Provider Accept Assign."),
    UB_FIELD(relationship_codes_are_hipaa, "", 0, "", "Pat Rel codes are Hipaa"),
    UB_FIELD(operating_flag, "", 0, "", ""),
    // texts of the tail
    UB_FIELD(carrier_name, "", 0, "", ""),
    UB_FIELD(batch_ftsid, "", 0, "", ""),
    UB_FIELD(submitter_id, "", 0, "", ""),
    UB_FIELD(nsf_version, "", 0, "", ""),
    UB_FIELD(drg_code, "", 0, "78drg", ""),
};
// clang-format on

#undef UB_FIELD

// Item `index` of a list separated by `separator`; empty past its end.
std::string_view Item(std::string_view list, char separator, size_t index) {
    size_t pos = 0;
    for (size_t i = 0;; ++i) {
        size_t end = list.find(separator, pos);
        if (end == std::string_view::npos) end = list.size();
        if (i == index) return list.substr(pos, end - pos);
        if (end == list.size()) return {};
        pos = end + 1;
    }
}

} // namespace

std::string Ub92FieldInfo::FormFieldName(size_t slot) const {
    if (formName.empty()) return {};
    if (formCount == 0) return slot == 0 ? std::string(formName) : std::string();
    if (slot >= formCount) return {};
    return std::string(formName) + std::to_string(slot + 1);
}

std::string_view Ub92FieldInfo::EditBox(size_t slot) const {
    if (slot >= slots) return {};
    if (editBoxes.find(' ') == std::string_view::npos) return editBoxes;
    return Item(editBoxes, ' ', slot);
}

std::string_view Ub92FieldInfo::Label(size_t slot) const {
    if (label.find('|') == std::string_view::npos) return label;
    return Item(label, '|', slot);
}

std::span<const Ub92FieldInfo> Ub92Fields() {
    return kFields;
}

const Ub92FieldInfo* FindUb92Field(std::string_view name) {
    for (const Ub92FieldInfo& field : kFields)
        if (field.name == name) return &field;
    return nullptr;
}

const Ub92FieldInfo* FindUb92FormField(std::string_view formField, size_t& slot) {
    for (const Ub92FieldInfo& field : kFields) {
        if (field.formName.empty()) continue;
        size_t count = field.formCount == 0 ? 1 : field.formCount;
        for (size_t i = 0; i < count; ++i) {
            if (field.FormFieldName(i) == formField) {
                slot = i;
                return &field;
            }
        }
    }
    return nullptr;
}

} // namespace corvix
