#include "claims/output/ub92_tagged_output.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "claims/edits/ub_box_map.h"
#include "claims/record/carrier_class.h"
#include "claims/record/ub92_field_catalogue.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/run_log.h"
#include "claims/shell/run_messages.h"
#include "claims/shell/text_helpers.h"
#include "claims/tables/app_options.h"
#include "claims/tables/insurance_file.h"
#include "platform/fs/text_mode.h"
#include "platform/fs/textfile.h"

namespace corvix {
namespace {

using platform::fs::TextFile;

// How a key's value is taken from the record.
enum class KeyKind {
    kText,           // the text of the field's slot
    kResponsibility, // payer_responsibility: 2000BSBR01 for payer 1, else 2320SBR01.<n-1>
    kCarrierName,    // payer_carrier_class as its CARR_* name
    kStateAbbrev,    // payer_state_number as its two-letter code
    kUnknownRecords, // every unrecognised NSF record, as unkrec.1, unkrec.2, ...
};

// One key of a group: '#' in the key stands for the entry number n (from 1);
// the slot read is base + (n - 1) * stride.
struct KeyItem {
    std::string_view key;
    Ub92FieldName field; // checked against the catalogue when compiled
    size_t base = 0;
    size_t stride = 1;
    KeyKind kind = KeyKind::kText;
};

// Keys written together for n = 1 .. count, in the order the receiving server
// reads them.
struct KeyGroup {
    size_t count;
    std::span<const KeyItem> items;
};

// clang-format off
const KeyItem kProvider[] = {
    {"1n", "practice_name"}, {"1a", "practice_address"}, {"1a2", "practice_address2"},
    {"1c", "practice_city"}, {"1s", "practice_state_text"}, {"1z", "practice_zip"},
    {"1p", "practice_phone"},
    {"2a", "wcsss", 0}, {"2b", "wcsss", 1},
    {"3", "patient_control_no"}, {"4", "type_of_bill"},
    {"5b", "ftsid"}, {"5a", "federal_tax_id"}, {"5iq", "federal_tax_id_qualifier"},
    {"6f", "statement_from"}, {"6t", "statement_to"},
    // The first entries again under their plain keys; 7.1 to 10.1 follow.
    {"7", "covered_days"}, {"8", "non_covered_days"}, {"9", "coinsurance_days"},
    {"10", "lifetime_reserve_days"},
};
const KeyItem kDays[] = {
    {"7.#", "covered_days"}, {"8.#", "non_covered_days"}, {"9.#", "coinsurance_days"},
    {"10.#", "lifetime_reserve_days"},
};
const KeyItem kPatient[] = {
    {"12n", "patient_name"}, {"12l", "patient_last_name"}, {"12f", "patient_first_name"},
    {"12m", "patient_middle_name"}, {"12g", "patient_generation"},
    {"13a", "patient_address"}, {"13a2", "patient_address2"}, {"13c", "patient_city"},
    {"13s", "patient_state"}, {"13z", "patient_zip"},
    {"14", "patient_birth_date"}, {"15", "patient_sex"}, {"16", "patient_marital_status"},
    {"17", "admission_date"}, {"18", "admission_hour"}, {"19", "admission_type"},
    {"20", "admission_source"}, {"21", "discharge_hour"}, {"22", "patient_status"},
    {"23", "medical_record_no"},
};
const KeyItem kConditions[] = {{"24.#", "condition_code"}};
const KeyItem kBox31[] = {{"31u.#", "box31_upper"}, {"31l.#", "box31_lower"}};
const KeyItem kOccurrences[] = {{"32c.#", "occurrence_code"}, {"32d.#", "occurrence_date"}};
const KeyItem kSpans[] = {
    {"36c.#", "occurrence_span_code"}, {"36f.#", "occurrence_span_from"},
    {"36t.#", "occurrence_span_to"},
};
const KeyItem kIcnDcn[] = {{"37.#", "icn_dcn"}};
const KeyItem kRespParty[] = {
    {"38n", "resp_party_name"}, {"38l", "resp_party_last_name"},
    {"38f", "resp_party_first_name"}, {"38m", "resp_party_middle_name"},
    {"38g", "resp_party_generation"}, {"38a", "resp_party_address"},
    {"38a2", "resp_party_address2"}, {"38c", "resp_party_city"}, {"38s", "resp_party_state"},
    {"38z", "resp_party_zip"}, {"38p", "resp_party_phone"}, {"38e", "resp_party_extra"},
    {"38eq", "resp_party_name_qualifier"},
};
const KeyItem kValues[] = {{"39c.#", "value_code"}, {"39a.#", "value_amount"}};
const KeyItem kServiceLines[] = {
    {"42.#", "revenue_code"}, {"43.#", "rev_description"}, {"44.#", "hcpcs_rates"},
    {"44m1.#", "modifier1"}, {"44m2.#", "modifier2"}, {"45.#", "service_date"},
    {"46.#", "service_units"}, {"47.#", "total_charges"}, {"48.#", "non_covered_charges"},
    {"49.#", "box49"},
};
const KeyItem kUnknownRecords[] = {{"unkrec.", "", 0, 0, KeyKind::kUnknownRecords}};
const KeyItem kPayers[] = {
    {"50.#", "payer_name"}, {"50s.#", "source_of_payment"}, {"50p.#", "payer_code_1"},
    {"50i.#", "payer_id"}, {"50g.#", "payer_group_code"}, {"50o.#", "payer_plan_code"},
    {"", "payer_responsibility", 0, 1, KeyKind::kResponsibility},
    {"50c.#", "", 0, 1, KeyKind::kCarrierName}, {"50t.#", "", 0, 1, KeyKind::kStateAbbrev},
    {"2010BCN301.#", "payer_address"}, {"2010BCN302.#", "payer_address2"},
    {"2010BCN401.#", "payer_city"}, {"2010BCN402.#", "payer_state"},
    {"2010BCN403.#", "payer_zip"},
    {"51.#", "provider_no"}, {"51iq.#", "provider_no_qualifier"},
    {"51ht.#", "provider_tax_id"}, {"51htq.#", "provider_tax_id_qualifier"},
    {"51hn.#", "provider_hn_id"},
    {"51hu1.#", "provider_secondary_id", 0, 4}, {"51huq1.#", "provider_secondary_id_qualifier", 0, 4},
    {"51hu2.#", "provider_secondary_id", 1, 4}, {"51huq2.#", "provider_secondary_id_qualifier", 1, 4},
    {"51hu3.#", "provider_secondary_id", 2, 4}, {"51huq3.#", "provider_secondary_id_qualifier", 2, 4},
    {"51hu4.#", "provider_secondary_id", 3, 4}, {"51huq4.#", "provider_secondary_id_qualifier", 3, 4},
    {"52.#", "release_info"}, {"53.#", "assignment_of_benefits"}, {"54.#", "prior_payments"},
    {"55.#", "est_amount_due"},
};
const KeyItem kPatientDue[] = {
    {"54p", "due_from_patient_prior"}, {"55p", "due_from_patient_estimate"}, {"57", "box57"},
};
const KeyItem kInsureds[] = {
    {"58n.#", "insured_name"}, {"58l.#", "insured_last_name"}, {"58f.#", "insured_first_name"},
    {"58m.#", "insured_middle_name"}, {"58g.#", "insured_generation"},
    {"58eq.#", "insured_name_qualifier"}, {"58s.#", "insured_sex"},
    {"58b.#", "insured_birth_date"}, {"58aa.#", "insured_address"},
    {"58aa2.#", "insured_address2"}, {"58ac.#", "insured_city"}, {"58as.#", "insured_state"},
    {"58az.#", "insured_zip"}, {"59.#", "patient_relationship"}, {"60.#", "cert_ssn_hic_id"},
    {"60iq.#", "cert_qualifier"}, {"61.#", "group_name"}, {"62.#", "group_no"},
    {"63.#", "treatment_auth_code"},
};
const KeyItem kEmployers[] = {
    {"64.#", "employment_status"}, {"65.#", "employer_name"}, {"66a.#", "employer_address"},
    {"66a.#a", "employer_address2"}, {"66c.#", "employer_city"}, {"66s.#", "employer_state"},
    {"66z.#", "employer_zip"},
};
const KeyItem kPrincipalDiagnosis[] = {{"67", "principal_diag_code"}};
const KeyItem kOtherDiagnoses[] = {{"68.#", "other_diag_code"}};
const KeyItem kCodes[] = {
    {"76", "admission_diag_code"}, {"77", "e_code"}, {"78a", "wrc_1"}, {"78b", "wrc_2"},
    {"79", "procedure_coding_method"}, {"80c", "principal_proc_code"},
    {"80d", "principal_proc_date"},
};
const KeyItem kOtherProcedures[] = {{"81c.#", "other_proc_code"}, {"81d.#", "other_proc_date"}};
const KeyItem kAttending[] = {
    {"82i", "attending_id"}, {"82iq", "attending_id_qualifier"}, {"82ht", "attending_tax_id"},
    {"82htq", "attending_tax_id_qualifier"}, {"82hn", "attending_hn_id"},
    {"82hu1", "attending_secondary_id", 0}, {"82huq1", "attending_secondary_id_qualifier", 0},
    {"82hu2", "attending_secondary_id", 1}, {"82huq2", "attending_secondary_id_qualifier", 1},
    {"82hu3", "attending_secondary_id", 2}, {"82huq3", "attending_secondary_id_qualifier", 2},
    {"82hu4", "attending_secondary_id", 3}, {"82huq4", "attending_secondary_id_qualifier", 3},
    {"82n", "attending_name"}, {"82l", "attending_last_name"}, {"82f", "attending_first_name"},
    {"82m", "attending_middle_name"}, {"82g", "attending_generation"},
    {"82eq", "attending_entity_qualifier"},
};
// The operating physician has no entity qualifier line.
const KeyItem kOperating[] = {
    {"83i.1", "operating_id"}, {"83iq.1", "operating_id_qualifier"},
    {"83ht.1", "operating_tax_id"}, {"83htq.1", "operating_tax_id_qualifier"},
    {"83hn.1", "operating_hn_id"},
    {"83hu1.1", "operating_secondary_id", 0}, {"83huq1.1", "operating_secondary_id_qualifier", 0},
    {"83hu2.1", "operating_secondary_id", 1}, {"83huq2.1", "operating_secondary_id_qualifier", 1},
    {"83hu3.1", "operating_secondary_id", 2}, {"83huq3.1", "operating_secondary_id_qualifier", 2},
    {"83hu4.1", "operating_secondary_id", 3}, {"83huq4.1", "operating_secondary_id_qualifier", 3},
    {"83n.1", "operating_name"}, {"83l.1", "operating_last_name"},
    {"83f.1", "operating_first_name"}, {"83m.1", "operating_middle_name"},
    {"83g.1", "operating_generation"},
};
// Slot 0 of the other physicians; its secondary ids are slots 0-3 of the grid.
const KeyItem kOtherPhysician[] = {
    {"83i.2", "other_phys_id"}, {"83iq.2", "other_phys_id_qualifier"},
    {"83ht.2", "other_phys_tax_id"}, {"83htq.2", "other_phys_tax_id_qualifier"},
    {"83hn.2", "other_phys_hn_id"},
    {"83hu1.2", "other_phys_secondary_id", 0}, {"83huq1.2", "other_phys_secondary_id_qualifier", 0},
    {"83hu2.2", "other_phys_secondary_id", 1}, {"83huq2.2", "other_phys_secondary_id_qualifier", 1},
    {"83hu3.2", "other_phys_secondary_id", 2}, {"83huq3.2", "other_phys_secondary_id_qualifier", 2},
    {"83hu4.2", "other_phys_secondary_id", 3}, {"83huq4.2", "other_phys_secondary_id_qualifier", 3},
    {"83n.2", "other_phys_name"}, {"83l.2", "other_phys_last_name"},
    {"83f.2", "other_phys_first_name"}, {"83m.2", "other_phys_middle_name"},
    {"83g.2", "other_phys_generation"}, {"83eq.2", "other_phys_entity_qualifier"},
};
const KeyItem kRemarks[] = {{"84.#", "remarks"}};
const KeyItem kClaimFlags[] = {
    {"2000SBR02", "relationship_codes_are_hipaa"}, {"2300CLM06", "provider_signature_on_file"},
    {"2300CLM07", "provider_accept_assignment"}, {"2300CLM18", "paper_eob_requested"},
};

const KeyGroup kKeyGroups[] = {
    {1, kProvider}, {3, kDays}, {1, kPatient}, {kConditionCodeSlots, kConditions},
    {kBox31Slots, kBox31}, {kOccurrenceSlots, kOccurrences}, {kOccurrenceSpanSlots, kSpans},
    {3, kIcnDcn}, {1, kRespParty}, {kValueCodeSlots, kValues},
    {kServiceLineSlots, kServiceLines}, {1, kUnknownRecords}, {3, kPayers}, {1, kPatientDue},
    {3, kInsureds}, {6, kEmployers}, {1, kPrincipalDiagnosis},
    {kOtherDiagnosisSlots, kOtherDiagnoses}, {1, kCodes},
    {kOtherProcedureSlots, kOtherProcedures}, {1, kAttending}, {1, kOperating},
    {1, kOtherPhysician}, {4, kRemarks}, {1, kClaimFlags},
};
// clang-format on

// One box line of the block, the table expanded: the key followed by the
// ":<TAB>" of its line, the catalogue entry and slot of its field (text
// keys), and the entry index. A text key's field lies at the same place of
// every record: `place` lets the writer read it without a call per key.
struct KeyRow {
    std::string key;
    KeyKind kind;
    const Ub92FieldInfo* field;
    size_t slot;
    RecordPlace place;
};

std::string ExpandKey(std::string_view pattern, size_t n) {
    std::string key;
    for (char c : pattern) {
        if (c == '#')
            key += std::to_string(n);
        else
            key += c;
    }
    return key;
}

// The rows of the table, and in `entries` where each entry of a group (its
// items for one n) ends.
std::vector<KeyRow> BuildKeyRows(std::vector<size_t>& entries) {
    std::vector<KeyRow> rows;
    for (const KeyGroup& group : kKeyGroups) {
        for (size_t n = 1; n <= group.count; ++n, entries.push_back(rows.size())) {
            for (const KeyItem& item : group.items) {
                KeyRow row{ExpandKey(item.key, n), item.kind, nullptr,
                           item.base + (n - 1) * item.stride, RecordPlace{}};
                if (item.kind == KeyKind::kResponsibility)
                    row.key = n == 1 ? "2000BSBR01" : "2320SBR01." + std::to_string(n - 1);
                if (!item.field.IsNone()) {
                    row.field = item.field.Field();
                    if (row.slot >= row.field->slots) continue;
                    if (item.kind == KeyKind::kText || item.kind == KeyKind::kResponsibility)
                        row.place = RecordPlaceOf(row.field, row.slot);
                }
                row.key += ":\t";
                rows.push_back(std::move(row));
            }
        }
    }
    return rows;
}

// The rows, and for each the record offset of its field's first byte (or
// kSpecialRow when its value is worked out): a row whose byte is zero writes
// nothing, so the writer passes over the empty ones reading one byte each.
// Most entries of the long groups (service lines, codes) are empty on most
// claims: an entry of text rows only is passed over when none of its first
// bytes is set.
struct KeyTable {
    static constexpr uint32_t kSpecialRow = UINT32_MAX;
    struct Entry {
        size_t begin;
        size_t end;
        bool textOnly; // every row's first byte is in firstBytes
    };
    std::vector<KeyRow> rows;
    std::vector<uint32_t> firstBytes;
    std::vector<Entry> entries;
};

const KeyTable& Keys() {
    static const KeyTable table = [] {
        KeyTable t;
        std::vector<size_t> ends;
        t.rows = BuildKeyRows(ends);
        for (const KeyRow& row : t.rows)
            t.firstBytes.push_back(row.place.IsKnown() ? static_cast<uint32_t>(row.place.offset)
                                                       : KeyTable::kSpecialRow);
        size_t begin = 0;
        for (size_t end : ends) {
            if (end == begin) continue;
            bool textOnly = true;
            for (size_t i = begin; i < end; ++i)
                textOnly = textOnly && t.firstBytes[i] != KeyTable::kSpecialRow;
            t.entries.push_back({begin, end, textOnly});
            begin = end;
        }
        return t;
    }();
    return table;
}

// The value of a row; a text field is viewed in the record, a worked-out
// value is kept in `storage`.
std::string_view KeyValue(const KeyRow& row, const Ub92ClaimRecord& record, std::string& storage) {
    if (row.place.IsKnown()) return row.place.View(record);
    switch (row.kind) {
    case KeyKind::kText:
    case KeyKind::kResponsibility:
        return row.field->View(record, row.slot);
    case KeyKind::kCarrierName:
        storage = CarrierClassName(record.payer_carrier_class[row.slot]);
        return storage;
    case KeyKind::kStateAbbrev:
        storage = StateAbbrevFromCode(record.payer_state_number[row.slot]);
        return storage;
    case KeyKind::kUnknownRecords:
        break;
    }
    return {};
}

// Appends "key:<TAB>value" and a newline; nothing for a blank value.
void AppendBoxLine(std::string& out, std::string_view key, std::string_view value) {
    if (IsBlank(value)) return;
    out.append(key).append(":\t").append(value).append("\n");
}

// A claim block being put together: its bytes are the first `used` of
// `bytes`, whose size is room made before, so that a line is copied in
// without its room being cleared first.
struct BlockBytes {
    std::string& bytes;
    size_t used = 0;

    char* Room(size_t n) {
        if (bytes.size() - used < n) Grow(n);
        char* const at = bytes.data() + used;
        used += n;
        return at;
    }
    // Kept out of Room, which every line calls: the room is made on the
    // first claims and then suffices.
    [[gnu::noinline]] void Grow(size_t n) { bytes.resize(std::max(bytes.size() * 2, used + n)); }
    void Append(std::string_view text) {
        if (!text.empty()) std::memcpy(Room(text.size()), text.data(), text.size());
    }
};

// A fixed text field of the record at `place`: its text up to its first NUL.
std::string_view PlaceText(const char* record, const RecordPlace& place) {
    const char* const text = record + place.offset;
    const void* const nul = std::memchr(text, '\0', place.width);
    return std::string_view(text, nul == nullptr
                                      ? place.width
                                      : static_cast<size_t>(static_cast<const char*>(nul) - text));
}

// A line whose value holds a line feed, for a text-mode file: the rare case,
// written as the text file writes it, in room for the most it can take. Kept
// out of AppendBoxBytes, which every line calls.
[[gnu::noinline]] void AppendBoxBytesTranslated(BlockBytes& out, std::string_view keyTab,
                                                std::string_view value, std::string_view lineEnd) {
    out.Append(keyTab);
    char* const to = out.Room(2 * value.size());
    char* const end = platform::fs::PutTextModeLineEnds(value, to);
    out.used -= static_cast<size_t>(to + 2 * value.size() - end);
    out.Append(lineEnd);
}

// AppendBoxLine for a block written as bytes, `keyTab` being the key and
// its ":<TAB>": the line ends, and every line feed of the value, as the text
// file would write them.
void AppendBoxBytes(BlockBytes& out, std::string_view keyTab, std::string_view value,
                    std::string_view lineEnd) {
    // Most values start with a byte that is not blank, which settles it.
    if (value.empty() || (IsBlankByte(value[0]) && IsBlank(value))) return;
    if (lineEnd.size() > 1 && std::memchr(value.data(), '\n', value.size()) != nullptr) {
        AppendBoxBytesTranslated(out, keyTab, value, lineEnd);
        return;
    }
    char* to = out.Room(keyTab.size() + value.size() + lineEnd.size());
    std::memcpy(to, keyTab.data(), keyTab.size());
    to += keyTab.size();
    std::memcpy(to, value.data(), value.size());
    to += value.size();
    // One or two bytes: put in place rather than by a call.
    for (char c : lineEnd)
        *to++ = c;
}

bool IsPaperKept(int32_t policy) {
    return policy == kPaperPaper || policy == kPaperSave;
}

} // namespace

void BeginUb92Batch(CInsuranceFile* file) {
    if (file == nullptr) return;
    file->MarkBatchStart();
    file->batchStartPending = 1;
    file->batchClaimCount = 0;
    file->ClearBatchBlock();
}

bool WriteUb92BatchStart(CInsuranceFile& file, std::string_view batchText,
                         const Ub92ClaimRecord& record) {
    if (!file.IsOpen()) return true;
    return file.File().Printf(
        "Batch Start:%s OrigSubId:'%s' ProviderNo:'%s' ProviderName:'%s' CarrierIdDest:%d "
        "CarrierId:%d\n",
        std::string(batchText).c_str(), record.submitter_id.Str().c_str(),
        record.provider_no[0].Str().c_str(), record.practice_name.Str().c_str(),
        record.insurance_file_id, record.carrier_class);
}

bool WriteUb92BatchEnd(CInsuranceFile& file, std::string_view batchText) {
    if (!file.IsOpen()) return true;
    std::string providerNo = file.batchTexts[0];
    KeepDigitsPadded(providerNo, 10, '0', true);
    return file.File().Printf("Batch End:%s ProviderNo:'%s' Claims:%d CarrierIdDest:%d\n",
                              std::string(batchText).c_str(), providerNo.c_str(),
                              file.batchClaimCount, file.carrierClass);
}

bool WriteUb92BoxLine(TextFile& file, std::string_view key, std::string_view value) {
    if (IsBlank(value)) return true;
    thread_local std::string line;
    line.clear();
    AppendBoxLine(line, key, value);
    return file.Write(line);
}

bool WriteUb92ClaimBoxes(TextFile& file, const Ub92ClaimRecord& record) {
    // The block is put together whole, with the line ends the file takes,
    // and written at once as bytes: most of a claim's hundreds of keys are
    // empty, and a write per line, or a second pass over the block for its
    // line ends, costs more than the lines.
    const std::string_view lineEnd = file.Binary() ? "\n" : "\r\n";
    thread_local std::string room;
    BlockBytes block{room};
    block.Append("CLM Start");
    block.Append(lineEnd);
    std::string storage;
    const KeyTable& keys = Keys();
    const std::vector<KeyRow>& rows = keys.rows;
    const uint32_t* const firstBytes = keys.firstBytes.data();
    const char* const bytes = reinterpret_cast<const char*>(&record);
    for (const KeyTable::Entry& entry : keys.entries) {
        if (entry.textOnly) {
            char any = 0;
            for (size_t i = entry.begin; i < entry.end; ++i)
                any = static_cast<char>(any | bytes[firstBytes[i]]);
            if (any == '\0') continue;
        }
        for (size_t i = entry.begin; i < entry.end; ++i) {
            const uint32_t first = firstBytes[i];
            if (first != KeyTable::kSpecialRow) {
                // An empty field is blank: most keys end at their first byte.
                if (bytes[first] != '\0')
                    AppendBoxBytes(block, rows[i].key, PlaceText(bytes, rows[i].place), lineEnd);
                continue;
            }
            const KeyRow& row = rows[i];
            if (row.kind == KeyKind::kUnknownRecords) {
                for (size_t k = 0; k < record.unknown_records.size(); ++k)
                    AppendBoxBytes(block, "unkrec." + std::to_string(k + 1) + ":\t",
                                   record.unknown_records[k], lineEnd);
                continue;
            }
            AppendBoxBytes(block, row.key, KeyValue(row, record, storage), lineEnd);
        }
    }
    block.Append("CLM End");
    block.Append(lineEnd);
    block.Append(lineEnd);
    return file.WriteBytes(std::string_view(room.data(), block.used));
}

Ub92ClaimWrite WriteUb92Claim(const Ub92ClaimRecord& record, CInsuranceFile* file,
                              std::string_view batchText, Ub92WriteFailure* failure) {
    if (file == nullptr) {
        if (failure != nullptr) *failure = {"", "no carrier file"};
        return Ub92ClaimWrite::kFailed;
    }
    // A failed open has been shown, logged and counted by the open itself.
    if (!file->IsOpen() && !file->Open("a")) {
        if (failure != nullptr) {
            failure->path = file->FilePath();
            failure->cause = file->OpenFailureCause();
            if (failure->cause.empty()) failure->cause = "the file could not be opened";
        }
        return Ub92ClaimWrite::kFailed;
    }

    TextFile& out = file->File();
    const int64_t start = out.Tell();
    const int32_t pendingBefore = file->batchStartPending;
    bool ok = start >= 0;
    if (ok && file->batchStartPending) {
        file->batchStartPending = 0;
        ok = WriteUb92BatchStart(*file, batchText, record);
    }
    bool written = false;
    if (ok) {
        const CAppOptions* options = AppOptions();
        const int32_t policy = options ? options->PaperVsNotify : 0;
        if (file->carrierClass == CARR_PAPER && !IsPaperKept(policy)) {
            ok = out.Flush();
        } else {
            // The claim counts as sent only when its whole block reached the
            // file: the provider's server must never read a cut claim.
            ok = WriteUb92ClaimBoxes(out, record) && out.Flush();
            written = ok;
        }
    }
    if (!ok) {
        const std::string reason = out.ErrorText();
        if (start >= 0) TruncateFileAt(out, start);
        file->batchStartPending = pendingBefore;
        LogRunMessage("***ERROR***  Can't write the claim to " + out.Path() + ", Cause:" + reason +
                          "\n",
                      kMsgHcfa);
        if (failure != nullptr) *failure = {out.Path(), reason};
        return Ub92ClaimWrite::kFailed;
    }
    if (!written) return Ub92ClaimWrite::kNotWritten;
    ++file->claimCount;
    // The batch end record reports the claims written in its batch.
    ++file->batchClaimCount;
    file->hasData = 1;
    return Ub92ClaimWrite::kWritten;
}

} // namespace corvix
