// A whole UB-92 run: ub92run over a practice of the practice writer with its
// full edit set, ten claim files of one- and two-page print-image claims
// (two of every three claims one page, the third two pages), at 10,000 and
// 100,000 claims. The run reads every file twice (the claim-list pass, then
// the claims), so the floor it is compared with is reading the same input
// files twice ("ratio_to_reading_twice"). The 100,000-to-10,000 time ratio
// shows whether the run grows linearly (near 10). The goal is 100,000 claims
// per minute on one core.
//
// The page cache is warmed first, then the floor and the run are timed in
// turn five times in the same process; medians are compared and the spread
// printed, so one cold read or one busy moment does not make the ratio.
//
// The run is made as Process makes it in a batch run, with the regression
// clock (TEST) and without the check file fields.chk (-nochk), whose block
// of some 10 KB per claim is a diagnosis aid, not part of a practice's run;
// a second 10,000-claim run with the check file shows its cost.
//
// The same numbers of claims are then run as NSF records (InputFileFormat
// NSF, ten files of one batch each, the same three claims repeated), and the
// NSF claims per minute are reported with their ratio to the print-image
// run of the same size ("nsf_to_print_image").
//
// Run from a release build:
//   cmake --preset release && cmake --build --preset release --target ub92run_bench
//   build/release/bench/ub92run/ub92run_bench [CLAIMS...]
// Without arguments it runs 10000 and 100000.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/claims/run_bench.h"
#include "testsupport/common/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace testsupport::claims;

constexpr int kFiles = 10;
constexpr int kRounds = 5;

struct Measure {
    int claims = 0;
    double runSeconds = 0;   // median
    double floorSeconds = 0; // median
};

// Writes a practice of `claims` claims, warms the page cache with its claim
// files, then times the floor (the files read twice) and the run in turn,
// five times each, so both meet the same cache and the same machine load.
// The medians are compared; the spread (lowest and highest) shows how much
// one measurement could be trusted.
bool MeasureRun(int claims, bool checkFile, bool nsf, Measure& m) {
    testsupport::common::TempDir temp("ub92run-bench");
    const std::string practice = temp / "practice";
    {
        std::ofstream f(temp / "practice.json");
        f << (nsf ? BenchNsfDescription(claims, kFiles, R"("options": {"InputFileFormat": "NSF"})")
                  : BenchDescription(claims, kFiles));
    }
    if (!BenchRun({"python3", UB92RUN_BENCH_WRITER, UB92RUN_BENCH_SCRAMBLE, temp / "practice.json",
                   practice}))
        return false;
    m.claims = BenchClaims(claims, kFiles);

    std::vector<std::string> argv = {UB92RUN_BENCH_TOOL, "TEST", "BATCHRUN"};
    if (!checkFile) argv.insert(argv.begin() + 2, "-nochk");
    argv.push_back(practice);

    // The run archives nothing of its input, so the files stay for every
    // round.
    const std::vector<std::string> files = BenchClaimFiles(practice + "/claims");
    const size_t bytes = BenchReadTwice(files) / 2; // warms the cache
    std::vector<double> runs, floors;
    for (int round = 0; round < kRounds; ++round) {
        auto start = Clock::now();
        if (BenchReadTwice(files) != bytes * 2) return false;
        floors.push_back(BenchSeconds(start, Clock::now()));
        start = Clock::now();
        if (!BenchRun(argv)) return false;
        runs.push_back(BenchSeconds(start, Clock::now()));
    }
    m.runSeconds = BenchMedian(runs);
    m.floorSeconds = BenchMedian(floors);
    std::printf("input=%s claims=%d check_file=%s input_bytes=%zu rounds=%d\n"
                "  run_seconds median=%.3f lowest=%.3f highest=%.3f\n"
                "  read_twice_seconds median=%.4f lowest=%.4f highest=%.4f\n",
                nsf ? "nsf" : "print_image", m.claims, checkFile ? "on" : "off", bytes, kRounds,
                m.runSeconds, BenchLowest(runs), BenchHighest(runs), m.floorSeconds,
                BenchLowest(floors), BenchHighest(floors));
    return true;
}

void Report(const Measure& m) {
    const double perMinute = m.runSeconds > 0 ? m.claims * 60.0 / m.runSeconds : 0;
    std::printf("  claims_per_minute=%.0f ratio_to_reading_twice=%.1f (medians) "
                "goal_100000_per_minute=%s\n",
                perMinute, m.floorSeconds > 0 ? m.runSeconds / m.floorSeconds : 0.0,
                perMinute >= 100000 ? "met" : "missed");
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {10000, 100000};

    std::vector<Measure> results;
    for (int claims : sizes) {
        Measure m;
        if (!MeasureRun(claims, false, false, m)) return 1;
        Report(m);
        results.push_back(m);
    }
    if (results.size() >= 2 && results.front().runSeconds > 0)
        std::printf("time_ratio_%d_to_%d=%.2f (claims ratio %.2f)\n", results.back().claims,
                    results.front().claims, results.back().runSeconds / results.front().runSeconds,
                    static_cast<double>(results.back().claims) / results.front().claims);
    Measure withCheck;
    if (!MeasureRun(sizes.front(), true, false, withCheck)) return 1;
    Report(withCheck);
    for (size_t i = 0; i < sizes.size(); ++i) {
        Measure m;
        if (!MeasureRun(sizes[i], false, true, m)) return 1;
        Report(m);
        if (m.runSeconds > 0)
            std::printf("  nsf_to_print_image=%.2f (run time ratio at %d claims)\n",
                        m.runSeconds / results[i].runSeconds, m.claims);
    }
    return 0;
}
