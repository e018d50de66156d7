// Settings files as the profile document reads them. The input is an edit
// and a file: its first byte picks the edit (set a key, delete a key, delete
// a section), then three lines give the section, the key and the value, and
// the rest is the file. Checks: parsing and writing out gives the file's own
// bytes; the edit, written out and parsed again, reads back as made (a name
// or value the format cannot hold is left alone), and every other key of
// every section reads as before.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/profile/profile.h"
#include "platform/text/text.h"
#include "testsupport/common/fuzz_check.h"

namespace {

using testsupport::common::FuzzCheck;

using platform::profile::ProfileDocument;

bool Blank(char c) {
    return c == ' ' || c == '\t';
}

// What a line of the format can carry as a name or value: no line break, no
// blank at either end.
bool Holdable(std::string_view s) {
    return !s.empty() && s.find_first_of("\r\n") == std::string_view::npos && !Blank(s.front()) &&
           !Blank(s.back());
}

bool HoldableSection(std::string_view s) {
    return Holdable(s) && s.find(']') == std::string_view::npos;
}

bool HoldableKey(std::string_view s) {
    return Holdable(s) && s.find('=') == std::string_view::npos && s.front() != '[';
}

bool HoldableValue(std::string_view s) {
    if (s.empty()) return true;
    if (!Holdable(s)) return false;
    // One pair of surrounding quotes is taken off when read.
    return !(s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front());
}

std::string Lower(std::string_view s) {
    return platform::text::LowerAscii(s);
}

// Every (section, key) a reader sees, with its value: the first section of a
// name and the first key of a name in it win.
std::map<std::pair<std::string, std::string>, std::optional<std::string>>
Keys(const ProfileDocument& doc) {
    std::map<std::pair<std::string, std::string>, std::optional<std::string>> out;
    for (const std::string& section : doc.SectionNames()) {
        auto pairs = doc.Section(section);
        if (!pairs) continue;
        for (const auto& [key, value] : *pairs)
            out.emplace(std::make_pair(Lower(section), Lower(key)), doc.Get(section, key));
    }
    return out;
}

bool Take(std::string_view& in, std::string_view& field) {
    size_t nl = in.find('\n');
    if (nl == std::string_view::npos) return false;
    field = in.substr(0, nl);
    in.remove_prefix(nl + 1);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16384) return 0;
    std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
    const int edit = data[0] % 3;
    std::string_view section, key, value;
    bool haveEdit = Take(in, section) && Take(in, key) && Take(in, value);
    if (!haveEdit) in = std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1);

    ProfileDocument doc;
    doc.Parse(in);
    FuzzCheck(doc.Serialise() == in);
    if (!haveEdit || !HoldableSection(section)) return 0;
    if (edit != 2 && !HoldableKey(key)) return 0;
    if (edit == 0 && !HoldableValue(value)) return 0;

    const auto before = Keys(doc);
    // A second section of the same name, or a second key of the name in it,
    // shows once the first goes: deletes are checked where names are single.
    size_t sections = 0;
    for (const std::string& s : doc.SectionNames())
        sections += platform::text::EqualsNoCase(s, section) ? 1 : 0;
    size_t keys = 0;
    if (auto pairs = doc.Section(section))
        for (const auto& kv : *pairs)
            keys += platform::text::EqualsNoCase(kv.first, key) ? 1 : 0;

    if (edit == 0)
        doc.Set(section, key, value);
    else if (edit == 1)
        doc.Set(section, key, std::nullopt);
    else
        doc.Set(section, std::nullopt, std::nullopt);

    ProfileDocument again;
    again.Parse(doc.Serialise());
    FuzzCheck(again.Serialise() == doc.Serialise());
    if (edit == 0) FuzzCheck(again.Get(section, key) == std::string(value));
    if (edit == 1 && keys <= 1 && sections == 1) FuzzCheck(!again.Get(section, key));
    if (edit == 2 && sections == 1) FuzzCheck(!again.Section(section));
    const std::string s = Lower(section), k = Lower(key);
    for (const auto& [name, old] : before) {
        if (name.first == s && (edit == 2 || name.second == k)) continue;
        if (edit != 0 && name.first == s && sections > 1) continue;
        FuzzCheck(again.Get(name.first, name.second) == old);
    }
    return 0;
}
