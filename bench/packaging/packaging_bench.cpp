// The end of a run packs the day's carrier files into the upload file:
// combined.out is written from the carrier files, packed into a BAL archive
// (Brevant level 4) and encrypted by openssl. This packs 20 MB of claim-like
// carrier files (four carriers of 5 MB) that way, and in the same run times
// the two steps that must dominate it on the same bytes: Brevant level-4
// compression in memory and openssl enc of the compressed bytes. The
// packaging benchmark reports its time as a ratio of that baseline
// ("ratio_to_baseline"); it should stay at 1.3 or below.
//
// Run from a release build:
//   cmake --preset release && cmake --build --preset release --target packaging_bench
//   build/release/bench/packaging/packaging_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/codec/brevant_compressor.h"
#include "archive/codec/codec_storage.h"
#include "claims/output/packaging.h"
#include "claims/record/carrier_class.h"
#include "claims/shell/outside_programs.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_process.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/app_options.h"
#include "claims/tables/insurance_file_table.h"
#include "claims/tables/insurance_table.h"
#include "platform/fs/fs.h"
#include "testsupport/brevant/sample_data.h"
#include "testsupport/common/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kCarrierBytes = 5'000'000;
const std::vector<std::pair<int32_t, std::string>> kCarriers = {{corvix::CARR_MEDICARE, "MC"},
                                                                {corvix::CARR_MEDICAID, "MD"},
                                                                {corvix::CARR_BCBS, "BC"},
                                                                {corvix::CARR_COMMERCIAL, "CO"}};

// The baseline's time per run in this process, for the ratio.
double g_baselineSeconds = 0;

std::string CarrierText(size_t index) {
    return testsupport::brevant::MakeClaimLikeText(kCarrierBytes, static_cast<uint32_t>(index + 1));
}

// A practice in a temporary directory: the shell pointed at it, a regression
// run's clock, and the four carriers' tables.
class Practice {
public:
    Practice() {
        corvix::TheShellProcess().Reset();
        corvix::ShellState& s = corvix::Shell();
        s.programDir = dir_.path();
        s.dataDir = s.setupFilesDir = s.checkFileDir = dir_.path() + "/";
        s.runType = corvix::kRunUb92;
        s.testMode = true;
        corvix::PinClockForRegression();
        corvix::FormatClockStrings();
        options_.CorvixDir = dir_.path() + "/";
        options_.DataDir = dir_.path() + "/";
        options_.PaperVsNotify = corvix::kPaperPaper;
        corvix::SetAppOptions(&options_);

        std::vector<corvix::InsuranceStruct> insurances;
        std::vector<corvix::InsuranceFileStruct> records;
        for (const auto& [carrier, directory] : kCarriers) {
            corvix::InsuranceStruct r;
            r.insuranceId = static_cast<int32_t>(insurances.size() + 1);
            r.carrierId = r.destinationCarrierId = carrier;
            r.carrierStateId = r.destinationCarrierStateId = 33;
            insurances.push_back(r);
            corvix::InsuranceFileStruct f;
            f.carrierId = carrier;
            f.stateId = 33;
            f.config.limits[corvix::kMaxServiceLines] = 9;
            f.config.carrierDirectory = directory;
            f.config.outputFormat = corvix::kFormatUbNsf;
            records.push_back(f);
            std::filesystem::create_directories(dir_ / directory);
        }
        insuranceTable_.Build(insurances);
        files_.Build(insuranceTable_, records);
        for (size_t i = 0; i < kCarriers.size(); ++i)
            texts_.push_back(CarrierText(i));
    }
    ~Practice() {
        corvix::SetAppOptions(nullptr);
        corvix::TheShellProcess().Reset();
        platform::clock::ResetCurrentClock();
    }

    // The day's carrier files, as a run leaves them.
    void PutCarrierFiles() {
        for (size_t i = 0; i < kCarriers.size(); ++i)
            dir_.Put(kCarriers[i].second + "/UB090101.NSF", texts_[i]);
    }
    std::string AllCarrierBytes() const {
        std::string all;
        for (const std::string& t : texts_)
            all += t;
        return all;
    }

    testsupport::common::TempDir dir_;
    corvix::CAppOptions options_;
    corvix::CInsuranceTable insuranceTable_;
    corvix::CInsuranceFileTable files_;
    std::vector<std::string> texts_;
};

void BM_Level4CompressionThenOpenssl(benchmark::State& state) {
    Practice practice;
    const std::string bytes = practice.AllCarrierBytes();
    const std::string packed = practice.dir_ / "packed.bin";
    const std::string encrypted = practice.dir_ / "encrypted.bin";
    double seconds = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        archive::brevant::MemoryStorage input(bytes);
        archive::brevant::MemoryStorage output;
        archive::brevant::BrevantCompressor compressor(4);
        if (compressor.Compress(input, output) != 0) throw std::runtime_error("compress failed");
        std::FILE* f = std::fopen(packed.c_str(), "wb");
        if (!f) throw std::runtime_error("cannot write the packed bytes");
        std::fwrite(output.data().data(), 1, output.data().size(), f);
        std::fclose(f);
        if (!corvix::RunOpenssl(packed, encrypted, "-e")) throw std::runtime_error("openssl");
        double s = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(s);
        seconds += s;
    }
    g_baselineSeconds = seconds / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_PackageCombinedOutput(benchmark::State& state) {
    Practice practice;
    const int64_t bytes = static_cast<int64_t>(practice.AllCarrierBytes().size());
    double seconds = 0;
    for (auto _ : state) {
        practice.PutCarrierFiles();
        Clock::time_point start = Clock::now();
        int result = corvix::PackageCombinedOutput(nullptr, practice.files_, nullptr);
        double s = std::chrono::duration<double>(Clock::now() - start).count();
        if (result != 1) throw std::runtime_error("packaging failed");
        state.SetIterationTime(s);
        seconds += s;
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    double mean = seconds / static_cast<double>(state.iterations());
    if (g_baselineSeconds > 0) state.counters["ratio_to_baseline"] = mean / g_baselineSeconds;
}

} // namespace

BENCHMARK(BM_Level4CompressionThenOpenssl)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_PackageCombinedOutput)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

BENCHMARK_MAIN();
