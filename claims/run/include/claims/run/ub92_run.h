// The UB-92 processing run: lists the claim files waiting in the claims
// directory, reads every claim of each, normalises it, runs the edit engine
// over it, writes every claim that passes to its carrier's output file, keeps
// the progress display, the log and the summaries up to date, and finally
// hands the carrier files to the upload packager. Process runs it after its
// own preparations (the log open for appending, the clock texts, the counters
// zeroed, the run type UB-92).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "claims/input/ub92_input_reader.h"
#include "claims/record/ub92_claim_record.h"
#include "claims/shell/progress_display.h"
#include "platform/clock/clock.h"
#include "platform/fs/textfile.h"

namespace corvix {

class CInsuranceFile;
class CInsuranceTable;
class InsuredIdCheck;

// The run's totals and outcome, which the caller holds and passes to the run:
// the passed and failed claims (the results dialog shows them), the claims
// read, and the run's start and end times that the footer reports. A caller
// that shows the last run's results keeps one for all its runs.
struct Ub92RunState {
    int passed = 0;
    int failed = 0;
    int claimsRead = 0;
    platform::clock::LocalTime startTime;
    platform::clock::LocalTime endTime;
    bool endTimeSet = false;
    // How the last run ended, for callers that report it (a batch tool's
    // exit status): why its set-up stopped (empty when it did not); the
    // input files whose claims were read; why a listed or expected claim
    // file could not be read (the first reason; an empty claims directory
    // is none); and whether packaging the upload failed.
    std::string stopReason;
    int filesRead = 0;
    std::string unreadReason;
    bool packagingFailed = false;
    // The first report of the run that could not be written whole (the
    // summary or its fixed-name copy, a brief error file, an edit or process
    // error report), as "<path>: <cause>"; empty when every one was. The run
    // has shown it in a box and logged it; a caller turns it into its status.
    std::string reportWriteFailure;
    // Why the 837 translator did not translate an input file (the first
    // such file); empty when it translated every one or was not run.
    std::string translatorFailure;
};

// Why the last run's outcome cannot be taken as done, one text a reason, in
// the order a caller reports them: its set-up stopped; no claim file could
// be read; the 837 translator failed; a report could not be written whole;
// packaging the upload failed. Empty when none of these happened. A batch
// caller prints them and ends with a failure status; the run itself has
// already shown and logged each.
std::vector<std::string> Ub92RunFailures(const Ub92RunState& state);

// Counts a written claim's mismatches on its carrier file: one for a
// provider number (the carrier's batch text 0) that is not blank and
// differs from the claim's federal tax number, one for a second id (batch
// text 1) that is not blank and differs from the claim's first provider
// number.
void CountCarrierMismatches(CInsuranceFile& file, const Ub92ClaimRecord& record);

// The whole run. `dialog` may be null: the texts meant for its status line
// then go to message boxes. `reprocess` 1 skips the claims filter and the 837
// translator. The option InputFileFormat chooses the reader: 0 print images,
// 1 NSF records, 2 837 files that the translator turns into NSF records.
// The run counts into `totals` and records its outcome there; the caller sets
// its start time first. A set-up that stops leaves the counts of the run
// before. The edits check insured ids with `insuredIdCheck` (the caller's
// check over the id pictures its pre-run checks loaded); without one every
// id is accepted.
void ProcessUb92Claims(ProgressDisplay* dialog, int reprocess, Ub92RunState& totals,
                       const InsuredIdCheck* insuredIdCheck = nullptr);

// The run's footer in the log: run date, start and end time, claims read,
// seconds and claims per minute, version. Nothing when the log is closed.
void WriteRunStatistics(platform::fs::TextFile* log, const Ub92RunState& totals);

// The row of the progress display's seven carrier groups a carrier class
// counts in: 0 Medicare, 1 Medicaid, 2 Champus, 3 BCBS, 4 other direct,
// 5 commercial, 6 paper.
int CarrierGroupOf(int32_t carrierClass);

// Adds the claims each insurance wrote to carrier files, for the current input
// file and for the whole run, into the counts of its carrier group.
void SumCarrierGroups(CInsuranceTable& insurances, ProgressDisplay::RunCounts& counts);

} // namespace corvix
