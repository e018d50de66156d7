// The Windows profile-file functions over ini-style files, with their
// semantics (the programs sharing a settings file rely on them): section and
// key names ignore case, the first occurrence wins, blanks around keys and
// values are trimmed, one pair of matching surrounding quotes is removed from a
// value, and a write changes only the line of its own key, keeping every other
// line byte for byte. New lines end in CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fs/fs.h"

namespace platform::profile {

// One ini file held in memory, for callers that read or change many keys.
class ProfileDocument {
public:
    // A missing file loads as an empty document.
    fs::Status Load(std::string_view path);
    void Parse(std::string_view contents);
    // Writes the document back to `path` (or to the path it was loaded from).
    fs::Status Save(std::string_view path = {}) const;
    std::string Serialise() const;

    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    // The section's lines as callers expect them: "key=value" pairs
    // with the key and value trimmed and quotes kept, in file order.
    std::optional<std::vector<std::pair<std::string, std::string>>>
    Section(std::string_view section) const;
    std::vector<std::string> SectionNames() const;

    // A null value deletes the key; a null key deletes the whole section.
    void Set(std::string_view section, std::optional<std::string_view> key,
             std::optional<std::string_view> value);

private:
    struct Line {
        std::string text;   // without its line end
        std::string ending; // "\r\n", "\n" or "" on a last line without one
    };
    // [begin, end) of a section's body lines, and the header's index.
    struct Range {
        size_t header, begin, end;
    };
    std::optional<Range> FindSection(std::string_view section) const;

    std::vector<Line> lines_;
    std::string path_;
};

// GetPrivateProfileString: the value, or `def` when the key is missing. The
// result is cut to bufferSize - 1 characters, as the caller's buffer was.
std::string GetString(std::string_view file, std::string_view section, std::string_view key,
                      std::string_view def, size_t bufferSize = SIZE_MAX);
// GetPrivateProfileInt: the value's leading number, or `def` when missing.
int32_t GetInt(std::string_view file, std::string_view section, std::string_view key, int32_t def);
// GetPrivateProfileSection: the section's pairs, empty when it is missing.
std::vector<std::pair<std::string, std::string>> GetSection(std::string_view file,
                                                            std::string_view section);
// WritePrivateProfileString. A null value deletes the key, a null key the
// section. The file is created when missing.
fs::Status WriteString(std::string_view file, std::string_view section,
                       std::optional<std::string_view> key, std::optional<std::string_view> value);

} // namespace platform::profile
