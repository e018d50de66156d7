#include "claims/tables/tax_id_csv.h"

#include <climits>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "claims/shell/outside_programs.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/string_parser.h"
#include "claims/tables/app_options.h"
#include "platform/fs/textfile.h"
#include "platform/text/text.h"

namespace corvix {

namespace {

constexpr std::string_view kBlanks = " \t\n\v\f\r";

void ShowFileFailure(const platform::fs::TextFile& file) {
    ShellPrompter().Ask(file.ErrorText(), {}, platform::prompt::Buttons::Ok,
                        platform::prompt::Icon::Error);
}

// The leading decimal number of a field (an optional sign, then digits); no
// digits give 0, and a number beyond the 32-bit range stops at its bound.
int32_t LeadingNumber(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
    }
    if (negative) return static_cast<int32_t>(-value);
    return static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value);
}

// The key that tells secondary ids apart as the import compares them: the
// kind and the id, and for a PIN also its payer.
std::string SecondaryIdKey(const CPinInfo& pin) {
    std::string key = std::to_string(pin.idKind);
    if (pin.idKind == CPinInfo::kPin) key += ":" + std::to_string(pin.payerKey);
    key += '|';
    key += pin.idNumber;
    return key;
}

// One tax id of the list as the import sees it: the entry, and the keys of
// its secondary ids, so that a line's duplicate check does not walk every id
// the entry already has (many ids under one tax id made the import
// quadratic). The keys are gathered when a line first reaches the entry.
struct IndexedTaxId {
    CTaxIdInfo* entry = nullptr;
    std::unordered_set<std::string> ids;
    bool gathered = false;
};

// The list's entries by tax id, built once per import: looking each line's
// tax id up by walking the list made a large import quadratic. The first
// entry of a tax id wins, as in CTaxIdList::FindByTaxId.
using TaxIdIndex = std::unordered_map<std::string, IndexedTaxId>;

// Adds the id's key to the entry's; false when the entry has it already.
bool AddSecondaryIdKey(IndexedTaxId& indexed, const CPinInfo& pin) {
    if (!indexed.gathered) {
        for (const CPinInfo& p : indexed.entry->secondaryIds)
            indexed.ids.insert(SecondaryIdKey(p));
        indexed.gathered = true;
    }
    return indexed.ids.insert(SecondaryIdKey(pin)).second;
}

// Applies one line; writes its error or warnings to the log and counts
// them. False when writing the log failed.
bool ImportLine(std::string_view line, int lineNo, CTaxIdList& list,
                const CPinInfo::CPayerInfoList& payers, platform::fs::TextFile& log,
                TaxIdImportResult& r, CStringParser& parser, TaxIdIndex& index) {
    auto error = [&](const std::string& text) {
        ++r.errors;
        return log.Write(text);
    };
    auto fmt = [](const char* f, auto... args) {
        int n = std::snprintf(nullptr, 0, f, args...);
        std::string s(static_cast<size_t>(n), '\0');
        std::snprintf(s.data(), s.size() + 1, f, args...);
        return s;
    };
    using platform::text::Trim;
    using platform::text::UpperAscii;

    size_t count = parser.Parse(line, kCommaQuoteSpec);
    auto field = [&](size_t i) { return Trim(parser.Field(i), kBlanks); };
    if (count < 3) return error(fmt("ERROR: Line %d: Too few fields present in record\n", lineNo));
    std::string typeText = UpperAscii(field(0));
    std::string taxIdText(field(1));
    std::string kindText = UpperAscii(field(2));
    int32_t kind;
    size_t needed;
    if (kindText == "PIN") {
        kind = CPinInfo::kPin;
        needed = 5;
    } else if (kindText == "UPIN") {
        kind = CPinInfo::kUpin;
        needed = 4;
    } else {
        return error(fmt(
            "ERROR: Line %d: You must specify a type of either PIN or UPIN in field 3\n", lineNo));
    }
    if (count < needed)
        return error(
            fmt("ERROR: Line %d: Too few fields present in record, expected %d, found %d\n", lineNo,
                static_cast<int>(needed), static_cast<int>(count)));
    std::string id = UpperAscii(field(3));
    int32_t insuranceId = kind == CPinInfo::kPin ? LeadingNumber(field(4)) : 0;
    int32_t type;
    if (typeText == "SSN")
        type = CTaxIdInfo::kSsn;
    else if (typeText == "EIN")
        type = CTaxIdInfo::kEin;
    else
        return error(
            fmt("ERROR: Line %d: Unknown Tax ID type provided '%s'\n", lineNo, typeText.c_str()));
    if (taxIdText.empty()) return error(fmt("ERROR: Line %d: The Tax ID is missing\n", lineNo));
    std::string taxId;
    for (char c : taxIdText)
        if (c >= '0' && c <= '9') taxId.push_back(c);
    if (taxId.size() != 9) return error(fmt("ERROR: Line %d: Tax ID must be 9 digits\n", lineNo));
    std::string_view kindName = PinKindText(kind);
    if (id.empty())
        return error(
            fmt("ERROR: Line %d: You must provide a %s to associate with the given Tax ID\n",
                lineNo, std::string(kindName).c_str()));

    const auto found = index.find(taxId);
    IndexedTaxId* indexed = found == index.end() ? nullptr : &found->second;
    CTaxIdInfo* entry = indexed == nullptr ? nullptr : indexed->entry;
    CPinInfo pin(id, -1, kind);
    const CPinInfo::CPayerInfo* payer = nullptr;
    auto unknownPayer = [&] {
        return error(fmt("ERROR: Line %d: Unknown Insurance ID '%d'\n", lineNo, insuranceId));
    };
    if (!entry) {
        if (kind == CPinInfo::kPin) {
            payer = payers.FindByKey(insuranceId);
            if (!payer) return unknownPayer();
            pin.payerKey = payer->payerKey;
        }
        auto added = std::make_unique<CTaxIdInfo>();
        added->taxId = taxId;
        added->taxIdType = type;
        IndexedTaxId& slot = index[added->taxId];
        slot.entry = added.get();
        slot.gathered = true;
        slot.ids.insert(SecondaryIdKey(pin));
        added->secondaryIds.push_back(std::move(pin));
        list.entries.push_back(std::move(added));
        return true;
    }
    if (entry->taxIdType != type) {
        ++r.warnings;
        if (!log.Write(fmt(
                "WARNING: Line %d: Tax ID '%s' already exists with a type of '%s', replacing "
                "with '%s'\n",
                lineNo, entry->taxId.c_str(), std::string(TaxIdTypeText(entry->taxIdType)).c_str(),
                std::string(TaxIdTypeText(type)).c_str())))
            return false;
    }
    std::string suffix;
    if (kind == CPinInfo::kPin) {
        payer = payers.FindByKey(insuranceId);
        if (!payer) return unknownPayer();
        pin.payerKey = payer->payerKey;
        suffix = " for " + payer->payerName;
    }
    if (!AddSecondaryIdKey(*indexed, pin)) {
        ++r.warnings;
        return log.Write(
            fmt("WARNING: Line %d: Tax ID '%s' already has a %s of %s%s associated with it\n",
                lineNo, entry->taxId.c_str(), std::string(kindName).c_str(), pin.idNumber.c_str(),
                suffix.c_str()));
    }
    entry->secondaryIds.push_back(std::move(pin));
    entry->taxIdType = type;
    return true;
}

} // namespace

std::string TaxIdImportLogPath() {
    return platform::fs::ResolveCase(platform::fs::JoinPath(Shell().programDir, "import.log"));
}

TaxIdImportResult ImportTaxIds(CTaxIdList& list, const CPinInfo::CPayerInfoList& payers,
                               const std::string& csvPath) {
    TaxIdImportResult r;
    platform::fs::TextFile log;
    if (!log.Open(TaxIdImportLogPath(), "w")) {
        ShowFileFailure(log);
        return r;
    }
    if (!log.Printf("INFORMATION: Importing Tax ID list from: %s\n", csvPath.c_str())) {
        ShowFileFailure(log);
        return r;
    }
    platform::fs::TextFile csv;
    if (!csv.Open(csvPath, "r")) {
        ShowFileFailure(csv);
        return r;
    }
    CStringParser parser;
    TaxIdIndex index;
    index.reserve(list.entries.size());
    for (const auto& entry : list.entries) {
        auto [slot, added] = index.try_emplace(entry->taxId);
        if (added) slot->second.entry = entry.get();
    }
    std::string line;
    while (csv.ReadLine(line)) {
        ++r.lines;
        std::string_view text = platform::text::TrimRight(line, kBlanks);
        if (text.empty()) continue;
        if (!ImportLine(text, r.lines, list, payers, log, r, parser, index)) {
            ShowFileFailure(log);
            return r;
        }
    }
    if (!csv.LastError().ok()) {
        ShowFileFailure(csv);
        return r;
    }
    if (!log.Printf("INFORMATION: Import complete, %d lines processed with %d errors, %d "
                    "warnings\n",
                    r.lines, r.errors, r.warnings) ||
        !log.Close()) {
        ShowFileFailure(log);
        return r;
    }
    r.completed = true;
    return r;
}

void OfferImportLog(const TaxIdImportResult& result) {
    if (!result.completed || (result.errors == 0 && result.warnings == 0)) return;
    std::string path = TaxIdImportLogPath();
    std::string text = "File import completed with ";
    text += result.errors ? "errors" : "warnings";
    text += ". See " + path + " for details.\n\nWould you like to view this file now?";
    if (ShellPrompter().Ask(text, {}, platform::prompt::Buttons::YesNo,
                            platform::prompt::Icon::Warning) != platform::prompt::Answer::Yes)
        return;
    std::string editor = AppOptions() ? AppOptions()->TextEditor : std::string();
    RunProgramAndWait({editor, path}, true);
}

namespace {

// A field as the import's parser reads it back: one holding a comma or a
// quote goes in quotes, its quotes doubled; any other as it is.
std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        out += c;
        if (c == '"') out += c;
    }
    return out + "\"";
}

} // namespace

bool ExportTaxIds(const CTaxIdList& list, const std::string& csvPath) {
    platform::fs::TextFile out;
    if (!out.Open(csvPath, "w")) {
        ShowFileFailure(out);
        return false;
    }
    for (const auto& entry : list.entries) {
        for (const CPinInfo& pin : entry->secondaryIds) {
            std::string line(TaxIdTypeText(entry->taxIdType));
            line += "," + entry->taxId;
            if (pin.idKind == CPinInfo::kUpin) {
                line += ",UPIN," + CsvField(pin.idNumber);
            } else {
                line += ",PIN," + CsvField(pin.idNumber) + "," + std::to_string(pin.payerKey);
            }
            line += "\n";
            if (!out.Write(line)) {
                ShowFileFailure(out);
                return false;
            }
        }
    }
    if (!out.Close()) {
        ShowFileFailure(out);
        return false;
    }
    return true;
}

} // namespace corvix
