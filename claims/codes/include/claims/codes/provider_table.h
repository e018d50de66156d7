// The provider-id translation table of the UB-92 run: corvix_doctor.dat in
// the program directory maps a payer's long attending-physician id (5 to 8
// characters) to the 4-character doctor number that carrier's claims carry.
// Like the medical code tables it is kept beside its text as a binary cache,
// corvix_doctor.bdf, which is read instead while it is newer than the text;
// it is loaded at its first use and released with the code tables after
// every input file (FreeCodeTables).
//
// A defective table is fatal, reported through the code-table catalogue
// without a table name, so no claim goes out with a half-read table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvix {

// One entry as the cache stores it: bytes 0-7 the key and 9-12 the value,
// both NUL-padded and not NUL-terminated; byte 8 is always 0.
inline constexpr size_t kProviderEntrySize = 13;
inline constexpr size_t kProviderKeyWidth = 8;
inline constexpr size_t kProviderValueOffset = 9;
inline constexpr size_t kProviderValueWidth = 4;

struct ProviderEntry {
    std::array<char, kProviderEntrySize> bytes{};

    std::string_view Key() const;
    std::string_view Value() const;
};
// The first entry of each first character, in file order.
struct ProviderIndexEntry {
    char character = 0;
    int32_t start = 0;
};
struct ProviderTableData {
    std::vector<ProviderEntry> entries;
    std::vector<ProviderIndexEntry> index;
};

inline constexpr std::string_view kProviderTextName = "corvix_doctor.dat";
inline constexpr std::string_view kProviderCacheName = "corvix_doctor.bdf";

// The paths in the program directory (a regression run reads the same names).
std::string ProviderTableTextPath(std::string_view programDirectory);
std::string ProviderTableCachePath(std::string_view programDirectory);

// Parses the text and writes a fresh cache; every defect is fatal.
ProviderTableData BuildProviderTable(std::string_view textPath, std::string_view cachePath);
// Reads a cache; one that cannot be opened (206) or whose counts do not
// match its size (208) is fatal.
ProviderTableData ReadProviderTableCache(std::string_view cachePath);
// The cache bytes: entry count, entries, index count, index records (the
// character, three zero bytes, the first entry), all little-endian.
std::string EncodeProviderTableCache(const ProviderTableData& data);

// Looks the id (5 to 8 characters) up; on a match the id becomes the entry's
// 4-character value and the result is 1, else the id is unchanged and the
// result is 0. The table is loaded from the directory when it is not loaded.
int LookupDoctorId(std::string& id, std::string_view programDirectory);

// Releases the table; the next lookup loads it again.
void FreeProviderTable();
// The table as loaded, or nullptr when it is not loaded.
const ProviderTableData* LoadedProviderTable();

} // namespace corvix
