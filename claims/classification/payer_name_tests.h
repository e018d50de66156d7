// Keyword tests on a claim's payer name that the carrier classification uses
// to recognise payers the payer list does not name. Every comparison is
// case-sensitive (claims print payer names in upper case). A test that takes
// a length first cuts the name to that many characters and trims it; a
// "phrase" also matches with blanks or points of the name between its
// characters.
#pragma once

#include <cstddef>
#include <string_view>

namespace corvix {

// Whether a name that also says MEDICAID or SALUD still passes.
enum class MedicaidNames { Allowed, Rejected };

bool IsNhpName(std::string_view name, size_t length);
// The city (SANTA FE, SF, S F or S.F., the first of them found) must begin
// the name, and only blanks and - . / : ; \ may stand between it and the
// first of HEALTH CARE, HEALTHCARE, HCARE, HC or H C found.
bool IsSfHealthCareName(std::string_view name, size_t length);
bool IsBlueHmoNmName(std::string_view name, size_t length);
bool IsBlueHmoCoName(std::string_view name, size_t length);
bool IsGulfSouthName(std::string_view name, size_t length);
bool IsBcbsName(std::string_view name, size_t length);
bool IsHomeHealthName(std::string_view name, size_t length);
bool IsSmartPlanName(std::string_view name);
bool IsPhpName(std::string_view name, size_t length, MedicaidNames medicaid);
bool IsEncounterName(std::string_view name);
bool IsCimarronName(std::string_view name, size_t length, MedicaidNames medicaid);
bool IsQualMedNmName(std::string_view name);
bool IsChampusTricareName(std::string_view name);
bool IsChampusFoundName(std::string_view name);

// The number after "REG" (or, without it, "RGN"): the first run of digits
// from the word on; 0 without the word or a digit.
int PayerRegionNumber(std::string_view name);

} // namespace corvix
