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
//   divided by the 1,000-claim run's, near 10 when the parse is linear.
//   Both sizes are timed in the same state: each measure first parses and
//   writes once untimed, so the timed runs find the heap already grown to
//   the size they need. Without it the 10,000-claim measure, whose first
//   run alone is long enough to be reported, timed a run that grows the
//   heap (page faults, fresh memory) against warm 1,000-claim runs;
// - "first_run_ms": that first, untimed run of the size, the one a
//   program pays that parses one interchange and ends; on the
//   10,000-claim run "first_run_growth_10000_to_1000" is its ratio to the
//   1,000-claim first run;
// - "peak_bytes_per_input_byte": the most heap memory in use during the
//   parse and write (the parse arena's chunks mapped apart from the heap
//   included), above what was in use before, per byte of input,
//   counted over the first, untimed run only (the timed runs do not pay
//   for the counting).
//
// Beside it, in the same run:
// - "BM_ParseAndValidate": the same interchanges parsed and validated, with
//   its "ratio_to_floor" and peak heap per input byte;
// - "BM_ParseAndWriteNarrow" and "BM_ParseAndValidateNarrow": the same
//   interchanges held as bytes (one per character), read through a
//   NarrowParserStream that holds them by ParseNextFrom, and written back as
//   bytes by WriteEncodedBytes or validated: what msgtool does. Their
//   "ratio_to_floor" is to the same splitter floor as the wide measures;
// - "BM_WalkOneClaim": every element of a one-claim interchange visited
//   through the element interface (every field and component of every
//   segment, every existing occurrence of the rest) after its parse;
//   "walk_to_parse" is the walk's time divided by the parse's, and
//   "walk_to_built_walk" divided by the same walk's over a tree whose
//   elements were all made while it was read (the test-only full build);
// - "BM_SharedTag200": 200 KB of segments of one tag that 200 segment
//   definitions share, told apart only by the value of their first field,
//   parsed and written back;
// - "BM_MsgtoolWrite37MB": `msgtool write` run as its own process over a file
//   of about 37 MB made by the same interchange writer; "ratio_to_floor"
//   is its wall time divided by the splitter's time over the same text, and
//   "peak_rss_per_input_byte" the process's peak resident memory per byte
//   of the file;
// - "BM_MsgtoolWriteManyInterchanges", only with MESSAGE_PARSE_BENCH_MANY_MB
//   set to a size in megabytes (1000 for a 1 GB file): `msgtool write` over
//   a file of that size made of 1,000-claim interchanges, with the same
//   counters (its floor: the splitter over one interchange, times their
//   number).
#include "msglib/fields/FullBuild.h"
#include "msglib/instances/ElementCollection.h"
#include "msglib/instances/MessageElement.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/ValidationError.h"
#include "msglib/text/ParseArena.h"
#include "msglib/tree/MessageFactory.h"
#include "msglib/tree/MessageImpl.h"
#include "msglib/tree/StreamParse.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/defwriter/Definition.h"
#include "testsupport/msglib/Interchange837.h"
#include "testsupport/msglib/TestSeparatorSets.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

// ---- heap accounting: the bytes in use and the peak since the last reset,
// counted only while g_counting is set. The counting itself (an atomic add
// and malloc_usable_size on every allocation and free) would otherwise be a
// good part of the time measured, so the timed runs go uncounted and the
// heap is measured over an untimed run of the same work.

namespace {
std::atomic<int64_t> g_inUse{0};
std::atomic<int64_t> g_peak{0};
std::atomic<bool> g_counting{true};

void Count(void* p) {
    if (!p || !g_counting.load(std::memory_order_relaxed)) return;
    // The arena's larger chunks are mapped apart from the heap: they count.
    const int64_t now =
        (g_inUse += int64_t(malloc_usable_size(p))) + int64_t(msglib::ParseArena::MappedBytes());
    int64_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}
void Uncount(void* p) {
    if (p && g_counting.load(std::memory_order_relaxed)) g_inUse -= int64_t(malloc_usable_size(p));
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
// The arena's smaller chunks are aligned to pages.
void* operator new(size_t size, std::align_val_t alignment) {
    const size_t align = size_t(alignment);
    void* p = std::aligned_alloc(align, (std::max<size_t>(size, 1) + align - 1) & ~(align - 1));
    if (!p) throw std::bad_alloc();
    Count(p);
    return p;
}
void operator delete(void* p, std::align_val_t) noexcept {
    Uncount(p);
    std::free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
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
            narrow.emplace(
                claims, std::make_shared<const std::string>(it->second.begin(), it->second.end()));
            narrowWritten.emplace(claims, std::string(flat.begin(), flat.end()));
            written.emplace(claims, std::move(flat));
        }
        return it->second;
    }
    // The same texts as bytes (the writer's text is ASCII), held where a
    // message may refer to them.
    const std::shared_ptr<const std::string>& Narrow(int claims) {
        Text(claims);
        return narrow.at(claims);
    }
    const std::string& NarrowWritten(int claims) { return narrowWritten.at(claims); }
    // The text as it is written back: without its line ends.
    const std::u16string& Written(int claims) { return written.at(claims); }
    msglib::MessageFactory factory;
    std::map<int, std::u16string> texts;
    std::map<int, std::u16string> written;
    std::map<int, std::shared_ptr<const std::string>> narrow;
    std::map<int, std::string> narrowWritten;
};

World& TheWorld() {
    static World world;
    return world;
}

std::map<int, double> g_floorSeconds; // per run, by claim count
// The parse-and-write timings of one path (wide text or narrow bytes), by
// claim count: per timed run, and the first parse and write of each count.
struct WriteTimings {
    std::map<int, double> perRun;
    std::map<int, double> firstRun;
};
WriteTimings g_wideWrites;
WriteTimings g_narrowWrites;

// Notes a parse-and-write run of `claims` and sets its speed, first-run and
// growth counters. Benchmark calls a function more than once per size: the
// first call holds the first run.
void CountWriteRun(benchmark::State& state, WriteTimings& timings, int claims, double perRun,
                   double firstRun, size_t inputSize) {
    timings.firstRun.emplace(claims, firstRun);
    timings.perRun[claims] = perRun;
    state.counters["MB_per_s"] = perRun > 0 ? double(inputSize) / perRun / 1e6 : 0;
    state.counters["input_MB"] = double(inputSize) / 1e6;
    state.counters["first_run_ms"] = timings.firstRun[claims] * 1e3;
    if (claims == 10000 && timings.perRun.count(1000) && timings.perRun[1000] > 0)
        state.counters["growth_10000_to_1000"] = perRun / timings.perRun[1000];
    if (claims == 10000 && timings.firstRun.count(1000) && timings.firstRun[1000] > 0)
        state.counters["first_run_growth_10000_to_1000"] =
            timings.firstRun[10000] / timings.firstRun[1000];
}

// Cuts the text into tokens at its separators and nothing more.
template <class Text> Clock::duration Split(const Text& text) {
    std::basic_string<typename Text::value_type> cut;
    const auto start = Clock::now();
    size_t tokens = 0;
    for (auto c : text) {
        if (c == '~' || c == '*' || c == ':' || c == '^') {
            benchmark::DoNotOptimize(cut.data());
            cut.clear();
            ++tokens;
        } else {
            cut.push_back(c);
        }
    }
    benchmark::DoNotOptimize(tokens);
    return Clock::now() - start;
}

void BM_SplitFloor(benchmark::State& state) {
    const std::u16string& text = TheWorld().Text(int(state.range(0)));
    Clock::duration elapsed{};
    for (auto _ : state)
        elapsed += Split(text);
    const double seconds = std::chrono::duration<double>(elapsed).count();
    g_floorSeconds[int(state.range(0))] = seconds / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["MB_per_s"] =
        seconds > 0 ? double(text.size()) * double(state.iterations()) / seconds / 1e6 : 0;
}

// Times parsing the interchange of `claims` claims and handing the message to
// `use`, per run, with the heap's peak above what was in use before; sets the
// throughput and the ratios every parse measure reports and returns the
// seconds per run.
// One run before the timed ones, untimed, brings the heap to the size the
// runs need; its time comes back in `firstRunSeconds` when asked for.
// `narrow` reads the text as bytes through a NarrowParserStream instead of
// through MessageFactory::Parse.
template <typename Use>
double MeasureParse(benchmark::State& state, World& w, int claims, Use use,
                    double* firstRunSeconds = nullptr, bool narrow = false) {
    const std::u16string& text = w.Text(claims);
    const std::shared_ptr<const std::string>& bytes = w.Narrow(claims);
    Clock::duration elapsed{};
    int64_t peak = 0;
    auto run = [&] {
        const int64_t before = g_inUse.load() + int64_t(msglib::ParseArena::MappedBytes());
        g_peak = before;
        const auto start = Clock::now();
        std::unique_ptr<msglib::MessageImpl> m;
        if (narrow) {
            msglib::NarrowParserStream in(bytes->data(), uint32_t(bytes->size()));
            in.HoldInput(bytes);
            m = msglib::ParseNextFrom(w.factory, in);
        } else {
            m = w.factory.Parse(text.c_str(), nullptr);
        }
        if (!m) {
            std::fprintf(stderr, "message_parse_bench: the interchange was not recognised\n");
            std::abort();
        }
        use(*m);
        m.reset();
        const Clock::duration took = Clock::now() - start;
        peak = std::max(peak, g_peak.load() - before);
        return took;
    };
    // The first run, untimed as a measure of speed, is the one whose heap
    // is counted; its time is the cold run's.
    const Clock::duration first = run();
    if (firstRunSeconds) *firstRunSeconds = std::chrono::duration<double>(first).count();
    g_counting = false;
    for (auto _ : state)
        elapsed += run();
    g_counting = true;
    const double perRun =
        std::chrono::duration<double>(elapsed).count() / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    const double floor = g_floorSeconds[claims];
    state.counters["ratio_to_floor"] = floor > 0 ? perRun / floor : 0;
    state.counters["peak_bytes_per_input_byte"] = double(peak) / double(text.size());
    return perRun;
}

void BM_ParseAndWrite(benchmark::State& state) {
    World& w = TheWorld();
    const int claims = int(state.range(0));
    std::u16string out;
    double firstRun = 0;
    const double perRun = MeasureParse(
        state, w, claims, [&out](msglib::MessageImpl& m) { out = m.GetEncodedValue(); }, &firstRun);
    // Checked outside the timed runs: the last run's text came back unchanged.
    if (out != w.Written(claims)) {
        std::fprintf(stderr, "message_parse_bench: the text did not come back unchanged\n");
        std::abort();
    }
    CountWriteRun(state, g_wideWrites, claims, perRun, firstRun, w.Text(claims).size());
}

void BM_ParseAndValidate(benchmark::State& state) {
    World& w = TheWorld();
    const int claims = int(state.range(0));
    size_t findings = 0;
    MeasureParse(state, w, claims, [&findings](msglib::MessageImpl& m) {
        std::list<msglib::ValidationError> errors;
        m.Validate(errors);
        findings = errors.size();
    });
    state.counters["findings"] = double(findings);
}

void BM_ParseAndWriteNarrow(benchmark::State& state) {
    World& w = TheWorld();
    const int claims = int(state.range(0));
    std::string out;
    double firstRun = 0;
    const double perRun = MeasureParse(
        state, w, claims,
        [&out](msglib::MessageImpl& m) {
            out.clear();
            m.WriteEncodedBytes([&out](std::string_view part) { out.append(part); });
        },
        &firstRun, true);
    if (out != w.NarrowWritten(claims)) {
        std::fprintf(stderr, "message_parse_bench: the bytes did not come back unchanged\n");
        std::abort();
    }
    CountWriteRun(state, g_narrowWrites, claims, perRun, firstRun, w.Narrow(claims)->size());
}

void BM_ParseAndValidateNarrow(benchmark::State& state) {
    World& w = TheWorld();
    const int claims = int(state.range(0));
    size_t findings = 0;
    MeasureParse(
        state, w, claims,
        [&findings](msglib::MessageImpl& m) {
            std::list<msglib::ValidationError> errors;
            m.Validate(errors);
            findings = errors.size();
        },
        nullptr, true);
    state.counters["findings"] = double(findings);
}

// Every element under `e`: every field and component of a segment, every
// existing item of the rest.
size_t Walk(msglib::MessageElement* e, int depth) {
    if (depth > 64) return 0;
    size_t visited = 1;
    benchmark::DoNotOptimize(e->GetPath());
    const int32_t type = e->GetNodeType();
    if (type == msglib::v3Primitive) {
        benchmark::DoNotOptimize(e->GetValue());
        return visited;
    }
    const bool fields = type == msglib::v3Composite;
    if (fields) {
        for (int32_t i = 0; i < e->GetElementCount(); ++i)
            visited += Walk(e->GetElementAt(i), depth + 1);
        return visited;
    }
    const bool occurrences = type == msglib::v3Repeating || type == msglib::v3MessageSet;
    const msglib::ElementCollection children = e->GetElementCollection(occurrences ? "[*]" : "*");
    for (int32_t i = 0; i < children.GetElementCount(); ++i)
        visited += Walk(children.GetElementAt(i), depth + 1);
    return visited;
}

void BM_WalkOneClaim(benchmark::State& state) {
    World& w = TheWorld();
    const std::u16string& text = w.Text(1);
    Clock::duration walking{};
    Clock::duration parsing{};
    Clock::duration walkingBuilt{};
    size_t visited = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::unique_ptr<msglib::MessageImpl> m = w.factory.Parse(text.c_str(), nullptr);
        const auto parsed = Clock::now();
        if (!m) std::abort();
        visited = Walk(m.get(), 0);
        walking += Clock::now() - parsed;
        parsing += parsed - start;
        // The same walk over a tree whose elements were all made while it
        // was read, untimed but for the walk.
        state.PauseTiming();
        msglib::SetFullBuildForTesting(true);
        std::unique_ptr<msglib::MessageImpl> built = w.factory.Parse(text.c_str(), nullptr);
        msglib::SetFullBuildForTesting(false);
        if (!built) std::abort();
        state.ResumeTiming();
        const auto builtStart = Clock::now();
        if (Walk(built.get(), 0) != visited) std::abort();
        walkingBuilt += Clock::now() - builtStart;
    }
    const double n = double(state.iterations());
    const double walk = std::chrono::duration<double>(walking).count() / n;
    const double parse = std::chrono::duration<double>(parsing).count() / n;
    const double walkBuilt = std::chrono::duration<double>(walkingBuilt).count() / n;
    state.counters["walk_us"] = walk * 1e6;
    state.counters["walk_to_parse"] = parse > 0 ? walk / parse : 0;
    state.counters["walk_to_built_walk"] = walkBuilt > 0 ? walk / walkBuilt : 0;
    state.counters["elements"] = double(visited);
}

// ---- one tag, 200 segment definitions

constexpr int kSharedDefinitions = 200;

struct SharedTagWorld {
    SharedTagWorld() {
        namespace dw = testsupport::defwriter;
        dw::MessageSet set = testsupport::msglib::X12Set();
        set.segments.push_back(dw::SegmentOf(1, "H", {dw::TextField("H1")}, "H"));
        std::vector<dw::Item> choices;
        for (int i = 0; i < kSharedDefinitions; ++i) {
            const std::string n = std::to_string(i);
            dw::Segment d = dw::SegmentOf(uint32_t(i + 2), "D" + n,
                                          {dw::TextField("K", true), dw::TextField("A"),
                                           dw::TextField("B"), dw::TextField("C")},
                                          "S");
            d.matches.push_back(dw::Match{"K", u"V" + std::u16string(n.begin(), n.end())});
            set.segments.push_back(std::move(d));
            choices.push_back(dw::SegmentItem("D" + n, i + 2));
        }
        set.messages.push_back(
            dw::MessageOf("M", {dw::SegmentItem("H", 1, true),
                                dw::ChoiceItem("L", std::move(choices), false, 0)}));
        dw::Definition d;
        d.sets.push_back(std::move(set));
        const std::vector<uint8_t> bytes = dw::WriteDefinition(d, 857);
        dir.Put("shared.pcf", std::string(bytes.begin(), bytes.end()));
        factory.LoadDefinition(dir / "shared.pcf");

        // Definitions picked evenly at random, the same one sometimes twice
        // in a row.
        text = u"H*1~";
        uint32_t seed = 12345;
        while (text.size() < 200u * 1024u) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t pick = (seed >> 8) % kSharedDefinitions;
            const std::string n = std::to_string(pick);
            text += u"S*V" + std::u16string(n.begin(), n.end()) + u"*FIRST*SECOND*THIRD~";
        }
    }
    testsupport::common::TempDir dir{"sharedtag"};
    msglib::MessageFactory factory;
    std::u16string text;
};

void BM_SharedTag200(benchmark::State& state) {
    static SharedTagWorld w;
    for (auto _ : state) {
        msglib::ParseFailure why = msglib::ParseFailure::kNone;
        std::unique_ptr<msglib::MessageImpl> m = w.factory.Parse(w.text.c_str(), nullptr, &why);
        if (!m) {
            std::fprintf(stderr,
                         "message_parse_bench: the shared-tag text was not recognised: %s\n",
                         msglib::ParseFailureText(why));

            std::abort();
        }
        const std::u16string out = m->GetEncodedValue();
        if (out != w.text) {
            std::fprintf(stderr, "message_parse_bench: the shared-tag text came back changed\n");

            std::abort();
        }
    }
    state.counters["input_KB"] = double(w.text.size()) / 1024.0;
}

// ---- msgtool over large files

// A process's peak resident memory counts the pages of the process it was
// forked from (the child holds them until it runs its program), so msgtool
// is not started from this process, which holds the generated texts and
// whatever heap the parse benchmarks left, but from a launcher forked before
// main, while this process is still small. The launcher reads a file name
// per request and answers with msgtool's exit status and peak memory.
struct MsgtoolLauncher {
    int request = -1; // file names, each ended by a NUL
    int answer = -1;  // per request: exit status, peak kilobytes
};

MsgtoolLauncher StartLauncher() {
    int toLauncher[2];
    int fromLauncher[2];
    if (pipe(toLauncher) != 0 || pipe(fromLauncher) != 0) return {};
    const pid_t launcher = fork();
    if (launcher < 0) return {};
    if (launcher > 0) {
        close(toLauncher[0]);
        close(fromLauncher[1]);
        return {toLauncher[1], fromLauncher[0]};
    }
    close(toLauncher[1]);
    close(fromLauncher[0]);
    std::string file;
    char c = 0;
    while (read(toLauncher[0], &c, 1) == 1) {
        if (c != '\0') {
            file += c;
            continue;
        }
        long reply[2] = {-1, 0};
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            execl(MSGTOOL, MSGTOOL, "write", X12_837_DEFINITION, file.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (child > 0 && wait4(child, &status, 0, &usage) == child) {
            reply[0] = status;
            reply[1] = usage.ru_maxrss;
        }
        if (write(fromLauncher[1], reply, sizeof reply) != sizeof reply) break;
        file.clear();
    }
    _exit(0);
}

const MsgtoolLauncher kLauncher = StartLauncher();

// `msgtool write` over `file` as its own process, its output dropped: adds
// its wall time to `seconds` and keeps its peak resident memory in
// `peakKilobytes`.
void RunMsgtoolWrite(const std::string& file, double& seconds, long& peakKilobytes) {
    const auto start = Clock::now();
    long reply[2] = {-1, 0};
    const std::string request = file + '\0';
    const bool asked =
        kLauncher.request >= 0 &&
        write(kLauncher.request, request.data(), request.size()) == ssize_t(request.size()) &&
        read(kLauncher.answer, reply, sizeof reply) == ssize_t(sizeof reply);
    const int status = int(reply[0]);
    if (!asked || status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        std::fprintf(stderr, "message_parse_bench: msgtool write failed (status %d)\n", status);
        std::abort();
    }
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    peakKilobytes = std::max(peakKilobytes, reply[1]);
}

void MsgtoolCounters(benchmark::State& state, double seconds, long peakKilobytes, double bytes,
                     double floor) {
    const double perRun = seconds / double(state.iterations());
    state.counters["input_MB"] = bytes / 1e6;
    state.counters["ratio_to_floor"] = floor > 0 ? perRun / floor : 0;
    state.counters["peak_rss_per_input_byte"] = double(peakKilobytes) * 1024.0 / bytes;
    state.counters["peak_rss_MB"] = double(peakKilobytes) / 1024.0;
}

void BM_MsgtoolWrite37MB(benchmark::State& state) {
    testsupport::common::TempDir dir{"msgtool37"};
    const std::u16string& sample = TheWorld().Text(1000);
    const int claims = int(37e6 / (double(sample.size()) / 1000.0));
    const std::u16string wide = testsupport::msglib::Institutional837Interchange(claims);
    const std::string bytes(wide.begin(), wide.end()); // the writer's text is ASCII
    dir.Put("big.837", bytes);
    const double floor = std::chrono::duration<double>(Split(wide)).count();
    double seconds = 0;
    long peakKilobytes = 0;
    for (auto _ : state)
        RunMsgtoolWrite(dir / "big.837", seconds, peakKilobytes);
    MsgtoolCounters(state, seconds, peakKilobytes, double(bytes.size()), floor);
}

// A file of MESSAGE_PARSE_BENCH_MANY_MB megabytes (written below TMPDIR and
// removed afterwards) of 1,000-claim interchanges one after the other, each
// ending in a line end. The floor is the splitter's time over one
// interchange times their number; the peak memory should follow one
// interchange, not the file.
void BM_MsgtoolWriteManyInterchanges(benchmark::State& state) {
    const double megabytes = std::strtod(std::getenv("MESSAGE_PARSE_BENCH_MANY_MB"), nullptr);
    testsupport::common::TempDir dir{"msgtool-many"};
    const std::u16string& wide = TheWorld().Text(1000);
    const std::string one = std::string(wide.begin(), wide.end()) + "\n";
    const long count = std::max(1L, long(megabytes * 1e6 / double(one.size())));
    const std::string file = dir / "many.837";
    FILE* out = std::fopen(file.c_str(), "wb");
    for (long i = 0; out && i < count; ++i)
        if (std::fwrite(one.data(), 1, one.size(), out) != one.size()) break;
    if (!out || std::fclose(out) != 0) {
        std::fprintf(stderr, "message_parse_bench: cannot write %s\n", file.c_str());
        std::abort();
    }
    const double floor = std::chrono::duration<double>(Split(wide)).count() * double(count);
    double seconds = 0;
    long peakKilobytes = 0;
    for (auto _ : state)
        RunMsgtoolWrite(file, seconds, peakKilobytes);
    MsgtoolCounters(state, seconds, peakKilobytes, double(one.size()) * double(count), floor);
    state.counters["interchanges"] = double(count);
}

// Only when asked for: the file is large and the run long.
const bool kManyInterchanges = [] {
    const char* megabytes = std::getenv("MESSAGE_PARSE_BENCH_MANY_MB");
    if (megabytes && std::strtod(megabytes, nullptr) > 0)
        benchmark::RegisterBenchmark("BM_MsgtoolWriteManyInterchanges",
                                     BM_MsgtoolWriteManyInterchanges)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    return true;
}();

} // namespace

BENCHMARK(BM_SplitFloor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndWrite)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndValidate)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndWriteNarrow)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndValidateNarrow)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkOneClaim)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SharedTag200)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MsgtoolWrite37MB)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
