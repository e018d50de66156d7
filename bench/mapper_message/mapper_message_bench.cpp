// A whole mapping of an 837 interchange file of about 10 MB: the engine
// object reads the file, parses it with the institutional test definition,
// runs a program that copies the interchange into a new message of the same
// definition (the source's text set into the target) and writes the target
// to a file. Beside it, in the same run, the message library's own work on
// the same file: read, parse, write the text back and store it.
//
// Reported: "MB_per_s" of each (input bytes per second) and the ratio of
// the mapping's time to the library's.
#include "mapper/engine/cmapper.h"
#include "msglib/tree/MessageFactory.h"
#include "msglib/tree/MessageImpl.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "testsupport/common/ratio_reporter.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/msglib/Interchange837.h"
#include "testsupport/msglib/TestDefinitionFiles.h"
#include "testsupport/quor/assembler.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kTargetBytes = 10 * 1000 * 1000;

struct World {
    testsupport::common::TempDir dir{"mapmsgbench"};
    msglib::MessageFactory factory;
    std::string input;
    std::string mapFile;

    World() {
        const std::vector<uint8_t> bytes = testsupport::defwriter::WriteDefinition(
            testsupport::msglib::Claim837Definition(
                testsupport::msglib::Guide837::Institutional5010),
            testsupport::msglib::kTestDefinitionVersion);
        dir.Put("837i.pcf", std::string(bytes.begin(), bytes.end()));
        factory.LoadDefinition(dir / "837i.pcf");
        // About 430 bytes a claim.
        int claims = 1000;
        std::u16string text = testsupport::msglib::Institutional837Interchange(claims);
        claims = int(double(claims) * double(kTargetBytes) / double(text.size())) + 1;
        text = testsupport::msglib::Institutional837Interchange(claims);
        input = platform::text::Utf16ToUtf8(text);
        dir.Put("in.837", input);
        std::unique_ptr<msglib::MessageImpl> m = factory.Parse(text.c_str());
        if (!m) {
            std::fprintf(stderr, "mapper_message_bench: the interchange was not recognised\n");
            std::abort();
        }
        const std::string name = m->GetName();
        const std::string program =
            "(quorfile (version 1 6) (kinds 0 0) (pairs (pair \"" + name + "\" \"" + name +
            "\")) (doctype -1 \"\" \"\")"
            " (section \"InputPCF\" (file \"837i.pcf\")) (section \"OutputPCF\" (file "
            "\"837i.pcf\"))"
            " (declarations (entry \"main" +
            name + "\" (procedure \"main" + name +
            "\" 4 (texts) (params (m \"source\" 0 2) (m \"target\" 1 2))"
            " (setencoded (var (m \"target\" 1 2)) (encoded (var (m \"source\" 0 2))))))))";
        dir.Put("map.qf", testsupport::quor::Assemble(program, dir.path()));
        mapFile = dir / "map.qf";
    }
};

World& TheWorld() {
    static World world;
    return world;
}

void Throughput(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["MB_per_s"] = benchmark::Counter(
        double(bytes) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_LibraryParseAndWrite(benchmark::State& state) {
    World& w = TheWorld();
    const std::string in = w.dir / "in.837", out = w.dir / "lib.out";
    for (auto _ : state) {
        std::string bytes;
        if (!platform::fs::ReadFile(in, bytes)) std::abort();
        std::unique_ptr<msglib::MessageImpl> m =
            w.factory.Parse(platform::text::Utf8ToUtf16(bytes), 0);
        if (!m) std::abort();
        if (!platform::fs::WriteFileAtomically(out,
                                               platform::text::Utf16ToUtf8(m->GetEncodedValue())))
            std::abort();
    }
    Throughput(state, w.input.size());
}

void BM_MapperMapFiles(benchmark::State& state) {
    World& w = TheWorld();
    mapper::engine::CMapper engine;
    engine.SetStopOnError(false);
    if (!engine.LoadDefinition(platform::text::Utf8ToUtf16(w.mapFile))) std::abort();
    const std::u16string in = platform::text::Utf8ToUtf16(w.dir / "in.837");
    const std::u16string out = platform::text::Utf8ToUtf16(w.dir / "map.out");
    for (auto _ : state) {
        if (!engine.MapFiles(in, out)) {
            for (int i = 0; i < engine.GetErrors().Count(); ++i)
                std::fprintf(
                    stderr, "%d %s\n", engine.GetErrors().Item(i)->getErrorNumber(),
                    platform::text::Utf16ToUtf8(engine.GetErrors().Item(i)->getDescription())
                        .c_str());
            std::abort();
        }
    }
    Throughput(state, w.input.size());
    std::string mapped;
    platform::fs::ReadFile(w.dir / "map.out", mapped);
    if (mapped != w.input) state.SkipWithError("the mapped file differs from the input");
}

BENCHMARK(BM_LibraryParseAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MapperMapFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    testsupport::common::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("mapper_message", "mapping time / library parse and write",
                        "BM_MapperMapFiles/real_time", "BM_LibraryParseAndWrite/real_time");
    benchmark::Shutdown();
    return 0;
}
