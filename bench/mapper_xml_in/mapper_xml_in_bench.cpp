// XML-to-message mappings of documents with 10^2, 10^4 and 10^5 repeated
// elements: the engine object reads the XML file, the program copies each
// element's text into a line of an invoice in an index loop (the loop's
// condition counts the elements afresh at every step, as mapping programs
// write it) and the message is written to a file. Two input descriptions:
// one whose root finds its children by name, one whose root matches its
// content in order.
//
// Beside them, in the same run, libxml2's own parse of the same documents
// (xmlReadMemory, then freed): the floor under any reading of the input.
//
// Reported: the time per element of each size; after the runs, the time per
// element at 10^5 over that at 10^2 (linear work gives about 1) and each
// mapping's time per element over libxml2's at the same size.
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

// The input: doc, a head, then any number of item (optional and repeating).
// With `matched` the root matches its content in order; without, children
// are found by name.
std::string InputDescription(bool matched) {
    return std::string("(xmlpcf (version 1 4) (documents \"doc\")"
                       " (target 1 \"doc\" (kind 0) (type 0)") +
           (matched ? " (flags parseContent)" : "") +
           " (child 2 \"head\") (child 0xC0000003 \"item\"))"
           " (target 2 \"head\" (kind 0) (type 0))"
           " (target 3 \"item\" (kind 0) (type 0)))";
}

// HDR.H01 from head; then, for i from 0 while i is below the number of items,
// Lines[i].LIN.L01 from item[i]'s text.
std::string Program(bool matched) {
    const std::string source = "(var (m \"source\" 0 2))", target = "(var (m \"target\" 1 2))";
    const std::string i = "(var (m \"i\" 2 1))";
    const std::string items = Dot("item", 3, source);
    const std::string line = Dot("LIN", 2, "(index 2 " + Dot("Lines", 3, target) + " " + i + ")");
    const std::string body = "(assign " + Dot("H01", 1, Dot("HDR", 2, target)) + " " +
                             Dot("#PCDATA", 1, Dot("head", 2, source)) + ")" +
                             "(local \"int\" 0 (m \"i\" 2 1) (int 0))" + "(while (lt " + i +
                             " (sizeof " + items + "))" + " (block (assign " + Dot("L01", 1, line) +
                             " " + Dot("#PCDATA", 1, "(index 2 " + items + " " + i + ")") +
                             ") (assign " + i + " (add " + i + " (int 1)))))";
    return "(quorfile (version 1 6) (kinds 1 0) (pairs (pair \"doc\" \"INVOICE\"))"
           " (doctype -1 \"\" \"\")"
           " (section \"InputPCF\" " +
           InputDescription(matched) +
           ") (section \"OutputPCF\" (file \"mapper.pcf\"))"
           " (declarations (entry \"maindoc\" (procedure \"maindoc\" 1 (texts)"
           " (params (m \"source\" 0 2) (m \"target\" 1 2)) " +
           body + "))))";
}

struct Input {
    std::string path;
    std::string xml;      // the file's bytes
    std::string expected; // the message the mapping writes, without its byte-order mark
};

struct World {
    testsupport::common::TempDir dir{"mapxmlinbench"};
    std::map<int64_t, Input> inputs;
    std::u16string maps[2];

    World() {
        testsupport::quor::KeepFreedMemory();
        const std::vector<uint8_t> definition = testsupport::defwriter::WriteDefinition(
            testsupport::msglib::MapperDefinition(), testsupport::msglib::kTestDefinitionVersion);
        dir.Put("mapper.pcf", std::string(definition.begin(), definition.end()));
        for (bool matched : {false, true}) {
            const std::string name = matched ? "matched.qf" : "byname.qf";
            dir.Put(name, testsupport::quor::Assemble(Program(matched), dir.path()));
            maps[matched] = platform::text::Utf8ToUtf16(dir / name);
        }
        for (int64_t n : kSizes) {
            Input in;
            in.xml = "<?xml version=\"1.0\"?>\n<doc>\n  <head>H</head>";
            in.expected = "HDR*H********~";
            for (int64_t k = 0; k < n; ++k) {
                const std::string value = "value " + std::to_string(k);
                in.xml += "\n  <item>" + value + "</item>";
                in.expected += "LIN*" + value + "~";
            }
            in.xml += "\n</doc>\n";
            in.path = dir / ("in" + std::to_string(n) + ".xml");
            dir.Put("in" + std::to_string(n) + ".xml", in.xml);
            inputs[n] = std::move(in);
        }
    }
};

World& TheWorld() {
    static World world;
    return world;
}

void BM_LibxmlParse(benchmark::State& state) {
    const Input& in = TheWorld().inputs.at(state.range(0));
    for (auto _ : state) {
        xmlDocPtr doc =
            xmlReadMemory(in.xml.data(), int(in.xml.size()), "in.xml", nullptr, XML_PARSE_NONET);
        if (!doc) std::abort();
        xmlFreeDoc(doc);
    }
    testsupport::quor::PerItemCounters(state, state.range(0), "per_element");
}

void BM_MapXmlToMessage(benchmark::State& state) {
    World& w = TheWorld();
    const Input& in = w.inputs.at(state.range(0));
    const bool matched = state.range(1) != 0;
    mapper::engine::CMapper engine;
    if (!engine.LoadDefinition(w.maps[matched])) std::abort();
    testsupport::quor::TimeMapFiles(state, engine, in.path, w.dir / "out.txt",
                                    "\xef\xbb\xbf" + in.expected);
    testsupport::quor::PerItemCounters(state, state.range(0), "per_element");
}

BENCHMARK(BM_LibxmlParse)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_MapXmlToMessage)
    ->ArgNames({"elements", "matched"})
    ->ArgsProduct({{100, 10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    testsupport::common::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* matched : {"0", "1"}) {
        const std::string what = std::string("mapper_xml_in (") +
                                 (*matched == '1' ? "content matched" : "by name") + ")";
        auto map = [&](int64_t n) {
            return "BM_MapXmlToMessage/elements:" + std::to_string(n) + "/matched:" + matched +
                   "/real_time";
        };
        reporter.PrintPerItemRatio(what.c_str(), "per element at 100000 / at 100", map(100000),
                                   100000, map(100), 100);
        for (int64_t n : kSizes) {
            const std::string label =
                "per element / libxml2 parse per element at " + std::to_string(n);
            reporter.PrintPerItemRatio(what.c_str(), label.c_str(), map(n), double(n),
                                       "BM_LibxmlParse/" + std::to_string(n) + "/real_time",
                                       double(n));
        }
    }
    benchmark::Shutdown();
    return 0;
}
