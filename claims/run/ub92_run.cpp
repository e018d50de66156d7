/*
 * Runs the UB-92 claims from set-up to packaging. ProcessUb92Claims loads the tables, picks a
 * reader for the input format and hands a RunObjects to RunUb92Files, which loads the rules and
 * edits, lists the claim files and walks over them. ProcessUb92File goes through a file twice,
 * first to list its claims and then to take each through ProcessUb92Claim, which classifies,
 * edits, writes and counts it. RunObjects carries the shared state, much of it pointers to locals
 * of the functions above, so those functions clear such pointers before their locals go. Carrier
 * files are closed and their end records written before the packager gets them.
 */
#include "claims/run/ub92_run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "claims/address/address_parser.h"
#include "claims/classification/carrier_classification.h"
#include "claims/codes/code_tables.h"
#include "claims/edits/claim_run.h"
#include "claims/edits/edit_evaluation.h"
#include "claims/edits/edit_restrictions.h"
#include "claims/edits/warnings_data.h"
#include "claims/input/continued_claims.h"
#include "claims/input/new_field_list.h"
#include "claims/input/nsf_claim_reader.h"
#include "claims/input/print_image_claim_list.h"
#include "claims/input/ub92_form_database.h"
#include "claims/output/claim_output.h"
#include "claims/output/fields_check_file.h"
#include "claims/output/packaging.h"
#include "claims/output/report_type_settings.h"
#include "claims/output/summary_file.h"
#include "claims/output/summary_report.h"
#include "claims/output/ub92_tagged_output.h"
#include "claims/record/carrier_class.h"
#include "claims/record/ub92_claim_reset.h"
#include "claims/shell/brief_error_file.h"
#include "claims/shell/date_texts.h"
#include "claims/shell/dbfile.h"
#include "claims/shell/edit_message_map.h"
#include "claims/shell/field_rules.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/message_pump.h"
#include "claims/shell/outside_programs.h"
#include "claims/shell/progress_display.h"
#include "claims/shell/report_writes.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/run_log.h"
#include "claims/shell/run_messages.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "claims/shell/titles.h"
#include "claims/tables/app_options.h"
#include "claims/tables/extra_payer_names.h"
#include "claims/tables/ins_opt.h"
#include "claims/tables/insurance.h"
#include "claims/tables/insurance_file.h"
#include "claims/tables/insurance_file_table.h"
#include "claims/tables/insurance_table.h"
#include "claims/tables/tax_id_list.h"
#include "platform/fs/fs.h"
#include "platform/text/sized_text.h"
#include "platform/text/text.h"

namespace corvix {

namespace fs = platform::fs;
using platform::fs::TextFile;

namespace {

// Put in front of a physician id of three characters, so 123 becomes 237036925123.
constexpr std::string_view kUnmPinPrefix = "237036925";

using platform::text::Format;

void CountSystemError() {
    ++LogCounters().hcfa;
}

// Keeps the first reason of the run and ignores later ones. The run clears it at its start.
void NoteUnread(Ub92RunState& totals, std::string reason) {
    if (totals.unreadReason.empty()) totals.unreadReason = std::move(reason);
}

// A text for the dialog's status line; a box when there is no dialog.
void MessageLine(ProgressDisplay* dialog, std::string_view text) {
    if (dialog != nullptr)
        dialog->SetStatusLine(text);
    else
        ShellPrompter().Warn(text);
}

// Turns 01:02:03 into 3723. The date is left out, so a caller that subtracts two of these must
// allow for midnight between them.
int64_t SecondsOfDay(const platform::clock::LocalTime& t) {
    return static_cast<int64_t>(t.hour) * 3600 + t.minute * 60 + t.second;
}

// The run as the driver keeps it: what the readers, the edits and the output
// are passed (the claim, its carrier file, the tables, the edit state), and
// what only the walk over the files uses.
struct RunObjects : ClaimRun {
    // The totals belong to the caller and are held by reference, so counts made here are visible
    // there at once and the caller's state must outlive the run.
    explicit RunObjects(Ub92RunState& state) : totals(state) {}
    // The run's totals and outcome.
    Ub92RunState& totals;
    ProgressDisplay* dialog = nullptr;
    int reprocess = 0;
    CSummaryFile* summary = nullptr;
    // The summary's fixed-name copy, extended after each input file.
    FixedSummaryCopy fixedSummary;
    // fields.chk, open while the run writes claims' blocks to it.
    ClaimCheckFile checkFile;
    // The merger holds the pages of a claim that continues over several. While it is pending, the
    // claim step neither counts nor writes, and the file loop keeps the record.
    ContinuedClaimMerger* merger = nullptr;
    Ub92InputReader* reader = nullptr;
    // These two add up what each record counts for, which can be more than one, and start at zero
    // for each input file.
    int filePassed = 0;
    int fileFailed = 0;
    // The payer lines of the input file's claims, classified through it.
    CarrierClassMemo carrierMemo;
    // The input file's claims that did not reach their carrier files.
    CarrierWriteFailures writeFailures;
    // The claim record was reset for the next claim (with the carrier file
    // in use and no continued claim pending) and nothing touched it since:
    // a second reset gives the same record again, as long as it is asked
    // with a file position (a reset without one drops the batch header's
    // values that one with a position keeps).
    bool claimReset = false;
    // The last claim read: the batch line and the dialog show them.
    std::string lastTypeOfBill;
    std::string lastProviderNumber;
    std::string lastTaxId;
};

void ShowCounts(RunObjects& run) {
    if (run.dialog == nullptr) return;
    // A new object each time, because SumCarrierGroups adds to what it finds; counts kept from the
    // last call would be added in again.
    ProgressDisplay::RunCounts counts;
    counts.filePassed = run.filePassed;
    counts.fileFailed = run.fileFailed;
    counts.runPassed = run.totals.passed;
    counts.runFailed = run.totals.failed;
    SumCarrierGroups(*run.tables.insurances, counts);
    run.dialog->ShowCounts(counts);
}

// Per-claim step. `fileInUse` is the carrier file the claim list gave the
// previous claim; the claim's own file replaces it. Returns whether the claim
// passed, with its amount in cents.
bool ProcessUb92Claim(RunObjects& run, size_t index, int64_t offset, bool lastClaim,
                      TextFile& input, const Ub92InputContext& context, CInsuranceFile*& fileInUse,
                      int64_t& amount) {
    Ub92ClaimRecord& record = *run.claim;
    ProgressDisplay* dialog = run.dialog;
    const CAppOptions& appOptions = PublishedOrDefaultOptions();
    bool passed = false;
    amount = 0;
    const TodayPin today; // the claim's dates expand against one reading of the clock
    const ClaimEditReports reports(run.brief); // its edit messages written out once, at its end

    // 1
    ++run.totals.claimsRead;
    // This claim is not read yet, so the bill type and tax id shown here are those of the claim
    // before, and are empty for the first.
    if (dialog != nullptr) {
        dialog->SetBillType(run.lastTypeOfBill);
        dialog->SetTaxId(run.lastTaxId);
        dialog->SetClaimCounter(std::to_string(index));
    }

    // 2, 3: the claim pass usually stands at the claim already (the last
    // claim's read left it after its page); a seek to where it stands would
    // still cost a call on the file.
    if (input.Eof() || input.Tell() != offset) input.Seek(offset, SEEK_SET);
    // The reset is skipped when the file loop has just done the same one. A negative position or a
    // pending continued claim needs a different reset, so those two always get their own.
    if (!run.claimReset || offset < 0 || run.merger->IsPending())
        run.reader->ResetClaim(record, fileInUse, offset, run.merger->IsPending());
    // Dropped before the read, because from here on the record holds this claim's values and the
    // next claim needs a new reset.
    run.claimReset = false;
    run.reader->ReadClaim(input, record, context);

    // 5
    const int32_t paperPolicy = appOptions.PaperVsNotify;
    // All three payer lines are classified, but the first alone decides where the claim goes.
    for (int line = 0; line < 3; ++line) {
        int32_t destination = CARR_UNKNOWN;
        run.carrierMemo.Assign(record, line, destination, *run.tables.insurances,
                               context.extraPayerNames, *run.tables.options, paperPolicy);
    }
    record.carrier_class = record.payer_carrier_class[0];
    record.carrier_state_number = record.payer_state_number[0];

    // 6
    CInsurance* insurance =
        run.tables.insurances->Find(record.carrier_class, record.carrier_state_number);
    CInsuranceFile* carrierFile = nullptr;
    if (insurance == nullptr) {
        ShellPrompter().Warn("Can't find insurance in list!!!");
    } else {
        carrierFile = run.tables.insuranceFiles->GetAt(insurance->fileIndex);
        // When paper claims are to be saved, one whose carrier takes the paper format goes to the
        // common paper file instead of the carrier's own.
        if (carrierFile != nullptr && carrierFile->outputFormat == kFormatUbPaper &&
            paperPolicy == kPaperSave)
            carrierFile =
                run.tables.insuranceFiles->GetAt(run.tables.insuranceFiles->Find(CARR_PAPER, 0));
    }
    if (carrierFile == nullptr) ShellPrompter().Warn("Can't find insurance file in list!!!");
    // Replaced only when a file was found. The caller uses this pointer for batch ends and for the
    // report without testing it again, so an unroutable claim must leave the last good one in
    // place.
    if (carrierFile != nullptr) fileInUse = carrierFile;

    // 7
    run.reader->Normalise(record, carrierFile, context);

    // A claim without an insurance record or a carrier file cannot be routed:
    // it counts as failed and the run goes on with the next claim.
    if (insurance == nullptr || carrierFile == nullptr) {
        // A page of a claim still waiting for its other pages is not counted yet. Once nothing is
        // pending the claim counts as one failure, and its charges still reach the report through
        // amount.
        const bool pending = run.merger->IsPending();
        if (!pending) {
            ++run.fileFailed;
            ++run.totals.failed;
            int64_t total = 0, nonCovered = 0;
            run.reader->TotalCharges(record, total, nonCovered);
            amount = total + nonCovered;
        }
        ShowCounts(run);
        PumpMessages();
        return false;
    }

    // 8
    record.insurance_file_id = carrierFile->carrierClass;
    record.insurance_file_state_id = carrierFile->stateKey;
    record.insurance_key = insurance->insuranceId;
    // Cuts a longer insurance name to its first 49 characters.
    record.carrier_name.Assign(std::string_view(insurance->insuranceName).substr(0, 49));
    record.insurance_type = insurance->payorSrc;

    // 9
    int firstPage = 0;
    // Says how many claims this record counts for; an NSF claim of 22 service lines gives 1 and
    // one of 23 gives 2. The counts below use this number, not one per record.
    const int claims =
        run.reader->ClaimsOf(dialog, record, *run.merger, static_cast<int>(index), firstPage);

    // 10: the commercial group's files keep payer A's payer id.
    if (!IsCommercialGroupCarrierClass(carrierFile->carrierClass))
        record.payer_id[0].Assign(CarrierPayerIdText(*carrierFile));

    // 11
    run.lastProviderNumber = record.provider_no[0].Str();
    run.lastTaxId = record.federal_tax_id.Str();
    run.lastTypeOfBill = record.type_of_bill.Str();
    // Copied now, before the edits and the preparation for output are handed the record, and used
    // later when the claim is written.
    const std::string batchText = run.lastTypeOfBill;

    // 12
    if (IsCimarronCarrierClass(record.payer_carrier_class[0]) && appOptions.UnmPin) {
        // Ids of any other length stay as they are, so an id that already has the prefix does not
        // get it twice.
        for (FieldRef id : {record.attending_id.Ref(), record.operating_id.Ref(),
                            record.other_phys_id[0].Ref(), record.other_phys_id[1].Ref()}) {
            if (id.Str().size() == 3) id.Assign(std::string(kUnmPinPrefix) + id.Str());
        }
    }

    // 13
    const bool pending = run.merger->IsPending();
    const bool paper = carrierFile->outputFormat == kFormatUbPaper;
    if (paper) {
        if (!carrierFile->IsOpen()) carrierFile->Open("a+");
        // Marks the place a failed claim is rolled back to. A claim on one page sets it at that
        // page and a continued one at its first page, so that a roll-back takes out all its pages
        // and not just the last.
        if ((!pending && (record.continued_pages == 0 || record.closed_on_difference != 0)) ||
            firstPage != 0)
            carrierFile->MarkClaimStart();
    }

    // 14
    if (pending && !lastClaim) {
        ShowCounts(run);
        PumpMessages();
        return false;
    }

    // 15
    EditErrorReporter reporter(run);
    // A claim that was closed on a difference fails without its limits or edits being checked.
    bool candidate = record.closed_on_difference == 0;
    const auto& limits = carrierFile->limits;
    const bool fixed = carrierFile->hipaaFlag != 0;
    // A carrier file with the HIPAA flag gets 24 for each of the code limits in place of its own
    // figures. The limit on service lines is read directly and stays the carrier's own.
    auto limit = [&](Limit which) { return fixed ? 24 : limits[which]; };
    if (candidate)
        candidate = CheckClaimLimits(record, limits[kMaxServiceLines], limit(kMaxConditionCodes),
                                     limit(kMaxOccurrenceCodes), limit(kMaxOccurrenceSpanCodes),
                                     limit(kMaxValueCodes), limit(kMaxOtherDiagnoses),
                                     limit(kMaxOtherProcedures), reporter);
    // Done for claims that are already out as well as for candidates, and before the edits, which
    // then see the prepared ids.
    PrepareHipaaIds(record, insurance, *run.taxIds);
    int64_t total = 0, nonCovered = 0;
    run.reader->TotalCharges(record, total, nonCovered);
    if (candidate) {
        passed = EvaluateClaimRestrictions(record, carrierFile, run) == 1;
    }
    // Written after the edits and before the record is prepared for output, for failed claims too,
    // so the check file shows the fields as the edits left them.
    run.checkFile.Write(record);
    PrepareClaimForOutput(record, carrierFile, run);
    // Counted before the lines are compacted below, and used for both the processed and the
    // written totals, so the two agree on a claim.
    const int serviceLines = CountBilledServiceLines(record);
    amount = total + nonCovered;
    // Counts the claim as processed whether it passed or not. AddWrittenClaim further down counts
    // just those that reached the carrier file.
    insurance->AddProcessedClaim(claims, serviceLines, amount, 0);

    if (!passed) {
        // 16
        run.fileFailed += claims;
        run.totals.failed += claims;
        // Takes back what this claim has put into the paper file since its mark.
        if (paper && carrierFile->IsOpen()) carrierFile->RollBackClaim();
    } else {
        // 17: the descriptions cleared and the lines compacted (a second
        // compaction would find every used slot in place and nothing to do).
        ClearDescriptionsAndCompact(record);
        // A page that still announces a next one counts as passed but is not written, so it is
        // missing from the carrier's written claims and from the grand totals.
        if (run.reader->ContinuesOnNextPage(record)) {
            run.filePassed += claims;
            run.totals.passed += claims;
        } else {
            CountCarrierMismatches(*carrierFile, record);
            // The claim counts as passed and written only once it is in the
            // carrier file: a claim whose write failed is a failed claim, and
            // its one system error is the one the writer counted.
            Ub92WriteFailure failure;
            const Ub92ClaimWrite written = WriteUb92Claim(record, carrierFile, batchText, &failure);
            if (written == Ub92ClaimWrite::kFailed) {
                run.writeFailures.Add(failure.path, failure.cause);
                // Set back so that the caller lists the claim as an error in the summary, although
                // its edits passed.
                passed = false;
                run.fileFailed += claims;
                run.totals.failed += claims;
                if (paper && carrierFile->IsOpen()) carrierFile->RollBackClaim();
            } else {
                run.filePassed += claims;
                run.totals.passed += claims;
                insurance->AddWrittenClaim(claims, serviceLines, amount);
            }
        }
    }

    // 18
    ShowCounts(run);
    PumpMessages();
    return passed;
}

// One input file, named by its lower-cased path from files_ub.lst.
void ProcessUb92File(RunObjects& run, const std::string& claimsDirectory, const std::string& name,
                     const std::string& extension) {
    ProgressDisplay* dialog = run.dialog;
    const std::string programDir = Shell().programDir;

    // 1
    CDoctorDatas doctorDatas;
    // Lives as long as this file is processed. The edit context and the reader's context below
    // point to it.
    CExtraPayerNamesList extraNames;
    extraNames.Load(programDir);
    SetEditRunContext(run, run.tables.insurances, &extraNames, run.tables.options,
                      run.tables.doctor->providerHandling);
    run.edit.addressParser = run.tables.addressParser;

    // 2
    if (run.reprocess == 0) {
        if (dialog != nullptr) dialog->SetStatusLine("UB92:Filtering Claims");
        // The filter and the translator run before the claim file is opened, so the reader gets
        // whatever they leave under that name.
        RunClaimsFilter(claimsDirectory, name, extension);
        if (PublishedOrDefaultOptions().InputFileFormat == 2) {
            if (dialog != nullptr) dialog->SetStatusLine("UB92:Translating 837i Claim");
            std::string reason;
            // Only the first failure of the run is kept. The file is read in any case.
            if (!Run837Translator(claimsDirectory, name, extension, &reason) &&
                run.totals.translatorFailure.empty())
                run.totals.translatorFailure = reason;
        }
        if (dialog != nullptr) dialog->SetStatusLine("");
    }

    // 3
    run.filePassed = 0;
    run.fileFailed = 0;
    run.claimReset = false;
    // The remembered classes were found with the extra payer names of the file before. This file
    // has loaded its own list, so the memo starts empty.
    run.carrierMemo = CarrierClassMemo{};
    run.writeFailures = {};
    // Opening for writing and closing at once leaves an empty error file for this input file.
    OpenProcessErrorFile("w", ".err");
    CloseProcessErrorFile("");
    ResetEditReports(run);

    // 4
    WriteToProcessLog("-----------------------------------------------------------\n");
    WriteToProcessLog(Format("UB92: Opening Directory: %s File: %s%s\n", claimsDirectory.c_str(),
                             name.c_str(), extension.c_str()));

    // A copy of the run's tables, so the pointer to this file's extra payer names does not stay
    // behind in the run.
    Ub92InputContext context = run.tables;
    context.extraPayerNames = &extraNames;

    // 5
    if (!run.reader->BeginFile(dialog, context)) {
        // Returns before the summary step, so a file that stops here adds nothing to the summary.
        NoteUnread(run.totals, "the form database " + JoinDirName(programDir, "ub92_db.dat") +
                                   " could not be loaded");
        return;
    }

    // 6
    CWarningsData warnings;
    warnings.Load(programDir);
    // The edits now point to a local object. The pointer is taken back at the end of this
    // function, before the object goes away.
    SetEditWarnings(run, &warnings);

    CSummaryReport report;
    Ub92ClaimList list;
    TextFile input;
    // 7
    if (!OpenFileChecked(input, "r", "UB92 Doctors Claims", claimsDirectory, "", name, extension)) {
        // A file that cannot be opened is logged and counted, but the function goes on to its last
        // step with an empty list, so the summary is still written.
        MessageLine(dialog, Format("Cannot open Doctor Claim File: %s%s%s ",
                                   claimsDirectory.c_str(), name.c_str(), extension.c_str()));
        WriteToProcessLog(Format("UB92: ***ERROR***  Cannot open Doctor Claim File: %s%s%s. \n",
                                 claimsDirectory.c_str(), name.c_str(), extension.c_str()));
        CountSystemError();
        NoteUnread(run.totals, "cannot open the claim file " + claimsDirectory + name + extension +
                                   ": " + input.ErrorText());
    } else {
        ++run.totals.filesRead;
        // 8
        run.tables.insurances->ResetRunTotals();
        CInsuranceFile* fileInUse = nullptr;
        // The first pass over the file. It collects the position of each claim, the index at which
        // each batch starts and the carrier file to begin with; the loop below reads the claims
        // again by position.
        run.reader->BuildClaimList(dialog, input, *run.claim, context, list, fileInUse);
        const size_t count = list.Count();
        if (count == 0 || list.entries[0].insuranceFile == nullptr) {
            // The file gave no claim the run could read: the summary's
            // EDITOR ERRORS say so, rather than showing nothing at all.
            if (OpenProcessErrorFile("a", ".gce"))
                CloseProcessErrorFile("\n*** No claim could be read from this file.\n\n");
        }
        if (count > 0) {
            // 9
            run.claim->unknown_records.clear();
            run.reader->ReadFileHeader(input, *run.claim);
            // The submitter goes to both the report and the summary file, and has to be taken now
            // because the record is reset before the first claim.
            report.SetSubmitterId(run.claim->submitter_id.Str());
            run.summary->submitterId = run.claim->submitter_id.Str();
            // 10
            if (dialog != nullptr) {
                dialog->SetOfCounter(std::to_string(count));
                dialog->BeginFile(static_cast<int>(count));
            }
            // The first batch is begun below, so the next start to wait for is the second. With
            // starts 0 and 5 this gives 5; with one batch it gives the largest size_t, which no
            // claim index reaches.
            size_t nextBatch = list.batchStarts.size() >= 2
                                   ? static_cast<size_t>(list.batchStarts[1])
                                   : static_cast<size_t>(-1);
            size_t batchIndex = 1;
            fileInUse = list.entries[0].insuranceFile;
            if (fileInUse != nullptr) {
                BeginUb92Batch(fileInUse);
                // Prepares the record for claim 0 at its own position, which lets the claim step
                // skip its reset.
                run.reader->ResetClaim(*run.claim, fileInUse, list.filePositions[0], false);
                EditMessageMap().RemoveAll();
                run.merger->Clear();
                run.claimReset = true;

                // 11
                bool reachedReset = false;
                int32_t lastResetClass = 0;
                for (size_t i = 0; i < count; ++i) {
                    if (i == nextBatch) {
                        // Closes the batch on the carrier file of the last claim. A batch that put
                        // no claim there gets no end record.
                        if (fileInUse->batchClaimCount > 0 && fileInUse->IsOpen()) {
                            // The last claim's bill type still belongs to the batch being closed,
                            // because the first claim of the new batch is read further down.
                            WriteUb92BatchEnd(*fileInUse, run.lastTypeOfBill);
                            ++fileInUse->batchCount;
                            fileInUse->Close();
                        }
                        WriteToProcessLog(
                            Format("UB92: Processing Batch:%s Pin/grp:%s Tax id:%s Claim #%d\n",
                                   run.lastTypeOfBill.c_str(), run.lastProviderNumber.c_str(),
                                   run.lastTaxId.c_str(), 0));
                        ++batchIndex;
                        nextBatch = batchIndex < list.batchStarts.size()
                                        ? static_cast<size_t>(list.batchStarts[batchIndex])
                                        : static_cast<size_t>(-1);
                        BeginUb92Batch(fileInUse);
                    }
                    int64_t amount = 0;
                    // The last claim of the file is announced, so that a continued claim still
                    // waiting is finished rather than held.
                    const bool passed =
                        ProcessUb92Claim(run, i, list.filePositions[i], i + 1 == count, input,
                                         context, fileInUse, amount);
                    // While a continued claim is pending, the record has to survive into the next
                    // round, so it is neither reported nor reset.
                    if (!run.merger->IsPending()) {
                        report.AddClaim(*run.claim, amount, fileInUse, passed ? 0 : 1);
                        reachedReset = true;
                        // Kept aside because the reset on the next line clears the record, and the
                        // check after the loop needs the class of the last finished claim.
                        lastResetClass = run.claim->insurance_file_id;
                        run.reader->ResetClaim(*run.claim, fileInUse, input.Tell(), false);
                        run.claimReset = true;
                    }
                }
                // The loop closes a batch when the next one starts, so the last batch is closed
                // here. A last claim without a known carrier class gets no end record.
                if (reachedReset && lastResetClass != CARR_UNKNOWN &&
                    fileInUse->batchClaimCount > 0 && fileInUse->IsOpen()) {
                    WriteUb92BatchEnd(*fileInUse, run.lastTypeOfBill);
                    ++fileInUse->batchCount;
                    fileInUse->Close();
                }
                WriteToProcessLog("\n");
            }
        }
    }

    // 12
    CloseKeptProcessErrorFile();
    std::vector<int32_t> offsets;
    offsets.reserve(list.filePositions.size());
    for (int64_t position : list.filePositions)
        offsets.push_back(static_cast<int32_t>(position));
    AppendDailyBriefFile(run.brief, name, extension, offsets);
    run.reader->SaveNewFields(*run.tables.newFields);
    input.Close();
    report.SetWriteFailures(std::move(run.writeFailures));
    // A moved-from object has no defined content, so the run's failures get a new empty value.
    run.writeFailures = {};
    // Reached for an unopened or empty claim file as well, so such a file still shows in the
    // summary with its errors.
    WriteUb92Summary(report, *run.tables.insurances, *run.tables.insuranceFiles, &run.fixedSummary);
    SetEditWarnings(run, nullptr);
    run.merger->Clear();
    run.reader->EndFile();
}

// Splits "dir/name.ext" into the directory (with its separator), the name and
// the extension (with its dot).
void SplitInputPath(const std::string& path, std::string& directory, std::string& name,
                    std::string& extension) {
    // Splits at the last separator of either kind: /data/claims.a gives /data/, claims and .a.
    // Without a separator the directory is empty.
    const size_t slash = path.find_last_of("/\\");
    directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    extension.clear();
    // Looked for in the name alone, so a dot in a directory's name does not count. With several
    // dots the last one wins: x.tar.gz gives x.tar and .gz.
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) {
        extension = name.substr(dot);
        name.resize(dot);
    }
}

// Writes files_ub.lst: every matching claim file of more than 800 bytes,
// under its name on disk, in descending byte order of the lower-cased paths.
void BuildFileList(ProgressDisplay* dialog, const std::string& programDir, Ub92RunState& totals) {
    (void)dialog;
    TextFile list;
    const bool listOpen =
        OpenFileChecked(list, "w", "List of files to process", programDir, "", "files_ub", ".lst");
    const CAppOptions& options = PublishedOrDefaultOptions();
    std::string claimsDirectory = Shell().claimsDir;
    // The shell's directory wins. The option is used when that is empty, taken relative to the
    // program directory.
    if (claimsDirectory.empty()) claimsDirectory = InProgramDirectory(options.ClaimDir);
    while (!claimsDirectory.empty() &&
           (claimsDirectory.back() == '\n' || claimsDirectory.back() == '\r'))
        claimsDirectory.pop_back();
    TrimBlanks(claimsDirectory);
    if (claimsDirectory.empty()) NoteUnread(totals, "no claims directory is set");
    if (!claimsDirectory.empty()) {
        // The reason is noted here but the search still goes on, so a missing directory is also
        // reported as one without matching files.
        if (!fs::IsDirectory(fs::ResolveCase(claimsDirectory)))
            NoteUnread(totals, "the claims directory " + claimsDirectory + " does not exist");
        const std::string pattern = claimsDirectory + options.ClaimFileNameUb;
        const std::vector<std::string> matches =
            fs::FindFiles(fs::ResolveCase(claimsDirectory), options.ClaimFileNameUb);
        if (matches.empty()) {
            std::string text;
            // A batch run has nobody to answer a box. It removes the summary file and logs the
            // bare pattern instead of the warning.
            if (!Shell().batchRun) {
                text = Format("***WARNING*** No files matching '%s' found. If you expected to find "
                              "some, re-run %s and be sure the 'Name of claim file' is correct.",
                              pattern.c_str(), "SETUP.EXE");
                ShellPrompter().Warn(text);
            } else {
                RemoveSummaryFile();
                text = pattern;
            }
            WriteToProcessLog("UB92: " + text + "\n");
        } else {
            // Each real file once, under its name on disk: two names that
            // differ only in case are two files, and each is opened by its
            // own name. The list's order compares the lower-cased paths; the
            // matches come in byte order, so such a pair keeps that order.
            struct Entry {
                std::string lower;
                std::string line;
            };
            std::vector<Entry> entries;
            for (const std::string& match : matches) {
                const int64_t size = GetFileLengthByParts("Claim", claimsDirectory, "", match, "");
                // A file of 800 bytes is skipped with a warning and one of 801 is taken. A skipped
                // file does not keep the others from being listed.
                if (size <= 800) {
                    ShellPrompter().Warn(
                        Format("***WARNING*** The file '%s%s' is too small to have even one claim "
                               "in it. Delete the file to prevent this message from repeating.",
                               claimsDirectory.c_str(), match.c_str()));
                    continue;
                }
                Entry entry{platform::text::LowerAscii(claimsDirectory + match + "\n"),
                            claimsDirectory + match + "\n"};
                // Finds the first entry that is smaller, so the new one goes behind those equal to
                // it and the list stays in descending order. The matches a.1 and b.1 end up as b.1
                // and a.1.
                auto at = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
                    return std::strcmp(e.lower.c_str(), entry.lower.c_str()) < 0;
                });
                entries.insert(at, std::move(entry));
            }
            if (listOpen)
                for (const Entry& entry : entries)
                    list.Write(entry.line);
        }
    }
    list.Close();
}

// Records the reason for the caller, shows it on the status line if there is a dialog, logs it and
// counts one system error.
void ReportSetupFailure(ProgressDisplay* dialog, Ub92RunState& totals, std::string_view logText) {
    std::string text(logText);
    totals.stopReason = text;
    if (dialog != nullptr) dialog->SetStatusLine(text);
    WriteToProcessLog("UB92: " + text + "\n");
    CountSystemError();
}

void RunUb92Files(RunObjects& run) {
    ProgressDisplay* dialog = run.dialog;
    // 1
    CSummaryFile summary;
    // Points to a local of this function, so it is good only while the files are being processed.
    run.summary = &summary;
    CDataBaseClaimFill claimFill;
    CDataBaseConnection connection;
    COracleConnection oracle;
    run.totals.claimsRead = 0;
    if (dialog != nullptr) dialog->BeginRun();
    const std::string ruleDir = Shell().programDir;

    // 2
    CFieldRuleList pinRules("pin.rules", "Provider Pin Format Rules");
    CFieldRuleList pin24kRules("pin24k.rules", "Rendering Provider Pin Format Rules");
    CAddressParser parser("address.list", "Address Abbreviations");
    run.tables.addressParser = &parser;
    bool ready = true;
    // The loads form one chain: the first that fails stops the run with its own reason and the
    // later ones are not tried.
    if (!pinRules.Load(ruleDir, true)) {
        ReportSetupFailure(dialog, run.totals, "***ERROR***  Unable to read pin.rules");
        ready = false;
    } else if (!pin24kRules.Load(ruleDir, true)) {
        ReportSetupFailure(dialog, run.totals, "***ERROR***  Unable to read pin24k.rules");
        ready = false;
    } else if (!parser.LoadAddressAbbreviation(ruleDir, true, &TheProcessLog())) {
        ReportSetupFailure(dialog, run.totals, "***ERROR***  Unable to read address.list");
        ready = false;
    } else if (!LoadEditRestrictions(dialog, run.restrictions)) {
        if (dialog != nullptr)
            dialog->SetStatusLine("ERROR!!! Can't malloc and/or read the GCE restrictions");
        else
            ShellPrompter().Warn("ERROR!!! Can't malloc and/or read the GCE restrictions");
        WriteToProcessLog("UB92: ***ERROR***  Can't malloc and/or read the GCE restrictions\n");
        CountSystemError();
        run.totals.stopReason = "***ERROR***  Can't malloc and/or read the GCE restrictions";
        FreeRestrictionTable(run.restrictions);
        ready = false;
    }
    if (!ready) {
        // The parser is a local, so the pointer is cleared before this early return. The caller
        // still writes the grand totals and the footer afterwards.
        run.tables.addressParser = nullptr;
        return;
    }
    // The lists are locals published for the rest of the run, and are withdrawn in the last step.
    SetPinRuleLists(&pinRules, &pin24kRules);

    // 3
    if (dialog != nullptr) {
        dialog->SetBillTypeLabel("Bill type:");
        dialog->SetBillType("");
    }

    // 4, 5
    BuildFileList(dialog, ruleDir, run.totals);
    RemoveBriefErrorFile(run.brief);
    RemoveDailyBriefFile(run.brief);

    // 6, 7
    TextFile list;
    PaperFormat paper;
    // Without the paper format or the file list no claim file is read, but the release of the
    // tables and the packaging below still take place.
    const bool paperFormat = paper.Load(dialog);
    if (!paperFormat)
        NoteUnread(run.totals, "the paper format database " + JoinDirName(ruleDir, "ubpaper.dat") +
                                   " could not be loaded");
    else if (!OpenFileChecked(list, "r", "List of files to process", ruleDir, "", "files_ub",
                              ".lst"))
        NoteUnread(run.totals, "cannot open the list of files to process " +
                                   JoinDirName(ruleDir, "files_ub.lst") + ": " + list.ErrorText());
    if (paperFormat && list.IsOpen()) {
        RemoveSummaryFile();
        // Removed and then created empty, so each input file's section can be appended to a
        // summary that holds this run alone.
        if (summary.Open("w")) summary.Close();
        // The directories must exist before the start records are written into the files inside
        // them. The base name joins ub and the run date, as in ub090101.
        run.tables.insuranceFiles->CreateCarrierDirectories();
        run.tables.insuranceFiles->PrepareForRun("ub" + CurrentRunClock().DateMmddyy);
        run.tables.insuranceFiles->ResetForRun();
        run.tables.insuranceFiles->WriteFileStarts();

        // 8
        std::string line;
        std::string lastName, lastExtension;
        while (list.Gets(line, 260)) {
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
            TrimBlanks(line);
            if (line.empty()) continue;
            if (dialog != nullptr) {
                dialog->SetPhaseLine("UB92: Reading Claims and Editing");
                // Pads a short path to 8 characters and cuts a long one after 128.
                dialog->SetFileLine(Format("%-8.128s", line.c_str()));
            }
            std::string directory, name, extension;
            SplitInputPath(line, directory, name, extension);
            SetCurrentInputFile(name, extension);
            lastName = name;
            lastExtension = extension;
            run.tables.doctor->inputDirectory = directory.substr(0, 127);
            // Loaded for each input file, and saved again at the end of ProcessUb92File.
            LoadNewFieldList(*run.tables.newFields);
            Shell().keepSummaryTexts = CReportTypeSettings::ForProgram().GetForCurrentUser() ==
                                       CReportTypeSettings::kMachineReadable;
            ProcessUb92File(run, directory, name, extension);
            // Releases the code tables after each file, so the next one does not work with those
            // already loaded.
            FreeCodeTables();
            RemoveFileChecked("Standard paper format claims", ruleDir, "", "ubpaper", ".cl0");
        }

        // 9
        run.checkFile.Close();
        // The order matters: the files are closed, then get their end records, and then the start
        // records, written before any claim was read, are written again. Files that stayed empty
        // go last, so the packager does not find them.
        run.tables.insuranceFiles->CloseAll(0);
        run.tables.insuranceFiles->WriteFileEnds();
        run.tables.insuranceFiles->RewriteFileStarts();
        run.tables.insuranceFiles->RemoveEmptyFiles();
        list.Close();
        RemoveProcessErrorFile(".gce");
    }

    // 10
    FreeRestrictionTable(run.restrictions);
    paper.Free();
    run.edit.addressParser = nullptr;
    run.tables.addressParser = nullptr;
    SetPinRuleLists(nullptr, nullptr);
    bool packagingFailed = false;
    // Must come after the carrier files have their end records and the empty ones are gone.
    PackageCombinedOutput(dialog, *run.tables.insuranceFiles, nullptr, &packagingFailed);
    run.totals.packagingFailed = packagingFailed;
}

void WriteGrandTotals(CInsuranceTable& insurances) {
    WriteToProcessLog("\n\nUB92 GRAND TOTALS REPORT OF CLAIMS SENT\n\n");
    WriteToProcessLog(" CLAIMS     CARRIER NAME     CHARGES\n");
    WriteToProcessLog(" ------     ------------     ----------\n");
    long sum = 0;
    for (size_t i = 0; i < insurances.GetSize(); ++i) {
        const CInsurance* insurance = insurances.GetAt(i);
        const long claims = insurance->writtenGrand.claims;
        sum += claims;
        // Lists each insurance, those with no claims too. The count is padded to four places, so 1
        // is printed after three blanks.
        WriteToProcessLog(Format("@%4ld       %s \n", claims, insurance->insuranceName.c_str()));
    }
    WriteToProcessLog("-----       -----------\n");
    WriteToProcessLog(Format("@%4d       GRAND TOTAL\n", static_cast<int>(sum)));
}

} // namespace

std::vector<std::string> Ub92RunFailures(const Ub92RunState& state) {
    std::vector<std::string> failures;
    // A stopped set-up hides the unread reason, and an unread file matters only when no file at
    // all was read. The tests below are independent and can each add a text.
    if (!state.stopReason.empty())
        failures.push_back("the run stopped in its set-up: " + state.stopReason);
    else if (state.filesRead == 0 && !state.unreadReason.empty())
        failures.push_back("no claim file was read: " + state.unreadReason);
    if (!state.translatorFailure.empty())
        failures.push_back("the 837 translator failed: " + state.translatorFailure);
    if (!state.reportWriteFailure.empty())
        failures.push_back("the run's reports could not be written: " + state.reportWriteFailure);
    if (state.packagingFailed) failures.push_back("packaging the upload failed");
    return failures;
}

void CountCarrierMismatches(CInsuranceFile& file, const Ub92ClaimRecord& record) {
    const std::string& providerNumber = file.batchTexts[0];
    const std::string& secondId = file.batchTexts[1];
    // Compares the exact characters, so 85-0123456 and 850123456 count as different.
    if (!IsBlank(providerNumber) && providerNumber != record.federal_tax_id.Str())
        ++file.mismatchCounts[0];
    if (!IsBlank(secondId) && secondId != record.provider_no[0].Str()) ++file.mismatchCounts[1];
}

void SumCarrierGroups(CInsuranceTable& insurances, ProgressDisplay::RunCounts& counts) {
    for (size_t i = 0; i < insurances.GetSize(); ++i) {
        const CInsurance* insurance = insurances.GetAt(i);
        const int group = CarrierGroupOf(insurance->carrierId);
        // The written counts of the current file are set back at the start of each input file,
        // while the grand ones keep adding up over the run. Both are added to what the caller
        // passes in, which should start at zero.
        counts.fileWritten[group] += insurance->writtenRun.claims;
        counts.runWritten[group] += insurance->writtenGrand.claims;
    }
}

int CarrierGroupOf(int32_t carrierClass) {
    switch (carrierClass) {
    case CARR_MEDICARE:
        return 0;
    case CARR_MEDICAID:
    case CARR_MEDICAID_CIM:
    case CARR_CONSULTEC:
    case CARR_MEDICAID_PHP:
    case CARR_MEDICAID_PHP_ENC:
    case CARR_MEDICAID_LOVELACE:
    case CARR_MEDICAID_CIM_UNM:
    case CARR_MEDICAID_HARRINGTON:
        return 1;
    case CARR_CHAMPUS_TRICARE:
    case CARR_CHAMPUS_FOUND:
        return 2;
    case CARR_BCBS:
        return 3;
    case CARR_COMMERCIAL:
    case CARR_THIN:
        return 5;
    case CARR_PAPER:
        return 6;
    // Any class not named above counts as other direct. The result is therefore always from 0 to 6
    // and can be used as an index without a check.
    default:
        return 4;
    }
}

// ---- the run --------------------------------------------------------------------------------

void ProcessUb92Claims(ProgressDisplay* dialog, int reprocess, Ub92RunState& state,
                       const InsuredIdCheck* insuredIdCheck) {
    // The outcome is cleared before anything can stop the run, so a set-up that fails reports its
    // own reason and nothing left from the run before.
    state.stopReason.clear();
    state.filesRead = 0;
    state.unreadReason.clear();
    state.packagingFailed = false;
    state.reportWriteFailure.clear();
    state.translatorFailure.clear();
    // The report writers collect their failures outside the run's state, so that collection has to
    // be emptied as well.
    ResetReportWriteFailures();
    // 1
    CInsuranceTable insurances;
    CInsuranceFileTable files;

    // 2
    CTaxIdList taxIds;
    if (!taxIds.Load()) {
        state.stopReason = "Cannot process before Tax ID file is fixed!";
        ShellPrompter().Ask("Cannot process before Tax ID file is fixed!", "",
                            platform::prompt::Buttons::Ok, platform::prompt::Icon::None);
        return;
    }

    // 3
    CInsOpt options;
    if (dialog != nullptr) dialog->ResetCarrierRows();
    state.endTimeSet = false;
    const char* optionsFailure = "Cannot process before insurance options file is fixed!";
    if (!options.Load(Shell().programDir, CInsOpt::kUb92)) {
        state.stopReason = optionsFailure;
        ShellPrompter().Warn(optionsFailure);
        return;
    }

    // 4
    insurances.Build(options.Insurances());
    // Needs the insurances built just before, because the file table ties them to their carrier
    // files.
    if (!files.Build(insurances, options.InsuranceFiles())) {
        state.stopReason = optionsFailure;
        ShellPrompter().Warn(optionsFailure);
        return;
    }

    // 5
    state.passed = 0;
    // Zeroed only now, after the set-up steps that return early, so that a stop there leaves the
    // last results for the dialog.
    state.failed = 0;
    NewFieldList newFields;
    DoctorInformation doctor;
    auto record = std::make_unique<Ub92ClaimRecord>();
    RunObjects run(state);
    run.insuredIdCheck = insuredIdCheck;
    // The merger uses this reporter and the reporter uses the run, so they are declared in that
    // order and destroyed in the reverse.
    EditErrorReporter mergeReporter(run);
    ContinuedClaimMerger merger(mergeReporter);
    PrintImageInputReader printImages;
    const int32_t inputFormat = PublishedOrDefaultOptions().InputFileFormat;
    // Told whether its records come from the 837 translator. Both readers are built, and the
    // choice is made below.
    NsfInputReader nsfRecords(inputFormat == 2);

    run.dialog = dialog;
    run.reprocess = reprocess;
    run.tables.insurances = &insurances;
    run.tables.insuranceFiles = &files;
    run.tables.options = &options;
    run.taxIds = &taxIds;
    run.tables.newFields = &newFields;
    run.tables.doctor = &doctor;
    run.claim = record.get();
    run.merger = &merger;
    // Any value other than 1 or 2 falls back to the print image reader.
    if (inputFormat == 1 || inputFormat == 2)
        run.reader = &nsfRecords;
    else
        run.reader = &printImages;

    // 6
    RunUb92Files(run);

    // 7
    WriteGrandTotals(insurances);
    // Taken after the files are done and packaged, so the claims per minute in the footer cover
    // the whole run.
    state.endTime = GetCurrentLocalTime();
    state.endTimeSet = true;
    WriteRunStatistics(TheProcessLog().IsOpen() ? &TheProcessLog().File() : nullptr, state);

    // A summary or error report left empty or cut (a full disk) is a run the
    // user cannot check: said at the end, whatever else went well.
    if (TheReportWriteFailures().Any()) {
        state.reportWriteFailure = TheReportWriteFailures().Text();
        ShellPrompter().Warn("***ERROR*** Could not write " + state.reportWriteFailure +
                             ". The summary and error reports of this run are incomplete. Free "
                             "space on the disk and process the claims again.");
    }
}

void WriteRunStatistics(TextFile* log, const Ub92RunState& state) {
    if (log == nullptr || !log->IsOpen()) return;
    const RunClock clock = CurrentRunClock();
    const platform::clock::LocalTime now = GetCurrentLocalTime();
    const std::string& startText = clock.TimeColon;
    log->Printf("        Run date %s from %s to %s\n", clock.DateSlashed.c_str(), startText.c_str(),
                Format("%02d:%02d:%d", now.hour, now.minute, now.second).c_str());
    int64_t seconds = SecondsOfDay(state.endTime) - SecondsOfDay(state.startTime);
    // A run over midnight gives a negative difference: from 23:59:30 to 00:00:30 it is 30 - 86370
    // = -86340, and adding 86400 gives the true 60 seconds.
    if (seconds < 0) seconds += 24 * 3600;
    // 30 claims in 60 seconds give 30.00. A run of less than one counted second gives 0.00 instead
    // of a division by zero.
    const double perMinute =
        seconds == 0 ? 0.0
                     : static_cast<double>(state.claimsRead) * 60.0 / static_cast<double>(seconds);
    log->Printf("        Ub92 %2d claims in %2.0f seconds;    claims per minute=%.2f\n",
                state.claimsRead, static_cast<double>(seconds), perMinute);
    log->Printf("\n");
    log->Printf("Pellora Claims Claim Processor Version #:%s\n                    Version "
                "date:%s\n",
                GetVersionString().c_str(), "02/22/2006 22:19");
}

} // namespace corvix
