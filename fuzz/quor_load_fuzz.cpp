// Loads arbitrary bytes as a compiled mapping file: the load must succeed or
// fail cleanly (false, or a QuorException for a bad path kind or choose
// labels of different types), never crash, overrun or exhaust the stack. A
// program that loads is also printed, written back and has its global
// initialisers evaluated.
#include "mapper/runtime/quor.h"
#include "mapper/values/quor_exception.h"

#include "testsupport/common/temp_dir.h"

#include <cstdint>
#include <string>
#include <string_view>

using namespace mapper::runtime;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A private folder, removed at exit, so corpus replays leave nothing behind.
    static const testsupport::common::TempDir scratch("quor-load-fuzz");
    static const std::string path = scratch / "program.qf";
    static const std::string copy = scratch / "copy.qf";
    testsupport::common::WriteWholeFile(
        path, std::string_view(reinterpret_cast<const char*>(data), size));
    Quor program;
    try {
        if (!program.load(std::u16string(path.begin(), path.end()))) return 0;
    } catch (const mapper::values::QuorException&) {
        return 0;
    }
    (void)program.print();
    {
        mapper::values::QuorOutputFile out(std::u16string(copy.begin(), copy.end()));
        (void)program.write(out);
    }
    int32_t word;
    for (const auto& [name, entry] : program.getSections())
        (void)program.findSection(name, word);
    if (QuorGlobalsCollection* globals = program.getGlobals()) {
        for (size_t i = 0; i < globals->size(); ++i) {
            try {
                (void)globals->getAt(i)->getStartValue();
            } catch (const mapper::values::QuorException&) {
            } catch (const QuorArithmeticError&) {
            }
        }
    }
    std::u16string pairs;
    program.describePairs(pairs);
    return 0;
}
