/*
 * Reads warnings.dat, a list of warning codes with the carriers each one is meant for, and answers
 * whether a warning applies to a given insurance key and type. Load fills entries_ with one code
 * and its carrier tokens per line, and Applies searches that list in file order. Load clears the
 * list first, so a second call replaces what the first one read.
 */
#include "claims/edits/warnings_data.h"

#include "claims/shell/file_utils.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"

namespace corvix {
namespace {

const char kFileName[] = "warnings.dat";
// Lines are read 498 characters at a time.
constexpr size_t kLineLimit = 499;

bool IsAlnumByte(char c) {
    return IsDigitByte(c) || IsAlphaByte(c);
}

// atoi: optional blanks and sign, then digits; 0 when none. Saturates
// instead of overflowing on a long run of digits.
int64_t ReadNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsWhiteSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && IsDigitByte(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > (int64_t{1} << 40)) break;
    }
    return negative ? -value : value;
}

void Warn(std::string_view text) {
    ShellPrompter().Warn(text);
}

} // namespace

bool CWarningsData::Load(std::string_view directory) {
    Clear();
    // Having no file is not an error: the list stays empty and Applies then answers false.
    if (GetFileLengthByParts("Warnings Data", directory, "", "warnings", ".dat") < 0) return true;
    platform::fs::TextFile file;
    if (!OpenFileChecked(file, "r", "Warnings Data", directory, "", "warnings", ".dat")) {
        Warn("Could not open file <" + std::string(kFileName) + "> in " + std::string(directory) +
             "!");
        return false;
    }
    bool ok = true;
    std::string line;
    while (file.Gets(line, kLineLimit)) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        // Tabs and line ends become blanks here, so the search for ' ' below also ends the code at
        // a tab.
        for (char& c : line)
            if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
        std::string_view text = TrimmedBlanks(line);
        while (!text.empty() && IsWhiteSpace(text.front()))
            text.remove_prefix(1);
        while (!text.empty() && IsWhiteSpace(text.back()))
            text.remove_suffix(1);
        if (IsBlank(text)) continue;

        Entry entry;
        const size_t blank = text.find(' ');
        entry.code = std::string(text.substr(0, blank));
        for (char& c : entry.code)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        std::string_view rest =
            blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
        size_t i = 0;
        while (i < rest.size()) {
            if (!IsAlnumByte(rest[i])) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < rest.size() && IsAlnumByte(rest[end]))
                ++end;
            const std::string_view token = rest.substr(i, end - i);
            i = end;
            // A carrier is either a single character, matched with the insurance type, or a
            // number, matched with the insurance key. The line "w12 A, 345" gives code W12 with
            // carriers A and 345.
            if (token.size() == 1 || IsDigitByte(token.front())) {
                entry.carriers.emplace_back(token);
            } else {
                Warn("An old-format or invalid-format carrier specification has been found in <" +
                     std::string(kFileName) + "> in " + std::string(directory) +
                     "! Please call Corvix to help you fix this file!");
                // Only the bad token is dropped. Reading goes on, and the entry and its other
                // carriers are kept, though Load will return false.
                ok = false;
            }
        }
        entries_.push_back(std::move(entry));
    }
    file.Close();
    return ok;
}

bool CWarningsData::Applies(std::string_view code, int32_t insuranceKey, char insuranceType) const {
    const bool numeric = !code.empty() && IsDigitByte(code.front());
    const int64_t number = numeric ? ReadNumber(code) : 0;
    // The first entry whose code matches decides, so a second line for the same code has no
    // effect. Codes that start with a digit are also compared by value, so 7 finds an entry 007.
    for (const Entry& entry : entries_) {
        const bool matches = entry.code == code || (numeric && ReadNumber(entry.code) == number);
        if (!matches) continue;
        // A line that lists no carriers holds for every carrier.
        if (entry.carriers.empty()) return true;
        for (const std::string& token : entry.carriers) {
            if (IsDigitByte(token.front()) && ReadNumber(token) == insuranceKey) return true;
            if (token.front() == insuranceType) return true;
        }
        return false;
    }
    return false;
}

} // namespace corvix
