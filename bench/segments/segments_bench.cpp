// Megabytes per second of segment reading and writing back: 10 MB of X12
// claim segments (names, claims with a composite, diagnosis codes with
// several composites, repeated benefit codes) parsed one segment at a time
// into segment elements and written back through a separator list.
//
// The floor is a splitter that only cuts the same text at its separators
// into tokens ("BM_SplitFloor"); "ratio_to_floor" of "BM_ParseAndWrite" is
// its rate divided by the floor's, measured in the same run. Text sizes are
// counted in UTF-16 characters of two bytes.
#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/instances/ParseContext.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/tree/SegmentImpl.h"
#include "testsupport/defwriter/Definition.h"
#include "testsupport/msglib/DefnTestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace msglib;

namespace {

using Clock = std::chrono::steady_clock;

// The fill loop in World appends whole rounds of kSegments until it reaches this size. One round
// is 130 characters, so 40,330 rounds give 5,242,900 characters, 20 more than asked for.
constexpr size_t kTextCharacters = 5u * 1024u * 1024u; // 10 MB of UTF-16

// The order must match the items of message M below, since BM_ParseAndWrite picks the definition
// by counting and not by looking at the segment's name. The text must also be in the exact form
// the writer produces, because the output is compared with it character by character.
const std::u16string kSegments[] = {
    u"NM1*85*2*ACME HOSPITAL*****XX*1234567890~",
    u"CLM*A37YH556*500***11:B:1*Y*A*Y*I~",
    u"HI*ABK:I10*ABF:E119*ABF:I509*ABF:Z794~",
    u"EB*1**30^1^35^AL~",
};
// Must equal both the number of strings in kSegments and the number of items in message M.
constexpr int kKinds = 4;

testsupport::defwriter::Field Text(const std::string& name) {
    return testsupport::defwriter::TextField(name);
}

std::vector<testsupport::defwriter::Field> Texts(const std::string& prefix, int n) {
    std::vector<testsupport::defwriter::Field> out;
    for (int i = 1; i <= n; ++i)
        out.push_back(Text(prefix + std::to_string(i)));
    return out;
}

testsupport::defwriter::Separator Fixed(const std::string& value, int32_t position) {
    testsupport::defwriter::Separator s;
    s.definitionKind = 0;
    s.value = value;
    s.positionCode = position;
    return s;
}

struct World {
    World() {
        testsupport::defwriter::MessageSet set;
        set.name = "X12";
        set.id = 1;
        set.trimSegments = true;
        // Makes room for the separator constants used as indexes below. The slots not assigned
        // keep a default Separator.
        set.separators.resize(22);
        set.separators[v3SepSegment] = Fixed("~", 2);
        set.separators[v3SepField1] = Fixed("*", 0);
        set.separators[v3SepField2] = Fixed(":", 1);
        set.separators[v3SepRepeat] = Fixed("^", 1);
        // The ids 1 and 2 are what the CompositeField calls below refer to. Three parts fit
        // "11:B:1" in CLM, two fit "ABK:I10" in HI.
        set.composites.push_back(testsupport::defwriter::CompositeOf(1, "C023", Texts("C023", 3)));
        set.composites.push_back(testsupport::defwriter::CompositeOf(2, "C022", Texts("C022", 2)));
        set.segments.push_back(testsupport::defwriter::SegmentOf(1, "NM1", Texts("NM1", 9)));
        std::vector<testsupport::defwriter::Field> clm = Texts("CLM", 9);
        // Index 4 is the fifth element: in "CLM*A37YH556*500***11:B:1" two empty elements come
        // before the composite.
        clm[4] = testsupport::defwriter::CompositeField("CLM05", 1);
        set.segments.push_back(testsupport::defwriter::SegmentOf(2, "CLM", clm));
        std::vector<testsupport::defwriter::Field> hi;
        for (int i = 1; i <= 12; ++i)
            hi.push_back(testsupport::defwriter::CompositeField("HI" + std::to_string(i), 2));
        set.segments.push_back(testsupport::defwriter::SegmentOf(3, "HI", hi));
        std::vector<testsupport::defwriter::Field> eb = Texts("EB", 5);
        // The third element of EB carries "30^1^35^AL", four repeats of one field.
        eb[2].maxRepeats = 99;
        set.segments.push_back(testsupport::defwriter::SegmentOf(4, "EB", eb));
        set.messages.push_back(
            testsupport::defwriter::MessageOf("M", {testsupport::defwriter::SegmentItem("NM1", 1),
                                                    testsupport::defwriter::SegmentItem("CLM", 2),
                                                    testsupport::defwriter::SegmentItem("HI", 3),
                                                    testsupport::defwriter::SegmentItem("EB", 4)}));
        testsupport::defwriter::Definition d;
        d.sets.push_back(set);
        warehouse = testsupport::msglib::Load(d, 857);
        // A reference into the warehouse, as is the message pointer taken from it, so the
        // warehouse has to outlive both.
        const MessageSetDefn& defn = warehouse->MessageSet(0);
        message = &defn.Message(0);
        list = std::make_unique<SeparatorList>(&defn, false, nullptr);
        while (text.size() < kTextCharacters)
            for (const auto& s : kSegments)
                text += s;
    }
    // Declared before the list so that it is destroyed after it; the list is built from a
    // definition held here.
    std::unique_ptr<MessageWarehouseDefn> warehouse;
    const MessageDefn* message = nullptr;
    std::unique_ptr<SeparatorList> list;
    std::u16string text;
};

// Built on the first call and shared by both benchmarks, which call this before their timed loops.
World& TheWorld() {
    static World world;
    return world;
}

// Set by BM_SplitFloor and read by BM_ParseAndWrite. It stays 0 when the floor has not run, and
// the ratio is then reported as 0.
double g_floorRate = 0;

// Megabytes here are 1,000,000 bytes: 10,485,800 bytes in 20 ms give about 524. Returns 0 when no
// time has passed, which avoids a division by zero.
double Rate(int64_t bytes, Clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    return seconds > 0 ? double(bytes) / seconds / 1e6 : 0;
}

// Cuts the text into tokens at every separator character.
void BM_SplitFloor(benchmark::State& state) {
    World& w = TheWorld();
    // One string serves all tokens, so the floor pays for copying characters and not for an
    // allocation per token.
    std::u16string token;
    Clock::duration elapsed{};
    for (auto _ : state) {
        const auto start = Clock::now();
        size_t tokens = 0;
        for (char16_t c : w.text) {
            if (c == u'~' || c == u'*' || c == u':' || c == u'^') {
                // Keeps the compiler from dropping the copying, as nothing else uses the token's
                // contents.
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
    const int64_t bytes = int64_t(state.iterations()) * int64_t(w.text.size() * 2);
    state.SetBytesProcessed(bytes);
    g_floorRate = Rate(bytes, elapsed);
    state.counters["MB_per_s"] = g_floorRate;
}

// Reads every segment into a segment element and writes it back.
void BM_ParseAndWrite(benchmark::State& state) {
    World& w = TheWorld();
    // A separate copy, because the loop resets the parsing list and the writing list with
    // different arguments. The written text gathers in this one.
    SeparatorList writer(*w.list);
    Clock::duration elapsed{};
    for (auto _ : state) {
        const auto start = Clock::now();
        // Both lists carry over from the pass before. The comparison below holds only if the
        // output starts each pass empty.
        w.list->Reset(false, true);
        writer.Reset(true, true);
        writer.Output().reserve(w.text.size());
        StringParserStream in(w.text);
        ParseErrorMap errors;
        // Starting at 0 is right on every pass because the text begins with NM1 and consists of
        // whole rounds.
        for (int kind = 0; !in.AtEnd(); kind = (kind + 1) % kKinds) {
            // A new element for each segment, so building and destroying it counts in the measured
            // time.
            SegmentImpl segment(w.message, &w.message->Item(kind), w.list.get(), nullptr, 0, -1,
                                true);
            if (!segment.ParseFrom(&in, &errors)) std::abort();
            segment.WriteStructure(&writer);
        }
        // Taken before the comparison, so checking the output does not lower MB_per_s. The
        // library's own timer keeps running through it, so its bytes per second do include the
        // check.
        elapsed += Clock::now() - start;
        if (writer.Output() != w.text || !errors.Empty()) {
            std::fprintf(stderr, "segments_bench: the text did not come back unchanged\n");
            std::abort();
        }
    }
    const int64_t bytes = int64_t(state.iterations()) * int64_t(w.text.size() * 2);
    state.SetBytesProcessed(bytes);
    const double rate = Rate(bytes, elapsed);
    state.counters["MB_per_s"] = rate;
    state.counters["ratio_to_floor"] = g_floorRate > 0 ? rate / g_floorRate : 0;
}

} // namespace

// Must be registered before BM_ParseAndWrite: benchmarks run in the order of registration, and the
// ratio needs the floor's rate.
BENCHMARK(BM_SplitFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndWrite)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
