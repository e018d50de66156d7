// Looking codes up: five-character codes through the first-character index,
// ICD codes split into base and decimal part with the incomplete-code rule,
// and modifiers with the ambulance pairs that need no table.
#include <gtest/gtest.h>

#include <string>

#include "testsupport/claims/codes/code_table_fixture.h"

namespace corvix {
namespace {

class CodeTableLookupTest : public testsupport::claims::CodeTableFixture {};

constexpr uint32_t kUntouched = 0xDEADBEEF;

TEST_F(CodeTableLookupTest, Cpt4Codes) {
    Put("cpt4.dat", "00100 C\n99201\n99213 ~D\nA0021 P\nJ1234 G\n");
    struct Case {
        const char* code;
        bool exact;
        int result;
        uint32_t word;
    };
    const Case cases[] = {
        {"99213", true, 0, 0x07FB0000},    {"00100", true, 0, 0x00030000},
        {"J1234", true, 0, 0x00090000},    {"99214", true, 1, kUntouched}, // between two codes
        {"99200", true, 1, kUntouched},   // before the first of its character
        {"Z9999", true, 1, kUntouched},   // after the last index character
        {"B0000", true, 1, kUntouched},   // a character the table does not have
        {"9921", true, 1, kUntouched},    // too short
        {"992130", true, 1, kUntouched},  // too long for the exact lookup
        {"992130", false, 0, 0x07FB0000}, // found by its first five
        {"9921", false, 1, kUntouched},    {"", false, 1, kUntouched},
        {"99213\0x", true, 0, 0x07FB0000}, // the code ends at a NUL
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        uint32_t word = kUntouched;
        EXPECT_EQ(LookupCpt4Code(c.code, word, DataDir(), c.exact), c.result);
        EXPECT_EQ(word, c.word);
    }
    uint32_t word = kUntouched;
    EXPECT_EQ(LookupCpt4Code(std::string("99213\0x", 7), word, DataDir(), true), 0);
}

TEST_F(CodeTableLookupTest, Cpt4MedicaidCodesMustHaveFiveCharacters) {
    Put("cpt4m.dat", "99201 D\n");
    uint32_t word = kUntouched;
    EXPECT_EQ(LookupCpt4MedicaidCode("992010", word, DataDir()), 1);
    EXPECT_EQ(LookupCpt4MedicaidCode("9920", word, DataDir()), 1);
    EXPECT_EQ(word, kUntouched);
    EXPECT_EQ(LookupCpt4MedicaidCode("99201", word, DataDir()), 0);
    EXPECT_EQ(word, 0x00050000u);
}

TEST_F(CodeTableLookupTest, Icd9CodesAndTheIncompleteCodeRule) {
    const char* table = "250.00 D\n250.01 M\n401 A\n401.1\nE849.7 F\nV10.1 N\nV10.21 *\n";
    Put("icd9.dat", table);
    Put("icd9_ibc.dat", table);
    struct Case {
        const char* code;
        int result;
        int expected; // ICD9
        uint32_t word;
    };
    const Case cases[] = {
        {"250.00", 0, 0, 0x80},
        {"250", 1, 5, kUntouched}, // incomplete: the full code has 5 characters
        {"250.", 1, 5, kUntouched},
        {"250.0", 1, 5, kUntouched},
        {"2500", 1, 5, kUntouched},   // without a point: base 250, decimal 0
        {"25001", 0, 0, 0x20},        // base 250, decimal 01
        {"250.02", 1, 0, kUntouched}, // complete but not in the table
        {"401", 0, 0, 0x100},         // a code without decimals is found before 401.1
        {"4011", 0, 0, 0},
        {"E8497", 0, 0, 0x10}, // base E849, decimal 7
        {"E849.7", 0, 0, 0x10},
        {"E849", 1, 5, kUntouched},
        {"E84", 1, 0, kUntouched}, // shorter than its base
        {"V10.1", 0, 0, 0x40},
        {"V102", 1, 5, kUntouched},  // V10.2 begins V10.21
        {"X10.1", 1, 0, kUntouched}, // no such first character
        {"A10", 1, 0, kUntouched},   // neither digit, V nor E, and no point
        {"", 1, 0, kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        uint32_t word = kUntouched;
        int expected = -1;
        EXPECT_EQ(LookupIcd9Code(c.code, word, expected, DataDir()), c.result);
        EXPECT_EQ(expected, c.expected);
        EXPECT_EQ(word, c.word);
        // The IBC table has the same codes but no incomplete-code rule.
        word = kUntouched;
        expected = -1;
        EXPECT_EQ(LookupIcd9IbcCode(c.code, word, expected, DataDir()), c.result);
        EXPECT_EQ(expected, 0);
        EXPECT_EQ(word, c.word);
    }
}

TEST_F(CodeTableLookupTest, Icd9ProcedureCodes) {
    Put("icd9proc.dat", "01.0 -\n01.21 *\n44.1 +\n");
    struct Case {
        const char* code;
        int result;
        int expected;
        uint32_t word;
    };
    const Case cases[] = {
        {"01.0", 0, 0, 0x1},  {"010", 0, 0, 0x1}, // without a point: base 01, decimal 0
        {"01.21", 0, 0, 0x8}, {"0121", 0, 0, 0x8}, {"01.2", 1, 4, 0}, // 01.2 begins 01.21
        {"01", 1, 3, 0},      {"44", 1, 3, 0},     {"44.1", 0, 0, 0x2}, {"44.2", 1, 0, 0},
        {"4", 1, 0, 0},       {"", 1, 0, 0},       {"011.2", 1, 0, 0}, // a base of three characters
        {"55.1", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        uint32_t word = kUntouched;
        int expected = -1;
        EXPECT_EQ(LookupIcd9ProcCode(c.code, word, expected, DataDir()), c.result);
        EXPECT_EQ(expected, c.expected);
        EXPECT_EQ(word, c.word);
    }
}

TEST_F(CodeTableLookupTest, AmbulanceModifiersNeedNoTable) {
    // No mod00.dat: reading it would stop the program.
    struct Case {
        const char* modifier;
        const char* procedure;
        int result;
    };
    const Case cases[] = {
        {"DH", "A0021", 0},  {"HD", "A0428", 0}, {"QM", "A0021", 0},
        {"AS", "A0021", 0},  {"D ", "A0021", 0}, {"DQ", "A0021", 0}, // Q begins the pairs QM and QN
        {"XY", "A0021", 1},  {"YD", "A0021", 1}, {"D", "A0021", 1},
        {"DH", "9921Y", 0},                                          // Y as fifth character
        {"XY", "9921Y", 1},  {"", "99213", 0},   {"  ", "99213", 0}, // blank modifiers are valid
        {"ABC", "99213", 1}, {"A", "99213", 1}, // only two characters can be in the table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.modifier) + "/" + c.procedure);
        uint32_t word = 0;
        EXPECT_EQ(LookupModifierCode(c.modifier, word, c.procedure, 0, dir_), c.result);
        EXPECT_EQ(word, kAllCategoriesWord);
    }
    EXPECT_EQ(LoadedCodeTable(kTableModifier), nullptr);
    EXPECT_TRUE(fatals_.empty());
}

TEST_F(CodeTableLookupTest, ModifiersFromTheProgramDirectory) {
    Put("mod00.dat", "22 D\n25 ~P\nGA\n");
    uint32_t word = 0;
    EXPECT_EQ(LookupModifierCode("25", word, "99213", 0, dir_), 0);
    EXPECT_EQ(word, 0x071F0000u);
    EXPECT_EQ(LookupModifierCode("59", word, "99213", 0, dir_), 1);
    EXPECT_EQ(word, kAllCategoriesWord);
    EXPECT_TRUE(Has("mod00.bdf"));

    // A lookup for another state number loads the table again; one for the
    // recorded number (every load records 0) keeps it.
    Put("mod00.dat", "22 G\n");
    SetTime("mod00.bdf", 0);
    EXPECT_EQ(LookupModifierCode("22", word, "99213", 0, dir_), 0);
    EXPECT_EQ(word, 0x00050000u);
    EXPECT_EQ(LookupModifierCode("22", word, "99213", 5, dir_), 0);
    EXPECT_EQ(word, 0x00090000u);
}

TEST_F(CodeTableLookupTest, TablesStayLoadedUntilFreed) {
    Put("cpt4.dat", "99213 D\n");
    uint32_t word = 0;
    ASSERT_EQ(LookupCpt4Code("99213", word, DataDir(), true), 0);
    ASSERT_NE(LoadedCodeTable(kTableCpt4), nullptr);
    EXPECT_EQ(LoadedCodeTable(kTableCpt4)->entries.size(), 1u);

    // Neither a changed text nor another data directory reloads a loaded
    // table.
    Put("cpt4.dat", "99213 G\n");
    SetTime("cpt4.bdf", 0);
    ASSERT_EQ(LookupCpt4Code("99213", word, "/nonexistent/", true), 0);
    EXPECT_EQ(word, 0x00050000u);

    FreeCodeTables();
    EXPECT_EQ(LoadedCodeTable(kTableCpt4), nullptr);
    ASSERT_EQ(LookupCpt4Code("99213", word, DataDir(), true), 0);
    EXPECT_EQ(word, 0x00090000u);
}

} // namespace
} // namespace corvix
