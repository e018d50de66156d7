// The address parser: print-image address groups under every layout code,
// free address lines through every branch that can be reached, and the text
// tests they are built from. Expected values are worked out by hand from the
// rules of each split.
#include "claims/address/address_parser.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "claims/tables/app_options.h"
#include "testsupport/claims/address_test_list.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

class AddressParserTest : public testsupport::claims::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        SetAppOptions(&options_);
        Put("address.list", testsupport::claims::kTestAddressList);
        ASSERT_TRUE(parser_.LoadAddressAbbreviation(dir_, false, nullptr))
            << parser_.GetErrorText();
    }

    CAppOptions options_;
    CAddressParser parser_{"address.list", "Address Abbreviations"};
};

struct Fields {
    std::string address, line2, city, state, zip;
    bool operator==(const Fields&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Fields& f) {
    return os << "[" << f.address << "|" << f.line2 << "|" << f.city << "|" << f.state << "|"
              << f.zip << "]";
}

// ---- the edge cases of the split ----------------------------------------------------

TEST_F(AddressParserTest, CityLineOfTwoWordsStateAndZip) {
    Fields f{"", "", "SPRING VALLEY OH 44101", "", ""};
    std::string message;
    EXPECT_TRUE(parser_.SplitAddressFields(f.address, f.line2, f.city, f.state, f.zip, 3, message));
    EXPECT_EQ(f, (Fields{"", "", "SPRING VALLEY", "OH", "44101"}));
    EXPECT_EQ(message, "");
}

TEST_F(AddressParserTest, CityLineWithCommaAndZipPlusFour) {
    Fields f{"", "", "DAYTON, OH 45402-1234", "", ""};
    std::string message;
    EXPECT_TRUE(parser_.SplitAddressFields(f.address, f.line2, f.city, f.state, f.zip, 3, message));
    EXPECT_EQ(f, (Fields{"", "", "DAYTON", "OH", "454021234"}));
}

TEST_F(AddressParserTest, SixTokensEndingInStateAndZip) {
    Fields f{"", "", "PORT SAINT LUCIE WEST FL 34983", "", ""};
    std::string message;
    EXPECT_TRUE(parser_.SplitAddressFields(f.address, f.line2, f.city, f.state, f.zip, 3, message));
    EXPECT_EQ(f, (Fields{"", "", "PORT SAINT LUCIE WEST", "FL", "34983"}));
}

TEST_F(AddressParserTest, StateFieldHoldingStateAndZip) {
    Fields f{"1 MAIN ST", "", "ALBUQUERQUE", "NM 87109", ""};
    std::string message;
    EXPECT_TRUE(parser_.SplitAddressFields(f.address, f.line2, f.city, f.state, f.zip, 1, message));
    EXPECT_EQ(f, (Fields{"1 MAIN ST", "", "ALBUQUERQUE", "NM", "87109"}));
}

TEST_F(AddressParserTest, TwoWordStateNameLogsTheLayoutMessage) {
    Fields f{"1 MAIN ST", "", "ALBUQUERQUE", "NEW MEXICO 87109", ""};
    TheProcessLog().Open("w");
    parser_.FixAddressFields(f.address, f.line2, f.city, f.state, f.zip, 1);
    TheProcessLog().Close();
    EXPECT_EQ(f, (Fields{"1 MAIN ST", "", "ALBUQUERQUE", "NEWMEXICO", "87109"}));
    // The message ends in its own line end and the log adds one more.
    EXPECT_EQ(Read("corvix.out"),
              "Bad state,zip; addr: [1 MAIN ST], city: [ALBUQUERQUE], state: [NEWMEXICO], zip: "
              "[87109]\r\n\r\n");
}

TEST_F(AddressParserTest, FixWithoutAnOpenLogWritesNothing) {
    Fields f{"", "", "ALBUQUERQUE", "NEW MEXICO 87109", ""};
    parser_.FixAddressFields(f.address, f.line2, f.city, f.state, f.zip, 1);
    EXPECT_EQ(f.state, "NEWMEXICO");
    EXPECT_FALSE(Has("corvix.out"));
}

TEST_F(AddressParserTest, UsaIsDroppedFromZipsAndEmptiesWholeFields) {
    Fields f{"1 MAIN ST", "", "DAYTON", "OH", "87109USA"};
    std::string message;
    EXPECT_TRUE(parser_.SplitAddressFields(f.address, f.line2, f.city, f.state, f.zip, 0, message));
    EXPECT_EQ(f.zip, "87109");

    for (int field = 0; field < 5; ++field) {
        Fields g{"1 MAIN ST", "SUITE 2", "DAYTON", "OH", "45402"};
        std::string* all[] = {&g.address, &g.line2, &g.city, &g.state, &g.zip};
        *all[field] = "USA";
        parser_.SplitAddressFields(g.address, g.line2, g.city, g.state, g.zip, 0, message);
        EXPECT_EQ(*all[field], "") << field;
    }
    // Only a field that is exactly "USA" goes.
    Fields g{"USA ", "", "", "", ""};
    parser_.SplitAddressFields(g.address, g.line2, g.city, g.state, g.zip, 0, message);
    EXPECT_EQ(g.address, "USA");
}

TEST_F(AddressParserTest, PoBoxWordAloneAndWithANumber) {
    EXPECT_FALSE(parser_.IsPoBoxAddress(""));
    EXPECT_FALSE(parser_.IsPoBoxAddress("BOX"));
    // Two words are enough for the phrase to be looked for.
    EXPECT_TRUE(parser_.IsPoBoxAddress("PO BOX"));
    EXPECT_TRUE(parser_.IsPoBoxAddress("BOX 12"));
    EXPECT_TRUE(parser_.IsPoBoxAddress("PO BOX 12"));
    EXPECT_TRUE(parser_.IsPoBoxAddress("ACME, P.O. BOX 7"));
    EXPECT_FALSE(parser_.IsPoBoxAddress("123 MAIN ST"));
    // Words are joined with single blanks whatever separated them.
    EXPECT_TRUE(parser_.IsPoBoxAddress("PO   BOX,12"));
}

TEST_F(AddressParserTest, NsfInputKeepsTheAddressField) {
    for (int format : {0, 1, 2}) {
        options_.InputFileFormat = format;
        Fields f{" 123 MAIN ST, ", "", "DAYTON OH 45402", "", ""};
        std::string message;
        EXPECT_TRUE(
            parser_.SplitAddressFields(f.address, f.line2, f.city, f.state, f.zip, 3, message));
        EXPECT_EQ(f.address, format == 0 ? "123 MAIN ST" : " 123 MAIN ST, ") << format;
        EXPECT_EQ(f.city, "DAYTON");
        EXPECT_EQ(f.state, "OH");
        EXPECT_EQ(f.zip, "45402");

        // With the address and city in one field the city is still split off.
        Fields g{"123 MAIN ST, DAYTON", "", "", "OH", "45402"};
        parser_.SplitAddressFields(g.address, g.line2, g.city, g.state, g.zip, 4, message);
        EXPECT_EQ(g.address, format == 0 ? "123 MAIN ST" : "123 MAIN ST, DAYTON") << format;
        EXPECT_EQ(g.city, "DAYTON");
    }
}

// ---- every layout's split and check -----------------------------------------------------

struct LayoutCase {
    const char* name;
    int layout;
    Fields in;
    Fields out;
    const char* message; // "" when the check passes
};

class LayoutTable : public AddressParserTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutTable, SplitsAndChecks) {
    const LayoutCase& c = GetParam();
    Fields f = c.in;
    std::string message;
    const bool ok =
        parser_.SplitAddressFields(f.address, f.line2, f.city, f.state, f.zip, c.layout, message);
    EXPECT_EQ(f, c.out);
    EXPECT_EQ(ok, std::string(c.message).empty());
    EXPECT_EQ(message, c.message);
}

const LayoutCase kLayoutCases[] = {
    // 0: four fields of their own; only cleaned.
    {"Separate",
     0,
     {" 1 MAIN ST, ", "BLDG 2", " DAYTON; ", "O.H.", "45402-1234 "},
     {"1 MAIN ST", "BLDG 2", "DAYTON", "OH", "454021234"},
     ""},
    {"SeparateNeverFails",
     0,
     {"A, B", "", "C; D", "OHIO", "1,2"},
     {"A, B", "", "C; D", "OHIO", "1,2"},
     ""},
    // 1: state and zip in the state field.
    {"StateZip",
     1,
     {"1 MAIN ST", "", "DAYTON", "OH 45402", ""},
     {"1 MAIN ST", "", "DAYTON", "OH", "45402"},
     ""},
    {"StateZipWithoutZip",
     1,
     {"1 MAIN ST", "", "DAYTON", "OH", "45402"},
     {"1 MAIN ST", "", "DAYTON", "OH", ""},
     ""},
    {"StateZipBadState",
     1,
     {"A", "", "B", "OHIO 45402", ""},
     {"A", "", "B", "OHIO", "45402"},
     "Bad state,zip; addr: [A], city: [B], state: [OHIO], zip: [45402]\n"},
    // 2: city and state in the city field; the zip field keeps its own text.
    {"CityState",
     2,
     {"1 MAIN ST", "", "DAYTON OH", "", "45402"},
     {"1 MAIN ST", "", "DAYTON", "OH", "45402"},
     ""},
    {"CityStateZipIgnored",
     2,
     {"", "", "DAYTON OH 45402", "", "99999"},
     {"", "", "DAYTON", "OH", "99999"},
     ""},
    {"CityStateNoState",
     2,
     {"A", "", "DAYTON", "", "45402"},
     {"A", "", "DAYTON", "", "45402"},
     "Bad city,state; addr: [A], city: [DAYTON], state: [], zip: [45402]\n"},
    {"CityStateLongState",
     2,
     {"", "", "DAYTON, OHIO", "", ""},
     {"", "", "DAYTON", "OHIO", ""},
     "Bad city,state; addr: [], city: [DAYTON], state: [OHIO], zip: []\n"},
    // 3: city, state and zip in the city field.
    {"CityStateZipFiveTokens",
     3,
     {"", "", "NEW PORT RICHEY FL 34652", "", ""},
     {"", "", "NEW PORT RICHEY", "FL", "34652"},
     ""},
    {"CityStateZipSplitZip",
     3,
     {"", "", "DAYTON OH 45402 1234", "", ""},
     {"", "", "DAYTON", "OH", "454021234"},
     ""},
    {"CityStateZipNoState",
     3,
     {"", "", "DAYTON 45402", "", ""},
     {"", "", "DAYTON", "", "45402"},
     "Bad city,state,zip; addr: [], city: [DAYTON], state: [], zip: [45402]\n"},
    // 4: address and city in the address field.
    {"AddrCity",
     4,
     {"123 MAIN ST, DAYTON", "", "", "OH", "45402"},
     {"123 MAIN ST", "", "DAYTON", "OH", "45402"},
     ""},
    {"AddrCityByPoBox",
     4,
     {"PO BOX 12 DAYTON", "", "", "OH", "45402"},
     {"PO BOX 12", "", "DAYTON", "OH", "45402"},
     ""},
    {"AddrCityNeither",
     4,
     {"123 MAIN ST DAYTON", "", "", "OH", ""},
     {"123 MAIN ST DAYTON", "", "", "OH", ""},
     ""},
    {"AddrCityMarkLeft",
     4,
     {"A, B, C", "", "", "", ""},
     {"A, B", "", "C", "", ""},
     "Bad addr,city; addr: [A, B], city: [C], state: [], zip: []\n"},
    // 5: as 1 and 4 together.
    {"AddrCityStateZip",
     5,
     {"123 MAIN ST; DAYTON", "", "", "OH 45402", ""},
     {"123 MAIN ST", "", "DAYTON", "OH", "45402"},
     ""},
    {"AddrCityStateZipMark",
     5,
     {"1, 2, 3", "", "", "OH 45402", ""},
     {"1, 2", "", "3", "OH", "45402"},
     "Bad addr, city and state,zip; addr: [1, 2], city: [3], state: [OH], zip: [45402]\n"},
    // 6: address, city and state in the address field.
    {"AddrCityState",
     6,
     {"123 MAIN ST, DAYTON OH", "", "", "", "45402"},
     {"123 MAIN ST", "", "DAYTON", "OH", "45402"},
     ""},
    {"AddrCityStateMarkBeforeState",
     6,
     {"123 MAIN ST, DAYTON,OH", "", "", "", ""},
     {"123 MAIN ST", "", "DAYTON", "OH", ""},
     ""},
    {"AddrCityStateMark",
     6,
     {"1, 2, 3 OH", "", "", "", ""},
     {"1, 2", "", "3", "OH", ""},
     "Bad addr,city,state; addr: [1, 2], city: [3], state: [OH], zip: []\n"},
    // 7: everything in the address field.
    {"Everything",
     7,
     {"123 MAIN ST, DAYTON, OH 45402", "", "", "", ""},
     {"123 MAIN ST", "", "DAYTON", "OH", "45402"},
     ""},
    {"EverythingSecondMark",
     7,
     {"ACME, 123 MAIN ST, DAYTON OH 45402", "", "", "", ""},
     {"ACME, 123 MAIN ST", "", "DAYTON", "OH", "45402"},
     "Bad addr,city,state,zip; addr: [ACME, 123 MAIN ST], city: [DAYTON], state: [OH], zip: "
     "[45402]\n"},
    {"EverythingByTokens",
     7,
     {"123 MAIN ST DAYTON OH 45402 USA", "", "", "", ""},
     {"123 MAIN ST DAYTON", "", "", "OH", "45402"},
     ""},
    {"EverythingByPoBox",
     7,
     {"PO BOX 7 DAYTON OH 45402-1234", "", "", "", ""},
     {"PO BOX 7", "", "DAYTON", "OH", "454021234"},
     ""},
    {"EverythingMarkLeft",
     7,
     {"A, B, DAYTON, OH 45402", "", "", "", ""},
     {"A, B", "", "DAYTON", "OH", "45402"},
     "Bad addr,city,state,zip; addr: [A, B], city: [DAYTON], state: [OH], zip: [45402]\n"},
    // Codes outside 0 to 7 split nothing.
    {"UnknownCode", 9, {" A, ", "", "B", "OH", "1"}, {"A", "", "B", "OH", "1"}, ""},
};

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTable, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- free address lines -----------------------------------------------------------------

struct LinesCase {
    const char* name;
    std::array<std::string, 4> in;
    // address 1 to 3, city, state, zip; "~" is what the caller put there.
    std::array<std::string, 6> out;
    std::array<std::string, 4> remains;
};

class LinesTable : public AddressParserTest, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(LinesTable, ParsesAndRemovesWhatItUsed) {
    const LinesCase& c = GetParam();
    AddressLineOutputs out;
    out.address1 = out.address2 = out.address3 = out.city = out.state = out.zip = "~";
    parser_.ParseAddressLines(c.in, out);
    EXPECT_EQ((std::array<std::string, 6>{out.address1, out.address2, out.address3, out.city,
                                          out.state, out.zip}),
              c.out);
    EXPECT_EQ(out.remains, c.remains);
}

const LinesCase kLinesCases[] = {
    // Zip on line 1: the comma fields, or a PO box phrase.
    {"Zip1ByCommas",
     {"JOHN DOE, 123 MAIN ST, DAYTON, OH 45402", "", "", ""},
     {"JOHN DOE", "123 MAIN ST", "", "DAYTON", "OH", "45402"},
     {"JOHN DOE, , ,  ", "", "", ""}},
    {"Zip1PoBox1",
     {"ACME INS PO BOX 12 DAYTON OH 45402", "", "", ""},
     {"ACME INS", "PO BOX 12", "", "DAYTON", "OH", "45402"},
     {"ACME INS    ", "", "", ""}},
    {"Zip1NotSplit",
     {"DAYTON OH 45402", "", "", ""},
     {"~", "~", "~", "~", "~", "~"},
     {"DAYTON OH 45402", "", "", ""}},
    // Zip on line 2.
    {"Zip2Layout7PoBox2",
     {"ACME INSURANCE", "PO BOX 12, DAYTON, OH 45402", "", ""},
     {"ACME INSURANCE", "PO BOX 12", "", "DAYTON", "OH", "45402"},
     {"ACME INSURANCE", "", "", ""}},
    {"Zip2Layout7PoBoxTokens",
     {"ACME", "P.O. BOX 12 DAYTON OH 45402", "", ""},
     {"ACME", "P.O. BOX 12", "", "DAYTON", "OH", "45402"},
     {"ACME", "", "", ""}},
    {"Zip2Layout3PoBox1",
     {"ACME PO BOX 12", "DAYTON OH 45402", "", ""},
     {"ACME", "PO BOX 12", "", "DAYTON", "OH", "45402"},
     {"ACME ", "", "", ""}},
    {"Zip2Layout3NoAddress",
     {"ACME", "DAYTON, OH 45402-1234", "", ""},
     {"~", "~", "~", "DAYTON", "OH", "454021234"},
     {"ACME", "", "", ""}},
    {"Zip2Layout1PoBox1",
     {"ACME PO BOX 12 DAYTON", "OH 45402", "", ""},
     {"ACME", "PO BOX 12", "", "DAYTON", "OH", "45402"},
     {"ACME  ", "", "", ""}},
    {"Zip2ZipOnlyPoBox1",
     {"ACME PO BOX 12 DAYTON OH", "45402", "", ""},
     {"ACME", "PO BOX 12", "", "DAYTON", "OH", "45402"},
     {"ACME   ", "", "", ""}},
    // Zip on line 3, with the PO box on no line, line 1, 2 or 3.
    {"Zip3Layout3NoPoBox",
     {"ACME INSURANCE", "123 MAIN ST", "DAYTON OH 45402", ""},
     {"ACME INSURANCE", "123 MAIN ST", "~", "DAYTON", "OH", "45402"},
     {"ACME INSURANCE", "", "", ""}},
    {"Zip3Layout3PoBox1",
     {"PO BOX 12", "SUITE 5", "DAYTON OH 45402", ""},
     {"~", "PO BOX 12", "SUITE 5", "DAYTON", "OH", "45402"},
     {"", "", "", ""}},
    {"Zip3Layout3PoBox2",
     {"ACME", "PO BOX 12", "DAYTON OH 45402 1234", ""},
     {"ACME", "PO BOX 12", "~", "DAYTON", "OH", "454021234"},
     {"ACME", "", "", ""}},
    {"Zip3Layout3PoBox3",
     {"ACME", "MAIN OFFICE", "PO BOX 9 DAYTON OH 45402", ""},
     {"~", "~", "~", "PO BOX 9 DAYTON", "OH", "45402"},
     {"ACME", "MAIN OFFICE", "", ""}},
    {"Zip3Layout1PoBox1",
     {"ACME PO BOX 12", "DAYTON", "OH 45402", ""},
     {"ACME", "PO BOX 12", "", "DAYTON", "OH", "45402"},
     {"ACME ", "", "", ""}},
    {"Zip3Layout1PoBox2",
     {"ACME", "PO BOX 12, DAYTON", "OH 45402", ""},
     {"ACME", "PO BOX 12", "", "DAYTON", "OH", "45402"},
     {"ACME", "", "", ""}},
    {"Zip3Layout1NoPoBox",
     {"ACME", "DAYTON", "OH 45402", ""},
     {"~", "~", "~", "~", "OH", "45402"},
     {"ACME", "DAYTON", "", ""}},
    {"Zip3Layout6",
     {"ACME", "123 MAIN ST, DAYTON OH", "45402", ""},
     {"ACME", "123 MAIN ST", "", "DAYTON", "OH", "45402"},
     {"ACME", "", "", ""}},
    {"Zip3Layout2PoBox1",
     {"ACME PO BOX 12", "DAYTON OH", "45402", ""},
     {"ACME", "PO BOX 12", "~", "DAYTON", "OH", "45402"},
     {"ACME ", "", "", ""}},
    {"Zip3StateLinePoBox1",
     {"ACME PO BOX 12 DAYTON", "OH", "45402", ""},
     {"ACME", "PO BOX 12", "~", "DAYTON", "OH", "45402"},
     {"ACME  ", "", "", ""}},
    // Zip on line 4.
    {"Zip4Layout3",
     {"ACME", "123 MAIN ST", "SUITE 5", "DAYTON OH 45402"},
     {"ACME", "123 MAIN ST", "SUITE 5", "DAYTON", "OH", "45402"},
     {"ACME", "", "", ""}},
    {"Zip4Layout1PoBox1",
     {"PO BOX 12", "SUITE 5", "DAYTON", "OH 45402"},
     {"~", "PO BOX 12", "SUITE 5", "DAYTON", "OH", "45402"},
     {"", "", "", ""}},
    {"Zip4Layout1PoBox2",
     {"ACME", "PO BOX 12", "DAYTON", "OH 45402"},
     {"ACME", "PO BOX 12", "~", "DAYTON", "OH", "45402"},
     {"ACME", "", "", ""}},
    {"Zip4Layout1NoPoBox",
     {"ACME", "SUITE 5", "DAYTON", "OH 45402"},
     {"~", "ACME", "SUITE 5", "DAYTON", "OH", "45402"},
     {"", "", "", ""}},
    {"Zip4Layout2PoBox1",
     {"ACME PO BOX 12 ROOM 4", "BLDG 7", "DAYTON OH", "45402"},
     {"ACME", "PO BOX 12", "ROOM 4 BLDG 7", "DAYTON", "OH", "45402"},
     {"ACME  ROOM 4", "", "", ""}},
    {"Zip4Layout2PoBox2",
     {"ACME", "PO BOX 12", "DAYTON OH", "45402"},
     {"ACME", "PO BOX 12", "~", "DAYTON", "OH", "45402"},
     {"ACME", "", "", ""}},
    {"Zip4Layout2NoPoBox",
     {"ACME", "SUITE 5", "DAYTON OH", "45402"},
     {"~", "ACME", "SUITE 5", "DAYTON", "OH", "45402"},
     {"", "", "", ""}},
    {"Zip4StateLineLayout4",
     {"ACME", "123 MAIN ST, DAYTON", "OH", "45402"},
     {"ACME", "123 MAIN ST", "~", "DAYTON", "OH", "45402"},
     {"ACME", "", "", ""}},
    {"Zip4StateLinePoBox1",
     {"ACME PO BOX 12 ROOM 4", "DAYTON", "OH", "45402"},
     {"ACME", "PO BOX 12", "ROOM 4", "DAYTON", "OH", "45402"},
     {"ACME  ", "", "", ""}},
    {"Zip4StateLineNoPoBox",
     {"ACME", "DAYTON", "OH", "45402"},
     {"~", "ACME", "~", "DAYTON", "OH", "45402"},
     {"", "", "", ""}},
    // No zip line; blank lines are skipped.
    {"NoZipLine",
     {"", "ACME", "  ", "MAIN ST"},
     {"~", "~", "~", "~", "~", "~"},
     {"ACME", "MAIN ST", "", ""}},
};

INSTANTIATE_TEST_SUITE_P(Branches, LinesTable, ::testing::ValuesIn(kLinesCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The branches where a later step finds nothing more, and the work fields a
// failed split leaves behind for the next step.
const LinesCase kFallThroughCases[] = {
    // Line 2 gives a state and zip; line 1 has no address lines to split.
    {"Zip2Layout1NoAddress",
     {"ACME", "OH 45402", "", ""},
     {"~", "~", "~", "~", "OH", "45402"},
     {"ACME", "", "", ""}},
    // Line 2 is a zip alone; line 1 has no address lines to split.
    {"Zip2ZipOnlyNoAddress",
     {"ACME", "45402", "", ""},
     {"~", "~", "~", "~", "~", "45402"},
     {"ACME", "", "", ""}},
    // Line 2 has a zip but no state and is no zip text: the zip the state
    // split found stays in the work fields, so the comma parse of line 1
    // succeeds, but only address lines, city and state are output.
    {"Zip2DashedZipLine",
     {"PO BOX 12 DAYTON OH", "- 45402", "", ""},
     {"", "PO BOX 12", "", "DAYTON", "OH", "~"},
     {"", "- 45402", "", ""}},
    // Zip on line 3 with the PO box phrase on line 4: city, state and zip only.
    {"Zip3Layout3PoBox4",
     {"ACME", "SUITE 5", "DAYTON OH 45402", "PO BOX 12"},
     {"~", "~", "~", "DAYTON", "OH", "45402"},
     {"ACME", "SUITE 5", "", "PO BOX 12"}},
    // State and zip on line 3, PO box on line 1, but line 1's four comma
    // fields do not end in a state and zip: no address lines.
    {"Zip3Layout1PoBox1CommasFail",
     {"PO BOX 12, A, B, C", "DAYTON", "OH 45402", ""},
     {"~", "~", "~", "DAYTON", "OH", "45402"},
     {"PO BOX 12, A, B, C", "", "", ""}},
    // State and zip on line 3, PO box on line 2 with nothing after its number:
    // no city.
    {"Zip3Layout1PoBox2NoCity",
     {"ACME", "PO BOX 12", "OH 45402", ""},
     {"~", "~", "~", "~", "OH", "45402"},
     {"ACME", "PO BOX 12", "", ""}},
    // State and zip on line 3, which also holds the PO box phrase: the state
    // is the first two letters of what stands before the zip.
    {"Zip3Layout1PoBox3",
     {"ACME", "MAIN ST", "PO BOX 12 OHIO 45402", ""},
     {"~", "~", "~", "~", "PO", "45402"},
     {"ACME", "MAIN ST", " BOX 12 OHIO ", ""}},
    // Zip alone on line 3, city and state on line 2, no address lines on line 1.
    {"Zip3Layout2NoAddress",
     {"ACME", "DAYTON OH", "45402", ""},
     {"~", "~", "~", "DAYTON", "OH", "45402"},
     {"ACME", "", "", ""}},
    // Zip alone on line 3, a state alone on line 2, no city on line 1.
    {"Zip3StateLineNoAddress",
     {"ACME", "OH", "45402", ""},
     {"~", "~", "~", "~", "OH", "45402"},
     {"ACME", "", "", ""}},
    // Zip alone on line 3 and line 2 neither city and state nor a state.
    {"Zip3NoState",
     {"ACME", "DAYTON", "45402", ""},
     {"~", "~", "~", "~", "~", "45402"},
     {"ACME", "DAYTON", "", ""}},
    // State and zip on line 4 with PO boxes on lines 1 and 2: as line 1's.
    {"Zip4Layout1PoBox1And2",
     {"PO BOX 1", "PO BOX 2", "DAYTON", "OH 45402"},
     {"~", "PO BOX 1", "PO BOX 2", "DAYTON", "OH", "45402"},
     {"", "", "", ""}},
    // Zip alone on line 4 and line 3 neither city and state nor a state.
    {"Zip4NoState",
     {"ACME", "MAIN ST", "DAYTON", "45402"},
     {"~", "~", "~", "~", "~", "45402"},
     {"ACME", "MAIN ST", "DAYTON", ""}},
};

INSTANTIATE_TEST_SUITE_P(FallThroughs, LinesTable, ::testing::ValuesIn(kFallThroughCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AddressParserTest, LinesAreCutToTheirWidths) {
    AddressLineOutputs out;
    const std::string longName(60, 'N');
    parser_.ParseAddressLines({longName, "123 MAIN ST", "SUITE 5", "DAYTON OH 45402"}, out);
    EXPECT_EQ(out.address1, std::string(41, 'N'));
    // The remains are the lines as read, at most 50 characters each.
    AddressLineOutputs none;
    parser_.ParseAddressLines({longName, "", "", ""}, none);
    EXPECT_EQ(none.remains[0], std::string(50, 'N'));
}

// ---- one-line addresses by commas ------------------------------------------------------

TEST_F(AddressParserTest, CommaAddressUnderEachCode) {
    using Six = std::array<std::string, 6>; // address 1 to 3, city, state, zip
    struct Case {
        const char* name;
        int code;
        Six in;
        Six out;
    } cases[] = {
        // Without four to six comma fields, codes 15 and 14 take a state and
        // zip off the end first; 12 and 8 do not.
        {"PoBox15",
         15,
         {"ACME PO BOX 12 DAYTON OH 45402", "", "", "", "", ""},
         {"ACME", "PO BOX 12", "", "DAYTON", "OH", "45402"}},
        {"PoBox14",
         14,
         {"ACME PO BOX 12 DAYTON OH 45402", "", "", "", "", ""},
         {"ACME", "PO BOX 12", "", "DAYTON", "OH", "45402"}},
        {"PoBox12NoState",
         12,
         {"ACME PO BOX 12 DAYTON OH 45402", "", "", "", "", ""},
         {"ACME PO BOX 12 DAYTON OH 45402", "", "", "", "", ""}},
        {"PoBox8NoState",
         8,
         {"ACME PO BOX 12 DAYTON OH 45402", "", "", "", "", ""},
         {"ACME PO BOX 12 DAYTON OH 45402", "", "", "", "", ""}},
        {"PoBox12City",
         12,
         {"ACME PO BOX 12 DAYTON", "", "", "", "OH", "45402"},
         {"ACME", "PO BOX 12", "", "DAYTON", "OH", "45402"}},
        {"PoBox8Address3",
         8,
         {"ACME PO BOX 12 SUITE 5", "", "", "DAYTON", "OH", "45402"},
         {"ACME", "PO BOX 12", "SUITE 5", "DAYTON", "OH", "45402"}},
        // Four to six comma fields, whatever the code.
        {"FourFields",
         8,
         {"JOHN DOE, 123 MAIN ST, DAYTON, OH 45402", "", "", "", "", ""},
         {"JOHN DOE", "123 MAIN ST", "", "DAYTON", "OH", "45402"}},
        // Field 5 is looked at as split: its first blank must be its third
        // character, so a blank after the comma makes it no state and zip.
        {"FiveFieldsStateZip",
         15,
         {"A, B, C, DAYTON,OH 45402", "", "", "", "", ""},
         {"A", "B", "C", "DAYTON", "OH", "45402"}},
        {"FiveFieldsBlankAfterComma",
         15,
         {"A, B, C, DAYTON, OH 45402", "", "", "", "", ""},
         {"A, B, C, DAYTON, OH 45402", "", "", "", "", ""}},
        {"FiveFieldsZip",
         12,
         {"A, B, DAYTON, OH, 45402", "", "", "", "", ""},
         {"A", "B", "", "DAYTON", "OH", "45402"}},
        {"SixFields",
         14,
         {"A, B, C, DAYTON, OH, 45402", "", "", "", "", ""},
         {"A", "B", "C", "DAYTON", "OH", "45402"}},
        {"FourFieldsLongState",
         15,
         {"A, B, DAYTON, OHIO 45402", "", "", "", "", ""},
         {"A, B, DAYTON, OHIO 45402", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        Six f = c.in;
        parser_.ParseCommaAddress(f[0], f[1], f[2], f[3], f[4], f[5], c.code);
        EXPECT_EQ(f, c.out) << c.name;
    }
}

// ---- removing used text -------------------------------------------------------------------

TEST(RemoveUsedText, WholeWordsAndNineDigitZips) {
    struct Case {
        std::string line;
        std::string used;
        bool isZip;
        std::string after;
        bool removed;
    } cases[] = {
        {"DAYTON OH 45402-1234", "454021234", true, "DAYTON OH -", true},
        {"DAYTON OH 45402-1234", "454021234", false, "DAYTON OH 45402-1234", false},
        {"DAYTON OH 45402 9999", "454021234", true, "DAYTON OH 45402 9999", false},
        {"45402 1234", "454021234", true, "", true},
        {"DAYTON OH 454021234", "454021234", true, "DAYTON OH ", true},
        {"OHIO OH", "OH", false, "OHIO ", true},
        {"123 MAIN ST, ", "123 MAIN ST", false, "", true},
        {"ACME", "", false, "ACME", false},
        {"A-B", "A", false, "-B", true},
    };
    for (auto& c : cases) {
        std::string line = c.line;
        EXPECT_EQ(RemoveUsedText(line, c.used, c.isZip), c.removed) << c.line << " / " << c.used;
        EXPECT_EQ(line, c.after) << c.line << " / " << c.used;
    }
}

// ---- the text tests and splits ----------------------------------------------------------

TEST(AddressText, ZipAndStateTests) {
    std::string z = "45402USA";
    EXPECT_TRUE(IsZipText(z));
    EXPECT_EQ(z, "45402");
    std::string shortZip = "4540";
    EXPECT_FALSE(IsZipText(shortZip));
    EXPECT_TRUE(IsZipTextCopy("45402-1234USA"));
    EXPECT_FALSE(IsZipTextCopy("45402 1234"));
    EXPECT_FALSE(IsZipTextCopy("USA"));

    EXPECT_TRUE(LooksLikeState("OH"));
    EXPECT_TRUE(LooksLikeState("O.H."));
    EXPECT_FALSE(LooksLikeState("OHI"));
    EXPECT_FALSE(LooksLikeState("O"));

    EXPECT_TRUE(JoinsToZip("45402", "1234"));
    EXPECT_FALSE(JoinsToZip("4540", "21234"));
    EXPECT_FALSE(JoinsToZip("OH", "45402"));

    EXPECT_EQ(ZipTokens("", "45402"), 1);
    EXPECT_EQ(ZipTokens("OH", "45402-1234"), 1);
    EXPECT_EQ(ZipTokens("45402", "1234"), 2);
    EXPECT_EQ(ZipTokens("45-402", "12-34"), 2);
    EXPECT_EQ(ZipTokens("4540", "1234"), 0);
    EXPECT_EQ(ZipTokens("45402", "1234A"), 0);
    EXPECT_EQ(ZipTokens("45402", "123"), 0);
}

TEST(AddressText, TokensAndJoins) {
    const auto t = TokenizeAddress(" ,A;;B  C,\tD; ");
    EXPECT_EQ(t, (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(JoinTokens(t, 1, 3), "B C");
    EXPECT_EQ(JoinTokens(t, 2, 99), "C D");
    EXPECT_TRUE(TokenizeAddress(" ,; ").empty());
}

TEST(AddressText, CityStateZipBounds) {
    std::string city, state, zip;
    // The text is read to 69 characters; the zip collected stops at 12.
    const std::string word(40, 'C');
    ParseCityStateZip(word + " " + word + " " + word, city, state, zip);
    EXPECT_EQ(city, word + " " + word.substr(0, 28));
    ParseCityStateZip("DAYTON, 12345678 12345678 USA", city, state, zip);
    EXPECT_EQ(city, "DAYTON");
    EXPECT_EQ(state, "12345678");
    EXPECT_EQ(zip, "12345678");
    ParseCityStateZip("X, 1234567890 1234567890", city, state, zip);
    ParseCityStateZip("X, OH 1234567890 1234567890", city, state, zip);
    EXPECT_EQ(zip, "123456789012");
    ParseCityStateZip("   ", city, state, zip);
    EXPECT_EQ(city + state + zip, "");
}

TEST(AddressText, SplitStateZipTokensCases) {
    struct Case {
        std::string text, state, zip;
        std::string textAfter, stateAfter, zipAfter;
    } cases[] = {
        {"123 MAIN ST DAYTON OH 45402", "", "", "123 MAIN ST DAYTON", "OH", "45402"},
        {"DAYTON OH 45402 1234 USA", "", "", "DAYTON", "OH", "454021234"},
        {"DAYTON OH", "", "kept", "DAYTON", "OH", "kept"},
        {"DAYTON", "kept", "kept", "DAYTON", "kept", "kept"},
        // Nothing in front of a lone "USA": everything ends empty.
        {"USA", "OH", "45402", "", "", ""},
        {" , ", "OH", "45402", "", "", ""},
    };
    for (auto& c : cases) {
        std::string text = c.text, state = c.state, zip = c.zip;
        SplitStateZipTokens(text, state, zip);
        EXPECT_EQ(text, c.textAfter) << c.text;
        EXPECT_EQ(state, c.stateAfter) << c.text;
        EXPECT_EQ(zip, c.zipAfter) << c.text;
    }
}

TEST(AddressText, LayoutOfPositions) {
    const FieldPosition a{10, 40}, b{10, 41}, c{30, 41};
    EXPECT_EQ(AddressLayoutOf(a, b, c, FieldPosition{50, 41}), 0);
    EXPECT_EQ(AddressLayoutOf(a, b, c, c), 1);
    EXPECT_EQ(AddressLayoutOf(a, b, b, c), 2);
    EXPECT_EQ(AddressLayoutOf(a, b, b, b), 3);
    EXPECT_EQ(AddressLayoutOf(a, a, b, c), 4);
    EXPECT_EQ(AddressLayoutOf(a, a, b, b), 5);
    EXPECT_EQ(AddressLayoutOf(a, a, a, b), 6);
    EXPECT_EQ(AddressLayoutOf(a, a, a, a), 7);
}

} // namespace
} // namespace corvix
