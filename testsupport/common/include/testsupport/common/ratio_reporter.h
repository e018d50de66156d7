// A benchmark reporter that prints as usual and keeps each run's time per
// iteration, so a benchmark program can print the ratio of two runs made in
// the same process (and so on the same machine load). Benchmarks only: it
// needs Google Benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace testsupport::common {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // Kept in nanoseconds whatever unit the run displays in.
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                times_[r.benchmark_name()] =
                    r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // "<what>: <label> = <ratio> (<slow> ns / <fast> ns)" for runs `slow` and
    // `fast`; nothing when either did not run.
    void PrintRatio(const char* what, const char* label, const std::string& slow,
                    const std::string& fast) const {
        auto s = times_.find(slow), f = times_.find(fast);
        if (s == times_.end() || f == times_.end() || f->second <= 0) return;
        std::printf("%s: %s = %.1f (%.1f ns / %.1f ns)\n", what, label, s->second / f->second,
                    s->second, f->second);
    }

    // The same for runs that handle different numbers of items an
    // iteration: "<what>: <label> = <ratio> (<slow> ns / <fast> ns per item)",
    // each run's time divided by its own item count first.
    void PrintPerItemRatio(const char* what, const char* label, const std::string& slow,
                           double slowItems, const std::string& fast, double fastItems) const {
        auto s = times_.find(slow), f = times_.find(fast);
        if (s == times_.end() || f == times_.end() || f->second <= 0 || slowItems <= 0 ||
            fastItems <= 0)
            return;
        const double slowPerItem = s->second / slowItems, fastPerItem = f->second / fastItems;
        std::printf("%s: %s = %.2f (%.1f ns / %.1f ns per item)\n", what, label,
                    slowPerItem / fastPerItem, slowPerItem, fastPerItem);
    }

private:
    std::map<std::string, double> times_;
};

} // namespace testsupport::common
