// The edit engine looks every procedure code of every claim up in the CPT4
// table, and each input file starts from a fresh load of the table. This
// writes a CPT4 table of 20,000 lines (16,000 numeric codes and 4,000
// HCPCS-style letter codes, spread over 20 first characters) and measures:
//   - lookups through the first-character index and the forward scan, beside
//     std::lower_bound over the same sorted codes ("ratio_to_lower_bound",
//     the table's lookup rate as a share of lower_bound's);
//   - loading the table from its cache, beside rebuilding it from the text
//     (parse, checks and the cache written again): "ratio_to_rebuild" is the
//     cache load's rate as a multiple of the rebuild's.
// Half of the looked-up codes are in the table, half are not.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "claims/codes/code_tables.h"
#include "claims/codes/fatal_report.h"
#include "testsupport/common/files.h"
#include "testsupport/common/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kNumericCodes = 16000;
constexpr int kLetterCodes = 4000;
constexpr int kProbes = 1000;

struct Fixture {
    testsupport::common::TempDir dir{"corvix-codetable-bench"};
    std::string dataDir;
    std::vector<std::string> codes; // sorted, as in the file
    std::vector<std::string> probes;

    Fixture() {
        // A defect of the table ends the benchmark with its message.
        corvix::SetFatalErrorHook([](const corvix::FatalReport& report) {
            std::fprintf(stderr, "%s\n", report.message.c_str());
            std::exit(1);
        });
        dataDir = dir.path() + "/";
        std::string text = "# CPT4 procedure codes\n";
        char code[8];
        for (int i = 0; i < kNumericCodes; ++i) {
            std::snprintf(code, sizeof code, "%05d", i * 6);
            codes.emplace_back(code);
        }
        const char letters[] = "ABCDEGHJKL";
        for (int i = 0; i < kLetterCodes; ++i) {
            std::snprintf(code, sizeof code, "%c%04d", letters[i / 400], (i % 400) * 25);
            codes.emplace_back(code);
        }
        for (size_t i = 0; i < codes.size(); ++i) {
            text += codes[i];
            if (i % 7 == 0)
                text += " ~D";
            else if (i % 11 == 0)
                text += " P";
            text += "\n";
        }
        testsupport::common::WriteWholeFile(dataDir + "cpt4.dat", text);

        std::mt19937 rng(2718);
        std::uniform_int_distribution<size_t> pick(0, codes.size() - 1);
        for (int i = 0; i < kProbes; ++i) {
            std::string probe = codes[pick(rng)];
            // Every other probe is a neighbour that the table does not hold.
            if (i % 2 == 1) probe[4] = probe[4] == '9' ? '8' : static_cast<char>(probe[4] + 1);
            probes.push_back(probe);
        }
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

double g_lowerBoundRate = 0; // lookups per second of std::lower_bound
double g_rebuildRate = 0;    // rebuilds per second

double Rate(int64_t count, Clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    return seconds > 0 ? static_cast<double>(count) / seconds : 0;
}

void BM_LowerBound(benchmark::State& state) {
    Fixture& f = TheFixture();
    int64_t found = 0;
    Clock::duration elapsed{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        for (const std::string& probe : f.probes) {
            auto it = std::lower_bound(f.codes.begin(), f.codes.end(), probe);
            found += it != f.codes.end() && *it == probe;
        }
        elapsed += Clock::now() - start;
    }
    benchmark::DoNotOptimize(found);
    g_lowerBoundRate = Rate(state.iterations() * kProbes, elapsed);
    state.counters["lookups/s"] = g_lowerBoundRate;
}

void BM_Cpt4Lookup(benchmark::State& state) {
    Fixture& f = TheFixture();
    corvix::FreeCodeTables();
    uint32_t word = 0;
    corvix::LookupCpt4Code("00000", word, f.dataDir, true); // load once
    int64_t found = 0;
    Clock::duration elapsed{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        for (const std::string& probe : f.probes)
            found += corvix::LookupCpt4Code(probe, word, f.dataDir, true) == 0;
        elapsed += Clock::now() - start;
    }
    benchmark::DoNotOptimize(found);
    const double rate = Rate(state.iterations() * kProbes, elapsed);
    state.counters["lookups/s"] = rate;
    state.counters["ratio_to_lower_bound"] = g_lowerBoundRate > 0 ? rate / g_lowerBoundRate : 0;
    corvix::FreeCodeTables();
}

void BM_TextRebuild(benchmark::State& state) {
    Fixture& f = TheFixture();
    uint32_t word = 0;
    Clock::duration elapsed{};
    for (auto _ : state) {
        corvix::FreeCodeTables();
        std::filesystem::remove(f.dataDir + "cpt4.bdf");
        const Clock::time_point start = Clock::now();
        corvix::LookupCpt4Code("99999", word, f.dataDir, true);
        elapsed += Clock::now() - start;
    }
    g_rebuildRate = Rate(state.iterations(), elapsed);
    state.counters["loads/s"] = g_rebuildRate;
}

void BM_CacheLoad(benchmark::State& state) {
    Fixture& f = TheFixture();
    uint32_t word = 0;
    // A cache newer than its text.
    corvix::FreeCodeTables();
    std::filesystem::remove(f.dataDir + "cpt4.bdf");
    corvix::LookupCpt4Code("99999", word, f.dataDir, true);
    std::filesystem::last_write_time(f.dataDir + "cpt4.dat",
                                     std::filesystem::file_time_type::clock::now() -
                                         std::chrono::hours(1));
    Clock::duration elapsed{};
    for (auto _ : state) {
        corvix::FreeCodeTables();
        const Clock::time_point start = Clock::now();
        corvix::LookupCpt4Code("99999", word, f.dataDir, true);
        elapsed += Clock::now() - start;
    }
    const double rate = Rate(state.iterations(), elapsed);
    state.counters["loads/s"] = rate;
    state.counters["ratio_to_rebuild"] = g_rebuildRate > 0 ? rate / g_rebuildRate : 0;
    corvix::FreeCodeTables();
}

BENCHMARK(BM_LowerBound);
BENCHMARK(BM_Cpt4Lookup);
BENCHMARK(BM_TextRebuild);
BENCHMARK(BM_CacheLoad);

} // namespace

BENCHMARK_MAIN();
