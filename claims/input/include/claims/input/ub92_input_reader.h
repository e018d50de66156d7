// The one seam between the UB-92 run and the kinds of claim input (print
// images, NSF records, translated 837 files): every step that differs by
// kind is a question the run asks its reader, so the run drives every kind
// the same way and a new kind of input leaves it untouched.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "claims/input/nsf_claim_reader.h"
#include "claims/record/ub92_claim_record.h"
#include "platform/fs/textfile.h"

namespace corvix {

class CAddressParser;
class CarrierClassMemo;
class CExtraPayerNamesList;
class CInsOpt;
class CInsuranceFile;
class CInsuranceFileTable;
class CInsuranceTable;
class ContinuedClaimMerger;
class NewFieldList;
class PrintImagePages;
class ProgressDisplay;
class ProviderAddressMemo;
struct FormLineIndex;
struct Ub92FormDatabase;

// The doctor-information block of the run: the directory of the input file
// being read, the print lines per claim, and the provider handling text the
// carrier classification and the edit engine compare with "UNM_PIN". The run
// allocates it zero-filled at its start.
struct DoctorInformation {
    std::string inputDirectory; // at most 127 characters
    int linesPerClaim = 0;
    std::string providerHandling;
};

// The tables one input file's claims are read with.
struct Ub92InputContext {
    CInsuranceTable* insurances = nullptr;
    CInsuranceFileTable* insuranceFiles = nullptr;
    const CInsOpt* options = nullptr;
    const CExtraPayerNamesList* extraPayerNames = nullptr;
    const CAddressParser* addressParser = nullptr;
    DoctorInformation* doctor = nullptr;
    // The run's new-field list, which the claim pass marks.
    NewFieldList* newFields = nullptr;
};

// The steps that depend on the kind of input: the claim list of a file, the
// reading of one claim at its position, the reset and the charge totals of
// the record, the normaliser, how many claims one claim counts for, and the
// new-field list. The run does the rest the same way for every kind.
class Ub92InputReader {
public:
    virtual ~Ub92InputReader() = default;
    // Loads what the kind needs per input file; false ends the file's step
    // without a summary (the loader has said why).
    virtual bool BeginFile(ProgressDisplay* dialog, const Ub92InputContext& context) = 0;
    // Builds the file's claim list from its start; `firstFile` is the carrier
    // file of the list's first entry.
    virtual bool BuildClaimList(ProgressDisplay* dialog, platform::fs::TextFile& input,
                                Ub92ClaimRecord& record, const Ub92InputContext& context,
                                Ub92ClaimList& list, CInsuranceFile*& firstFile) = 0;
    // Reads what the file states once for all its claims (the submitter
    // record of NSF input) into the record, after the claim list is built.
    virtual void ReadFileHeader(platform::fs::TextFile& input, Ub92ClaimRecord& record) {
        (void)input;
        (void)record;
    }
    // Clears the record for the claim at `filePosition` (ResetUb92ClaimRecord
    // with this kind's rule on what a batch states once) and the carrier
    // file's batch totals, unless a claim waits for its continuation pages.
    virtual void ResetClaim(Ub92ClaimRecord& record, CInsuranceFile* fileInUse,
                            int64_t filePosition, bool continuedClaimPending) const = 0;
    // Reads the claim at the input's current position into the reset record.
    virtual void ReadClaim(platform::fs::TextFile& input, Ub92ClaimRecord& record,
                           const Ub92InputContext& context) = 0;
    // Brings the claim read into the one shape the edits see.
    virtual void Normalise(Ub92ClaimRecord& record, CInsuranceFile* carrierFile,
                           const Ub92InputContext& context) const = 0;
    // The claim's total and non-covered charges in cents (TotalClaimCharges
    // with this kind's rule on a missing total line).
    virtual void TotalCharges(Ub92ClaimRecord& record, int64_t& totalCharges,
                              int64_t& nonCoveredCharges) const = 0;
    // How many claims the claim read counts for; `firstPage` becomes 1 when
    // it opens a claim continued on the next pages. Continued pages are
    // merged into the merger's buffer here.
    virtual int ClaimsOf(ProgressDisplay* dialog, Ub92ClaimRecord& record,
                         ContinuedClaimMerger& merger, int index, int& firstPage) const = 0;
    // Whether a passed claim still waits for the pages after it and so is
    // not written yet.
    virtual bool ContinuesOnNextPage(Ub92ClaimRecord& record) const = 0;
    // Appends the file's newly filled fields to the new-field list, named
    // as this kind's form names them.
    virtual void SaveNewFields(const NewFieldList& list) const = 0;
    // Releases what BeginFile loaded.
    virtual void EndFile() {}
};

// The print-image reader over the program directory's form database.
class PrintImageInputReader final : public Ub92InputReader {
public:
    PrintImageInputReader();
    ~PrintImageInputReader() override;
    bool BeginFile(ProgressDisplay* dialog, const Ub92InputContext& context) override;
    bool BuildClaimList(ProgressDisplay* dialog, platform::fs::TextFile& input,
                        Ub92ClaimRecord& record, const Ub92InputContext& context,
                        Ub92ClaimList& list, CInsuranceFile*& firstFile) override;
    void ResetClaim(Ub92ClaimRecord& record, CInsuranceFile* fileInUse, int64_t filePosition,
                    bool continuedClaimPending) const override;
    void ReadClaim(platform::fs::TextFile& input, Ub92ClaimRecord& record,
                   const Ub92InputContext& context) override;
    void Normalise(Ub92ClaimRecord& record, CInsuranceFile* carrierFile,
                   const Ub92InputContext& context) const override;
    void TotalCharges(Ub92ClaimRecord& record, int64_t& totalCharges,
                      int64_t& nonCoveredCharges) const override;
    int ClaimsOf(ProgressDisplay* dialog, Ub92ClaimRecord& record, ContinuedClaimMerger& merger,
                 int index, int& firstPage) const override;
    bool ContinuesOnNextPage(Ub92ClaimRecord& record) const override;
    void SaveNewFields(const NewFieldList& list) const override;
    void EndFile() override;

private:
    void NoteLongLine(int claim, int line);

    std::unique_ptr<Ub92FormDatabase> form_;
    std::unique_ptr<FormLineIndex> index_;
    // Between files: the last file's form database and the text of
    // ub92_db.dat it was loaded from, when that load logged nothing;
    // index_ is its line index.
    std::unique_ptr<Ub92FormDatabase> keptForm_;
    std::string keptText_;
    std::string keptDirectory_;
    bool keptClean_ = false;
    // The pages the claim-list pass read, which the claim pass takes
    // instead of reading them again.
    std::unique_ptr<PrintImagePages> pages_;
    // The provider's address splits of the file, both passes.
    std::unique_ptr<ProviderAddressMemo> addressMemo_;
    std::string line_;
    bool longLineLogged_ = false;
};

// The reader of NSF records and of translated 837 files (`is837`, whose
// records carry a few extra positions).
class NsfInputReader final : public Ub92InputReader {
public:
    explicit NsfInputReader(bool is837);
    ~NsfInputReader() override;
    bool BeginFile(ProgressDisplay* dialog, const Ub92InputContext& context) override;
    bool BuildClaimList(ProgressDisplay* dialog, platform::fs::TextFile& input,
                        Ub92ClaimRecord& record, const Ub92InputContext& context,
                        Ub92ClaimList& list, CInsuranceFile*& firstFile) override;
    void ReadFileHeader(platform::fs::TextFile& input, Ub92ClaimRecord& record) override;
    void ResetClaim(Ub92ClaimRecord& record, CInsuranceFile* fileInUse, int64_t filePosition,
                    bool continuedClaimPending) const override;
    void ReadClaim(platform::fs::TextFile& input, Ub92ClaimRecord& record,
                   const Ub92InputContext& context) override;
    void Normalise(Ub92ClaimRecord& record, CInsuranceFile* carrierFile,
                   const Ub92InputContext& context) const override;
    void TotalCharges(Ub92ClaimRecord& record, int64_t& totalCharges,
                      int64_t& nonCoveredCharges) const override;
    int ClaimsOf(ProgressDisplay* dialog, Ub92ClaimRecord& record, ContinuedClaimMerger& merger,
                 int index, int& firstPage) const override;
    bool ContinuesOnNextPage(Ub92ClaimRecord& record) const override;
    void SaveNewFields(const NewFieldList& list) const override;

private:
    bool is837_;
    bool wrapped_ = false;
    NsfBatchHeaders batchHeaders_;
    // The batch header record last read and where it stands: the claims of a
    // batch share it, so the file is read there once per batch, not once per
    // claim.
    int64_t headerAt_ = -1;
    std::string headerText_;
    // The file's payers, classified once each for the list and the claims.
    std::unique_ptr<CarrierClassMemo> carrierMemo_;
};

} // namespace corvix
