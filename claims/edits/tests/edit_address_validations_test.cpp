// The address validations over built claims: state abbreviations, zips,
// zips against their state, complete addresses and the PO box rule, with the
// whole address of the group in each message and the box-84 lines b and c
// reported as warnings.
#include "edit_address_validations.h"

#include <gtest/gtest.h>

#include <string>

#include "claims/address/address_parser.h"
#include "claims/edits/ub_box_map.h"
#include "claims/record/carrier_class.h"
#include "edit_validation_fixture.h"
#include "testsupport/claims/address_test_list.h"

namespace corvix {
namespace {

// Checks address rules on a claim the tests build box by box. SetUp loads the address phrases and
// hands the parser to the run. A test then fills a group of boxes, calls Validate with a box and
// an expression, and compares the returned text. passed_ holds the outcome of the latest Validate
// call, so it must be read before the next one. The claim, carrierColumns_ and missingText_ keep
// their values between calls within a test, so the order of the steps matters.
class AddressValidations : public testing::EditValidationFixture {
protected:
    void SetUp() override {
        EditValidationFixture::SetUp();
        Put("address.list", testsupport::claims::kTestAddressList);
        // The list must be written by Put before this load. A fatal failure in SetUp makes gtest
        // skip the test body, so no test runs with an unloaded parser.
        ASSERT_TRUE(parser_.LoadAddressAbbreviation(dir_, false, nullptr));
        // The run gets only the address of the fixture's parser; PoBoxAddresses sets this pointer
        // to null to show what depends on it.
        run_.edit.addressParser = &parser_;
    }

    // Fills the group of boxes named by the address box.
    void Address(const char* address, const char* second, const char* city, const char* state,
                 const char* zip, const std::string& addressBox, const std::string& secondBox,
                 const std::string& cityBox, const std::string& stateBox,
                 const std::string& zipBox) {
        // All five boxes are written on every call, so an empty argument clears what an earlier
        // call left there.
        Box(addressBox).At(*claim_).Assign(address);
        Box(secondBox).At(*claim_).Assign(second);
        Box(cityBox).At(*claim_).Assign(city);
        Box(stateBox).At(*claim_).Assign(state);
        Box(zipBox).At(*claim_).Assign(zip);
    }
    void Patient(const char* address, const char* second, const char* city, const char* state,
                 const char* zip) {
        Address(address, second, city, state, zip, "13a", "13a1", "13b", "13c", "13d");
    }
    // Line 'a', 'b' or 'c' of box 84.
    void Box84(char line, const char* address, const char* city, const char* state,
               const char* zip) {
        const std::string p = std::string("84") + line;
        // For line 'b' the names become 84b1, 84b1a, 84b2, 84b3 and 84b4. The second address line
        // is always blanked.
        Address(address, "", city, state, zip, p + "1", p + "1a", p + "2", p + "3", p + "4");
    }
    static BoxField Box(const std::string& name) { return FindUbBoxField(name, ""); }

    // The file name has to match the one SetUp writes.
    CAddressParser parser_{"address.list", "Address Abbreviations"};
};

// Expected in state and zip errors when the row has no invalid text of its own; box-84 warnings,
// completeness errors and PO box errors do not carry it.
constexpr char kNote[] = "Note: to guarantee correct recognition; put commas between address, "
                         "city, and state; do not use commas in the street address.";

TEST_F(AddressValidations, AddressDetailTextOfEachGroup) {
    Patient("12 ELM ST", "", "ALBUQUERQUE", "NM", "87109");
    const std::string patient = "Addr [12 ELM ST], City [ALBUQUERQUE], State [NM], Zip [87109]";
    // Any box of the group, not just the address box, leads to the same whole-address text. The
    // blank second line leaves no Addr2 part.
    for (const char* box : {"13a", "13a1", "13b", "13c", "13d"})
        EXPECT_EQ(AddressDetailText(*claim_, Box(box)), patient) << box;
    Box("13a1").At(*claim_).Assign("APT 4");
    EXPECT_EQ(AddressDetailText(*claim_, Box("13c")),
              "Addr [12 ELM ST], Addr2 [APT 4], City [ALBUQUERQUE], State [NM], Zip [87109]");

    Address("1 MAIN", "STE 2", "SANTA FE", "NM", "87501", "38b", "38c", "38d", "38e", "38f");
    const std::string party = "Addr [1 MAIN], Addr2 [STE 2], City [SANTA FE], State [NM], Zip "
                              "[87501]";
    EXPECT_EQ(AddressDetailText(*claim_, Box("38f")), party);
    // Differs from 13a1 above and 66b1a below, whose second-line boxes do give the text of their
    // group.
    EXPECT_EQ(AddressDetailText(*claim_, Box("38c")), ""); // the party's second line
    Address("9 OAK", "", "TAOS", "NM", "87571", "66b1", "66b1a", "66b2", "66b3", "66b4");
    EXPECT_EQ(AddressDetailText(*claim_, Box("66b1a")),
              "Addr [9 OAK], City [TAOS], State [NM], Zip [87571]");
    Box84('c', "5 PINE", "RATON", "NM", "87740");
    EXPECT_EQ(AddressDetailText(*claim_, Box("84c4")),
              "Addr [5 PINE], City [RATON], State [NM], Zip [87740]");
    // A box outside the address groups and a default BoxField both give an empty text instead of
    // failing.
    EXPECT_EQ(AddressDetailText(*claim_, Box("3")), "");
    EXPECT_EQ(AddressDetailText(*claim_, BoxField{}), "");
}

TEST_F(AddressValidations, StateAbbreviations) {
    Patient("12 ELM ST", "", "ALBUQUERQUE", "NX", "87109");
    const std::string reported =
        std::string("ERROR:4210 Invalid Test Field (Box 13c).  ") + kNote +
        " Data in error: Addr [12 ELM ST], City [ALBUQUERQUE], State [NX], Zip [87109]  ";
    EXPECT_EQ(Validate("13c", "state_abbrev"), reported);
    EXPECT_EQ(passed_, 0);
    EXPECT_EQ(Validate("13c", "!state_abbrev"), reported); // negation is ignored
    // The third argument takes the place of the note; the rest of the message stays the same.
    EXPECT_EQ(Validate("13c", "state_abbrev", "Bad state"),
              "ERROR:4210 Invalid Test Field (Box 13c). Bad state  Data in error: Addr [12 ELM "
              "ST], City [ALBUQUERQUE], State [NX], Zip [87109]  ");
    // A blank state passes like a known one, so this term alone does not make the state mandatory.
    for (const char* state : {"NM", "TX", ""}) {
        Box("13c").At(*claim_).Assign(state);
        EXPECT_EQ(Validate("13c", "state_abbrev"), "") << state;
        EXPECT_EQ(passed_, 1);
    }
    Box("13c").At(*claim_).Assign("nm"); // codes compare exactly
    EXPECT_NE(Validate("13c", "state_abbrev"), "");
}

TEST_F(AddressValidations, Box84StatesLinesBAndCWarn) {
    Box84('a', "1 A ST", "ALBUQUERQUE", "NM", "87109");
    // ZZ sits on line b, while the term is asked on 84a3: one call walks the lines of the box. The
    // message still names 84a3, and only the address in its data tells which line was meant.
    Box84('b', "2 B ST", "DALLAS", "ZZ", "75201");
    Box84('c', "", "", "", "");
    const std::string warning =
        "WARN :4210 Invalid Test Field (Box 84a3).  Only complete addresses with a valid state "
        "abbreviation will be passed on to the payer. This is not a valid state abbreviation Data "
        "involved: Addr [2 B ST], City [DALLAS], State [ZZ], Zip [75201]  ";
    EXPECT_EQ(Validate("84a3", "state_abbrev"), warning);
    EXPECT_EQ(passed_, 1); // a warning does not fail the claim
    // An error on line a still fails the term when line b warns after it.
    Box("84a3").At(*claim_).Assign("QQ");
    // Reports are joined in line order, the error of line a first and then the warning of line b.
    EXPECT_EQ(Validate("84a3", "state_abbrev"),
              std::string("ERROR:4210 Invalid Test Field (Box 84a3).  ") + kNote +
                  " Data in error: Addr [1 A ST], City [ALBUQUERQUE], State [QQ], Zip [87109]  " +
                  warning);
    // The later warning must not turn the failed result back into a pass.
    EXPECT_EQ(passed_, 0);
}

TEST_F(AddressValidations, ZipFormats) {
    // Both the five-digit form and the form with a hyphen and four more digits count as valid
    // zips.
    Address("1 MAIN", "", "ALBUQUERQUE", "NM", "87109-1234", "1b", "1b2", "1c", "1d", "1e");
    EXPECT_EQ(Validate("1e", "zip"), "");
    Box("1e").At(*claim_).Assign("8710");
    EXPECT_EQ(Validate("1e", "zip"),
              std::string("ERROR:4210 Invalid Test Field (Box 1e).  ") + kNote +
                  " Data in error: Addr [1 MAIN], City [ALBUQUERQUE], State [NM], Zip [8710]  ");
    EXPECT_EQ(passed_, 0);
    // Negation works for zips, unlike for state_abbrev: 8710 satisfies !zip, and 87109 below is
    // then the value in error.
    EXPECT_EQ(Validate("1e", "!zip"), "");
    Box("1e").At(*claim_).Assign("87109");
    EXPECT_EQ(Validate("1e", "!zip"),
              std::string("ERROR:4210 Invalid Test Field (Box 1e).  ") + kNote +
                  " Data in error: Addr [1 MAIN], City [ALBUQUERQUE], State [NM], Zip [87109]  ");

    // Box 84: blank zips are skipped and the first one that differs from
    // what the term expects is the only report.
    Box84('a', "", "", "", "");
    Box84('b', "2 B ST", "DALLAS", "TX", "7520");
    // Line c is wrong too, but it must not show up in the expected text because line b has already
    // been reported.
    Box84('c', "3 C ST", "AUSTIN", "TX", "787");
    EXPECT_EQ(Validate("84a4", "zip"),
              "WARN :4210 Invalid Test Field (Box 84a4).  Only complete addresses with a valid "
              "zips will be passed on to the payer. This is not a valid zip Data involved: Addr "
              "[2 B ST], City [DALLAS], State [TX], Zip [7520]  ");
    EXPECT_EQ(passed_, 1);
    Box84('a', "1 A ST", "ALBUQUERQUE", "NM", "87109");
    // Under !zip the valid 87109 on line a is the first mismatch. As it is on line a, the report
    // is an error and not a warning.
    EXPECT_EQ(Validate("84a4", "!zip"),
              std::string("ERROR:4210 Invalid Test Field (Box 84a4).  ") + kNote +
                  " Data in error: Addr [1 A ST], City [ALBUQUERQUE], State [NM], Zip [87109]  ");
    EXPECT_EQ(passed_, 0);
    Box84('b', "2 B ST", "DALLAS", "TX", "75201");
    Box84('c', "", "", "", "");
    EXPECT_EQ(Validate("84a4", "zip"), "");
}

TEST_F(AddressValidations, ZipAgainstState) {
    // 10001 lies outside 870xx-884xx, the range for NM that the box-84 test spells out.
    Patient("12 ELM ST", "", "ALBUQUERQUE", "NM", "10001");
    const std::string message = Validate("13d", "zip_to_state(box13c)");
    const std::string ending = " Data as read: State[NM] Zip[10001]  ";
    // Only the start and the end of the message are compared; the text between them is left open.
    EXPECT_TRUE(message.starts_with(std::string("ERROR:4210 Invalid Test Field (Box 13d).  ") +
                                    kNote + " Data in error: "))
        << message;
    // Guards the subtraction below: with a shorter message the unsigned difference would wrap and
    // substr would throw.
    ASSERT_GT(message.size(), ending.size());
    EXPECT_EQ(message.substr(message.size() - ending.size()), ending) << message;
    EXPECT_EQ(passed_, 0);
    // Negation changes nothing here, as with state_abbrev.
    EXPECT_EQ(Validate("13d", "!zip_to_state(box13c)"), message);
    // Nothing to compare: a blank or unknown state, a zip of the wrong form,
    // no box argument; or the zip fits.
    struct Case {
        const char* state;
        const char* zip;
        const char* expression;
    } passes[] = {
        {"NM", "87109", "zip_to_state(box13c)"}, {"NM", "87109-1234", "zip_to_state(box13c)"},
        {"", "10001", "zip_to_state(box13c)"},   {"NX", "10001", "zip_to_state(box13c)"},
        {"NM", "1000", "zip_to_state(box13c)"},  {"NM", "", "zip_to_state(box13c)"},
        {"NM", "10001", "zip_to_state"},
    };
    for (const Case& c : passes) {
        // Both boxes are set for every row, so no row depends on the one before. The last row
        // repeats the failing pair NM and 10001 and passes only because the expression names no
        // state box.
        Box("13c").At(*claim_).Assign(c.state);
        Box("13d").At(*claim_).Assign(c.zip);
        EXPECT_EQ(Validate("13d", c.expression), "") << c.state << " " << c.zip;
    }
}

TEST_F(AddressValidations, Box84ZipsAgainstStates) {
    Box84('a', "1 A ST", "ALBUQUERQUE", "NM", "87109");
    // 75201 and 78701 are both outside the NM range, while 87109 on line a is inside it. No box
    // argument is needed for box 84, since each line is compared with its own state.
    Box84('b', "2 B ST", "DALLAS", "NM", "75201");
    Box84('c', "3 C ST", "AUSTIN", "NM", "78701");
    // Lines b and c do not fit: two warnings with the box-84 text.
    const std::string head = "WARN :4210 Invalid Test Field (Box 84a4).  Only complete addresses "
                             "with a valid zips will be passed on to the payer. This zip does not "
                             "match the state Data involved:  Zip must be in range(s) "
                             "870xx-884xx for State [NM]; Data as read: State[NM] Zip[";
    EXPECT_EQ(Validate("84a4", "zip_to_state"), head + "75201]  " + head + "78701]  ");
    EXPECT_EQ(passed_, 1);
    // Line a not fitting is an error, and it stays one after the warnings.
    Box("84a4").At(*claim_).Assign("10001");
    // Position 0 means the error comes first in the text; what follows it is not compared.
    EXPECT_EQ(Validate("84a4", "zip_to_state")
                  .find("ERROR:4210 Invalid Test Field (Box 84a4).  " + std::string(kNote)),
              0u);
    EXPECT_EQ(passed_, 0);
    // The walk stops at the first line it cannot compare.
    Box("84a3").At(*claim_).Assign("");
    // Lines b and c still do not fit their state, yet nothing is reported: a blank state on line a
    // ends the walk. The plain zip term skips blank lines instead.
    EXPECT_EQ(Validate("84a4", "zip_to_state"), "");
    Box84('a', "1 A ST", "ALBUQUERQUE", "NM", "87109");
    Box("84b4").At(*claim_).Assign("7520");
    // Line a fits again, and the four-digit zip on line b now ends the walk before the mismatch on
    // line c is reached.
    EXPECT_EQ(Validate("84a4", "zip_to_state"), "");
}

TEST_F(AddressValidations, CompleteAddresses) {
    // The requirement letters are looked up by the claim's carrier class, so a one-letter
    // carrierColumns_ speaks for Medicare only.
    claim_->carrier_class = CARR_MEDICARE; // the first carrier column
    // A partly filled address is an error even when no payer requires it; a wholly blank one,
    // tried next, passes.
    Patient("", "", "ALBUQUERQUE", "", "");
    const std::string onlyCity = "ERROR:4210 Invalid Test Field (Box 13a).   Data in error: Addr "
                                 "[], City [ALBUQUERQUE], State [], Zip []  ";
    EXPECT_EQ(Validate("13a", "address_complete"), onlyCity);
    EXPECT_EQ(passed_, 0);
    EXPECT_EQ(Validate("13a", "!address_complete"), onlyCity);
    Patient("", "", "", "", "");
    EXPECT_EQ(Validate("13a", "address_complete"), "");
    // Required by the claim's primary payer: "S" in its column.
    carrierColumns_ = "S";
    EXPECT_EQ(Validate("13a", "address_complete"),
              "ERROR:4210 Invalid Test Field (Box 13a).   Data in error: This payer requires this "
              "address. Addr [], City [], State [], Zip []  ");
    // The text of the row replaces the standard sentence about the payer's requirement.
    missingText_ = "Medicare needs it";
    EXPECT_EQ(Validate("13a", "address_complete"),
              "ERROR:4210 Invalid Test Field (Box 13a).   Data in error: Medicare needs it Addr "
              "[], City [], State [], Zip []  ");
    Patient("12 ELM ST", "APT 4", "ALBUQUERQUE", "NM", "87109");
    EXPECT_EQ(Validate("13a", "address_complete"), "");
    // Another payer's column does not require it.
    claim_->carrier_class = CARR_COMMERCIAL;
    // Cleared so that the text set for Medicare cannot get into the messages below.
    missingText_.clear();
    Address("", "", "", "", "", "1b", "1b2", "1c", "1d", "1e");
    EXPECT_EQ(Validate("1b", "address_complete"), "");
    // The half-filled address still fails for a payer that does not require it.
    Address("1 MAIN", "", "", "", "87109", "1b", "1b2", "1c", "1d", "1e");
    EXPECT_EQ(Validate("1b", "address_complete"),
              "ERROR:4210 Invalid Test Field (Box 1b).   Data in error: Addr [1 MAIN], City [], "
              "State [], Zip [87109]  ");
}

TEST_F(AddressValidations, ResponsiblePartyAndBox84Completeness) {
    auto party = [&](const char* address, const char* second, const char* city, const char* state,
                     const char* zip) {
        Address(address, second, city, state, zip, "38b", "38c", "38d", "38e", "38f");
    };
    claim_->carrier_class = CARR_MEDICARE;
    struct Case {
        const char* address;
        const char* second;
        const char* city;
        const char* state;
        const char* zip;
        const char* columns;
        bool passes;
    } cases[] = {
        {"", "", "", "", "", "R", true},
        {"", "APT 4", "", "", "", "R", false}, // a second line without an address
        {"1 MAIN", "", "TAOS", "NM", "87571", "R", true},
        {"1 MAIN", "", "TAOS", "", "87571", "R", false},
        {"", "", "", "", "", "S", false},
        {"1 MAIN", "APT 4", "TAOS", "NM", "87571", "S", true},
    };
    for (const Case& c : cases) {
        // Rows with "R" let a wholly blank party pass, and the same blank party fails with "S".
        // Once any part is filled, both letters need the address to be complete.
        party(c.address, c.second, c.city, c.state, c.zip);
        carrierColumns_ = c.columns;
        EXPECT_EQ(Validate("38b", "address_complete").empty(), c.passes)
            << c.address << "/" << c.second << "/" << c.state << " " << c.columns;
    }

    // The last row of the loop left "S" here, which would make the blank line a below fail.
    carrierColumns_ = "R";
    Box84('a', "", "", "", "");
    Box84('b', "2 B ST", "DALLAS", "TX", "75201");
    Box84('c', "3 C ST", "", "TX", "78701");
    // An incomplete line c is an error here, not a warning as in the state and zip terms. The
    // message again names 84a1, the box asked about.
    EXPECT_EQ(Validate("84a1", "address_complete"),
              "ERROR:4210 Invalid Test Field (Box 84a1).   Data in error: Addr [3 C ST], City [], "
              "State [TX], Zip [78701]  ");
    // Line c is still without its city, so two lines would fail now.
    Box84('b', "", "DALLAS", "", "");
    // Only the first failing line is reported.
    EXPECT_EQ(Validate("84a1", "address_complete"),
              "ERROR:4210 Invalid Test Field (Box 84a1).   Data in error: Addr [], City [DALLAS], "
              "State [], Zip []  ");
    Box84('b', "", "", "", "");
    Box84('c', "", "", "", "");
    EXPECT_EQ(Validate("84a1", "address_complete"), "");
    carrierColumns_ = "S"; // a required first line needs its address
    EXPECT_EQ(Validate("84a1", "address_complete"),
              "ERROR:4210 Invalid Test Field (Box 84a1).   Data in error: This payer requires "
              "this address. Addr [], City [], State [], Zip []  ");
}

TEST_F(AddressValidations, UnexpectedBoxIsLoggedAndPasses) {
    const int errors = LogCounters().hcfa;
    // Gives box 3 a value, so the pass below does not come from a blank field.
    claim_->patient_control_no.Assign("A1");
    EXPECT_EQ(Validate("3", "address_complete"), "");
    EXPECT_EQ(passed_, 1);
    // Box 13b is the city of the patient's address; the PO box rule takes a group only by its
    // address box.
    EXPECT_EQ(Validate("13b", "address_is_pobox"), "");
    EXPECT_EQ(Log(), "***ERROR: Unexpected box 3 for this validation routine.\r\n"
                     "***ERROR: Unexpected box 13b for this validation routine.\r\n");
    // The log lines say ERROR, but the run's error count must stay as it was.
    EXPECT_EQ(LogCounters().hcfa, errors);
}

TEST_F(AddressValidations, PoBoxAddresses) {
    Address("PO BOX 123", "", "ALBUQUERQUE", "NM", "87109", "1b", "1b2", "1c", "1d", "1e");
    EXPECT_EQ(Validate("1b", "address_is_pobox"), "");
    EXPECT_EQ(passed_, 1);
    Address("123 MAIN ST", "", "ALBUQUERQUE", "NM", "87109", "1b", "1b2", "1c", "1d", "1e");
    // Addr2 is printed here even when it is blank, unlike in the whole-address text.
    const std::string street =
        "ERROR:4210 Invalid Test Field (Box 1b).   Data in error: Addr [123 MAIN ST], Addr2 []  ";
    EXPECT_EQ(Validate("1b", "address_is_pobox"), street);
    EXPECT_EQ(passed_, 0);
    EXPECT_EQ(Validate("1b", "!address_is_pobox"), street);
    // The second line may hold the box.
    Box("1b2").At(*claim_).Assign("P.O. BOX 9");
    // The street in 1b is unchanged; the phrase in the second line alone is enough.
    EXPECT_EQ(Validate("1b", "address_is_pobox"), "");
    // Each group by its address box.
    Address("1 MAIN", "BOX 7", "", "", "", "66c1", "66c1a", "66c2", "66c3", "66c4");
    EXPECT_EQ(Validate("66c1", "address_is_pobox"), "");
    Box84('b', "2 B ST", "DALLAS", "TX", "75201");
    // Asked for directly, line b reports an error. Only the state and zip terms turn findings on
    // lines b and c into warnings.
    EXPECT_EQ(Validate("84b1", "address_is_pobox"),
              "ERROR:4210 Invalid Test Field (Box 84b1).   Data in error: Addr [2 B ST], Addr2 "
              "[]  ");
    // Without the run's parser no phrase is known.
    run_.edit.addressParser = nullptr;
    // The same address passed at the start of this test, so the missing parser alone makes it
    // fail. The second line is blanked because it still held a PO box.
    Box("1b").At(*claim_).Assign("PO BOX 123");
    Box("1b2").At(*claim_).Assign("");
    EXPECT_EQ(Validate("1b", "address_is_pobox"),
              "ERROR:4210 Invalid Test Field (Box 1b).   Data in error: Addr [PO BOX 123], Addr2 "
              "[]  ");
}

} // namespace
} // namespace corvix
