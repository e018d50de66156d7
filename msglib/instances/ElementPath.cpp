/*
 * Cuts element paths into a first step and a rest, reads bracketed occurrences, and builds paths
 * by appending to a string. Split leaves the '[' at the head of the rest because the occurrence
 * parsers insist on finding it there; they in turn return what follows the next separator.
 */
#include "msglib/instances/ElementPath.h"

#include "msglib/text/CharString.h"
#include "msglib/text/Exceptions.h"

#include "platform/text/text.h"

namespace msglib::path {

namespace {

// With keepBracket, "a[2].b" splits into "a" and "[2].b"; SplitComposite does not stop at brackets
// and gets "a[2]" and "b".
Step SplitAt(std::string_view path, std::string_view separators, bool keepBracket) {
    const size_t at = path.find_first_of(separators);
    if (at == std::string_view::npos) return {std::string(path), {}};
    const size_t restFrom = (keepBracket && path[at] == '[') ? at : at + 1;
    return {std::string(path.substr(0, at)), std::string(path.substr(restFrom))};
}

// The rest after the closing bracket: everything after the next '.' or '/'.
std::string RestAfterBracket(std::string_view path, size_t close) {
    const size_t next = path.find_first_of("./", close + 1);
    return next == std::string_view::npos ? std::string() : std::string(path.substr(next + 1));
}

} // namespace

Step Split(std::string_view path) {
    return SplitAt(path, "./[", true);
}

Step SplitComposite(std::string_view path) {
    return SplitAt(path, "./", false);
}

bool IsParentKeyword(std::string_view name) {
    return platform::text::EqualsNoCase(name, ParentKeyword().View());
}

bool StartsWithParentKeyword(std::string_view path, std::string& rest) {
    const std::string_view keyword = ParentKeyword().View();
    if (path.size() < keyword.size() || !IsParentKeyword(path.substr(0, keyword.size())))
        return false;
    // One character after the keyword is dropped as the separator. The caller's rest is changed
    // only on a match.
    rest = path.size() > keyword.size() + 1 ? std::string(path.substr(keyword.size() + 1))
                                            : std::string();
    return true;
}

Occurrence ParseOccurrence(std::string_view path) {
    if (path.empty() || path[0] != '[') throw BadParameter();
    const size_t close = path.find(']');
    if (close == std::string_view::npos) throw BadParameter();
    int64_t index = 0;
    for (char c : path.substr(1, close - 1)) {
        if (c < '0' || c > '9') throw BadParameter();
        index = index * 10 + (c - '0');
        // Testing after each digit keeps the 64-bit index from overflowing however long the number
        // is; "[2147483648]" throws. Empty brackets give 0.
        if (index > INT32_MAX) throw BadParameter();
    }
    return {int32_t(index), RestAfterBracket(path, close)};
}

// Unlike ParseOccurrence, this accepts "*" for all occurrences and makes no digit check of its
// own.
OccurrenceSelection ParseOccurrenceSelection(std::string_view selection) {
    if (selection.empty() || selection[0] != '[') throw BadParameter();
    const size_t close = selection.find(']');
    if (close == std::string_view::npos) throw BadParameter();
    const std::string_view inside = selection.substr(1, close - 1);
    OccurrenceSelection result;
    if (inside == "*")
        result.all = true;
    else
        result.index = platform::text::AtoiPrefix(inside);
    result.rest = RestAfterBracket(selection, close);
    return result;
}

std::string SkipUnorderedIndex(std::string_view rest) {
    if (rest.empty() || rest[0] != '[') return std::string(rest);
    const size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::string(rest);
    // Skips the bracket and one character after it, so "[3].b" gives "b"; the size test keeps
    // substr from throwing when the text ends at the bracket.
    return close + 2 <= rest.size() ? std::string(rest.substr(close + 2)) : std::string();
}

void AppendName(std::string& path, std::string_view name) {
    if (!path.empty()) path += '/';
    path += name;
}

void AppendIndex(std::string& path, int32_t index) {
    path += '[';
    path += platform::text::FormatInt(index);
    path += ']';
}

// Writes positions counted from one: index 2 added to "a" gives "a.3", where AppendIndex gives
// "a[2]". Widening before the addition keeps the largest index from overflowing.
void AppendNumerical(std::string& path, int32_t index) {
    if (!path.empty()) path += '.';
    path += platform::text::FormatInt(int64_t(index) + 1);
}

} // namespace msglib::path
