#include "claims/output/fields_check_file.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "claims/edits/ub_box_map.h"
#include "claims/record/carrier_class.h"
#include "claims/record/ub92_field_catalogue.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "platform/fs/text_mode.h"
#include "platform/fs/textfile.h"

namespace corvix {
namespace {

using platform::fs::TextFile;

// One line of a group: "%d" in the label stands for the entry number n (from
// 1); the slot read is base + (n - 1) * stride. An empty field names the
// payer's carrier text instead of a record field.
struct CheckItem {
    std::string_view label;
    Ub92FieldName field; // checked against the catalogue when compiled
    size_t length;
    size_t base = 0;
    size_t stride = 1;
};

// When an entry n of a group is written.
enum class CheckWhen {
    kAlways,       // every entry, blank or not
    kEachNonBlank, // each line only when its own value is not blank
    kAnyNonBlank,  // all lines of the entry when any of its values is not blank
};

struct CheckGroup {
    size_t count;
    CheckWhen when;
    std::span<const CheckItem> items;
};

// clang-format off
const CheckItem kProvider[] = {
    {"Practice Name: ", "practice_name", 35}, {"Practice Address: ", "practice_address", 70},
    {"Practice Address2: ", "practice_address2", 70}, {"Practice city: ", "practice_city", 70},
    {"Practice state: ", "practice_state_text", 70}, {"Practice zip: ", "practice_zip", 12},
    {"Practice phone: ", "practice_phone", 35},
    {"Wcsss[0]: ", "wcsss", 37, 0}, {"Wcsss[1]: ", "wcsss", 37, 1},
    {"Type of Bill: ", "type_of_bill", 6}, {"FTSID: ", "ftsid", 11},
    {"Federal Tax ID: ", "federal_tax_id", 17},
    {"Covers Period From: ", "statement_from", 14}, {"Covers Period To: ", "statement_to", 14},
};
const CheckItem kDays[] = {
    {"Covered Days: ", "covered_days", 10}, {"NonCoveredDays: ", "non_covered_days", 10},
    {"CoInsuraceDays: ", "coinsurance_days", 10},
    {"LifetimeReserveDays: ", "lifetime_reserve_days", 10},
};
const CheckItem kPatient[] = {
    {"Patient Name: ", "patient_name", 52},
    {"   Patient Last Name: ", "patient_last_name", 20},
    {"   Patient 1st  Name: ", "patient_first_name", 12},
    {"   Patient mid  Name: ", "patient_middle_name", 5},
    {"   Patient generation:", "patient_generation", 9},
    {"Patient Address: ", "patient_address", 70}, {"Patient Address2: ", "patient_address2", 70},
    {"Patient City: ", "patient_city", 70}, {"Patient State: ", "patient_state", 70},
    {"Patient Zip: ", "patient_zip", 12}, {"Patient Birth: ", "patient_birth_date", 15},
    {"Patient Sex: ", "patient_sex", 5}, {"Patient Status: ", "patient_marital_status", 5},
    {"Patient Control No: ", "patient_control_no", 21},
    {"Admission Date: ", "admission_date", 14}, {"Admission Hour: ", "admission_hour", 7},
    {"Admission Type: ", "admission_type", 7}, {"Admission Source: ", "admission_source", 7},
    {"Discharge Hour: ", "discharge_hour", 7}, {"Discharge Status: ", "patient_status", 9},
    {"Medical Rec No: ", "medical_record_no", 22},
};
const CheckItem kConditions[] = {{"Condition Code[%d]: ", "condition_code", 5}};
const CheckItem kBox31[] = {
    {"Box31 Upper[%d]: ", "box31_upper", 6}, {"Box31 Lower[%d]: ", "box31_lower", 6},
};
const CheckItem kIcnDcn[] = {{"ICN_DCN[%d]: ", "icn_dcn", 30}};
const CheckItem kOccurrences[] = {
    {"Occurrence Code[%d]: ", "occurrence_code", 7}, {"Occurrence Date[%d]: ", "occurrence_date", 10},
};
const CheckItem kSpans[] = {
    {"Occurrence Span Code[%d]: ", "occurrence_span_code", 7},
    {"Occurrence Span From[%d]: ", "occurrence_span_from", 14},
    {"Occurrence Span To[%d]: ", "occurrence_span_to", 14},
};
const CheckItem kRespParty[] = {
    {"Resp Party Name: ", "resp_party_name", 51},
    {"   Resp Party Last Name: ", "resp_party_last_name", 20},
    {"   Resp Party 1st  Name: ", "resp_party_first_name", 12},
    {"   Resp Party mid  Name: ", "resp_party_middle_name", 5},
    {"   Resp Party generation:", "resp_party_generation", 9},
    {"Resp Party Address: ", "resp_party_address", 70},
    {"Resp Party Addres2: ", "resp_party_address2", 70},
    {"Resp Party City: ", "resp_party_city", 70}, {"Resp Party State: ", "resp_party_state", 70},
    {"Resp Party Zip: ", "resp_party_zip", 12}, {"Resp Party Phone: ", "resp_party_phone", 50},
    {"Resp Party Extra: ", "resp_party_extra", 50},
};
const CheckItem kValues[] = {
    {"Val Code[%d]: ", "value_code", 7}, {"Value Amt[%d]: ", "value_amount", 17},
};
const CheckItem kServiceLines[] = {
    {"Revenue Code[%d]: ", "revenue_code", 15},
    {"    Rev description[%d]: ", "rev_description", 30},
    {"    Hcpcs_rates[%d] ", "hcpcs_rates", 15}, {"    Modifier1[%d] ", "modifier1", 15},
    {"    Modifier2[%d] ", "modifier2", 15}, {"    Service Date[%d] ", "service_date", 14},
    {"    Service Units[%d] ", "service_units", 15},
    {"    Total Charges[%d] ", "total_charges", 17},
    {"    Non Covered Charges[%d] ", "non_covered_charges", 17},
    {"    Box 49[%d] ", "box49", 6},
};
const CheckItem kPayers[] = {
    {"payer[%d]: ", "payer_name", 41}, {"    srcpc[%d]: ", "source_of_payment", 2},
    {"    carrier_id_other[%d]: ", "", 30}, {"  Provider No[%d]: ", "provider_no", 20},
    {"  Release Info[%d]: ", "release_info", 6}, {"  ASG_BEN[%d]: ", "assignment_of_benefits", 6},
    {"  Prior Payments[%d]: ", "prior_payments", 17},
    {"  Est Amount Due[%d]: ", "est_amount_due", 17},
};
const CheckItem kPatientDue[] = {
    {"Due From Patient, prior: ", "due_from_patient_prior", 17},
    {"                  estimate: ", "due_from_patient_estimate", 17},
    {"Box 57                 : ", "box57", 40},
};
const CheckItem kInsureds[] = {
    {"Insured Name[%d]: ", "insured_name", 35}, {"    Last Name[%d]: ", "insured_last_name", 20},
    {"    First Name[%d]: ", "insured_first_name", 12},
    {"    Middle Name[%d]: ", "insured_middle_name", 5},
    {"    Generation[%d]: ", "insured_generation", 5},
    {"       Address[%d]: ", "insured_address", 70},
    {"      Address2[%d]: ", "insured_address2", 70},
    {"          City[%d]: ", "insured_city", 70}, {"         State[%d]: ", "insured_state", 70},
    {"           Zip[%d]: ", "insured_zip", 12}, {"    Sex[%d]: ", "insured_sex", 1},
    {"    P Rel[%d]: ", "patient_relationship", 7},
    {"    Cert-SSN-Hic-ID No[%d]: ", "cert_ssn_hic_id", 25},
    {"    Group Name[%d]: ", "group_name", 25}, {"    Group No[%d]: ", "group_no", 25},
};
const CheckItem kEmployers[] = {
    {"  Esc_rec21[%d]: ", "employment_status", 6},
    {"  Employer_rec21 Name[%d]: ", "employer_name", 35},
    {"  Employer_rec21 Address[%d]: ", "employer_address", 70},
    {"  Employer_rec21 Address2[%d]: ", "employer_address2", 70},
    {"  Employer_rec21 City[%d]: ", "employer_city", 70},
    {"  Employer_rec21 state[%d]: ", "employer_state", 70},
    {"  Employer_rec21 zip[%d]: ", "employer_zip", 12},
};
const CheckItem kPrincipalDiagnosis[] = {
    {"Wrc_1:", "wrc_1", 7}, {"Wrc_2:", "wrc_2", 8},
    {"Principle Diagnostic Code:", "principal_diag_code", 14},
};
const CheckItem kOtherDiagnoses[] = {{"Other Diag Code[%d]: ", "other_diag_code", 14}};
const CheckItem kPhysicians[] = {
    {"Admission Diag Code:", "admission_diag_code", 14}, {"E Code:", "e_code", 14},
    {"Attending Physician ID:", "attending_id", 35},
    {"Attending Physician Name:", "attending_name", 45},
    {"   Attend Phys Last Name: ", "attending_last_name", 20},
    {"   Attend Phys 1st  Name: ", "attending_first_name", 12},
    {"   Attend Phys mid  Name: ", "attending_middle_name", 5},
    {"   Attend Phys generation:", "attending_generation", 9},
    {"Operating Physician ID:", "operating_id", 35},
    {"Operating Physician Name:", "operating_name", 45},
    {"   Operat Phys Last Name: ", "operating_last_name", 20},
    {"   Operat Phys 1st  Name: ", "operating_first_name", 12},
    {"   Operat Phys mid  Name: ", "operating_middle_name", 5},
    {"   Operat Phys generation:", "operating_generation", 9},
    // Only the first other physician is shown, numbered 1.
    {"Other Physician ID[%d]:", "other_phys_id", 35},
    {"Other Physician Name[%d]:", "other_phys_name", 45},
    {"   Other Phys Last Name: ", "other_phys_last_name", 20},
    {"   Other Phys 1st  Name: ", "other_phys_first_name", 12},
    {"   Other Phys mid  Name: ", "other_phys_middle_name", 5},
    {"   Other Phys generation:", "other_phys_generation", 9},
    {"PC: ", "procedure_coding_method", 7},
    {"Principal Procedure Code:", "principal_proc_code", 14},
    {"Principal Procedure Date:", "principal_proc_date", 14},
};
const CheckItem kOtherProcedures[] = {
    {"Other Procedure Code[%d]:", "other_proc_code", 14},
    {"                Date[%d]:", "other_proc_date", 14},
};
const CheckItem kRemarks[] = {{"Remarks[%d]:", "remarks", 50}};
const CheckItem kPayerAddresses[] = {
    {"Payer Address[%d]:", "payer_address", 70}, {"Payer Address2[%d]:", "payer_address2", 70},
    {"Payer City[%d]:", "payer_city", 70}, {"Payer State[%d]:", "payer_state", 70},
    {"Payer Zip[%d]:", "payer_zip", 70},
};
const CheckItem kClaimFlags[] = {
    {"Pat Rel codes are Hipaa : ", "relationship_codes_are_hipaa", 4},
    {"Provider Sign on File   : ", "provider_signature_on_file", 4},
    {"Provider Accept Assign. : ", "provider_accept_assignment", 4},
    {"Paper EOB requested     : ", "paper_eob_requested", 4},
    {"Federal Tax Id Qualifier: ", "federal_tax_id_qualifier", 4},
    {"Resp Party NameQualifier: ", "resp_party_name_qualifier", 4},
};
const CheckItem kPayerQualifiers[] = {
    {"Provider No Qualifier   : ", "provider_no_qualifier", 4},
    {"Provider Tax Id Qual    : ", "provider_tax_id_qualifier", 4},
    {"Provider Tax Id         : ", "provider_tax_id", 17},
    {"Cert Qualifier          : ", "cert_qualifier", 4},
    {"Insured Name Qualifier  : ", "insured_name_qualifier", 4},
    {"Insured Birth           : ", "insured_birth_date", 15},
};
const CheckItem kPhysicianQualifiers[] = {
    {"Attending Qualifier     : ", "attending_id_qualifier", 4},
    {"Attending Tax Qualifier : ", "attending_tax_id_qualifier", 4},
    {"Attending Tax Id        : ", "attending_tax_id", 17},
    {"Operating Qualifier     : ", "operating_id_qualifier", 4},
    {"Operating Tax Qualifier : ", "operating_tax_id_qualifier", 4},
    {"Operating Tax Id        : ", "operating_tax_id", 17},
};
const CheckItem kOtherPhysicianQualifiers[] = {
    {"Other Phys Qualifier    : ", "other_phys_id_qualifier", 4},
    {"Other Phys Tax Qualifier: ", "other_phys_tax_id_qualifier", 4},
    {"Other Phys Tax Id       : ", "other_phys_tax_id", 17},
};

using enum CheckWhen;
const CheckGroup kCheckGroups[] = {
    {1, kAlways, kProvider}, {3, kAlways, kDays}, {1, kAlways, kPatient},
    {kConditionCodeSlots, kEachNonBlank, kConditions}, {kBox31Slots, kEachNonBlank, kBox31},
    {3, kAlways, kIcnDcn}, {kOccurrenceSlots, kAnyNonBlank, kOccurrences},
    {kOccurrenceSpanSlots, kAnyNonBlank, kSpans}, {1, kAlways, kRespParty},
    {kValueCodeSlots, kAnyNonBlank, kValues}, {kServiceLineSlots, kAnyNonBlank, kServiceLines},
    {3, kAlways, kPayers}, {1, kAlways, kPatientDue}, {3, kAlways, kInsureds},
    {6, kAlways, kEmployers}, {1, kAlways, kPrincipalDiagnosis},
    {kOtherDiagnosisSlots, kEachNonBlank, kOtherDiagnoses}, {1, kAlways, kPhysicians},
    {kOtherProcedureSlots, kAnyNonBlank, kOtherProcedures}, {4, kAlways, kRemarks},
    {3, kAlways, kPayerAddresses}, {1, kAlways, kClaimFlags}, {3, kAlways, kPayerQualifiers},
    {1, kAlways, kPhysicianQualifiers}, {2, kAlways, kOtherPhysicianQualifiers},
};
// clang-format on

// The carrier text of a payer's class. Class 23 is named by payer: the first
// payer's name says which Medicaid agent the claim goes through.
std::string CheckCarrierName(int32_t carrierClass, size_t payer, std::string_view payerName) {
    switch (carrierClass) {
    case CARR_MEDICARE:
        return "MEDICARE";
    case CARR_MEDICAID:
        return "MEDICAID";
    case CARR_COMMERCIAL:
        return "COMMERCIAL";
    case CARR_BCBS:
        return "BCBS";
    case CARR_CHAMPUS_TRICARE:
        return "CHAMPUS";
    case CARR_CHAMPVA:
        return "CHAMPVA";
    case CARR_SELFPAY:
        return "SELF PAY";
    case CARR_OTHER_FED:
        return "OTHER FED";
    case CARR_HMO:
        return "HMO";
    case CARR_FED_EMPLOY:
        return "FED EMPLOY";
    case CARR_CENTRAL_CERTIF:
        return "CENTRAL CERT";
    case CARR_SELF_ADMIN:
        return "SELF ADMIN";
    case CARR_FAMILY_FRIENDS:
        return "FAMILY/FRIEND";
    case CARR_OTHER:
        return "OTHER";
    case CARR_HEALTHPLUS:
        return "HEALTHPLUS";
    case CARR_RAILROAD:
        return "RAILROAD";
    case CARR_PAPER:
        return "PAPER";
    case CARR_THIN:
        return "THIN";
    case CARR_LOVELACE:
        return "LOVELACE";
    case CARR_MEDICAID_CIM:
        return "MEDICAID-CIMARRON HMO";
    case CARR_CONSULTEC:
        return payer == 0 ? "MEDICAID-CONSULTEC" : "MEDICAID";
    case CARR_MEDICAID_PHP:
        return "MEDICAID-PHP";
    case CARR_MEDICAID_LOVELACE:
        return "MEDICAID-LOVELACE";
    case CARR_CIMARRON:
        return "CIMARRON OF NM";
    case CARR_QUALMED:
        return "QUALMED OF NM";
    case CARR_MEDICAID_CIM_UNM:
        return "MEDICAID-CIMARRON HMO-UNM";
    case CARR_CIMARRON_UNM:
        return "CIMARRON OF NM-UNM";
    case CARR_QUALMED_UNM:
        return "QUALMED OF NM-UNM";
    case CARR_IBC:
        return "IBC";
    case CARR_IBC_ENC:
        return "IBC_ENC";
    case CARR_OHP:
        return "OXFORD";
    case CARR_MEDICAID_HARRINGTON:
        return "MEDICAID-HARRINGTON";
    case CARR_MAGELLAN:
        return "MAGELLAN";
    case CARR_MEDICAID_VALUEOPTIONS:
        return "VALUEOPTIONS";
    case CARR_HARRINGTON:
        return "HARRINGTON";
    case CARR_UHC:
        return "UHC";
    case CARR_MOLINA_UNMSCI:
        return "MOLINA_UNMSCI";
    case CARR_UNKNOWN:
        return IsBlank(payerName) ? "" : "UNKNOWN!!!";
    default:
        return "UNKNOWN_ID!!!";
    }
}

// The label with "%d" replaced by n, into `out`.
void ExpandLabel(std::string& out, std::string_view pattern, size_t n) {
    out.clear();
    const size_t at = pattern.find("%d");
    if (at == std::string_view::npos) {
        out.append(pattern);
        return;
    }
    char number[24];
    const int digits = std::snprintf(number, sizeof number, "%zu", n);
    out.append(pattern.substr(0, at)).append(number, static_cast<size_t>(digits));
    out.append(pattern.substr(at + 2));
}

// The value of an item: a field's text viewed in the record, or the payer's
// carrier text kept in `storage`.
std::string_view ItemValue(const CheckItem& item, const Ub92ClaimRecord& record, size_t slot,
                           std::string& storage) {
    if (item.field.IsNone()) {
        if (slot >= record.payer_carrier_class.size()) return {};
        storage = CheckCarrierName(record.payer_carrier_class[slot], slot,
                                   record.payer_name[slot].View());
        return storage;
    }
    const Ub92FieldInfo* field = item.field.Field();
    if (slot >= field->slots) return {};
    return field->View(record, slot);
}

// The groups expanded once: every line of every entry with its label
// spelt out, its item, its slot and, for a text field that lies in the
// record's own bytes, where (the writer then reads it without a call).
struct CheckRow {
    // What every line of the row starts with: the label padded to 33
    // characters, a blank, a tab and ">".
    std::string head;
    const CheckItem* item;
    size_t slot;
    RecordPlace place;
};
// One entry n of a group: its rows [first, end) of the table.
struct CheckEntry {
    CheckWhen when;
    size_t first;
    size_t end;
    // Every row's field lies in the record's bytes: the entry is blank,
    // without looking further, when each field ends at its first byte.
    bool placed = true;
};
struct CheckTable {
    std::vector<CheckRow> rows;
    // Each row's place in the record's bytes (0 for a row that has none),
    // side by side for the look at an entry's first bytes.
    std::vector<size_t> firstBytes;
    std::vector<CheckEntry> entries;
    // The most bytes a block can take, every row written and every byte of
    // its value a LF written as CR LF.
    size_t mostBytes = 0;
};

const CheckTable& CheckRows() {
    static const CheckTable table = [] {
        CheckTable t;
        std::string label;
        for (const CheckGroup& group : kCheckGroups) {
            for (size_t n = 1; n <= group.count; ++n) {
                CheckEntry entry{group.when, t.rows.size(), 0};
                for (const CheckItem& item : group.items) {
                    ExpandLabel(label, item.label, n);
                    const size_t slot = item.base + (n - 1) * item.stride;
                    RecordPlace place;
                    if (!item.field.IsNone()) place = RecordPlaceOf(item.field.Field(), slot);
                    std::string head = label;
                    if (head.size() < 33) head.append(33 - head.size(), ' ');
                    head.append(" \t>");
                    const size_t value = item.length < 2 || item.length > 249 ? 1 : item.length;
                    t.mostBytes += head.size() + 2 * value + std::string_view("<\r\n").size();
                    entry.placed = entry.placed && place.IsKnown();
                    t.firstBytes.push_back(place.IsKnown() ? place.offset : 0);
                    t.rows.push_back(CheckRow{std::move(head), &item, slot, place});
                }
                entry.end = t.rows.size();
                t.entries.push_back(entry);
            }
        }
        t.mostBytes += 2 * std::string_view("\r\nEnd of Information\r\n").size();
        return t;
    }();
    return table;
}

std::string_view RowValue(const CheckRow& row, const Ub92ClaimRecord& record,
                          std::string& storage) {
    if (row.place.IsKnown()) return row.place.View(record);
    return ItemValue(*row.item, record, row.slot, storage);
}

// Whether the row's value is blank, looked at in the record's bytes where
// the field lies there: most rows of most claims are empty. In line: a claim
// asks it of some thousand rows.
[[gnu::always_inline]] inline bool RowIsBlank(const CheckRow& row, const Ub92ClaimRecord& record,
                                              std::string& storage) {
    if (row.place.IsKnown())
        return FieldIsBlank(reinterpret_cast<const char*>(&record) + row.place.offset,
                            row.place.width);
    return IsBlank(ItemValue(*row.item, record, row.slot, storage));
}

// Puts `text` at `to` with each LF as CR LF when `crLf`, as it is
// otherwise; gives the end of what it put.
char* PutWithLineEnds(char* to, std::string_view text, bool crLf) {
    if (crLf) return platform::fs::PutTextModeLineEnds(text, to);
    std::memcpy(to, text.data(), text.size());
    return to + text.size();
}

// Puts the block at `to`, which has room for the table's mostBytes, with
// each line ended by LF, or by CR LF as a text-mode file holds it when
// `crLf` (a LF inside a value included); gives the end of the block. The
// lines are put in place rather than appended: a claim has some hundreds.
char* PutBlock(char* to, const Ub92ClaimRecord& record, bool crLf) {
    std::string storage;
    const CheckTable& table = CheckRows();
    const char* const bytes = reinterpret_cast<const char*>(&record);
    const auto endLine = [crLf](char* at) {
        if (crLf) *at++ = '\r';
        *at++ = '\n';
        return at;
    };
    for (const CheckEntry& entry : table.entries) {
        if (entry.when == CheckWhen::kAnyNonBlank) {
            // Most entries of a claim are empty: each field ends at its
            // first byte.
            if (entry.placed) {
                char first = 0;
                for (size_t i = entry.first; i < entry.end; ++i)
                    first = static_cast<char>(first | bytes[table.firstBytes[i]]);
                if (first == '\0') continue;
            }
            bool any = false;
            for (size_t i = entry.first; i < entry.end && !any; ++i)
                any = !RowIsBlank(table.rows[i], record, storage);
            if (!any) continue;
        }
        for (size_t i = entry.first; i < entry.end; ++i) {
            const CheckRow& row = table.rows[i];
            if (entry.when == CheckWhen::kEachNonBlank && RowIsBlank(row, record, storage))
                continue;
            const std::string_view value = RowValue(row, record, storage);
            const size_t length = row.item->length;
            std::memcpy(to, row.head.data(), row.head.size());
            to += row.head.size();
            if (length < 2 || length > 249) {
                // An empty field has no first character; a blank keeps the
                // NUL out of a file the practice reads in a text editor.
                const char first = value.empty() ? ' ' : value[0];
                to = PutWithLineEnds(to, std::string_view(&first, 1), crLf);
            } else {
                to = PutWithLineEnds(to, value.substr(0, length), crLf);
            }
            *to++ = '<';
            to = endLine(to);
        }
    }
    to = endLine(to);
    constexpr std::string_view kEnd = "End of Information";
    std::memcpy(to, kEnd.data(), kEnd.size());
    to += kEnd.size();
    return endLine(to);
}

// Appends the block (see PutBlock) to `out`.
void AppendBlock(std::string& out, const Ub92ClaimRecord& record, bool crLf) {
    const size_t at = out.size();
    out.resize(at + CheckRows().mostBytes);
    char* const end = PutBlock(out.data() + at, record, crLf);
    out.resize(static_cast<size_t>(end - out.data()));
}

// Appends one line as WriteCheckFieldLine writes it; nothing for a blank
// value unless `always`.
void AppendCheckFieldLine(std::string& out, std::string_view label, std::string_view value,
                          size_t length, bool always) {
    std::string_view shown;
    char first = '\0';
    if (length < 2 || length > 249) {
        first = value.empty() ? '\0' : value[0];
        if (!always && IsBlankByte(first)) return;
    } else {
        shown = value.substr(0, length);
        if (!always && IsBlank(shown)) return;
    }
    out.append(label);
    if (label.size() < 33) out.append(33 - label.size(), ' ');
    out.append(" \t>");
    if (length < 2 || length > 249)
        // An empty field has no first character; a blank keeps the NUL out
        // of a file the practice reads in a text editor.
        out += first == '\0' ? ' ' : first;
    else
        out.append(shown);
    out.append("<\n");
}

bool OpenCheckFile(TextFile& file) {
    return OpenFileChecked(file, "a", "Check File", Shell().checkFileDir, "", "fields", ".chk");
}

} // namespace

bool WriteCheckFieldLine(TextFile& file, std::string_view label, std::string_view value,
                         size_t length, bool always) {
    std::string line;
    AppendCheckFieldLine(line, label, value, length, always);
    return line.empty() || file.Write(line);
}

void AppendClaimCheckBlock(std::string& out, const Ub92ClaimRecord& record) {
    AppendBlock(out, record, false);
}

bool WriteClaimCheckBlock(TextFile& file, const Ub92ClaimRecord& record) {
    // The block is put together whole and written at once: a claim has some
    // hundred and fifty lines, and a write per line costs more than the line.
    // A text-mode file gets it with its CR LF line ends already in place,
    // so that the write does not go over it again to put them in.
    // The room is made once, for the largest block, and kept from claim to
    // claim.
    thread_local std::string room;
    const size_t most = CheckRows().mostBytes;
    if (room.size() < most) room.resize(most);
    const bool binary = file.Binary();
    const char* const end = PutBlock(room.data(), record, !binary);
    const std::string_view block(room.data(), static_cast<size_t>(end - room.data()));
    return binary ? file.Write(block) : file.WriteBytes(block);
}

bool WriteClaimCheckFields(const Ub92ClaimRecord& record) {
    if (!Shell().checkFile) return false;
    TextFile file;
    if (!OpenCheckFile(file)) return false;
    bool ok = WriteClaimCheckBlock(file, record);
    return file.Close() && ok;
}

bool ClaimCheckFile::Write(const Ub92ClaimRecord& record) {
    if (!Shell().checkFile) return false;
    // A failed open has been logged; the next claim tries again, as the
    // file opened for each claim would.
    if (!file_.IsOpen() && !OpenCheckFile(file_)) return false;
    // Each block reaches the file before the next claim: a reader, or a run
    // that ends unexpectedly, sees whole blocks, as with a file closed after
    // each claim. A file that failed is closed, and opened again for the
    // next claim.
    if (WriteClaimCheckBlock(file_, record) && file_.Flush()) return true;
    file_.Close();
    return false;
}

void ClaimCheckFile::Close() {
    file_.Close();
}

} // namespace corvix
