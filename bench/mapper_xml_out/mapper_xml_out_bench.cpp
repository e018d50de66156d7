// Message-to-XML mappings of 10^2, 10^4 and 10^5 output items: the engine
// object reads an invoice file with that many lines, the program fills an
// XML order's head and then one item per line in an index loop (its text
// from the line, an attribute from the index; the loop's condition counts
// the lines afresh at every step, as mapping programs write it) and the
// document is saved to a file.
//
// Beside it, in the same run, libxml2's serialisation of the same result:
// the mapped document is parsed once outside the timing, then dumped to
// memory and freed (xmlDocDumpMemory) at every iteration.
//
// Reported: the time per item of each size; after the runs, the time per
// item at 10^5 over that at 10^2 (linear work gives about 1) and the
// mapping's time per item over libxml2's at each size.
#include "mapper/engine/cmapper.h"
#include "platform/text/text.h"
#include "testsupport/common/ratio_reporter.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/defwriter/Definition.h"
#include "testsupport/msglib/MapperDefinition.h"
#include "testsupport/msglib/TestDefinitionFiles.h"
#include "testsupport/quor/assembler.h"
#include "testsupport/quor/mapping_bench.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using testsupport::quor::Dot;

constexpr int64_t kSizes[] = {100, 10000, 100000};

// The output: order with head and one or more item (an attribute n).
const char* const kOutputDescription = R"((xmlpcf (version 1 4) (documents "order")
  (target 1 "order" (kind 0) (type 0) (child 2 "head") (child 0x80000003 "item"))
  (target 2 "head" (kind 0) (type 0))
  (target 3 "item" (kind 0) (type 0) (attr "n" 0))))";

// head from HDR.H01; then, for i from 0 while i is below the number of lines,
// item[i]'s text from Lines[i].LIN.L01 and its n from i.
std::string Program() {
    const std::string source = "(var (m \"source\" 0 2))", target = "(var (m \"target\" 1 2))";
    const std::string i = "(var (m \"i\" 2 1))";
    const std::string lines = Dot("Lines", 3, source);
    const std::string item = "(index 2 " + Dot("item", 3, target) + " " + i + ")";
    const std::string body =
        "(assign " + Dot("#PCDATA", 1, Dot("head", 2, target)) + " " +
        Dot("H01", 1, Dot("HDR", 2, source)) + ")" + "(local \"int\" 0 (m \"i\" 2 1) (int 0))" +
        "(while (lt " + i + " (sizeof " + lines + ")) (block (assign " + Dot("#PCDATA", 1, item) +
        " " + Dot("L01", 1, Dot("LIN", 2, "(index 2 " + lines + " " + i + ")")) + ") (assign " +
        Dot("n", 1, item) + " " + i + ") (assign " + i + " (add " + i + " (int 1)))))";
    return std::string("(quorfile (version 1 6) (kinds 0 1) (pairs (pair \"INVOICE\" \"order\"))"
                       " (doctype -1 \"\" \"\")"
                       " (section \"InputPCF\" (file \"mapper.pcf\")) (section \"OutputPCF\" ") +
           kOutputDescription +
           ") (declarations (entry \"mainINVOICE\" (procedure \"mainINVOICE\" 1 (texts)"
           " (params (m \"source\" 0 2) (m \"target\" 1 2)) " +
           body + "))))";
}

struct Input {
    std::string path;
    std::string expected; // the document the mapping saves
};

struct World {
    testsupport::common::TempDir dir{"mapxmloutbench"};
    std::map<int64_t, Input> inputs;
    std::u16string map;

    World() {
        testsupport::quor::KeepFreedMemory();
        const std::vector<uint8_t> definition = testsupport::defwriter::WriteDefinition(
            testsupport::msglib::MapperDefinition(), testsupport::msglib::kTestDefinitionVersion);
        dir.Put("mapper.pcf", std::string(definition.begin(), definition.end()));
        dir.Put("map.qf", testsupport::quor::Assemble(Program(), dir.path()));
        map = platform::text::Utf8ToUtf16(dir / "map.qf");
        for (int64_t n : kSizes) {
            Input in;
            // Every required structure of the invoice filled.
            std::string message = "HDR*H*1*2*x:1*r*a|b*3**q~";
            in.expected = "<?xml version=\"1.0\"?>\r\n<order><head>H</head>";
            for (int64_t k = 0; k < n; ++k) {
                const std::string value = "value " + std::to_string(k);
                message += "LIN*" + value + "~";
                in.expected += "<item n=\"" + std::to_string(k) + "\">" + value + "</item>";
            }
            in.expected += "</order>\r\n";
            const std::string name = "in" + std::to_string(n) + ".txt";
            dir.Put(name, message);
            in.path = dir / name;
            inputs[n] = std::move(in);
        }
    }
};

World& TheWorld() {
    static World world;
    return world;
}

void BM_LibxmlSerialise(benchmark::State& state) {
    const Input& in = TheWorld().inputs.at(state.range(0));
    xmlDocPtr doc = xmlReadMemory(in.expected.data(), int(in.expected.size()), "out.xml", nullptr,
                                  XML_PARSE_NONET);
    if (!doc) {
        state.SkipWithError("the mapped document does not parse");
        return;
    }
    for (auto _ : state) {
        xmlChar* text = nullptr;
        int size = 0;
        xmlDocDumpMemory(doc, &text, &size);
        if (!text || size <= 0) std::abort();
        xmlFree(text);
    }
    xmlFreeDoc(doc);
    testsupport::quor::PerItemCounters(state, state.range(0), "per_item");
}

void BM_MapMessageToXml(benchmark::State& state) {
    World& w = TheWorld();
    const Input& in = w.inputs.at(state.range(0));
    mapper::engine::CMapper engine;
    if (!engine.LoadDefinition(w.map)) std::abort();
    // A message file without a byte-order mark reads as the ANSI code page,
    // which the output would otherwise follow: UTF-8, as libxml2 writes.
    if (!engine.SetOutputEncodingScheme(mapper::engine::CS_Utf8, u"", false)) std::abort();
    testsupport::quor::TimeMapFiles(state, engine, in.path, w.dir / "out.xml", in.expected);
    testsupport::quor::PerItemCounters(state, state.range(0), "per_item");
}

BENCHMARK(BM_LibxmlSerialise)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_MapMessageToXml)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    testsupport::common::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto name = [](const char* bench, int64_t n) {
        return std::string(bench) + "/" + std::to_string(n) + "/real_time";
    };
    reporter.PrintPerItemRatio("mapper_xml_out", "per item at 100000 / at 100",
                               name("BM_MapMessageToXml", 100000), 100000,
                               name("BM_MapMessageToXml", 100), 100);
    for (int64_t n : kSizes) {
        const std::string label =
            "per item / libxml2 serialisation per item at " + std::to_string(n);
        reporter.PrintPerItemRatio("mapper_xml_out", label.c_str(), name("BM_MapMessageToXml", n),
                                   double(n), name("BM_LibxmlSerialise", n), double(n));
    }
    benchmark::Shutdown();
    return 0;
}
