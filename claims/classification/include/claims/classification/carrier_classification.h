// Carrier classification: turns the payer named on a claim's payer line into
// a carrier class and state key (which choose the carrier output file), a
// one-letter source-of-payment code and a payer id. It combines the payer
// list, the extra payer names, the insurance options, the insurance table,
// keyword tests on the payer name, fixed payer ids and dates, and the
// provider's state. The UB-92 run classifies the three payer lines of every
// claim; the edit engine classifies a scratch line without storing anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "claims/record/ub92_claim_record.h"

namespace corvix {

class CExtraPayerNamesList;
class CInsOpt;
class CInsuranceTable;

// The classification reads and writes the claim record's payer lines
// (`payer_name`, `source_of_payment`, `payer_id`, `payer_plan_code` as the
// claim office code, `payer_carrier_class`, `payer_state_number`), the
// provider's `practice_state_text` and `practice_zip` and the covers-period
// `statement_from`; line 0 also sets the claim's `carrier_class` and
// `carrier_state_number`. The claim's destination class, which the record
// does not keep, is the caller's `destinationClass`: line 0 stores it, and
// every line's claim office code follows the value it holds.

// Cleans payer line `line` (0 to 2) in place, classifies it (storing what
// ClassifyCarrierClass stores) and stores the carrier class and state key of
// the insurance that will take the line's claims. `paperClaims` is passed
// through and changes nothing.
void AssignCarrierClass(Ub92ClaimRecord& claim, int line, int32_t& destinationClass,
                        CInsuranceTable& insurances, const CExtraPayerNamesList* extraNames,
                        const CInsOpt& options, int paperClaims);

// AssignCarrierClass with its results remembered. A payer line is classified
// by the rules once for each set of what the classification reads of the
// claim (the payer line's name, source-of-payment code, payer id and claim
// office code, the covers-period from date, the provider's state and zip,
// the claim's class, state key and destination class as they stand, today's
// date); a line that reads the same as one seen before is given the same
// results without the rules. The tables, the options and the payer names
// must not change while the memo is used: keep one for one pass over a
// file.
//
// Classify is ClassifyCarrierClass with `store` set, remembered the same way;
// its key also holds the line's class and state key as they stand, since a
// payer line the rules give up on (a blank name, railroad Medicare) keeps
// them. The two forms never answer for each other.
class CarrierClassMemo {
public:
    void Assign(Ub92ClaimRecord& claim, int line, int32_t& destinationClass,
                CInsuranceTable& insurances, const CExtraPayerNamesList* extraNames,
                const CInsOpt& options, int paperClaims);
    int Classify(Ub92ClaimRecord& claim, int line, int32_t& destinationClass,
                 CInsuranceTable& insurances, const CExtraPayerNamesList* extraNames,
                 const CInsOpt& options, int paperClaims);

private:
    // What the classification may have changed, as it left it, and what
    // ClassifyCarrierClass returned.
    struct Result {
        std::string payerName, sourceOfPayment, payerId, planCode;
        int32_t payerClass = 0, payerState = 0;
        int32_t claimClass = 0, claimState = 0, destinationClass = 0;
        int returned = 0;
    };
    // Makes the key of the line as it stands; the remembered result for it,
    // put back into the claim, or null.
    const Result* Recall(char form, Ub92ClaimRecord& claim, size_t n, int32_t& destinationClass,
                         CInsuranceTable& insurances, const CExtraPayerNamesList* extraNames,
                         const CInsOpt& options);
    void Remember(const Ub92ClaimRecord& claim, size_t n, int32_t destinationClass, int returned);
    std::string key_;
    std::unordered_map<std::string, Result> results_;
    const CInsuranceTable* insurances_ = nullptr;
    const CExtraPayerNamesList* extraNames_ = nullptr;
    const CInsOpt* options_ = nullptr;
};

// The carrier class of payer line `line`. With `store` set the line's class,
// state key, payer id, source-of-payment code and claim office code (and for
// line 0 the claim's class, state key and destination class) are
// written, and an extra payer name is replaced by its standardized name;
// without it nothing of the claim changes. A blank payer name gives
// CARR_UNKNOWN and stores nothing.
int ClassifyCarrierClass(Ub92ClaimRecord& claim, int line, int32_t& destinationClass,
                         CInsuranceTable& insurances, const CExtraPayerNamesList* extraNames,
                         const CInsOpt& options, int paperClaims, bool store);

// The insurance id (of the insurance table) of a payer name, from the payer
// list, keyword rules, the insurance options' payer codes, fixed payer ids
// and the payer state. Fills the payer state, claim office code, payer id
// and source code found.
int FindPayerInsuranceId(std::string_view payerName, std::string& payerState,
                         std::string& claimOfficeCode, std::string& payerId,
                         std::string& sourceCode, int providerStateKey, const CInsOpt& options,
                         CInsuranceTable& insurances, std::string_view fromDate);

// The insurance id of an IBC payer (payer state with "I"), or -1. May change
// the payer id to "95056HMO".
int IbcInsuranceId(std::string_view payerState, std::string& payerId, std::string_view fromDate);

// 4, 5 or 18 by the provider's state; in Texas by the first five characters
// of the zip read as a number (a zip that does not begin with a digit reads
// as 0).
int TricareRegionClass(std::string_view providerState, std::string_view providerZip);

// -1 unless the payer id begins with "@CHTR"; 13 when the from date is not
// blank and before 20041001; otherwise the payer id becomes "WESTR" and the
// result is 27.
int TricareWestRule(std::string& payerId, std::string_view fromDate);

// The claim's from date as CCYYMMDD: a six-digit MMDDYY gets its century,
// MMDDCCYY is reordered, non-digits are dropped and the text is padded with
// "0" to eight characters ("00000000" for an empty date).
std::string NormalizeCarrierFromDate(std::string_view fromDate);

// Whether the name, cut to `length` characters and trimmed, names a Blue
// Cross/Blue Shield plan (the keyword test the classification uses).
bool IsBcbsName(std::string_view name, size_t length);

// Whether UNM PIN handling is on (the options' UNM_PIN special handling).
bool UnmPinHandling();

} // namespace corvix
