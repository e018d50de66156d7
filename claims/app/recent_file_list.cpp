/*
 * Keeps a short list of recent paths in memory, moves it to and from numbered profile keys, and
 * builds the menu text for an entry. Load replaces the whole list and Save writes every slot, so
 * changes made by Add and Remove reach the profile only with the next Save.
 */
#include "recent_file_list.h"

#include <algorithm>

#include "platform/profile/profile.h"

namespace corvix {
namespace {

std::string KeyOf(size_t index) {
    return "File" + std::to_string(index + 1);
}

constexpr size_t kLongestShownPath = 30;

// "/home/x/a/b/c/report.i01" past the limit becomes "/home/.../report.i01":
// the first folder and the file name stay, the middle goes.
std::string Shortened(std::string_view path) {
    if (path.size() <= kLongestShownPath) return std::string(path);
    const size_t lastSlash = path.find_last_of('/');
    if (lastSlash == std::string_view::npos) return std::string(path);
    const std::string_view name = path.substr(lastSlash + 1);
    // The search skips a leading slash, so "/srv/claims/archive/2024/march/report.i01" (41
    // characters) keeps "/srv/" and becomes "/srv/.../report.i01".
    const size_t firstEnd = path.find('/', path.front() == '/' ? 1 : 0);
    if (firstEnd == std::string_view::npos || firstEnd >= lastSlash) return std::string(path);
    const std::string head(path.substr(0, firstEnd + 1));
    const std::string shortened = head + ".../" + std::string(name);
    // The dots can cost more than they save: "/a/b/" before a long name would grow by two
    // characters, so the path then stays whole.
    return shortened.size() < path.size() ? shortened : std::string(path);
}

} // namespace

void RecentFileList::Load(const std::string& profilePath) {
    entries_.clear();
    if (profilePath.empty()) return;
    for (size_t i = 0; i < kSize; ++i) {
        const std::string path = platform::profile::GetString(profilePath, kSection, KeyOf(i), "");
        // Skipped slots close up: with File1 empty, the path in File2 becomes entry 0.
        if (path.empty() || std::find(entries_.begin(), entries_.end(), path) != entries_.end())
            continue;
        entries_.push_back(path);
    }
}

void RecentFileList::Save(const std::string& profilePath) const {
    if (profilePath.empty()) return;
    for (size_t i = 0; i < kSize; ++i) {
        // Slots past the list's end are written too, without a value, because an old path left in
        // File3 would come back with the next Load.
        if (i < entries_.size())
            platform::profile::WriteString(profilePath, kSection, KeyOf(i), entries_[i]);
        else
            platform::profile::WriteString(profilePath, kSection, KeyOf(i), std::nullopt);
    }
}

void RecentFileList::Add(std::string_view path) {
    if (path.empty()) return;
    auto found = std::find(entries_.begin(), entries_.end(), path);
    if (found != entries_.end()) entries_.erase(found);
    entries_.insert(entries_.begin(), std::string(path));
    if (entries_.size() > kSize) entries_.resize(kSize);
}

void RecentFileList::Remove(size_t index) {
    if (index < entries_.size()) entries_.erase(entries_.begin() + static_cast<long>(index));
}

std::string RecentFileMenuText(size_t index, std::string_view path, std::string_view programDir) {
    std::string dir(programDir);
    if (!dir.empty() && dir.back() != '/') dir += '/';
    std::string name;
    // With "/opt/claims" as program directory, "/opt/claims/a.i01" shows as "a.i01", while
    // "/opt/claims/sub/a.i01" keeps its path.
    if (!dir.empty() && path.size() > dir.size() && path.substr(0, dir.size()) == dir &&
        path.find('/', dir.size()) == std::string_view::npos)
        name = path.substr(dir.size());
    else
        name = Shortened(path);
    std::string text = "&" + std::to_string(index + 1) + " ";
    for (char c : name) {
        if (c == '&') text += '&';
        text += c;
    }
    return text;
}

} // namespace corvix
