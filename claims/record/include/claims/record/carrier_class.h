// Carrier classes: the small numbers that, with a state key, choose the
// carrier output file of a claim, their CARR_* names as the insurance options
// file and the tagged claim output spell them, and the families of classes
// that share a rule. Every other file names a class by CARR_* or a family,
// never by its number.
#pragma once

#include <string>
#include <string_view>

namespace corvix {

enum CarrierClass {
    CARR_MEDICARE = 0,
    CARR_MEDICAID = 1,
    CARR_COMMERCIAL = 2,
    CARR_BCBS = 3,
    CARR_CHAMPUS_TRICARE = 4,
    CARR_CHAMPUS_FOUND = 5,
    CARR_CHAMPVA = 6,
    CARR_SELFPAY = 7,
    CARR_WORKCOMP = 8,
    CARR_OTHER_FED = 9,
    CARR_HMO = 10,
    CARR_FED_EMPLOY = 11,
    CARR_CENTRAL_CERTIF = 12,
    CARR_SELF_ADMIN = 13,
    CARR_FAMILY_FRIENDS = 14,
    CARR_OTHER = 15,
    CARR_HEALTHPLUS = 16,
    CARR_RAILROAD = 17,
    CARR_PAPER = 18,
    CARR_THIN = 19,
    CARR_THIN_RAILROAD = 20,
    CARR_LOVELACE = 21,
    CARR_MEDICAID_CIM = 22,
    CARR_CONSULTEC = 23,
    CARR_MEDICAID_PHP = 24,
    CARR_MEDICAID_PHP_ENC = 25,
    CARR_MEDICAID_LOVELACE = 26,
    CARR_GULF = 27,
    CARR_SF_HEALTHCARE = 28,
    CARR_HOMEHEALTH = 29,
    CARR_LMS = 30,
    CARR_UNMCARE = 31,
    CARR_COMMERCIAL_MCDS = 32,
    CARR_SMARTPLAN = 33,
    CARR_CIMARRON = 34,
    CARR_QUALMED = 35,
    CARR_MEDICAID_CIM_UNM = 36,
    CARR_CIMARRON_UNM = 37,
    CARR_QUALMED_UNM = 38,
    CARR_HIGHMARK = 39,
    CARR_NHP = 40,
    CARR_IBC = 41,
    CARR_IBC_ENC = 42,
    CARR_IBC_AHPC = 43,
    CARR_IBC_KHPE = 44,
    CARR_IBC_PC = 45,
    CARR_OHP = 46,
    CARR_MEDICAID_HARRINGTON = 47,
    CARR_IBC_60061 = 48,
    CARR_IBC_93688 = 49,
    CARR_MAGELLAN = 50,
    CARR_MEDICAID_VALUEOPTIONS = 51,
    CARR_HARRINGTON = 52,
    CARR_UHC = 53,
    CARR_MOLINA_UNMSCI = 54,
    CARR_UNKNOWN = 56,
    CARR_LAST = 57,
};

// The name table is a constant; this stays as the call the payer-id list
// makes when it loads, and changes no lookup.
void InitCarrierClassTable();
// The families, as bits: a class may belong to several.
enum CarrierFamily : unsigned {
    // The Medicaid PHP plans.
    kPhpFamily = 1u << 0,
    // The Cimarron and UNM plans, whose provider ids get the UNM prefix.
    kCimarronFamily = 1u << 1,
    kHighmarkFamily = 1u << 2,
    // The IBC plans of classes CARR_IBC to CARR_IBC_PC, which bill some
    // kinds of claim as inpatient.
    kIbcFamily = 1u << 3,
    // The commercial carriers whose file keeps the claim's own payer id.
    kCommercialGroupFamily = 1u << 4,
};

// True when the class belongs to the family; false for a number that is no
// class.
bool IsInCarrierFamily(int carrierClass, CarrierFamily family);
inline bool IsPhpCarrierClass(int carrierClass) {
    return IsInCarrierFamily(carrierClass, kPhpFamily);
}
inline bool IsCimarronCarrierClass(int carrierClass) {
    return IsInCarrierFamily(carrierClass, kCimarronFamily);
}
inline bool IsHighmarkCarrierClass(int carrierClass) {
    return IsInCarrierFamily(carrierClass, kHighmarkFamily);
}
inline bool IsIbcCarrierClass(int carrierClass) {
    return IsInCarrierFamily(carrierClass, kIbcFamily);
}
inline bool IsCommercialGroupCarrierClass(int carrierClass) {
    return IsInCarrierFamily(carrierClass, kCommercialGroupFamily);
}

// The number of the CARR_* name, exact and case-sensitive; CARR_UNKNOWN (56)
// when the name is not in the table.
int CarrierClassFromName(std::string_view name);
// The CARR_* name of the number; empty when the number has none (55).
std::string CarrierClassName(int number);

} // namespace corvix
