// The summary report of one input file: one entry per processed claim,
// collected while the run goes through the claims and then written into the
// day's summary, as the readable claim table with its batch lines and the
// charges summary, or as one comma-separated record per claim for the
// programs of users whose report type asks for them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "claims/record/carrier_class.h"

namespace corvix {

class CInsuranceFile;
class CInsuranceFileTable;
class CInsuranceTable;
class CSummaryFile;
struct Ub92ClaimRecord;

// One claim of the report.
struct CSummaryFileInfo {
    // The numbered texts; the ones a UB-92 claim fills are named.
    enum Text {
        kElectronicFileId = 1,
        kProviderNumber = 2,
        kFederalTaxId = 9,
        kAccount = 13,
        kPatientName = 14,
        kStatementPeriod = 15,
        kCarrierColumn = 16,
        kTypeOfBill = 17,
        kTextCount = 18,
    };
    // The owned texts the comma-separated record reads.
    enum Owned {
        kPatientLast = 0,
        kPatientFirst,
        kPatientMiddle,
        kInsuredLast,
        kInsuredFirst,
        kInsuredMiddle,
        kInsuredId,
        kCarrierFileName,
        kStatementFrom,
        kStatementTo,
        kAttendingLast,
        kAttendingFirst,
        kAttendingMiddle,
        kEmptyOwned,
        kUnusedOwned,
        kSubmitterId,
        kOwnedTypeOfBill,
        kOwnedCount,
    };

    std::array<std::string, kTextCount> texts;
    int32_t destinationCarrier = CARR_UNKNOWN;
    CInsuranceFile* carrierFile = nullptr; // not owned
    int16_t failed = 0;
    int64_t charges = 0; // cents
    int32_t siteId = -1;
    std::array<std::string, kOwnedCount> owned;
    // The claim's collected edit messages in the run's edit-message map;
    // the map owns it and outlives the report.
    std::string* messageText = nullptr;
};

// The claims of one input file whose carrier file could not be opened or
// written, and the first one's file and cause. Kept in memory: on a full disk
// the process log may not reach the disk either.
struct CarrierWriteFailures {
    int count = 0;
    std::string firstPath;
    std::string firstCause;

    void Add(std::string_view path, std::string_view cause) {
        if (count++ == 0) {
            firstPath = path;
            firstCause = cause;
        }
    }
};

class CSummaryReport {
public:
    CSummaryReport() = default;
    CSummaryReport(const CSummaryReport&) = delete;
    CSummaryReport& operator=(const CSummaryReport&) = delete;

    // The entry of one processed claim: charges in cents, its carrier file
    // (may be none), failed 1 when it did not pass the edits.
    void AddClaim(const Ub92ClaimRecord& claim, int64_t charges, CInsuranceFile* carrierFile,
                  int failed);
    void AddEntry(CSummaryFileInfo entry);

    // The original submitter id of an NSF input's header record.
    void SetSubmitterId(std::string id) { submitterId_ = std::move(id); }
    std::string GetSubmitterId() const { return submitterId_; }

    // The input's failed carrier-file writes; PROCESS ERRORS shows them.
    void SetWriteFailures(CarrierWriteFailures failures) { writeFailures_ = std::move(failures); }
    const CarrierWriteFailures& GetWriteFailures() const { return writeFailures_; }

    // The report pass: comma-separated records when machine-readable, else
    // the claim table (claim lines, a batch line after each batch) and the
    // charges summary. Nothing when the summary is not open.
    void WriteToSummary(CSummaryFile& summary, CInsuranceTable& insurances,
                        CInsuranceFileTable& files, bool machineReadable);
    // Deletes every entry (the message texts stay in the map) and the
    // failed writes.
    void Clear() {
        entries_.clear();
        writeFailures_ = {};
    }

    size_t GetSize() const { return entries_.size(); }
    const CSummaryFileInfo& GetAt(size_t index) const { return *entries_[index]; }

private:
    std::vector<std::unique_ptr<CSummaryFileInfo>> entries_;
    std::string submitterId_;
    CarrierWriteFailures writeFailures_;
};

// The payer id whose claims the carrier column names "LOVELACE".
inline constexpr std::string_view kLovelacePayerId = "62310";

} // namespace corvix
