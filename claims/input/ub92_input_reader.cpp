/*
 * Reads UB-92 claims from two kinds of input, print-image pages laid out by a form database and
 * NSF records, through matching sets of calls. BeginFile comes first and drops what was remembered
 * of the file before. BuildClaimList then scans the input and leaves notes keyed by file position:
 * page texts for one reader, batch headers for the other. ReadClaim looks up those notes at the
 * input's current position, so the caller must leave the input at the start of the wanted claim.
 * The print-image reader can also carry its form database over to the next file.
 */
#include "claims/input/ub92_input_reader.h"

#include <cstdio>
#include <memory>
#include <string>

#include "claims/classification/carrier_classification.h"
#include "claims/input/claim_normaliser.h"
#include "claims/input/continued_claims.h"
#include "claims/input/new_field_list.h"
#include "claims/input/print_image_claim_list.h"
#include "claims/input/ub92_form_database.h"
#include "claims/record/ub92_claim_reset.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/titles.h"
#include "claims/tables/app_options.h"
#include "claims/tables/insurance_file.h"
#include "platform/text/sized_text.h"

namespace corvix {

using platform::fs::TextFile;
using platform::text::Format;

namespace {

// The carrier file's batch totals go with the claim, except while a
// print-image claim waits for its continuation pages.
void ClearBatchTotals(CInsuranceFile* fileInUse, bool continuedClaimPending) {
    if (!continuedClaimPending && fileInUse != nullptr) fileInUse->ClearBatchBlock();
}

} // namespace

// ---- the print-image reader ---------------------------------------------------------------

PrintImageInputReader::PrintImageInputReader()
    : index_(std::make_unique<FormLineIndex>()), pages_(std::make_unique<PrintImagePages>()),
      addressMemo_(std::make_unique<ProviderAddressMemo>()) {}
// Defined here because deleting what the unique_ptr members own needs the complete types.
PrintImageInputReader::~PrintImageInputReader() = default;

// Returns false when the form database cannot be loaded; form_ is then empty, and BuildClaimList
// and ReadClaim, which need it, must not follow.
bool PrintImageInputReader::BeginFile(ProgressDisplay* dialog, const Ub92InputContext& context) {
    (void)dialog;
    // The form database of the last file is kept with its line index, and
    // taken again when ub92_db.dat reads as it did then; it is kept only
    // from a load that logged nothing, so that every file's load says again
    // what a load of it says.
    const std::string& directory = Shell().programDir;
    // keptForm_ is empty while a file is being read, because the database has moved to form_. A
    // second BeginFile with no EndFile between them therefore loads afresh.
    const bool keptHere = keptForm_ != nullptr && keptDirectory_ == directory;
    if (!keptHere) {
        keptForm_.reset();
        keptText_.clear();
    }
    auto form = std::make_unique<Ub92FormDatabase>();
    // The error count before the load is compared with the count after it, which tells whether
    // this load logged errors.
    const int errorsBefore = LogCounters().hcfa;
    bool same = false;
    const bool loaded =
        LoadUb92FormDatabase(directory, *form, &keptText_, keptHere ? &same : nullptr);
    if (!loaded) {
        form_.reset();
        keptForm_.reset();
        keptText_.clear();
        return false;
    }
    // The index still fits a kept database: moving the pointer leaves the database itself in
    // place. A newly loaded one needs its index rebuilt before any line is stored through it.
    if (same) {
        form_ = std::move(keptForm_);
    } else {
        form_ = std::move(form);
        *index_ = IndexFormLines(*form_);
        // Decides whether EndFile may keep this database. When the kept one is taken again, the
        // flag still holds the result of the load that filled it.
        keptClean_ = LogCounters().hcfa == errorsBefore && !keptText_.empty();
        keptDirectory_ = directory;
    }
    if (context.doctor != nullptr) context.doctor->linesPerClaim = form_->linesPerPage;
    longLineLogged_ = false;
    form_->fieldUse = context.newFields;
    // Pages are found by file position, so pages left from another file could be taken for claims
    // of this one.
    pages_->Clear();
    addressMemo_->Clear();
    return true;
}

// Both passes drop the rest of a line longer than a print line; the log says
// so once per input file.
void PrintImageInputReader::NoteLongLine(int claim, int line) {
    // Both passes share this flag, so a long line reported while the list is built is not reported
    // again when its claim is read.
    if (longLineLogged_) return;
    longLineLogged_ = true;
    WriteToProcessLog(
        Format("UB92: ***WARNING*** Line %d of claim #%d is longer than 350 characters; the "
               "rest of the line was left out\n",
               line, claim));
}

// Lends pages_ and the address memo to the list pass, so that ReadClaim can later use what the
// scan put there. The context holds bare pointers, and the cut marker among them is a local that
// lives just for this call.
bool PrintImageInputReader::BuildClaimList(ProgressDisplay* dialog, TextFile& input,
                                           Ub92ClaimRecord& record, const Ub92InputContext& context,
                                           Ub92ClaimList& list, CInsuranceFile*& firstFile) {
    PrintImageClaimListContext listContext;
    listContext.insurances = context.insurances;
    listContext.insuranceFiles = context.insuranceFiles;
    listContext.options = context.options;
    listContext.addressParser = context.addressParser;
    PrintImageLineCut firstCut;
    listContext.firstCut = &firstCut;
    listContext.pages = pages_.get();
    listContext.addressMemo = addressMemo_.get();
    listContext.index = index_.get();
    // The list pass only scans; the form reader marks new fields on the
    // claim pass.
    NewFieldList* fieldUse = form_->fieldUse;
    form_->fieldUse = nullptr;
    const bool built =
        BuildPrintImageClaimList(dialog, input, *form_, record, listContext, list, firstFile);
    // Put back before the result is looked at, so a failed list pass also leaves the marking of
    // new fields as it was.
    form_->fieldUse = fieldUse;
    // Page 0 means that no line was cut; the first cut page serves as the claim number in the
    // message.
    if (firstCut.page != 0) NoteLongLine(firstCut.page, firstCut.line);
    return built;
}

// The batch totals are held in the carrier file and not in the record, so they need clearing apart
// from the record's own reset.
void PrintImageInputReader::ResetClaim(Ub92ClaimRecord& record, CInsuranceFile* fileInUse,
                                       int64_t filePosition, bool continuedClaimPending) const {
    ResetUb92ClaimRecord(record, filePosition, false);
    ClearBatchTotals(fileInUse, continuedClaimPending);
}

void PrintImageInputReader::ReadClaim(TextFile& input, Ub92ClaimRecord& record,
                                      const Ub92InputContext& context) {
    // A remembered page is used only if it has exactly the form's number of lines. A shorter one,
    // as at the end of the input, is read again below, where the missing lines are logged.
    const PrintImagePages::Page* page = pages_->Find(input.Tell());
    if (page != nullptr && page->lines == static_cast<size_t>(form_->linesPerPage)) {
        // The list pass read this page whole: its lines are taken from there
        // and the input left after the page, as reading it would.
        for (int n = 1; n <= form_->linesPerPage; ++n) {
            // The form counts print lines from 1 and the remembered page counts them from 0.
            const size_t i = static_cast<size_t>(n - 1);
            if (pages_->Cut(*page, i)) NoteLongLine(record.claim_number, n);
            StorePrintLine(*form_, *index_, pages_->Line(*page, i), pages_->HasComma(*page, i), n,
                           record);
        }
        input.Seek(page->end, SEEK_SET);
    } else {
        for (int n = 1; n <= form_->linesPerPage; ++n) {
            bool cut = false;
            // Starts as true, so a line counts as having a comma unless the read says otherwise.
            bool hasComma = true;
            if (!ReadPrintImageLine(input, line_, &cut, &hasComma)) {
                WriteToProcessLog(
                    "UB92: ***WARNING*** Unexpected end of file. Claim may be short one or more "
                    "lines\n");
                // The lines already stored stay in the record, and the claim still goes on to the
                // address split below.
                break;
            }
            if (cut) NoteLongLine(record.claim_number, n);
            StorePrintLine(*form_, *index_, line_, hasComma, n, record);
        }
    }
    // The provider's address is split by the form's layout of it.
    SplitProviderAddress(context.addressParser, record,
                         form_->addressLayouts[kProviderAddressGroup], addressMemo_.get());
}

void PrintImageInputReader::Normalise(Ub92ClaimRecord& record, CInsuranceFile* carrierFile,
                                      const Ub92InputContext& context) const {
    PrintImageNormaliserContext normaliser;
    normaliser.addressParser = context.addressParser;
    normaliser.titles = Titles();
    // Without a form, as after EndFile, the layouts keep the defaults of the normaliser's context.
    if (form_ != nullptr) {
        const auto& layouts = form_->addressLayouts;
        normaliser.patientLayout = layouts[kPatientAddressGroup];
        normaliser.respPartyLayout = layouts[kRespPartyAddressGroup];
        normaliser.employerLayouts = {layouts[kEmployer1AddressGroup],
                                      layouts[kEmployer2AddressGroup],
                                      layouts[kEmployer3AddressGroup]};
    }
    NormalizePrintImageClaim(record, carrierFile, normaliser);
}

void PrintImageInputReader::TotalCharges(Ub92ClaimRecord& record, int64_t& totalCharges,
                                         int64_t& nonCoveredCharges) const {
    TotalClaimCharges(record, totalCharges, nonCoveredCharges, false);
}

// The count starts at one for the claim itself and goes to the merger by reference, as does the
// first page, so the merger can change both.
int PrintImageInputReader::ClaimsOf(ProgressDisplay* dialog, Ub92ClaimRecord& record,
                                    ContinuedClaimMerger& merger, int index, int& firstPage) const {
    int claims = 1;
    merger.MergeContinuedPage(dialog, record, claims, index, firstPage);
    return claims;
}

bool PrintImageInputReader::ContinuesOnNextPage(Ub92ClaimRecord& record) const {
    return ClaimContinuesOnNextPage(record);
}

// Needs to run before EndFile to pass the form along, since EndFile empties form_.
void PrintImageInputReader::SaveNewFields(const NewFieldList& list) const {
    SaveNewFieldList(list, form_.get());
}

void PrintImageInputReader::EndFile() {
    if (form_ != nullptr && keptClean_) {
        // The field list belongs to the caller's context and may not outlive this file, so the
        // kept database must not go on pointing to it.
        form_->fieldUse = nullptr;
        keptForm_ = std::move(form_);
    } else {
        // Nothing is kept after a load with errors. The index goes too, as it describes a database
        // that no longer exists.
        form_.reset();
        keptForm_.reset();
        keptText_.clear();
        *index_ = FormLineIndex{};
    }
    pages_->Clear();
    addressMemo_->Clear();
}

// ---- the NSF reader ---------------------------------------------------------------------------

namespace {

// Built anew for the list pass and for each claim, so the options are read as they stand at that
// moment. The tables and the memo are borrowed pointers; the context owns none of them.
NsfReadContext MakeNsfContext(const Ub92InputContext& context, bool is837,
                              CarrierClassMemo* carrierMemo) {
    const CAppOptions& options = PublishedOrDefaultOptions();
    NsfReadContext nsf;
    nsf.insurances = context.insurances;
    nsf.insuranceFiles = context.insuranceFiles;
    nsf.options = context.options;
    nsf.extraPayerNames = context.extraPayerNames;
    nsf.is837 = is837;
    nsf.skipPinOverwrite = options.SkipPinOverwrite != 0;
    nsf.defaultCodingMethod = options.DefaultPc;
    nsf.paperPolicy = options.PaperVsNotify;
    nsf.carrierMemo = carrierMemo;
    return nsf;
}

} // namespace

NsfInputReader::NsfInputReader(bool is837)
    : is837_(is837), carrierMemo_(std::make_unique<CarrierClassMemo>()) {}
NsfInputReader::~NsfInputReader() = default;

bool NsfInputReader::BeginFile(ProgressDisplay* dialog, const Ub92InputContext& context) {
    (void)dialog;
    (void)context;
    // ReadFileHeader is handed this flag to set, and ReadClaim reads by it, so the header has to
    // be read before the first claim.
    wrapped_ = false;
    // The payer names and tables are the file's own.
    *carrierMemo_ = CarrierClassMemo{};
    return true;
}

bool NsfInputReader::BuildClaimList(ProgressDisplay* dialog, TextFile& input,
                                    Ub92ClaimRecord& record, const Ub92InputContext& context,
                                    Ub92ClaimList& list, CInsuranceFile*& firstFile) {
    // Header positions and the remembered header text hold for one input only; -1 marks that no
    // header text has been read yet.
    batchHeaders_.clear();
    headerAt_ = -1;
    headerText_.clear();
    NsfReadContext nsf = MakeNsfContext(context, is837_, carrierMemo_.get());
    NsfLongLine longLine;
    nsf.longLine = &longLine;
    const bool built =
        BuildNsfClaimList(dialog, input, record, nsf, list, firstFile, &batchHeaders_);
    // Every pass drops the rest of an over-long line; the list pass reads
    // every line, so it meets the first one, and the log says so once.
    if (longLine.lineStart >= 0) {
        // The scan gave the position where the long line starts, not its number. The lines before
        // it are counted from the top of the file, and the input is then put back where it stood.
        const int64_t back = input.Tell();
        input.Seek(0, SEEK_SET);
        int line = 1;
        std::string piece;
        // Only pieces that end in a newline count, so a line read in several pieces counts once.
        // With two newlines before the long line, the count ends at 3.
        while (input.Tell() < longLine.lineStart && input.Gets(piece, 1 << 16))
            if (piece.back() == '\n') ++line;
        input.Seek(back, SEEK_SET);
        WriteToProcessLog(
            Format("UB92: ***WARNING*** Line %d (claim #%d) is longer than 350 characters; the "
                   "rest of the line was left out\n",
                   line, longLine.claim));
    }
    return built;
}

void NsfInputReader::ReadFileHeader(TextFile& input, Ub92ClaimRecord& record) {
    ReadNsfSubmitterRecord(input, record, &wrapped_);
}

void NsfInputReader::ResetClaim(Ub92ClaimRecord& record, CInsuranceFile* fileInUse,
                                int64_t filePosition, bool continuedClaimPending) const {
    ResetUb92ClaimRecord(record, filePosition, true);
    ClearBatchTotals(fileInUse, continuedClaimPending);
}

void NsfInputReader::ReadClaim(TextFile& input, Ub92ClaimRecord& record,
                               const Ub92InputContext& context) {
    const NsfReadContext nsf = MakeNsfContext(context, is837_, carrierMemo_.get());
    // Only claims noted in the list pass have an entry here; for the others no batch header is
    // stored.
    const auto header = batchHeaders_.find(input.Tell());
    if (header != batchHeaders_.end()) {
        // Claims of one batch share a header, so its text is read again only when the header
        // position changes. A negative position is not taken from memory.
        if (header->second != headerAt_ || header->second < 0) {
            headerText_ = ReadNsfBatchHeaderText(input, wrapped_, header->second);
            headerAt_ = header->second;
        }
        StoreNsfBatchHeader(record, headerText_, nsf);
    }
    ReadNsfClaim(record, input, nsf, wrapped_);
}

void NsfInputReader::Normalise(Ub92ClaimRecord& record, CInsuranceFile* carrierFile,
                               const Ub92InputContext& context) const {
    (void)context;
    NormalizeNsfClaim(record, carrierFile);
}

void NsfInputReader::TotalCharges(Ub92ClaimRecord& record, int64_t& totalCharges,
                                  int64_t& nonCoveredCharges) const {
    TotalClaimCharges(record, totalCharges, nonCoveredCharges, true);
}

// A record holds 23 service lines: each further 23 count as one more claim.
int NsfInputReader::ClaimsOf(ProgressDisplay* dialog, Ub92ClaimRecord& record,
                             ContinuedClaimMerger& merger, int index, int& firstPage) const {
    (void)dialog;
    (void)index;
    (void)firstPage;
    // This reader has no continuation pages, so anything the merger still holds is dropped.
    merger.Clear();
    return CountServiceLines(record) / 23 + 1;
}

bool NsfInputReader::ContinuesOnNextPage(Ub92ClaimRecord& record) const {
    (void)record;
    return false;
}

// There is no form database behind this input, so the list is saved without one.
void NsfInputReader::SaveNewFields(const NewFieldList& list) const {
    SaveNewFieldList(list, nullptr);
}

} // namespace corvix
