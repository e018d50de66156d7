/*
 * Checks values against small format descriptions, called pictures, and words the same pictures as
 * explanations. A picture is parsed into alternatives, each a row of literals and counted
 * character classes, and matched from the start of the value. Rule lists loaded from an option
 * file hold one picture per field and serve the PIN check, which needs its lists installed
 * beforehand and otherwise accepts everything. Id pictures come straight from the caller and
 * differ in two points: letters need a count, and the value may go on after the match with
 * something other than a letter or digit.
 */
#include "claims/shell/field_rules.h"

#include <algorithm>
#include <exception>

#include "claims/shell/option_file_reader.h"
#include "claims/shell/shell_process.h"
#include "claims/shell/text_helpers.h"
#include "platform/fs/fs.h"

namespace corvix {
namespace {

// ---- the picture language ---------------------------------------------------------

enum class CharClass { Digit, Alpha, Alnum, Any };

// Either a literal, using only `text`, or a run of `least` to `most` characters of one class.
// `range` records that two counts were written and matters for the wording only.
struct PictureItem {
    bool literal = false;
    std::string text; // a literal's characters
    CharClass cls = CharClass::Any;
    int least = 0;
    int most = 0;
    bool range = false;
};

// The items must match one after the other. `forbidden` turns the meaning round: a value matching
// such an alternative is refused.
struct Alternative {
    bool forbidden = false;
    std::vector<PictureItem> items;
};

CharClass ClassOf(char letter) {
    switch (letter) {
    case 'n':
        return CharClass::Digit;
    case 'a':
        return CharClass::Alpha;
    case 'c':
        return CharClass::Alnum;
    // Any other letter, capitals included, stands for any character.
    default:
        return CharClass::Any;
    }
}

bool InClass(CharClass cls, char c) {
    switch (cls) {
    case CharClass::Digit:
        return IsDigitByte(c);
    case CharClass::Alpha:
        return IsAlphaByte(c);
    case CharClass::Alnum:
        return IsDigitByte(c) || IsAlphaByte(c);
    case CharClass::Any:
        return true;
    }
    return false;
}

// Reads one or two digits at `i`.
int ReadCount(std::string_view s, size_t& i) {
    // Stopping after two digits keeps a count at 99 or less. Callers start it on a digit, so it
    // moves `i` at least once.
    int n = 0;
    for (int k = 0; k < 2 && i < s.size() && IsDigitByte(s[i]); ++k, ++i)
        n = n * 10 + (s[i] - '0');
    return n;
}

// Splits a picture into its alternatives. A "," inside a literal belongs to
// the literal. `bareLetters` makes a class letter without a count one
// character of its class (rule lists); otherwise such letters are skipped.
std::vector<Alternative> ParsePicture(std::string_view s, bool bareLetters) {
    std::vector<Alternative> alternatives;
    size_t i = 0;
    // Reaching the end still runs the body once, so a trailing "," adds an empty alternative, and
    // an empty picture passes through here before it is cleared below.
    while (i <= s.size()) {
        Alternative alt;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        // The word is recognised only at the start of an alternative, so each forbidden one needs
        // its own. It also wins over reading these as bare class letters.
        if (s.substr(i, 3) == "inv") {
            alt.forbidden = true;
            i += 3;
        }
        while (i < s.size() && s[i] != ',') {
            char c = s[i];
            if (c == '\'') {
                size_t close = s.find('\'', i + 1);
                // A literal without its closing quote runs to the end of the picture, commas
                // included.
                size_t stop = s.size();
                if (close != std::string_view::npos) stop = close;
                PictureItem item;
                item.literal = true;
                item.text = std::string(s.substr(i + 1, stop - i - 1));
                alt.items.push_back(std::move(item));
                i = close == std::string_view::npos ? s.size() : close + 1;
            } else if (IsDigitByte(c)) {
                PictureItem item;
                item.least = ReadCount(s, i);
                item.most = item.least;
                // The dash makes a range only with a digit right behind it: "2-4a" is two to four
                // letters.
                if (i + 1 < s.size() && s[i] == '-' && IsDigitByte(s[i + 1])) {
                    ++i;
                    item.most = ReadCount(s, i);
                    item.range = true;
                }
                // A count without a class letter says nothing and is skipped.
                if (i < s.size() && IsAlphaByte(s[i])) {
                    item.cls = ClassOf(s[i]);
                    ++i;
                    alt.items.push_back(std::move(item));
                }
            } else if (bareLetters && IsAlphaByte(c)) {
                PictureItem item;
                item.cls = ClassOf(c);
                // Each bare letter is an item of its own, so "nnn" is three items of one digit
                // each.
                item.least = item.most = 1;
                alt.items.push_back(std::move(item));
                ++i;
            } else {
                ++i; // "+" and anything else outside a literal
            }
        }
        alternatives.push_back(std::move(alt));
        if (i >= s.size()) break;
        ++i; // the ","
    }
    // An empty picture has no alternative at all.
    if (alternatives.size() == 1 && !alternatives[0].forbidden && alternatives[0].items.empty() &&
        s.find_first_not_of(" \t") == std::string_view::npos) {
        // With no alternatives left, an empty picture accepts any value. Kept as an allowed
        // alternative without items, it would refuse nearly everything.
        alternatives.clear();
    }
    return alternatives;
}

// Matches the items from the start of the value; `end` is where the matched
// part ends. False at the first item that does not match.
bool MatchItems(const std::vector<PictureItem>& items, std::string_view value, size_t& end) {
    // Each item takes as many characters as it can and never gives any back: "1-3n2n" fails on
    // "1234", as the first item takes three digits and leaves one.
    size_t pos = 0;
    for (const PictureItem& item : items) {
        if (item.literal) {
            // `pos` never passes the end of the value, so substr can't throw. A value that is too
            // short yields a shorter piece, which differs from the literal.
            if (value.substr(pos, item.text.size()) != item.text) return false;
            pos += item.text.size();
            continue;
        }
        // A range written backwards, such as "5-3n", asks for exactly five.
        const int most = std::max(item.least, item.most);
        int taken = 0;
        while (taken < most && pos < value.size() && InClass(item.cls, value[pos])) {
            ++pos;
            ++taken;
        }
        if (taken < item.least) return false;
    }
    end = pos;
    return true;
}

// Bytes above 0x7e fail whether char is signed or not, since as negative numbers they fall below
// 0x20.
bool IsPrintableByte(char c) {
    return c >= 0x20 && c <= 0x7e;
}

// Whether the value is accepted: no forbidden alternative matches, and an
// allowed one matches or there is none.
bool Accepts(const std::vector<Alternative>& alternatives, std::string_view value, bool ruleList) {
    // Tracks whether there is an allowed alternative at all: a picture with only "inv 9n" refuses
    // nine digits and accepts "12345".
    bool anyAllowed = false;
    bool allowedMatched = false;
    for (const Alternative& alt : alternatives) {
        if (!alt.forbidden) anyAllowed = true;
        size_t end = 0;
        if (!MatchItems(alt.items, value, end)) continue;
        // A match that stops early may still count. In a rule list no printable character, blanks
        // included, may follow; otherwise only a letter or digit spoils it, so "3n" fits "123-4"
        // but not "1234".
        if (end < value.size()) {
            char next = value[end];
            if (ruleList ? IsPrintableByte(next) : (IsDigitByte(next) || IsAlphaByte(next)))
                continue;
        }
        // Refuses at once, even after an allowed match, so the order of alternatives doesn't
        // matter: "3n, inv '000'" refuses "000".
        if (alt.forbidden) return false;
        allowedMatched = true;
    }
    return allowedMatched || !anyAllowed;
}

// The words begin with a blank because they are put right behind a count.
const char* ClassWords(CharClass cls) {
    switch (cls) {
    case CharClass::Digit:
        return " numeric digits";
    case CharClass::Alpha:
        return " alphabetic characters";
    case CharClass::Alnum:
        return " alphanumeric characters";
    case CharClass::Any:
        return " characters";
    }
    return "";
}

// "2-4a" reads "2 to 4 alphabetic characters", and "3n" reads "3 numeric digits".
std::string CountText(const PictureItem& item) {
    std::string out = std::to_string(item.least);
    if (item.range) out += " to " + std::to_string(item.most);
    out += ClassWords(item.cls);
    return out;
}

// The PIN rule lists the run has installed; null for none.
struct PinRuleLists {
    // Plain pointers that own nothing: whoever installs a list must keep it alive until another is
    // installed.
    const CFieldRuleList* provider = nullptr;
    const CFieldRuleList* rendering = nullptr;
};

PinRuleLists& InstalledPinRules() {
    // Asked for on every claim: the part is found once, as it stays where
    // it was made for the life of the process (a reset renews it in place).
    static PinRuleLists& rules = TheShellProcess().Part<PinRuleLists>();
    return rules;
}

} // namespace

// ---- rule items and lists ------------------------------------------------------------

CFieldRuleItem::CFieldRuleItem(std::string name, std::string rule)
    : name_(std::move(name)), rule_(std::move(rule)), number_(-1) {
    // A name such as "@%12" carries the field number 12; other names keep -1, which FindRule never
    // matches as a number.
    if (name_.size() > 2 && name_.compare(0, 2, "@%") == 0 && IsDigitByte(name_[2])) {
        int n = 0;
        // The limit is tested before each digit is added, so the number stops at nine digits and
        // can't overflow an int.
        for (size_t i = 2; i < name_.size() && IsDigitByte(name_[i]) && n < 100000000; ++i)
            n = n * 10 + (name_[i] - '0');
        number_ = n;
    }
}

CFieldRuleList::CFieldRuleList(std::string fileName, std::string description)
    : description_(std::move(description)), fileName_(std::move(fileName)) {}

// On false the reason is in `errorText_`. A missing file leaves the rules loaded earlier in place,
// but once reading starts they are gone, and a failure midway keeps the lines read up to then.
bool CFieldRuleList::Load(std::string_view directory, bool zipped) {
    path_ = platform::fs::JoinPath(directory, fileName_);
    if (!platform::fs::Exists(path_)) {
        errorText_ = "Cannot find " + description_ + " file <" + path_ + ">.";
        return false;
    }
    items_.clear();
    try {
        COptionFileReader reader(std::string(directory), fileName_, description_, zipped);
        if (!reader.Open()) {
            errorText_ = reader.GetErrorText();
            return false;
        }
        for (;;) {
            std::string line = reader.ReadLine();
            if (line == kOptionFileEnd) break;
            if (line.empty()) continue;
            // The name ends at the first blank; a tab does not separate.
            size_t blank = line.find(' ');
            if (blank == std::string::npos) {
                errorText_ =
                    "Invalid line <" + line + "> in " + description_ + " file <" + path_ + ">.";
                reader.Close();
                return false;
            }
            std::string rule = line.substr(blank + 1);
            // Pluses go from the whole rule, quoted literals included, so a literal in a rule list
            // can't contain one.
            rule.erase(std::remove(rule.begin(), rule.end(), '+'), rule.end());
            size_t first = rule.find_first_not_of(" \t\r\n\v\f");
            size_t last = rule.find_last_not_of(" \t\r\n\v\f");
            rule =
                first == std::string::npos ? std::string() : rule.substr(first, last - first + 1);
            items_.push_back(
                std::make_unique<CFieldRuleItem>(line.substr(0, blank), std::move(rule)));
        }
        reader.Close();
    } catch (const std::exception& e) {
        errorText_ =
            "Problem reading " + description_ + " file '" + path_ + "' Error: " + e.what() + "\n";
        return false;
    }
    return true;
}

// The number is tried over the whole list before the name, so a numbered rule wins over a named
// one further up. Among duplicates the first in the file counts. The list keeps ownership of the
// result, and a new Load makes it invalid.
const CFieldRuleItem* CFieldRuleList::FindRule(std::string_view fieldName, int number) const {
    for (const auto& item : items_)
        if (item->Number() != -1 && item->Number() == number) return item.get();
    if (fieldName.empty()) return nullptr;
    for (const auto& item : items_)
        if (item->GetName() == fieldName) return item.get();
    return nullptr;
}

// A field without a rule accepts every value. The picture is parsed anew on each call.
bool CFieldRuleList::CheckValue(std::string_view value, std::string_view fieldName,
                                int number) const {
    const CFieldRuleItem* item = FindRule(fieldName, number);
    if (!item) return true;
    return Accepts(ParsePicture(item->Rule(), true), value, true);
}

// Empty when the field has no rule. "3n'-'2a" gives "it must be 3 numeric digits followed by '-'
// followed by 2 alphabetic characters".
std::string CFieldRuleList::GetRuleText(std::string_view fieldName, int number) const {
    const CFieldRuleItem* item = FindRule(fieldName, number);
    if (!item) return std::string();
    std::string out;
    for (const Alternative& alt : ParsePicture(item->Rule(), true)) {
        if (alt.forbidden)
            out += out.empty() ? "it must not be " : ", and can not be ";
        else
            out += out.empty() ? "it must be " : ", or be ";
        bool first = true;
        for (const PictureItem& it : alt.items) {
            if (!first) out += " followed by ";
            first = false;
            out += it.literal ? "'" + it.text + "'" : CountText(it);
        }
    }
    return out;
}

// Replaces both lists together; null for either switches its check off.
void SetPinRuleLists(const CFieldRuleList* providerRules, const CFieldRuleList* renderingRules) {
    InstalledPinRules() = {providerRules, renderingRules};
}

// Returns 1 for an acceptable value and 0 for a refused one. `message` is written only on 0, so on
// 1 it still holds whatever the caller had in it. Blank values pass without looking at the rules.
int CheckProviderPinFormat(int number, std::string_view fieldName, std::string_view value,
                           int providerKind, std::string& message) {
    if (IsBlank(value)) return 1;
    const bool rendering = providerKind == 24 || providerKind == 82 || providerKind == 83;
    const CFieldRuleList* list =
        rendering ? InstalledPinRules().rendering : InstalledPinRules().provider;
    if (!list) return 1;
    if (list->CheckValue(value, fieldName, number)) return 1;
    message = list->GetRuleText(fieldName, number);
    return 0;
}

// ---- id pictures ----------------------------------------------------------------------

int MatchIdPicture(std::string_view value, std::string_view picture, std::string& explanation) {
    // Returns 1 for accepted and 0 for refused. The explanation is built along the way, so it is
    // filled for an accepted value too.
    explanation.clear();
    // The length 2 is given because the set begins with a NUL, which would otherwise end it. The
    // picture counts only up to the first NUL or line end.
    size_t stop = picture.find_first_of(std::string_view("\0\n", 2));
    if (stop != std::string_view::npos) picture = picture.substr(0, stop);

    bool anyAllowed = false;
    bool allowedMatched = false;
    for (const Alternative& alt : ParsePicture(picture, false)) {
        if (alt.forbidden) {
            explanation += explanation.empty() ? "It must not be " : ", and must not be ";
        } else {
            anyAllowed = true;
            explanation += explanation.empty() ? "It must be " : ", or must be ";
        }
        bool first = true;
        for (const PictureItem& item : alt.items) {
            if (!first) explanation += " followed by ";
            first = false;
            if (item.literal)
                explanation += "'" + item.text + "' ";
            else
                explanation += CountText(item);
        }
        size_t end = 0;
        // The same test as Accepts makes for pictures outside rule lists, repeated here because
        // the wording grows in the same loop.
        bool matched =
            MatchItems(alt.items, value, end) &&
            (end >= value.size() || !(IsDigitByte(value[end]) || IsAlphaByte(value[end])));
        if (!matched) continue;
        // Leaves at once, so the explanation ends with the forbidden alternative that matched and
        // says nothing of later ones.
        if (alt.forbidden) return 0;
        allowedMatched = true;
    }
    // With only forbidden alternatives, or none at all, a value that matched nothing is accepted.
    return allowedMatched || !anyAllowed ? 1 : 0;
}

} // namespace corvix
