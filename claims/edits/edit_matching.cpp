#include "edit_matching.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <functional>
#include <span>
#include <string>

#include "claims/record/ub92_field_catalogue.h"
#include "claims/shell/text_helpers.h"

namespace corvix {
namespace {

bool IsAllDigitsOrPoint(std::string_view text) {
    for (char c : text)
        if (!IsDigitByte(c) && c != '.') return false;
    return true;
}

// The decimal value of a text of digits and points (the standard
// conversion: it stops at the second point).
double DecimalValue(std::string_view text) {
    // strtod reads a C string: a text that fits is ended on the stack.
    char buf[64];
    if (text.size() < sizeof buf) {
        text.copy(buf, text.size());
        buf[text.size()] = '\0';
        return std::strtod(buf, nullptr);
    }
    const std::string copy(text);
    return std::strtod(copy.c_str(), nullptr);
}

// The text's character at a position, or NUL past its end.
int SignedAt(std::string_view text, size_t i) {
    return i < text.size() ? static_cast<signed char>(text[i]) : 0;
}

// Walks a range list with the four flags that last for the whole walk.
struct RangeFlags {
    bool lowDigits = true;
    bool lowDecimal = true;

    // A flag once false stays false: its texts are not looked at again.
    void See(const TermArgument& range) {
        if (!range.low.empty()) {
            if (lowDigits && !IsAllDigits(range.low)) lowDigits = false;
            if (lowDecimal && !IsAllDigitsOrPoint(range.low)) lowDecimal = false;
        }
        if (lowDigits && !IsAllDigits(range.high)) lowDigits = false;
        if (lowDecimal && !IsAllDigitsOrPoint(range.high)) lowDecimal = false;
    }
};

// An ICD-9 code with its point, split into its letter and the rest.
struct Icd9Code {
    int letter = INT_MIN; // no letter sorts before every letter
    std::string number;
};

// Splits off a leading non-digit as the letter.
Icd9Code SplitLetter(std::string_view text) {
    Icd9Code out;
    if (!text.empty() && !IsDigitByte(text.front())) {
        out.letter = static_cast<signed char>(text.front());
        text.remove_prefix(1);
    }
    out.number = std::string(text);
    return out;
}

struct PayerGroupMember {
    std::string_view member;
    size_t slotsPerLine; // the grid of secondary ids holds four a line
};

// The fields of boxes 50 to 55 and 58 to 66, by payer line.
constexpr std::array<PayerGroupMember, 38> kPayerGroup = {{
    {"payer_name", 1},
    {"provider_no", 1},
    {"provider_no_qualifier", 1},
    {"provider_tax_id", 1},
    {"provider_tax_id_qualifier", 1},
    {"provider_hn_id", 1},
    {"provider_secondary_id", 4},
    {"provider_secondary_id_qualifier", 4},
    {"release_info", 1},
    {"assignment_of_benefits", 1},
    {"prior_payments", 1},
    {"est_amount_due", 1},
    {"insured_name_qualifier", 1},
    {"insured_name", 1},
    {"insured_last_name", 1},
    {"insured_first_name", 1},
    {"insured_middle_name", 1},
    {"insured_generation", 1},
    {"insured_address", 1},
    {"insured_address2", 1},
    {"insured_city", 1},
    {"insured_state", 1},
    {"insured_zip", 1},
    {"insured_sex", 1},
    {"insured_birth_date", 1},
    {"patient_relationship", 1},
    {"cert_qualifier", 1},
    {"cert_ssn_hic_id", 1},
    {"group_name", 1},
    {"group_no", 1},
    {"treatment_auth_code", 1},
    {"employment_status", 1},
    {"employer_name", 1},
    {"employer_address", 1},
    {"employer_address2", 1},
    {"employer_city", 1},
    {"employer_state", 1},
    {"employer_zip", 1},
}};

// The payer group's slots per payer line by catalogue index, 0 for a field
// outside the group, worked out when the program is compiled.
constexpr size_t kCatalogueFields = std::size(kUb92FieldNames);
constexpr std::array<uint8_t, kCatalogueFields> BuildPayerSlots() {
    std::array<uint8_t, kCatalogueFields> slots{};
    for (const PayerGroupMember& member : kPayerGroup)
        for (size_t i = 0; i < kCatalogueFields; ++i)
            if (kUb92FieldNames[i] == member.member)
                slots[i] = static_cast<uint8_t>(member.slotsPerLine);
    return slots;
}
constexpr std::array<uint8_t, kCatalogueFields> kPayerSlots = BuildPayerSlots();
static_assert(std::count_if(kPayerSlots.begin(), kPayerSlots.end(),
                            [](uint8_t slots) { return slots != 0; }) ==
                  static_cast<std::ptrdiff_t>(kPayerGroup.size()),
              "every member of the payer group is a field of the catalogue");

// The payer group's slots per line of a field by its name; 0 outside it.
size_t PayerSlotsByName(std::string_view name) {
    for (const PayerGroupMember& member : kPayerGroup)
        if (name == member.member) return member.slotsPerLine;
    return 0;
}

} // namespace

int CompareWholeNumbers(std::string_view a, std::string_view b) {
    while (!a.empty() && a.front() == '0')
        a.remove_prefix(1);
    while (!b.empty() && b.front() == '0')
        b.remove_prefix(1);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int MatchPattern(std::string_view pattern, std::string_view text) {
    if (pattern.size() != text.size()) return 0;
    for (size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] != 'x' && pattern[i] != text[i]) return 0;
    return 1;
}

int MatchCharacterRange(std::string_view low, std::string_view high, std::string_view text) {
    for (size_t i = 0; i < low.size(); ++i) {
        if (low[i] == 'x') continue;
        const int c = SignedAt(text, i);
        if (c < SignedAt(low, i) || c > SignedAt(high, i)) return 0;
    }
    return 1;
}

int MatchesArgumentList(std::string_view text, const std::vector<TermArgument>& list) {
    RangeFlags flags;
    // What the text is made of, looked at with the first range (a list of
    // single values never asks).
    bool textRead = false;
    bool textDigits = false;
    bool textDecimal = false;
    for (const TermArgument& argument : list) {
        if (argument.single) {
            if (MatchPattern(argument.low, text)) return 1;
            continue;
        }
        if (!textRead) {
            textDigits = IsAllDigits(text);
            textDecimal = IsAllDigitsOrPoint(text);
            textRead = true;
        }
        if (argument.flagsRead) {
            flags.lowDigits = argument.digitsSoFar;
            flags.lowDecimal = argument.decimalSoFar;
        } else {
            flags.See(argument);
        }
        if (flags.lowDigits) {
            if (textDigits && CompareWholeNumbers(argument.low, text) <= 0 &&
                CompareWholeNumbers(text, argument.high) <= 0)
                return 1;
        } else if (flags.lowDecimal && textDecimal) {
            const double value = DecimalValue(text);
            const double low = argument.flagsRead ? argument.lowValue : DecimalValue(argument.low);
            const double high =
                argument.flagsRead ? argument.highValue : DecimalValue(argument.high);
            if (low <= value && value <= high) return 1;
        } else if (MatchCharacterRange(argument.low, argument.high, text)) {
            return 1;
        }
    }
    return 0;
}

void ReadRangeFlags(std::vector<TermArgument>& list) {
    RangeFlags flags;
    for (TermArgument& argument : list) {
        if (!argument.single) flags.See(argument);
        argument.digitsSoFar = flags.lowDigits;
        argument.decimalSoFar = flags.lowDecimal;
        argument.lowValue = DecimalValue(argument.low);
        argument.highValue = DecimalValue(argument.high);
        argument.flagsRead = true;
    }
}

int MatchesIcd9Ranges(std::string_view code, const std::vector<TermArgument>& list) {
    if (code.size() <= 2) return 0;
    const bool external = code.front() == 'E';
    if (external && code.size() <= 3) return 0;

    // The point goes after the fourth character of an E code, after the
    // third of any other, unless it is already there.
    const size_t pointAt = external ? 4 : 3;
    std::string withPoint(code);
    if (!(withPoint.size() > pointAt && withPoint[pointAt] == '.'))
        withPoint.insert(std::min(pointAt, withPoint.size()), 1, '.');
    const Icd9Code normal = SplitLetter(withPoint);
    const bool codeDecimal = IsAllDigitsOrPoint(normal.number);

    for (const TermArgument& argument : list) {
        if (argument.single) {
            if (MatchPattern(argument.low, normal.number)) return 1;
            continue;
        }
        if (!codeDecimal) continue;
        const Icd9Code low = SplitLetter(argument.low);
        const Icd9Code high = SplitLetter(argument.high);
        if (low.letter > normal.letter || normal.letter > high.letter) continue;
        const double value = DecimalValue(normal.number);
        if (DecimalValue(low.number) <= value && value <= DecimalValue(high.number)) return 1;
    }
    return 0;
}

int ContainsAnyArgument(std::string_view text, const std::vector<TermArgument>& list) {
    for (const TermArgument& argument : list)
        if (argument.single && text.find(argument.low) != std::string_view::npos) return 1;
    return 0;
}

int ServiceLineIndex(const BoxField& field) {
    if (!IsInFamilyArray(field, RepeatFamily::ServiceLine)) return -1;
    return static_cast<int>(field.slot);
}

int PayerLineOf(const BoxField& field) {
    if (field.field == nullptr) return -1;
    // A field of the catalogue is known by its place in it; any other by
    // its name.
    const std::span<const Ub92FieldInfo> catalogue = Ub92Fields();
    const std::less<const Ub92FieldInfo*> before;
    size_t slotsPerLine = 0;
    if (catalogue.size() == kCatalogueFields && !before(field.field, catalogue.data()) &&
        before(field.field, catalogue.data() + catalogue.size()))
        slotsPerLine = kPayerSlots[static_cast<size_t>(field.field - catalogue.data())];
    else
        slotsPerLine = PayerSlotsByName(field.field->name);
    if (slotsPerLine == 0) return -1;
    const size_t line = field.slot / slotsPerLine;
    return line < 3 ? static_cast<int>(line) : -1;
}

} // namespace corvix
