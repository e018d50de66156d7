// HIPAA identifiers and output preparation over built claims: provider
// numbers, qualifiers, relationship codes, the removal of extra payer lines,
// payer codes and ids, amounts, codes, the practice-name rule and remarks.
#include "claims/output/claim_output.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "claims/edits/claim_run.h"
#include "claims/edits/edit_evaluation.h"
#include "claims/record/carrier_class.h"
#include "claims/record/ub92_field_catalogue.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/run_messages.h"
#include "claims/tables/app_options.h"
#include "claims/tables/ins_opt.h"
#include "claims/tables/insurance_file.h"
#include "claims/tables/insurance_file_table.h"
#include "claims/tables/insurance_table.h"
#include "claims/tables/org_person_name_list.h"
#include "claims/tables/tax_id_list.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

const int kNm = StateCodeFromAbbrev("NM");
const int kCo = StateCodeFromAbbrev("CO");
const int kTx = StateCodeFromAbbrev("TX");

// Every text of the record, slot by slot, for comparing whole records.
std::vector<std::string> AllTexts(Ub92ClaimRecord& record) {
    // Each text carries its field name, so a failed comparison shows which field differs. Only
    // fields in the catalogue are covered; integer members such as payer_carrier_class need their
    // own checks.
    std::vector<std::string> out;
    for (const Ub92FieldInfo& field : Ub92Fields())
        for (size_t slot = 0; slot < field.slots; ++slot)
            out.push_back(std::string(field.name) + "=" + field.At(record, slot).Str());
    return out;
}

// Holds the options, tables and claim that output preparation works on. The options and both
// tables are registered by address, so a test changes options_ or rebuilds a table in place and
// the next Prepare sees it.
class ClaimOutputTest : public testsupport::claims::ShellFixture {
protected:
    // The base set-up runs first, then the defaults that many tests rely on: input format 1, NSF
    // relationship codes and empty tables. The input file name matters as well, because warnings
    // are later read back from INPUT1.gce.
    void SetUp() override {
        ShellFixture::SetUp();
        SetCurrentInputFile("INPUT1", ".ub");
        options_.InputFileFormat = 1;
        options_.HIPAAPatientRelationCode = 0;
        SetAppOptions(&options_);
        record_ = std::make_unique<Ub92ClaimRecord>();
        // The insurance table is built before the file table, since the latter's Build takes it as
        // an argument. Tests that fill the tables keep this order.
        insurances_.Build({});
        files_.Build(insurances_, {});
        run_.tables.insurances = &insurances_;
        run_.tables.insuranceFiles = &files_;
    }

    // Changes record_ in place, so the tests read their results from the same record. A null file
    // stands for a claim without a carrier file.
    void Prepare(CInsuranceFile* file = nullptr) { PrepareClaimForOutput(*record_, file, run_); }

    // Payer line n with a name, an insured and a relationship code.
    void SetPayer(size_t n, const std::string& name, const std::string& relationship) {
        record_->payer_name[n].Assign(name);
        record_->insured_last_name[n].Assign("INSURED " + name);
        record_->provider_no[n].Assign("PROV " + name);
        record_->patient_relationship[n].Assign(relationship);
        // The classes 10, 11 and 12 mark the line a payer came from, so a test can tell whether
        // the integer moved together with the texts.
        record_->payer_carrier_class[n] = static_cast<int32_t>(n) + 10;
    }

    CAppOptions options_;
    std::unique_ptr<Ub92ClaimRecord> record_;
    CInsuranceTable insurances_;
    CInsuranceFileTable files_;
    ClaimRun run_;
};

// ---- provider numbers ------------------------------------------------------------------

TEST_F(ClaimOutputTest, ProviderNumbersOfConsultecAndCimarronLines) {
    struct Case {
        int carrierClass;
        const char* number;
        const char* out;
    };
    // Consultec numbers come out with at least nine digits: 12345 is padded to 000012345,
    // 0123456789 loses its leading zero, and ten digits without a leading zero stay ten. An empty
    // number becomes nine zeros. Cimarron puts the federal tax id in front, so 123 becomes
    // 856003005123. The last two classes leave the number alone.
    const Case cases[] = {
        {CARR_CONSULTEC, "12345", "000012345"},
        {CARR_CONSULTEC, "0123456789", "123456789"},
        {CARR_CONSULTEC, "", "000000000"},
        {CARR_CONSULTEC, "123456789", "123456789"},
        {CARR_CONSULTEC, "1234567890", "1234567890"},
        {CARR_CIMARRON, "123", "856003005123"},
        {CARR_MOLINA_UNMSCI, "1234", "1234"},
        {CARR_MEDICARE, "123", "123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.carrierClass) + " " + c.number);
        // A new record for each case keeps a converted number from being converted again in the
        // next one.
        record_ = std::make_unique<Ub92ClaimRecord>();
        record_->federal_tax_id.Assign("856003005");
        // The same class and number go on the three payer lines, so a rule applied to the first
        // line only would fail.
        for (size_t n = 0; n < 3; ++n) {
            record_->payer_carrier_class[n] = c.carrierClass;
            record_->provider_no[n].Assign(c.number);
        }
        Prepare();
        for (size_t n = 0; n < 3; ++n)
            EXPECT_EQ(record_->provider_no[n].View(), c.out);
    }
}

TEST_F(ClaimOutputTest, AttendingTakesTheFirstSecondaryId) {
    // Slot 0 is left empty on purpose: the first filled slot counts, not the first slot. SEC2 and
    // its qualifier move to the main id, their slot is emptied, and SEC3 does not move up.
    record_->attending_secondary_id[1].Assign("SEC2");
    record_->attending_secondary_id_qualifier[1].Assign("1G");
    record_->attending_secondary_id[2].Assign("SEC3");
    Prepare();
    EXPECT_EQ(record_->attending_id.View(), "SEC2");
    EXPECT_EQ(record_->attending_id_qualifier.View(), "1G");
    EXPECT_EQ(record_->attending_secondary_id[1].View(), "");
    EXPECT_EQ(record_->attending_secondary_id_qualifier[1].View(), "");
    EXPECT_EQ(record_->attending_secondary_id[2].View(), "SEC3");
}

// ---- relationship codes ------------------------------------------------------------------

TEST_F(ClaimOutputTest, RelationshipTables) {
    struct Case {
        const char* code;
        const char* hipaa;
        const char* nsf;
    };
    // Two blanks and an empty text are different inputs: blanks give 18 in the HIPAA table, an
    // empty code gives 09. G8 is matched in either case, and codes without a row of their own,
    // such as 99, fall to 09 in both tables.
    const Case cases[] = {
        {"18", "01", "18"}, {"01", "02", "01"}, {"g8", "27", "09"}, {"G8", "27", "09"},
        {"  ", "18", "09"}, {"22", "10", "20"}, {"23", "16", "18"}, {"24", "17", "18"},
        {"99", "09", "09"}, {"21", "09", "09"}, {"27", "09", "09"}, {"", "09", "09"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Ub92RelationFromHipaa(c.code), c.hipaa);
        EXPECT_EQ(Ub92RelationFromNsf(c.code), c.nsf);
    }
}

TEST_F(ClaimOutputTest, RelationshipsOfLinesWithAnInsuredAreConverted) {
    struct Case {
        int32_t input;
        int32_t relationCode;
        const char* codes[3];
        const char* out[3];
    };
    // Format 1 uses the NSF table when the relation option is 0 and the HIPAA table when it is 1.
    // Format 2 uses the HIPAA table even with the option at 0: there 18 becomes 01, where NSF
    // would have left 18.
    const Case cases[] = {
        {1, 0, {"22", "23", "24"}, {"20", "18", "24"}}, // line C has no insured
        {1, 0, {"99", "24", "ZZ"}, {"09", "18", "ZZ"}},
        {1, 1, {"18", "19", "ZZ"}, {"01", "03", "ZZ"}},
        {2, 0, {"18", "G8", "ZZ"}, {"01", "27", "ZZ"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codes[0]);
        options_.InputFileFormat = c.input;
        options_.HIPAAPatientRelationCode = c.relationCode;
        record_ = std::make_unique<Ub92ClaimRecord>();
        // An id alone or a last name alone is enough to make a line count as having an insured, so
        // lines A and B each get just one of them. Line C has neither and keeps its code, even an
        // unknown one such as ZZ.
        record_->cert_ssn_hic_id[0].Assign("111223333A");
        record_->insured_last_name[1].Assign("DOE");
        for (size_t n = 0; n < 3; ++n)
            record_->patient_relationship[n].Assign(c.codes[n]);
        Prepare();
        for (size_t n = 0; n < 3; ++n)
            EXPECT_EQ(record_->patient_relationship[n].View(), c.out[n]);
    }
}

// ---- removing extra payers -----------------------------------------------------------------

TEST_F(ClaimOutputTest, ExtraPayerLinesAreRemoved) {
    // Removal needs this option and an input format other than 837; the fixture's format 1 meets
    // the second condition.
    options_.HIPAARemoveExtraPayerInfo = 1;
    options_.HIPAAPatientRelationCode = 1;
    // These are set on the patient only, since SetPayer gives the insured no birth date or sex.
    // Values found on the payer lines afterwards must therefore have been copied from here.
    record_->patient_birth_date.Assign("01021960");
    record_->patient_sex.Assign("F");
    SetPayer(0, "A", "01");
    SetPayer(1, "B", "02");
    SetPayer(2, "C", "01");
    Prepare();
    // B is gone and C took its place; the last line is empty.
    EXPECT_EQ(record_->payer_name[0].View(), "A");
    EXPECT_EQ(record_->payer_name[1].View(), "C");
    EXPECT_EQ(record_->insured_last_name[1].View(), "INSURED C");
    EXPECT_EQ(record_->provider_no[1].View(), "PROV C");
    // 12 is the class SetPayer gave line C (2 + 10), so the integer moved up with the texts.
    EXPECT_EQ(record_->payer_carrier_class[1], 12);
    EXPECT_EQ(record_->payer_name[2].View(), "");
    EXPECT_EQ(record_->insured_last_name[2].View(), "");
    EXPECT_EQ(record_->provider_no[2].View(), "");
    // The vacated line must lose its class too, or an empty payer would still be handled by the
    // rules of C's carrier.
    EXPECT_EQ(record_->payer_carrier_class[2], 0);
    // Lines of the patient as insured got the patient's birth date and sex.
    for (size_t n = 0; n < 2; ++n) {
        EXPECT_EQ(record_->insured_birth_date[n].View(), "01021960");
        EXPECT_EQ(record_->insured_sex[n].View(), "F");
    }
}

// Covers gaps and removals in each position, where shifting lines while walking them could skip a
// line or never finish.
TEST_F(ClaimOutputTest, PayerRemovalEndsOnEveryShapeOfClaim) {
    options_.HIPAARemoveExtraPayerInfo = 1;
    struct Case {
        const char* name;
        const char* relation[3]; // nullptr: the line is empty
        const char* payers[3];   // the payer names afterwards
    };
    // With relations 01, 02, 03 both later payers go: once B is removed, C sits in B's place and
    // has to be judged there as well. With an empty B, a kept C moves up to the second line. Payer
    // A stays even when its relation is 18.
    const Case cases[] = {
        {"payer A alone", {"01", nullptr, nullptr}, {"A", "", ""}},
        {"payer A alone, not the insured", {"18", nullptr, nullptr}, {"A", "", ""}},
        {"B and C removed", {"01", "02", "03"}, {"A", "", ""}},
        {"empty B, C kept", {"01", nullptr, "01"}, {"A", "C", ""}},
        {"all the insured", {"01", "01", "01"}, {"A", "B", "C"}},
        {"empty B, C removed", {"01", nullptr, "02"}, {"A", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record_ = std::make_unique<Ub92ClaimRecord>();
        const char* names[3] = {"A", "B", "C"};
        // A null relation leaves the line as the new record made it, without a name or an insured,
        // which is what makes it an empty line here.
        for (size_t n = 0; n < 3; ++n)
            if (c.relation[n] != nullptr) SetPayer(n, names[n], c.relation[n]);
        Prepare();
        for (size_t n = 0; n < 3; ++n)
            EXPECT_EQ(record_->payer_name[n].View(), c.payers[n]);
    }

    // Without the option, or for 837 input, nothing is removed.
    for (const auto& [remove, input] : {std::pair{0, 1}, std::pair{1, 2}}) {
        // The two pairs switch off one condition each: option off with format 1, then option on
        // with format 2. Payer B has relation 02 and would be removed if both conditions held.
        options_.HIPAARemoveExtraPayerInfo = remove;
        options_.InputFileFormat = input;
        record_ = std::make_unique<Ub92ClaimRecord>();
        SetPayer(0, "A", "01");
        SetPayer(1, "B", "02");
        Prepare();
        EXPECT_EQ(record_->payer_name[1].View(), "B");
    }
}

// ---- payer codes and ids -----------------------------------------------------------------

TEST_F(ClaimOutputTest, PayerCode50p) {
    struct Case {
        int carrierClass;
        int state;
        const char* payerName;
        const char* code;
    };
    // Neither class nor state decides alone: Medicare gets Z in NM and TX but a blank in CO, while
    // in NM BCBS gets a blank and in CO THIN gets Z. The result without Z is one blank, not an
    // empty text, and a line without a payer name gets it too.
    const Case cases[] = {
        {CARR_MEDICARE, kNm, "MEDICARE", "Z"}, {CARR_MEDICARE, kCo, "MEDICARE", " "},
        {CARR_MEDICARE, kTx, "MEDICARE", "Z"}, {CARR_MEDICAID, kTx, "MEDICAID", "Z"},
        {CARR_BCBS, kNm, "BCBS", " "},         {CARR_THIN, kCo, "THIN", "Z"},
        {CARR_MEDICARE, kCo, "", " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.carrierClass) + " " + std::to_string(c.state));
        record_ = std::make_unique<Ub92ClaimRecord>();
        record_->payer_carrier_class[0] = c.carrierClass;
        record_->payer_state_number[0] = c.state;
        record_->payer_name[0].Assign(c.payerName);
        Prepare();
        EXPECT_EQ(record_->payer_code_1[0].View(), c.code);
    }
    // A code already there stays unless the Z rule applies.
    record_ = std::make_unique<Ub92ClaimRecord>();
    // Medicare in Colorado is a pair that gave a blank above, so the Z rule does not apply and Q
    // must survive rather than be replaced by the blank.
    record_->payer_name[0].Assign("MEDICARE");
    record_->payer_code_1[0].Assign("Q");
    record_->payer_carrier_class[0] = CARR_MEDICARE;
    record_->payer_state_number[0] = kCo;
    Prepare();
    EXPECT_EQ(record_->payer_code_1[0].View(), "Q");
}

TEST_F(ClaimOutputTest, PayerIdsSourcesAndBatchProviderIdsFromTheCarrierFiles) {
    // Medicare NM writes to a file with payer id text MCR01 and batch slot 2;
    // the commercial file keeps the claim's payer ids.
    InsuranceStruct medicare;
    // The insurance and the file below are tied together by carrier and state, so the destination
    // values here must equal carrierId and stateId of medicareFile.
    medicare.insuranceId = 7;
    medicare.carrierId = medicare.destinationCarrierId = CARR_MEDICARE;
    medicare.carrierStateId = medicare.destinationCarrierStateId = kNm;
    medicare.payorSrc = 'C';
    // Copied to share the state; the id, the carrier and the payment source are what set the two
    // insurances apart.
    InsuranceStruct commercial = medicare;
    commercial.insuranceId = 8;
    commercial.carrierId = commercial.destinationCarrierId = CARR_COMMERCIAL;
    commercial.payorSrc = 'F';
    insurances_.Build({medicare, commercial});
    InsuranceFileStruct medicareFile;
    medicareFile.carrierId = CARR_MEDICARE;
    medicareFile.stateId = kNm;
    medicareFile.config.identifierText1 = "MCR01";
    // A slot number counted from zero: the provider number is expected in batch_provider_id[2].
    medicareFile.config.column30Number = 2;
    medicareFile.config.limits[kMaxServiceLines] = 99;
    InsuranceFileStruct commercialFile = medicareFile;
    commercialFile.carrierId = CARR_COMMERCIAL;
    commercialFile.config.identifierText1 = "COM01";
    commercialFile.config.column30Number = -66;
    // Rebuilding the tables in place is enough, because run_ already points to these two objects
    // since SetUp.
    files_.Build(insurances_, {medicareFile, commercialFile});

    record_->carrier_class = CARR_MEDICARE;
    record_->payer_name[0].Assign("MEDICARE");
    record_->payer_carrier_class[0] = CARR_MEDICARE;
    record_->payer_state_number[0] = kNm;
    record_->provider_no[0].Assign("PROVA");
    record_->payer_name[1].Assign("AETNA");
    record_->payer_carrier_class[1] = CARR_COMMERCIAL;
    record_->payer_state_number[1] = kNm;
    // This id is already filled and must win over COM01 from the commercial file; payer A has no
    // id of its own and takes MCR01 from its file.
    record_->payer_id[1].Assign("60054");
    record_->provider_no[1].Assign("PROVB");
    record_->payer_name[2].Assign("TRICARE");
    // No insurance or file was built for this class, so its id is not kept either: 12345 is
    // expected to become 00000.
    record_->payer_carrier_class[2] = CARR_CHAMPUS_TRICARE;
    record_->payer_id[2].Assign("12345");
    // A leftover value in a slot that no file names; it must be gone afterwards, which shows that
    // old slots do not survive preparation.
    record_->batch_provider_id[0].Assign("OLD");
    Prepare();

    EXPECT_EQ(record_->payer_id[0].View(), "MCR01");
    EXPECT_EQ(record_->payer_id[1].View(), "60054");
    EXPECT_EQ(record_->payer_id[2].View(), "00000");
    EXPECT_EQ(record_->source_of_payment[0].View(), "C");
    EXPECT_EQ(record_->source_of_payment[1].View(), "F");
    // Payer A's line is handled last, so its file decides the slots.
    EXPECT_EQ(record_->batch_provider_id[2].View(), "PROVA");
    EXPECT_EQ(record_->batch_provider_id[0].View(), "");
}

// ---- amounts and codes ----------------------------------------------------------------------

TEST_F(ClaimOutputTest, AmountsStatusAndAdmission) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A filled amount becomes ten digits: the point is dropped, so 12.34 and 1234 both give
    // 0000001234, and of twelve digits the last ten remain. Empty and blank amounts stay as they
    // are and do not turn into zeros.
    const Case charges[] = {
        {"1234", "0000001234"},         {"", ""}, {"   ", "   "}, {"12.34", "0000001234"},
        {"123456789012", "3456789012"},
    };
    for (size_t i = 0; i < std::size(charges); ++i) {
        // The five cases land in slots 0, 20, 40, 60 and 80, and one higher for the non-covered
        // charges, so lines far down the claim are covered and the two arrays are tested at
        // different places.
        record_->total_charges[i * 20].Assign(charges[i].in);
        record_->non_covered_charges[i * 20 + 1].Assign(charges[i].in);
    }
    // The status keeps its digits and is padded to two, so S-1 becomes 01. The admission type
    // keeps the last character, so 12 becomes 2, while a single 7 is unchanged.
    record_->patient_status.Assign("S-1");
    record_->admission_type.Assign("12");
    record_->admission_source.Assign("7");
    Prepare();
    for (size_t i = 0; i < std::size(charges); ++i) {
        SCOPED_TRACE(charges[i].in);
        EXPECT_EQ(record_->total_charges[i * 20].View(), charges[i].out);
        EXPECT_EQ(record_->non_covered_charges[i * 20 + 1].View(), charges[i].out);
    }
    EXPECT_EQ(record_->patient_status.View(), "01");
    EXPECT_EQ(record_->admission_type.View(), "2");
    EXPECT_EQ(record_->admission_source.View(), "7");
}

TEST_F(ClaimOutputTest, DecimalPointsStayOnlyForOutputFormat1) {
    for (int format : {kFormatUbNsf, kFormatUbAnsi837}) {
        SCOPED_TRACE(format);
        CInsuranceFile file(CARR_MEDICARE, 0);
        // The carrier file's output format is the only thing that differs between the two passes,
        // so it alone must explain the points being kept or dropped.
        file.outputFormat = format;
        record_ = std::make_unique<Ub92ClaimRecord>();
        record_->principal_diag_code.Assign("250.00");
        // High slots are used here and for the procedure codes, so that handling only the first
        // few codes would not pass.
        record_->other_diag_code[31].Assign("V10.1");
        record_->admission_diag_code.Assign("401.9");
        record_->e_code.Assign("E888.9");
        record_->principal_proc_code.Assign("44.1");
        record_->other_proc_code[23].Assign("01.21");
        // A code that starts with a blank keeps it; a blank one stays.
        record_->other_diag_code[1].Assign(" 12.3");
        record_->other_proc_code[2].Assign("   ");
        Prepare(&file);
        // One flag picks the expected text for both formats. Removing the point closes the gap
        // without padding, so 250.00 becomes 25000 and 44.1 becomes 441.
        const bool keep = format == kFormatUbAnsi837;
        EXPECT_EQ(record_->principal_diag_code.View(), keep ? "250.00" : "25000");
        EXPECT_EQ(record_->other_diag_code[31].View(), keep ? "V10.1" : "V101");
        EXPECT_EQ(record_->admission_diag_code.View(), keep ? "401.9" : "4019");
        EXPECT_EQ(record_->e_code.View(), keep ? "E888.9" : "E8889");
        EXPECT_EQ(record_->principal_proc_code.View(), keep ? "44.1" : "441");
        EXPECT_EQ(record_->other_proc_code[23].View(), keep ? "01.21" : "0121");
        EXPECT_EQ(record_->other_diag_code[1].View(), keep ? " 12.3" : " 123");
        EXPECT_EQ(record_->other_proc_code[2].View(), "   ");
    }
}

TEST_F(ClaimOutputTest, SmallClaimRules) {
    CInsuranceFile file(CARR_MEDICARE, 0);
    file.identifierText5 = "AB";

    // A commercial claim with both fields empty gets four zeros as ftsid and takes the physician
    // record code from the file's fifth identifier text.
    record_->carrier_class = CARR_COMMERCIAL;
    Prepare(&file);
    EXPECT_EQ(record_->ftsid.View(), "0000");
    EXPECT_EQ(record_->physician_record_code.View(), "AB");

    record_ = std::make_unique<Ub92ClaimRecord>();
    record_->carrier_class = CARR_MEDICARE;
    // The opposite direction: for Medicare the zeros are taken out again, and XY stays although
    // the file still offers AB.
    record_->ftsid.Assign("0000");
    record_->physician_record_code.Assign("XY");
    Prepare(&file);
    EXPECT_EQ(record_->ftsid.View(), "");
    EXPECT_EQ(record_->physician_record_code.View(), "XY");

    record_ = std::make_unique<Ub92ClaimRecord>();
    record_->carrier_class = CARR_IBC;
    // The class and this file id together form the case for the fixed payer id expected below; no
    // carrier file is passed, so the id cannot come from one.
    record_->insurance_file_id = 23;
    // Blanks inside the authorization code are closed up, not just those at its ends.
    record_->treatment_auth_code[0].Assign("AB 12 C");
    Prepare();
    EXPECT_EQ(record_->payer_id[0].View(), "00375NJ01");
    EXPECT_EQ(record_->treatment_auth_code[0].View(), "AB12C");
}

TEST_F(ClaimOutputTest, UniversityHospitalRatesAndPracticeName) {
    options_.UnmPin = 1;
    // Starts a fresh claim but leaves run_ untouched, so the warning flag carries over from one
    // claim to the next as it does within one input file. The class and provider number stay the
    // same, leaving the tax id and the name as the variables.
    auto claim = [&](const char* taxId, const char* practice) {
        record_ = std::make_unique<Ub92ClaimRecord>();
        record_->carrier_class = CARR_CIMARRON_UNM;
        record_->federal_tax_id.Assign(taxId);
        record_->practice_name.Assign(practice);
        record_->provider_no[0].Assign("856003005001");
    };
    claim("856003005", "UNM HOSP");
    // Chosen at the edges of the ranges: 100 and 189 are cleared but 190 is not, 200 and 269 are
    // cleared but 270 is not. 001 is cleared as well, and the four-digit 0450 keeps its rate.
    const char* revenues[] = {"001", "100", "189", "190", "200", "269", "270", "0450"};
    for (size_t i = 0; i < std::size(revenues); ++i) {
        record_->revenue_code[i].Assign(revenues[i]);
        record_->hcpcs_rates[i].Assign("RATE");
    }
    Prepare();
    // Matches revenues index by index, so a code added there needs its flag at the same position
    // here.
    const bool cleared[] = {true, true, true, false, true, true, false, false};
    for (size_t i = 0; i < std::size(revenues); ++i)
        EXPECT_EQ(record_->hcpcs_rates[i].View(), cleared[i] ? "" : "RATE") << revenues[i];
    EXPECT_EQ(record_->practice_name.View(), "UNIVERSITY OF NM HOSPITAL");
    EXPECT_EQ(run_.edit.practiceNameWarned, 1);
    // Kept for the comparison after the next claim, where an unchanged report proves that no
    // second warning was written.
    const std::string report = Read("INPUT1.gce");
    for (const char* piece :
         {"WARN :U0110 ", "Invalid Practice Name (Box 1). Warning: Replacing practice name with",
          "standard name for claims with this tax id and seq#, per Cimarron",
          "Data involved:Tax Id and Seq# [856003005001], New Practice Name",
          "[UNIVERSITY OF NM HOSPITAL]"})
        EXPECT_NE(report.find(piece), std::string::npos) << piece;

    // Once per input file.
    claim("856000642", "OTHER NAME");
    // The name is still replaced for this second tax id; the flag set by the first claim holds
    // back only the message.
    Prepare();
    EXPECT_EQ(record_->practice_name.View(), "UNM HEALTH SCIENCES CTR");
    EXPECT_EQ(Read("INPUT1.gce"), report);

    // A name that already says so replaces without a warning; other tax ids
    // keep their name.
    run_.edit.practiceNameWarned = 0;
    // The flag was cleared just before, so a missing warning can be put down to the name itself
    // and not to the once-per-file rule.
    claim("856003005", "THE UNIVERSITY HOSPITAL");
    Prepare();
    EXPECT_EQ(record_->practice_name.View(), "UNIVERSITY OF NM HOSPITAL");
    EXPECT_EQ(run_.edit.practiceNameWarned, 0);
    // The class is still CARR_CIMARRON_UNM, so it is the tax id that keeps this name from being
    // replaced.
    claim("123456789", "OTHER NAME");
    Prepare();
    EXPECT_EQ(record_->practice_name.View(), "OTHER NAME");
}

// ---- remarks and payer addresses ------------------------------------------------------------

TEST_F(ClaimOutputTest, PrintImageRemarksFollowPayerAsAddress) {
    // Format 0 is print image input, where the remark lines may hold a payer address on the left
    // and the real remark in remarks_rest.
    options_.InputFileFormat = 0;
    auto claim = [&](const char* zip) {
        record_ = std::make_unique<Ub92ClaimRecord>();
        record_->payer_address[0].Assign("PO BOX 7");
        record_->payer_city[0].Assign("ALBUQUERQUE");
        record_->payer_state[0].Assign("NM");
        record_->payer_zip[0].Assign(zip);
        for (size_t i = 0; i < 4; ++i)
            record_->remarks[i].Assign("REMARK " + std::to_string(i));
        record_->remarks_rest[1].Assign("REST 1");
        record_->remarks_rest[3].Assign("REST 3");
    };
    claim("87101");
    Prepare();
    EXPECT_EQ(record_->remarks[0].View(), "REST 1");
    EXPECT_EQ(record_->remarks[1].View(), "REST 3");
    EXPECT_EQ(record_->remarks[2].View(), "");
    EXPECT_EQ(record_->remarks[3].View(), "");
    EXPECT_EQ(record_->payer_zip[0].View(), "87101");

    for (const char* zip : {"10001", "8710", ""}) { // wrong state, bad format, missing
        SCOPED_TRACE(zip);
        claim(zip);
        Prepare();
        // A ZIP code that fails the check means the text was not an address, so the remarks stay
        // and the four address fields are cleared together.
        EXPECT_EQ(record_->remarks[0].View(), "REMARK 0");
        EXPECT_EQ(record_->payer_address[0].View(), "");
        EXPECT_EQ(record_->payer_city[0].View(), "");
        EXPECT_EQ(record_->payer_state[0].View(), "");
        EXPECT_EQ(record_->payer_zip[0].View(), "");
    }
}

TEST_F(ClaimOutputTest, NsfRemarksAndPayerAddresses) {
    // The lengths make the join fall inside a remark line: 111 + 83 = 194 characters, so the third
    // line holds 11 a's and 39 b's and the fourth the remaining 44 b's.
    const std::string first(111, 'a');
    const std::string second(83, 'b');
    record_->nsf_remarks_1.Assign(first);
    record_->nsf_remarks_2.Assign(second);
    // Five digits and the longer form with a hyphen are both accepted for NM; 99999 has the right
    // form but does not belong to the state.
    const char* zips[3] = {"87101", "87101-1234", "99999"};
    for (size_t n = 0; n < 3; ++n) {
        record_->payer_address[n].Assign("1 MAIN ST");
        record_->payer_city[n].Assign("ALBUQUERQUE");
        record_->payer_state[n].Assign("NM");
        record_->payer_zip[n].Assign(zips[n]);
    }
    Prepare();
    const std::string text = first + second;
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(record_->remarks[i].View(), text.substr(i * 50, 50));
    EXPECT_EQ(record_->payer_zip[0].View(), "87101");
    EXPECT_EQ(record_->payer_zip[1].View(), "87101-1234");
    // Line C loses its ZIP and its address while the two lines before it keep theirs, so each
    // payer line is judged by itself.
    EXPECT_EQ(record_->payer_zip[2].View(), "");
    EXPECT_EQ(record_->payer_address[2].View(), "");

    // The joined text fills the lines in order; a shorter text leaves the
    // later lines as they were.
    record_ = std::make_unique<Ub92ClaimRecord>();
    record_->remarks[3].Assign("KEPT");
    record_->nsf_remarks_1.Assign(std::string(111, 'x'));
    record_->nsf_remarks_2.Assign("yy");
    Prepare();
    // 111 + 2 = 113 characters fill two lines of 50 and leave 13 for the third; nothing reaches
    // the fourth, so KEPT is not blanked.
    EXPECT_EQ(record_->remarks[2].View(), std::string(11, 'x') + "yy");
    EXPECT_EQ(record_->remarks[3].View(), "KEPT");
}

// ---- HIPAA identifiers ----------------------------------------------------------------------

class HipaaIdsTest : public ClaimOutputTest {
protected:
    // The base set-up must run first because it creates record_, which gets its federal tax id
    // here. That id differs from both listed ones, so a fallback to it cannot be mistaken for a
    // hit in the list.
    void SetUp() override {
        ClaimOutputTest::SetUp();
        auto ssn = std::make_unique<CTaxIdInfo>();
        ssn->taxId = "123456789";
        ssn->taxIdType = CTaxIdInfo::kSsn;
        // The UPIN has -1 in place of an insurance id and is still found for insurance 7. The PIN
        // belongs to insurance 7, and the cases below expect it to be missed for insurance 8.
        ssn->secondaryIds = {CPinInfo("U1234", -1, CPinInfo::kUpin),
                             CPinInfo("P555", 7, CPinInfo::kPin)};
        auto ein = std::make_unique<CTaxIdInfo>();
        ein->taxId = "987654321";
        ein->taxIdType = CTaxIdInfo::kEin;
        ein->secondaryIds = {CPinInfo("U9999", -1, CPinInfo::kUpin)};
        // The order of the list is SSN first, EIN second; the pointers are moved, so the entries
        // can be reached only through taxIds_ from here on.
        taxIds_.entries.push_back(std::move(ssn));
        taxIds_.entries.push_back(std::move(ein));
        insurance_.insuranceId = 7;
        record_->federal_tax_id.Assign("111223333");
        record_->federal_tax_id_qualifier.Assign("EIN");
    }

    CTaxIdList taxIds_;
    CInsurance insurance_;
};

TEST_F(HipaaIdsTest, ResolveProviderIdForEachKind) {
    struct Case {
        int kind;
        const char* id;
        int insuranceId;
        int defaultToFederal;
        const char* taxId;
        const char* taxIdQualifier;
        const char* qualifier; // "OLD" when left alone
    };
    // EIN and SSN kinds use the id itself, cut to 17 characters. UPIN and PIN kinds look up the
    // tax id that owns the number, ignoring case for u9999. A miss clears the tax id and its
    // qualifier, or takes the claim's federal ones when the default option is 1. With kIdVaries
    // the list also decides the qualifier, which is left alone on a miss. The unknown kind 9
    // changes nothing.
    const Case cases[] = {
        {kIdEin, "12345678901234567890", 7, 0, "12345678901234567", "EIN", "EIN"},
        {kIdSsn, "222334444", 7, 0, "222334444", "SSN", "SSN"},
        {kIdUpin, "U1234", 7, 0, "123456789", "SSN", "UPIN"},
        {kIdUpin, "u9999", 7, 0, "987654321", "EIN", "UPIN"},
        {kIdUpin, "UNONE", 7, 0, "", "", "UPIN"},
        {kIdUpin, "UNONE", 7, 1, "111223333", "EIN", "UPIN"},
        {kIdPin, "P555", 7, 0, "123456789", "SSN", "PIN"},
        {kIdPin, "P555", 8, 0, "", "", "PIN"},
        {kIdVaries, "987654321", 7, 0, "987654321", "EIN", "EIN"},
        {kIdVaries, "123456789", 7, 0, "123456789", "SSN", "SSN"},
        {kIdVaries, "U9999", 7, 0, "987654321", "EIN", "UPIN"},
        {kIdVaries, "P555", 7, 0, "123456789", "SSN", "PIN"},
        {kIdVaries, "P555", 8, 0, "", "", "OLD"},
        {kIdVaries, "P555", 8, 1, "111223333", "EIN", "OLD"},
        {kIdNotSet, "P555", 7, 0, "", "", "OLD"},
        {kIdNotSet, "P555", 7, 1, "111223333", "EIN", "OLD"},
        {9, "P555", 7, 0, "OLD", "OLD", "OLD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.id + " " + std::to_string(c.insuranceId));
        options_.HIPAAProviderIdType = c.kind;
        options_.HIPAADefaultToFederalTaxId = c.defaultToFederal;
        insurance_.insuranceId = c.insuranceId;
        FixedText<17> taxId;
        FixedText<4> taxIdQualifier, qualifier;
        // Filling the outputs first lets the test tell a field that was cleared from one that was
        // never written.
        taxId.Assign("OLD");
        taxIdQualifier.Assign("OLD");
        qualifier.Assign("OLD");
        ResolveProviderId(kResolveProviderNumber, c.id, taxId.Ref(), taxIdQualifier.Ref(),
                          qualifier.Ref(), &insurance_, taxIds_, *record_);
        EXPECT_EQ(taxId.View(), c.taxId);
        EXPECT_EQ(taxIdQualifier.View(), c.taxIdQualifier);
        EXPECT_EQ(qualifier.View(), c.qualifier);
    }
}

TEST_F(HipaaIdsTest, EachOptionResolvesItsOwnId) {
    // Four different kinds, one per option, so reading the wrong option gives the wrong qualifier.
    options_.HIPAAProviderIdType = kIdEin;
    options_.HIPAAAttendPhysIdType = kIdUpin;
    options_.HIPAAOtherPhysAIdType = kIdPin;
    options_.HIPAAOtherPhysBIdType = kIdSsn;
    FixedText<17> taxId;
    FixedText<4> taxIdQualifier, qualifier;
    const std::pair<int, const char*> cases[] = {{kResolveProviderNumber, "EIN"},
                                                 {kResolveAttending, "UPIN"},
                                                 {kResolveOperating, "PIN"},
                                                 {kResolveOtherPhysician, "SSN"}};
    for (const auto& [which, text] : cases) {
        // X is in no list, yet the qualifier is still set: for these fixed kinds it follows from
        // the option and not from the lookup.
        ResolveProviderId(which, "X", taxId.Ref(), taxIdQualifier.Ref(), qualifier.Ref(),
                          &insurance_, taxIds_, *record_);
        EXPECT_EQ(qualifier.View(), text) << which;
    }
}

TEST_F(HipaaIdsTest, PhysicianQualifierDefaultsToUpinForMedicareOnly) {
    // With kIdVaries an unlisted id leaves its qualifier unset, which is the only way to reach the
    // default tested here.
    options_.HIPAAAttendPhysIdType = kIdVaries;
    options_.HIPAAOtherPhysAIdType = kIdVaries;
    options_.HIPAAOtherPhysBIdType = kIdVaries;
    options_.HIPAAProviderIdType = kIdVaries;
    for (const auto& [carrierClass, text] :
         {std::pair{CARR_MEDICARE, "UPIN"}, std::pair{CARR_MEDICAID, "PIN"},
          std::pair{CARR_COMMERCIAL, "PIN"}}) {
        SCOPED_TRACE(carrierClass);
        record_ = std::make_unique<Ub92ClaimRecord>();
        record_->carrier_class = carrierClass;
        // This id matches no tax id, UPIN or PIN in taxIds_, so the carrier class alone decides
        // the physician qualifiers. The provider number gets PIN even for Medicare.
        record_->attending_id.Assign("NOT LISTED");
        record_->operating_id.Assign("NOT LISTED");
        record_->other_phys_id[0].Assign("NOT LISTED");
        record_->provider_no[0].Assign("NOT LISTED");
        PrepareHipaaIds(*record_, &insurance_, taxIds_);
        EXPECT_EQ(record_->attending_id_qualifier.View(), text);
        EXPECT_EQ(record_->operating_id_qualifier.View(), text);
        EXPECT_EQ(record_->other_phys_id_qualifier[0].View(), text);
        EXPECT_EQ(record_->provider_no_qualifier[0].View(), "PIN");
        // Blank ids have no qualifier.
        EXPECT_EQ(record_->provider_no_qualifier[1].View(), "");
    }
}

TEST_F(HipaaIdsTest, ClaimFlagsEntityTypesAndQualifiers) {
    COrgPersonNameList attending;
    attending.role = COrgPersonNameList::kAttendingPhysician;
    // The default answers for names missing from the list, which is why UNLISTED is expected to be
    // an organization.
    attending.defaultType = COrgPersonNameList::kOrganization;
    attending.SetAt("SMITH CLINIC", 1);
    attending.SetAt("SMITH JOHN", 0);
    // The list is not passed to PrepareHipaaIds; it gets there only by being saved, so a failed
    // save ends the test at once.
    ASSERT_TRUE(attending.Save());

    // Type 0 gives PER and 1 gives ORG without a lookup, 2 looks the name up in the saved list,
    // and a value outside these, such as 7, gives INV.
    options_.NameFormats[kInsuredName].type = 0;
    options_.NameFormats[kRespPartyName].type = 1;
    options_.NameFormats[kAttendPhysName].type = 2;
    options_.NameFormats[kOtherPhysName].type = 7;
    options_.HIPAAFederalTaxIdType = kIdEin;
    options_.HIPAAProviderIdType = kIdSsn;
    options_.HIPAAProviderSigOnFile = 1;
    options_.HIPAAPatientRelationCode = 1;
    options_.HIPAAProviderAcceptsAssignment = 0;
    options_.HIPAAPaperEOBRequested = 1;

    struct Case {
        const char* attending;
        const char* entity;
    };
    for (const Case& c :
         {Case{"SMITH CLINIC", "ORG"}, Case{"SMITH JOHN", "PER"}, Case{"UNLISTED", "ORG"}}) {
        SCOPED_TRACE(c.attending);
        // The same record is prepared three times, so each pass has to overwrite the entity left
        // by the one before.
        record_->attending_name.Assign(c.attending);
        PrepareHipaaIds(*record_, &insurance_, taxIds_);
        EXPECT_EQ(record_->attending_entity_qualifier.View(), c.entity);
    }
    for (size_t n = 0; n < 3; ++n) {
        EXPECT_EQ(record_->insured_name_qualifier[n].View(), "PER");
        EXPECT_EQ(record_->cert_qualifier[n].View(), "MI");
    }
    EXPECT_EQ(record_->resp_party_name_qualifier.View(), "ORG");
    EXPECT_EQ(record_->other_phys_entity_qualifier[0].View(), "INV");
    EXPECT_EQ(record_->federal_tax_id_qualifier.View(), "EIN");
    EXPECT_EQ(record_->provider_signature_on_file.View(), "Y");
    EXPECT_EQ(record_->relationship_codes_are_hipaa.View(), "Y");
    // This option does not give Y or N like its neighbours: 0 is written as C and 1 as A.
    EXPECT_EQ(record_->provider_accept_assignment.View(), "C");
    EXPECT_EQ(record_->paper_eob_requested.View(), "Y");
    EXPECT_EQ(record_->operating_flag.View(), "Y");

    // The options are turned round on the record just prepared, so a flag written only when its
    // option is on would keep its old Y and fail.
    options_.HIPAAProviderSigOnFile = 0;
    options_.HIPAAPatientRelationCode = 0;
    options_.HIPAAProviderAcceptsAssignment = 1;
    options_.HIPAAPaperEOBRequested = 0;
    options_.HIPAAFederalTaxIdType = kIdNotSet;
    PrepareHipaaIds(*record_, &insurance_, taxIds_);
    // kIdNotSet is written as INV; the EIN from the first pass must not remain.
    EXPECT_EQ(record_->federal_tax_id_qualifier.View(), "INV");
    EXPECT_EQ(record_->provider_signature_on_file.View(), "N");
    EXPECT_EQ(record_->relationship_codes_are_hipaa.View(), "N");
    EXPECT_EQ(record_->provider_accept_assignment.View(), "A");
    EXPECT_EQ(record_->paper_eob_requested.View(), "N");
}

TEST_F(HipaaIdsTest, For837InputOnlyTheTwoFlagsAreSet) {
    options_.InputFileFormat = 2;
    // These options and the listed ids below would set qualifiers for other input formats. For 837
    // input they must have no effect.
    options_.HIPAAProviderIdType = kIdEin;
    options_.HIPAAFederalTaxIdType = kIdSsn;
    options_.HIPAAProviderSigOnFile = 1;
    record_->provider_no[0].Assign("U1234");
    record_->attending_id.Assign("U9999");
    record_->insured_name[0].Assign("DOE JANE");
    std::vector<std::string> expected;
    {
        // The expected texts are taken from a copy before the call, with just the two flags
        // changed. The relationship flag is Y although the fixture leaves its option at 0, because
        // 837 input implies HIPAA codes.
        Ub92ClaimRecord copy = *record_;
        copy.relationship_codes_are_hipaa.Assign("Y");
        copy.operating_flag.Assign("Y");
        expected = AllTexts(copy);
    }
    PrepareHipaaIds(*record_, &insurance_, taxIds_);
    // Comparing the texts of the whole record catches a change to a field the test does not name.
    EXPECT_EQ(AllTexts(*record_), expected);
}

TEST_F(HipaaIdsTest, IdKindTexts) {
    // kIdNotSet has a text of its own, INV, while kIdVaries and unknown kinds such as 17 leave the
    // output as it was.
    const std::pair<int, const char*> cases[] = {
        {kIdEin, "EIN"},    {kIdSsn, "SSN"},    {kIdUpin, "UPIN"}, {kIdPin, "PIN"},
        {kIdNotSet, "INV"}, {kIdVaries, "OLD"}, {17, "OLD"}};
    for (const auto& [kind, text] : cases) {
        FixedText<4> out;
        // Reset for each kind, so an OLD in the result can only mean that IdKindText wrote
        // nothing.
        out.Assign("OLD");
        IdKindText(kind, out.Ref());
        EXPECT_EQ(out.View(), text) << kind;
    }
}

} // namespace
} // namespace corvix
