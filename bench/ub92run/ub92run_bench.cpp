// A whole UB-92 run: ub92run over a practice of the practice writer with its
// full edit set, ten claim files of one- and two-page print-image claims
// (two of every three claims one page, the third two pages), at 2,000,
// 20,000 and 200,000 claims. As on a real day, two thirds of the claims
// pass and the rest fail one of several edits (type of bill, diagnosis,
// sex, dates, revenue code, patient name, a missing provider number), so the
// run writes passed claims' output and failed claims' reports side by side;
// the passed and failed counts are printed beside each figure.
//
// Two floors are timed beside the run: reading the input files twice, as
// the run reads them ("ratio_to_reading_twice"), and splitting the files
// read once into lines with memchr, the least any reader of lines does
// ("ratio_to_line_split"). The time ratio of each size to the one before it
// shows whether the run grows linearly (near 10 for 10x the claims). The goal is
// 500,000 claims per processor minute on one core at 20,000 claims.
//
// Every run starts from a fresh copy of the practice (the copy is not
// timed), so no round meets what the one before it left. The page cache is
// warmed first and a first round, whose run meets the program and its
// libraries not yet in memory, is run and left out; then the floors and the
// run are timed in turn five times in the same process. Each run's
// processor time (user and system of the child) is shown beside its wall
// time: the run is single-threaded, so claims per processor minute is the
// one-core figure. Every run does the same work, so what sets one apart
// from another is what else the machine did meanwhile, which only ever adds
// time: the lowest run is the nearest to the run's own cost, and its
// figure ("best") is printed beside the median's, with the spread of the
// rounds ((highest - lowest) / median).
//
// The run is made as Process makes it in a batch run, with the regression
// clock (TEST) and without the check file fields.chk (-nochk), whose block
// of some 10 KB per claim is a diagnosis aid, not part of a practice's run;
// a second run of the first size with the check file shows its cost.
//
// The same numbers of claims are then run as NSF records (InputFileFormat
// NSF, ten files of one batch each, the same claims and failures), and the
// NSF claims per minute are reported with their ratio to the print-image
// run of the same size ("nsf_to_print_image").
//
// "-tool PATH" times another build's ub92run over the same practices.
//
// Run from a release build:
//   cmake --preset release && cmake --build --preset release --target ub92run_bench
//   build/release/bench/ub92run/ub92run_bench [-rounds N] [-nonsf] [-tool PATH] [CLAIMS...]
// Without sizes it runs 2000, 20000 and 200000.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/claims/run_bench.h"
#include "testsupport/common/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace testsupport::claims;

constexpr int kFiles = 10;

struct Measure {
    int claims = 0;
    int passed = -1;
    double runSeconds = 0;     // median
    double cpuSeconds = 0;     // median
    double bestCpuSeconds = 0; // lowest
    double floorSeconds = 0;   // median, the files read twice
    double splitSeconds = 0;   // median, the files read once and split into lines
};

// Writes a practice of `claims` claims, warms the page cache with its claim
// files and runs a first round that is left out, then times the floors (the
// files read twice; read once and split into lines) and the run in turn,
// `rounds` times each, so all meet the same cache and the same machine load.
// The medians are compared; the spread shows how much one measurement could
// be trusted.
bool MeasureRun(const std::string& tool, int claims, bool checkFile, bool nsf, int rounds,
                Measure& m) {
    testsupport::common::TempDir temp("ub92run-bench");
    const std::string tmpl = temp / "template";
    const std::string practice = temp / "practice";
    {
        std::ofstream f(temp / "practice.json");
        f << (nsf ? BenchNsfDescription(claims, kFiles, R"("options": {"InputFileFormat": "NSF"})")
                  : BenchDescription(claims, kFiles));
    }
    if (!BenchRun({"python3", UB92RUN_BENCH_WRITER, UB92RUN_BENCH_SCRAMBLE, temp / "practice.json",
                   tmpl}))
        return false;
    m.claims = BenchClaims(claims, kFiles);

    std::vector<std::string> argv = {tool, "TEST", "BATCHRUN"};
    if (!checkFile) argv.insert(argv.begin() + 2, "-nochk");
    argv.push_back(practice);

    const std::vector<std::string> files = BenchClaimFiles(tmpl + "/claims");
    const size_t bytes = BenchReadTwice(files) / 2; // warms the cache
    const size_t lines = BenchSplitLines(files);
    std::vector<double> runs, cpus, floors, splits;
    for (int round = -1; round < rounds; ++round) { // round -1 is the warm-up
        auto start = Clock::now();
        if (BenchReadTwice(files) != bytes * 2) return false;
        const double floor = BenchSeconds(start, Clock::now());
        start = Clock::now();
        if (BenchSplitLines(files) != lines) return false;
        const double split = BenchSeconds(start, Clock::now());
        if (!BenchFreshPractice(tmpl, practice)) return false;
        const double cpu = BenchChildrenCpuSeconds();
        start = Clock::now();
        if (!BenchRun(argv)) return false;
        const double run = BenchSeconds(start, Clock::now());
        const double runCpu = BenchChildrenCpuSeconds() - cpu;
        const int passed = BenchPassedClaims(practice);
        if (round >= 0 && passed != m.passed) {
            std::fprintf(stderr, "bench: round %d passed %d claims, not %d\n", round, passed,
                         m.passed);
            return false;
        }
        m.passed = passed;
        if (round < 0) continue;
        floors.push_back(floor);
        splits.push_back(split);
        runs.push_back(run);
        cpus.push_back(runCpu);
    }
    m.runSeconds = BenchMedian(runs);
    m.cpuSeconds = BenchMedian(cpus);
    m.bestCpuSeconds = BenchLowest(cpus);
    m.floorSeconds = BenchMedian(floors);
    m.splitSeconds = BenchMedian(splits);
    const int failed = m.passed >= 0 ? m.claims - m.passed : -1;
    std::printf("input=%s claims=%d passed=%d failed=%d (failing by design: %d) check_file=%s "
                "input_bytes=%zu lines=%zu rounds=%d (after one left out)\n"
                "  run_seconds median=%.3f lowest=%.3f highest=%.3f spread=%.0f%%\n"
                "  cpu_seconds median=%.3f lowest=%.3f highest=%.3f spread=%.0f%%\n"
                "  read_twice_seconds median=%.4f lowest=%.4f highest=%.4f\n"
                "  line_split_seconds median=%.4f lowest=%.4f highest=%.4f\n",
                nsf ? "nsf" : "print_image", m.claims, m.passed, failed,
                BenchFailedClaims(claims, kFiles), checkFile ? "on" : "off", bytes, lines, rounds,
                m.runSeconds, BenchLowest(runs), BenchHighest(runs), BenchSpread(runs) * 100,
                m.cpuSeconds, BenchLowest(cpus), BenchHighest(cpus), BenchSpread(cpus) * 100,
                m.floorSeconds, BenchLowest(floors), BenchHighest(floors), m.splitSeconds,
                BenchLowest(splits), BenchHighest(splits));
    return true;
}

void Report(const Measure& m) {
    const double perMinute = m.runSeconds > 0 ? m.claims * 60.0 / m.runSeconds : 0;
    const double perCpuMinute = m.cpuSeconds > 0 ? m.claims * 60.0 / m.cpuSeconds : 0;
    const double bestPerCpuMinute = m.bestCpuSeconds > 0 ? m.claims * 60.0 / m.bestCpuSeconds : 0;
    std::printf("  claims_per_minute=%.0f per_cpu_minute=%.0f best_per_cpu_minute=%.0f "
                "(passed=%d failed=%d) "
                "ratio_to_reading_twice=%.1f ratio_to_line_split=%.1f (medians) "
                "goal_500000_per_cpu_minute=%s (median) %s (best)\n",
                perMinute, perCpuMinute, bestPerCpuMinute, m.passed,
                m.passed >= 0 ? m.claims - m.passed : -1,
                m.floorSeconds > 0 ? m.runSeconds / m.floorSeconds : 0.0,
                m.splitSeconds > 0 ? m.runSeconds / m.splitSeconds : 0.0,
                perCpuMinute >= 500000 ? "met" : "missed",
                bestPerCpuMinute >= 500000 ? "met" : "missed");
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    int rounds = 5;
    bool nsf = true;
    std::string tool = UB92RUN_BENCH_TOOL;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "-nonsf") == 0)
            nsf = false;
        else if (std::strcmp(argv[i], "-tool") == 0 && i + 1 < argc)
            tool = argv[++i];
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty()) sizes = {2000, 20000, 200000};

    std::vector<Measure> results;
    for (int claims : sizes) {
        Measure m;
        if (!MeasureRun(tool, claims, false, false, rounds, m)) return 1;
        Report(m);
        results.push_back(m);
    }
    // Each size against the one before it (10x the claims should take about
    // 10x the time), and the last against the first.
    const auto ratio = [](const Measure& later, const Measure& first) {
        if (first.runSeconds <= 0) return;
        std::printf("time_ratio_%d_to_%d=%.2f (claims ratio %.2f)\n", later.claims, first.claims,
                    later.runSeconds / first.runSeconds,
                    static_cast<double>(later.claims) / first.claims);
    };
    for (size_t i = 1; i < results.size(); ++i)
        ratio(results[i], results[i - 1]);
    if (results.size() > 2) ratio(results.back(), results.front());
    Measure withCheck;
    if (!MeasureRun(tool, sizes.front(), true, false, rounds, withCheck)) return 1;
    Report(withCheck);
    if (!nsf) return 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        Measure m;
        if (!MeasureRun(tool, sizes[i], false, true, rounds, m)) return 1;
        Report(m);
        if (m.runSeconds > 0)
            std::printf("  nsf_to_print_image=%.2f (run time ratio at %d claims)\n",
                        m.runSeconds / results[i].runSeconds, m.claims);
    }
    return 0;
}
