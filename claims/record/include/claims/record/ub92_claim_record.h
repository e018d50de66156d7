// The UB-92 claim record: one institutional claim as the run, the edit
// engine, the check file and the summaries read and change it, whatever the
// input it came from (a print image, an NSF file, a translated 837 file);
// and the claim list that orders an input file's claims into batches.
//
// The record is a plain value of fixed text fields (see fixed_text.h) with a
// short tail of integers. Copying it copies everything, the list of
// unrecognised NSF records included, so a continued claim set aside and the
// run's current claim never share anything the reset frees. The bound
// insurance file is not owned.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "claims/record/fixed_text.h"
#include "claims/shell/run_messages.h"

namespace corvix {

class CInsuranceFile;

// Group sizes: slots per printed form page and slots in the record.
inline constexpr size_t kLinesPerPage = 23;
inline constexpr size_t kServiceLineSlots = 92;
inline constexpr size_t kConditionCodeSlots = 40;
inline constexpr size_t kBox31Slots = 4;
inline constexpr size_t kOccurrenceSlots = 40;
inline constexpr size_t kOccurrenceSpanSlots = 24;
inline constexpr size_t kValueCodeSlots = 48;
inline constexpr size_t kOtherDiagnosisSlots = 32;
inline constexpr size_t kOtherProcedureSlots = 24;
inline constexpr size_t kNoteLineSlots = 92;

template <size_t Width, size_t Count> using TextArray = std::array<FixedText<Width>, Count>;
template <size_t Width, size_t Inner, size_t Outer>
using TextGrid = std::array<TextArray<Width, Inner>, Outer>;

struct Ub92ClaimRecord {
    // ---- codes (FL 24-41) ----
    TextArray<5, kConditionCodeSlots> condition_code;
    TextArray<6, kBox31Slots> box31_upper;
    TextArray<6, kBox31Slots> box31_lower;
    TextArray<7, kOccurrenceSlots> occurrence_code;
    TextArray<10, kOccurrenceSlots> occurrence_date;
    TextArray<7, kOccurrenceSpanSlots> occurrence_span_code;
    TextArray<14, kOccurrenceSpanSlots> occurrence_span_from;
    TextArray<14, kOccurrenceSpanSlots> occurrence_span_to;
    TextArray<7, kValueCodeSlots> value_code;
    TextArray<17, kValueCodeSlots> value_amount;

    // ---- service lines (FL 42-49), slot order is line order ----
    TextArray<15, kServiceLineSlots> revenue_code;
    TextArray<30, kServiceLineSlots> rev_description;
    TextArray<15, kServiceLineSlots> hcpcs_rates;
    TextArray<2, kServiceLineSlots> modifier1;
    TextArray<2, kServiceLineSlots> modifier2;
    TextArray<14, kServiceLineSlots> service_date;
    TextArray<15, kServiceLineSlots> service_units;
    TextArray<17, kServiceLineSlots> total_charges;
    TextArray<17, kServiceLineSlots> non_covered_charges;
    TextArray<6, kServiceLineSlots> box49;

    // ---- diagnosis and procedure lists (FL 68-75, 81) ----
    TextArray<14, kOtherDiagnosisSlots> other_diag_code;
    TextArray<14, kOtherProcedureSlots> other_proc_code;
    TextArray<14, kOtherProcedureSlots> other_proc_date;

    // ---- provider (FL 1-5) ----
    FixedText<35> practice_name;
    FixedText<70> practice_address;
    FixedText<70> practice_address2;
    FixedText<70> practice_city;
    FixedText<70> practice_state_text;
    FixedText<12> practice_zip;
    FixedText<35> practice_phone;
    TextArray<37, 2> wcsss;
    FixedText<6> type_of_bill;
    FixedText<11> ftsid;
    FixedText<17> federal_tax_id;
    FixedText<4> federal_tax_id_qualifier;

    // ---- statement period, days and patient (FL 3, 6-23, 37) ----
    FixedText<14> statement_from;
    FixedText<14> statement_to;
    TextArray<10, 3> covered_days;
    TextArray<10, 3> non_covered_days;
    TextArray<10, 3> coinsurance_days;
    TextArray<10, 3> lifetime_reserve_days;
    FixedText<21> patient_control_no;
    FixedText<52> patient_name;
    FixedText<20> patient_last_name;
    FixedText<12> patient_first_name;
    FixedText<5> patient_middle_name;
    FixedText<9> patient_generation;
    FixedText<70> patient_address;
    FixedText<70> patient_address2;
    FixedText<70> patient_city;
    FixedText<70> patient_state;
    FixedText<12> patient_zip;
    FixedText<15> patient_birth_date;
    FixedText<5> patient_sex;
    FixedText<5> patient_marital_status;
    FixedText<14> admission_date;
    FixedText<7> admission_hour;
    FixedText<7> admission_type;
    FixedText<7> admission_source;
    FixedText<7> discharge_hour;
    FixedText<9> patient_status;
    FixedText<22> medical_record_no;
    TextArray<30, 3> icn_dcn;
    TextArray<30, 3> insured_ref_code;

    // ---- responsible party (FL 38) ----
    FixedText<4> resp_party_name_qualifier;
    FixedText<51> resp_party_name;
    FixedText<20> resp_party_last_name;
    FixedText<12> resp_party_first_name;
    FixedText<5> resp_party_middle_name;
    FixedText<9> resp_party_generation;
    FixedText<70> resp_party_address;
    FixedText<70> resp_party_address2;
    FixedText<70> resp_party_city;
    FixedText<70> resp_party_state;
    FixedText<12> resp_party_zip;
    FixedText<50> resp_party_phone;
    FixedText<50> resp_party_extra;

    // ---- payers A-C (FL 50-57), slot 0 is the primary payer ----
    TextArray<41, 3> payer_name;
    TextArray<20, 3> provider_no;
    TextArray<4, 3> provider_no_qualifier;
    TextArray<17, 3> provider_tax_id;
    TextArray<4, 3> provider_tax_id_qualifier;
    TextArray<13, 3> provider_hn_id;
    TextGrid<20, 4, 3> provider_secondary_id;
    TextGrid<20, 4, 3> provider_secondary_id_qualifier;
    TextArray<41, 3> payer_address_name;
    TextArray<55, 3> payer_address;
    TextArray<55, 3> payer_address2;
    TextArray<30, 3> payer_city;
    TextArray<2, 3> payer_state;
    TextArray<15, 3> payer_zip;
    TextArray<6, 3> release_info;
    TextArray<6, 3> assignment_of_benefits;
    TextArray<17, 3> prior_payments;
    TextArray<17, 3> est_amount_due;
    FixedText<17> due_from_patient_prior;
    FixedText<17> due_from_patient_estimate;
    FixedText<40> box57;

    // ---- insureds A-C (FL 58-63), in payer order ----
    TextArray<4, 3> insured_name_qualifier;
    TextArray<35, 3> insured_name;
    TextArray<20, 3> insured_last_name;
    TextArray<12, 3> insured_first_name;
    TextArray<5, 3> insured_middle_name;
    TextArray<5, 3> insured_generation;
    TextArray<70, 3> insured_address;
    TextArray<70, 3> insured_address2;
    TextArray<70, 3> insured_city;
    TextArray<70, 3> insured_state;
    TextArray<12, 3> insured_zip;
    TextArray<1, 3> insured_sex;
    TextArray<15, 3> insured_birth_date;
    TextArray<7, 3> patient_relationship;
    TextArray<4, 3> cert_qualifier;
    TextArray<25, 3> cert_ssn_hic_id;
    TextArray<25, 3> group_name;
    TextArray<25, 3> group_no;
    TextArray<25, 3> treatment_auth_code;

    // ---- employers (FL 64-66), the form fills slots 0-2 ----
    TextArray<6, 6> employment_status;
    TextArray<35, 6> employer_name;
    TextArray<70, 6> employer_address;
    TextArray<70, 6> employer_address2;
    TextArray<70, 6> employer_city;
    TextArray<70, 6> employer_state;
    TextArray<12, 6> employer_zip;

    // ---- diagnoses, procedures and physicians (FL 67, 76-84) ----
    FixedText<7> wrc_1;
    FixedText<8> wrc_2;
    FixedText<14> principal_diag_code;
    FixedText<14> admission_diag_code;
    FixedText<14> e_code;
    FixedText<2> physician_record_code;
    FixedText<35> attending_id;
    FixedText<4> attending_id_qualifier;
    FixedText<4> attending_entity_qualifier;
    FixedText<45> attending_name;
    FixedText<20> attending_last_name;
    FixedText<12> attending_first_name;
    FixedText<5> attending_middle_name;
    FixedText<9> attending_generation;
    TextArray<35, 4> attending_secondary_id;
    TextArray<4, 4> attending_secondary_id_qualifier;
    FixedText<17> attending_tax_id;
    FixedText<4> attending_tax_id_qualifier;
    FixedText<112> attending_hn_id;
    FixedText<35> operating_id;
    FixedText<4> operating_id_qualifier;
    FixedText<45> operating_name;
    FixedText<20> operating_last_name;
    FixedText<12> operating_first_name;
    FixedText<5> operating_middle_name;
    FixedText<9> operating_generation;
    TextArray<35, 4> operating_secondary_id;
    TextArray<4, 4> operating_secondary_id_qualifier;
    FixedText<17> operating_tax_id;
    FixedText<4> operating_tax_id_qualifier;
    FixedText<112> operating_hn_id;
    TextArray<35, 2> other_phys_id;
    TextArray<4, 2> other_phys_id_qualifier;
    TextArray<4, 2> other_phys_entity_qualifier;
    TextArray<45, 2> other_phys_name;
    TextArray<20, 2> other_phys_last_name;
    TextArray<12, 2> other_phys_first_name;
    TextArray<5, 2> other_phys_middle_name;
    TextArray<9, 2> other_phys_generation;
    TextGrid<35, 4, 2> other_phys_secondary_id;
    TextGrid<4, 4, 2> other_phys_secondary_id_qualifier;
    TextArray<17, 2> other_phys_tax_id;
    TextArray<4, 2> other_phys_tax_id_qualifier;
    FixedText<112> other_phys_hn_id;
    FixedText<7> procedure_coding_method;
    FixedText<14> principal_proc_code;
    FixedText<14> principal_proc_date;
    TextArray<50, 4> remarks;
    TextArray<50, 4> remarks_rest;

    // ---- payer exchange and batch-header fields ----
    TextArray<3, 3> payer_flag;
    TextArray<20, 5> batch_provider_id;
    TextArray<2, 3> source_of_payment;
    TextArray<1, 3> payer_code_1;
    TextArray<26, 3> payer_code_2;
    TextArray<26, 3> payer_id;
    TextArray<7, 3> payer_group_code;
    TextArray<5, 3> payer_plan_code;
    TextArray<80, 3> payer_responsibility;

    // ---- NSF remarks and notes ----
    FixedText<111> nsf_remarks_1;
    FixedText<83> nsf_remarks_2;
    TextArray<150, kNoteLineSlots> note_lines;

    // ---- claim flags ----
    FixedText<4> provider_signature_on_file;
    FixedText<4> paper_eob_requested;
    FixedText<4> provider_accept_assignment;
    FixedText<4> relationship_codes_are_hipaa;
    FixedText<4> operating_flag;

    // ---- tail ----
    int32_t note_line_count = 0;
    int32_t insurance_file_value = 0;
    int32_t carrier_class = 0;
    int32_t insurance_file_id = 0;
    int32_t carrier_state_number = 0;
    int32_t insurance_file_state_id = 0;
    std::array<int32_t, 3> payer_carrier_class{};
    std::array<int32_t, 3> payer_state_number{};
    int32_t insurance_key = 0;
    FixedText<49> carrier_name;
    char insurance_type = '\0';
    CInsuranceFile* insurance_file = nullptr; // not owned
    FixedText<4> batch_ftsid;
    FixedText<21> submitter_id;
    FixedText<3> nsf_version;
    int32_t claim_number = 0;
    int32_t continued_pages = 0;
    int32_t closed_on_difference = 0;
    int32_t bad_input_format = 0;
    int32_t too_many_service_lines = 0;
    int32_t too_many_condition_codes = 0;
    int32_t too_many_occurrence_codes = 0;
    int32_t too_many_occurrence_spans = 0;
    int32_t too_many_value_codes = 0;
    int32_t too_many_other_diagnoses = 0;
    int32_t too_many_other_procedures = 0;
    uint32_t claim_crc = 0;
    FixedText<3> drg_code;
    // NSF record lines of unrecognised types, in input order. Every copy of
    // the record owns its own list.
    std::vector<std::string> unknown_records;
};

// ---- the claim list of an input file ---------------------------------------------------

// One entry of an input file's claim list: the carrier output file that the
// claim's primary payer is routed to (not owned; null when none was found).
class CClaimList {
public:
    virtual ~CClaimList() = default;

    CInsuranceFile* insuranceFile = nullptr;
};

// The claim list of one input file as the claim-list builders fill it and
// the run reads it: three parallel arrays in processing order. Positions are
// byte offsets into the input file; batch starts are indexes into the
// processing order. Both are wide enough for the largest file an NSF input
// may be (tens of millions of claims, many gigabytes).
struct Ub92ClaimList {
    std::vector<int64_t> filePositions;
    std::vector<CClaimList> entries;
    // For every batch, the position in processing order of its first claim;
    // the first is 0.
    std::vector<int32_t> batchStarts;

    void Clear() {
        filePositions.clear();
        entries.clear();
        batchStarts.clear();
    }
    size_t Count() const { return filePositions.size(); }
    // Appends one claim at the end of the processing order.
    void Add(int64_t filePosition, CInsuranceFile* insuranceFile) {
        filePositions.push_back(filePosition);
        CClaimList entry;
        entry.insuranceFile = insuranceFile;
        entries.push_back(entry);
    }
    // The next claim added opens a batch.
    void StartBatch() { batchStarts.push_back(static_cast<int32_t>(filePositions.size())); }
};

// ---- the claim as edit messages name it ----------------------------------------------------

// The parts of the record that an edit error or warning names: the patient
// account (box 3), the patient's names (12, 12a, 12b, 12c), the statement
// covers period (6) and the claim's number in its input file.
EditClaimFields MakeEditClaimFields(const Ub92ClaimRecord& record);

} // namespace corvix
