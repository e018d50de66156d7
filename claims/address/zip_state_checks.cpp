// Zip and state checks, field formats and carrier groups.
#include "claims/address/zip_state_checks.h"

#include <array>
#include <cstdint>

#include "claims/record/carrier_class.h"
#include "claims/shell/run_log.h"
#include "claims/shell/text_helpers.h"
#include "platform/text/text.h"

namespace corvix {

// Reached only when a code of the zip-to-state map has more rows than its
// index entry holds, which stops the build there; never defined.
void TooManyRowsForOneState();

namespace {

constexpr std::array<ZipStateRow, 90> kZipStateMap = {{
    {"AL", 350, 369}, {"AK", 995, 999}, {"AZ", 850, 865}, {"AR", 716, 729}, {"CA", 900, 961},
    {"CO", 800, 816}, {"CT", 60, 69},   {"DE", 197, 199}, {"DC", 200, 205}, {"FL", 320, 349},
    {"GA", 300, 319}, {"GA", 399, 399}, {"HI", 967, 968}, {"ID", 832, 838}, {"IL", 600, 629},
    {"IN", 460, 479}, {"IA", 500, 528}, {"KS", 660, 679}, {"KY", 400, 427}, {"LA", 700, 714},
    {"ME", 39, 49},   {"MD", 206, 219}, {"MA", 10, 27},   {"MA", 55, 55},   {"MI", 480, 499},
    {"MN", 550, 567}, {"MS", 386, 397}, {"MO", 630, 658}, {"MT", 590, 599}, {"NE", 680, 693},
    {"NV", 889, 898}, {"NH", 2, 2},     {"NH", 30, 38},   {"NJ", 70, 89},   {"NM", 870, 884},
    {"NY", 5, 5},     {"NY", 63, 63},   {"NY", 100, 149}, {"NC", 270, 289}, {"ND", 580, 588},
    {"OH", 430, 459}, {"OK", 730, 749}, {"OR", 970, 979}, {"PA", 150, 196}, {"PR", 6, 9},
    {"RI", 28, 29},   {"SC", 290, 299}, {"SD", 570, 577}, {"TN", 370, 385}, {"TX", 733, 733},
    {"TX", 750, 799}, {"TX", 885, 885}, {"UT", 840, 847}, {"VT", 50, 59},   {"VA", 201, 201},
    {"VA", 220, 246}, {"VI", 8, 8},     {"WA", 980, 994}, {"WV", 247, 268}, {"WI", 530, 549},
    {"WY", 820, 831}, {"CN", 0, 0},     {"AS", 967, 967}, {"GU", 969, 969}, {"FM", 969, 969},
    {"MP", 969, 969}, {"MH", 969, 969}, {"MX", 0, 0},     {"PW", 969, 969}, {"FC", 0, 0},
    {"AA", 340, 340}, {"AE", 90, 98},   {"AP", 962, 966}, {"TT", 0, 0},     {"AB", 0, 0},
    {"CZ", 0, 0},     {"BC", 0, 0},     {"LB", 0, 0},     {"MB", 0, 0},     {"NB", 0, 0},
    {"NF", 0, 0},     {"NT", 0, 0},     {"NS", 0, 0},     {"ON", 0, 0},     {"PE", 0, 0},
    {"QB", 0, 0},     {"SK", 0, 0},     {"YK", 0, 0},     {"XX", 0, 0},     {"", 0, 0},
}};

// The Pacific territories have fixed zips or zip ranges of their own, finer
// than the shared prefix 969 of the map.
struct TerritoryRule {
    std::string_view state;
    int lowest;
    int highest;
    std::string_view failure;
};
constexpr std::array<TerritoryRule, 6> kTerritoryRules = {{
    {"AS", 96799, 96799, " Zip must be 96799 for State [AS];"},
    {"FM", 96941, 96944, " Zip must be in the range of 96941 to 96944 for State [FM];"},
    {"GU", 96910, 96932, " Zip must be in the range of 96910 to 96932 for State [GU];"},
    {"MH", 96960, 96970, " Zip must be in the range of 96960 to 96970 for State [MH];"},
    {"MP", 96950, 96952, " Zip must be in the range of 96950 to 96952 for State [MP];"},
    {"PW", 96940, 96940, " Zip must be 96940 for State [PW];"},
}};

bool IsRangeRow(const ZipStateRow& row) {
    return row.lowest != 0 || row.highest != 0;
}

// The rows of each code of two capital letters, in table order, worked out
// when the program is compiled; other codes are looked for row by row.
constexpr size_t kMostRowsOfAState = 4;
struct StateRows {
    uint8_t count = 0;
    std::array<uint8_t, kMostRowsOfAState> rows{};
};
constexpr size_t kTwoLetterCodes = 26 * 26;

constexpr bool IsTwoCapitals(std::string_view code) {
    return code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
}
constexpr size_t TwoLetterKey(std::string_view code) {
    return static_cast<size_t>(code[0] - 'A') * 26 + static_cast<size_t>(code[1] - 'A');
}

constexpr std::array<StateRows, kTwoLetterCodes> BuildStateRows() {
    std::array<StateRows, kTwoLetterCodes> index{};
    for (size_t i = 0; i < kZipStateMap.size(); ++i) {
        const std::string_view code = kZipStateMap[i].state;
        if (!IsTwoCapitals(code)) continue;
        StateRows& entry = index[TwoLetterKey(code)];
        if (entry.count == kMostRowsOfAState) TooManyRowsForOneState();
        entry.rows[entry.count++] = static_cast<uint8_t>(i);
    }
    return index;
}
constexpr std::array<StateRows, kTwoLetterCodes> kStateRows = BuildStateRows();
static_assert(kZipStateMap.size() <= 256, "row numbers are kept in a byte");

// The entry of a code of two capital letters; null for any other code.
const StateRows* RowsOfCode(std::string_view code) {
    return IsTwoCapitals(code) ? &kStateRows[TwoLetterKey(code)] : nullptr;
}

// Every range of the map lies within the three-digit prefixes.
constexpr bool PrefixesOfThreeDigits() {
    for (const ZipStateRow& row : kZipStateMap)
        if (row.lowest < 0 || row.lowest > 999 || row.highest < 0 || row.highest > 999)
            return false;
    return true;
}
static_assert(PrefixesOfThreeDigits());

// Appends "LLLxx-HHHxx " for a range row, each prefix of three digits.
void AppendPrefixRange(std::string& message, int lowest, int highest) {
    auto three = [&](int value) {
        message += static_cast<char>('0' + value / 100);
        message += static_cast<char>('0' + value / 10 % 10);
        message += static_cast<char>('0' + value % 10);
    };
    three(lowest);
    message += "xx-";
    three(highest);
    message += "xx ";
}

} // namespace

const ZipStateRow* ZipStateMap() {
    return kZipStateMap.data();
}
int ZipStateMapSize() {
    return static_cast<int>(kZipStateMap.size());
}

int IsKnownStateCode(std::string_view state) {
    if (const StateRows* rows = RowsOfCode(state)) return rows->count > 0 ? 0 : 1;
    for (const ZipStateRow& row : kZipStateMap)
        if (row.state == state) return 0;
    return 1;
}

int CheckZipForState(std::string_view zip, std::string_view state, std::string& message) {
    if (zip.empty() || state.empty()) return 0;

    for (const TerritoryRule& rule : kTerritoryRules) {
        if (rule.state != state) continue;
        const int32_t value = platform::text::AtoiPrefix(zip);
        if (value < rule.lowest || value > rule.highest) {
            message = rule.failure;
            return 1;
        }
    }

    const int32_t prefix = platform::text::AtoiPrefix(zip.substr(0, 3));
    // The ranges of a state (at most four rows of 12 characters) and the
    // end fit the text's first room.
    message.reserve(96);
    message = " Zip must be in range(s) ";
    bool stateSeen = false;
    // Each row of the state in table order; true when the zip fits it.
    auto fits = [&](const ZipStateRow& row) {
        stateSeen = true;
        if (!IsRangeRow(row)) return true;
        AppendPrefixRange(message, row.lowest, row.highest);
        return prefix >= row.lowest && prefix <= row.highest;
    };
    if (const StateRows* rows = RowsOfCode(state)) {
        for (size_t i = 0; i < rows->count; ++i)
            if (fits(kZipStateMap[rows->rows[i]])) return 0;
    } else {
        for (const ZipStateRow& row : kZipStateMap)
            if (row.state == state && fits(row)) return 0;
    }
    if (stateSeen) {
        message += "for State [";
        message += state;
        message += "];";
        return 1;
    }

    message = "State [" + std::string(state) + "] not found in zip to state map! Notify Corvix ";
    TheProcessLog().Write("***ERROR: " + message + "\n");
    ++LogCounters().hcfa;
    return 1;
}

int IsValidZipFormat(std::string_view zip, bool allowExtension) {
    if (zip.empty()) return 0;
    if (zip.size() < 5) return 1;
    for (size_t i = 0; i < 5; ++i)
        if (!IsDigitByte(zip[i])) return 1;
    if (!allowExtension) return 0;
    size_t i = 5;
    while (i < zip.size() && (zip[i] == ' ' || zip[i] == '-'))
        ++i;
    size_t digits = 5;
    for (; i < zip.size(); ++i) {
        if (!IsDigitByte(zip[i])) return 1;
        ++digits;
    }
    return digits == 5 || digits == 9 ? 0 : 1;
}

int IsValidTaxIdFormat(std::string_view id) {
    if (id.empty()) return 0;
    bool allZero = true;
    for (char c : id) {
        if (!IsDigitByte(c) && c != ' ' && c != '-') return 1;
        if (c != '0') allZero = false;
    }
    if (id.size() != 9) return 1;
    return allZero ? 1 : 0;
}

} // namespace corvix
