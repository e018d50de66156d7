/*
 * Turns the box names that edit definitions use into fields of the UB-92 claim record, and tells
 * how repeating boxes spread over slots and form pages. One fixed table, kRows, ties a box name to
 * a field number, a record member and a slot; the members become catalogue indexes at compile
 * time. Both lookups drop a "box" prefix and go through ResolveRow, which tries the name, then the
 * box number, then the remarks row, and they log whatever was not an exact match. The repeat
 * functions work from kFamilies, mostly starting from a box at slot 0.
 */
#include "claims/edits/ub_box_map.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>

#include "edit_log.h"

namespace corvix {
namespace {

// clang-format off
// Rows in table order. Box 50c is payer C's name (field number 284); 283 is
// payer B's, and the claim editor would show the wrong payer with it.
constexpr UbBoxMapRow kRows[] = {
    {1, "1a", 1, "practice_name", 0},
    {1, "1b", 2, "practice_address", 0},
    {1, "1b2", 2, "practice_address2", 0},
    {1, "1c", 3, "practice_city", 0},
    {1, "1d", 4, "practice_state_text", 0},
    {1, "1e", 5, "practice_zip", 0},
    {1, "1f", 6, "practice_phone", 0},
    {2, "2a", 7, "wcsss", 0},
    {2, "2b", 8, "wcsss", 1},
    {3, "3", 9, "patient_control_no", 0},
    {4, "4", 10, "type_of_bill", 0},
    {5, "5a", 12, "federal_tax_id", 0},
    {5, "5q", 12, "federal_tax_id_qualifier", 0},
    {5, "5b", 11, "ftsid", 0},
    {6, "6a", 13, "statement_from", 0},
    {6, "6b", 14, "statement_to", 0},
    {7, "7", 15, "covered_days", 0},
    {8, "8", 16, "non_covered_days", 0},
    {9, "9", 17, "coinsurance_days", 0},
    {10, "10", 18, "lifetime_reserve_days", 0},
    {12, "12c", 19, "patient_last_name", 0},
    {12, "12a", 19, "patient_first_name", 0},
    {12, "12b", 19, "patient_middle_name", 0},
    {13, "13a", 20, "patient_address", 0},
    {13, "13a1", 20, "patient_address2", 0},
    {13, "13b", 21, "patient_city", 0},
    {13, "13c", 22, "patient_state", 0},
    {13, "13d", 23, "patient_zip", 0},
    {14, "14", 24, "patient_birth_date", 0},
    {15, "15", 25, "patient_sex", 0},
    {16, "16", 26, "patient_marital_status", 0},
    {17, "17", 27, "admission_date", 0},
    {18, "18", 28, "admission_hour", 0},
    {19, "19", 29, "admission_type", 0},
    {20, "20", 30, "admission_source", 0},
    {21, "21", 31, "discharge_hour", 0},
    {22, "22", 32, "patient_status", 0},
    {23, "23", 33, "medical_record_no", 0},
    {24, "24", 34, "condition_code", 0},
    {25, "25", 35, "condition_code", 1},
    {26, "26", 36, "condition_code", 2},
    {27, "27", 37, "condition_code", 3},
    {28, "28", 38, "condition_code", 4},
    {29, "29", 39, "condition_code", 5},
    {30, "30", 40, "condition_code", 6},
    {32, "32a1", 41, "occurrence_code", 0},
    {32, "32a2", 49, "occurrence_date", 0},
    {32, "32b1", 42, "occurrence_code", 1},
    {32, "32b2", 50, "occurrence_date", 1},
    {33, "33a1", 43, "occurrence_code", 2},
    {33, "33a2", 51, "occurrence_date", 2},
    {33, "33b1", 44, "occurrence_code", 3},
    {33, "33b2", 52, "occurrence_date", 3},
    {34, "34a1", 45, "occurrence_code", 4},
    {34, "34a2", 53, "occurrence_date", 4},
    {34, "34b1", 46, "occurrence_code", 5},
    {34, "34b2", 54, "occurrence_date", 5},
    {35, "35a1", 47, "occurrence_code", 6},
    {35, "35a2", 55, "occurrence_date", 6},
    {35, "35b1", 48, "occurrence_code", 7},
    {35, "35b2", 56, "occurrence_date", 7},
    {36, "36a1", 57, "occurrence_span_code", 0},
    {36, "36a2", 59, "occurrence_span_from", 0},
    {36, "36a3", 61, "occurrence_span_to", 0},
    {36, "36b1", 58, "occurrence_span_code", 1},
    {36, "36b2", 60, "occurrence_span_from", 1},
    {36, "36b3", 62, "occurrence_span_to", 1},
    {37, "37a", 63, "icn_dcn", 0},
    {37, "37b", 64, "icn_dcn", 1},
    {37, "37c", 65, "icn_dcn", 2},
    {38, "38a", 66, "resp_party_name", 0},
    {38, "38aq", 66, "resp_party_name_qualifier", 0},
    {38, "38b", 67, "resp_party_address", 0},
    {38, "38c", 68, "resp_party_address2", 0},
    {38, "38d", 69, "resp_party_city", 0},
    {38, "38e", 70, "resp_party_state", 0},
    {38, "38f", 71, "resp_party_zip", 0},
    {38, "38g", 72, "resp_party_phone", 0},
    {38, "38h", 73, "resp_party_extra", 0},
    {39, "39a1", 74, "value_code", 0},
    {39, "39a2", 86, "value_amount", 0},
    {39, "39b1", 75, "value_code", 1},
    {39, "39b2", 87, "value_amount", 1},
    {39, "39c1", 76, "value_code", 2},
    {39, "39c2", 88, "value_amount", 2},
    {39, "39d1", 77, "value_code", 3},
    {39, "39d2", 89, "value_amount", 3},
    {40, "40a1", 78, "value_code", 4},
    {40, "40a2", 90, "value_amount", 4},
    {40, "40b1", 79, "value_code", 5},
    {40, "40b2", 91, "value_amount", 5},
    {40, "40c1", 80, "value_code", 6},
    {40, "40c2", 92, "value_amount", 6},
    {40, "40d1", 81, "value_code", 7},
    {40, "40d2", 93, "value_amount", 7},
    {41, "41a1", 82, "value_code", 8},
    {41, "41a2", 94, "value_amount", 8},
    {41, "41b1", 83, "value_code", 9},
    {41, "41b2", 95, "value_amount", 9},
    {41, "41c1", 84, "value_code", 10},
    {41, "41c2", 96, "value_amount", 10},
    {41, "41d1", 85, "value_code", 11},
    {41, "41d2", 97, "value_amount", 11},
    {42, "42", 98, "revenue_code", 0},
    {43, "43", 121, "rev_description", 0},
    {44, "44", 144, "hcpcs_rates", 0},
    {45, "45", 167, "service_date", 0},
    {46, "46", 190, "service_units", 0},
    {47, "47", 213, "total_charges", 0},
    {48, "48", 236, "non_covered_charges", 0},
    {50, "50a", 282, "payer_name", 0},
    {50, "50b", 283, "payer_name", 1},
    {50, "50c", 284, "payer_name", 2},
    {51, "51a", 285, "provider_no", 0},
    {51, "51aq", 285, "provider_no_qualifier", 0},
    {51, "51b", 286, "provider_no", 1},
    {51, "51bq", 286, "provider_no_qualifier", 1},
    {51, "51c", 287, "provider_no", 2},
    {51, "51cq", 287, "provider_no_qualifier", 2},
    {51, "51aht", 285, "provider_tax_id", 0},
    {51, "51bht", 286, "provider_tax_id", 1},
    {51, "51cht", 287, "provider_tax_id", 2},
    {51, "51ahtq", 285, "provider_tax_id_qualifier", 0},
    {51, "51bhtq", 286, "provider_tax_id_qualifier", 1},
    {51, "51chtq", 287, "provider_tax_id_qualifier", 2},
    {51, "51ahn", 285, "provider_hn_id", 0},
    {51, "51bhn", 286, "provider_hn_id", 1},
    {51, "51chn", 287, "provider_hn_id", 2},
    // The first of the four secondary ids of each payer (3 x 4 slots).
    {51, "51ahu", 285, "provider_secondary_id", 0},
    {51, "51bhu", 286, "provider_secondary_id", 4},
    {51, "51chu", 287, "provider_secondary_id", 8},
    {52, "52a", 288, "release_info", 0},
    {52, "52b", 289, "release_info", 1},
    {52, "52c", 290, "release_info", 2},
    {53, "53a", 291, "assignment_of_benefits", 0},
    {53, "53b", 292, "assignment_of_benefits", 1},
    {53, "53c", 293, "assignment_of_benefits", 2},
    {54, "54a", 294, "prior_payments", 0},
    {54, "54b", 295, "prior_payments", 1},
    {54, "54c", 296, "prior_payments", 2},
    {54, "54p", 302, "due_from_patient_prior", 0},
    {55, "55a", 297, "est_amount_due", 0},
    {55, "55b", 298, "est_amount_due", 1},
    {55, "55c", 299, "est_amount_due", 2},
    {55, "55p", 301, "due_from_patient_estimate", 0},
    {57, "57", 300, "box57", 0},
    {58, "58a", 303, "insured_last_name", 0},
    {58, "58a", 303, "insured_first_name", 0},
    {58, "58a", 303, "insured_middle_name", 0},
    {58, "58aq", 303, "insured_name_qualifier", 0},
    {58, "58ab", 303, "insured_birth_date", 0},
    {58, "58as", 303, "insured_sex", 0},
    {58, "58ada", 303, "insured_address", 0},
    {58, "58ada2", 303, "insured_address2", 0},
    {58, "58adc", 303, "insured_city", 0},
    {58, "58ads", 303, "insured_state", 0},
    {58, "58adz", 303, "insured_zip", 0},
    {58, "58b", 304, "insured_last_name", 1},
    {58, "58b", 304, "insured_first_name", 1},
    {58, "58b", 304, "insured_middle_name", 1},
    {58, "58bq", 304, "insured_name_qualifier", 1},
    {58, "58bb", 304, "insured_birth_date", 1},
    {58, "58bs", 304, "insured_sex", 1},
    {58, "58bda", 304, "insured_address", 1},
    {58, "58bda2", 304, "insured_address2", 1},
    {58, "58bdc", 304, "insured_city", 1},
    {58, "58bds", 304, "insured_state", 1},
    {58, "58bdz", 304, "insured_zip", 1},
    {58, "58c", 305, "insured_last_name", 2},
    {58, "58c", 305, "insured_first_name", 2},
    {58, "58c", 305, "insured_middle_name", 2},
    {58, "58cq", 305, "insured_name_qualifier", 2},
    {58, "58cb", 305, "insured_birth_date", 2},
    {58, "58cs", 305, "insured_sex", 2},
    {58, "58cda", 305, "insured_address", 2},
    {58, "58cda2", 305, "insured_address2", 2},
    {58, "58cdc", 305, "insured_city", 2},
    {58, "58cds", 305, "insured_state", 2},
    {58, "58cdz", 305, "insured_zip", 2},
    {59, "59a", 306, "patient_relationship", 0},
    {59, "59b", 307, "patient_relationship", 1},
    {59, "59c", 308, "patient_relationship", 2},
    {60, "60a", 309, "cert_ssn_hic_id", 0},
    {60, "60aq", 309, "cert_qualifier", 0},
    {60, "60b", 310, "cert_ssn_hic_id", 1},
    {60, "60bq", 310, "cert_qualifier", 1},
    {60, "60c", 311, "cert_ssn_hic_id", 2},
    {60, "60cq", 311, "cert_qualifier", 2},
    {61, "61a", 312, "group_name", 0},
    {61, "61b", 313, "group_name", 1},
    {61, "61c", 314, "group_name", 2},
    {62, "62a", 315, "group_no", 0},
    {62, "62b", 316, "group_no", 1},
    {62, "62c", 317, "group_no", 2},
    {63, "63a", 318, "treatment_auth_code", 0},
    {63, "63b", 319, "treatment_auth_code", 1},
    {63, "63c", 320, "treatment_auth_code", 2},
    {64, "64a", 321, "employment_status", 0},
    {64, "64b", 322, "employment_status", 1},
    {64, "64c", 323, "employment_status", 2},
    {65, "65a", 324, "employer_name", 0},
    {65, "65b", 325, "employer_name", 1},
    {65, "65c", 326, "employer_name", 2},
    {66, "66a1", 327, "employer_address", 0},
    {66, "66a1a", 327, "employer_address2", 0},
    {66, "66a2", 330, "employer_city", 0},
    {66, "66a3", 333, "employer_state", 0},
    {66, "66a4", 336, "employer_zip", 0},
    {66, "66b1", 328, "employer_address", 1},
    {66, "66b1a", 328, "employer_address2", 1},
    {66, "66b2", 331, "employer_city", 1},
    {66, "66b3", 334, "employer_state", 1},
    {66, "66b4", 337, "employer_zip", 1},
    {66, "66c1", 329, "employer_address", 2},
    {66, "66c1a", 329, "employer_address2", 2},
    {66, "66c2", 332, "employer_city", 2},
    {66, "66c3", 335, "employer_state", 2},
    {66, "66c4", 338, "employer_zip", 2},
    {67, "67", 341, "principal_diag_code", 0},
    {68, "68", 342, "other_diag_code", 0},
    {69, "69", 343, "other_diag_code", 1},
    {70, "70", 344, "other_diag_code", 2},
    {71, "71", 345, "other_diag_code", 3},
    {72, "72", 346, "other_diag_code", 4},
    {73, "73", 347, "other_diag_code", 5},
    {74, "74", 348, "other_diag_code", 6},
    {75, "75", 349, "other_diag_code", 7},
    {76, "76", 350, "admission_diag_code", 0},
    {77, "77", 351, "e_code", 0},
    {78, "78a", 339, "wrc_1", 0},
    {78, "78b", 340, "wrc_2", 0},
    {78, "78drg", 339, "drg_code", 0},
    {79, "79", 364, "procedure_coding_method", 0},
    {80, "80a", 352, "principal_proc_code", 0},
    {80, "80b", 353, "principal_proc_date", 0},
    {81, "81a1", 354, "other_proc_code", 0},
    {81, "81a2", 359, "other_proc_date", 0},
    {81, "81b1", 355, "other_proc_code", 1},
    {81, "81b2", 360, "other_proc_date", 1},
    {81, "81c1", 356, "other_proc_code", 2},
    {81, "81c2", 361, "other_proc_date", 2},
    {81, "81d1", 357, "other_proc_code", 3},
    {81, "81d2", 362, "other_proc_date", 3},
    {81, "81e1", 358, "other_proc_code", 4},
    {81, "81e2", 363, "other_proc_date", 4},
    {82, "82a", 365, "attending_id", 0},
    {82, "82aq", 365, "attending_id_qualifier", 0},
    {82, "82ahs1", 365, "attending_secondary_id", 0},
    {82, "82ahs2", 365, "attending_secondary_id", 1},
    {82, "82ahs3", 365, "attending_secondary_id", 2},
    {82, "82ahs4", 365, "attending_secondary_id", 3},
    {82, "82aht", 365, "attending_tax_id", 0},
    {82, "82ahtq", 365, "attending_tax_id_qualifier", 0},
    {82, "82ahn", 365, "attending_hn_id", 0},
    {82, "82b3", 366, "attending_last_name", 0},
    {82, "82b1", 366, "attending_first_name", 0},
    {82, "82b2", 366, "attending_middle_name", 0},
    {82, "82eq", 366, "attending_entity_qualifier", 0},
    {83, "83a", 367, "operating_id", 0},
    {83, "83aq", 367, "operating_id_qualifier", 0},
    {83, "83ahs1", 367, "operating_secondary_id", 0},
    {83, "83ahs2", 367, "operating_secondary_id", 1},
    {83, "83ahs3", 367, "operating_secondary_id", 2},
    {83, "83ahs4", 367, "operating_secondary_id", 3},
    {83, "83aht", 367, "operating_tax_id", 0},
    {83, "83ahtq", 367, "operating_tax_id_qualifier", 0},
    {83, "83ahn", 367, "operating_hn_id", 0},
    {83, "83b3", 369, "operating_last_name", 0},
    {83, "83b1", 369, "operating_first_name", 0},
    {83, "83b2", 369, "operating_middle_name", 0},
    {83, "83c", 368, "other_phys_id", 0},
    {83, "83cq", 368, "other_phys_id_qualifier", 0},
    {83, "83chs1", 368, "other_phys_secondary_id", 0},
    {83, "83chs2", 368, "other_phys_secondary_id", 1},
    {83, "83chs3", 368, "other_phys_secondary_id", 2},
    {83, "83chs4", 368, "other_phys_secondary_id", 3},
    {83, "83cht", 368, "other_phys_tax_id", 0},
    {83, "83chtq", 368, "other_phys_tax_id_qualifier", 0},
    {83, "83chn", 368, "other_phys_hn_id", 0},
    {83, "83d3", 370, "other_phys_last_name", 0},
    {83, "83d1", 370, "other_phys_first_name", 0},
    {83, "83d2", 370, "other_phys_middle_name", 0},
    {83, "83dq", 370, "other_phys_entity_qualifier", 0},
    {84, "84a", 371, "remarks", 0},
    {84, "84b", 372, "remarks", 1},
    {84, "84c", 373, "remarks", 2},
    {84, "84d", 374, "remarks", 3},
    {84, "84a0", 371, "payer_address_name", 0},
    {84, "84b0", 371, "payer_address_name", 1},
    {84, "84c0", 371, "payer_address_name", 2},
    {84, "84a1", 372, "payer_address", 0},
    {84, "84a1a", 372, "payer_address2", 0},
    {84, "84b1", 372, "payer_address", 1},
    {84, "84b1a", 372, "payer_address2", 1},
    {84, "84c1", 372, "payer_address", 2},
    {84, "84c1a", 372, "payer_address2", 2},
    {84, "84a2", 373, "payer_city", 0},
    {84, "84b2", 373, "payer_city", 1},
    {84, "84c2", 373, "payer_city", 2},
    {84, "84a3", 374, "payer_state", 0},
    {84, "84a4", 374, "payer_zip", 0},
    {84, "84b3", 374, "payer_state", 1},
    {84, "84b4", 374, "payer_zip", 1},
    {84, "84c3", 374, "payer_state", 2},
    {84, "84c4", 374, "payer_zip", 2},
};
// clang-format on
static_assert(std::size(kRows) == 305);
// Position of box 84a in kRows, counted from 0, used when a name matches nothing. It is a plain
// number, so a row added or removed above 84a shifts it; the assert below then stops the build
// until the number is corrected.
constexpr size_t kRemarksRow = 283;
static_assert(kRows[kRemarksRow].name == "84a");

// The rows' catalogue indexes, resolved when the program is compiled: a
// member name the catalogue does not have stops the build.
consteval std::array<size_t, std::size(kRows)> ResolveRowFields() {
    // One index for each row, in the order of kRows, so a row number can be used on either array
    // and no member name is searched for at run time.
    std::array<size_t, std::size(kRows)> out{};
    for (size_t i = 0; i < std::size(kRows); ++i)
        out[i] = Ub92FieldIndex(kRows[i].member);
    return out;
}
constexpr std::array<size_t, std::size(kRows)> kRowFields = ResolveRowFields();

// Pairs the catalogue entry of the row's member with the row's slot, so the row of 33b1 gives
// occurrence_code at slot 3. The row must be below the table's length, which is not checked here.
// The pointer refers to the catalogue itself, and InArrays depends on that when it compares
// addresses.
BoxField RowField(size_t row) {
    return BoxField{&Ub92Fields()[kRowFields[row]], kRows[row].slot};
}

// Only a lower-case prefix is dropped: "box32a1" becomes "32a1", while "Box32a1" stays whole,
// gives no number and ends at the remarks row. The name "box" alone becomes empty text and ends
// there too.
std::string_view DropBoxPrefix(std::string_view name) {
    if (name.substr(0, 3) == "box") name.remove_prefix(3);
    return name;
}

// atoi: optional blanks and sign, then digits; 0 when none.
int ReadBoxNumber(std::string_view text) {
    // Text after the digits is ignored, which lets an unknown name such as "33x" still give box
    // 33. Text without leading digits gives 0 and a minus sign can give a negative number; no row
    // has such a box, so both end at the remarks row.
    size_t i = 0;
    while (i < text.size() && IsWhiteSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long value = 0;
    for (; i < text.size() && IsDigitByte(text[i]); ++i) {
        // The test after each digit leaves value at 10000009 at the most, which fits a 32-bit long
        // and the int returned.
        value = value * 10 + (text[i] - '0');
        if (value > 1000000) break; // no box number is that large
    }
    return static_cast<int>(negative ? -value : value);
}

// How ResolveRow came to its row. Name is an exact match and is not logged, Number is a guess by
// box number and gives a warning, Fallback is the remarks row and gives an error.
enum class Found { Name, Number, Fallback };

// The row a (prefix-free, non-empty) name resolves to, and how.
size_t ResolveRow(std::string_view name, Found& how) {
    // The rows by name, the first of a name as the table's order finds it:
    // every box of the edit definitions is looked up, each copy of a repeat
    // row's box arguments again.
    static const std::unordered_map<std::string_view, size_t> rows = [] {
        // emplace keeps the row that came first when a name repeats. "58a" stands on three rows,
        // for last, first and middle name, and so resolves to insured_last_name; plain assignment
        // would end with the middle name. The keys are views of the names in kRows, which lasts as
        // long as the program.
        std::unordered_map<std::string_view, size_t> out;
        for (size_t i = 0; i < std::size(kRows); ++i)
            out.emplace(kRows[i].name, i);
        return out;
    }();
    // The match is exact in case and spelling. "33B2" is not found here, although 33b2 exists, and
    // goes on to the number search.
    if (const auto at = rows.find(name); at != rows.end()) {
        how = Found::Name;
        return at->second;
    }
    // Continuing that example, 33 finds the first row of box 33, which is 33a1 and not 33b2. Table
    // order therefore decides what a bare number means: "12" gives 12c, the patient's last name,
    // because that row stands before 12a and 12b.
    const int number = ReadBoxNumber(name);
    for (size_t i = 0; i < std::size(kRows); ++i)
        if (kRows[i].box == number) {
            how = Found::Number;
            return i;
        }
    // Reached for a box number without rows, such as 11, 31, 49 or 56, and for text that gives no
    // number.
    how = Found::Fallback;
    return kRemarksRow;
}

// Describes one group of record arrays that repeat together. copies limits the slots a repeat may
// reach and perPage is the number that fit one form page, so 92 service lines at 23 a page fill
// four pages. Places in members that a family does not use stay empty and are skipped by InArrays.
struct FamilyShape {
    RepeatFamily family;
    size_t copies;
    size_t perPage;
    std::array<Ub92FieldName, 9> members; // the family's arrays, checked when compiled
};

// clang-format off
const FamilyShape kFamilies[] = {
    {RepeatFamily::ServiceLine, 92, 23,
     {"revenue_code", "rev_description", "hcpcs_rates", "modifier1", "modifier2", "service_date",
      "service_units", "total_charges", "non_covered_charges"}},
    {RepeatFamily::OtherProcedure, 24, 5, {"other_proc_code", "other_proc_date"}},
    {RepeatFamily::ConditionCode, 40, 7, {"condition_code"}},
    {RepeatFamily::Occurrence, 40, 8, {"occurrence_code", "occurrence_date"}},
    {RepeatFamily::OccurrenceSpan, 24, 2,
     {"occurrence_span_code", "occurrence_span_from", "occurrence_span_to"}},
    {RepeatFamily::ValueCode, 2, 12, {"value_code"}},
    {RepeatFamily::OtherDiagnosis, 32, 8, {"other_diag_code"}},
};
// clang-format on

const FamilyShape* ShapeOf(RepeatFamily family) {
    // RepeatFamily::None has no entry and gives nullptr, so callers test the result before they
    // use the shape.
    for (const FamilyShape& shape : kFamilies)
        if (shape.family == family) return &shape;
    return nullptr;
}

// Tells whether the box's field is one of the family's arrays, whatever the slot. Fields are
// compared by address, not by name, so a BoxField has to point at the catalogue's own entry; a
// copy of an entry would not be recognised.
bool InArrays(const BoxField& box, const FamilyShape& shape) {
    if (box.field == nullptr) return false;
    for (const Ub92FieldName& member : shape.members)
        if (!member.IsNone() && box.field == member.Field()) return true;
    return false;
}

// Slot 0 marks the box that stands for the whole family. 32a1 is occurrence_code at slot 0 and
// qualifies; 32b1 is the same array at slot 1 and stands only for itself.
bool IsFirstSlotOf(const BoxField& box, RepeatFamily family) {
    const FamilyShape* shape = ShapeOf(family);
    return shape != nullptr && box.slot == 0 && InArrays(box, *shape);
}

// Moves a family's first box to slot i; box 24 with i = 3 becomes condition_code slot 3, the same
// place as box 27. In the other cases box comes back unchanged, so the result does not show that i
// was out of range.
BoxField SlotOf(size_t i, const BoxField& box, RepeatFamily family) {
    const FamilyShape* shape = ShapeOf(family);
    // The order of the tests matters: IsFirstSlotOf is false for a null field, so box.field->slots
    // is read only when there is a field. One limit comes from kFamilies and one from the
    // catalogue, and the smaller wins.
    if (shape == nullptr || !IsFirstSlotOf(box, family) || i >= shape->copies ||
        i >= box.field->slots)
        return box;
    return BoxField{box.field, i};
}

} // namespace

// A view of the static table itself, in table order. A name such as 58a appears in it more than
// once.
std::span<const UbBoxMapRow> UbBoxMap() {
    return kRows;
}

// Resolves an edit's box name to a record field. Empty text gives an empty BoxField without a log
// line; other text gives a field, at worst the remarks, so a misspelt box shows up in the log and
// not as a failed lookup.
BoxField FindUbBoxField(std::string_view name, std::string_view editId) {
    if (name.empty()) return {};
    const std::string_view bare = DropBoxPrefix(name);
    Found how = Found::Name;
    const size_t row = ResolveRow(bare, how);
    // Copies are made because the %s arguments need text that ends in a zero byte, which a
    // string_view does not promise. The logged name is the one without its prefix.
    const std::string id(editId), text(bare);
    if (how == Found::Number) {
        WriteEditLogLine(FormatText("WARNING: Edit Id %s: Field box number '%s' not found in "
                                    "ub_box_map. Using first field with same box number, which is "
                                    "'%s'. Better to modify edit to use the real one, see box_ub.",
                                    id.c_str(), text.c_str(), std::string(kRows[row].name).c_str()),
                         false);
    } else if (how == Found::Fallback) {
        WriteEditLogLine(FormatText("ERROR: Edit Id %s: Field '%s' not found in ub_box_map.Using "
                                    "remarks field!",
                                    id.c_str(), text.c_str()),
                         false);
    }
    return RowField(row);
}

// Same resolution as FindUbBoxField, but gives the form's field number and logs without an edit
// id. The number does not identify a member: 5a and 5q both give 12, and the 58a rows share 303
// with the insured's address and birth date.
int LookupUbBoxField(std::string_view name) {
    if (name.empty()) return kNoBoxFieldNumber;
    const std::string_view bare = DropBoxPrefix(name);
    Found how = Found::Name;
    const size_t row = ResolveRow(bare, how);
    const std::string text(bare);
    if (how == Found::Number) {
        WriteEditLogLine(FormatText("WARNING: Field box number '%s' not found in ub_box_map. Using "
                                    "first field with same box number, which is '%s'. Better to "
                                    "modify edit to use the real one, see box_ub.",
                                    text.c_str(), std::string(kRows[row].name).c_str()),
                         false);
    } else if (how == Found::Fallback) {
        WriteEditLogLine(
            FormatText("ERROR: Field '%s' not found in ub_box_map.Using remarks field!",
                       text.c_str()),
            false);
        // A fallback answers with the named constant and does not read the row's fieldNumber, so a
        // change to row 84a does not reach this result.
        return kRemarksFieldNumber;
    }
    return kRows[row].fieldNumber;
}

// Boxes 42 to 48 qualify, as their rows are at slot 0 of the service-line arrays.
bool IsServiceLineField(const BoxField& box) {
    return IsFirstSlotOf(box, RepeatFamily::ServiceLine);
}
// 81a1 and 81a2 qualify; 81b1 is at slot 1, and the principal procedure in 80a and 80b belongs to
// no family.
bool IsOtherProcedureField(const BoxField& box) {
    return IsFirstSlotOf(box, RepeatFamily::OtherProcedure);
}
// Box 24 qualifies; boxes 25 to 30 are slots 1 to 6 of the same array and do not.
bool IsConditionCodeField(const BoxField& box) {
    return IsFirstSlotOf(box, RepeatFamily::ConditionCode);
}
bool IsOccurrenceField(const BoxField& box) {
    return IsFirstSlotOf(box, RepeatFamily::Occurrence);
}
// 36a1, 36a2 and 36a3 qualify, as the code and the two dates are separate arrays of one family.
bool IsOccurrenceSpanField(const BoxField& box) {
    return IsFirstSlotOf(box, RepeatFamily::OccurrenceSpan);
}
bool IsValueCodeField(const BoxField& box) {
    return IsFirstSlotOf(box, RepeatFamily::ValueCode);
}
// Box 68 qualifies. The principal diagnosis in 67 and the admission diagnosis in 76 are separate
// members outside the family.
bool IsOtherDiagnosisField(const BoxField& box) {
    return IsFirstSlotOf(box, RepeatFamily::OtherDiagnosis);
}

// Names the family whose first slot this box is. No array is listed under two families, so the
// order of kFamilies does not affect the answer. A later slot such as 32b1 gives None, the same as
// a box that does not repeat.
RepeatFamily FamilyOfField(const BoxField& box) {
    for (const FamilyShape& shape : kFamilies)
        if (box.slot == 0 && InArrays(box, shape)) return shape.family;
    return RepeatFamily::None;
}

// Unlike the first-slot tests this accepts a later slot too: 33a1, occurrence_code at slot 2, is
// in the Occurrence arrays, but IsOccurrenceField rejects it.
bool IsInFamilyArray(const BoxField& box, RepeatFamily family) {
    const FamilyShape* shape = ShapeOf(family);
    return shape != nullptr && InArrays(box, *shape);
}

// A family without a shape counts as one copy, so a loop over the copies still handles a plain box
// once.
size_t RepeatCopies(RepeatFamily family) {
    const FamilyShape* shape = ShapeOf(family);
    return shape ? shape->copies : 1;
}

// RepeatPage and RepeatLine divide by this value, so an unknown family gives 1 and a new family
// needs a perPage above 0.
size_t RepeatSlotsPerPage(RepeatFamily family) {
    const FamilyShape* shape = ShapeOf(family);
    return shape ? shape->perPage : 1;
}

// Works out where a field's slot sits inside the claim record, as a byte offset and a width, by
// subtracting the record's start from the address of the slot's text. A null field, a slot past
// the field's count or storage outside the record gives back the default place.
RecordPlace RecordPlaceOf(const Ub92FieldInfo* field, size_t slot) {
    RecordPlace place;
    if (field == nullptr || slot >= field->slots) return place;
    // The slot is found on a record kept for the purpose; its distance from
    // the record's start is the same in every record.
    static const auto probe = std::make_unique<Ub92ClaimRecord>();
    const auto base = reinterpret_cast<uintptr_t>(probe.get());
    const FieldRef ref = field->At(*probe, slot);
    const auto data = reinterpret_cast<uintptr_t>(ref.View().data());
    // Besides the text's width one further byte must fit inside the record, so a field ending
    // exactly on the record's last byte is refused.
    if (data < base || data + ref.Width() + 1 > base + sizeof(Ub92ClaimRecord)) return place;
    place.offset = data - base;
    place.width = ref.Width();
    return place;
}

BoxField ServiceLineSlotField(size_t i, const BoxField& box) {
    return SlotOf(i, box, RepeatFamily::ServiceLine);
}
BoxField OtherProcedureSlotField(size_t i, const BoxField& box) {
    return SlotOf(i, box, RepeatFamily::OtherProcedure);
}
BoxField ConditionCodeSlotField(size_t i, const BoxField& box) {
    return SlotOf(i, box, RepeatFamily::ConditionCode);
}
// 32a2 with i = 7 gives occurrence_date at slot 7, the place of box 35b2.
BoxField OccurrenceSlotField(size_t i, const BoxField& box) {
    return SlotOf(i, box, RepeatFamily::Occurrence);
}
BoxField OccurrenceSpanSlotField(size_t i, const BoxField& box) {
    return SlotOf(i, box, RepeatFamily::OccurrenceSpan);
}
BoxField ValueCodeSlotField(size_t i, const BoxField& box) {
    return SlotOf(i, box, RepeatFamily::ValueCode);
}
BoxField OtherDiagnosisSlotField(size_t i, const BoxField& box) {
    return SlotOf(i, box, RepeatFamily::OtherDiagnosis);
}

// For callers that hold the family as a value, for example from FamilyOfField. With
// RepeatFamily::None the box comes back as it was.
BoxField RepeatSlotField(size_t i, const BoxField& box, RepeatFamily family) {
    return SlotOf(i, box, family);
}

// Counts pages from 1 for an index that starts at 0. Condition codes go 7 to a page, so index 10
// is on page 10 / 7 + 1 = 2. The index is not checked against RepeatCopies.
int RepeatPage(size_t i, RepeatFamily family) {
    if (family == RepeatFamily::None) return 1;
    return static_cast<int>(i / RepeatSlotsPerPage(family)) + 1;
}

// The place on that page, also from 1: index 10 gives 10 % 7 + 1 = 4. Page and line together lead
// back to the index, as (2 - 1) * 7 + 4 - 1 = 10.
int RepeatLine(size_t i, RepeatFamily family) {
    if (family == RepeatFamily::None) return 1;
    return static_cast<int>(i % RepeatSlotsPerPage(family)) + 1;
}

} // namespace corvix
