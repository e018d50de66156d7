// The zip-to-state check with its territories and its log line for unknown
// states, the zip and tax-id forms, numeric texts and carrier groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "claims/address/zip_state_checks.h"
#include "claims/shell/run_log.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

// Checks zip, state and tax-id validation, where a result of 0 accepts and 1 rejects. Literal
// tables pin chosen inputs and their exact messages, and a separate test rebuilds the expected
// answer from the public map for the two-capital codes it holds, territories aside. The
// unknown-state test also goes through the process log and its error counter, both shared state,
// so it opens the log, resets the counter and closes the log before reading the text back.
class ZipStateChecksTest : public testsupport::claims::ShellFixture {
protected:
    std::string Log() const { return Has("corvix.out") ? Read("corvix.out") : ""; }
};

struct ZipCase {
    const char* zip;
    const char* state;
    int result;
    const char* message; // on failure
};

void CheckZipCases(const std::vector<ZipCase>& cases) {
    for (const ZipCase& c : cases) {
        SCOPED_TRACE(std::string(c.state) + " " + c.zip);
        // The preset text shows that a rejection replaces the message instead of adding to it. On
        // acceptance the text is not compared, because the check may leave a half-built list:
        // 87501 for NM returns 0 with " Zip must be in range(s) 870xx-884xx " in it.
        std::string message = "untouched";
        EXPECT_EQ(CheckZipForState(c.zip, c.state, message), c.result);
        if (c.result == 1) {
            EXPECT_EQ(message, c.message);
        }
    }
}

TEST_F(ZipStateChecksTest, ZipsAgainstStateRanges) {
    // A rejection lists all ranges of the state: 74000 gives prefix 740, which misses 733, 750-799
    // and 885, so TX names the three. Rows of 0-0, such as CN and MX, take any text, and an empty
    // zip or state is accepted before the map is consulted.
    CheckZipCases({
        {"87501", "NM", 0, ""},
        {"90210", "NM", 1, " Zip must be in range(s) 870xx-884xx for State [NM];"},
        {"88500", "TX", 0, ""}, // the third TX row
        {"73301", "TX", 0, ""},
        {"75001-1234", "TX", 0, ""},
        {"74000", "TX", 1,
         " Zip must be in range(s) 733xx-733xx 750xx-799xx 885xx-885xx for State [TX];"},
        {"06010", "CT", 0, ""},
        {"07001", "CT", 1, " Zip must be in range(s) 060xx-069xx for State [CT];"},
        {"00501", "NY", 0, ""},
        {"ABCDE", "NY", 1,
         " Zip must be in range(s) 005xx-005xx 063xx-063xx 100xx-149xx for State [NY];"},
        {"12345", "CN", 0, ""},
        {"ANY", "MX", 0, ""},
        {"99999", "XX", 0, ""},
        {"", "NM", 0, ""},
        {"90210", "", 0, ""},
        {"87501", "nm", 1, "State [nm] not found in zip to state map! Notify Corvix "},
    });
}

TEST_F(ZipStateChecksTest, Territories) {
    // The territory rule compares the whole number first, then the map compares the prefix. So
    // 96941 fails for PW although its prefix 969 fits the map row.
    CheckZipCases({
        {"96799", "AS", 0, ""},
        {"96799-1234", "AS", 0, ""}, // the zip's value ends at the "-"
        {"967991234", "AS", 1, " Zip must be 96799 for State [AS];"},
        {"96940", "PW", 0, ""},
        {"96941", "PW", 1, " Zip must be 96940 for State [PW];"},
        {"96920", "GU", 0, ""},
        {"96940", "GU", 1, " Zip must be in the range of 96910 to 96932 for State [GU];"},
        {"96941", "FM", 0, ""},
        {"96945", "FM", 1, " Zip must be in the range of 96941 to 96944 for State [FM];"},
        {"96960", "MH", 0, ""},
        {"96971", "MH", 1, " Zip must be in the range of 96960 to 96970 for State [MH];"},
        {"96952", "MP", 0, ""},
        {"96949", "MP", 1, " Zip must be in the range of 96950 to 96952 for State [MP];"},
        // Other states of the 969 prefix have no territory rule.
        {"96900", "HI", 1, " Zip must be in range(s) 967xx-968xx for State [HI];"},
    });
}

TEST_F(ZipStateChecksTest, UnknownStateIsLoggedAndCountedOnce) {
    TheProcessLog().Open("w");
    // The lower-case "nm" row of another test raises this same counter, so the counts below need a
    // fresh start.
    LogCounters().Reset();
    std::string message;
    EXPECT_EQ(CheckZipForState("12345", "ZZ", message), 1);
    EXPECT_EQ(message, "State [ZZ] not found in zip to state map! Notify Corvix ");
    EXPECT_EQ(LogCounters().hcfa, 1);
    // Closing also sets up the second call below, which must run with no log open.
    TheProcessLog().Close();
    // The check writes its line with "\n" alone; the log is expected to hold "\r\n".
    EXPECT_EQ(Log(), "***ERROR: State [ZZ] not found in zip to state map! Notify Corvix \r\n");

    // Without an open log the error is still counted.
    EXPECT_EQ(CheckZipForState("12345", "ZZ", message), 1);
    EXPECT_EQ(LogCounters().hcfa, 2);
}

TEST_F(ZipStateChecksTest, KnownStateCodes) {
    // The empty code is known because the last map row has an empty state.
    for (const char* code : {"AL", "WY", "CN", "PW", "AP", "TT", "YK", "XX", ""})
        EXPECT_EQ(IsKnownStateCode(code), 0) << code;
    for (const char* code : {"ZZ", "al", "A", "ALA", "US"})
        EXPECT_EQ(IsKnownStateCode(code), 1) << code;
    // Asserted, not expected, since the fixed indexes 88 and 89 below rely on this size.
    ASSERT_EQ(ZipStateMapSize(), 90);
    EXPECT_EQ(ZipStateMap()[88].state, "XX");
    EXPECT_EQ(ZipStateMap()[89].state, "");
    EXPECT_EQ(ZipStateMap()[0].state, "AL");
}

// Every code of two capital letters and every three-digit prefix give what
// a walk over the whole map in table order gives, the reason included.
TEST_F(ZipStateChecksTest, EveryCodeAndPrefixAgreesWithTheMapInOrder) {
    // These are left out of the walk because their finer rules are not in the map: 96945 has the
    // prefix 969 of GU but lies above 96932.
    const std::vector<std::string> territories = {"AS", "FM", "GU", "MH", "MP", "PW"};
    for (char a = 'A'; a <= 'Z'; ++a) {
        for (char b = 'A'; b <= 'Z'; ++b) {
            const std::string code{a, b};
            std::vector<ZipStateRow> rows;
            for (int i = 0; i < ZipStateMapSize(); ++i)
                if (ZipStateMap()[i].state == code) rows.push_back(ZipStateMap()[i]);
            ASSERT_EQ(IsKnownStateCode(code), rows.empty() ? 1 : 0) << code;
            if (rows.empty() ||
                std::find(territories.begin(), territories.end(), code) != territories.end())
                continue;
            for (int prefix = 0; prefix <= 999; ++prefix) {
                char zip[16];
                // Padding keeps the prefix in the first three characters: 5 becomes "00545".
                std::snprintf(zip, sizeof zip, "%03d45", prefix);
                std::string expected = " Zip must be in range(s) ";
                int result = 1;
                for (const ZipStateRow& row : rows) {
                    if (row.lowest == 0 && row.highest == 0) {
                        result = 0;
                        break;
                    }
                    char range[32];
                    std::snprintf(range, sizeof range, "%03dxx-%03dxx ", row.lowest, row.highest);
                    // The range is added before the comparison, as in the check itself, so an
                    // accepted zip still ends its text with the matching range.
                    expected += range;
                    if (prefix >= row.lowest && prefix <= row.highest) {
                        result = 0;
                        break;
                    }
                }
                if (result == 1) expected += "for State [" + code + "];";
                std::string message;
                ASSERT_EQ(CheckZipForState(zip, code, message), result) << code << " " << zip;
                // Compared on acceptance too, which pins the partial text that the literal tables
                // skip.
                ASSERT_EQ(message, expected) << code << " " << zip;
            }
        }
    }
}

TEST_F(ZipStateChecksTest, ZipFormats) {
    struct Case {
        const char* zip;
        int withExtension;
        int withoutExtension;
    };
    // With extensions allowed, five or nine digits pass, so "12345-" is accepted and "1234567" is
    // not. Without them the check stops after the first five characters, and "12345ABC" passes.
    const Case cases[] = {
        {"", 0, 0},           {"12345", 0, 0},        {"123456789", 0, 0},  {"12345-6789", 0, 0},
        {"12345 6789", 0, 0}, {"12345 - 6789", 0, 0}, {"12345-", 0, 0},     {"1234567", 1, 0},
        {"12345-67A", 1, 0},  {"12345ABC", 1, 0},     {"1234", 1, 1},       {"1234A", 1, 1},
        {" 12345", 1, 1},     {"12345-6789-", 1, 0},  {"1234567890", 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidZipFormat(c.zip, true), c.withExtension) << c.zip;
        EXPECT_EQ(IsValidZipFormat(c.zip, false), c.withoutExtension) << c.zip;
    }
}

TEST_F(ZipStateChecksTest, TaxIdFormats) {
    struct Case {
        const char* id;
        int result;
    };
    // Length counts separators as well as digits and must come to nine: "12345678" is one short,
    // while "12345678A" has the length but fails on its letter.
    const Case cases[] =
        {
            {"", 0},           {"12-345678", 0}, {"123456789", 0}, {"12 345678", 0},
            {"12-3456789", 1}, {"000000000", 1}, {"12345678", 1},  {"12345678A", 1},
            {"00-000000", 0}, // not all of its characters are "0"
        };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidTaxIdFormat(c.id), c.result) << c.id;
}

} // namespace
} // namespace corvix
