// The keyword tests on payer names, as tables of names that pass and names
// that must not.
#include "payer_name_tests.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace corvix {
namespace {

// Checks keyword matching on payer names with tables that pair a name with the result it must
// give. CheckAll runs one table through a callable that takes just the name, so functions that
// also need a width or a Medicaid mode are first wrapped in lambdas that fix those arguments.
// Where a function has a mode, one table goes through both wrappers, and the names whose result
// depends on the mode are checked in a loop of their own. The tests share no state, so their order
// does not matter.
struct NameCase {
    std::string name;
    bool expected;
};

// The checks are EXPECT and not ASSERT, so one wrong name does not hide the rows after it. The
// quotes around the name in the message make leading and repeated blanks visible, which is all
// that some rows differ by.
void CheckAll(const char* test, const std::function<bool(std::string_view)>& fn,
              const std::vector<NameCase>& cases) {
    for (const NameCase& c : cases)
        EXPECT_EQ(fn(c.name), c.expected) << test << ": \"" << c.name << "\"";
}

TEST(PayerNameTests, SantaFeHealthCare) {
    // The lambda fixes the width at 40. The row built with 38 blanks depends on that number: 2
    // letters and 38 blanks fill the 40 characters, so HEALTHCARE starts just past the cut.
    auto fn = [](std::string_view n) { return IsSfHealthCareName(n, 40); };
    CheckAll("IsSfHealthCareName", fn,
             {{"SF HEALTHCARE", true},
              {"S.F.-HEALTH CARE", true},
              {"SANTA FE HEALTH CARE", true},
              {"S F HC", true},
              {"SFHC", true},
              {"SF :; \\/HCARE PLAN", true},
              {"  SF HEALTHCARE", true}, // trimmed first
              {"PLAN OF SF HEALTHCARE", false},
              {"SF OF HEALTHCARE", false},
              {"SF", false},
              {"SANTA FE SF HEALTHCARE", false}, // SF is not a separator
              {"S.F. SANTA FE HEALTH", false},   // SANTA FE is found first but not at the start
              {"sf healthcare", false},
              // Cut to 40 characters: the word falls beyond.
              {"SF" + std::string(38, ' ') + "HEALTHCARE", false},
              {"", false}});
}

TEST(PayerNameTests, PhpAndPresbyterian) {
    // The width is 41 here, where the other wrappers in these tests use 40.
    auto allowed = [](std::string_view n) { return IsPhpName(n, 41, MedicaidNames::Allowed); };
    auto rejected = [](std::string_view n) { return IsPhpName(n, 41, MedicaidNames::Rejected); };
    // Each of these holds SALUD or MEDICAID beside a plan word, so the mode alone decides the
    // result.
    const std::vector<std::string> medicaidNames = {
        "PRESBYTERIAN SALUD", "PRES MEDICAID PLAN",      "SALUD PHP",
        "MEDICAID PHP",       "MEDICAID PRESBYTERIAN X", "PHP MEDICAID"};
    // Both modes are checked on the same name: a function that ignored its mode would fail one of
    // the two lines.
    for (const std::string& n : medicaidNames) {
        EXPECT_TRUE(allowed(n)) << n;
        EXPECT_FALSE(rejected(n)) << n;
    }
    // Names without a Medicaid word must give the same result in both modes. The rows also
    // separate two uses of punctuation: a dash may follow the whole word, as in "PHP-NM", but may
    // not stand between its letters, as in "P-H-P".
    const std::vector<NameCase> both = {{"PHP", true},
                                        {"PHP-NM", true},
                                        {"PHP\\NM", true},
                                        {"NM/PHP", true},
                                        {"THE PHP PLAN", true},
                                        {"P.H.P.", true}, // the phrase skips points
                                        {"P H P", true},
                                        {"HEALTHPLUS OF NM", true},
                                        {"PRESBYTERIAN HEALTH PLAN", true},
                                        {"PRES HEALTH PLAN", true},
                                        {"PHPX", true}, // begins with the phrase
                                        {"PRESBYTERIAN", false},
                                        {"P-H-P", false},
                                        {"php", false},
                                        {"", false}};
    CheckAll("IsPhpName allowed", allowed, both);
    CheckAll("IsPhpName rejected", rejected, both);
}

TEST(PayerNameTests, CimarronAndQualMed) {
    auto allowed = [](std::string_view n) { return IsCimarronName(n, 40, MedicaidNames::Allowed); };
    auto rejected = [](std::string_view n) {
        return IsCimarronName(n, 40, MedicaidNames::Rejected);
    };
    // HCH has to stand as a word of its own: "X/HCH" passes because the slash ends the word before
    // it, while "HCHX" and "XHCH" fail. Misspellings are accepted one by one, so "CIMMARON" passes
    // and "CIMARON" does not.
    const std::vector<NameCase> plain = {{"HCH", true},
                                         {"HCH HEALTH", true},
                                         {"HCH-NM", true},
                                         {"THE HCH PLAN", true},
                                         {"H C H PLAN", true},
                                         {"PLAN H C H", true},
                                         {"X/HCH", true},
                                         {"HEALTH CARE HORIZONS", true},
                                         {"HEALTHCAREHORIZONS", true},
                                         {"MOLINA HEALTHCARE NM", true},
                                         {"UNM SCI", true},
                                         {"CIMMARRON", true},
                                         {"CIMARRON HEALTH", true},
                                         {"CIMMARON", true},
                                         {"HCHX", false},
                                         {"XHCH", false},
                                         {"CIMARON", false},
                                         {"", false}};
    CheckAll("IsCimarronName allowed", allowed, plain);
    CheckAll("IsCimarronName rejected", rejected, plain);
    // The same plan names as above with a Medicaid word added, which turns the result to false in
    // the rejecting mode.
    for (std::string n : {"CIMARRON MEDICAID", "MOLINA HEALTHCARE SALUD", "HCH SALUD"}) {
        EXPECT_TRUE(allowed(n)) << n;
        EXPECT_FALSE(rejected(n)) << n;
    }
    // Passed without a lambda, since this function is called with the name alone. A state is
    // required beside the plan words, so "QUALMED" fails by itself.
    CheckAll("IsQualMedNmName", IsQualMedNmName,
             {{"QUALMED NM", true},
              {"QUAL-MED OF N.M.", true},
              {"QUAL/MED NEW MEXICO", true},
              {"QUAL MED NMX", true}, // "NM" anywhere
              {"QUALMED", false},
              {"QUALMED COLORADO", false}});
}

TEST(PayerNameTests, TricareChampusAndRegions) {
    // Without a TRICARE word the region number decides: 1, 5 and 12 pass here, while 6, 11, 13 and
    // a missing number fail. The number needs a region word before it, so "CHAMPUS 3" fails. The
    // last row holds more digits than an int can take and must still give a plain false.
    CheckAll("IsChampusTricareName", IsChampusTricareName,
             {{"TRICARE REGION 6", true}, // the word wins over region 6
              {"TRI-CARE", true},
              {"TRI CARE WEST", true},
              {"CHAMPUS REGION 1", true},
              {"CHAMPUS REG 12", true},
              {"CHAMPUS RGN 5", true},
              {"CHAMPUS REG 6", false},
              {"CHAMPUS REG 11", false},
              {"CHAMPUS REG 13", false},
              {"CHAMPUS REGION", false},
              {"CHAMPUS 3", false},
              {"REG 99999999999999999999", false}});
    // Regions 6 and 11, refused in the table above, pass here, and region 1 changes sides the
    // other way. FOUND in the name is enough without a region.
    CheckAll("IsChampusFoundName", IsChampusFoundName,
             {{"CHAMPUS REG 11", true},
              {"CHAMPUS REGION 6", true},
              {"CHAMPUS FOUNDATION", true},
              {"CHAMPUS REG 1", false},
              {"TRICARE REGION 6 FOUND", true},
              {"CHAMPUS", false}});
    // The first number after the region word counts, so the 9 is not reached, and the leading zero
    // does not change the value.
    EXPECT_EQ(PayerRegionNumber("REGION 07 X 9"), 7);
    // Reading stops at the first character that is no digit, and the colon and blank before the
    // number are passed over.
    EXPECT_EQ(PayerRegionNumber("RGN: 4A"), 4);
    EXPECT_EQ(PayerRegionNumber("REG X RGN 3"), 3); // REG is looked for first
    // A number in front of the region word does not count; 0 stands for no region found.
    EXPECT_EQ(PayerRegionNumber("5 REG"), 0);
    EXPECT_EQ(PayerRegionNumber("NO REGION NUMBER"), 0);
}

TEST(PayerNameTests, BlueCrossAndHmoPhrases) {
    auto bcbs = [](std::string_view n) { return IsBcbsName(n, 40); };
    CheckAll("IsBcbsName", bcbs,
             {{"BCBS", true},
              {"B.C.B.S. OF NM", true},
              {"B C B S", true},
              {"BLUE CROSS", true},
              {"BLUE SHIELD NM", true},
              {"BC/BS", true},
              {"BC\\BS", true},
              {"BC-BS", true},
              {"BLUE CHOICE", true},
              {"BLUE-CROSS", false}, // a dash is not skipped
              {"BLUE", false},
              {"bcbs", false}});
    // "HMO NM" and "HMO COLORADO" appear in this table and in the next with opposite results, so a
    // change to one function that takes over the other state's names shows up.
    auto hmoNm = [](std::string_view n) { return IsBlueHmoNmName(n, 40); };
    CheckAll("IsBlueHmoNmName", hmoNm,
             {{"HMO NM", true},
              {"HMO NEW MEXICO", true},
              {"BLUE PREMIER", true},
              {"BC/BS HMO", true},
              {"NM/HMO", true},
              {"HMO COLORADO", false}});
    auto hmoCo = [](std::string_view n) { return IsBlueHmoCoName(n, 40); };
    CheckAll("IsBlueHmoCoName", hmoCo,
             {{"HMO COLORADO", true},
              {"HMO C", true},
              {"BLUE ADVANTAGE", true},
              {"BLUE-ADVANTAGE", true},
              {"BCBS HMO", true},
              {"HMO NM", false}});
    // The two words may be joined or parted by a blank, a slash or a point.
    auto home = [](std::string_view n) { return IsHomeHealthName(n, 40); };
    CheckAll("IsHomeHealthName", home,
             {{"HOME HEALTH", true},
              {"HOMEHEALTH", true},
              {"HOME/HEALTH AGENCY", true},
              {"HOME.HEALTH", true},
              {"HOME CARE", false}});
}

TEST(PayerNameTests, PlainWordTests) {
    // The short form must begin the name once leading blanks are gone, so "X NHP" fails, whereas
    // the written-out plan name may follow another word.
    auto nhp = [](std::string_view n) { return IsNhpName(n, 40); };
    CheckAll("IsNhpName", nhp,
             {{"NHP", true},
              {"N H P OF MA", true},
              {"NEIGHBORHOOD HEALTH PLAN", true},
              {"THE NEIGHBORHOOD HLTH PLAN", true},
              {"X NHP", false},
              {"  NHP", true}});
    // One dash or slash may part the words, but two blanks may not.
    auto gulf = [](std::string_view n) { return IsGulfSouthName(n, 40); };
    CheckAll("IsGulfSouthName", gulf,
             {{"GULFSOUTH", true},
              {"THE GULF-SOUTH PLAN", true},
              {"GULF/SOUTH", true},
              {"GULF  SOUTH", false}});
    CheckAll("IsSmartPlanName", IsSmartPlanName,
             {{"SMART PLAN", true}, {"THE SMARTPLAN ENC", true}, {"SMART-PLAN", false}});
    // "ENCT" needs SMART somewhere in the name, before or after it; "ENCOUNTER" is enough alone.
    CheckAll("IsEncounterName", IsEncounterName,
             {{"ENCOUNTER", true},
              {"SMARTPLAN ENCT", true},
              {"ENCT SMART", true},
              {"ENCT", false},
              {"XENCTX", false}});
}

} // namespace
} // namespace corvix
