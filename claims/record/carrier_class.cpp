/*
 * Translates between carrier class names and numbers and answers which families a class belongs
 * to, all from one constant table. Name and number lookups scan that table row by row, while
 * family tests index a second array derived from it at compile time. Nothing here changes at run
 * time, so no call depends on an earlier one.
 */
#include "claims/record/carrier_class.h"

#include <array>

namespace corvix {
namespace {

struct NamedClass {
    std::string_view name;
    int number;
    // Zero means no family, which lets a row give just its name and number.
    unsigned families = 0;
};

// Both bits, 8 | 16 = 24, so these classes answer true to either family test.
constexpr unsigned kCommercialIbc = kIbcFamily | kCommercialGroupFamily;

// In the order the pairs were always filled: lookups stop at the first match.
constexpr std::array<NamedClass, 57> kClasses = {{
    {"CARR_MEDICARE", 0},
    {"CARR_MEDICAID", 1},
    {"CARR_COMMERCIAL", 2, kCommercialGroupFamily},
    {"CARR_IBC", 41, kCommercialIbc},
    {"CARR_IBC_ENC", 42, kCommercialIbc},
    {"CARR_IBC_AHPC", 43, kCommercialIbc},
    {"CARR_IBC_KHPE", 44, kCommercialIbc},
    {"CARR_IBC_PC", 45, kCommercialIbc},
    {"CARR_BCBS", 3},
    {"CARR_CHAMPUS_TRICARE", 4},
    {"CARR_CHAMPUS_FOUND", 5},
    {"CARR_CHAMPVA", 6},
    {"CARR_SELFPAY", 7},
    {"CARR_WORKCOMP", 8},
    {"CARR_OTHER_FED", 9},
    {"CARR_HMO", 10},
    {"CARR_FED_EMPLOY", 11},
    {"CARR_CENTRAL_CERTIF", 12},
    {"CARR_SELF_ADMIN", 13},
    {"CARR_FAMILY_FRIENDS", 14},
    {"CARR_OTHER", 15},
    {"CARR_HEALTHPLUS", 16, kPhpFamily},
    {"CARR_RAILROAD", 17},
    {"CARR_PAPER", 18},
    {"CARR_THIN", 19, kCommercialGroupFamily},
    {"CARR_THIN_RAILROAD", 20},
    {"CARR_LOVELACE", 21},
    {"CARR_CIMARRON", 34, kCimarronFamily},
    {"CARR_QUALMED", 35, kCimarronFamily},
    {"CARR_MEDICAID_CIM", 22, kCimarronFamily},
    {"CARR_CIMARRON_UNM", 37, kCimarronFamily},
    {"CARR_QUALMED_UNM", 38, kCimarronFamily},
    {"CARR_MEDICAID_CIM_UNM", 36, kCimarronFamily},
    {"CARR_CONSULTEC", 23},
    {"CARR_MEDICAID_PHP", 24, kPhpFamily},
    {"CARR_MEDICAID_PHP_ENC", 25, kPhpFamily},
    {"CARR_MEDICAID_LOVELACE", 26},
    {"CARR_GULF", 27},
    {"CARR_SF_HEALTHCARE", 28},
    {"CARR_HOMEHEALTH", 29},
    {"CARR_LMS", 30},
    {"CARR_UNMCARE", 31, kCimarronFamily},
    {"CARR_COMMERCIAL_MCDS", 32},
    {"CARR_SMARTPLAN", 33},
    {"CARR_HIGHMARK", 39, kHighmarkFamily | kCommercialGroupFamily},
    {"CARR_NHP", 40},
    {"CARR_OHP", 46},
    {"CARR_MEDICAID_HARRINGTON", 47},
    {"CARR_HARRINGTON", 52, kCommercialGroupFamily},
    {"CARR_IBC_60061", 48},
    {"CARR_IBC_93688", 49},
    {"CARR_MAGELLAN", 50},
    {"CARR_MEDICAID_VALUEOPTIONS", 51},
    {"CARR_UHC", 53},
    {"CARR_MOLINA_UNMSCI", 54, kCimarronFamily},
    {"CARR_UNKNOWN", 56},
    {"CARR_LAST", 57},
}};

// The families by class number, made once from the table.
constexpr std::array<unsigned, CARR_LAST + 1> kFamilyOf = [] {
    // Slots run from 0 to CARR_LAST, 58 in all; a number without a row, such as 55, keeps zero and
    // so belongs to no family.
    std::array<unsigned, CARR_LAST + 1> families{};
    // Rows are placed by their number, not their position. This runs at compile time, so a row
    // numbered outside the array stops the build.
    for (const NamedClass& c : kClasses)
        families[static_cast<size_t>(c.number)] |= c.families;
    return families;
}();

} // namespace

void InitCarrierClassTable() {}

bool IsInCarrierFamily(int carrierClass, CarrierFamily family) {
    // Must precede the cast below, which would turn a negative number into a huge index.
    if (carrierClass < 0 || carrierClass > CARR_LAST) return false;
    // Class 39 holds 4 | 16 = 20, so testing kHighmarkFamily (4) gives 4, true, and kPhpFamily (1)
    // gives 0, false.
    return (kFamilyOf[static_cast<size_t>(carrierClass)] & family) != 0;
}

int CarrierClassFromName(std::string_view name) {
    for (const NamedClass& c : kClasses)
        if (c.name == name) return c.number;
    // The name "CARR_UNKNOWN" itself also yields this number, so the result alone can't tell it
    // from a failed lookup.
    return CARR_UNKNOWN;
}

std::string CarrierClassName(int number) {
    for (const NamedClass& c : kClasses)
        if (c.number == number) return std::string(c.name);
    // Reached for 55, negative numbers and those above CARR_LAST.
    return std::string();
}

} // namespace corvix
