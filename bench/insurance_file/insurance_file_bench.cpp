// A run appends every passing claim to its carrier output file through
// CInsuranceFile: open for appending, mark each claim's start, write the
// claim's lines (LF becomes CR LF) and cut a rejected claim off again. This
// writes 100,000 claims of 1 KB that way, rolling back 1 in 100, and the same
// bytes with plain buffered stdio writes. The second benchmark reports its
// rate as a ratio of the first ("ratio_to_plain"); it should stay at 0.5 or
// above.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "claims/tables/app_options.h"
#include "claims/tables/insurance_file.h"
#include "testsupport/common/temp_dir.h"

namespace {

constexpr int kClaims = 100000;
constexpr int kRollBackEvery = 100;

// 16 lines of 62 characters and a line feed: 1024 bytes once written with
// CR LF.
std::string PlainClaim() {
    std::string out;
    for (int k = 0; k < 16; ++k) {
        std::string line(62, static_cast<char>('a' + k));
        out += line + "\n";
    }
    return out;
}

std::string FileBytes(const std::string& plain) {
    std::string out;
    for (char c : plain) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

using Clock = std::chrono::steady_clock;

// MB/s of the plain writes in this run, for the ratio.
double g_plainMBps = 0;

double MBps(int64_t bytes, Clock::duration elapsed) {
    double seconds = std::chrono::duration<double>(elapsed).count();
    return seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0;
}

void BM_PlainBufferedWrites(benchmark::State& state) {
    testsupport::common::TempDir dir;
    const std::string bytes = FileBytes(PlainClaim());
    Clock::duration elapsed{};
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        std::FILE* f = std::fopen((dir.path() + "/plain.nsf").c_str(), "wb");
        for (int i = 0; i < kClaims; ++i)
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        elapsed += Clock::now() - start;
    }
    int64_t total = state.iterations() * int64_t{kClaims} * static_cast<int64_t>(bytes.size());
    state.SetBytesProcessed(total);
    g_plainMBps = MBps(total, elapsed);
    state.counters["MB/s"] = g_plainMBps;
}

void BM_CarrierFileAppend(benchmark::State& state) {
    testsupport::common::TempDir dir;
    corvix::CAppOptions options;
    options.CorvixDir = dir.path() + "/";
    corvix::SetAppOptions(&options);
    const std::string claim = PlainClaim();
    corvix::CInsuranceFile file(0, 33);
    corvix::InsuranceFileConfig config;
    config.outputFormat = corvix::kFormatUbNsf;
    file.Configure(config);
    file.baseName = "ub090101";
    Clock::duration elapsed{};
    for (auto _ : state) {
        file.Open("w");
        file.Close();
        Clock::time_point start = Clock::now();
        file.Open("a");
        for (int i = 0; i < kClaims; ++i) {
            file.MarkClaimStart();
            file.File().Write(claim);
            if (i % kRollBackEvery == kRollBackEvery - 1) file.RollBackClaim();
        }
        file.Close();
        elapsed += Clock::now() - start;
    }
    int64_t total = state.iterations() * int64_t{kClaims} * 1024;
    state.SetBytesProcessed(total);
    double rate = MBps(total, elapsed);
    state.counters["MB/s"] = rate;
    if (g_plainMBps > 0) state.counters["ratio_to_plain"] = rate / g_plainMBps;
    corvix::SetAppOptions(nullptr);
}

} // namespace

BENCHMARK(BM_PlainBufferedWrites)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CarrierFileAppend)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
