// Sets the text of an 837-shaped transaction into a new message: 1,000
// claims, then 10,000 claims under one subscriber loop. Placement is linear
// when the second takes about ten times the first; "ratio_to_1000" of the
// 10,000-claim case is its time per run divided by the 1,000-claim case's,
// measured in the same run (the 1,000 case runs first).
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/tree/MessageImpl.h"
#include "msglib/tree/SegmentReader.h"
#include "testsupport/msglib/DefnTestSupport.h"
#include "testsupport/msglib/EnvelopeDefinitions.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

msglib::MessageWarehouseDefn& Warehouse() {
    static std::unique_ptr<msglib::MessageWarehouseDefn> warehouse =
        testsupport::msglib::Load(testsupport::msglib::X12Envelope(), 857);
    return *warehouse;
}

std::map<int64_t, double> g_secondsPerRun;

void BM_SetEncodedValue(benchmark::State& state) {
    const int claims = int(state.range(0));
    const std::u16string text = testsupport::msglib::Transaction837(u"0001", claims);
    const msglib::MessageDefn& transaction = Warehouse().MessageSet(2).Message(0);
    Clock::duration elapsed{};
    for (auto _ : state) {
        msglib::MessageImpl message(&transaction);
        const auto start = Clock::now();
        const char16_t* rest = message.SetEncodedValue(text.c_str());
        elapsed += Clock::now() - start;
        benchmark::DoNotOptimize(rest);
        if (*rest != 0 || !message.ParseErrors().Empty()) {
            state.SkipWithError("the transaction did not parse whole");
            return;
        }
    }
    const double perRun =
        std::chrono::duration<double>(elapsed).count() / double(state.iterations());
    g_secondsPerRun[claims] = perRun;
    state.counters["claims"] = claims;
    state.counters["segments"] = double(std::count(text.begin(), text.end(), u'~'));
    state.counters["ms_per_run"] = perRun * 1e3;
    if (claims != 1000 && g_secondsPerRun.count(1000) && g_secondsPerRun[1000] > 0)
        state.counters["ratio_to_1000"] = perRun / g_secondsPerRun[1000];
}

// The segment reader alone over the same text: every segment read into the
// queue, none placed.
void BM_ReadSegments(benchmark::State& state) {
    const int claims = int(state.range(0));
    const std::u16string text = testsupport::msglib::Transaction837(u"0001", claims);
    const msglib::MessageDefn& transaction = Warehouse().MessageSet(2).Message(0);
    for (auto _ : state) {
        msglib::MessageImpl message(&transaction);
        msglib::ParseContext context = msglib::MakeParseContext(message.GetSeparatorList());
        msglib::StringParserStream in(text);
        msglib::ReadQueue queue;
        while (!in.AtEnd())
            queue.push_back(msglib::ReadSegment(Warehouse(), context, in));
        benchmark::DoNotOptimize(queue.size());
    }
}

BENCHMARK(BM_ReadSegments)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetEncodedValue)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
