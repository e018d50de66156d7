// The provider, physician and payer validations over built claims. Each
// validation is parsed from a definitions row, as a run reads it; the
// messages are read back from the run's per-claim summary texts.
#include "claims/edits/claim_run.h"
#include "claims/edits/edit_provider_validations.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "claims/edits/edit_evaluation.h"
#include "claims/shell/edit_message_map.h"
#include "claims/shell/field_rules.h"
#include "claims/shell/file_utils.h"
#include "claims/tables/app_options.h"
#include "claims/tables/insurance_file.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

// Rejects every insured id as the picture check does, and records what it
// was asked.
class RejectingInsuredIdCheck final : public InsuredIdCheck {
public:
    // The arguments are copied into owned strings because the views handed to the check need not
    // outlive the call. hasPayerId keeps an absent payer id apart from an empty one, since both
    // would leave payerId empty.
    struct Call {
        int classKey;
        bool hasPayerId;
        std::string payerId, carrierName, insuredId;
    };

    // Stands in for the picture check by returning 0, which the validation under test takes as a
    // rejection. The number decides whether the rejection reaches the claim's messages, and the
    // text ends up behind "Data in error:".
    int ValidateInsuredId(int classKey, std::optional<std::string_view> payerId,
                          std::string_view carrierName, std::string_view insuredId,
                          int& errorNumber, std::string& message) const override {
        calls.push_back({classKey, payerId.has_value(), std::string(payerId.value_or("")),
                         std::string(carrierName), std::string(insuredId)});
        errorNumber = number;
        message = "Invalid insured ID '" + std::string(insuredId) + "' for carrier '" +
                  std::string(carrierName) + "'. it must be 9 numeric digits.";
        return 0;
    }

    // The error number handed back with each rejection. A test can change it between evaluations,
    // for example to one that the catalogue lacks.
    int number = 109;
    // Mutable because the overridden method is const but still has to log its arguments.
    mutable std::vector<Call> calls;
};

// Holds one claim, one run and one set of options that the tests change step by step. State
// carries over from one Validate call to the next within a test, so the order of the assignments
// matters.
class ProviderValidations : public testsupport::claims::ShellFixture {
protected:
    // The run the edits are evaluated in.
    ClaimRun run_;

    // The base fixture is set up first because the steps after it work on the shell state. The
    // options are registered by address, so a test that writes to options_ changes what the next
    // evaluation sees. The run gets a plain pointer to the claim, which claim_ goes on owning.
    void SetUp() override {
        ShellFixture::SetUp();
        SetCurrentInputFile("INPUT1", ".ub");
        // Without the kept summary texts Validate would have nothing to read back through GetText.
        Shell().keepSummaryTexts = true;
        SetAppOptions(&options_);
        claim_ = std::make_unique<Ub92ClaimRecord>();
        // Must agree with the number that Validate passes to GetText, as the messages are filed
        // per claim.
        claim_->claim_number = 1;
        claim_->carrier_name.Assign("ACME HEALTH");
        // This key comes back as the class key in the insured id test, and the pin rule lines
        // written as "@%24" carry the same number.
        claim_->insurance_key = 24;
        run_.claim = claim_.get();
    }

    // Reads one row on the box with the validation expression, evaluates it
    // and gives the messages reported.
    std::string Validate(const std::string& box, const std::string& expression) {
        // A fresh table for each call keeps the count at one row. With box 50a the row reads V1,
        // 50a, two empty columns, the quoted expression, an empty column, Test Field, 4210, E, two
        // empty columns and R. The expression is therefore column 5, the error number column 8 and
        // the first carrier column 12.
        RestrictionTable table;
        ParseEditDefinitionText(nullptr, table,
                                "\"Id\",\"Box\"\nV1," + box + ",,,\"" + expression +
                                    "\",,Test Field,4210,E,,,R\n");
        EXPECT_EQ(table.Count(), 1u);
        // EXPECT_EQ does not stop the function, so this return keeps records[0] from being read
        // out of an empty table.
        if (table.Count() != 1) return "no restriction";
        // Emptied before the evaluation so that the text returned belongs to this call and not to
        // an earlier one in the same test.
        EditMessageMap().RemoveAll();
        // Kept in a member because the return value is already taken by the message. The tests
        // expect 1 for a pass and 0 for a reported error.
        passed_ = EvaluateValidations(run_, table.records[0]);
        return EditMessageMap().GetText(1);
    }

    // Builds the common form of a message, with three spaces before "Data in error:" and two at
    // the end. Messages that open differently or put their detail before "Data in error:" are
    // spelled out in the tests instead.
    std::string Reported(const std::string& box, const std::string& data) {
        return "ERROR:4210 Invalid Test Field (Box " + box + ").   Data in error: " + data + "  ";
    }

    CAppOptions options_;
    std::unique_ptr<Ub92ClaimRecord> claim_;
    // Starts at -1, which is neither a pass nor a failure, so a test cannot read a result before
    // Validate has stored one.
    int passed_ = -1;
};

// Covers one, two and no primary payers among the three payer lines. The names in the message come
// from the lines marked primary, so AETNA, whose mark is S and then blank, does not appear.
TEST_F(ProviderValidations, OnePrimaryPayer) {
    claim_->payer_name[0].Assign("MEDICARE");
    claim_->payer_name[1].Assign("AETNA");
    claim_->payer_name[2].Assign("BLUE CROSS");
    claim_->payer_responsibility[0].Assign("P");
    claim_->payer_responsibility[1].Assign("S");
    EXPECT_EQ(Validate("50a", "one_primary_payer"), "");
    EXPECT_EQ(passed_, 1);
    claim_->payer_responsibility[1].Clear();
    // The written-out word counts as primary just like the single letter P on the first line,
    // which makes two primaries out of lines A and C.
    claim_->payer_responsibility[2].Assign("PRIMARY");
    EXPECT_EQ(Validate("50a", "one_primary_payer"),
              Reported("50a", "There cannot be more than one primary payer. Data in Error: "
                              "'MEDICARE, BLUE CROSS' "));
    EXPECT_EQ(passed_, 0);
    // Negation is ignored.
    EXPECT_NE(Validate("50a", "!one_primary_payer"), "");
    // Overwrites the marks on all lines, including the P and PRIMARY set above, so that no primary
    // is left and the other message appears.
    for (auto& letter : claim_->payer_responsibility)
        letter.Assign("S");
    EXPECT_EQ(Validate("50a", "one_primary_payer"),
              Reported("50a", "There must be a primary payer"));
}

// Shared ending of the two long attending physician messages. It starts with a space because it is
// joined directly to a sentence. The messages for the other physicians name other boxes and are
// written out in full.
constexpr char kIdListEnd[] =
    " Click on the Setup icon then on the HIPAA tab then on the 'Manage HIPAA ID List' button. "
    "For every id found in Attending Phys Id (box 82) you must enter the tax id (and its type) "
    "that corresponds to that PIN or UPIN. If your practice management system can output "
    "HIPAA 837i files, you won't need to fill out this page.";

// Walks the attending physician through a missing tax id, a good one, a malformed one and one
// without a qualifier. The input format chooses the wording: 837i input gets a short message,
// other input gets the advice about the id list.
TEST_F(ProviderValidations, TaxIdLookup) {
    claim_->attending_id.Assign("12345");
    options_.InputFileFormat = 2; // 837i
    EXPECT_EQ(Validate("82a", "tax_id_lookup"),
              Reported("82a", "Missing Attending Physician Tax ID"));
    options_.InputFileFormat = 0;
    // The same physician is selected by 82aht as by 82a, and the display name of the row is what
    // appears in the head of the message.
    EXPECT_EQ(Validate("82aht", "tax_id_lookup"),
              Reported("82aht", std::string("Box 82 [12345] Attending Physician Id for payer "
                                            "'ACME HEALTH' was not found in the list of PINs to "
                                            "TAX IDs.") +
                                    kIdListEnd));

    claim_->attending_tax_id.Assign("123456789");
    claim_->attending_tax_id_qualifier.Assign("EIN");
    EXPECT_EQ(Validate("82a", "tax_id_lookup"), "");
    EXPECT_EQ(passed_, 1);
    // Nine digits long, so the length test alone would accept it; the rule against all zeros is
    // what rejects it.
    claim_->attending_tax_id.Assign("000000000");
    EXPECT_EQ(Validate("82a", "tax_id_lookup"),
              Reported("82a", "The Attending Physician Tax Id [000000000] is not a tax id. Must "
                              "be nine digits and not all zeros. If your input file is anything "
                              "but 837i format and your PMS does not put tax ids here, change "
                              "your settings by clicking on Setup, then select the HIPAA tab and "
                              "check that 'Attending Physician (Box82) contains' is set to "
                              "'Varies','PIN' or 'UPIN' as needed."));
    // Another qualifier is not read as a tax id.
    claim_->attending_tax_id_qualifier.Assign("24");
    // The tax id is still the nine zeros rejected just above, so the empty result comes from the
    // qualifier alone.
    EXPECT_EQ(Validate("82a", "tax_id_lookup"), "");

    // The number is now well formed, which leaves the blank qualifier as the one reason for the
    // next two errors.
    claim_->attending_tax_id.Assign("123456789");
    claim_->attending_tax_id_qualifier.Clear();
    EXPECT_EQ(Validate("82a", "tax_id_lookup"),
              Reported("82a", std::string("Box 82 Tax Id [123456789], Pin/UPIN [12345]: "
                                          "Attending Physician Tax Id Qualifier was not found.") +
                                  kIdListEnd));
    options_.InputFileFormat = 2;
    EXPECT_EQ(Validate("82a", "tax_id_lookup"),
              Reported("82a", "Missing Attending Physician Tax ID Qualifier (SSN vs EIN)."));
    // Only the physician the display name selects is looked at.
    EXPECT_EQ(Validate("83a", "tax_id_lookup"), "");
    // The attending qualifier is still missing here, so an empty result shows that a payer box
    // does not pick up the physician's error.
    EXPECT_EQ(Validate("50a", "tax_id_lookup"), "");
}

// Repeats the lookup for the operating and the other physician, whose texts differ in box number,
// wording and spacing. The display name 83c belongs to the first other physician, while the
// message text calls that box 83b.
TEST_F(ProviderValidations, TaxIdLookupOfTheOtherPhysicians) {
    claim_->operating_id.Assign("OP1");
    claim_->other_phys_id[0].Assign("OT1");
    EXPECT_EQ(Validate("83a", "tax_id_lookup"),
              Reported("83a", "Box 83a [OP1] Operating Physician Id for payer 'ACME HEALTH'  was "
                              "not found in the list of PINs to TAX IDs. Click on the Setup icon "
                              "then on the HIPAA tab then on the 'Manage HIPAA ID List' button. "
                              "For every id found in Operating Phys Id (box 83a) you must enter "
                              "the tax id (and its type) that corresponds to that PIN or UPIN. If "
                              "your practice management system can output HIPAA 837i files, you "
                              "won't need to fill out this page."));
    // Neither nine characters long nor all digits. The SSN qualifier leads to the same format
    // check that EIN does for the attending physician.
    claim_->operating_tax_id.Assign("12-34567");
    claim_->operating_tax_id_qualifier.Assign("SSN");
    EXPECT_EQ(Validate("83aht", "tax_id_lookup"),
              Reported("83aht", "The Operating Physician Tax Id [12-34567] is not a tax id. Must "
                                "be nine digits and not all zeros. If your input file is "
                                "anything but 837i format and your PMS does not put tax ids "
                                "here, change your settings by clicking on Setup, then select "
                                "the HIPAA tab and check that 'Other Physician A (Box83a) "
                                "contains' is set to 'Varies','PIN' or 'UPIN' as needed."));
    options_.InputFileFormat = 2;
    // With 837i input the missing tax id is reported first. Once it is filled in below, the
    // missing qualifier is reported in its place.
    EXPECT_EQ(Validate("83c", "tax_id_lookup"), Reported("83c", "Missing Other Physician Tax ID."));
    claim_->other_phys_tax_id[0].Assign("987654321");
    EXPECT_EQ(Validate("83c", "tax_id_lookup"),
              Reported("83c", "Missing Other Physician Tax ID Qualifier (SSN vs EIN)."));
    // The data is unchanged from the step before; going back to the other format alone switches
    // the qualifier message to the long text.
    options_.InputFileFormat = 0;
    EXPECT_EQ(Validate("83cht", "tax_id_lookup"),
              Reported("83cht", "Box 83b Tax Id [987654321], Pin/UPIN [OT1]: Other Physician Tax "
                                "Id Qualifier was not found. Click on the Setup icon then on the "
                                "HIPAA tab then on the 'Manage HIPAA ID List' button. For every "
                                "id found in Other Phys Id (box 83b) you must enter the tax id "
                                "(and its type) that corresponds to that PIN or UPIN. If your "
                                "practice management system can output HIPAA 837i files, you "
                                "won't need to fill out this page."));
}

// The required kinds are bits in one number: 1 is the tax id, 2 the PIN, 4 the UPIN and 8 the
// national provider id. The value 5 is 1 + 4 and so lists "Tax Id, UPIN".
TEST_F(ProviderValidations, RequiredPhysicianIds) {
    // No carrier file: nothing is required.
    EXPECT_EQ(Validate("82a", "attending_id"), "");
    // The claim holds only the address of this local, so it has to live through the evaluations
    // that follow.
    CInsuranceFile file(0, 0);
    file.furtherNumbers[4] = 5; // attending: tax id and UPIN
    file.furtherNumbers[5] = 8; // operating: national provider id
    file.furtherNumbers[6] = 2; // other: PIN
    claim_->insurance_file = &file;
    EXPECT_EQ(Validate("82a", "attending_id"),
              Reported("82a", "Missing Attending Physician ID in box 82. The payer 'ACME HEALTH' "
                              "requires:  Tax Id, UPIN."));
    EXPECT_EQ(passed_, 0);
    EXPECT_EQ(Validate("83a", "operating_id"),
              Reported("83a", "Missing Operating Physician ID in box 83a. The payer 'ACME "
                              "HEALTH' requires:  National Provider Id."));
    // The leading negation does not turn the result round; the missing id is reported as it would
    // be without it.
    EXPECT_EQ(Validate("83c", "!other_phys_id"),
              Reported("83c", "Missing Other Physician ID in box 83b. The payer 'ACME HEALTH' "
                              "requires:  PIN."));
    // Qualifier 1D lets this id stand for the required PIN, which is bit 2 in the number set for
    // the other physician.
    claim_->other_phys_id[0].Assign("P12345");
    claim_->other_phys_id_qualifier[0].Assign("1D");
    EXPECT_EQ(Validate("83c", "other_phys_id"), "");
    // The requirement 5 asks for two kinds. The id with qualifier 1G and the tax id with qualifier
    // EIN together satisfy it.
    claim_->attending_id.Assign("A1234");
    claim_->attending_id_qualifier.Assign("1G");
    claim_->attending_tax_id.Assign("123456789");
    claim_->attending_tax_id_qualifier.Assign("EIN");
    EXPECT_EQ(Validate("82a", "attending_id"), "");
    // Called directly to see all four kinds in order, as 15 is 1 + 2 + 4 + 8. The comma after the
    // last kind becomes the closing point.
    EXPECT_EQ(MissingPhysicianIdText(Physician::Attending, "X", 15),
              "Missing Attending Physician ID in box 82. The payer 'X' requires:  Tax Id, PIN, "
              "UPIN, National Provider Id.");
    // A word without any known kind has no comma to turn into a point.
    EXPECT_EQ(MissingPhysicianIdText(Physician::Attending, "X", 16),
              "Missing Attending Physician ID in box 82. The payer 'X' requires: ");
}

// The warning is held back after its first report until ResetEditReports clears the run's memory
// of it. The steps below depend on whether that memory is set at each point.
TEST_F(ProviderValidations, SsnCantRedirectReportsOncePerInputFile) {
    claim_->cert_ssn_hic_id[0].Assign("123456789");
    // The full text is kept so that later calls can be compared with it exactly, while its long
    // middle part is not spelled out here.
    const std::string reported = Validate("60a", "ssn_cant_redirect");
    EXPECT_EQ(passed_, 0);
    EXPECT_TRUE(reported.starts_with(
        "ERROR:4210 Based on Test Field (Box 60a).  Warning - Using the social security number "
        "in box 60a (instead of the Member number printed on their ID card) means that the "
        "claim cannot be automatically forwarded"))
        << reported;
    EXPECT_TRUE(reported.ends_with("This warning is issued only once per run. Data in error: "
                                   "123456789  "))
        << reported;
    // Claim and box are unchanged, so the pass comes from the warning having been given already.
    EXPECT_EQ(Validate("60a", "ssn_cant_redirect"), "");
    EXPECT_EQ(passed_, 1);
    ResetEditReports(run_);
    EXPECT_EQ(Validate("60a", "ssn_cant_redirect"), reported);
    // Cleared again so that the empty results below come from the payer line, the class and the
    // length, and not from the report made just before.
    ResetEditReports(run_);
    // Only payer line A, nine characters, and not Cimarron Medicaid.
    EXPECT_EQ(Validate("60b", "ssn_cant_redirect"), "");
    claim_->carrier_class = 22;
    EXPECT_EQ(Validate("60a", "ssn_cant_redirect"), "");
    claim_->carrier_class = 0;
    claim_->cert_ssn_hic_id[0].Assign("12345678");
    EXPECT_EQ(Validate("60a", "ssn_cant_redirect"), "");
    claim_->cert_ssn_hic_id[0].Assign("123456789");
    // No reset was made since the skipped cases, so this report shows that a case that does not
    // apply leaves the single warning unspent.
    EXPECT_EQ(Validate("60a", "ssn_cant_redirect"), reported);
}

// Two rule lists are in play: provider numbers in box 51 go by the first, physician ids in boxes
// 82 and 83 by the second. A rule such as 9n asks for nine digits and 2a for two letters, as the
// messages spell out.
TEST_F(ProviderValidations, ProviderNumbersAgainstThePinRules) {
    Put("pin.rules", "PAYB 9n\n@%24 9n\n");
    Put("pin24k.rules", "@%24 2a\n");
    CFieldRuleList provider("pin.rules", "Provider Pin Format Rules");
    CFieldRuleList rendering("pin24k.rules", "Rendering Provider Pin Format Rules");
    // Loading is asserted because the checks below mean nothing without rules. The lists are
    // registered by address and so have to outlive the evaluations.
    ASSERT_TRUE(provider.Load(dir_, false));
    ASSERT_TRUE(rendering.Load(dir_, false));
    SetPinRuleLists(&provider, &rendering);

    // Index 1 is payer line B, which is why box 51b is the one checked. The payer id matches the
    // PAYB line of the rules.
    claim_->payer_id[1].Assign("PAYB");
    claim_->provider_no[1].Assign("12AB");
    claim_->provider_no_qualifier[1].Assign("1C");
    EXPECT_EQ(Validate("51b", "provider_no"),
              "ERROR:4210 Invalid Test Field (Box 51b).  [12AB] it must be 9 numeric digits Data "
              "in error: 12AB  ");
    EXPECT_EQ(passed_, 0);
    // The box text is the slot of the payer line; the bracket holds the
    // restriction's own field.
    EXPECT_EQ(Validate("51bq", "provider_no"),
              "ERROR:4210 Invalid Test Field (Box 51b).  [1C] it must be 9 numeric digits Data in "
              "error: 12AB  ");
    // Here negation does count: 12AB breaks the 9n rule, so the negated form passes.
    EXPECT_EQ(Validate("51b", "!provider_no"), "");
    claim_->provider_no[1].Assign("123456789");
    EXPECT_EQ(Validate("51b", "provider_no"), "");
    // The number fits the rule, so the negated form fails. There is no broken rule to describe,
    // which leaves two spaces after the bracket.
    EXPECT_EQ(Validate("51b", "!provider_no"),
              "ERROR:4210 Invalid Test Field (Box 51b).  [123456789]  Data in error: 123456789  ");

    // The attending physician's id uses the rendering rules.
    claim_->attending_id.Assign("AB");
    EXPECT_EQ(Validate("82a", "provider_no"), "");
    claim_->attending_id.Assign("123456789");
    // The same nine digits that pass in box 51b fail here, because this box asks for two letters.
    // The message names the box as 82 although the row says 82a.
    EXPECT_EQ(Validate("82a", "provider_no"),
              "ERROR:4210 Invalid Test Field (Box 82).  [123456789] it must be 2 alphabetic "
              "characters Data in error: 123456789  ");
    claim_->operating_id.Assign("123456789");
    EXPECT_NE(Validate("83a", "provider_no").find("2 alphabetic"), std::string::npos);
    claim_->other_phys_id[1].Assign("XY");
    // Box 83e reads the second other physician, whose two letters fit the rendering rule.
    EXPECT_EQ(Validate("83e", "provider_no"), "");
    // Inpatient claims with the UNM PIN handling skip the attending id.
    run_.edit.providerHandling = "UNM_PIN";
    // The attending id is still the nine digits that break the two letter rule, so the empty
    // result for bill type 111 comes from the skip. With 131 the same id is reported again.
    claim_->type_of_bill.Assign("111");
    EXPECT_EQ(Validate("82a", "provider_no"), "");
    claim_->type_of_bill.Assign("131");
    EXPECT_NE(Validate("82a", "provider_no"), "");
}

// The option for the provider id type decides whether box 51a is held to the tax id format. The
// EIN and SSN settings demand nine digits, while the PIN setting and the untouched options accept
// eight.
TEST_F(ProviderValidations, ProviderNumberMustBeATaxIdWhenTheSettingsSaySo) {
    claim_->provider_no[0].Assign("12345678");
    EXPECT_EQ(Validate("51a", "provider_no"), "");
    options_.HIPAAProviderIdType = kIdEin;
    EXPECT_EQ(Validate("51a", "provider_no"),
              Reported("51a", "The Provider No [12345678] is not a tax id. Must be nine digits "
                              "and not all zeros. If your input file is anything but 837i format "
                              "and your PMS does not put tax ids here, change your settings by "
                              "clicking on Setup, then select the HIPAA tab and check that "
                              "'Provider (Boxes 51a-51c) contains' is set to 'Varies','PIN' or "
                              "'UPIN' as needed."));
    options_.HIPAAProviderIdType = kIdSsn;
    EXPECT_NE(Validate("51a", "provider_no"), "");
    // Holds nine digits but eleven characters; the dashes are not stripped before the check, so it
    // is rejected.
    claim_->provider_no[0].Assign("123-45-6789");
    EXPECT_NE(Validate("51a", "provider_no"), "");
    claim_->provider_no[0].Assign("123456789");
    EXPECT_EQ(Validate("51a", "provider_no"), "");
    options_.HIPAAProviderIdType = kIdPin;
    claim_->provider_no[0].Assign("12345678");
    EXPECT_EQ(Validate("51a", "provider_no"), "");
}

// Checks which arguments the validation passes to the insured id check for each payer line, and
// how the rejection is worded. The payer class of the line decides between the claim's carrier
// name and the line's own, and whether a payer id is given.
TEST_F(ProviderValidations, InsuredIdAgainstThePictures) {
    claim_->cert_ssn_hic_id[0].Assign("ABC");
    claim_->cert_ssn_hic_id[1].Assign("XYZ");
    claim_->payer_name[0].Assign("MEDICARE");
    claim_->payer_name[1].Assign("AETNA");
    claim_->payer_id[0].Assign("00431");
    claim_->payer_id[1].Assign("60054");
    // One class per payer line: 0 on line A and 2 on line B, which leads to the two different
    // calls examined below.
    claim_->payer_carrier_class = {0, 2, 0};
    // Without a picture table every id is acceptable.
    EXPECT_EQ(Validate("60a", "cert_ssn_hic"), "");

    RejectingInsuredIdCheck check;
    // From here on the evaluations consult the check. The one above ran without it and therefore
    // adds nothing to the recorded calls.
    run_.insuredIdCheck = &check;
    EXPECT_EQ(Validate("60a", "cert_ssn_hic"),
              "ERROR:4210 Invalid Test Field (Box 60a).  Invalid Insured ID in box 60a. Data in "
              "error: Invalid insured ID 'ABC' for carrier 'ACME HEALTH'. it must be 9 numeric "
              "digits.  ");
    EXPECT_EQ(passed_, 0);
    // Negation does not save the id: the error is reported for line B as well.
    EXPECT_NE(Validate("60b", "!cert_ssn_hic").find("Invalid Insured ID in box 60b."),
              std::string::npos);
    // One call for each of the two evaluations since the check was attached. Asserted, because the
    // lines below index into the list.
    ASSERT_EQ(check.calls.size(), 2u);
    // Line A of a class without payer ids: the claim's insurance name, no
    // payer id; line B of a commercial payer: its own name and payer id.
    EXPECT_EQ(check.calls[0].classKey, 24);
    EXPECT_FALSE(check.calls[0].hasPayerId);
    EXPECT_EQ(check.calls[0].carrierName, "ACME HEALTH");
    EXPECT_EQ(check.calls[0].insuredId, "ABC");
    EXPECT_TRUE(check.calls[1].hasPayerId);
    EXPECT_EQ(check.calls[1].payerId, "60054");
    EXPECT_EQ(check.calls[1].carrierName, "AETNA");
    // Class 18 lies between the two cases above: the line's own payer name is passed, but no payer
    // id.
    claim_->payer_carrier_class[0] = 18;
    // The message does not matter here; the call is made for the arguments it records.
    Validate("60a", "cert_ssn_hic");
    EXPECT_FALSE(check.calls.back().hasPayerId);
    EXPECT_EQ(check.calls.back().carrierName, "MEDICARE");
    // An error the catalogue does not hold is not reported.
    check.number = 9999;
    EXPECT_EQ(Validate("60a", "cert_ssn_hic"), "");
    // A field outside the payer lines has no insured id.
    const size_t calls = check.calls.size();
    EXPECT_EQ(Validate("14", "cert_ssn_hic"), "");
    EXPECT_EQ(check.calls.size(), calls);
}

// Three things are varied in turn: no error with the default option, an error under kPaperError,
// and none again once the claim has the other insurance file. The payer name stays the same, so it
// is not what decides the result.
TEST_F(ProviderValidations, CommercialPayerNotFound) {
    CInsuranceFile paper(18, 0);
    claim_->insurance_file = &paper;
    claim_->payer_name[0].Assign("UNKNOWN MUTUAL");
    EXPECT_EQ(Validate("50a", "payer_paper"), "");
    options_.PaperVsNotify = kPaperError;
    EXPECT_EQ(Validate("50a", "payer_paper"),
              "ERROR:4210 Invalid Test Field (Box 50a).  Commercial payor not found. Data in "
              "error: UNKNOWN MUTUAL  ");
    // Differs from the first file in its first argument, 2 instead of 18, while kPaperError is
    // still set.
    CInsuranceFile commercial(2, 0);
    claim_->insurance_file = &commercial;
    EXPECT_EQ(Validate("50a", "payer_paper"), "");
}

} // namespace
} // namespace corvix
