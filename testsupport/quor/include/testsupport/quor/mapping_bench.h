// What the benchmarks of whole mappings share: the program text's paths, the
// heap setting that keeps sizes comparable, and one timed loop of mapping a
// file to a file through the engine object, checked once against the output
// expected. Benchmarks only: it needs Google Benchmark and links nothing
// itself (a benchmark links mapper_engine and benchmark::benchmark).
#pragma once

#include "mapper/engine/cmapper.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace testsupport::quor {

// (dot (m "name" none type) base)
inline std::string Dot(const std::string& name, int type, const std::string& base) {
    return "(dot (m \"" + name + "\" none " + std::to_string(type) + ") " + base + ")";
}

// Keeps freed memory in the process: otherwise each run of the largest size
// hands its memory back and faults it in again page by page, and the sizes
// would compare the kernel's page faults, not the mapping.
inline void KeepFreedMemory() {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
}

// Items per second, and the seconds per item as counter `name` (shown with
// its unit, "286ns").
inline void PerItemCounters(benchmark::State& state, int64_t items, const char* name) {
    state.SetItemsProcessed(int64_t(state.iterations()) * items);
    state.counters[name] = benchmark::Counter(
        double(items), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Times MapFiles(input, output) of a loaded engine. One run outside the
// timing grows the heap to what the size needs and must write exactly
// `expected` without an error; a failed run prints the engine's errors and
// skips the benchmark.
inline void TimeMapFiles(benchmark::State& state, mapper::engine::CMapper& engine,
                         const std::string& input, const std::string& output,
                         const std::string& expected) {
    using platform::text::Utf16ToUtf8;
    const std::u16string in = platform::text::Utf8ToUtf16(input);
    const std::u16string out = platform::text::Utf8ToUtf16(output);
    auto failed = [&] {
        for (int i = 0; i < engine.GetErrors().Count(); ++i)
            std::fprintf(stderr, "%d %s\n", engine.GetErrors().Item(i)->getErrorNumber(),
                         Utf16ToUtf8(engine.GetErrors().Item(i)->getDescription()).c_str());
        state.SkipWithError("the mapping failed");
    };
    if (!engine.MapFiles(in, out) || engine.GetErrors().Count() != 0) return failed();
    std::string mapped;
    platform::fs::ReadFile(output, mapped);
    if (mapped != expected) {
        std::fprintf(stderr, "mapped: %s\n", mapped.substr(0, 300).c_str());
        state.SkipWithError("the mapped output differs from the expected one");
        return;
    }
    for (auto _ : state) {
        if (!engine.MapFiles(in, out)) return failed();
    }
}

} // namespace testsupport::quor
