// A practice for the summary tests: the shell fixture with a UB-92 run, an
// options record, an insurance table and carrier files, and claims built
// field by field.
#pragma once

#include <memory>
#include <string>

#include "claims/output/summary_file.h"
#include "claims/output/summary_report.h"
#include "claims/record/ub92_claim_record.h"
#include "claims/shell/edit_message_map.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/run_counters.h"
#include "claims/tables/app_options.h"
#include "claims/tables/insurance_file.h"
#include "claims/tables/insurance_file_table.h"
#include "claims/tables/insurance_table.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix::testing {

using testsupport::claims::ShellFixture;

// The tests fill this by position, so the order of the members matters: most are const char*, and
// two of them swapped would still compile and put their texts in the wrong fields.
struct ClaimSpec {
    const char* account;
    const char* last;
    const char* first;
    const char* middle;
    const char* from;
    const char* to;
    const char* provider;
    const char* taxId;
    const char* typeOfBill;
    const char* payerName;
    const char* payerId;
    int32_t carrierClass;
    int32_t insuranceFileId;
    int32_t claimNumber;
};

// Fills slot 0 of the provider and payer arrays and leaves the other payers as a fresh record has
// them. carrierClass and insuranceFileId go in separately because a claim can count as paper
// through either one.
inline std::unique_ptr<Ub92ClaimRecord> MakeClaim(const ClaimSpec& s) {
    auto c = std::make_unique<Ub92ClaimRecord>();
    c->patient_control_no.Assign(s.account);
    c->patient_last_name.Assign(s.last);
    c->patient_first_name.Assign(s.first);
    c->patient_middle_name.Assign(s.middle);
    c->statement_from.Assign(s.from);
    c->statement_to.Assign(s.to);
    c->provider_no[0].Assign(s.provider);
    c->federal_tax_id.Assign(s.taxId);
    c->type_of_bill.Assign(s.typeOfBill);
    c->payer_name[0].Assign(s.payerName);
    c->payer_id[0].Assign(s.payerId);
    c->carrier_class = s.carrierClass;
    c->insurance_file_id = s.insuranceFileId;
    c->claim_number = s.claimNumber;
    return c;
}

class SummaryFixture : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        Shell().runType = kRunUb92;
        options_.InputFileFormat = 1;
        options_.PaperVsNotify = kPaperNotify;
        // Built from dir_ of the base fixture, which is why the base SetUp runs first.
        options_.CorvixDir = dir_ + "/";
        // The address of a member is handed over, so the options stay alive for the whole test
        // body.
        SetAppOptions(&options_);

        // The two files differ in what a report entry takes from them: electronic_ has a file id
        // and paper_ has none, so a paper claim's entry is expected with an empty id.
        electronic_.outputFormat = kFormatUbNsf;
        electronic_.electronicFileId = "U00012";
        electronic_.column28Text = "MEDICARE A";
        paper_.outputFormat = kFormatUbPaper;
        paper_.column28Text = "PAPER";
    }

    // Three insurance requirements: one with written claims, the paper one,
    // and one whose claims were all processed but none written.
    void FillInsurances() {
        std::vector<InsuranceStruct> records(3);
        records[0].insuranceId = 1;
        records[0].destinationCarrierId = 3;
        records[0].insuranceName = "MEDICARE PART A";
        records[1].insuranceId = 2;
        records[1].destinationCarrierId = CARR_PAPER;
        records[1].insuranceName = "PAPER CLAIMS";
        records[2].insuranceId = 3;
        records[2].destinationCarrierId = 5;
        records[2].insuranceName = "BLUE CROSS";
        insurances_.Build(records);
        // The insurances are picked by position, which relies on Build keeping the order of
        // records: index 1 has to be the CARR_PAPER one.
        insurances_.GetAt(0)->AddWrittenClaim(2, 4, 12845);
        insurances_.GetAt(0)->AddProcessedClaim(3, 6, 20000, 0);
        insurances_.GetAt(1)->AddWrittenClaim(1, 2, 100000);
        insurances_.GetAt(1)->AddProcessedClaim(1, 2, 100000, 0);
        insurances_.GetAt(2)->AddProcessedClaim(2, 3, 7000, 0);
    }

    // CSummaryFile::Open is given a mode and no path, so this has to match the name it works out
    // for itself.
    std::string SummaryName() const { return "claims/cvx/UB090101.SUM"; }

    CAppOptions options_;
    CInsuranceTable insurances_;
    CInsuranceFileTable files_;
    // Report entries hold pointers to these files. As fixture members they outlive the reports,
    // which are locals of the test bodies.
    CInsuranceFile electronic_;
    CInsuranceFile paper_;
};

} // namespace corvix::testing
