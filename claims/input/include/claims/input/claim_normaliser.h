// The claim normaliser of the UB-92 run: after a claim has been read into the
// claim record and its carrier file is known, its fields are brought into
// one shape whatever the source, so that the edit engine and the output see
// the same thing. Print-image claims have their addresses and free-text
// names split, ids glued to physician names separated, HCPCS modifiers cut
// out of the rate field and accommodation rates given their point; every
// claim gets decimal points in diagnosis codes written with blanks, its DRG
// code, and for the university hospital carriers its provider numbers and
// attending ids rewritten.
//
// Every copy into a record field is cut to the field's width.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "claims/record/ub92_claim_record.h"

namespace corvix {

class CAddressParser;
class CInsuranceFile;

// What a print-image claim's normalisation needs beyond the record: the
// run's address parser, the address layout codes of the form (patient,
// responsible party, employers 1 to 3; employer slots 3 to 5 use 0) and the
// practice's title list for the name splitter.
struct PrintImageNormaliserContext {
    const CAddressParser* addressParser = nullptr;
    int patientLayout = 0;
    // Bit 0 also lets a second address line stand for city and state.
    int respPartyLayout = 0;
    std::array<int, 3> employerLayouts{};
    std::span<const std::string> titles;
};

// ---- the two entry points ------------------------------------------------------------------

// Print images: addresses, names, physician ids and service-line rates, then
// NormalizeNsfClaim.
void NormalizePrintImageClaim(Ub92ClaimRecord& record, CInsuranceFile* carrierFile,
                              const PrintImageNormaliserContext& context);
// NSF and 837 claims (and the end of a print image's): diagnosis codes, the
// UNM_PIN provider numbers, the carrier-file link and the DRG code. The
// provider-id table is read from the shell's program directory.
void NormalizeNsfClaim(Ub92ClaimRecord& record, CInsuranceFile* carrierFile);

// ---- the steps -----------------------------------------------------------------------------

// Separates an id glued to the front of a name ("12345 SMITH JOHN") and
// swaps a name and id given the wrong way round. Does nothing for NSF input.
void SplitIdFromName(FieldRef name, FieldRef id);
// Cuts a rate field longer than 5 characters to 5 and takes two modifiers
// of up to two characters from the rest, skipping blanks, commas and
// semicolons.
void SplitHcpcsModifiers(FieldRef rate, FieldRef modifier1, FieldRef modifier2);
// The first candidate of 1 to 3 digits (trimmed): wrc_2, wrc_1, the
// lower then upper box 31 entries. Empty when none qualifies.
std::string FindDrgCode(const Ub92ClaimRecord& record);
// The university hospital carriers' provider numbers of payer A by carrier
// class and federal tax number, and their attending ids.
void ApplyUnmProviderNumbers(CInsuranceFile* carrierFile, Ub92ClaimRecord& record);
// For carrier classes 37 and 38: translates the id's relevant part (from
// position 10 of an id of 12 or more characters) through the provider-id
// table in place. 1 when no translation was needed or it was translated.
int TranslateUnmDoctorId(CInsuranceFile* carrierFile, FieldRef id,
                         std::string_view programDirectory);

// Inserts a decimal point after `digits` letters or digits (after up to
// `blanks` leading blanks) when another letter or digit follows, keeping two
// characters after it: "25000" with 3 becomes "250.00".
void FormatCodeDecimal(std::string& code, size_t blanks, size_t digits);
// FormatCodeDecimal for codes beginning with a digit, "V" (3 before the
// point) or "E" (4); other codes are left alone.
void FormatIcd9Code(std::string& code, size_t blanks);

// ---- shared with the edit engine -----------------------------------------------------------

// The number of decimal digits in the text.
int CountDigits(std::string_view text);
// The edit engine's age test between a birth date and a reference date:
// both get their four-digit year first; a reference beginning "000000"
// gives 1; with 1 year, 0 when the reference lies before the birth or more
// than a year after it; with more years, 0 when the dates are valid and
// fewer whole years than `years` lie between them; 1 otherwise.
int IsAtLeastAge(std::string_view birth, std::string_view reference, int years);

} // namespace corvix
