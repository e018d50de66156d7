#include "claims/classification/carrier_classification.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>

#include "claims/record/carrier_class.h"
#include "claims/shell/date_texts.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/run_messages.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "claims/tables/app_options.h"
#include "claims/tables/extra_payer_names.h"
#include "claims/tables/ins_opt.h"
#include "claims/tables/insurance_table.h"
#include "claims/tables/payor_data.h"
#include "payer_name_tests.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

using platform::text::Contains;

// The payer lines of a claim, and the width of a payer name on them.
constexpr int kPayerLines =
    static_cast<int>(std::tuple_size_v<decltype(Ub92ClaimRecord::payer_name)>);
constexpr size_t kPayerNameWidth = decltype(Ub92ClaimRecord::payer_name)::value_type::kWidth;

// The payer list is searched with the first 33 characters of the name.
constexpr size_t kLookupWidth = 33;
// The keyword rules of the insurance id search read 40 characters of the
// name, those of the line's classification the whole 41.
constexpr size_t kRuleWidth = 40;
constexpr size_t kLineWidth = 41;
constexpr int kNewMexico = 33;
// Insurance ids of the rules.
constexpr int kUnlistedPayer = 28;
constexpr int kGulfInsurance = 27;
// ClassifyCarrierClass replaces 27 by this id before it looks in the insurance table.
constexpr int kGulfInsuranceMoved = 110;

// ---- data tables ----------------------------------------------------------------

// Payer ids that name their insurance while UB-92 claims are processed.
struct FixedPayerId {
    std::string_view payerId;
    int insuranceId;
};
// Consulted for whole ids only, after the practice's own payer codes gave no match and while the
// run type is UB-92.
constexpr FixedPayerId kFixedPayerIds[] = {
    {"@CIMA", 22}, {"@UCIM", 36},    {"UNMTP", 54},    {"CIMAC", 34},    {"@UCIC", 37},
    {"QUALM", 34}, {"@UQUA", 37},    {"@MDNM", 1},     {"BCBSS", 3},     {"HMOBC", 3},
    {"@HPLS", 16}, {"00362PER", 45}, {"00375APC", 43}, {"00362KHP", 44}, {"00375NJ0", 41},
};

// A payer id whose plan the practice does not bill falls back to another one,
// in this order.
struct PayerIdFallback {
    std::string_view payerId;
    int insuranceId;
    std::string_view replacement;
};
// The table is walked once and each row sees the id left by the rows before it. QUALM without
// insurance 34 becomes CIMAC and stays so, because the CIMAC row has already passed.
constexpr PayerIdFallback kPayerIdFallbacks[] = {
    {"CIMAC", 33, "CIMAR"},
    {"@UCIC", 37, "@UCIM"},
    {"QUALM", 34, "CIMAC"},
    {"@UQUA", 38, "@UCIC"},
};

// Provider states whose CHAMPUS claims go to the TRICARE carrier.
constexpr std::string_view kTricareStates[] = {
    "AK", "AL", "AZ", "CO", "CT", "DC", "DE", "FL", "GA", "HI", "IA", "ID", "IL", "IN",
    "KS", "KY", "MA", "MD", "ME", "MI", "MN", "MS", "MT", "NC", "ND", "NE", "NH", "NJ",
    "NM", "NV", "NY", "OH", "PA", "SC", "SD", "UT", "VT", "WI", "WY", "WV"};

// Texas zips (El Paso and the neighbouring New Mexico zips) served by the
// TRICARE carrier; the rest of Texas goes to the CHAMPUS carrier.
struct ZipRange {
    int first;
    int last;
};
// Both ends of a range belong to it, and a single zip is written as a range of one. The search
// reads every row until one fits, so the order is free.
constexpr ZipRange kTricareZips[] = {
    {79821, 79821}, {79835, 79836}, {79838, 79838}, {79849, 79849}, {79853, 79853}, {79901, 79908},
    {79910, 79918}, {79920, 79920}, {79922, 79927}, {79930, 79937}, {79940, 79955}, {79958, 79958},
    {79960, 79961}, {79966, 79966}, {79968, 79968}, {79973, 79978}, {79980, 79980}, {79982, 79999},
    {88510, 88521}, {88523, 88536}, {88538, 88550}, {88553, 88563}, {88565, 88590}, {88595, 88595},
};

// The blank beside RR keeps a word such as CARRIER from counting as a railroad.
constexpr std::string_view kRailroadWords[] = {"RAILROAD", " RR", "RR "};

// ---- helpers ---------------------------------------------------------------------

template <size_t N> bool ContainsAny(std::string_view text, const std::string_view (&words)[N]) {
    for (std::string_view w : words)
        if (Contains(text, w)) return true;
    return false;
}

// Before the payers are published, or after they are freed, lookups go to an empty list instead of
// through a null pointer.
const CPayorData& Payors() {
    static const CPayorData empty;
    const CPayorData* published = PayorData();
    return published ? *published : empty;
}

// A zero code must become an empty text; a string of length one holding NUL would not compare as
// blank.
std::string SourceText(char payorSrc) {
    return payorSrc ? std::string(1, payorSrc) : std::string();
}

// strncmp over the shorter of the two lengths.
bool BeginsOverShorter(std::string_view name, std::string_view word) {
    // A name shorter than the word matches when the word begins with it, so "UNM" counts as "UNM
    // SCI", and an empty name matches any word.
    const size_t n = std::min(name.size(), word.size());
    return name.substr(0, n) == word.substr(0, n);
}

bool IsTricareZip(int zip) {
    for (const ZipRange& r : kTricareZips)
        if (zip >= r.first && zip <= r.last) return true;
    return false;
}

// The keyword rules of the insurance id search; true when one gave a payer
// id.
bool PayerIdFromKeywords(std::string_view name, int providerStateKey, std::string& payerId) {
    // The first rule that fits decides, so moving a rule changes results. payerId is written only
    // when the answer is true, which leaves the caller's value alone otherwise.
    const bool unm = UnmPinHandling();
    if (IsNhpName(name, kRuleWidth)) {
        payerId = "NHPLA";
    } else if (IsSfHealthCareName(name, kRuleWidth)) {
        payerId = "@SFHC";
    } else if (Contains(name, "CONSULTEC")) {
        payerId = "@CONS";
    } else if (name.starts_with("LMS")) {
        payerId = "@LMS_";
    } else if (IsCimarronName(name, kRuleWidth, MedicaidNames::Rejected) ||
               (IsQualMedNmName(name) && providerStateKey == kNewMexico)) {
        // The UNM option outranks the name: with it on, even "UNM SCI" gets "@UCIC" and not
        // "UNMTP".
        if (unm)
            payerId = "@UCIC";
        else if (BeginsOverShorter(name, "UNM SCI"))
            payerId = "UNMTP";
        else
            payerId = "CIMAC";
    } else if (IsCimarronName(name, kRuleWidth, MedicaidNames::Allowed)) {
        // Names that pass with Medicaid rejected were taken by the branch above, so this one
        // serves the names that need Medicaid allowed.
        payerId = unm ? "@UCIM" : "@CIMA";
    } else if (IsPhpName(name, kRuleWidth, MedicaidNames::Rejected) ||
               (IsPhpName(name, kRuleWidth, MedicaidNames::Allowed) &&
                Shell().runType != kRunUb92)) {
        // A name that fits only with Medicaid allowed gets this id outside UB-92 runs. In a UB-92
        // run it goes on to the rules below and may end without an id.
        payerId = "@HPLS";
    } else if (Contains(name, "LOVELACE")) {
        payerId = "62310";
    } else if (Contains(name, "CHAMPUS") || Contains(name, "CHAMPVA")) {
        // This id is what TricareWestRule later looks for when it decides by the claim's date.
        payerId = "@CHTR";
    } else if (IsBlueHmoCoName(name, kRuleWidth) || IsBlueHmoNmName(name, kRuleWidth)) {
        payerId = "HMOBC";
    } else if (IsBcbsName(name, kRuleWidth)) {
        payerId = "BCBSS";
    } else if (IsGulfSouthName(name, kRuleWidth)) {
        payerId = "@GULF";
    } else {
        return false;
    }
    return true;
}

// The first payer code of the insurance options for an insurance index, or
// null.
const std::string* PayerCodeOfInsurance(const CInsOpt& options, int insuranceIndex) {
    for (const DoctorDataStruct& d : options.DoctorData())
        if (d.insuranceIndex == insuranceIndex) return &d.payerCode;
    return nullptr;
}

// What the rules of one classification work on.
struct Work {
    std::string_view name;
    bool medicaidLine; // MEDICAID or SALUD in the name, or a "D" source on the claim
    bool claimSourceD; // the claim's own source-of-payment code begins with "D"
    bool unm;
    int providerStateKey;
    std::string_view providerState;
    std::string_view providerZip;
    std::string& payerId;
    int cls;
    std::string source;
};

// The rules by class and name for a payer that is not a Lovelace/Harrington
// Medicaid payer.
void ApplyClassRules(Work& w) {
    const std::string_view name = w.name;
    int& cls = w.cls;
    auto set = [&w](std::string_view source, int newClass) {
        w.source = source;
        w.cls = newClass;
    };

    // Keeps the source code found in the payer list.
    if (cls == CARR_LOVELACE) return;
    if (cls == CARR_HEALTHPLUS ||
        (cls == CARR_PAPER && IsPhpName(name, kLineWidth, MedicaidNames::Allowed))) {
        if (w.medicaidLine)
            set("D", CARR_MEDICAID_PHP);
        else
            set("F", CARR_HEALTHPLUS);
        return;
    }
    if ((cls == CARR_PAPER && IsCimarronName(name, kLineWidth, MedicaidNames::Rejected) &&
         !w.claimSourceD) ||
        cls == CARR_CIMARRON || cls == CARR_CIMARRON_UNM) {
        set("Z", w.unm ? CARR_CIMARRON_UNM : CARR_CIMARRON);
        return;
    }
    if (IsCimarronName(name, kLineWidth, MedicaidNames::Allowed) || cls == CARR_MEDICAID_CIM ||
        cls == CARR_MEDICAID_CIM_UNM || cls == CARR_MOLINA_UNMSCI) {
        // For these two classes the UNM option is tested before the payer id, so "UNMTP" matters
        // only when the option has not decided.
        if (w.unm && (cls == CARR_PAPER || cls == CARR_MEDICAID_CIM))
            set("D", CARR_MEDICAID_CIM_UNM);
        else if (w.payerId == "UNMTP")
            set("D", CARR_MOLINA_UNMSCI);
        else
            set("D", CARR_MEDICAID_CIM);
        return;
    }

    // Taken once here so that each rule below can ask whether the name is allowed to choose the
    // class.
    const bool paper = cls == CARR_PAPER;
    if ((paper && IsQualMedNmName(name) &&
         (Contains(name, " NM") || Contains(name, "NM ") || w.providerStateKey == kNewMexico)) ||
        cls == CARR_QUALMED || cls == CARR_QUALMED_UNM) {
        set("Z", w.unm ? CARR_CIMARRON_UNM : CARR_CIMARRON);
    } else if ((paper || cls == CARR_HOMEHEALTH) && IsHomeHealthName(name, kLineWidth)) {
        set("F", CARR_PAPER);
    } else if ((paper || cls == CARR_HMO) && IsBlueHmoNmName(name, kLineWidth)) {
        set("I", CARR_HMO);
    } else if ((paper || cls == CARR_BCBS) && IsBcbsName(name, kLineWidth)) {
        set("G", CARR_BCBS);
    } else if ((paper || cls == CARR_MEDICARE) && Contains(name, "MEDICARE")) {
        set("C", CARR_MEDICARE);
    } else if ((paper || cls == CARR_CONSULTEC) && Contains(name, "CONSULTEC")) {
        set("D", CARR_CONSULTEC);
    } else if ((paper || cls == CARR_CHAMPUS_TRICARE) && IsChampusTricareName(name)) {
        set("H", CARR_CHAMPUS_TRICARE);
    } else if ((paper || cls == CARR_CHAMPUS_FOUND) && IsChampusFoundName(name)) {
        set("H", CARR_CHAMPUS_FOUND);
    } else if ((paper || cls == CARR_CHAMPUS_TRICARE || cls == CARR_CHAMPUS_FOUND) &&
               Contains(name, "CHAMPUS")) {
        set("H", TricareRegionClass(w.providerState, w.providerZip));
    } else if ((paper || cls == CARR_MEDICAID) && Contains(name, "MEDICAID")) {
        set("D", CARR_MEDICAID);
    } else if (cls == CARR_UHC || cls == CARR_LMS) {
        w.source = "F";
    } else if (IsBlank(name)) {
        // ClassifyCarrierClass turns blank names away at its start, but the standard name it takes
        // over for an extra name begins empty and may still be blank here.
        cls = CARR_UNKNOWN;
    } else if (paper) {
        w.source = "F";
        // No rule knew the payer, so whatever id the search left is replaced by zeros.
        w.payerId = "00000";
    }
}

} // namespace

bool UnmPinHandling() {
    // The run's provider handling text is never filled, so only the option
    // turns it on.
    const CAppOptions* options = AppOptions();
    // Without published options the answer is false.
    return options && options->UnmPin;
}

// Brings the claim's date into year, month, day order. The rules compare the result as text with
// values such as "20040701", which gives the right order only for eight digits with the year
// first.
std::string NormalizeCarrierFromDate(std::string_view fromDate) {
    std::string expanded;
    ExpandTwoDigitYear(expanded, fromDate);
    std::string date;
    ReorderDate(date, expanded, 4);
    KeepDigitsPadded(date, 8, '0', false);
    return date;
}

// Texas is split by zip. "79936-1234" is read as 79936 and lies in 79930 to 79937, so it gives
// CARR_CHAMPUS_TRICARE, while 75201 is in no range and gives CARR_CHAMPUS_FOUND. Any state that is
// neither listed nor "OK" or "TX" gives paper.
int TricareRegionClass(std::string_view providerState, std::string_view providerZip) {
    for (std::string_view s : kTricareStates)
        if (providerState == s) return CARR_CHAMPUS_TRICARE;
    if (providerState == "OK") return CARR_CHAMPUS_FOUND;
    if (providerState == "TX") {
        int zip = 0;
        for (char c : providerZip.substr(0, std::min<size_t>(providerZip.size(), 5))) {
            // Reading stops at the first character that is no digit. An empty zip stays 0, is in
            // no range and falls to CARR_CHAMPUS_FOUND.
            if (!IsDigitByte(c)) break;
            zip = zip * 10 + (c - '0');
        }
        return IsTricareZip(zip) ? CARR_CHAMPUS_TRICARE : CARR_CHAMPUS_FOUND;
    }
    return CARR_PAPER;
}

// Answers -1 when the id is not a "@CHTR" one and CARR_SELF_ADMIN for a claim dated before
// 20041001, with the id unchanged in both cases. A later or blank date rewrites the id to "WESTR"
// and answers CARR_GULF, which the caller takes as a signal and not as the line's class.
int TricareWestRule(std::string& payerId, std::string_view fromDate) {
    if (!payerId.starts_with("@CHTR")) return -1;
    if (!IsBlank(fromDate) && fromDate < "20041001") return CARR_SELF_ADMIN;
    payerId = "WESTR";
    return CARR_GULF;
}

int IbcInsuranceId(std::string_view payerState, std::string& payerId, std::string_view fromDate) {
    // -1 means this rule does not apply. Once the payer state holds an "I", every path below gives
    // an insurance id, so the letter tests in FindPayerInsuranceId are not reached.
    if (payerState.find('I') == std::string_view::npos) return -1;
    const std::string runDate = CurrentRunClock().DateYyyymmdd;
    // From 2003 on the run date alone decides. In an earlier run "95056" with a from date of
    // 20020331 gives 35 and with 20020401 gives 41; a blank date counts as the earlier case.
    const bool runIn2003 = runDate >= "20030101";
    if (payerId.starts_with("95056")) {
        if (runIn2003) return 41;
        if (IsBlank(fromDate)) return 35;
        return fromDate < "20020401" ? 35 : 41;
    }
    if (payerId.starts_with("9505E")) {
        if (runIn2003) return 42;
        if (!IsBlank(fromDate) && fromDate >= "20020401") return 42;
        // The older insurance 35 goes with a different payer id, so the id is rewritten together
        // with the result.
        payerId = "95056HMO";
        return 35;
    }
    return payerId.starts_with("2303E") ? 42 : 41;
}

// Turns a payer name into an insurance id and fills the state, office, payer id and source on the
// way. The payer list comes first, keyword rules help when it has no entry, and the id found is
// then matched against the practice's codes, the fixed ids, the "I" rule and the state letters, in
// that order.
int FindPayerInsuranceId(std::string_view payerName, std::string& payerState,
                         std::string& claimOfficeCode, std::string& payerId,
                         std::string& sourceCode, int providerStateKey, const CInsOpt& options,
                         CInsuranceTable& insurances, std::string_view fromDate) {
    // The cut can leave a blank at the end, for instance when character 33 is a gap between words,
    // so trimming follows it.
    std::string key(payerName.substr(0, std::min(payerName.size(), kLookupWidth)));
    TrimBlanks(key);
    std::string groupPolicy;
    bool found =
        Payors().LookupByName(key, groupPolicy, claimOfficeCode, payerId, sourceCode, payerState);

    // An encounter of the SMART PLAN wins over the payer list.
    if (IsSmartPlanName(payerName) && IsEncounterName(payerName)) {
        payerId = "@SMAR";
        found = true;
    } else if (!found && PayerIdFromKeywords(payerName, providerStateKey, payerId)) {
        found = true;
    }

    // Runs before the practice's codes are compared, so those are searched with the replacement
    // id.
    for (const PayerIdFallback& f : kPayerIdFallbacks)
        if (payerId == f.payerId && !insurances.FindById(f.insuranceId)) payerId = f.replacement;

    if (!found) return kUnlistedPayer;

    // The practice's own code outranks the fixed table, which therefore only fills gaps.
    for (const DoctorDataStruct& d : options.DoctorData())
        if (d.payerCode == payerId) return d.insuranceIndex;

    if (Shell().runType == kRunUb92)
        for (const FixedPayerId& f : kFixedPayerIds)
            if (payerId == f.payerId) return f.insuranceId;

    if (int ibc = IbcInsuranceId(payerState, payerId, fromDate); ibc != -1) return ibc;

    // The state text may hold several letters and the first test that fits wins: "NT" gives 26 and
    // not 110.
    if (Contains(payerState, "N")) return 26;
    if (Contains(payerState, "T")) return 110;
    if (Contains(payerState, "H")) return 35;
    if (Contains(payerState, "B")) return 111;
    return kUnlistedPayer;
}

int ClassifyCarrierClass(Ub92ClaimRecord& claim, int line, int32_t& destinationClass,
                         CInsuranceTable& insurances, const CExtraPayerNamesList* extraNames,
                         const CInsOpt& options, int /*paperClaims*/, bool store) {
    if (line < 0 || line >= kPayerLines) return CARR_UNKNOWN;
    const size_t n = static_cast<size_t>(line);

    const std::string fromDate = NormalizeCarrierFromDate(claim.statement_from.View());
    std::string source;
    std::string payerId;
    std::string office;
    std::string payerState;

    std::string name(claim.payer_name[n].View());
    if (IsBlank(name)) return CARR_UNKNOWN;

    // A name the practice spells its own way stands for a standardized one.
    if (extraNames) {
        const CExtraPayerNamesItem* item = extraNames->FindByName(name);
        if (item && !IsBlank(item->GetPayerId())) {
            std::string standard;
            std::string state;
            Payors().LookupByPayerId(standard, kPayerNameWidth, item->GetPayerId(), state);
            // The rest of the search sees the standard name even when store is false; only the
            // claim's own text depends on store.
            name = standard;
            if (store) claim.payer_name[n].Assign(name);
        }
    }

    const std::string_view providerState = claim.practice_state_text.View();
    const int providerStateKey = StateCodeFromAbbrev(providerState);
    int id = FindPayerInsuranceId(name, payerState, office, payerId, source, providerStateKey,
                                  options, insurances, fromDate);
    if (id == kGulfInsurance) id = kGulfInsuranceMoved;
    const CInsurance* byId = insurances.FindById(id);
    // An insurance id that is not in the table counts as paper, which opens the line to the name
    // rules.
    int cls = byId ? byId->carrierId : CARR_PAPER;

    // Railroad Medicare is billed on paper.
    if (cls == CARR_PAPER && Contains(name, "MEDICARE") && ContainsAny(name, kRailroadWords))
        return CARR_PAPER;

    // Has to be read here, since the storing block overwrites this field with the new source.
    const bool claimSourceD = claim.source_of_payment[n].View().starts_with('D');
    const bool medicaidLine = Contains(name, "MEDICAID") || Contains(name, "SALUD") || claimSourceD;
    const bool unm = UnmPinHandling();

    // Two payer ids settle this by themselves. The three below belong to it only when the line is
    // also a Medicaid one, so 62310 on an ordinary line goes through the class rules.
    bool lovelace = payerId == "MLOVE" || payerId == "SX159";
    if ((payerId == "90328" || payerId == "62310" || payerId == "95266") && medicaidLine)
        lovelace = true;

    if (lovelace) {
        source = "D";
        // Test mode takes the newer class for any date. Otherwise "20040630" still gives
        // CARR_MEDICAID_LOVELACE.
        cls = (fromDate >= "20040701" || Shell().testMode) ? CARR_MEDICAID_HARRINGTON
                                                           : CARR_MEDICAID_LOVELACE;
    } else {
        Work w{name,
               medicaidLine,
               claimSourceD,
               unm,
               providerStateKey,
               providerState,
               claim.practice_zip.View(),
               payerId,
               cls,
               source};
        ApplyClassRules(w);
        cls = w.cls;
        source = std::move(w.source);
    }

    // The insurance of the class for the provider's state, else for all
    // states, else the paper insurance.
    int stateKey = providerStateKey;
    CInsurance* insurance = insurances.Find(cls, stateKey);
    if (!insurance) {
        // A state without a CARR_CONSULTEC entry is tried under Medicaid for the same state before
        // the entries for all states are searched.
        CInsurance* medicaid =
            cls == CARR_CONSULTEC ? insurances.Find(CARR_MEDICAID, providerStateKey) : nullptr;
        if (medicaid) {
            cls = CARR_MEDICAID;
            source = SourceText(medicaid->payorSrc);
            insurance = medicaid;
        } else if ((insurance = insurances.Find(cls, 0))) {
            // State number 0 stands for all states.
            stateKey = 0;
            // The table's source replaces the one from the rules, except for paper, where the
            // rules' choice such as "F" is kept.
            if (cls != CARR_PAPER) source = SourceText(insurance->payorSrc);
        } else {
            insurance = insurances.Find(CARR_PAPER, 0);
            // An unknown class stays unknown and keeps its state number, although the paper
            // insurance is used for its destination. The pointer can still be null when the table
            // has no paper entry.
            if (cls != CARR_UNKNOWN) {
                cls = CARR_PAPER;
                stateKey = 0;
            }
        }
    } else if (cls != CARR_PAPER) {
        source = SourceText(insurance->payorSrc);
    }

    // The practice's own payer code of the insurance.
    if (insurance && insurance->insuranceId > 30)
        if (const std::string* code = PayerCodeOfInsurance(options, insurance->insuranceId))
            payerId = *code;

    // Comes after the practice's own code was put in, so a code that does not begin with "@CHTR"
    // keeps the line out of this rule. The call also changes payerId, which is stored below.
    if (cls == CARR_CHAMPUS_TRICARE && TricareWestRule(payerId, fromDate) == CARR_GULF) {
        cls = CARR_THIN;
        stateKey = 0;
        insurance = insurances.Find(CARR_THIN, 0);
    }

    if (store) {
        claim.payer_carrier_class[n] = cls;
        claim.payer_state_number[n] = stateKey;
        // The first line stands for the whole claim, so it alone sets the claim's class, state and
        // destination.
        if (line == 0) {
            claim.carrier_class = cls;
            claim.carrier_state_number = stateKey;
            // Without an insurance the line's own class stands for its
            // destination.
            destinationClass = insurance ? insurance->destinationCarrierId : cls;
        }
        if (destinationClass == CARR_COMMERCIAL)
            claim.payer_plan_code[n].Assign(office);
        else if (destinationClass == CARR_IBC)
            claim.payer_plan_code[n].Assign("NJ01");
        else
            claim.payer_plan_code[n].Assign("");
        claim.payer_id[n].Assign(payerId);
        claim.source_of_payment[n].Assign(source);
    }
    return cls;
}

void AssignCarrierClass(Ub92ClaimRecord& claim, int line, int32_t& destinationClass,
                        CInsuranceTable& insurances, const CExtraPayerNamesList* extraNames,
                        const CInsOpt& options, int paperClaims) {
    if (line < 0 || line >= kPayerLines) return;
    const size_t n = static_cast<size_t>(line);

    std::string cleaned(claim.payer_name[n].View());
    // The filtered name is written back before classifying, so every later comparison and the
    // stored claim use the same text.
    StripCharacters(cleaned, kPayerNameFilter);
    claim.payer_name[n].Assign(cleaned);

    int cls = ClassifyCarrierClass(claim, line, destinationClass, insurances, extraNames, options,
                                   paperClaims, true);
    // Needed for the early returns of ClassifyCarrierClass, which give a class without storing it.
    claim.payer_carrier_class[n] = cls;

    // A secondary payer that fits no carrier is still recognised by the kind
    // of payer its name says.
    if (line != 0 && cls == CARR_PAPER) {
        // Read again after classifying, because the name may have been replaced by its standard
        // form.
        const std::string_view name = claim.payer_name[n].View();
        if (Contains(name, "MEDICAID") || Contains(name, "SALUD") ||
            claim.source_of_payment[n].View().starts_with('D')) {
            cls = CARR_CONSULTEC;
            claim.payer_id[n].Assign("00000");
        } else if (Contains(name, "MEDICARE")) {
            cls = CARR_MEDICARE;
        } else if (Contains(name, "CHAMPUS") || Contains(name, "CHAMPVA")) {
            cls = CARR_CHAMPUS_TRICARE;
        }
    }

    const std::string_view providerState = claim.practice_state_text.View();
    int stateKey = StateCodeFromAbbrev(providerState);
    if (cls == CARR_CHAMPUS_TRICARE) {
        // Also applies to the class a secondary line just got from its name, so such a line can
        // still move to CARR_CHAMPUS_FOUND or to paper.
        cls = TricareRegionClass(providerState, claim.practice_zip.View());
        stateKey = 0;
    }

    const CInsurance* insurance = insurances.Find(cls, stateKey);
    if (!insurance) insurance = insurances.Find(cls, 0);
    if (!insurance) {
        // The paper insurance takes the line; a table without one still
        // leaves the line on paper for all states.
        cls = CARR_PAPER;
        stateKey = 0;
        insurance = insurances.Find(CARR_PAPER, 0);
    }
    // The table entry has the last word on class and state. Only the line's own fields are written
    // here; the claim's class and destinationClass keep what ClassifyCarrierClass gave them.
    claim.payer_carrier_class[n] = insurance ? insurance->carrierId : cls;
    claim.payer_state_number[n] = insurance ? insurance->carrierStateId : stateKey;
}

namespace {

// A memo never holds more results than this: a practice bills a few dozen
// payers, and a file that keeps giving new keys gains nothing from it.
constexpr size_t kMostRememberedLines = 4096;

// Without the separator "AB" followed by "C" would give the same key as "A" followed by "BC".
void AppendKeyText(std::string& key, std::string_view text) {
    key.append(text);
    key.push_back('\0'); // a field's text holds no NUL, so the key reads one way only
}

void AppendKeyNumber(std::string& key, int32_t value) {
    // Numbers take a fixed four bytes and need no separator. The bytes are in the machine's own
    // order, which is enough for a key that stays in memory.
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

} // namespace

// Looks for an earlier result with the same inputs and, on a hit, writes it into the claim and
// destinationClass. On a miss the claim is untouched and key_ is left ready for Remember, so no
// other Recall may come between the two calls.
const CarrierClassMemo::Result* CarrierClassMemo::Recall(char form, Ub92ClaimRecord& claim,
                                                         size_t n, int32_t& destinationClass,
                                                         CInsuranceTable& insurances,
                                                         const CExtraPayerNamesList* extraNames,
                                                         const CInsOpt& options) {
    // Results hold only for the tables they were worked out with.
    if (&insurances != insurances_ || extraNames != extraNames_ || &options != options_) {
        results_.clear();
        insurances_ = &insurances;
        extraNames_ = extraNames;
        options_ = &options;
    }

    key_.clear();
    // The two entry points leave different values for the same line, so "A" and "C" keep their
    // results apart.
    key_.push_back(form);
    AppendKeyNumber(key_, static_cast<int32_t>(n));
    // These three are restored on a hit, and lines after the first leave them as they came. They
    // must therefore be part of the key, or a hit would bring in the values of another claim.
    AppendKeyNumber(key_, destinationClass);
    AppendKeyNumber(key_, claim.carrier_class);
    AppendKeyNumber(key_, claim.carrier_state_number);
    // ClassifyCarrierClass can return without writing these two fields, so their old values belong
    // to its result. AssignCarrierClass always overwrites them, and leaving them out there gives
    // more hits.
    if (form == 'C') {
        AppendKeyNumber(key_, claim.payer_carrier_class[n]);
        AppendKeyNumber(key_, claim.payer_state_number[n]);
    }
    // The insurance id can depend on the run date, so a result does not carry over to another day.
    AppendKeyNumber(key_, TodayDayNumber());
    AppendKeyText(key_, claim.payer_name[n].View());
    AppendKeyText(key_, claim.source_of_payment[n].View());
    AppendKeyText(key_, claim.payer_id[n].View());
    AppendKeyText(key_, claim.payer_plan_code[n].View());
    AppendKeyText(key_, claim.statement_from.View());
    AppendKeyText(key_, claim.practice_state_text.View());
    AppendKeyText(key_, claim.practice_zip.View());

    const auto found = results_.find(key_);
    if (found == results_.end()) return nullptr;
    const Result& r = found->second;
    // Replaces everything the original call could have changed, including a name that was cleaned
    // or standardized.
    claim.payer_name[n].Assign(r.payerName);
    claim.source_of_payment[n].Assign(r.sourceOfPayment);
    claim.payer_id[n].Assign(r.payerId);
    claim.payer_plan_code[n].Assign(r.planCode);
    claim.payer_carrier_class[n] = r.payerClass;
    claim.payer_state_number[n] = r.payerState;
    claim.carrier_class = r.claimClass;
    claim.carrier_state_number = r.claimState;
    destinationClass = r.destinationClass;
    // Points into the stored results, so it has to be used before a later Recall clears them.
    return &r;
}

void CarrierClassMemo::Remember(const Ub92ClaimRecord& claim, size_t n, int32_t destinationClass,
                                int returned) {
    // A full memo takes no more entries but goes on answering from those it has; further new keys
    // are simply worked out each time.
    if (results_.size() >= kMostRememberedLines) return;
    // Uses the key built by Recall from the claim as it was before classifying. Building it now
    // would use the changed fields, and the next equal claim would not find it.
    results_.emplace(key_, Result{std::string(claim.payer_name[n].View()),
                                  std::string(claim.source_of_payment[n].View()),
                                  std::string(claim.payer_id[n].View()),
                                  std::string(claim.payer_plan_code[n].View()),
                                  claim.payer_carrier_class[n], claim.payer_state_number[n],
                                  claim.carrier_class, claim.carrier_state_number, destinationClass,
                                  returned});
}

void CarrierClassMemo::Assign(Ub92ClaimRecord& claim, int line, int32_t& destinationClass,
                              CInsuranceTable& insurances, const CExtraPayerNamesList* extraNames,
                              const CInsOpt& options, int paperClaims) {
    // The bounds test has to come before Recall, which indexes the claim's arrays with the line.
    if (line < 0 || line >= kPayerLines) return;
    const size_t n = static_cast<size_t>(line);
    // paperClaims is not part of the key, because ClassifyCarrierClass does not use it and
    // AssignCarrierClass only passes it on.
    if (Recall('A', claim, n, destinationClass, insurances, extraNames, options) != nullptr) return;
    AssignCarrierClass(claim, line, destinationClass, insurances, extraNames, options, paperClaims);
    // This form returns nothing, so 0 just fills the field.
    Remember(claim, n, destinationClass, 0);
}

int CarrierClassMemo::Classify(Ub92ClaimRecord& claim, int line, int32_t& destinationClass,
                               CInsuranceTable& insurances, const CExtraPayerNamesList* extraNames,
                               const CInsOpt& options, int paperClaims) {
    if (line < 0 || line >= kPayerLines) return CARR_UNKNOWN;
    const size_t n = static_cast<size_t>(line);
    if (const Result* r = Recall('C', claim, n, destinationClass, insurances, extraNames, options))
        return r->returned;
    // Always stores, since a hit writes into the claim as well. A caller that wants the class
    // without changing the claim has to call ClassifyCarrierClass directly with store set to
    // false.
    const int cls = ClassifyCarrierClass(claim, line, destinationClass, insurances, extraNames,
                                         options, paperClaims, true);
    Remember(claim, n, destinationClass, cls);
    return cls;
}

} // namespace corvix
