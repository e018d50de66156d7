// Writes the hostile_* seeds of the definition fuzz target: whole definition
// files (the leading 0xC0 selects whole-file loading) in the shapes that
// exhaust a careless loader, at sizes a fuzzer can mutate. Random mutation
// does not find these shapes by itself.
//
//   definition_records_seeds fuzz/corpus/definition_records_fuzz
#include "testsupport/common/files.h"
#include "testsupport/defwriter/Definition.h"
#include "testsupport/defwriter/HostileDefinitions.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace testsupport::defwriter;
using namespace testsupport::defwriter::hostile;

// The file behind the byte that selects whole-file loading.
void Write(const std::string& dir, const std::string& name, const std::vector<uint8_t>& file) {
    std::string input(1, char(0xC0));
    input.append(file.begin(), file.end());
    testsupport::common::WriteWholeFile(dir + "/" + name, input);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: definition_records_seeds <directory>\n");
        return 2;
    }
    const std::string dir = argv[1];
    struct Seed {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    // Small enough to keep inputs near libFuzzer's default length.
    std::vector<Seed> seeds = {
        {"shared_composites_12", WriteDefinition(SharedCompositeChain(12), 857)},
        {"shared_composites_30", WriteDefinition(SharedCompositeChain(30), 857)},
        {"composite_chain_20_path_100", WriteDefinition(DeepCompositeChain(20, 100), 857)},
        {"composite_chain_66_path_70", WriteDefinition(DeepCompositeChain(66, 70), 857)},
        {"embedded_set_chain_8", WriteDefinition(EmbeddedSetChain(8), 857)},
        {"embedded_set_chain_66", WriteDefinition(EmbeddedSetChain(66), 857)},
        {"optional_items_3x12", WriteDefinition(OptionalItemMessages(3, 12), 850)},
        {"optional_items_3x40", WriteDefinition(OptionalItemMessages(3, 40), 850)},
        {"empty_sets_100_v0", ManyEmptySets(100, 0)},
        {"empty_sets_60_v857", ManyEmptySets(60, 857)},
        {"stored_automaton", WriteDefinition(StoredAutomatonWith(StoredFault::kNone), 857)},
        {"stored_automaton_group_node",
         WriteDefinition(StoredAutomatonWith(StoredFault::kNodeOnGroup), 857)},
        {"stored_automaton_bad_path",
         WriteDefinition(StoredAutomatonWith(StoredFault::kPathToNoItem), 857)},
        {"stored_automaton_negative_count",
         WriteDefinition(StoredAutomatonWith(StoredFault::kNegativeCount), 857)},
    };
    if (!std::filesystem::is_directory(dir)) {
        std::fprintf(stderr, "definition_records_seeds: no folder %s\n", dir.c_str());
        return 1;
    }
    for (const Seed& s : seeds)
        Write(dir, "hostile_" + s.name, s.bytes);
    return 0;
}
