/*
 * Checks the two-way mapping between carrier class numbers and their CARR_ names, and the
 * predicates that sort the numbers into families. The mapping tests run the two directions against
 * each other and against typed-out pairs, then feed in names and numbers outside the table. The
 * family test compares each predicate with a hand-written list over a range wider than the table.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "claims/record/carrier_class.h"

namespace corvix {
namespace {

TEST(CarrierClassTable, EveryNumberRoundTripsExcept55) {
    InitCarrierClassTable();
    std::set<std::string> names;
    for (int n = 0; n <= 57; ++n) {
        std::string name = CarrierClassName(n);
        // 55 is the gap in 0 to 57: its name is empty, so it is left out of the round trip and of
        // the name count.
        if (n == 55) {
            EXPECT_EQ(name, "");
            continue;
        }
        ASSERT_FALSE(name.empty()) << n;
        EXPECT_EQ(name.rfind("CARR_", 0), 0u) << name;
        EXPECT_EQ(CarrierClassFromName(name), n) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 57u); // no two numbers share a name
}

TEST(CarrierClassTable, KnownPairs) {
    struct Case {
        int number;
        const char* name;
    } cases[] = {
        {0, "CARR_MEDICARE"},       {3, "CARR_BCBS"},     {18, "CARR_PAPER"},
        {22, "CARR_MEDICAID_CIM"},  {41, "CARR_IBC"},     {47, "CARR_MEDICAID_HARRINGTON"},
        {54, "CARR_MOLINA_UNMSCI"}, {56, "CARR_UNKNOWN"}, {57, "CARR_LAST"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CarrierClassName(c.number), c.name);
        EXPECT_EQ(CarrierClassFromName(c.name), c.number);
    }
}

TEST(CarrierClassTable, UnknownNamesAndNumbers) {
    // The lookup takes the exact full name: another case, a trailing blank or a missing prefix
    // falls back to CARR_UNKNOWN, number 56 in the pairs above.
    for (const char* name : {"", "CARR_", "carr_medicare", "CARR_MEDICARE ", "CARR_55", "MEDICARE"})
        EXPECT_EQ(CarrierClassFromName(name), CARR_UNKNOWN) << name;
    for (int n : {-1, 55, 58, 1000})
        EXPECT_EQ(CarrierClassName(n), "") << n;
}

TEST(CarrierClassTable, FillingAgainChangesNoLookup) {
    InitCarrierClassTable();
    InitCarrierClassTable();
    EXPECT_EQ(CarrierClassFromName("CARR_IBC_PC"), 45);
    EXPECT_EQ(CarrierClassName(45), "CARR_IBC_PC");
}

TEST(CarrierFamilies, ListedClassesOnly) {
    const std::vector<int> php = {16, 24, 25};
    const std::vector<int> cimarron = {22, 31, 34, 35, 36, 37, 38, 54};
    const std::vector<int> highmark = {39};
    const std::vector<int> ibc = {41, 42, 43, 44, 45};
    // Families overlap: 39 is also in the Highmark list and 41 to 45 are also in the IBC list, so
    // one class can satisfy two predicates.
    const std::vector<int> commercial = {2, 19, 39, 41, 42, 43, 44, 45, 52};
    auto in = [](const std::vector<int>& group, int c) {
        for (int g : group)
            if (g == c) return 1;
        return 0;
    };
    for (int c = -1; c <= 70; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(IsPhpCarrierClass(c), in(php, c));
        EXPECT_EQ(IsCimarronCarrierClass(c), in(cimarron, c));
        EXPECT_EQ(IsHighmarkCarrierClass(c), in(highmark, c));
        EXPECT_EQ(IsIbcCarrierClass(c), in(ibc, c));
        EXPECT_EQ(IsCommercialGroupCarrierClass(c), in(commercial, c));
    }
}

} // namespace
} // namespace corvix
