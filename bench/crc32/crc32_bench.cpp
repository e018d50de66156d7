// CRC-32 throughput: our routine and zlib's crc32 over the same buffers, so
// one run shows both side by side. Sizes run from a short claim field to a
// large upload file.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>

#include "claims/shell/crc32.h"

namespace {

const std::string& Buffer() {
    static std::string data = [] {
        std::mt19937 rng(1);
        std::string s(size_t{16} << 20, '\0');
        for (char& c : s)
            c = static_cast<char>(rng() & 0xFF);
        return s;
    }();
    return data;
}

void BM_Crc32Ours(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const std::string& data = Buffer();
    uint32_t crc = 0;
    for (auto _ : state) {
        crc = corvix::Crc32Update(crc, data.data(), n);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Crc32Zlib(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const std::string& data = Buffer();
    uLong crc = 0;
    for (auto _ : state) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(n));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// A setup file's lines through the text routine, which also looks for a NUL.
void BM_Crc32StringLines(benchmark::State& state) {
    std::string line(80, 'A');
    line.back() = '\n';
    uint32_t crc = 0;
    for (auto _ : state) {
        crc = corvix::Crc32String(line, crc);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 80);
}

} // namespace

// 256 to 2048 bracket the size from which our routine hands the work to zlib.
void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t n : {16, 80, 256, 1024, 2048, 4096, 1 << 20, 16 << 20})
        b->Arg(n);
}

BENCHMARK(BM_Crc32Ours)->Apply(Sizes);
BENCHMARK(BM_Crc32Zlib)->Apply(Sizes);
BENCHMARK(BM_Crc32StringLines);

BENCHMARK_MAIN();
