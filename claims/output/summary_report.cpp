/*
 * Collects one entry per claim and later writes the entries to the summary, either as machine
 * records or as claim lines grouped into batches. AddClaim reduces a claim record to the texts and
 * numbers an entry holds, while AddEntry takes a finished entry; both append to entries_.
 * WriteToSummary walks that list in the order it was filled, without sorting or clearing it, so
 * claims with equal keys share a batch only when they were added next to each other.
 */
#include "claims/output/summary_report.h"

#include "claims/output/summary_file.h"
#include "claims/record/ub92_claim_record.h"
#include "claims/shell/date_texts.h"
#include "claims/shell/edit_message_map.h"
#include "claims/shell/run_messages.h"
#include "claims/tables/insurance_file.h"

namespace corvix {
namespace {

// A batch takes every type of bill when its carrier file is a paper file. A
// claim without a carrier file is taken as not paper.
bool IsPaperFile(const CInsuranceFile* file) {
    return file != nullptr && !IsNotPaperFormat(*file);
}

} // namespace

// The claim's texts are copied, but the carrier file and the message text are kept as pointers, so
// both must stay valid until the report is written. carrierFile may be null; its two texts are
// then empty.
void CSummaryReport::AddClaim(const Ub92ClaimRecord& claim, int64_t charges,
                              CInsuranceFile* carrierFile, int failed) {
    std::string dates;
    FormatDateRange(dates, claim.statement_from.View(), claim.statement_to.View(), true);
    if (dates.find('/') == std::string::npos) {
        std::string slashed;
        FormatShortDateSlashed(slashed, dates);
        dates = slashed;
    }

    std::string carrier;
    // The paper test comes first, so a paper claim shows PAPER: and its payer name whatever its
    // payer id is. Either the class or the file id is enough.
    if (claim.carrier_class == CARR_PAPER || claim.insurance_file_id == CARR_PAPER)
        carrier = "PAPER:" + claim.payer_name[0].Str();
    else if (claim.payer_id[0].View() == kLovelacePayerId)
        carrier = "LOVELACE";
    else
        carrier = claim.payer_name[0].Str();

    using I = CSummaryFileInfo;
    // Filled where the report keeps it: an entry holds some thirty texts.
    auto kept = std::make_unique<CSummaryFileInfo>();
    CSummaryFileInfo& entry = *kept;
    entry.texts[I::kElectronicFileId] = carrierFile ? carrierFile->electronicFileId : "";
    entry.texts[I::kProviderNumber] = claim.provider_no[0].Str();
    entry.texts[I::kFederalTaxId] = claim.federal_tax_id.Str();
    entry.texts[I::kAccount] = claim.patient_control_no.Str();
    entry.texts[I::kPatientName] = FormatClaimPatientName(MakeEditClaimFields(claim));
    entry.texts[I::kStatementPeriod] = dates;
    entry.texts[I::kCarrierColumn] = carrier;
    entry.texts[I::kTypeOfBill] = claim.type_of_bill.Str();
    entry.destinationCarrier = claim.insurance_file_id;
    entry.carrierFile = carrierFile;
    entry.failed = failed ? 1 : 0;
    entry.charges = charges;

    auto& o = entry.owned;
    o[I::kPatientLast] = claim.patient_last_name.Str();
    o[I::kPatientFirst] = claim.patient_first_name.Str();
    o[I::kPatientMiddle] = claim.patient_middle_name.Str();
    o[I::kInsuredLast] = claim.insured_last_name[0].Str();
    o[I::kInsuredFirst] = claim.insured_first_name[0].Str();
    o[I::kInsuredMiddle] = claim.insured_middle_name[0].Str();
    o[I::kInsuredId] = claim.cert_ssn_hic_id[0].Str();
    // The carrier file's name is its first configured text.
    o[I::kCarrierFileName] = carrierFile ? carrierFile->column28Text : "";
    o[I::kStatementFrom] = claim.statement_from.Str();
    o[I::kStatementTo] = claim.statement_to.Str();
    o[I::kAttendingLast] = claim.attending_last_name.Str();
    o[I::kAttendingFirst] = claim.attending_first_name.Str();
    o[I::kAttendingMiddle] = claim.attending_middle_name.Str();
    o[I::kSubmitterId] = submitterId_;
    o[I::kOwnedTypeOfBill] = claim.type_of_bill.Str();

    // The messages are kept under the claim's number, as the edit message
    // writer filed them.
    entry.messageText = &EditMessageMap().GetText(claim.claim_number);
    entries_.push_back(std::move(kept));
}

void CSummaryReport::AddEntry(CSummaryFileInfo entry) {
    entries_.push_back(std::make_unique<CSummaryFileInfo>(std::move(entry)));
}

void CSummaryReport::WriteToSummary(CSummaryFile& summary, CInsuranceTable& insurances,
                                    CInsuranceFileTable& files, bool machineReadable) {
    // Set before the open check, so the site id becomes -1 even when the summary is closed and
    // nothing is written.
    summary.siteId = -1;
    if (!summary.IsOpen()) return;
    if (machineReadable) {
        for (auto& entry : entries_)
            summary.WriteMachineRecord(*entry);
        return;
    }

    using I = CSummaryFileInfo;
    struct Batch {
        std::string provider, taxId, typeOfBill;
        int32_t carrier = CARR_UNKNOWN;
        CInsuranceFile* file = nullptr;
        int32_t claims = 0;
    } batch;
    auto writeBatchLine = [&] {
        summary.WriteBatchLine(IsPaperFile(batch.file) ? "all" : batch.typeOfBill, batch.provider,
                               batch.taxId, batch.claims);
    };
    // The first entry is compared with an empty batch. If its provider, tax id and type are empty
    // and its carrier is CARR_UNKNOWN, it counts as the same and the reset below is skipped, so
    // the file must be known here.
    if (!entries_.empty()) batch.file = entries_.front()->carrierFile;

    for (size_t i = 0; i < entries_.size(); ++i) {
        const CSummaryFileInfo& e = *entries_[i];
        // For a paper file the type of bill is not compared: types 131 and 111 in a row, otherwise
        // equal, give one line marked "all" with 2 claims instead of two lines with 1 each.
        bool same = e.texts[I::kProviderNumber] == batch.provider &&
                    e.texts[I::kFederalTaxId] == batch.taxId &&
                    e.destinationCarrier == batch.carrier &&
                    (IsPaperFile(batch.file) || e.texts[I::kTypeOfBill] == batch.typeOfBill);
        if (!same) {
            // The old batch must be written before its fields are overwritten; at the first entry
            // there is none to write.
            if (i > 0) writeBatchLine();
            batch.provider = e.texts[I::kProviderNumber];
            batch.taxId = e.texts[I::kFederalTaxId];
            batch.typeOfBill = e.texts[I::kTypeOfBill];
            batch.carrier = e.destinationCarrier;
            batch.file = e.carrierFile;
            batch.claims = 0;
        }
        summary.WriteClaimLine(e.texts[I::kAccount], e.texts[I::kPatientName],
                               e.texts[I::kCarrierColumn], e.texts[I::kStatementPeriod], e.charges,
                               e.failed != 0);
        ++batch.claims;
    }
    // The loop writes a batch only when the key changes, so the last one is still pending here. An
    // empty list gets just the charges summary.
    if (!entries_.empty()) writeBatchLine();
    summary.WriteChargesSummary(insurances, files);
}

} // namespace corvix
