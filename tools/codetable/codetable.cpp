// codetable: looks codes up in a directory's medical code tables (building
// or reading their caches as a run does) and lists a cache's contents.
//
//   codetable lookup DIR TABLE CODE [PROCEDURE]
//       found XXXXXXXX (the restriction word in hex), not found, or
//       not found, expected length N
//   codetable dump FILE TABLE
//       the cache's entry count, entries and first-character index
//
// TABLE is cpt4, cpt4m, icd9, icd9_ibc, icd9proc or mod (DIR is then the
// program directory that holds mod00.dat). A defect of a table is printed on
// standard error and the tool exits with status 1.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "claims/codes/code_tables.h"
#include "claims/codes/fatal_report.h"

namespace {

using namespace corvix;

int Usage() {
    std::fputs("usage: codetable lookup DIR TABLE CODE [PROCEDURE]\n"
               "       codetable dump FILE TABLE\n"
               "TABLE: cpt4, cpt4m, icd9, icd9_ibc, icd9proc, mod\n",
               stderr);
    return 2;
}

int Lookup(const std::string& dir, CodeTableId id, const std::string& code,
           const std::string& procedure) {
    uint32_t word = 0;
    int expected = 0;
    int result = 1;
    switch (id) {
    case kTableCpt4:
        result = LookupCpt4Code(code, word, dir, true);
        break;
    case kTableCpt4Medicaid:
        result = LookupCpt4MedicaidCode(code, word, dir);
        break;
    case kTableIcd9:
        result = LookupIcd9Code(code, word, expected, dir);
        break;
    case kTableIcd9Ibc:
        result = LookupIcd9IbcCode(code, word, expected, dir);
        break;
    case kTableIcd9Proc:
        result = LookupIcd9ProcCode(code, word, expected, dir);
        break;
    default:
        result = LookupModifierCode(code, word, procedure, 0, dir);
        break;
    }
    if (result == 0)
        std::printf("found %08X\n", static_cast<unsigned>(word));
    else if (expected > 0)
        std::printf("not found, expected length %d\n", expected);
    else
        std::printf("not found\n");
    return 0;
}

int Dump(const std::string& file, CodeTableId id) {
    const CodeTableData data = ReadCodeTableCache(id, file);
    std::printf("count %zu\n", data.entries.size());
    for (size_t i = 0; i < data.entries.size(); ++i)
        std::printf("%zu %s %08X\n", i, DescribeCodeEntry(id, data.entries[i]).c_str(),
                    static_cast<unsigned>(data.entries[i].restriction));
    std::printf("index %zu\n", data.index.size());
    for (const CodeIndexEntry& ix : data.index)
        std::printf("%s %d\n", EscapeTableText(std::string_view(&ix.character, 1)).c_str(),
                    static_cast<int>(ix.start));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    SetFatalErrorHook([](const FatalReport& report) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", report.message.c_str());
        std::exit(1);
    });
    const std::string_view command = argc > 1 ? argv[1] : "";
    CodeTableId id{};
    if (command == "lookup" && (argc == 5 || argc == 6)) {
        if (!FindCodeTableByToolName(argv[3], id)) return Usage();
        return Lookup(argv[2], id, argv[4], argc == 6 ? argv[5] : "");
    }
    if (command == "dump" && argc == 4) {
        if (!FindCodeTableByToolName(argv[3], id)) return Usage();
        return Dump(argv[2], id);
    }
    return Usage();
}
