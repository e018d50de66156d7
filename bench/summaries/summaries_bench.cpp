// A run writes, per claim, its entry of the summary report and a brief error
// line per edit message. This writes 100,000 claims with three messages each:
// the brief lines either through the edit message writer's form, which keeps
// the file open and flushes every line (KeptOpen), or opening and closing the
// file around every line (PerMessageOpen, the writer's earlier form, which
// takes about two minutes); and
// the report's claim table, batch lines and charges summary through the
// summary writer. In the same run the same
// bytes are written with plain buffered stdio (BufferedWrite); the writer
// benchmarks report claims per second and their ratio to it
// ("ratio_to_buffered").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "claims/output/summary_file.h"
#include "claims/output/summary_report.h"
#include "claims/record/ub92_claim_record.h"
#include "claims/shell/brief_error_file.h"
#include "claims/shell/edit_message_map.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/app_options.h"
#include "claims/tables/insurance_file.h"
#include "claims/tables/insurance_file_table.h"
#include "claims/tables/insurance_table.h"
#include "platform/fs/fs.h"
#include "testsupport/common/temp_dir.h"

namespace {

constexpr int kClaims = 100000;
constexpr int kMessagesPerClaim = 3;
using Clock = std::chrono::steady_clock;

double g_bufferedClaimsPerSecond = 0;

struct Practice {
    testsupport::common::TempDir dir;
    corvix::CAppOptions options;
    corvix::CInsuranceTable insurances;
    corvix::CInsuranceFileTable files;
    corvix::CInsuranceFile carrierFile;
    std::unique_ptr<corvix::Ub92ClaimRecord> claim = std::make_unique<corvix::Ub92ClaimRecord>();

    Practice() {
        platform::fs::MakeDirectory(dir.path() + "/claims");
        platform::fs::MakeDirectory(dir.path() + "/claims/cvx");
        corvix::ShellState& s = corvix::Shell();
        s.programDir = dir.path();
        s.claimsDir = dir.path() + "/claims/";
        s.archiveDir = dir.path() + "/claims/cvx/";
        s.checkFileDir = dir.path() + "/";
        s.runType = corvix::kRunUb92;
        // The counters file is read but never rewritten.
        s.testMode = true;
        options.CorvixDir = dir.path() + "/";
        corvix::SetAppOptions(&options);
        corvix::FormatClockStrings();
        corvix::SetCurrentInputFile("bills", ".nsf");
        std::vector<corvix::InsuranceStruct> records(1);
        records[0].insuranceName = "MEDICARE PART A";
        insurances.Build(records);
        carrierFile.outputFormat = corvix::kFormatUbNsf;
        carrierFile.column28Text = "MEDICARE A";
        claim->patient_last_name.Assign("DOE");
        claim->patient_first_name.Assign("JANE");
        claim->statement_from.Assign("080101");
        claim->statement_to.Assign("081501");
        claim->provider_no[0].Assign("PROV1");
        claim->federal_tax_id.Assign("TAX1");
        claim->type_of_bill.Assign("111");
        claim->payer_name[0].Assign("MEDICARE PART A INTERMEDIARY");
        claim->insurance_file_id = 3;
    }
    ~Practice() { corvix::SetAppOptions(nullptr); }

    void Account(int i) { claim->patient_control_no.Assign("ACCT" + std::to_string(i)); }

    // One input's worth of brief lines and summary.
    void WriteAll(bool keepBriefOpen) {
        platform::fs::TextFile brief;
        corvix::KeptBriefErrorFile kept;
        corvix::OpenBriefErrorFile(brief, "w", kept);
        corvix::CloseBriefErrorFile(brief);
        corvix::CSummaryReport report;
        for (int i = 0; i < kClaims; ++i) {
            Account(i);
            for (int m = 0; m < kMessagesPerClaim; ++m) {
                if (keepBriefOpen) {
                    corvix::ReportBriefErrorLine(
                        kept, 4200 + m, "Invalid revenue code for this bill",
                        claim->patient_control_no.View(), "08/01-08/15/01", "42 Line 3 on pg 1", 0);
                    continue;
                }
                corvix::OpenBriefErrorFile(brief, "a", kept);
                corvix::WriteBriefErrorLine(4200 + m, "Invalid revenue code for this bill",
                                            claim->patient_control_no.View(), "08/01-08/15/01",
                                            "42 Line 3 on pg 1", 0, brief);
                corvix::CloseBriefErrorFile(brief);
            }
            report.AddClaim(*claim, 12345, &carrierFile, 0);
        }
        corvix::CloseKeptBriefErrorFile(kept);
        corvix::CSummaryFile summary;
        summary.Open("w");
        report.WriteToSummary(summary, insurances, files, false);
        summary.Close();
        corvix::EditMessageMap().RemoveAll();
    }
};

void Report(benchmark::State& state, Clock::duration elapsed, bool ratio) {
    double seconds = std::chrono::duration<double>(elapsed).count();
    double rate = seconds > 0 ? static_cast<double>(state.iterations()) * kClaims / seconds : 0;
    state.counters["claims/s"] = rate;
    if (ratio && g_bufferedClaimsPerSecond > 0)
        state.counters["ratio_to_buffered"] = rate / g_bufferedClaimsPerSecond;
    if (!ratio) g_bufferedClaimsPerSecond = rate;
}

void BM_BufferedWrite(benchmark::State& state) {
    Practice practice;
    practice.WriteAll(true);
    // The bytes the writers produced, written again in claim-sized pieces.
    std::string brief, summary;
    platform::fs::ReadFile(practice.dir.path() + "/claims/cvx/BILLS.BRF", brief);
    platform::fs::ReadFile(practice.dir.path() + "/claims/cvx/UB" +
                               corvix::CurrentRunClock().DateMmddyy + ".SUM",
                           summary);
    const size_t briefPiece = brief.size() / kClaims;
    const size_t summaryPiece = summary.size() / kClaims;
    Clock::duration elapsed{};
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        std::FILE* b = std::fopen((practice.dir.path() + "/plain.brf").c_str(), "wb");
        for (size_t at = 0; at < brief.size(); at += briefPiece)
            std::fwrite(brief.data() + at, 1, std::min(briefPiece, brief.size() - at), b);
        std::fclose(b);
        std::FILE* s = std::fopen((practice.dir.path() + "/plain.sum").c_str(), "wb");
        for (size_t at = 0; at < summary.size(); at += summaryPiece)
            std::fwrite(summary.data() + at, 1, std::min(summaryPiece, summary.size() - at), s);
        std::fclose(s);
        elapsed += Clock::now() - start;
    }
    Report(state, elapsed, false);
}

void RunWriters(benchmark::State& state, bool keepBriefOpen) {
    Practice practice;
    Clock::duration elapsed{};
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        practice.WriteAll(keepBriefOpen);
        elapsed += Clock::now() - start;
    }
    Report(state, elapsed, true);
}

void BM_PerMessageOpen(benchmark::State& state) {
    RunWriters(state, false);
}

void BM_KeptOpen(benchmark::State& state) {
    RunWriters(state, true);
}

} // namespace

BENCHMARK(BM_BufferedWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeptOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PerMessageOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
