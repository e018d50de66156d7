// A loop-heavy mapping program: a procedure appends n ints to a local repeat
// in one while loop and sums them by index in a second one. Each size reports
// statements per second and the time per item; the largest size also
// reports its time per item as a ratio to that of the smallest size measured
// in the same run (the work per item is the same, so a ratio near 1 means
// the runtime's cost grows linearly with the repeat's size).
#include "mapper/runtime/quor.h"
#include "mapper/runtime/quor_frames.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/quor/assembler.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <malloc.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using mapper::runtime::Quor;
using mapper::runtime::QuorTargetOffsetContext;
using mapper::values::QuorValueObject;

// Statements executed per item: the loop body's list and its two
// assignments, in each of the two loops.
constexpr double kStatementsPerItem = 6;

const char* const kProgram = R"(
(quorfile (version 1 6) (kinds 0 0) (pairs) (doctype -1 "" "")
 (declarations
  (entry "mainRun" (procedure "mainRun" 0 (texts) (params (m "source" 0 2) (m "target" 1 2))
    (pcall "work" (var (m "n" -1 1)))))
  (entry "work" (procedure "work" 2 (texts) (params (m "n" 0 1))
    (assign (var (m "i" 1 1)) (int 0))
    (while (lt (var (m "i" 1 1)) (var (m "n" 0 1)))
      (block
        (assign (index 1 (var (m "r" 3 3)) (int 0) append) (var (m "i" 1 1)))
        (assign (var (m "i" 1 1)) (add (var (m "i" 1 1)) (int 1)))))
    (assign (var (m "i" 1 1)) (int 0))
    (while (lt (var (m "i" 1 1)) (var (m "n" 0 1)))
      (block
        (assign (var (m "sum" 2 1)) (add (var (m "sum" 2 1)) (index 1 (var (m "r" 3 3)) (var (m "i" 1 1)))))
        (assign (var (m "i" 1 1)) (add (var (m "i" 1 1)) (int 1)))))
    (debug "sum" (var (m "sum" 2 1))))))
 (globals (global "n" "int" (int 0))))
)";

struct Program {
    testsupport::common::TempDir dir{"mapper-run-bench"};
    Quor quor;
    Program() {
        // Keep freed memory in the process. Otherwise every run of the
        // largest size hands its 100 MB back to the system and faults it in
        // again page by page, and on a virtual machine that first touch
        // costs more than the runtime's own work per item: the sizes would
        // compare the kernel's page faults, not the runtime.
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
        const std::string path = dir / "loop.qf";
        testsupport::common::WriteWholeFile(path, testsupport::quor::Assemble(kProgram));
        if (!quor.load(std::u16string(path.begin(), path.end())))
            throw std::runtime_error("the benchmark program does not load");
    }
};

Program& Shared() {
    static Program program;
    return program;
}

// Time per item of each size measured so far in this run.
std::map<int64_t, double>& PerItem() {
    static std::map<int64_t, double> perItem;
    return perItem;
}

void BM_LoopOverLocalRepeat(benchmark::State& state) {
    Program& program = Shared();
    const int64_t items = state.range(0);
    program.quor.getGlobals()->setGlobal("n", QuorValueObject(int32_t(items)));
    QuorTargetOffsetContext source("Source", 0), target("Target", 0);
    const std::u16string expected = u"sum " + [&] {
        uint32_t sum = 0;
        for (int64_t i = 0; i < items; ++i)
            sum += uint32_t(i);
        const std::string text = std::to_string(int32_t(sum));
        return std::u16string(text.begin(), text.end());
    }() + u"\n";
    // One untimed run grows the heap to what this size needs.
    program.quor.run(&source, &target, "Run");
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        program.quor.run(&source, &target, "Run");
        if (program.quor.getRunState().getLog() != expected ||
            program.quor.getRunState().getErrorCount() != 0) {
            state.SkipWithError("the program computed something else");
            return;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double totalItems = double(items) * double(state.iterations());
    const double nsPerItem = seconds * 1e9 / totalItems;
    PerItem()[items] = nsPerItem;
    state.counters["statements_per_s"] = kStatementsPerItem * totalItems / seconds;
    state.counters["ns_per_item"] = nsPerItem;
    // Measured earlier in the same run: the smallest size.
    const auto smallest = PerItem().begin();
    if (smallest->first != items)
        state.counters["per_item_vs_" + std::to_string(smallest->first)] =
            nsPerItem / smallest->second;
    state.SetItemsProcessed(int64_t(totalItems));
}

} // namespace

BENCHMARK(BM_LoopOverLocalRepeat)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
