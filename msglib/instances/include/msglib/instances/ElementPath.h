// The pieces of element paths and selections that every element class
// shares: splitting a path into its first step and the rest, the "(parent)"
// keyword, occurrence brackets, and the steps a path is built from.
//
// Element path: "/"-separated definition names, an occurrence or a message of
// a set as "[n]" (from 0): Body[2]/N1[0]/N102. Numerical path: a field's
// positions below its segment from 1, "."-separated, occurrences as "[n]":
// 4[1].1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace msglib::path {

struct Step {
    std::string name;
    std::string rest;
};

// Message, segment and group receivers: splits at the first '.', '/' or '['.
// The rest starts after the separator, except that a '[' stays with it.
// Without a separator the whole path is the name.
Step Split(std::string_view path);
// Composite receivers split at the first '.' or '/' only.
Step SplitComposite(std::string_view path);

// "(parent)", compared ignoring case.
bool IsParentKeyword(std::string_view name);
// For receivers that take the keyword only at the very start of a path
// (message sets, repeats, fields): true when the path starts with it; `rest`
// is what follows the keyword and the one character after it.
bool StartsWithParentKeyword(std::string_view path, std::string& rest);

struct Occurrence {
    int32_t index = 0;
    std::string rest;
};
// A lookup on a repeat or message set: "[digits]" (empty means 0), then the
// rest after the next '.' or '/'. BadParameter when the bracket is missing,
// not closed, or holds anything but digits, or the index is out of range.
Occurrence ParseOccurrence(std::string_view path);

struct OccurrenceSelection {
    bool all = false; // "[*]"
    int32_t index = 0;
    std::string rest;
};
// A selection on a repeat or message set: "[*]" or "[n]" (read as a
// decimal number as far as it goes), then the rest after the next '.' or
// '/'. BadParameter without a leading bracket or its closing one.
OccurrenceSelection ParseOccurrenceSelection(std::string_view selection);

// An unordered group has a single instance: a rest that starts with "[" loses
// the bracket and the character after the closing bracket.
std::string SkipUnorderedIndex(std::string_view rest);

// The selection step that names every present item.
inline bool IsStar(std::string_view name) {
    return name == "*";
}

// Path building steps.
void AppendName(std::string& path, std::string_view name); // "/" unless empty, then name
void AppendIndex(std::string& path, int32_t index);        // "[" index "]"
void AppendNumerical(std::string& path, int32_t index);    // "." unless empty, then index + 1

} // namespace msglib::path
