// Parsing and writing whole 837 interchanges: one transaction of N claims
// (N = 1,000 and 10,000), each claim under its own subscriber loop with two
// service lines, parsed by MessageFactory::Parse with the shipped 837
// definition (definitions/x12-837.pcf of the build) and written back with
// GetEncodedValue, which gives the text without its line ends.
//
// Reported in one run:
// - "MB_per_s": input megabytes (one byte per character, as the file holds
//   them) parsed and written per second;
// - "ratio_to_floor": the parse-and-write time divided by the time of a
//   splitter that only cuts the same text at its separators ("BM_SplitFloor");
// - "growth_10000_to_1000" (on the 10,000-claim run): its time per run
//   divided by the 1,000-claim run's, near 10 when the parse is linear;
// - "peak_bytes_per_input_byte": the most heap memory in use during the
//   parse and write, above what was in use before, per byte of input.
#include "msglib/tree/MessageFactory.h"
#include "msglib/tree/MessageImpl.h"
#include "testsupport/msglib/Interchange837.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

// ---- heap accounting: the bytes in use and the peak since the last reset.

namespace {
std::atomic<int64_t> g_inUse{0};
std::atomic<int64_t> g_peak{0};

void Count(void* p) {
    if (!p) return;
    const int64_t now = g_inUse += int64_t(malloc_usable_size(p));
    int64_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}
void Uncount(void* p) {
    if (p) g_inUse -= int64_t(malloc_usable_size(p));
}
void* Allocate(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    Count(p);
    return p;
}
} // namespace

void* operator new(size_t size) {
    return Allocate(size);
}
void* operator new[](size_t size) {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    Uncount(p);
    std::free(p);
}
void operator delete[](void* p) noexcept {
    Uncount(p);
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    Uncount(p);
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    Uncount(p);
    std::free(p);
}

namespace {

using Clock = std::chrono::steady_clock;

struct World {
    World() { factory.LoadDefinition(X12_837_DEFINITION); }
    const std::u16string& Text(int claims) {
        auto it = texts.find(claims);
        if (it == texts.end()) {
            it = texts.emplace(claims, testsupport::msglib::Institutional837Interchange(claims))
                     .first;
            std::u16string flat;
            for (char16_t c : it->second)
                if (c != u'\n') flat.push_back(c);
            written.emplace(claims, std::move(flat));
        }
        return it->second;
    }
    // The text as it is written back: without its line ends.
    const std::u16string& Written(int claims) { return written.at(claims); }
    msglib::MessageFactory factory;
    std::map<int, std::u16string> texts;
    std::map<int, std::u16string> written;
};

World& TheWorld() {
    static World world;
    return world;
}

std::map<int, double> g_floorSeconds; // per run, by claim count
std::map<int, double> g_parseSeconds; // per run, by claim count

void BM_SplitFloor(benchmark::State& state) {
    const std::u16string& text = TheWorld().Text(int(state.range(0)));
    std::u16string token;
    Clock::duration elapsed{};
    for (auto _ : state) {
        const auto start = Clock::now();
        size_t tokens = 0;
        for (char16_t c : text) {
            if (c == u'~' || c == u'*' || c == u':' || c == u'^') {
                benchmark::DoNotOptimize(token.data());
                token.clear();
                ++tokens;
            } else {
                token.push_back(c);
            }
        }
        benchmark::DoNotOptimize(tokens);
        elapsed += Clock::now() - start;
    }
    const double seconds = std::chrono::duration<double>(elapsed).count();
    g_floorSeconds[int(state.range(0))] = seconds / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["MB_per_s"] =
        seconds > 0 ? double(text.size()) * double(state.iterations()) / seconds / 1e6 : 0;
}

void BM_ParseAndWrite(benchmark::State& state) {
    World& w = TheWorld();
    const int claims = int(state.range(0));
    const std::u16string& text = w.Text(claims);
    Clock::duration elapsed{};
    int64_t peak = 0;
    for (auto _ : state) {
        const int64_t before = g_inUse.load();
        g_peak = before;
        const auto start = Clock::now();
        std::unique_ptr<msglib::MessageImpl> m = w.factory.Parse(text.c_str(), nullptr);
        if (!m) {
            std::fprintf(stderr, "message_parse_bench: the interchange was not recognised\n");
            std::abort();
        }
        const std::u16string out = m->GetEncodedValue();
        m.reset();
        elapsed += Clock::now() - start;
        peak = std::max(peak, g_peak.load() - before);
        if (out != w.Written(claims)) {
            std::fprintf(stderr, "message_parse_bench: the text did not come back unchanged\n");
            std::abort();
        }
    }
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double perRun = seconds / double(state.iterations());
    g_parseSeconds[claims] = perRun;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["MB_per_s"] = perRun > 0 ? double(text.size()) / perRun / 1e6 : 0;
    const double floor = g_floorSeconds[claims];
    state.counters["ratio_to_floor"] = floor > 0 ? perRun / floor : 0;
    state.counters["peak_bytes_per_input_byte"] = double(peak) / double(text.size());
    state.counters["input_MB"] = double(text.size()) / 1e6;
    if (claims == 10000 && g_parseSeconds.count(1000) && g_parseSeconds[1000] > 0)
        state.counters["growth_10000_to_1000"] = perRun / g_parseSeconds[1000];
}

} // namespace

BENCHMARK(BM_SplitFloor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndWrite)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
