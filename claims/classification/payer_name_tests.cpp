/*
 * Decides from keywords whether a payer name belongs to one plan family or another, and reads a
 * region number out of it. Tests that take a length cut the name to it and trim the blanks; the
 * others search the name exactly as passed. The result is then matched against the constant tables
 * as a prefix, a plain substring or a phrase found by FindPhraseSkippingDots. No state is kept
 * between calls and the tests do not consult one another's verdicts, so one name can pass several
 * of them and the order in which a caller asks matters.
 */
#include "payer_name_tests.h"

#include <algorithm>

#include "claims/shell/text_helpers.h"
#include "platform/text/sized_text.h"

namespace corvix {
namespace {

// ---- keyword tables -----------------------------------------------------------

constexpr std::string_view kNhpStarts[] = {"NHP", "N H P"};
constexpr std::string_view kNhpWords[] = {"NEIGHBORHOOD HEALTH PLAN", "NEIGHBORHOOD HLTH PLAN"};

constexpr std::string_view kSfCities[] = {"SANTA FE", "SF", "S F", "S.F."};
constexpr std::string_view kSfHealthCareWords[] = {"HEALTH CARE", "HEALTHCARE", "HCARE", "HC",
                                                   "H C"};
// What may stand between the city and the health care word; any other character there makes
// IsSfHealthCareName fail.
constexpr std::string_view kSfSeparators = " -./:;\\";

constexpr std::string_view kBlueHmoNmPhrases[] = {
    "HMONM",     "BLUEPREMIER",    "NMHMO",         "HMONEWMEXICO",   "NEWMEXICOHMO",
    "HMO/NM",    "NM/HMO",         "HMO/NEWMEXICO", "NEWMEXICO/HMO",  "HMO-NM",
    "NM-HMO",    "HMO-NEWMEXICO",  "BCBSHMO",       "BC/BSHMO",       "BC-BSHMO",
    "HMOBLUE",   "BLUESHIELDHMO",  "BCBSHMONM",     "BC/BSHMONM",     "BC-BSHMONM",
    "HMOBLUENM", "HMO NEW MEXICO", "HMO NM",        "BLUESHIELDHMONM"};

// Shares entries such as "BCBSHMO" and "HMOBLUE" with kBlueHmoNmPhrases, so a name holding one of
// them passes both Blue HMO tests and does not settle the state by itself.
constexpr std::string_view kBlueHmoCoPhrases[] = {
    "HMOCO",          "HMOC",        "COHMO",     "HMOCOLORADO",    "BLUEADVANTAGE",
    "BLUE-ADVANTAGE", "COLORADOHMO", "HMO/CO",    "CO/HMO",         "HMO/COLORADO",
    "COLORADO/HMO",   "HMO-CO",      "CO-HMO",    "HMO-COLORADO",   "BCBSHMO",
    "BC/BSHMO",       "BC-BSHMO",    "HMOBLUE",   "BLUESHIELDHMO",  "BCBSHMOCO",
    "BC/BSHMOCO",     "BC-BSHMOCO",  "HMOBLUECO", "BLUESHIELDHMOCO"};

constexpr std::string_view kGulfSouthWords[] = {"GULFSOUTH", "GULF SOUTH", "GULF-SOUTH",
                                                "GULF/SOUTH"};

constexpr std::string_view kBcbsPhrases[] = {
    "BCBS",         "BLUECROSS", "BLUE_CROSS", "BLUESHIELD", "BLUE_SHIELD",
    "BC/BS",        "BC\\BS",    "BC-BS",      "BCANDBS",    "NMBLUECROSS",
    "NMBLUESHIELD", "BBNM",      "BLCBLSH",    "BLUECHOICE", "BLUECARE"};

constexpr std::string_view kHomeHealthPhrases[] = {"HOME HEALTH", "HOMEHEALTH", "HOME-HEALTH",
                                                   "HOME/HEALTH"};

constexpr std::string_view kSmartPlanWords[] = {"SMART PLAN", "SMARTPLAN"};

// The short form needs a blank on one side: "ACME ENCT" matches, while "ENCT" alone does not.
constexpr std::string_view kEncounterWords[] = {"ENCOUNT", " ENCT", "ENCT "};

constexpr std::string_view kMedicaidWords[] = {"MEDICAID", "SALUD"};

constexpr std::string_view kPhpMedicaidWords[] = {
    "PRESBYTERIAN SALUD", "PRESBYTERIAN MEDICAID", "PRES SALUD",         "PRES MEDICAID",
    "PHP SALUD",          "PHP MEDICAID",          "SALUD PRESBYTERIAN", "MEDICAID PRESBYTERIAN ",
    "SALUD PRES",         "MEDICAID PRES",         "SALUD PHP",          "MEDICAID PHP"};
constexpr std::string_view kPhpStarts[] = {"PHP ", "PHP\\", "PHP-", "PHP/"};
constexpr std::string_view kPhpWords[] = {" PHP",
                                          "\\PHP",
                                          "-PHP",
                                          "/PHP",
                                          "HEALTHPLUS",
                                          "HEALTH PLUS",
                                          "PRESBYTERIAN HEALTH PLA",
                                          "PRES HEALTH PLAN"};

// The separator after the letters keeps longer words out: "HCHX" matches no entry here. The name
// that is just "HCH" is compared separately in IsCimarronName.
constexpr std::string_view kCimarronStarts[] = {"HCH ", "HCH\\", "HCH-", "HCH/"};
constexpr std::string_view kCimarronWords[] = {" HCH",
                                               "H C H ",
                                               " H C H",
                                               "\\HCH",
                                               "-HCH",
                                               "/HCH",
                                               "HEALTH CARE HORIZONS",
                                               "HEALTHCARE HORIZONS",
                                               "HEALTHCAREHORIZONS",
                                               "MOLINA HEALTHCARE NM",
                                               "MOLINA HEALTHCARE SALUD",
                                               "UNM SCI",
                                               "CIMMARRON",
                                               "CIMARRON",
                                               "CIMMARON"};

constexpr std::string_view kQualMedWords[] = {"QUALMED", "QUAL MED", "QUAL/MED", "QUAL-MED"};
constexpr std::string_view kNewMexicoWords[] = {"NM", "N.M.", "NEW MEXICO"};

constexpr std::string_view kTricareWords[] = {"TRICARE", "TRI CARE", "TRI-CARE"};

// ---- matching -------------------------------------------------------------------

// The name's first `length` characters without the blanks around them.
std::string_view Leading(std::string_view name, size_t length) {
    // The cut comes before the trim, so leading blanks use up part of the length: "  NHP X" at
    // length 5 is cut to "  NHP" and gives "NHP".
    return TrimmedBlanks(platform::text::Cut(name, length));
}

// Case-sensitive substring search without word boundaries, so "SALUD" is also found inside
// "SALUDABLE". Taking the table by reference lets its size be deduced, so entries can be added
// without keeping a count.
template <size_t N> bool ContainsAny(std::string_view name, const std::string_view (&words)[N]) {
    for (std::string_view w : words)
        if (name.find(w) != std::string_view::npos) return true;
    return false;
}

template <size_t N> bool StartsWithAny(std::string_view name, const std::string_view (&words)[N]) {
    for (std::string_view w : words)
        if (name.starts_with(w)) return true;
    return false;
}

bool HasPhrase(std::string_view name, std::string_view phrase) {
    size_t start = 0;
    size_t end = 0;
    return FindPhraseSkippingDots(name, phrase, start, end);
}

template <size_t N> bool HasAnyPhrase(std::string_view name, const std::string_view (&phrases)[N]) {
    for (std::string_view p : phrases)
        if (HasPhrase(name, p)) return true;
    return false;
}

// The position and spelling of the first word of the list (in the list's
// order) found anywhere in the name.
template <size_t N>
bool FirstFound(std::string_view name, const std::string_view (&words)[N], size_t& at,
                std::string_view& word) {
    // The list's order decides, not the position in the name. When nothing is found, `at` is left
    // at npos and `word` is untouched, so the result has to be tested before either is used.
    for (std::string_view w : words) {
        at = name.find(w);
        if (at != std::string_view::npos) {
            word = w;
            return true;
        }
    }
    return false;
}

bool IsMedicaidWordIn(std::string_view name) {
    return ContainsAny(name, kMedicaidWords);
}

} // namespace

bool IsNhpName(std::string_view name, size_t length) {
    name = Leading(name, length);
    // The short forms count only at the start, the spelled-out ones anywhere: "NHP TEXAS" passes
    // and "ACME NHP" does not.
    return StartsWithAny(name, kNhpStarts) || ContainsAny(name, kNhpWords);
}

bool IsSfHealthCareName(std::string_view name, size_t length) {
    name = Leading(name, length);
    size_t cityAt = 0;
    std::string_view city;
    // The city must open the name, and only the first listed city that is found gets tried: "SF
    // SANTA FE HC" fails because "SANTA FE" is found first, at position 3.
    if (!FirstFound(name, kSfCities, cityAt, city) || cityAt != 0) return false;
    size_t wordAt = 0;
    std::string_view word;
    if (!FirstFound(name, kSfHealthCareWords, wordAt, word) || wordAt < city.size()) return false;
    // Only separators may lie between the two words. "S.F. HC" has its city in positions 0 to 3
    // and "HC" at 5, so just the blank at 4 is checked and it passes; "SFHC" has nothing to check
    // and passes too. "SF HC HEALTHCARE" fails, since "HEALTHCARE" comes earlier in the list and
    // the "H" at 3 is no separator.
    for (size_t i = city.size(); i < wordAt; ++i)
        if (kSfSeparators.find(name[i]) == std::string_view::npos) return false;
    return true;
}

bool IsBlueHmoNmName(std::string_view name, size_t length) {
    return HasAnyPhrase(Leading(name, length), kBlueHmoNmPhrases);
}

bool IsBlueHmoCoName(std::string_view name, size_t length) {
    return HasAnyPhrase(Leading(name, length), kBlueHmoCoPhrases);
}

bool IsGulfSouthName(std::string_view name, size_t length) {
    return ContainsAny(Leading(name, length), kGulfSouthWords);
}

bool IsBcbsName(std::string_view name, size_t length) {
    return HasAnyPhrase(Leading(name, length), kBcbsPhrases);
}

bool IsHomeHealthName(std::string_view name, size_t length) {
    return HasAnyPhrase(Leading(name, length), kHomeHealthPhrases);
}

bool IsSmartPlanName(std::string_view name) {
    return ContainsAny(name, kSmartPlanWords);
}

bool IsPhpName(std::string_view name, size_t length, MedicaidNames medicaid) {
    name = Leading(name, length);
    // Accepts names that carry none of the general PHP spellings: "PRES SALUD" passes here under
    // Allowed and fails otherwise.
    if (medicaid == MedicaidNames::Allowed && ContainsAny(name, kPhpMedicaidWords)) return true;
    const bool php = name == "PHP" || StartsWithAny(name, kPhpStarts) ||
                     ContainsAny(name, kPhpWords) || HasPhrase(name, "PHP");
    // Rejected turns down a name that otherwise matched: "PHP SALUD" is true under Allowed and
    // false under Rejected.
    if (php && medicaid == MedicaidNames::Rejected && IsMedicaidWordIn(name)) return false;
    return php;
}

bool IsEncounterName(std::string_view name) {
    return ContainsAny(name, kEncounterWords);
}

bool IsCimarronName(std::string_view name, size_t length, MedicaidNames medicaid) {
    name = Leading(name, length);
    // The whole-name comparison is needed because trimming removes the blank that the "HCH "
    // prefix relies on.
    const bool cimarron =
        name == "HCH" || StartsWithAny(name, kCimarronStarts) || ContainsAny(name, kCimarronWords);
    if (cimarron && medicaid == MedicaidNames::Rejected && IsMedicaidWordIn(name)) return false;
    return cimarron;
}

bool IsQualMedNmName(std::string_view name) {
    // Both a plan word and a state word are required, in either order: "QUALMED NM" passes,
    // "QUALMED" alone does not.
    return ContainsAny(name, kQualMedWords) && ContainsAny(name, kNewMexicoWords);
}

// Returns the first number after the first "REG", or after "RGN" when there is no "REG", skipping
// whatever lies between: "REGION 07" gives 7. Digits before the marker are ignored, so "12 REGION"
// gives 0. Zero also means no marker, and lies outside the ranges both callers test.
int PayerRegionNumber(std::string_view name) {
    size_t at = name.find("REG");
    if (at == std::string_view::npos) at = name.find("RGN");
    if (at == std::string_view::npos) return 0;
    while (at < name.size() && !IsDigitByte(name[at]))
        ++at;
    // Region numbers are small; a long run of digits only has to stay out of
    // their range.
    constexpr int kCap = 1000000;
    int number = 0;
    // Capping at every digit keeps the next step at or below 10,000,009, so the int cannot
    // overflow however many digits follow.
    for (; at < name.size() && IsDigitByte(name[at]); ++at)
        number = std::min(kCap, number * 10 + (name[at] - '0'));
    return number;
}

bool IsChampusTricareName(std::string_view name) {
    // A keyword decides before the region is read, so "TRICARE REGION 6" passes here and also
    // passes IsChampusFoundName.
    if (ContainsAny(name, kTricareWords)) return true;
    const int region = PayerRegionNumber(name);
    // The region alone is enough: "REGION 3" passes with no plan word in the name, so a caller has
    // to know already that the payer is of this kind.
    return (region >= 1 && region <= 5) || (region >= 7 && region <= 10) || region == 12;
}

bool IsChampusFoundName(std::string_view name) {
    if (name.find("FOUND") != std::string_view::npos) return true;
    const int region = PayerRegionNumber(name);
    // Regions 6 and 11 are the ones IsChampusTricareName leaves out of 1 to 12, so on the region
    // number alone a name passes at most one of the two tests.
    return region == 6 || region == 11;
}

} // namespace corvix
