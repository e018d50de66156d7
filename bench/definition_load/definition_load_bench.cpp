// The time a load of each hostile definition shape takes, from its bytes in
// memory (or in a pipe) to a loaded definition or the load error, beside the
// time of reading the same bytes one by one through the reader (the least any
// load of a whole file costs). Reported per shape: load_ms, read_ms and load_per_read, their
// ratio; the label says whether the shape loaded or failed.
#include "msglib/defs/InputStream.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/text/Exceptions.h"

#include "testsupport/common/temp_dir.h"
#include "testsupport/defwriter/HostileDefinitions.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace testsupport::defwriter;
using namespace testsupport::defwriter::hostile;
using Clock = std::chrono::steady_clock;

// Loads `bytes` as a definition file read through a pipe, which cannot tell
// its size: a thread writes them into a FIFO that the load opens by name.
void LoadThroughAPipe(msglib::MessageWarehouseDefn& warehouse, const std::vector<uint8_t>& bytes) {
    static const testsupport::common::TempDir dir("definition-load-bench");
    static const std::string path = [] {
        std::string p = dir / "definition.fifo";
        ::mkfifo(p.c_str(), 0600);
        ::signal(SIGPIPE, SIG_IGN);
        return p;
    }();
    std::thread writer([&] {
        int fd = ::open(path.c_str(), O_WRONLY);
        if (fd < 0) return;
        // A larger pipe makes the time less a matter of how the two threads
        // are scheduled on a busy machine.
        ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
        for (size_t done = 0; done < bytes.size();) {
            ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        ::close(fd);
    });
    auto finish = [&] {
        // A reader of our own lets the writer's open return and its writes
        // fail, whatever the load read.
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        writer.join();
    };
    try {
        warehouse.Load(path);
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The time of reading every byte once, the best of a few rounds.
double ReadMilliseconds(const std::vector<uint8_t>& bytes) {
    double best = 0;
    for (int round = 0; round < 5; ++round) {
        msglib::MemoryInputStream in(bytes.data(), bytes.size());
        uint32_t sum = 0;
        auto start = Clock::now();
        while (in.BytesLeft() > 0)
            sum += in.ReadByte();
        benchmark::DoNotOptimize(sum);
        double ms = Milliseconds(Clock::now() - start);
        if (round == 0 || ms < best) best = ms;
    }
    return best;
}

void LoadShape(benchmark::State& state, const std::vector<uint8_t>& bytes, bool pipe) {
    std::string outcome = "loads";
    double total = 0;
    for (auto _ : state) {
        msglib::MessageWarehouseDefn warehouse;
        auto start = Clock::now();
        try {
            if (pipe) {
                LoadThroughAPipe(warehouse, bytes);
            } else {
                msglib::MemoryInputStream in(bytes.data(), bytes.size());
                warehouse.LoadFrom(in);
            }
        } catch (const msglib::InvalidFile& e) {
            outcome = "fails: " + e.Text();
        }
        total += Milliseconds(Clock::now() - start);
    }
    const double load = total / double(state.iterations());
    const double read = ReadMilliseconds(bytes);
    state.counters["bytes"] = double(bytes.size());
    state.counters["load_ms"] = load;
    state.counters["read_ms"] = read;
    state.counters["load_per_read"] = read > 0 ? load / read : 0;
    state.SetLabel(outcome);
}

void BM_SharedCompositeChain30(benchmark::State& state) {
    static const auto bytes = WriteDefinition(SharedCompositeChain(30), 857);
    LoadShape(state, bytes, false);
}
void BM_CompositeChain16000UnderAPath(benchmark::State& state) {
    static const auto bytes = WriteDefinition(DeepCompositeChain(16000, 16000), 857);
    LoadShape(state, bytes, false);
}
void BM_CompositeChain64UnderAPath(benchmark::State& state) {
    static const auto bytes = WriteDefinition(DeepCompositeChain(64, 16000), 857);
    LoadShape(state, bytes, false);
}
void BM_ThreeMessagesOf5700OptionalItems(benchmark::State& state) {
    static const auto bytes = WriteDefinition(OptionalItemMessages(3, 5700), 850);
    LoadShape(state, bytes, false);
}
void BM_MillionSets(benchmark::State& state) {
    static const auto bytes = ManyEmptySets(1000000, 0);
    LoadShape(state, bytes, false);
}
void BM_MillionSetsThroughAPipe(benchmark::State& state) {
    static const auto bytes = ManyEmptySets(1000000, 0);
    LoadShape(state, bytes, true);
}
void BM_StoredAutomaton(benchmark::State& state) {
    static const std::vector<uint8_t> shapes[] = {
        WriteDefinition(StoredAutomatonWith(StoredFault::kNone), 857),
        WriteDefinition(StoredAutomatonWith(StoredFault::kNodeOnGroup), 857),
        WriteDefinition(StoredAutomatonWith(StoredFault::kPathToNoItem), 857),
        WriteDefinition(StoredAutomatonWith(StoredFault::kNegativeCount), 857),
    };
    LoadShape(state, shapes[state.range(0)], false);
}

BENCHMARK(BM_SharedCompositeChain30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompositeChain16000UnderAPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompositeChain64UnderAPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeMessagesOf5700OptionalItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionSets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionSetsThroughAPipe)->Unit(benchmark::kMillisecond);
// 0 sound, 1 node on a group, 2 path to no item, 3 negative count.
BENCHMARK(BM_StoredAutomaton)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
