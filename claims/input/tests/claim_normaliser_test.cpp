// The claim normaliser over built claims: diagnosis codes, ids glued to
// names, HCPCS modifiers, accommodation rates, the DRG candidates, the
// university hospital provider numbers and attending ids, a whole print
// image, and the edit engine's digit count and age test.
#include "claims/input/claim_normaliser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "claims/address/address_parser.h"
#include "claims/codes/provider_table.h"
#include "claims/input/print_image_claim_list.h"
#include "claims/shell/person_name.h"
#include "claims/shell/run_log.h"
#include "claims/tables/app_options.h"
#include "claims/tables/insurance_file.h"
#include "testsupport/claims/address_test_list.h"
#include "testsupport/claims/codes/code_table_fixture.h"

namespace corvix {
namespace {

using testsupport::claims::CodeTableFixture;

// A table line: 25 columns of physician name, then key and value.
std::string DoctorLine(const std::string& key, const std::string& value) {
    // The name has 15 characters, so resize adds ten blanks and the key starts right after column
    // 25. A name longer than 25 would be cut by the same call.
    std::string name = "DR JONES ALBERT";
    name.resize(25, ' ');
    return name + key + " " + value;
}

// The tests share one options object and one heap-allocated claim. Table tests that need a fresh
// claim for each row replace record_ themselves, since a value left from the row before could pass
// for a result.
class ClaimNormaliserTest : public CodeTableFixture {
protected:
    void SetUp() override {
        CodeTableFixture::SetUp();
        // Format 0 is the starting point for each test, and it is the one under which
        // SplitIdFromName does its work. Tests that need the other input format set it to 1
        // themselves.
        options_.InputFileFormat = 0;
        // The options are handed over by address, so a test can change options_ after SetUp and
        // the code under test sees the new value at its next call.
        SetAppOptions(&options_);
        record_ = std::make_unique<Ub92ClaimRecord>();
    }

    CAppOptions options_;
    std::unique_ptr<Ub92ClaimRecord> record_;
};

// Blanks decide whether a code is touched. A code without one stays as it is, while a code with
// one loses its blanks and gets a point after the third character, or after the fourth if it
// starts with E.
TEST_F(ClaimNormaliserTest, DiagnosisCodesWithBlanksGetTheirPoint) {
    struct Case {
        const char* in;
        const char* out;
    };
    // "V1 0 2" closes up to "V102" and becomes "V10.2", and a tab counts as a blank too. "250 "
    // has nothing left to put after a point, and "ABC 12" closes up but gets no point.
    const Case cases[] = {
        {"250 00", "250.00"}, {"25000", "25000"},  {"E888 9", "E888.9"},     {"E8889", "E8889"},
        {"V10 1", "V10.1"},   {" 250 0", "250.0"}, {"250 ", "250"},          {"401 9", "401.9"},
        {"V1 0 2", "V10.2"},  {"ABC 12", "ABC12"}, {"2 5 0\t0 1", "250.01"}, {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        record_ = std::make_unique<Ub92ClaimRecord>();
        record_->principal_diag_code.Assign(c.in);
        record_->admission_diag_code.Assign(c.in);
        record_->e_code.Assign(c.in);
        // Slot 31 stands for the other diagnoses and shows that the pass over them gets at least
        // that far, although the slots before it are empty.
        record_->other_diag_code[31].Assign(c.in);
        // The normaliser must accept a null insurance file, which many of these tests pass.
        NormalizeNsfClaim(*record_, nullptr);
        EXPECT_EQ(record_->principal_diag_code.View(), c.out);
        EXPECT_EQ(record_->admission_diag_code.View(), c.out);
        EXPECT_EQ(record_->e_code.View(), c.out);
        EXPECT_EQ(record_->other_diag_code[31].View(), c.out);
    }
}

// The second argument limits how many leading blanks are accepted, and the third says how many
// characters stand before the point.
TEST_F(ClaimNormaliserTest, FormatCodeDecimal) {
    struct Case {
        const char* in;
        size_t blanks;
        size_t digits;
        const char* out;
    };
    // With a limit of 1, the two blanks of "  25000" are too many and the text stays; with 2 it
    // becomes "  250.00", blanks kept. At most two characters follow the point, so "250123" ends
    // as "250.12". A hyphen, as in "250-1", leaves the code alone.
    const Case cases[] = {
        {"25000", 14, 3, "250.00"}, {"250", 14, 3, "250"},        {"2501", 14, 3, "250.1"},
        {"E8889", 14, 4, "E888.9"}, {"  25000", 1, 3, "  25000"}, {"  25000", 2, 3, "  250.00"},
        {"250-1", 14, 3, "250-1"},  {"250123", 14, 3, "250.12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string code = c.in;
        FormatCodeDecimal(code, c.blanks, c.digits);
        EXPECT_EQ(code, c.out);
    }
}

// A first word counts as an id when it is made of letters and digits with at least one digit in
// it. "A1B2C" therefore moves to the id, while "ABC" has no digit and "12-345" has a hyphen, so
// both stay in the name.
TEST_F(ClaimNormaliserTest, SplitIdFromName) {
    struct Case {
        const char* name;
        const char* id;
        const char* newName;
        const char* newId;
    };
    // The function also puts right two fields that were filled the wrong way round: "12345" with
    // "SMITH" is swapped, and a name found in the id with an empty name field moves over. An id
    // already in its place, as in the second row, is kept.
    const Case cases[] = {
        {"12345 SMITH JOHN", "", "SMITH JOHN", "12345"},
        {"SMITH", "12345", "SMITH", "12345"},
        {"12345", "SMITH", "SMITH", "12345"},
        {"", "SMITH JOHN", "SMITH JOHN", ""},
        {"A1B2C", "", "", "A1B2C"},
        {"ABC SMITH", "", "ABC SMITH", ""},
        {"12-345 SMITH", "", "12-345 SMITH", ""},
        {"SMITH JOHN", "", "SMITH JOHN", ""},
        {"12345   SMITH  ", "", "SMITH", "12345"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixedText<45> name;
        FixedText<35> id;
        name.Assign(c.name);
        id.Assign(c.id);
        SplitIdFromName(name.Ref(), id.Ref());
        EXPECT_EQ(name.View(), c.newName);
        EXPECT_EQ(id.View(), c.newId);
    }

    // A run of 44 characters is cut to the id's 35.
    const std::string run(44, '7');
    FixedText<45> name;
    FixedText<35> id;
    name.Assign(run);
    // The nine characters beyond the id's 35 are dropped. They do not stay behind in the name,
    // which ends up empty.
    SplitIdFromName(name.Ref(), id.Ref());
    EXPECT_EQ(id.View(), run.substr(0, 35));
    EXPECT_EQ(name.View(), "");

    // NSF input keeps both.
    options_.InputFileFormat = 1;
    name.Assign("12345 SMITH JOHN");
    id.Clear();
    SplitIdFromName(name.Ref(), id.Ref());
    EXPECT_EQ(name.View(), "12345 SMITH JOHN");
    EXPECT_EQ(id.View(), "");
}

// The first five characters are the code, and what follows is read as up to two modifiers of at
// most two characters each. Blanks, commas and semicolons separate them, and a run of separators
// counts as one.
TEST_F(ClaimNormaliserTest, SplitHcpcsModifiers) {
    struct Case {
        const char* rate;
        const char* newRate;
        const char* modifier1;
        const char* modifier2;
    };
    // "ABCDE265" has no separator, so it is cut by length into "26" and "5", while the semicolon
    // in "ABCDE 2;5" ends the first modifier after one character.
    const Case cases[] = {
        {"ABCDE26,59", "ABCDE", "26", "59"}, {"ABCDE 2;5", "ABCDE", "2", "5"},
        {"ABCDE", "ABCDE", "~1", "~2"},      {"ABCDE   ", "ABCDE", "", ""},
        {"ABCDE26", "ABCDE", "26", ""},      {"ABCDE, 26 ;; 59", "ABCDE", "26", "59"},
        {"ABCDE265", "ABCDE", "26", "5"},    {"ABCDE2", "ABCDE", "2", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        FixedText<15> rate;
        FixedText<2> modifier1, modifier2;
        rate.Assign(c.rate);
        // The marks "~1" and "~2" tell an untouched modifier from a cleared one. A bare "ABCDE"
        // leaves both marks in place, but "ABCDE   " has text after the code, if only blanks, and
        // so empties both.
        modifier1.Assign("~1");
        modifier2.Assign("~2");
        SplitHcpcsModifiers(rate.Ref(), modifier1.Ref(), modifier2.Ref());
        EXPECT_EQ(rate.View(), c.newRate);
        EXPECT_EQ(modifier1.View(), c.modifier1);
        EXPECT_EQ(modifier2.View(), c.modifier2);
    }
}

// A rate printed without its point gets one only when the revenue code is in the accommodation
// range and units times rate agrees with the total. Other rates go through the modifier split.
TEST_F(ClaimNormaliserTest, AccommodationRatesAndModifiersOfAPrintImage) {
    struct Case {
        const char* revenue;
        const char* units;
        const char* rate;
        const char* total;
        const char* newRate;
        const char* modifier1;
    };
    // 3 x 250.00 is 750, so the first rate gets its point, and a total of 751 prevents it. 2 x
    // 123.45 is 246.90 and still agrees with 246, so the cents do not decide. Code 0219 is inside
    // the range and 0220 is outside, although its product agrees.
    const Case cases[] = {
        {"0120", "3", "25000", "750", "250.00", ""},    {"0120", "3", "25000", "751", "25000", ""},
        {"0219", "2", "12345", "246", "123.45", ""},    {"0220", "3", "25000", "750", "25000", ""},
        {"0450", "1", "99213GA", "100", "99213", "GA"}, {"0100", "1", "", "0", "", ""},
    };
    record_ = std::make_unique<Ub92ClaimRecord>();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The rows go into slots 0, 10, 20 and so on up to 50. The empty slots between them show
        // that the normaliser does not stop at the first blank line.
        record_->revenue_code[i * 10].Assign(c.revenue);
        record_->service_units[i * 10].Assign(c.units);
        record_->hcpcs_rates[i * 10].Assign(c.rate);
        record_->total_charges[i * 10].Assign(c.total);
    }
    NormalizePrintImageClaim(*record_, nullptr, {});
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(record_->hcpcs_rates[i * 10].View(), c.newRate);
        EXPECT_EQ(record_->modifier1[i * 10].View(), c.modifier1);
    }
}

// A candidate is accepted when, after its blanks are trimmed, it consists of one to three digits.
// A field that does not qualify is passed over and the next one is tried.
TEST_F(ClaimNormaliserTest, DrgCandidates) {
    struct Case {
        const char* wrc2;
        const char* wrc1;
        const char* lower3;
        const char* upper0;
        const char* drg;
    };
    // The first row has two usable values, and wrc_2 wins over wrc_1. "1234" and "0000" are too
    // long, and "45A" and "12.3" are not all digits. When nothing qualifies, as in the last row,
    // the DRG code stays empty.
    const Case cases[] = {
        {"123", "456", "", "", "123"},
        {"1234", "456", "", "", "456"},
        {"1234", "45A", "789", "", "789"},
        {" 12 ", "", "", "", "12"},
        {"", "", "", "7", "7"},
        {"ABC", "0000", "12.3", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wrc2);
        record_ = std::make_unique<Ub92ClaimRecord>();
        record_->wrc_2.Assign(c.wrc2);
        record_->wrc_1.Assign(c.wrc1);
        record_->box31_lower[3].Assign(c.lower3);
        record_->box31_upper[0].Assign(c.upper0);
        NormalizeNsfClaim(*record_, nullptr);
        EXPECT_EQ(record_->drg_code.View(), c.drg);
    }
}

// The new number is the first nine characters of the tax id followed by a three-digit suffix,
// which depends on the carrier class, the tax id and the type of bill.
TEST_F(ClaimNormaliserTest, UniversityHospitalProviderNumbers) {
    Put("corvix_doctor.dat", "");
    struct Case {
        int carrierClass;
        const char* taxId;
        const char* typeOfBill;
        const char* providerNo;
    };
    // Class 54 with 856000642 gives 005 for bill type 131 and 006 for 111. The "XX" after a tax id
    // is ignored. A tax id or a carrier class that is not covered leaves the old number in place.
    const Case cases[] = {
        {54, "856000642", "131", "856000642005"},
        {54, "856000642", "111", "856000642006"},
        {36, "856003005XX", "131", "856003005003"},
        {36, "856003005", "111", "856003005002"},
        {37, "856003005", "131", "856003005001"},
        {37, "856000642", "111", "856000642007"},
        {38, "856003005", "131", "856003005007"},
        {38, "856000642", "111", "856000642073"},
        {38, "123456789", "111", "OLD"},
        {2, "856000642", "111", "OLD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.carrierClass) + " " + c.taxId + " " + c.typeOfBill);
        CInsuranceFile file(c.carrierClass, 0);
        record_ = std::make_unique<Ub92ClaimRecord>();
        record_->federal_tax_id.Assign(c.taxId);
        record_->type_of_bill.Assign(c.typeOfBill);
        record_->provider_no[0].Assign("OLD");
        // This is called directly and without setting UnmPin, so the choice of suffix is tested
        // apart from the option that governs it within NormalizeNsfClaim.
        ApplyUnmProviderNumbers(&file, *record_);
        EXPECT_EQ(record_->provider_no[0].View(), c.providerNo);
    }
}

TEST_F(ClaimNormaliserTest, AttendingIdsTranslateThroughTheProviderTable) {
    Put("corvix_doctor.dat", "SALUD SEQ  NAME\n" + DoctorLine("12345", "D001") + "\n" +
                                 DoctorLine("1234567", "D002") + "\n" +
                                 DoctorLine("55555", "D003") + "\n");
    // Without this option the normaliser leaves attending ids alone, as
    // WithoutUnmPinIdsAndProviderNumbersStay shows.
    options_.UnmPin = 1;
    struct Case {
        int carrierClass;
        const char* id;
        const char* newId;
    };
    // For "DR SMITH 55555" the table value replaces the whole id, but for a long id without a
    // blank the first nine characters are kept and only the rest is exchanged. Five characters are
    // enough for a lookup and four are not.
    const Case cases[] = {
        {37, "12345", "D001"},
        {38, "1234567", "D002"},
        {38, "DR SMITH 55555", "D003"},          // the part from the blank on
        {37, "ABCDEFGHI55555", "ABCDEFGHID003"}, // from position 10 of a long id
        {37, "ABCDEFGHI555", "ABCDEFGHI555"},    // a 3-character part stays
        {37, "99999", "99999"},                  // not in the table
        {37, "1234", "1234"},                    // too short to look up
        {36, "12345", "12345"},                  // class 36 does not translate
        {54, "X 123", "X 123"},                  // short ids keep their blank
        {54, "X 12345", "12345"},                // longer ones from the blank on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.carrierClass) + " " + c.id);
        CInsuranceFile file(c.carrierClass, 0);
        record_ = std::make_unique<Ub92ClaimRecord>();
        record_->attending_id.Assign(c.id);
        NormalizeNsfClaim(*record_, &file);
        EXPECT_EQ(record_->attending_id.View(), c.newId);
        // The claim stores the address of the file and not a copy. The file lives for one pass of
        // the loop only, so the claim must not follow that pointer afterwards.
        EXPECT_EQ(record_->insurance_file, &file);
    }

    FixedText<35> id;
    id.Assign("12345");
    CInsuranceFile other(36, 0);
    // A return of 1 does not mean that the id was changed: class 36 has nothing to translate and
    // also gives 1. Only a lookup that finds no entry gives 0, and it leaves the id as it was. The
    // class 37 call below finds "12345", so the class 36 call did not alter it.
    EXPECT_EQ(TranslateUnmDoctorId(&other, id.Ref(), dir_), 1);
    CInsuranceFile file(37, 0);
    EXPECT_EQ(TranslateUnmDoctorId(&file, id.Ref(), dir_), 1);
    EXPECT_EQ(id.View(), "D001");
    id.Assign("77777");
    EXPECT_EQ(TranslateUnmDoctorId(&file, id.Ref(), dir_), 0);
    EXPECT_EQ(id.View(), "77777");
    EXPECT_TRUE(fatals_.empty());
}

// Class 37, this id and this tax id are all ones that the translation would otherwise act on, so
// it is the option alone that keeps them as they are. The link to the insurance file and its flag
// are still copied into the claim.
TEST_F(ClaimNormaliserTest, WithoutUnmPinIdsAndProviderNumbersStay) {
    CInsuranceFile file(37, 0);
    file.hipaaFlag = 1;
    record_->attending_id.Assign("DR X 12345");
    record_->federal_tax_id.Assign("856003005");
    record_->provider_no[0].Assign("P1");
    NormalizeNsfClaim(*record_, &file);
    EXPECT_EQ(record_->attending_id.View(), "DR X 12345");
    EXPECT_EQ(record_->provider_no[0].View(), "P1");
    EXPECT_EQ(record_->insurance_file, &file);
    EXPECT_EQ(record_->insurance_file_value, 1);
    // With the option off, the provider table is not even loaded, so a run without it needs no
    // corvix_doctor.dat.
    EXPECT_EQ(LoadedProviderTable(), nullptr);
}

TEST_F(ClaimNormaliserTest, PrintImageAddressesAndNames) {
    Put("address.list", testsupport::claims::kTestAddressList);
    CAddressParser parser("address.list", "Address Abbreviations");
    ASSERT_TRUE(parser.LoadAddressAbbreviation(dir_, false, nullptr));
    // Order 0 reads a name as last name first, and 1 reads it as first name first. The insured
    // differ from the patient on purpose, so that each box is seen to use its own setting.
    options_.NameFormats[kPatientName].order = 0;
    options_.NameFormats[kInsuredName].order = 1;
    options_.NameFormats[kAttendPhysName].order = 0;

    auto& r = *record_;
    r.remarks[0].Assign("BLUE PLAN");
    r.remarks[1].Assign("PO BOX 7");
    r.remarks[2].Assign("DAYTON OH 45402");
    r.remarks[3].Assign("CALL BEFORE ADMISSION");
    r.patient_address.Assign("PO BOX 7 DAYTON OH 45402-1234");
    r.patient_name.Assign("DOE JOHN A");
    r.resp_party_name.Assign("DOE JANE");
    r.resp_party_address.Assign("1 MAIN ST");
    r.resp_party_address2.Assign("DAYTON OH 45402");
    r.attending_name.Assign("12345 SMITH ALAN");
    r.insured_name[1].Assign("SINGLE");

    PrintImageNormaliserContext context;
    context.addressParser = &parser;
    // Layout 7 splits an address that stands in one field. The patient's zip loses its hyphen on
    // the way, so "45402-1234" becomes "454021234".
    context.patientLayout = 7;
    context.respPartyLayout = 1;
    NormalizePrintImageClaim(r, nullptr, context);

    EXPECT_EQ(r.payer_address_name[0].View(), "BLUE PLAN");
    EXPECT_EQ(r.payer_address[0].View(), "PO BOX 7");
    EXPECT_EQ(r.payer_city[0].View(), "DAYTON");
    EXPECT_EQ(r.payer_state[0].View(), "OH");
    EXPECT_EQ(r.payer_zip[0].View(), "45402");
    // The expected remainders come from the parser itself, so this compares the normaliser with a
    // direct call on the same four lines and does not depend on the contents of the abbreviation
    // list.
    AddressLineOutputs remarks;
    parser.ParseAddressLines({"BLUE PLAN", "PO BOX 7", "DAYTON OH 45402", "CALL BEFORE ADMISSION"},
                             remarks);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(r.remarks_rest[i].View(), remarks.remains[i]);
    EXPECT_EQ(r.remarks[0].View(), "BLUE PLAN"); // kept until output preparation

    EXPECT_EQ(r.patient_address.View(), "PO BOX 7");
    EXPECT_EQ(r.patient_city.View(), "DAYTON");
    EXPECT_EQ(r.patient_state.View(), "OH");
    EXPECT_EQ(r.patient_zip.View(), "454021234");
    EXPECT_EQ(r.patient_last_name.View(), "DOE");
    EXPECT_EQ(r.patient_first_name.View(), "JOHN");
    EXPECT_EQ(r.patient_middle_name.View(), "A");

    // The second line stood for city, state and zip and was cleared before
    // the split.
    std::string address = "1 MAIN ST", line2, city = "DAYTON OH 45402", state = city,
                zip = city.substr(0, 12);
    parser.FixAddressFields(address, line2, city, state, zip, 1);
    EXPECT_EQ(r.resp_party_address2.View(), "");
    EXPECT_EQ(r.resp_party_city.View(), city);
    EXPECT_EQ(r.resp_party_state.View(), state);
    EXPECT_EQ(r.resp_party_zip.View(), zip);

    // The first insured took the responsible party's name; first name first.
    EXPECT_EQ(r.insured_name[0].View(), "DOE JANE");
    EXPECT_EQ(r.insured_last_name[0].View(), "JANE");
    EXPECT_EQ(r.insured_first_name[0].View(), "DOE");
    // A one-word name becomes the last name.
    EXPECT_EQ(r.insured_last_name[1].View(), "SINGLE");

    // The id has to leave the name before the name is split, or "12345" would be taken as the last
    // name.
    EXPECT_EQ(r.attending_id.View(), "12345");
    EXPECT_EQ(r.attending_last_name.View(), "SMITH");
    EXPECT_EQ(r.attending_first_name.View(), "ALAN");
}

// The provider's address split through the memo is the parser's split of
// the same text: texts met before and new ones, good and bad, every layout,
// either input format; a bad one writes its log line every time.
TEST_F(ClaimNormaliserTest, ProviderAddressMemoGivesTheParsersSplit) {
    Put("address.list", testsupport::claims::kTestAddressList);
    CAddressParser parser("address.list", "Address Abbreviations");
    ASSERT_TRUE(parser.LoadAddressAbbreviation(dir_, false, nullptr));
    struct Group {
        const char* address;
        const char* line2;
        const char* city;
        const char* state;
        const char* zip;
    };
    // The groups mix fields that are already separate, a city that repeats the state and zip, a
    // whole address in one field, untidy punctuation and an entirely empty group, so that both
    // good and bad splits occur.
    const Group groups[] = {
        {"100 MAIN ST", "", "ALBUQUERQUE", "NM", "87101"},
        {"100 MAIN ST", "", "ALBUQUERQUE NM 87101", "NM 87101", ""},
        {"PO BOX 7 DAYTON OH 45402", "", "", "", ""},
        {"1 MAIN ST, DAYTON", "SUITE 2", "DAYTON, OH", "O.H.", "45402-1234 USA"},
        {"", "", "", "", ""},
    };
    // Each group split with each layout, in both input formats, twice over:
    // the fields of every split, then the log.
    const auto splitAll = [&](ProviderAddressMemo* memo) {
        std::string fields;
        // Mode "w" starts the log afresh, so the text read at the end belongs to this run alone.
        TheProcessLog().Open("w");
        // Going back to format 0 after 1 shows that a split remembered under one format is not
        // handed out under the other. Each run makes 3 x 2 x 10 x 5 = 300 splits.
        for (int format : {0, 1, 0}) {
            options_.InputFileFormat = format;
            for (int round = 0; round < 2; ++round)
                for (int layout = -1; layout <= 8; ++layout)
                    for (const Group& g : groups) {
                        Ub92ClaimRecord& r = *record_;
                        // The split overwrites these fields in place, so they are filled again
                        // before each call. Otherwise the next layout would start from text that
                        // has already been split.
                        r.practice_address.Assign(g.address);
                        r.practice_address2.Assign(g.line2);
                        r.practice_city.Assign(g.city);
                        r.practice_state_text.Assign(g.state);
                        r.practice_zip.Assign(g.zip);
                        SplitProviderAddress(&parser, r, layout, memo);
                        fields += r.practice_address.Str() + "|" + r.practice_address2.Str() + "|" +
                                  r.practice_city.Str() + "|" + r.practice_state_text.Str() + "|" +
                                  r.practice_zip.Str() + "\n";
                    }
        }
        // The log is closed before it is read, so that everything written has reached the file.
        TheProcessLog().Close();
        return std::make_pair(fields, Read("corvix.out"));
    };
    // A null memo sends each split straight to the parser, which gives the reference for the
    // second run.
    const auto plain = splitAll(nullptr);
    ProviderAddressMemo memo;
    const auto memoised = splitAll(&memo);
    EXPECT_EQ(memoised.first, plain.first);
    EXPECT_EQ(memoised.second, plain.second);
    // This guards the comparison above, since two logs without a single complaint would also be
    // equal.
    EXPECT_NE(plain.second.find("Bad "), std::string::npos); // some groups fail their check
}

// The normaliser passes over empty address groups and empty names without
// the parser and the splitter; what they would make of them must be what it
// leaves.
TEST_F(ClaimNormaliserTest, EmptyGroupsAndNamesAsTheParserAndSplitterLeaveThem) {
    Put("address.list", testsupport::claims::kTestAddressList);
    CAddressParser parser("address.list", "Address Abbreviations");
    ASSERT_TRUE(parser.LoadAddressAbbreviation(dir_, false, nullptr));
    for (int layout = -1; layout <= 9; ++layout) {
        for (int format : {0, 1}) {
            options_.InputFileFormat = format;
            std::string address, line2, city, state, zip, message;
            // The result is true when the parser has nothing to report, so for an empty group it
            // must be false exactly for the three layouts named below.
            const bool quiet =
                parser.SplitAddressFields(address, line2, city, state, zip, layout, message);
            EXPECT_EQ(address + line2 + city + state + zip, "") << layout;
            // Only the layouts with the state in a field of its own to check
            // find an empty group wanting; the normaliser still asks the
            // parser for those, so that the log says so.
            const bool logs = layout == kLayoutStateZip || layout == kLayoutCityState ||
                              layout == kLayoutCityStateZip;
            EXPECT_EQ(quiet, !logs) << layout << " " << message;
        }
    }
    options_.InputFileFormat = 0;

    // Empty names empty every part, as the splitter does.
    PersonNameParts parts{"OLD", "X", "M", "JR"};
    SplitPersonName("", parts, kLastNameFirst, {});
    EXPECT_EQ(parts.last + parts.first + parts.middle + parts.suffix, "");
    auto& r = *record_;
    r.patient_name.Assign("DOE JOHN");
    r.insured_name[2].Clear();
    r.insured_last_name[2].Assign("OLD");
    r.insured_first_name[2].Assign("X");
    r.insured_middle_name[2].Assign("M");
    r.insured_generation[2].Assign("JR");
    r.operating_last_name.Assign("OLD");
    // A group with only a city is not empty, and under the separate layout it must come through
    // unchanged. Group 0 is the really empty one.
    r.employer_city[1].Assign("DAYTON");
    PrintImageNormaliserContext context;
    context.addressParser = &parser;
    context.employerLayouts = {kLayoutSeparate, kLayoutSeparate, kLayoutSeparate};
    NormalizePrintImageClaim(r, nullptr, context);
    EXPECT_EQ(r.insured_last_name[2].View(), "");
    EXPECT_EQ(r.insured_first_name[2].View(), "");
    EXPECT_EQ(r.insured_middle_name[2].View(), "");
    EXPECT_EQ(r.insured_generation[2].View(), "");
    EXPECT_EQ(r.operating_last_name.View(), "");
    EXPECT_EQ(r.employer_city[1].View(), "DAYTON");
    EXPECT_EQ(r.employer_city[0].View(), "");
}

// A claim often names one person in several boxes. Each box's parts are
// the splitter's for that box alone, whatever the box's order and the parts
// it held before, and a split that writes to the log writes for every box.
TEST_F(ClaimNormaliserTest, OnePersonInSeveralBoxesSplitsAsEachBoxAlone) {
    const std::vector<std::string> titles = {"MR"};
    struct Case {
        const char* name;
        int patientOrder, respPartyOrder, insuredOrder;
        const char* heldLast; // the last name the responsible party's box held
    };
    // The rows pair equal and differing orders for the same name, because a split made for one box
    // may serve another only if the order is the same. The held last name varies too, since it is
    // among the parts that the splitter is given.
    const Case cases[] = {
        {"DOE JOHN A", 0, 0, 0, ""},       {"DOE JOHN A", 0, 1, 0, ""},
        {"DOE JOHN A", 1, 1, 1, "OLD"},    {"SINGLE", 0, 0, 0, "KEPT"},
        {"MR DOE JOHN", 0, 0, 0, ""},      {"MR DOE JOHN", 1, 0, 1, ""},
        {"DE LA CRUZ ANA M", 1, 1, 0, ""}, {"DOE, JOHN JR", 0, 0, 0, "X"},
    };
    int titledLogs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options_.NameFormats[kPatientName].order = c.patientOrder;
        options_.NameFormats[kRespPartyName].order = c.respPartyOrder;
        options_.NameFormats[kInsuredName].order = c.insuredOrder;
        auto& r = *record_;
        r = Ub92ClaimRecord{};
        r.patient_name.Assign(c.name);
        r.resp_party_name.Assign(c.name);
        r.insured_name[0].Assign(c.name);
        r.resp_party_last_name.Assign(c.heldLast);

        // Each box alone, as the splitter makes it, with the log it writes.
        const auto alone = [&](std::string_view held, NameBox box, bool wholeToLast) {
            PersonNameParts parts;
            parts.last = held;
            SplitPersonName(c.name, parts,
                            options_.NameFormats[box].order == 0 ? kLastNameFirst : "FIRST", titles,
                            WriteToProcessLog);
            // Patient and insured fall back to the whole name as last name when the splitter finds
            // neither part. The responsible party has no such fallback, which is why the flag is
            // false for that box.
            if (wholeToLast && IsBlank(parts.last) && IsBlank(parts.first)) parts.last = c.name;
            return parts;
        };
        TheProcessLog().Open("w");
        // The calls run in the order patient, responsible party, insured, because the two logs are
        // compared as whole texts and so their lines must come in the same sequence.
        const PersonNameParts patient = alone("", kPatientName, true);
        const PersonNameParts respParty = alone(c.heldLast, kRespPartyName, false);
        const PersonNameParts insured = alone("", kInsuredName, true);
        TheProcessLog().Close();
        const std::string expectedLog = Read("corvix.out");

        TheProcessLog().Open("w");
        PrintImageNormaliserContext context;
        context.titles = titles;
        NormalizePrintImageClaim(r, nullptr, context);
        TheProcessLog().Close();
        EXPECT_EQ(Read("corvix.out"), expectedLog);
        for (size_t at = expectedLog.find("might be a title"); at != std::string::npos;
             at = expectedLog.find("might be a title", at + 1))
            ++titledLogs;

        const auto expect = [](const PersonNameParts& parts, std::string_view last,
                               std::string_view first, std::string_view middle,
                               std::string_view suffix) {
            // The last name is compared on its first 20 characters, the other parts in full.
            EXPECT_EQ(last, std::string_view(parts.last).substr(0, 20));
            EXPECT_EQ(first, parts.first);
            EXPECT_EQ(middle, parts.middle);
            EXPECT_EQ(suffix, parts.suffix);
        };
        expect(patient, r.patient_last_name.View(), r.patient_first_name.View(),
               r.patient_middle_name.View(), r.patient_generation.View());
        expect(respParty, r.resp_party_last_name.View(), r.resp_party_first_name.View(),
               r.resp_party_middle_name.View(), r.resp_party_generation.View());
        expect(insured, r.insured_last_name[0].View(), r.insured_first_name[0].View(),
               r.insured_middle_name[0].View(), r.insured_generation[0].View());
    }
    // The titled name's warning is written for each of the three boxes, in
    // both of its cases.
    EXPECT_EQ(titledLogs, 6);
}

// Digits are counted wherever they stand, so "V10.1" has three: letters and the point are skipped
// and do not end the count.
TEST(ClaimNormaliserServices, CountDigits) {
    EXPECT_EQ(CountDigits(""), 0);
    EXPECT_EQ(CountDigits("V10.1"), 3);
    EXPECT_EQ(CountDigits("E8497"), 4);
    EXPECT_EQ(CountDigits("ABC"), 0);
}

// The age test needs the shell's run clock but no code tables, so it uses the plain shell fixture.
class IsAtLeastAgeTest : public testsupport::claims::ShellFixture {};

TEST_F(IsAtLeastAgeTest, Cases) {
    struct Case {
        const char* birth;
        const char* reference;
        int years;
        int result;
    };
    // The run's clock is 2001-09-01.
    const Case cases[] = {
        {"01011990", "00000000", 1, 1},  {"01011990", "000000", 18, 1},
        {"01011990", "01012000", 1, 0},  {"01012000", "06012000", 1, 1},
        {"06012000", "01012000", 1, 0},  {"010100", "060100", 1, 1},
        {"01011990", "01012000", 18, 0}, {"01011990", "01012000", 5, 1},
        {"01011990", "01012000", 10, 1}, {"01011990", "12312009", 20, 0},
        {"BAD", "01012000", 18, 1},      {"01011990", "BAD", 18, 1},
        {"010190", "010100", 10, 1},     {"010190", "010100", 11, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.birth) + " " + c.reference + " " + std::to_string(c.years));
        EXPECT_EQ(IsAtLeastAge(c.birth, c.reference, c.years), c.result);
    }
}

} // namespace
} // namespace corvix
