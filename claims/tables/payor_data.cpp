/*
 * Reads the payer list into a table and answers lookups by claim name or payer id. Load empties
 * the table, then turns each usable line into an entry, which Add stores beside a trimmed key and
 * files under the key's first byte. entries_ and keys_ run on one index and the buckets hold those
 * indexes in ascending order, so a name search ends at the earliest matching line. The table in
 * use is reached through a pointer that SetPayorData must set first; until then PayorData gives
 * null.
 */
#include "claims/tables/payor_data.h"

#include <algorithm>

#include "claims/record/carrier_class.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_process.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

constexpr std::string_view kDescription = "Payer Id List";
constexpr std::string_view kSetupProgram = "SETUP.EXE";
// Lines are read into a 250-byte buffer; the rest of a longer line is
// skipped.
constexpr size_t kLineLimit = 249;
// Characters 0 to 38 of a line hold the name and the fields start at 40, so character 39 belongs
// to neither. The same width cuts the lookup key in Add.
constexpr size_t kNameWidth = 39;
constexpr size_t kFieldsColumn = 40;
constexpr size_t kPayerIdWidth = 8;
constexpr size_t kOfficeWidth = 4;
constexpr size_t kStateWidth = 2;
// Tested between lines only, and one line can report several errors, so the count can pass ten:
// nine so far and two on the next line give eleven.
constexpr int kErrorLimit = 10;

// The payor data the run reads, as published.
struct PublishedPayors {
    // Not owned: whoever publishes a table keeps it alive for as long as it is published.
    const CPayorData* payors = nullptr;
};

const CPayorData*& Published() {
    return TheShellProcess().Part<PublishedPayors>().payors;
}

// Reads the next line of at most kLineLimit - 1 characters without its line
// feed; the rest of a longer line is read and dropped. False at the end.
bool ReadLimitedLine(TextFile& file, std::string& line) {
    if (!file.Gets(line, kLineLimit)) return false;
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
        return true;
    }
    // The remainder is used up here so that it is not taken for a new line, which would put the
    // line numbers in messages out of step. A last line without a line feed ends the loop when
    // Gets fails and still counts as read.
    std::string rest;
    while (file.Gets(rest, kLineLimit))
        if (!rest.empty() && rest.back() == '\n') break;
    return true;
}

// The white-space separated fields from the column on.
std::vector<std::string_view> SplitFields(std::string_view line, size_t column) {
    // The views point into the caller's line, so they hold only while that text is unchanged.
    std::vector<std::string_view> fields;
    if (column >= line.size()) return fields;
    std::string_view rest = line.substr(column);
    size_t p = 0;
    while (p < rest.size()) {
        while (p < rest.size() && IsWhiteSpace(rest[p]))
            ++p;
        size_t start = p;
        while (p < rest.size() && !IsWhiteSpace(rest[p]))
            ++p;
        // Trailing white space leaves p equal to start, and no empty field is stored for it.
        if (p > start) fields.push_back(rest.substr(start, p - start));
    }
    return fields;
}

// strnicmp(field, code, 4) == 0: the field must equal a code of fewer than
// four characters, and begin with a four-character one.
bool IsOfficeCode(std::string_view field, std::string_view code) {
    std::string_view head = field.substr(0, std::min(field.size(), kOfficeWidth));
    // For "0074" the field "0074X" matches, since its first four characters decide; for "NA" the
    // field "NAX" does not, since the whole field is compared.
    if (code.size() < kOfficeWidth) return platform::text::EqualsNoCase(field, code);
    return platform::text::EqualsNoCase(head, code);
}

// Checks one claim office code; the stored code is four blanks for "NA".
bool ReadOfficeCode(std::string_view field, std::string& code, bool& notAvailable) {
    notAvailable = false;
    if (IsOfficeCode(field, "NA")) {
        notAvailable = true;
        code.assign(kOfficeWidth, ' ');
        return true;
    }
    for (std::string_view valid : {"NOCD", "0074", "0076", "PHCS"}) {
        if (IsOfficeCode(field, valid)) {
            // The file's own spelling is kept, so "phcs" is accepted and stored in lower case.
            code.assign(field.substr(0, kOfficeWidth));
            return true;
        }
    }
    // A rejected code leaves the same four blanks as "NA"; the return value and notAvailable tell
    // the two apart.
    code.assign(kOfficeWidth, ' ');
    return false;
}

std::string FieldError(std::string_view what, std::string_view field, int lineNumber,
                       std::string_view before = " ") {
    std::string text = "***ERROR*** Payor.dat has an illegal ";
    text += what;
    text += " [";
    text += field;
    text += "]";
    text += before;
    text += "on line ";
    text += std::to_string(lineNumber);
    text += ". Re-install by running ";
    text += kSetupProgram;
    text += " to restore files";
    return text;
}

// Cuts before trimming, so a cut that falls just after a blank leaves no blank at the end. The
// result is a view into text.
std::string_view CutTrimmed(std::string_view text, size_t width) {
    return TrimmedBlanks(text.substr(0, std::min(text.size(), width)));
}

} // namespace

const CPayorData* PayorData() {
    return Published();
}
void SetPayorData(const CPayorData* payors) {
    Published() = payors;
}

const char* CPayorData::FileName(bool regression) {
    return regression ? "payorRegr.dat" : "payor.dat";
}

// The three must be emptied together: an index left in a bucket could point past the end of the
// refilled lists.
void CPayorData::Clear() {
    entries_.clear();
    keys_.clear();
    for (auto& bucket : byFirstByte_)
        bucket.clear();
}

// Needs keys_[index] in place already, which is why Add calls it last.
void CPayorData::IndexEntry(uint32_t index) {
    const std::string& key = keys_[index];
    if (key.empty()) {
        // An empty key begins any name, so it goes into every bucket; otherwise FindEntryByName
        // would miss what the linear search finds.
        for (auto& bucket : byFirstByte_)
            bucket.push_back(index);
        return;
    }
    // Where char is signed, a byte above 127 would give a negative index without the cast.
    byFirstByte_[static_cast<unsigned char>(key[0])].push_back(index);
}

// The key is copied out before the move, which may leave entry.name empty.
void CPayorData::Add(PayorEntry entry) {
    keys_.emplace_back(CutTrimmed(entry.name, kNameWidth));
    entries_.push_back(std::move(entry));
    IndexEntry(static_cast<uint32_t>(entries_.size() - 1));
}

void CPayorData::Load() {
    Load(Shell().programDir);
}

// Replaces the whole table. If the file cannot be opened, the user is told, the error is logged
// and the table stays empty, so LookupByName then returns its fallback values.
void CPayorData::Load(std::string_view directory) {
    Clear();
    InitCarrierClassTable();

    const char* name = FileName(Shell().testMode);
    TextFile file;
    if (!OpenFileChecked(file, "rt", kDescription, directory, "", name, "")) {
        std::string text = "***ERROR*** Can't open [";
        text += name;
        text += "]. The program will not be able to process claims, Re-install by running ";
        text += kSetupProgram;
        text += " to restore files";
        ShellPrompter().Error(text);
        LogSetupError(text, 1);
        return;
    }

    int errors = 0;
    auto report = [&errors](const std::string& text) {
        LogSetupError(text, 1);
        ++errors;
    };

    std::string line;
    int lineNumber = 0;
    while (errors < kErrorLimit && ReadLimitedLine(file, line)) {
        // Blank and remark lines are counted too, so a number in a message is the line's place in
        // the file.
        ++lineNumber;
        // No '#' can reach the fields after this cut, so a stored source code of '#' marks a line
        // with fewer than six fields.
        if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        if (IsBlank(line)) continue;

        PayorEntry entry;
        entry.name = line.substr(0, std::min(line.size(), kNameWidth));
        StripCharacters(entry.name, kPayerNameFilter);

        std::vector<std::string_view> fields = SplitFields(line, kFieldsColumn);
        // A field the line lacks reads as empty, so a short line leads to error reports and not to
        // a read past the vector.
        auto field = [&fields](size_t i) {
            return i < fields.size() ? fields[i] : std::string_view();
        };
        entry.payerId.assign(field(0).substr(0, std::min(field(0).size(), kPayerIdWidth)));

        const std::string_view group = field(1);
        // The first six characters decide, so "0000001" counts as '0'. Another code is reported
        // but does not drop the entry; LookupByName gives "999999" for any policy other than '0'.
        if (group.substr(0, 6) == "000000" && group.size() >= 6) {
            entry.groupPolicy = '0';
        } else if (group.substr(0, 6) == "999999" && group.size() >= 6) {
            entry.groupPolicy = '9';
        } else {
            report(FieldError("group policy code", group, lineNumber));
        }

        bool hcfaNotAvailable = false;
        if (!ReadOfficeCode(field(2), entry.hcfaOfficeCode, hcfaNotAvailable))
            report(FieldError("claim office id hcfa code", field(2), lineNumber));
        bool ubNotAvailable = false;
        const bool ubValid = ReadOfficeCode(field(3), entry.ubOfficeCode, ubNotAvailable);
        if (!ubValid) report(FieldError("claim office id hcfa code", field(3), lineNumber, ""));

        // The source code and the state are read only from a full line.
        std::string_view source = "#";
        if (fields.size() >= 6) {
            source = field(4);
            entry.state.assign(field(5).substr(0, std::min(field(5).size(), kStateWidth)));
        }
        if (source.size() == 1 &&
            std::string_view("FCGIHDZ#").find(source[0]) != std::string_view::npos) {
            entry.sourceCode = source[0];
        } else {
            // A bad code is reported, yet its first character is stored: "HX" gives 'H'.
            entry.sourceCode = source.empty() ? '#' : source[0];
            report(FieldError("claim source payment code", source, lineNumber));
        }

        // The lookup takes the first name that begins the claim's name, so a
        // longer name must come before the shorter one it holds.
        if (entries_.size() >= 2) {
            const std::string& last = entries_.back().name;
            if (entry.name.size() != last.size() && entry.name.find(last) != std::string::npos)
                report("***ERROR*** Payor.dat is not in order. Name with same beginning must have "
                       "longer name first: [" +
                       entry.name + "] must come before [" + last + "]");
        }

        // A line whose filtered name is shorter than two characters, or whose UB code is "NA", is
        // left out without a message. The other field errors do not keep an entry out.
        if (entry.name.size() >= 2 && ubValid && !ubNotAvailable) Add(std::move(entry));
    }
    file.Close();
}

std::string CPayorData::GetName(int index) const {
    const PayorEntry* e = GetAt(index);
    return e ? e->name : std::string();
}

std::string CPayorData::GetPayerId(int index) const {
    const PayorEntry* e = GetAt(index);
    return e ? e->payerId : std::string();
}

// The pointer leads into entries_, so it must not be kept across a Load or Clear. An index out of
// range gives null, which GetName and GetPayerId turn into an empty string.
const PayorEntry* CPayorData::GetAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return nullptr;
    return &entries_[static_cast<size_t>(index)];
}

// One id may stand under several names. They come in file order, and the id must match exactly,
// case included.
void CPayorData::NamesForPayerId(std::vector<std::string>& names, std::string_view payerId) const {
    names.clear();
    for (const PayorEntry& e : entries_)
        if (e.payerId == payerId) names.push_back(e.name);
}

// Returns the first key that begins the name, not the longest: with "STATE" stored before "STATE
// FUND", the name "STATE FUND WEST" gives "STATE".
int CPayorData::FindEntryByName(std::string_view name) const {
    // An empty name has no first byte to choose a bucket by.
    if (name.empty()) return -1;
    for (uint32_t i : byFirstByte_[static_cast<unsigned char>(name[0])])
        if (name.starts_with(keys_[i])) return static_cast<int>(i);
    return -1;
}

// Follows the same first-match rule without the buckets. The two differ on an empty name, which an
// empty key matches here.
int CPayorData::FindEntryByNameLinear(std::string_view name) const {
    for (size_t i = 0; i < keys_.size(); ++i)
        if (name.starts_with(keys_[i])) return static_cast<int>(i);
    return -1;
}

bool CPayorData::LookupByName(std::string& name, std::string& groupPolicy,
                              std::string& claimOfficeCode, std::string& payerId,
                              std::string& sourceCode, std::string& state) const {
    // The caller's name is trimmed and upper-cased in place, whether or not it is found. The
    // comparison heeds case and Add does not upper-case keys, so names in the file need capitals
    // to match.
    TrimBlanks(name);
    for (char& c : name)
        c = platform::text::ToUpperAscii(c);
    groupPolicy.clear();
    claimOfficeCode.clear();
    payerId.clear();
    sourceCode.clear();
    state.clear();

    const int found = IsBlank(name) ? -1 : FindEntryByName(name);
    if (found < 0) {
        // A name not found still gets usable values; state stays empty.
        sourceCode = " ";
        payerId = "00000";
        claimOfficeCode.assign(kOfficeWidth, ' ');
        groupPolicy = "999999";
        return false;
    }
    const PayorEntry& e = entries_[static_cast<size_t>(found)];
    // In other runs the office code stays empty, which differs from the four blanks of a failed
    // lookup.
    if (Shell().runType == kRunUb92) claimOfficeCode = e.ubOfficeCode;
    payerId = e.payerId;
    groupPolicy = e.groupPolicy == '0' ? "000000" : "999999";
    sourceCode.assign(1, e.sourceCode);
    state = e.state;
    return true;
}

// Without an early stop the last matching entry wins. For matches with states "TX", "NY" and "IL"
// the search ends at "NY", because it holds an "N"; with "TX" and "IL" alone it gives "IL". A
// nameSize of 40 lets through at most 39 characters.
bool CPayorData::LookupByPayerId(std::string& name, size_t nameSize, std::string_view payerId,
                                 std::string& state) const {
    std::string id = platform::text::UpperAscii(payerId);
    TrimBlanks(id);
    const size_t width = nameSize > 0 ? nameSize - 1 : 0;
    bool found = false;
    for (const PayorEntry& e : entries_) {
        if (e.payerId != id) continue;
        name.assign(e.name, 0, std::min(e.name.size(), width));
        state = e.state;
        found = true;
        // A blank state or one with "N" ends the search at once.
        if (IsBlank(e.state) || e.state.find('N') != std::string::npos) return true;
    }
    // Only the name is cleared on failure; state keeps what the caller had in it.
    if (!found) name.clear();
    return found;
}

} // namespace corvix
