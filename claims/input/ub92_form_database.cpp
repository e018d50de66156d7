#include "claims/input/ub92_form_database.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "claims/address/address_parser.h"
#include "claims/input/new_field_list.h"
#include "claims/record/ub92_field_catalogue.h"
#include "claims/shell/date_texts.h"
#include "claims/shell/field_normalizers.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/progress_display.h"
#include "claims/shell/run_log.h"
#include "claims/shell/run_messages.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "claims/tables/app_options.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

using Kind = FormFieldKind;

// One run of standard names: `count` 0 is the name alone, otherwise the
// names base_1 ... base_count with consecutive numbers.
struct StandardGroup {
    const char* name;
    int count;
    int maxLength;
    bool keepCommas;
    Kind kind;
};

// clang-format off
constexpr StandardGroup kStandardGroups[] = {
    {"PRACTICE_NAME", 0, 35, false, Kind::Plain},
    {"PRACTICE_ADDRESS", 0, 70, true, Kind::Plain},
    {"PRACTICE_CITY", 0, 70, true, Kind::Plain},
    {"PRACTICE_STATE", 0, 70, true, Kind::Plain},
    {"PRACTICE_ZIP", 0, 12, false, Kind::Plain},
    {"PRACTICE_PHONE", 0, 35, false, Kind::Plain},
    {"WCSSS_", 2, 37, false, Kind::Plain},
    {"PATIENT_CONTROL_NUMBER", 0, 21, false, Kind::Plain},
    {"TYPE_OF_BILL", 0, 6, false, Kind::Plain},
    {"FTSID", 0, 11, false, Kind::Plain},
    {"FEDERAL_TAX_ID", 0, 17, false, Kind::TaxId},
    {"COVERS_PERIOD_FROM", 0, 14, false, Kind::Date},
    {"COVERS_PERIOD_TO", 0, 14, false, Kind::Date},
    {"COVERED_DAYS", 0, 10, false, Kind::Plain},
    {"NCD", 0, 10, false, Kind::Plain},
    {"CID", 0, 10, false, Kind::Plain},
    {"LRD", 0, 10, false, Kind::Plain},
    {"PATIENT_NAME", 0, 52, true, Kind::PatientName},
    {"PATIENT_ADDRESS", 0, 70, true, Kind::Plain},
    {"PATIENT_CITY", 0, 70, true, Kind::Plain},
    {"PATIENT_STATE", 0, 70, true, Kind::Plain},
    {"PATIENT_ZIP", 0, 12, false, Kind::Plain},
    {"PATIENT_BIRTHDATE", 0, 15, false, Kind::BirthDate},
    {"PATIENT_SEX", 0, 5, false, Kind::Plain},
    {"PATIENT_MS", 0, 5, false, Kind::Plain},
    {"ADMISSION_DATE", 0, 14, false, Kind::Date},
    {"ADMISSION_HOUR", 0, 7, false, Kind::Plain},
    {"ADMISSION_TYPE", 0, 7, false, Kind::Plain},
    {"ADMISSION_SOURCE", 0, 7, false, Kind::Plain},
    {"DISCHARGE_HOUR", 0, 7, false, Kind::Plain},
    {"PATIENT_STAT", 0, 9, false, Kind::Plain},
    {"MEDICAL_REC_NO", 0, 22, false, Kind::Plain},
    {"CONDITION_CODE_", 7, 5, false, Kind::Plain},
    {"OCCURRENCE_CODE_", 8, 7, false, Kind::Plain},
    {"OCCURRENCE_DATE_", 8, 10, false, Kind::Date},
    {"OCCURRENCE_SPAN_CODE_", 2, 7, false, Kind::Plain},
    {"OCCURRENCE_SPAN_FROM_", 2, 14, false, Kind::Date},
    {"OCCURRENCE_SPAN_TO_", 2, 14, false, Kind::Date},
    {"ICN_DCN_", 3, 30, false, Kind::Plain},
    {"RESP_PARTY_NAME", 0, 51, true, Kind::Plain},
    {"RESP_PARTY_ADDRESS", 0, 70, true, Kind::Plain},
    {"RESP_PARTY_ADDRES2", 0, 70, true, Kind::Plain},
    {"RESP_PARTY_CITY", 0, 70, true, Kind::Plain},
    {"RESP_PARTY_STATE", 0, 70, true, Kind::Plain},
    {"RESP_PARTY_ZIP", 0, 12, false, Kind::Plain},
    {"RESP_PARTY_PHONE", 0, 50, false, Kind::Plain},
    {"RESP_PARTY_EXTRA", 0, 50, false, Kind::Plain},
    {"VALUE_CODE_", 12, 7, false, Kind::Plain},
    {"VALUE_AMT_", 12, 17, false, Kind::Amount},
    {"REVENUE_CODE_", 23, 15, false, Kind::Plain},
    {"REV_DESCRIPTION_", 23, 30, false, Kind::Plain},
    {"HCPCS_RATES_", 23, 15, false, Kind::Rate},
    {"SERVICE_DATE_", 23, 14, false, Kind::Date},
    {"SERVICE_UNITS_", 23, 15, false, Kind::Plain},
    {"TOTAL_CHARGES_", 23, 17, false, Kind::Amount},
    {"NON_COVERED_CHARGES_", 23, 17, false, Kind::Amount},
    {"BOX49_", 23, 6, false, Kind::Plain},
    {"PAYER_", 3, 41, false, Kind::PayerName},
    {"PROVIDER_NO_", 3, 20, false, Kind::ProviderNo},
    {"RELEASE_INFO_", 3, 6, false, Kind::Plain},
    {"ASG_BEN_", 3, 6, false, Kind::Plain},
    {"PRIOR_PAYMENTS_", 3, 17, false, Kind::Amount},
    {"EST_AMOUNT_DUE_", 3, 17, false, Kind::Amount},
    {"BOX57", 0, 40, false, Kind::Plain},
    {"DUE_FROM_PATIENT_ESTIMATE", 0, 17, false, Kind::Amount},
    {"DUE_FROM_PATIENT_PRIOR", 0, 17, false, Kind::Amount},
    {"INSURED_NAME_", 3, 35, true, Kind::Trimmed},
    {"P_REL_", 3, 7, false, Kind::Plain},
    {"CERT_SSN_HIC_ID_NO_", 3, 25, false, Kind::InsuredId},
    {"GROUP_NAME_", 3, 25, false, Kind::Plain},
    {"GROUP_NO_", 3, 25, false, Kind::Plain},
    {"TREATMENT_AUTH_CODE_", 3, 25, false, Kind::Plain},
    {"ESC_", 3, 6, false, Kind::Plain},
    {"EMPLOYER_NAME_", 3, 35, false, Kind::Plain},
    {"EMPLOYER_ADDRESS_", 3, 70, true, Kind::Plain},
    {"EMPLOYER_CITY_", 3, 70, true, Kind::Plain},
    {"EMPLOYER_STATE_", 3, 70, true, Kind::Plain},
    {"EMPLOYER_ZIP_", 3, 12, false, Kind::Plain},
    {"WRC_1", 0, 7, false, Kind::Plain},
    {"WRC_2", 0, 8, false, Kind::Plain},
    {"PRIN_DIAG_CODE", 0, 14, true, Kind::Plain},
    {"OTHER_DIAG_CODE_", 8, 14, false, Kind::Plain},
    {"ADMISSION_DIAG_CODE", 0, 14, false, Kind::Plain},
    {"E_CODE", 0, 14, false, Kind::Plain},
    {"PRIN_PRO_CODE", 0, 14, false, Kind::Plain},
    {"PRIN_PRO_DATE", 0, 14, false, Kind::Date},
    {"OTHER_PRO_CODE_", 5, 14, false, Kind::Plain},
    {"OTHER_PRO_DATE_", 5, 14, false, Kind::Date},
    {"PC", 0, 7, false, Kind::CodingMethod},
    {"ATTEND_PHYS_ID", 0, 35, false, Kind::Plain},
    {"ATTEND_PHYS_NAME", 0, 45, true, Kind::Plain},
    {"OTHER_PHYS_ID_1", 0, 35, false, Kind::Plain},
    {"OTHER_PHYS_ID_2", 0, 35, false, Kind::Plain},
    {"OTHER_PHYS_NAME_1", 0, 45, true, Kind::Plain},
    {"OTHER_PHYS_NAME_2", 0, 45, true, Kind::Plain},
    {"REMARKS_", 4, 50, true, Kind::Plain},
};
// clang-format on

std::vector<StandardFormField> BuildStandardTable() {
    std::vector<StandardFormField> table;
    table.reserve(kStandardFieldCount);
    for (const StandardGroup& group : kStandardGroups) {
        const int count = group.count == 0 ? 1 : group.count;
        for (int i = 0; i < count; ++i) {
            StandardFormField f;
            f.name = group.name;
            if (group.count != 0) f.name += std::to_string(i + 1);
            f.number = static_cast<int32_t>(table.size() + 1);
            f.maxLength = group.maxLength;
            f.keepCommas = group.keepCommas;
            f.kind = group.kind;
            f.field = FindUb92FormField(f.name, f.slot);
            table.push_back(std::move(f));
        }
    }
    return table;
}

const std::vector<StandardFormField>& StandardTable() {
    static const std::vector<StandardFormField> table = BuildStandardTable();
    return table;
}

const StandardFormField* StandardAt(int number) {
    const auto& table = StandardTable();
    if (number < 1 || static_cast<size_t>(number) > table.size()) return nullptr;
    return &table[static_cast<size_t>(number - 1)];
}

// The words of a field line, split at white space.
std::vector<std::string_view> Words(std::string_view line, size_t most) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size() && words.size() < most) {
        while (i < line.size() && IsWhiteSpace(line[i]))
            ++i;
        size_t start = i;
        while (i < line.size() && !IsWhiteSpace(line[i]) && line[i] != '\0')
            ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
        if (i < line.size() && line[i] == '\0') break;
    }
    return words;
}

struct FieldLine {
    std::string name;
    int32_t line = 0, column = 0, length = 0;
};

// A standard name and four whole numbers; a name longer than a descriptor
// holds does not read as one.
bool ParseFieldLine(std::string_view text, FieldLine& out) {
    std::vector<std::string_view> words = Words(text, 5);
    if (words.size() < 5 || words[0].size() > kFormFieldNameWidth) return false;
    const std::optional<int32_t> line = platform::text::ParseInt32(words[1]),
                                 column = platform::text::ParseInt32(words[2]),
                                 length = platform::text::ParseInt32(words[3]),
                                 unused = platform::text::ParseInt32(words[4]);
    if (!line || !column || !length || !unused) return false;
    out.line = *line;
    out.column = *column;
    out.length = *length;
    out.name = std::string(words[0]);
    return true;
}

FieldPosition PositionOf(const std::array<FormFieldSpec, kFormFieldSlots>& fields, int number) {
    return FieldPosition{fields[static_cast<size_t>(number)].column,
                         fields[static_cast<size_t>(number)].line};
}

int LayoutOf(const std::array<FormFieldSpec, kFormFieldSlots>& fields, int address, int city,
             int state, int zip) {
    return AddressLayoutOf(PositionOf(fields, address), PositionOf(fields, city),
                           PositionOf(fields, state), PositionOf(fields, zip));
}

// Every punctuation character but comma, period, dash and the quotes becomes
// a blank; then trimmed with double blanks collapsed.
void CleanPatientName(std::string& text) {
    for (char& c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool punctuation = u > 32 && u < 127 && !IsAlphaByte(c) && !IsDigitByte(c);
        if (punctuation && c != ',' && c != '.' && c != '-' && c != '\'' && c != '`' && c != '"')
            c = ' ';
    }
    TrimBlanks(text);
    CollapseDoubleBlanks(text);
}

// Letters, digits and blanks only, trimmed, single blanks, upper case.
void CleanPayerName(std::string& text) {
    for (char& c : text)
        if (!IsAlphaByte(c) && !IsDigitByte(c) && c != ' ') c = ' ';
    TrimBlanks(text);
    CollapseDoubleBlanks(text);
    UpperCaseFixed(text, text.size());
}

// Whether finishing an empty field leaves it empty and touches nothing else
// of the record, so that it can be skipped.
bool EmptyStaysEmpty(Kind kind) {
    return kind != Kind::PayerName && kind != Kind::CodingMethod;
}

// What the reader does with a field after it was copied out of the line.
void FinishField(const StandardFormField& standard, FieldRef destination, Ub92ClaimRecord& record) {
    if (standard.kind == Kind::Plain) return;
    const std::string_view held = destination.View();
    if (held.empty() && EmptyStaysEmpty(standard.kind)) return;
    // Most dates and amounts are written in the one shape whose normal form
    // the normalisers know without the general work: taken here without
    // making a string of the field.
    if (standard.kind == Kind::Date) {
        char digits[8];
        if (const size_t n = SlashedDateDigits(held, digits); n > 0) {
            destination.Assign(std::string_view(digits, n));
            return;
        }
    } else if (standard.kind == Kind::Amount && IsPointedAmount(held)) {
        destination.Assign(held);
        return;
    }
    std::string text(held);
    switch (standard.kind) {
    case Kind::Plain:
        return;
    case Kind::TaxId:
        RemoveDashesBlankFill(text, text.size());
        TrimBlanks(text);
        break;
    case Kind::Date:
        NormalizeDateDigits(text);
        break;
    case Kind::BirthDate: {
        NormalizeDateDigits(text);
        std::string expanded;
        ExpandTwoDigitYear(expanded, text);
        text = expanded;
        break;
    }
    case Kind::PatientName:
        CleanPatientName(text);
        break;
    case Kind::Rate:
        StripCharacters(text, kFilterComma | kFilterDollar);
        break;
    case Kind::Amount:
        NormalizeAmountText(text);
        break;
    case Kind::PayerName:
        CleanPayerName(text);
        if (standard.slot < record.payer_responsibility.size())
            record.payer_responsibility[standard.slot].Assign(
                standard.slot == 0 ? "P" : (standard.slot == 1 ? "S" : "T"));
        break;
    case Kind::ProviderNo:
        RemoveCharBlankFill(text, 20, '-');
        TrimBlanks(text);
        break;
    case Kind::InsuredId:
        RemoveBlanksBlankFill(text, text.size());
        RemoveDashesBlankFill(text, text.size());
        TrimBlanks(text);
        break;
    case Kind::Trimmed:
        TrimBlanks(text);
        break;
    case Kind::CodingMethod:
        if (IsBlank(text)) text = PublishedOrDefaultOptions().DefaultPc;
        break;
    }
    destination.Assign(text);
}

// Where the text of a line ends: at its newline, if it still has one.
size_t LineEnd(std::string_view line) {
    const void* nl = std::memchr(line.data(), '\n', line.size());
    return nl == nullptr ? line.size()
                         : static_cast<size_t>(static_cast<const char*>(nl) - line.data());
}

// As many blanks as a print line holds.
constexpr char kBlankLine[kPrintLineWidth + 1] =
    "                                                                                          "
    "                                                                                          "
    "                                                                                          "
    "                                                                                ";
static_assert(std::string_view(kBlankLine).size() == kPrintLineWidth &&
              std::string_view(kBlankLine).find_first_not_of(' ') == std::string_view::npos);

// What a line holds that the cutting of its fields must look out for: the
// end of its text, and whether it holds a NUL or a comma at all.
struct LineText {
    std::string_view line;
    size_t end = 0;
    bool hasNul = true;
    bool hasComma = true;
};

LineText LineTextOf(std::string_view line) {
    LineText text{line, LineEnd(line)};
    text.hasNul = std::memchr(line.data(), '\0', text.end) != nullptr;
    text.hasComma = std::memchr(line.data(), ',', text.end) != nullptr;
    return text;
}

// Cuts one field out of the line into the destination: `length` characters
// from `column`, commas dropped unless kept, up to a NUL, at most `keep`,
// trimmed. A column at or past the line's end leaves the destination as it
// is.
void CutField(const LineText& at, size_t column, size_t length, size_t keep, bool keepCommas,
              FieldRef destination) {
    const std::string_view line = at.line;
    const size_t end = at.end;
    if (keep == 0 || column >= end) return;
    if (keep > 1) {
        const size_t stop = column + std::min(length, end - column);
        std::string_view text = line.substr(column, stop - column);
        if (at.hasNul)
            if (const void* nul = std::memchr(text.data(), '\0', text.size()))
                text = text.substr(
                    0, static_cast<size_t>(static_cast<const char*>(nul) - text.data()));
        if (keepCommas || !at.hasComma || text.find(',') == std::string_view::npos) {
            // Most of a form's fields are blank on most pages: blanks trim
            // to nothing, found in one compare.
            const std::string_view cut = text.substr(0, keep);
            if (cut.size() <= kPrintLineWidth &&
                std::memcmp(cut.data(), kBlankLine, cut.size()) == 0)
                destination.Clear();
            else
                destination.Assign(TrimmedBlanks(cut));
        } else {
            std::string kept;
            for (size_t i = 0; i < text.size() && kept.size() < keep; ++i)
                if (text[i] != ',') kept.push_back(text[i]);
            destination.Assign(TrimmedBlanks(kept));
        }
    } else if (line[column] != ' ') {
        destination.Assign(line.substr(column, 1));
    }
}

// ExtractFormField with the line's text already looked at.
void ExtractField(Ub92FormDatabase& database, const LineText& at, int fieldNumber, bool keepCommas,
                  FieldRef destination) {
    if (fieldNumber < 1 || fieldNumber > kStandardFieldCount) return;
    const FormFieldSpec& spec = database.fields[static_cast<size_t>(fieldNumber)];
    // The destination holds n characters; a maximum above its width is cut.
    size_t n = spec.max_length > 0 ? static_cast<size_t>(spec.max_length) : 0;
    if (n > destination.Width()) n = destination.Width();
    const size_t column = spec.column > 0 ? static_cast<size_t>(spec.column) : 0;
    const size_t length = spec.length > 0 ? static_cast<size_t>(spec.length) : 0;
    if (n == 0 || column >= at.end) return;
    CutField(at, column, length, n, keepCommas, destination);
    if (database.fieldUse != nullptr && !destination.IsBlank())
        database.fieldUse->MarkFilled(fieldNumber);
}

// Extracts and finishes one standard field into its record field.
void StoreStandardField(Ub92FormDatabase& database, const LineText& at,
                        const StandardFormField& standard, Ub92ClaimRecord& record) {
    if (standard.field == nullptr) return;
    FieldRef destination = standard.field->At(record, standard.slot);
    ExtractField(database, at, standard.number, standard.keepCommas, destination);
    FinishField(standard, destination, record);
}

// StoreStandardField by an entry of the line index, whose cut and record
// field were worked out when the index was made.
void StoreIndexedField(Ub92FormDatabase& database, const LineText& at, const FormLineField& entry,
                       Ub92ClaimRecord& record) {
    FieldRef destination(reinterpret_cast<char*>(&record) + entry.offset, entry.width);
    if (entry.keep != 0 && entry.column < at.end) {
        CutField(at, entry.column, entry.length, entry.keep, entry.keepCommas, destination);
        if (database.fieldUse != nullptr && !destination.IsBlank())
            database.fieldUse->MarkFilled(entry.standard->number);
    }
    // Most fields are plain, or empty and left so.
    if (entry.kind == Kind::Plain) return;
    if (EmptyStaysEmpty(entry.kind) && reinterpret_cast<char*>(&record)[entry.offset] == '\0')
        return;
    FinishField(*entry.standard, destination, record);
}

// Whether StoreIndexedField would leave the record as it is: nothing of the
// line stands where the field is cut, and the field is plain, or empty and
// left so. Looked at before the call, since most fields of most lines are
// such.
inline bool LeavesRecordAsItIs(const LineText& at, const FormLineField& entry,
                               const Ub92ClaimRecord& record) {
    if (entry.keep != 0 && entry.column < at.end) return false;
    return entry.kind == Kind::Plain ||
           (EmptyStaysEmpty(entry.kind) &&
            reinterpret_cast<const char*>(&record)[entry.offset] == '\0');
}

// CutField of a field whose commas are dropped, for CutPrintField: gives
// whether the destination holds a text that is not blank afterwards.
bool CutFieldDroppingCommas(const LineText& at, const FormLineField& entry, FieldRef destination) {
    CutField(at, entry.column, entry.length, entry.keep, false, destination);
    return !destination.IsBlank();
}

// CutField for an entry of the line index and a print line, whose only white
// space is the blank and which holds no NUL, where the entry's column stands
// within the line: the same cut, its blanks trimmed here rather than looked
// over twice. Gives whether the destination holds a text that is not blank
// afterwards.
inline bool CutPrintField(const LineText& at, const FormLineField& entry, FieldRef destination) {
    const char* const from = at.line.data() + entry.column;
    if (entry.keep == 1) {
        if (*from != ' ') {
            destination.Assign(std::string_view(from, 1));
            return true;
        }
        return !destination.IsBlank();
    }
    size_t n = std::min(entry.length, at.end - entry.column);
    if (!entry.keepCommas && at.hasComma && std::memchr(from, ',', n) != nullptr)
        return CutFieldDroppingCommas(at, entry, destination);
    n = std::min(n, entry.keep);
    // Most of a form's fields are blank on most pages: eight blanks at a
    // time first.
    constexpr uint64_t kEightBlanks = 0x2020202020202020ull;
    size_t first = 0;
    for (uint64_t word; first + 8 <= n; first += 8) {
        std::memcpy(&word, from + first, sizeof word);
        if (word != kEightBlanks) break;
    }
    while (first < n && from[first] == ' ')
        ++first;
    if (first == n) {
        destination.Clear();
        return false;
    }
    // A field padded to its width ends in a run of blanks.
    size_t last = n;
    for (uint64_t word; last - first >= 8; last -= 8) {
        std::memcpy(&word, from + last - 8, sizeof word);
        if (word != kEightBlanks) break;
    }
    while (from[last - 1] == ' ')
        --last;
    destination.Assign(std::string_view(from + first, last - first));
    return true;
}

// StoreIndexedField for a print line, by CutPrintField.
inline void StorePrintField(Ub92FormDatabase& database, const LineText& at,
                            const FormLineField& entry, Ub92ClaimRecord& record) {
    char* const data = reinterpret_cast<char*>(&record) + entry.offset;
    FieldRef destination(data, entry.width);
    if (entry.keep != 0 && entry.column < at.end) {
        if (CutPrintField(at, entry, destination) && database.fieldUse != nullptr)
            database.fieldUse->MarkFilled(entry.standard->number);
    }
    if (entry.kind == Kind::Plain) return;
    if (EmptyStaysEmpty(entry.kind) && *data == '\0') return;
    FinishField(*entry.standard, destination, record);
}

void StoreField(Ub92FormDatabase& database, const LineText& at, int number,
                Ub92ClaimRecord& record) {
    if (const StandardFormField* standard = StandardAt(number))
        StoreStandardField(database, at, *standard, record);
}

// Field numbers of the quick read.
constexpr int kPracticeCity = 3, kPracticeState = 4, kPracticeZip = 5, kTypeOfBill = 10,
              kFederalTaxId = 12, kCoversFrom = 13, kCoversTo = 14, kPatientName = 19,
              kRevenueFirst = 98, kRevenueLast = 120, kTotalFirst = 213, kNonCoveredLast = 258,
              kPayerA = 282, kProviderNoA = 285, kInsuredIdA = 309;

bool IsScannedField(int number) {
    switch (number) {
    case kPracticeCity:
    case kPracticeState:
    case kPracticeZip:
    case kTypeOfBill:
    case kFederalTaxId:
    case kCoversFrom:
    case kCoversTo:
    case kPatientName:
    case kPayerA:
    case kProviderNoA:
    case kInsuredIdA:
        return true;
    default:
        return (number >= kRevenueFirst && number <= kRevenueLast) ||
               (number >= kTotalFirst && number <= kNonCoveredLast);
    }
}

} // namespace

// ---- the standard fields ---------------------------------------------------------------

std::span<const StandardFormField> StandardFormFields() {
    return StandardTable();
}

int FindStandardField(std::string_view name) {
    // Each input file's form database looks up all 374 names: by a map made
    // once rather than along the table. The first of equal names counts.
    static const std::unordered_map<std::string_view, int> numbers = [] {
        std::unordered_map<std::string_view, int> map;
        const auto& table = StandardTable();
        for (size_t i = 0; i < table.size(); ++i)
            map.emplace(table[i].name, static_cast<int>(i + 1));
        return map;
    }();
    const auto found = numbers.find(name);
    return found == numbers.end() ? -1 : found->second;
}

// ---- loading ---------------------------------------------------------------------------

bool ReadFieldDescriptors(platform::fs::TextFile& file, std::string_view fileName,
                          std::array<FormFieldSpec, kFormFieldSlots>& fields,
                          std::array<int, 6>& layouts) {
    for (FormFieldSpec& spec : fields)
        spec = FormFieldSpec{};
    std::string text;
    FieldLine parsed;
    for (int read = 0; read < kStandardFieldCount; ++read) {
        if (!file.Gets(text, kFormFileLineWidth + 1) || !ParseFieldLine(text, parsed)) {
            WriteToProcessLog(
                FormatText("UB92: ***ERROR***  %s: not enough parameters on a line, or not enough "
                           "lines present\n",
                           std::string(fileName).c_str()));
            ++LogCounters().hcfa;
            for (const StandardFormField& standard : StandardTable())
                if (fields[static_cast<size_t>(standard.number)].field_number == 0)
                    WriteToProcessLog(
                        FormatText("UB92: ***ERROR*** %s: field  %s not present in file\n",
                                   std::string(fileName).c_str(), standard.name.c_str()));
            return false;
        }
        const int number = FindStandardField(parsed.name);
        if (number < 1) {
            WriteToProcessLog(
                FormatText("UB92: ***ERROR*** %s: field  %s in file not one of the standard "
                           "names. Check for mispelling\n",
                           std::string(fileName).c_str(), parsed.name.c_str()));
            ++LogCounters().hcfa;
            return false;
        }
        const StandardFormField& standard = *StandardAt(number);
        FormFieldSpec& spec = fields[static_cast<size_t>(number)];
        spec.name = parsed.name;
        spec.line = parsed.line;
        spec.column = (parsed.column < 1 ? 1 : parsed.column) - 1;
        spec.length = parsed.length;
        spec.max_length = standard.maxLength;
        spec.field_number = number;
        if (parsed.length > standard.maxLength) {
            WriteToProcessLog(
                FormatText("UB92: ***ERROR***  %s: Field %s: Actual len=%d but must be <= to "
                           "max len=%d\n",
                           std::string(fileName).c_str(), parsed.name.c_str(),
                           static_cast<int>(parsed.length), static_cast<int>(standard.maxLength)));
            ++LogCounters().hcfa;
        }
    }
    layouts[kPatientAddressGroup] = LayoutOf(fields, 20, 21, 22, 23);
    layouts[kRespPartyAddressGroup] = LayoutOf(fields, 67, 69, 70, 71);
    layouts[kProviderAddressGroup] = LayoutOf(fields, 2, 3, 4, 5);
    layouts[kEmployer1AddressGroup] = LayoutOf(fields, 327, 330, 333, 336);
    layouts[kEmployer2AddressGroup] = LayoutOf(fields, 328, 331, 334, 337);
    layouts[kEmployer3AddressGroup] = LayoutOf(fields, 329, 332, 335, 338);
    return true;
}

namespace {

// The lines per page of a first line read as atoi reads it: leading white
// space, a sign and digits; anything else gives 0. Saturates at the 32-bit
// range.
int32_t LeadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsWhiteSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    while (i < text.size() && IsDigitByte(text[i])) {
        value = value * 10 + (text[i++] - '0');
        if (value > INT32_MAX) value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// A first line that gives no lines per page is no form database: a page of
// no lines would never read a line, so a claim list built on it would never
// reach the end of its file.
bool ReadLinesPerPage(platform::fs::TextFile& file, std::string_view fileName, int32_t& lines) {
    std::string first;
    const int32_t given = file.Gets(first, 300) ? LeadingNumber(first) : 0;
    lines = LinesPerPageOf(first);
    if (lines > 0) return true;
    if (given > kMaxLinesPerPage)
        WriteToProcessLog(FormatText("UB92: ***ERROR***  %s: %d lines per claim page is more than "
                                     "%d; the file is damaged\n",
                                     std::string(fileName).c_str(), static_cast<int>(given),
                                     static_cast<int>(kMaxLinesPerPage)));
    else
        WriteToProcessLog(FormatText(
            "UB92: ***ERROR***  %s: not enough parameters on a line, or not enough lines "
            "present\n",
            std::string(fileName).c_str()));
    ++LogCounters().hcfa;
    return false;
}

} // namespace

int32_t LinesPerPageOf(std::string_view firstLine) {
    const int32_t lines = LeadingNumber(firstLine);
    return lines >= 1 && lines <= kMaxLinesPerPage ? lines : 0;
}

bool LoadUb92FormDatabase(std::string_view directory, Ub92FormDatabase& database) {
    return LoadUb92FormDatabase(directory, database, nullptr, nullptr);
}

bool LoadUb92FormDatabase(std::string_view directory, Ub92FormDatabase& database, std::string* text,
                          bool* same) {
    if (same != nullptr) *same = false;
    platform::fs::TextFile file;
    const std::string fileName = JoinDirName(directory, "ub92_db.dat");
    if (!OpenFileChecked(file, "r", "UB92 Claim Format", directory, "", "ub92_db", ".dat")) {
        WriteToProcessLog(
            FormatText("UB92: ***ERROR***  Can't open Database File! (%sub92_db.dat)\n",
                       WithTrailingSeparator(std::string(directory)).c_str()));
        ++LogCounters().hcfa;
        return false;
    }
    if (text != nullptr) {
        // All that the load reads: the text up to the end-of-file mark, as
        // it stands. When it is the text given, so is the database.
        std::string read;
        char piece[16384];
        for (size_t got; (got = file.ReadBytes(piece, sizeof piece)) > 0;)
            read.append(piece, got);
        if (file.LastError().ok() && same != nullptr && read == *text) {
            *same = true;
            return true;
        }
        // A text that could not be read whole is no text to compare with.
        if (file.LastError().ok())
            *text = std::move(read);
        else
            text->clear();
        file.Seek(0, SEEK_SET);
    }
    database.fieldCount = kStandardFieldCount;
    if (!ReadLinesPerPage(file, fileName, database.linesPerPage)) {
        for (FormFieldSpec& spec : database.fields)
            spec = FormFieldSpec{};
        return false;
    }
    return ReadFieldDescriptors(file, fileName, database.fields, database.addressLayouts);
}

// ---- the paper format ------------------------------------------------------------------

bool PaperFormat::Load(ProgressDisplay* dialog) {
    try {
        return LoadFile();
    } catch (const std::bad_alloc&) {
        Free();
        const std::string text = ReportOutOfMemory("UbStandard_Db");
        if (dialog != nullptr)
            dialog->SetStatusLine(text);
        else
            ShellPrompter().Error(text);
        return false;
    }
}

bool PaperFormat::LoadFile() {
    Free();
    const std::string& directory = Shell().programDir;
    platform::fs::TextFile file;
    if (!OpenFileQuiet(file, "r", "Paper claim format", directory, "", "ubpaper", ".dat")) {
        ShellPrompter().Error("Could not open " + WithTrailingSeparator(directory) +
                              "ubpaper.dat.");
        return false;
    }
    const std::string fileName = JoinDirName(directory, "ubpaper.dat");
    // The first line: a number, two words, the lines per paper claim and
    // eight further words that nothing checks.
    std::string first;
    linesPerClaim_ = 0;
    if (file.Gets(first, kFormFileLineWidth + 1)) {
        std::vector<std::string_view> words = Words(first, 4);
        if (words.size() >= 4) linesPerClaim_ = LeadingNumber(words[3]);
    }
    database_.linesPerPage = linesPerClaim_;
    if (!ReadFieldDescriptors(file, fileName, database_.fields, database_.addressLayouts))
        return false;
    platform::fs::TextFile claims;
    if (OpenFileChecked(claims, "w", "Standard paper format claims", directory, "", "ubpaper",
                        ".cl0"))
        claims.Close();
    loaded_ = true;
    return true;
}

void PaperFormat::Free() {
    database_ = Ub92FormDatabase{};
    linesPerClaim_ = 0;
    loaded_ = false;
}

// ---- reading lines and fields ----------------------------------------------------------

bool ReadPrintImageLine(platform::fs::TextFile& file, std::string& line, bool* cut,
                        bool* hasComma) {
    // A print line holds at most 350 characters: the rest of a longer one is
    // dropped up to its line end, so that it cannot shift every later line
    // of the claim.
    std::string_view raw;
    if (!file.ReadLineView(raw, kPrintLineWidth + 1, cut)) return false;
    const bool comma = MakePrintImageLine(raw, line);
    if (hasComma != nullptr) *hasComma = comma;
    return true;
}

namespace {

// What a print line makes of each byte but NUL and tab: a control byte, a
// byte above 127 and DEL are blanks, letters upper case, the rest itself.
constexpr UpperCaseByteTable kPrintBytes(true);

} // namespace

bool MakePrintImageLine(std::string_view raw, std::string& line) {
    char out[kPrintLineWidth];
    bool comma = false;
    line.assign(out, MakePrintImageLine(raw, out, comma));
    return comma;
}

size_t MakePrintImageLine(std::string_view raw, char (&out)[kPrintLineWidth], bool& hasComma) {
    // NUL bytes are squeezed out, a tab is eight blanks, the other bytes as
    // the table makes them; 350 at most. The table keeps a comma a comma and
    // makes no other byte one.
    // Most lines hold neither: each of their first 350 bytes is then one
    // byte of the line.
    const size_t head = std::min(raw.size(), kPrintLineWidth);
    if (std::memchr(raw.data(), '\0', head) == nullptr &&
        std::memchr(raw.data(), '\t', head) == nullptr) {
        // Sixteen bytes at a time, each as the table makes it but worked
        // out, so that the compiler does the sixteen at once.
        const auto print = [](unsigned char c) {
            const auto upper =
                static_cast<unsigned char>(c - 'a') < 26 ? static_cast<unsigned char>(c - 32) : c;
            return static_cast<unsigned char>(c < 32 || c >= 127 ? ' ' : upper);
        };
        size_t i = 0;
        for (; i + 16 <= head; i += 16) {
            unsigned char block[16];
            std::memcpy(block, raw.data() + i, sizeof block);
            for (unsigned char& c : block)
                c = print(c);
            std::memcpy(out + i, block, sizeof block);
        }
        for (; i < head; ++i)
            out[i] = static_cast<char>(print(static_cast<unsigned char>(raw[i])));
        hasComma = std::memchr(out, ',', head) != nullptr;
        return head;
    }
    size_t n = 0;
    for (const char c : raw) {
        if (n >= kPrintLineWidth) break;
        if (c == '\0') continue;
        if (c == '\t') {
            const size_t blanks = std::min<size_t>(8, kPrintLineWidth - n);
            std::memset(out + n, ' ', blanks);
            n += blanks;
        } else {
            out[n++] = kPrintBytes.to[static_cast<unsigned char>(c)];
        }
    }
    hasComma = std::memchr(out, ',', n) != nullptr;
    return n;
}

void ExtractFormField(Ub92FormDatabase& database, std::string_view line, int fieldNumber,
                      bool keepCommas, FieldRef destination) {
    ExtractField(database, LineTextOf(line), fieldNumber, keepCommas, destination);
}

namespace {

// Whether StoreFormLine stores the descriptor at `number` for a line, and
// whether ScanFormLine reads it.
bool StoredByLine(const Ub92FormDatabase& database, int number) {
    const FormFieldSpec& spec = database.fields[static_cast<size_t>(number)];
    return number <= std::min<int>(database.fieldCount, kStandardFieldCount) &&
           spec.field_number >= 1 && spec.field_number <= kStandardFieldCount;
}
bool ScannedByLine(const Ub92FormDatabase& database, int number) {
    return database.fields[static_cast<size_t>(number)].field_number == number &&
           IsScannedField(number);
}

// The quick read's checks after a field is stored: false when the field
// shows that the page is not a UB-92 claim.
bool CheckScannedField(int number, Ub92ClaimRecord& record) {
    if (number == kTypeOfBill) {
        std::string bill = record.type_of_bill.Str();
        UpperCaseFixed(bill, bill.size());
        record.type_of_bill.Assign(bill);
        if (IsBlank(bill) || !IsValidTypeOfBill(bill)) return false;
    } else if (number == kFederalTaxId) {
        std::string_view tax = record.federal_tax_id.View();
        if (IsBlank(tax)) return false;
        for (size_t i = 0; i < 9; ++i)
            if (i >= tax.size() || !IsDigitByte(tax[i])) return false;
    }
    return true;
}

} // namespace

void StoreFormLine(Ub92FormDatabase& database, std::string_view line, int lineNumber,
                   Ub92ClaimRecord& record) {
    const LineText at = LineTextOf(line);
    for (int number = 1; number <= kStandardFieldCount; ++number) {
        if (database.fields[static_cast<size_t>(number)].line != lineNumber ||
            !StoredByLine(database, number))
            continue;
        StoreField(database, at, database.fields[static_cast<size_t>(number)].field_number, record);
    }
}

bool IsValidTypeOfBill(std::string_view typeOfBill) {
    std::string_view t = TrimmedBlanks(typeOfBill);
    return t.size() >= 3 && IsDigitByte(t[0]) && IsDigitByte(t[1]) &&
           (IsDigitByte(t[2]) || t[2] == 'A');
}

bool ScanFormLine(Ub92FormDatabase& database, std::string_view line, Ub92ClaimRecord& record,
                  int lineNumber) {
    const LineText at = LineTextOf(line);
    bool ok = true;
    for (int number = 1; number <= kStandardFieldCount; ++number) {
        if (database.fields[static_cast<size_t>(number)].line != lineNumber ||
            !ScannedByLine(database, number))
            continue;
        StoreField(database, at, number, record);
        if (!CheckScannedField(number, record)) ok = false;
    }
    return ok;
}

FormLineIndex IndexFormLines(const Ub92FormDatabase& database) {
    // Lines past the page (and past the last field) are left to the full
    // look at the descriptors, which finds what stands there.
    int last = std::clamp<int>(database.linesPerPage, 0, kMaxLinesPerPage);
    for (int number = 1; number <= kStandardFieldCount; ++number) {
        const int line = database.fields[static_cast<size_t>(number)].line;
        if (line > last && line <= kMaxLinesPerPage) last = line;
    }
    FormLineIndex index;
    index.store.resize(static_cast<size_t>(last) + 1);
    index.scan.resize(static_cast<size_t>(last) + 1);
    // Where each record field stands in a record: the same in every record.
    const auto layout = std::make_unique<Ub92ClaimRecord>();
    const char* const base = reinterpret_cast<const char*>(layout.get());
    // The standard field each entry stores, its cut and its record field,
    // looked up once here rather than for every line read. An entry whose
    // standard field has no record field stores nothing and is left out.
    const auto entry = [&](int number) {
        FormLineField field{number, StandardAt(number)};
        const FormFieldSpec& spec = database.fields[static_cast<size_t>(number)];
        const FieldRef destination = field.standard->field->At(*layout, field.standard->slot);
        field.offset = static_cast<size_t>(destination.View().data() - base);
        field.width = destination.Width();
        field.keep =
            std::min(spec.max_length > 0 ? static_cast<size_t>(spec.max_length) : 0, field.width);
        field.column = spec.column > 0 ? static_cast<size_t>(spec.column) : 0;
        field.length = spec.length > 0 ? static_cast<size_t>(spec.length) : 0;
        field.keepCommas = field.standard->keepCommas;
        field.kind = field.standard->kind;
        return field;
    };
    for (int number = 1; number <= kStandardFieldCount; ++number) {
        const int line = database.fields[static_cast<size_t>(number)].line;
        if (line < 0 || line > last) continue;
        if (StoredByLine(database, number)) {
            const int stored = database.fields[static_cast<size_t>(number)].field_number;
            if (StandardAt(stored)->field != nullptr)
                index.store[static_cast<size_t>(line)].push_back(entry(stored));
        }
        if (ScannedByLine(database, number) && StandardAt(number)->field != nullptr)
            index.scan[static_cast<size_t>(line)].push_back(entry(number));
    }
    // A payer name's finishing also writes the payer's responsibility.
    const size_t responsibility =
        static_cast<size_t>(reinterpret_cast<const char*>(&layout->payer_responsibility) - base);
    index.anyOrder.assign(index.store.size(), 0);
    index.byColumn.resize(index.store.size());
    index.finishing.resize(index.store.size());
    for (size_t line = 0; line < index.store.size(); ++line) {
        const std::vector<FormLineField>& fields = index.store[line];
        // Fields stored in any order leave the same record when the bytes
        // each one writes (its text and terminator) are its own.
        std::vector<std::pair<size_t, size_t>> spans;
        for (const FormLineField& field : fields)
            spans.emplace_back(field.offset, field.offset + field.width + 1);
        spans.emplace_back(responsibility, responsibility + sizeof layout->payer_responsibility);
        std::sort(spans.begin(), spans.end());
        bool separate = true;
        for (size_t i = 1; i < spans.size(); ++i)
            if (spans[i].first < spans[i - 1].second) separate = false;
        if (!separate) continue;
        index.anyOrder[line] = 1;
        for (const FormLineField& field : fields) {
            if (field.keep != 0) index.byColumn[line].push_back(field);
            if (field.kind != Kind::Plain) index.finishing[line].push_back(field);
        }
        std::stable_sort(
            index.byColumn[line].begin(), index.byColumn[line].end(),
            [](const FormLineField& a, const FormLineField& b) { return a.column < b.column; });
    }
    return index;
}

void StoreFormLine(Ub92FormDatabase& database, const FormLineIndex& index, std::string_view line,
                   int lineNumber, Ub92ClaimRecord& record) {
    if (lineNumber < 0 || static_cast<size_t>(lineNumber) >= index.store.size()) {
        StoreFormLine(database, line, lineNumber, record);
        return;
    }
    const LineText at = LineTextOf(line);
    for (const FormLineField& field : index.store[static_cast<size_t>(lineNumber)])
        if (!LeavesRecordAsItIs(at, field, record)) StoreIndexedField(database, at, field, record);
}

bool ScanFormLine(Ub92FormDatabase& database, const FormLineIndex& index, std::string_view line,
                  Ub92ClaimRecord& record, int lineNumber) {
    if (lineNumber < 0 || static_cast<size_t>(lineNumber) >= index.scan.size())
        return ScanFormLine(database, line, record, lineNumber);
    const LineText at = LineTextOf(line);
    bool ok = true;
    for (const FormLineField& field : index.scan[static_cast<size_t>(lineNumber)]) {
        StoreIndexedField(database, at, field, record);
        if (!CheckScannedField(field.number, record)) ok = false;
    }
    return ok;
}

void StorePrintLine(Ub92FormDatabase& database, const FormLineIndex& index, std::string_view line,
                    bool hasComma, int lineNumber, Ub92ClaimRecord& record) {
    if (lineNumber < 0 || static_cast<size_t>(lineNumber) >= index.store.size()) {
        StoreFormLine(database, line, lineNumber, record);
        return;
    }
    const LineText at{line, line.size(), false, hasComma};
    const size_t n = static_cast<size_t>(lineNumber);
    if (n >= index.anyOrder.size() || index.anyOrder[n] == 0) {
        for (const FormLineField& field : index.store[n])
            if (!LeavesRecordAsItIs(at, field, record))
                StorePrintField(database, at, field, record);
        return;
    }
    // The fields the line reaches, by column up to its end; then those past
    // it that finishing may still change.
    for (const FormLineField& field : index.byColumn[n]) {
        if (field.column >= at.end) break;
        StorePrintField(database, at, field, record);
    }
    for (const FormLineField& field : index.finishing[n])
        if ((field.keep == 0 || field.column >= at.end) && !LeavesRecordAsItIs(at, field, record))
            StorePrintField(database, at, field, record);
}

bool ScanPrintLine(Ub92FormDatabase& database, const FormLineIndex& index, std::string_view line,
                   bool hasComma, Ub92ClaimRecord& record, int lineNumber) {
    if (lineNumber < 0 || static_cast<size_t>(lineNumber) >= index.scan.size())
        return ScanFormLine(database, line, record, lineNumber);
    const LineText at{line, line.size(), false, hasComma};
    bool ok = true;
    for (const FormLineField& field : index.scan[static_cast<size_t>(lineNumber)]) {
        StorePrintField(database, at, field, record);
        // Only the type of bill and the tax id have checks.
        if ((field.number == kTypeOfBill || field.number == kFederalTaxId) &&
            !CheckScannedField(field.number, record))
            ok = false;
    }
    return ok;
}

} // namespace corvix
