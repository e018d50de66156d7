// Feeds code-table texts and caches (both arrive with upgrades) to the table
// loader, the cache reader and the lookups. The first byte picks the table
// and whether the rest is its text or its cache: 0xF0 and above the
// provider-id table (even its text, odd its cache), below that one of the
// medical code tables. A text that loads must come back unchanged from the
// cache it wrote.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "claims/codes/code_tables.h"
#include "claims/codes/fatal_report.h"
#include "claims/codes/provider_table.h"
#include "testsupport/common/files.h"
#include "testsupport/common/temp_dir.h"

namespace {

using namespace corvix;

// Thrown by the fatal hook: the program would end here.
struct FatalStop {};

// One folder serves the whole process, so files written for one input are still there for the next
// until they are overwritten or removed.
const std::string& ScratchDir() {
    static const testsupport::common::TempDir dir("corvix-codetablefuzz");
    return dir.path();
}

// Sets access and modification time to a fixed whole second, so which of two files is newer does
// not depend on how fast they were written.
void SetTime(const std::string& path, time_t seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Every lookup of the table with a few fixed codes and one from the input.
void LookupAll(CodeTableId id, const std::string& dir, std::string_view extra) {
    static const char* const kCodes[] = {"99213", "250",  "250.00", "E8497", "V10.1", "01.2",
                                         "22",    "DH",   "",       "0",     "9",     "E849",
                                         "44.1",  "XXX.", "0121",   "A0021"};
    uint32_t word = 0;
    int expected = 0;
    // The loop runs one round past the array: with its 16 codes, k = 16 takes `extra` instead, and
    // the size test keeps kCodes from being read out of bounds.
    for (size_t k = 0; k <= std::size(kCodes); ++k) {
        const std::string code(k < std::size(kCodes) ? std::string_view(kCodes[k]) : extra);
        switch (id) {
        case kTableCpt4:
            LookupCpt4Code(code, word, dir, k % 2 == 0);
            break;
        case kTableCpt4Medicaid:
            LookupCpt4MedicaidCode(code, word, dir);
            break;
        case kTableIcd9:
            LookupIcd9Code(code, word, expected, dir);
            break;
        case kTableIcd9Ibc:
            LookupIcd9IbcCode(code, word, expected, dir);
            break;
        case kTableIcd9Proc:
            LookupIcd9ProcCode(code, word, expected, dir);
            break;
        default:
            // The two remainders vary independently, so the rounds cover each pairing of procedure
            // code and flag: k = 0 is A0021 with 0, k = 1 is 99213 with 1, k = 3 is A0021 with 1.
            LookupModifierCode(code, word, k % 3 == 0 ? "A0021" : "99213", static_cast<int>(k % 2),
                               dir);
            break;
        }
    }
}

// Sizes are compared first, which lets the loops index `b` by positions of `a`. Order counts: the
// same entries in another order are a difference.
bool SameTable(const CodeTableData& a, const CodeTableData& b) {
    if (a.entries.size() != b.entries.size() || a.index.size() != b.index.size()) return false;
    for (size_t i = 0; i < a.entries.size(); ++i)
        if (a.entries[i].field != b.entries[i].field ||
            a.entries[i].restriction != b.entries[i].restriction)
            return false;
    for (size_t i = 0; i < a.index.size(); ++i)
        if (a.index[i].character != b.index[i].character || a.index[i].start != b.index[i].start)
            return false;
    return true;
}

// Every lookup of the provider-id table with a few fixed ids and one from
// the input.
void LookupProviders(const std::string& dir, std::string_view extra) {
    static const char* const kIds[] = {"12345", "1234",  "123456789",           "99999999",
                                       "ABCDE", "00000", "\xFF\xFF\xFF\xFF\xFF"};
    for (size_t k = 0; k <= std::size(kIds); ++k) {
        std::string id(k < std::size(kIds) ? std::string_view(kIds[k]) : extra);
        LookupDoctorId(id, dir);
    }
}

bool SameProviders(const ProviderTableData& a, const ProviderTableData& b) {
    if (a.entries.size() != b.entries.size() || a.index.size() != b.index.size()) return false;
    for (size_t i = 0; i < a.entries.size(); ++i)
        if (a.entries[i].bytes != b.entries[i].bytes) return false;
    for (size_t i = 0; i < a.index.size(); ++i)
        if (a.index[i].character != b.index[i].character || a.index[i].start != b.index[i].start)
            return false;
    return true;
}

// Takes the provider-id table through the same two paths as the medical tables below. As a cache,
// the input may end in a fatal stop; as a text, it must survive the trip through the cache once it
// has loaded.
void RunProviderTable(bool asCache, std::string_view input) {
    const std::string& dir = ScratchDir();
    const std::string text = ProviderTableTextPath(dir);
    const std::string cache = ProviderTableCachePath(dir);
    // Up to eight bytes from the start of the table input double as a lookup key, so a key can
    // match what the table itself holds.
    const std::string_view extra = input.substr(0, std::min<size_t>(input.size(), 8));
    FreeCodeTables();
    if (asCache) {
        // An empty text dated 1000 beside a cache dated 2000 makes the cache the newer file, so
        // the input's bytes reach the cache reader.
        testsupport::common::WriteWholeFile(text, "");
        SetTime(text, 1000);
        testsupport::common::WriteWholeFile(cache, input);
        SetTime(cache, 2000);
        try {
            LookupProviders(dir, extra);
        } catch (const FatalStop&) {
        }
    } else {
        // A cache left by an earlier input must not stand in for this text.
        std::remove(cache.c_str());
        testsupport::common::WriteWholeFile(text, input);
        bool built = true;
        try {
            std::string id = "12345";
            LookupDoctorId(id, dir);
        } catch (const FatalStop&) {
            // A text may be refused with a fatal report; there is then nothing to compare.
            built = false;
        }
        const ProviderTableData* loaded = LoadedProviderTable();
        if (built && loaded != nullptr) {
            // A copy is needed because `loaded` points at the loader's own table, which is freed
            // before the comparison.
            const ProviderTableData fromText = *loaded;
            // No try surrounds these lookups: once the table has loaded, a FatalStop from one of
            // them escapes and ends the fuzz run.
            LookupProviders(dir, extra);
            FreeCodeTables();
            // Dating the text back to 1000 leaves the cache just written clearly newer, so the
            // next lookup reads the cache rather than building from the text again.
            SetTime(text, 1000);
            try {
                LookupProviders(dir, extra);
            } catch (const FatalStop&) {
                std::abort(); // the cache just written must read back
            }
            loaded = LoadedProviderTable();
            if (loaded == nullptr || !SameProviders(fromText, *loaded)) std::abort();
        }
    }
    FreeCodeTables();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initializer installs the hook once per process. Throwing from it unwinds out of
    // the failing lookup, so one bad table ends only its own input.
    static const bool hooked = [] {
        SetFatalErrorHook([](const FatalReport&) { throw FatalStop{}; });
        return true;
    }();
    (void)hooked;
    if (size == 0) return 0;
    if (data[0] >= 0xF0) {
        RunProviderTable(data[0] % 2 == 1,
                         std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
        return 0;
    }
    const auto id = static_cast<CodeTableId>(data[0] % kCodeTableCount);
    // The remainder picks the table and the parity of the quotient picks the form: byte 0 is table
    // 0 as text, and a byte equal to kCodeTableCount is table 0 again as cache.
    const bool asCache = (data[0] / kCodeTableCount) % 2 == 1;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string& dir = ScratchDir();
    const std::string text = CodeTableTextPath(id, dir);
    const std::string cache = CodeTableCachePath(id, dir);
    const std::string_view extra = input.substr(0, std::min<size_t>(input.size(), 8));

    FreeCodeTables();
    if (asCache) {
        testsupport::common::WriteWholeFile(text, "");
        SetTime(text, 1000);
        testsupport::common::WriteWholeFile(cache, input);
        SetTime(cache, 2000);
        try {
            LookupAll(id, dir, extra);
        } catch (const FatalStop&) {
        }
    } else {
        std::remove(cache.c_str());
        testsupport::common::WriteWholeFile(text, input);
        bool built = true;
        try {
            // All lookups run inside the try here, so a fatal stop in any one of them, not just in
            // the load, skips the comparison.
            LookupAll(id, dir, extra);
        } catch (const FatalStop&) {
            built = false;
        }
        const CodeTableData* loaded = LoadedCodeTable(id);
        if (built && loaded != nullptr) {
            const CodeTableData fromText = *loaded;
            FreeCodeTables();
            SetTime(text, 1000);
            try {
                // The same codes passed without a fatal stop on the table built from text, so a
                // stop now can only come from the cache path.
                LookupAll(id, dir, extra);
            } catch (const FatalStop&) {
                std::abort(); // the cache just written must read back
            }
            loaded = LoadedCodeTable(id);
            if (loaded == nullptr || !SameTable(fromText, *loaded)) std::abort();
        }
    }
    // Frees the tables so that the next input starts with none loaded.
    FreeCodeTables();
    return 0;
}
