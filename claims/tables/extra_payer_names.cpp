#include "claims/tables/extra_payer_names.h"

#include <algorithm>

#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "claims/tables/payor_data.h"
#include "platform/fs/fs.h"
#include "platform/fs/textfile.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

// Lines are read into a 499-byte buffer.
constexpr size_t kLineLimit = 498;
constexpr size_t kMinPayerId = 4;
constexpr size_t kMaxPayerId = 8;

} // namespace

bool CExtraPayerNamesItem::Parse(std::string_view line) {
    line = platform::text::Trim(line, kWhiteSpace);
    const size_t bar = line.find('|');
    if (bar == std::string_view::npos || bar + 1 >= line.size()) return false;
    std::string name(platform::text::Trim(line.substr(0, bar), kWhiteSpace));
    StripCharacters(name, kPayerNameFilter);
    if (name.empty()) return false;
    const std::string_view payerId = platform::text::Trim(line.substr(bar + 1), kWhiteSpace);
    if (payerId.size() < kMinPayerId || payerId.size() > kMaxPayerId) return false;
    // A second bar would be read back as part of the payer id.
    if (payerId.find('|') != std::string_view::npos) return false;
    name_ = std::move(name);
    payerId_ = payerId;
    return true;
}

void CExtraPayerNamesItem::Format(std::string& out) const {
    out = name_;
    out += '|';
    out += payerId_;
}

std::string CExtraPayerNamesList::FilePath(std::string_view directory) {
    std::string path(directory);
    if (!path.empty() && !EndsWithSeparator(path)) path += '/';
    path += kFileName;
    return path;
}

bool CExtraPayerNamesList::Load(std::string_view directory) {
    items_.clear();
    errorText_.clear();
    const std::string path = FilePath(directory);
    platform::fs::TextFile file;
    if (!file.Open(path, "rt")) return true;

    std::string line;
    bool whole = true;
    while (file.Gets(line, kLineLimit)) {
        // A line that does not fit the buffer is not taken apart: its rest
        // would read as a line of its own.
        bool cut = false;
        if (line.size() == kLineLimit - 1 && line.back() != '\n') {
            for (int c = file.GetChar(); c != -1 && c != '\n'; c = file.GetChar())
                cut = true;
        }
        auto item = std::make_unique<CExtraPayerNamesItem>();
        if (cut || !item->Parse(line)) {
            // An invalid line is left out and the lines after it are still
            // read: stopping would lose every name after it, and the page
            // would save the loss.
            if (whole)
                errorText_ = "Invalid line in doctor information list <" + path +
                             ">: invalid line is <" + line + ">.";
            whole = false;
            continue;
        }
        items_.push_back(std::move(item));
    }
    return whole;
}

bool CExtraPayerNamesList::Save(std::string_view directory) {
    const std::string path = FilePath(directory);
    std::string contents;
    std::string line;
    for (const auto& item : items_) {
        item->Format(line);
        contents += line;
        contents += "\r\n";
    }
    if (!platform::fs::WriteFileAtomically(path, contents)) {
        errorText_ = "Cannot open doctor information list file <" + path + "> for writting.";
        return false;
    }
    return true;
}

CExtraPayerNamesItem* CExtraPayerNamesList::GetAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= items_.size()) return nullptr;
    return items_[static_cast<size_t>(index)].get();
}

void CExtraPayerNamesList::Add(std::unique_ptr<CExtraPayerNamesItem> item) {
    if (item) items_.push_back(std::move(item));
}

CExtraPayerNamesItem* CExtraPayerNamesList::FindByName(std::string_view name) const {
    for (const auto& item : items_)
        if (platform::text::EqualsNoCase(item->GetName(), name)) return item.get();
    return nullptr;
}

void CExtraPayerNamesList::RemoveByName(std::string_view name) {
    std::erase_if(items_, [name](const auto& item) { return item->GetName() == name; });
}

} // namespace corvix
