/*
 * Reads two lists of bar-separated lines, number types with their pictures and the office's
 * numbers with a type index, and checks a typed number against the pictures of its type. Both
 * loads go through one line reader, which hands each line to a callback that stores it and decides
 * whether reading goes on. The dialog loads the types when it opens and needs them again on OK, so
 * OnInitDialog has to run before OnOK. A stored type is a position in the type list, so the order
 * of that list gives the saved numbers their meaning.
 */
#include "claims/dialogs/insurance_numbers.h"

#include <functional>
#include <utility>

#include "claims/shell/field_rules.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "platform/fs/fs.h"
#include "platform/fs/textfile.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

// Lines are read into a 499-byte buffer.
constexpr size_t kLineLimit = 498;

// A separator is put in only where one is needed: "ub" gives "ub/insData.dat", "ub/" gives the
// same, and an empty directory gives "insData.dat" rather than a path from the root.
std::string ListPath(std::string_view directory, const char* name) {
    std::string path(directory);
    if (!path.empty() && !EndsWithSeparator(path)) path += '/';
    path += name;
    return path;
}

// Reads the next line as the 499-byte buffer took it, line end kept. A longer
// line is read whole and marked `cut`: its rest must not pass for a line of
// its own.
bool NextLine(platform::fs::TextFile& file, std::string& line, bool& cut) {
    cut = false;
    if (!file.Gets(line, kLineLimit)) return false;
    // A full buffer without a line end may still hold a complete line, so the next character
    // decides. With 497 characters before the line end, GetChar returns '\n' at once and `cut`
    // stays false; with 498, one character is dropped and `cut` becomes true. End of file right
    // after the 497th character also counts as complete.
    if (line.size() == kLineLimit - 1 && line.back() != '\n') {
        for (int c = file.GetChar(); c != -1 && c != '\n'; c = file.GetChar())
            cut = true;
    }
    return true;
}

// Hands each line of a list file to `take` until it returns false. A file
// that cannot be opened has no lines: a missing list is an empty one.
void ReadListLines(const std::string& path,
                   const std::function<bool(const std::string& line, bool cut)>& take) {
    platform::fs::TextFile file;
    if (!file.Open(path, "rt")) return;
    std::string line;
    bool cut = false;
    while (NextLine(file, line, cut))
        if (!take(line, cut)) return;
}

} // namespace

// ---- number types ------------------------------------------------------------------

bool CInsuranceNumberDescriptionItem::Parse(std::string_view line) {
    // The line arrives with its line end, which this trim takes off. The split is at the first
    // bar, so later bars stay in the pictures: "Group|A|B" gives the pictures "A|B".
    line = platform::text::Trim(line, kWhiteSpace);
    const size_t bar = line.find('|');
    if (bar == std::string_view::npos) return false;
    const std::string_view description = platform::text::Trim(line.substr(0, bar), kWhiteSpace);
    const std::string_view pictures = platform::text::Trim(line.substr(bar + 1), kWhiteSpace);
    // Both parts are tested before either member is assigned, which keeps a refused line from
    // leaving a half-changed item.
    if (description.empty() || pictures.empty()) return false;
    description_ = description;
    pictures_ = pictures;
    return true;
}

bool CInsuranceNumberDescriptionList::Load(std::string_view directory) {
    items_.clear();
    errorText_.clear();
    const std::string path = ListPath(directory, kFileName);
    bool whole = true;
    ReadListLines(path, [&](const std::string& line, bool cut) {
        auto item = std::make_unique<CInsuranceNumberDescriptionItem>();
        // A blank line has no bar, so it too fails Parse and ends the load. Skipping a bad line
        // instead would move every later type down by one index and change what the saved numbers
        // refer to.
        if (cut || !item->Parse(line)) {
            errorText_ = "Invalid line in insurance number description list <" + path +
                         ">: invalid line is <" + line + ">.";
            whole = false;
            return false;
        }
        items_.push_back(std::move(item));
        return true;
    });
    return whole;
}

std::string CInsuranceNumberDescriptionList::GetDescription(int index) const {
    if (index < 0 || index >= GetCount()) return kInvalidPosition;
    return items_[static_cast<size_t>(index)]->GetDescription();
}

std::string CInsuranceNumberDescriptionList::GetPictures(int index) const {
    if (index < 0 || index >= GetCount()) return kInvalidPosition;
    return items_[static_cast<size_t>(index)]->GetPictures();
}

// ---- office numbers -------------------------------------------------------------------

bool CInsuranceNumberData::Load(std::string_view directory) {
    values_.clear();
    types_.clear();
    errorText_.clear();
    const std::string path = ListPath(directory, kFileName);
    bool whole = true;
    ReadListLines(path, [&](const std::string& line, bool cut) {
        const std::string_view text = platform::text::Trim(line, kWhiteSpace);
        const size_t bar = text.find('|');
        std::string_view value;
        std::string_view type;
        // Without a bar both views stay empty, so the test below also catches blank lines.
        if (bar != std::string_view::npos) {
            value = platform::text::Trim(text.substr(0, bar), kWhiteSpace);
            type = text.substr(bar + 1);
        }
        if (cut || value.empty() || type.empty()) {
            // Only the first bad line sets the text, so `whole` must still be true here and is
            // cleared afterwards. Returning true keeps the reader going; the bad line itself is
            // not stored.
            if (whole)
                errorText_ = "Invalid line in insurance number data list <" + path +
                             ">: invalid line is <" + line + ">.";
            whole = false;
            return true;
        }
        // The type is the number the part starts with; a part that is no
        // number is type 0.
        Add(std::string(value), static_cast<uint16_t>(platform::text::AtoiPrefix(type)));
        return true;
    });
    return whole;
}

bool CInsuranceNumberData::Save(std::string_view directory) {
    errorText_.clear();
    const std::string path = platform::fs::ResolveCase(ListPath(directory, kFileName));
    std::string contents;
    // An empty list gives empty contents, so removing the last number and saving leaves an empty
    // file, which loads again as an empty list.
    for (size_t i = 0; i < values_.size(); ++i) {
        contents += values_[i];
        contents += '|';
        contents += platform::text::FormatInt(types_[i]);
        contents += "\r\n";
    }
    if (platform::fs::Status s = platform::fs::WriteFileAtomically(path, contents); !s) {
        errorText_ = "Could not save the office numbers in <" + path + ">: " + s.message +
                     ". The numbers you entered are not saved.";
        return false;
    }
    return true;
}

std::string CInsuranceNumberData::GetValue(int index) const {
    if (index < 0 || index >= GetCount()) return kInvalidPosition;
    return values_[static_cast<size_t>(index)];
}

int CInsuranceNumberData::GetType(int index) const {
    if (index < 0 || index >= GetCount()) return -1;
    return types_[static_cast<size_t>(index)];
}

// Value and type share an index across the two vectors, so every change has to touch both.
void CInsuranceNumberData::Add(const std::string& value, uint16_t type) {
    values_.push_back(value);
    types_.push_back(type);
}

void CInsuranceNumberData::SetAt(int index, const std::string& value, uint16_t type) {
    if (index < 0 || index >= GetCount()) return;
    values_[static_cast<size_t>(index)] = value;
    types_[static_cast<size_t>(index)] = type;
}

// Later entries move down by one: after RemoveAt(1) the entry at index 2 is at 1, and an index the
// caller still holds must be adjusted.
void CInsuranceNumberData::RemoveAt(int index) {
    if (index < 0 || index >= GetCount()) return;
    values_.erase(values_.begin() + index);
    types_.erase(types_.begin() + index);
}

// Passing -1 as exceptIndex leaves no entry out, which suits a number not yet in the list.
bool CInsuranceNumberData::HasType(int type, int exceptIndex) const {
    for (int i = 0; i < GetCount(); ++i)
        if (i != exceptIndex && types_[static_cast<size_t>(i)] == type) return true;
    return false;
}

// ---- the dialog ---------------------------------------------------------------------

void CInsuranceNumberDlg::OnInitDialog() {
    // The result is not looked at: after a bad line the types read before it are still offered.
    // Entries are filled in list order, so `type` indexes both entries_ and types_.
    types_.Load(directory_);
    entries_.clear();
    for (int i = 0; i < types_.GetCount(); ++i)
        entries_.push_back(types_.GetDescription(i));
    // No type given: the first one. A type the list does not have selects
    // nothing.
    if (type < 0)
        type = entries_.empty() ? -1 : 0;
    else if (type >= types_.GetCount())
        type = -1;
}

bool CInsuranceNumberDlg::OnOK() {
    // This also refuses OK when the type list is empty, since no index is then in range, and it
    // keeps the kInvalidPosition text from being used as a picture below.
    if (type < 0 || type >= types_.GetCount()) {
        ShellPrompter().Warn("Please Select a Number Type in the Combo Box Above");
        return false;
    }
    // The value is kept in capitals, as the pictures spell their letters.
    std::string upper = platform::text::UpperAscii(value);
    std::string explanation;
    if (!MatchIdPicture(upper, types_.GetPictures(type), explanation)) {
        ShellPrompter().Warn("The format of the " + types_.GetDescription(type) +
                             " you entered is invalid. " + explanation);
        return false;
    }
    // `value` changes only after the match, so a refused entry stays as the user typed it.
    value = std::move(upper);
    return true;
}

} // namespace corvix
