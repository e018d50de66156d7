/*
 * Reads and edits ini files as a list of lines, each stored with its own line end, so that joining
 * them again reproduces whatever was not changed. Parse builds the list, and Get, Section and Set
 * locate their lines through FindSection, which settles on the first header that matches. The free
 * functions keep nothing between calls: each loads the file into a fresh document, and WriteString
 * also saves it back to the path that Load resolved.
 */
#include "platform/profile/profile.h"
#include "platform/profile/user_profile.h"

#include <cstdlib>

#include "platform/text/text.h"

namespace platform::profile {
namespace {

// Blanks around section names, keys and values: spaces and tabs, and a line
// end a caller's line may still carry.
constexpr std::string_view kBlanks = " \t\r\n";

// The section name of a header line, or nullopt when the line is not one.
std::optional<std::string_view> HeaderName(std::string_view line) {
    // The result is a view into the given line and lasts only as long as that text. Anything after
    // the first ']' is ignored, so "[ main ] x" is the header "main", and "[]" is a header with an
    // empty name.
    std::string_view t = text::Trim(line, kBlanks);
    if (t.empty() || t.front() != '[') return std::nullopt;
    size_t close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return text::Trim(t.substr(1, close - 1), kBlanks);
}

// Splits "key = value" into its trimmed halves.
std::optional<std::pair<std::string_view, std::string_view>> KeyValue(std::string_view line) {
    // Only the first '=' splits, so "a=b=c" has the key "a" and the value "b=c".
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return std::make_pair(text::Trim(line.substr(0, eq), kBlanks),
                          text::Trim(line.substr(eq + 1), kBlanks));
}

std::string Unquote(std::string_view v) {
    // The length check keeps a value that is a single quote character from counting as both ends
    // of a pair. Only the outer pair goes: "'x'" inside double quotes keeps its single quotes.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return std::string(v.substr(1, v.size() - 2));
    return std::string(v);
}

} // namespace

fs::Status ProfileDocument::Load(std::string_view path) {
    path_ = fs::ResolveCase(path);
    std::string contents;
    fs::Status s = fs::ReadFile(path_, contents);
    // ENOENT goes on to Parse with empty text, which also clears lines from an earlier load. Other
    // errors return first and leave the old lines in place, though path_ is already the new one.
    if (!s && s.code != ENOENT) return s;
    Parse(s ? contents : std::string());
    return {};
}

// "a=1\r\nb" becomes the text "a=1" with the ending "\r\n", then "b" with an empty ending. A final
// line end does not add an empty line after it.
void ProfileDocument::Parse(std::string_view contents) {
    lines_.clear();
    size_t pos = 0;
    while (pos < contents.size()) {
        size_t nl = contents.find('\n', pos);
        Line line;
        if (nl == std::string_view::npos) {
            line.text = std::string(contents.substr(pos));
            pos = contents.size();
        } else {
            size_t end = nl;
            // The test against pos keeps end - 1 from wrapping below zero when the contents begin
            // with '\n'.
            if (end > pos && contents[end - 1] == '\r') --end;
            line.text = std::string(contents.substr(pos, end - pos));
            line.ending = std::string(contents.substr(end, nl + 1 - end));
            pos = nl + 1;
        }
        lines_.push_back(std::move(line));
    }
}

std::string ProfileDocument::Serialise() const {
    std::string out;
    for (const auto& l : lines_) {
        out += l.text;
        out += l.ending;
    }
    return out;
}

fs::Status ProfileDocument::Save(std::string_view path) const {
    return fs::WriteFileAtomically(path.empty() ? std::string_view(path_) : path, Serialise());
}

// For the lines "[a]", "x=1", "[b]", section "a" gives header 0, begin 1 and end 2. Lines above
// the first header belong to no range, and a later header of the same name is never reached. The
// indexes hold only until lines_ changes.
std::optional<ProfileDocument::Range> ProfileDocument::FindSection(std::string_view section) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        auto name = HeaderName(lines_[i].text);
        if (!name || !text::EqualsNoCase(*name, section)) continue;
        size_t end = i + 1;
        while (end < lines_.size() && !HeaderName(lines_[end].text))
            ++end;
        return Range{i, i + 1, end};
    }
    return std::nullopt;
}

std::optional<std::string> ProfileDocument::Get(std::string_view section,
                                                std::string_view key) const {
    auto range = FindSection(section);
    if (!range) return std::nullopt;
    for (size_t i = range->begin; i < range->end; ++i) {
        auto kv = KeyValue(lines_[i].text);
        // A key with nothing after its '=' returns an empty string, while nullopt means that the
        // key or section is absent.
        if (kv && text::EqualsNoCase(kv->first, key)) return Unquote(kv->second);
    }
    return std::nullopt;
}

std::optional<std::vector<std::pair<std::string, std::string>>>
ProfileDocument::Section(std::string_view section) const {
    auto range = FindSection(section);
    if (!range) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> out;
    for (size_t i = range->begin; i < range->end; ++i) {
        std::string_view t = text::Trim(lines_[i].text, kBlanks);
        if (t.empty()) continue;
        if (auto kv = KeyValue(t)) {
            out.emplace_back(std::string(kv->first), std::string(kv->second));
        } else {
            // A line without '=' is kept as a key with an empty value, so here it looks the same
            // as "key=".
            out.emplace_back(std::string(t), std::string());
        }
    }
    return out;
}

// Names keep the file's order and spelling, and a section that occurs twice is listed twice.
std::vector<std::string> ProfileDocument::SectionNames() const {
    std::vector<std::string> out;
    for (const auto& l : lines_)
        if (auto name = HeaderName(l.text)) out.emplace_back(*name);
    return out;
}

void ProfileDocument::Set(std::string_view section, std::optional<std::string_view> key,
                          std::optional<std::string_view> value) {
    auto range = FindSection(section);
    if (!key) {
        // The erased span covers the header and its body up to the next header; a second section
        // of the same name stays and becomes the one found.
        if (range) lines_.erase(lines_.begin() + range->header, lines_.begin() + range->end);
        return;
    }
    std::string newLine = std::string(*key) + "=" + std::string(value.value_or(""));
    if (range) {
        for (size_t i = range->begin; i < range->end; ++i) {
            auto kv = KeyValue(lines_[i].text);
            if (!kv || !text::EqualsNoCase(kv->first, *key)) continue;
            if (value) {
                // Only the text is replaced, so the line keeps its own ending, but the caller's
                // spelling of the key and plain "key=value" spacing take over: "Key = 1" becomes
                // "key=2".
                lines_[i].text = newLine;
            } else {
                lines_.erase(lines_.begin() + i);
            }
            return;
        }
        if (!value) return;
        // A new key goes after the section's last non-blank line.
        size_t at = range->end;
        // With "[a]", "x=1", a blank line and "[b]", at moves from 3 to 2, so the new key follows
        // "x=1" and the blank line still separates the sections. A body of blanks only stops at
        // begin, right below the header.
        while (at > range->begin && text::Trim(lines_[at - 1].text, kBlanks).empty())
            --at;
        // A last line without a line end would otherwise run together with the new key; this may
        // be the header itself.
        if (at > 0 && lines_[at - 1].ending.empty()) lines_[at - 1].ending = "\r\n";
        lines_.insert(lines_.begin() + at, Line{newLine, "\r\n"});
        return;
    }
    // Deleting a key from a section that does not exist must not create the section.
    if (!value) return;
    if (!lines_.empty() && lines_.back().ending.empty()) lines_.back().ending = "\r\n";
    lines_.push_back(Line{"[" + std::string(section) + "]", "\r\n"});
    lines_.push_back(Line{newLine, "\r\n"});
}

std::string GetString(std::string_view file, std::string_view section, std::string_view key,
                      std::string_view def, size_t bufferSize) {
    ProfileDocument doc;
    std::string value;
    if (doc.Load(file)) {
        if (auto v = doc.Get(section, key))
            value = std::move(*v);
        else
            value = std::string(def);
    } else {
        value = std::string(def);
    }
    // Zero has to be handled first, since bufferSize - 1 would wrap to the largest size_t and cut
    // nothing. With a size of 4, "hello" becomes "hel"; the default is cut the same way.
    if (bufferSize == 0) return std::string();
    if (value.size() > bufferSize - 1) value.resize(bufferSize - 1);
    return value;
}

int32_t GetInt(std::string_view file, std::string_view section, std::string_view key, int32_t def) {
    ProfileDocument doc;
    if (!doc.Load(file)) return def;
    auto v = doc.Get(section, key);
    if (!v) return def;
    // The default stands in only for a failed load or an absent key; a value that is present is
    // converted whatever it holds, after Get has removed its quotes.
    return text::AtoiPrefix(*v);
}

std::vector<std::pair<std::string, std::string>> GetSection(std::string_view file,
                                                            std::string_view section) {
    ProfileDocument doc;
    if (!doc.Load(file)) return {};
    return doc.Section(section).value_or(std::vector<std::pair<std::string, std::string>>{});
}

fs::Status WriteString(std::string_view file, std::string_view section,
                       std::optional<std::string_view> key, std::optional<std::string_view> value) {
    ProfileDocument doc;
    // Stopping here matters: saving after a failed read would replace the existing file with a
    // document holding just this change.
    if (fs::Status s = doc.Load(file); !s) return s;
    doc.Set(section, key, value);
    return doc.Save();
}

std::string UserProfilePath(std::string_view fileName) {
    return fs::UserConfigPath(fileName);
}

} // namespace platform::profile
