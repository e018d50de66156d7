// Builds both automata of one message whose items sit in nested repeating
// groups, the shape of X12 loops: each outer loop holds a required and a
// repeating segment and an inner repeating loop of two segments. Reports the
// time of one build and the nodes and edges it makes.
#include <benchmark/benchmark.h>

#include "msglib/defs/InputStream.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "testsupport/defwriter/Definition.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace testsupport::defwriter;

// A message of about `itemCount` items (segments and groups together).
std::vector<uint8_t> DefinitionWith(int itemCount) {
    MessageSet set = MessageSetNamed("SET", 1);
    for (uint32_t id = 1; id <= 5; ++id)
        set.segments.push_back(SegmentOf(id, "S" + std::to_string(id), {TextField("F1")}));
    std::vector<Item> items{SegmentItem("S1", 1, true)};
    int count = 1;
    for (int loop = 0; count < itemCount; ++loop) {
        std::string n = std::to_string(loop);
        Item inner = GroupItem(
            "IN" + n, {SegmentItem("S4", 4, true), SegmentItem("S5", 5, false, 3)}, false, 99);
        items.push_back(GroupItem(
            "LOOP" + n, {SegmentItem("S2", 2, true), SegmentItem("S3", 3, false, 9), inner}, false,
            100));
        count += 6;
    }
    items.push_back(SegmentItem("S1", 1, true));
    set.messages.push_back(MessageOf("M", items));
    // The file stores a trivial pair of automata (start to end), so that
    // loading builds none: the largest messages here need more edges than a
    // load of a file this small may build, and the benchmark times building
    // them from the loaded items.
    StoredAutomaton trivial;
    trivial.nodes = {StoredNode{{}, 0, {{0, 1}}}, StoredNode{{}, 0, {}}};
    set.messages.back().automata = std::make_pair(trivial, trivial);
    Definition d;
    d.sets.push_back(set);
    return WriteDefinition(d, 857);
}

void BM_BuildLookahead(benchmark::State& state) {
    const auto bytes = DefinitionWith(int(state.range(0)));
    msglib::MemoryInputStream in(bytes.data(), bytes.size());
    msglib::MessageWarehouseDefn warehouse;
    warehouse.LoadFrom(in);
    auto& message = const_cast<msglib::MessageDefn&>(warehouse.MessageSet(0).Message(0));
    // Built once untimed, as a load would have, so that every timed build
    // finds the memory a build takes already in the process.
    message.BuildMatchLists();
    for (auto _ : state) {
        message.BuildMatchLists();
        benchmark::ClobberMemory();
    }
    size_t lookaheadEdges = 0;
    size_t sequenceEdges = 0;
    for (const auto& node : message.Lookahead())
        lookaheadEdges += node->edges.size();
    for (const auto& node : message.SequenceLookahead())
        sequenceEdges += node->edges.size();
    state.counters["nodes"] = double(message.LookaheadNodeCount());
    state.counters["lookahead_edges"] = double(lookaheadEdges);
    state.counters["sequence_edges"] = double(sequenceEdges);
    state.counters["edges"] = double(lookaheadEdges + sequenceEdges);
}

BENCHMARK(BM_BuildLookahead)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
