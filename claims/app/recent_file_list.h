// The recent-file list of the File menu: the last four documents opened or
// saved in the report viewer, newest first, kept in the application profile
// so the next start offers them again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvix {

class RecentFileList {
public:
    static constexpr size_t kSize = 4;
    static constexpr const char* kSection = "Recent File List";

    // Reads "File1" to "File4" of the profile's section; empty values and
    // repeats are skipped.
    void Load(const std::string& profilePath);
    // Rewrites the section with the list as it is now.
    void Save(const std::string& profilePath) const;

    // Puts the path first; an entry already listed moves up, and the oldest
    // falls off past four.
    void Add(std::string_view path);
    void Remove(size_t index);

    const std::vector<std::string>& Entries() const { return entries_; }

private:
    std::vector<std::string> entries_;
};

// The menu text of entry `index` (from 0): "&1 " and the name, the bare file
// name for a file of the program directory, else the path, shortened in the
// middle past 30 characters. Ampersands in the name are doubled so that they
// show as themselves.
std::string RecentFileMenuText(size_t index, std::string_view path, std::string_view programDir);

} // namespace corvix
