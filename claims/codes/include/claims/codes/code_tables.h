// The medical code tables of a UB-92 run: CPT4, CPT4 Medicaid, ICD9, ICD9
// for IBC carriers, ICD9 procedure and modifier codes. Each is shipped as a
// sorted text file (.dat) with upgrades and kept beside it as a binary cache
// (.bdf) that is read instead while it is newer than the text, so the large
// tables are parsed only when they change. Every code carries a 32-bit
// restriction word built from letters on its line; the edit engine compares
// it with the claim.
//
// A defective table is fatal: it is reported through the code-table message
// catalogue and ReportFatalError, so no claim is ever checked against a table
// that was only partly read. The run releases the tables after each input
// file (FreeCodeTables); the next lookup loads them again.
//
// The lookups return 0 when the code is found (valid) and 1 when it is not.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/textfile.h"

namespace corvix {

enum CodeTableId {
    kTableCpt4,
    kTableCpt4Medicaid,
    kTableIcd9,
    kTableIcd9Ibc,
    kTableIcd9Proc,
    kTableModifier,
    kCodeTableCount
};

// Catalogue flags: a severity bit and the bit naming the table.
inline constexpr int kCodeMsgError = 0x1;
inline constexpr int kCodeMsgWarning = 0x2;
inline constexpr int kCodeMsgInformation = 0x4;
inline constexpr int kCodeMsgIcd9 = 0x8;
inline constexpr int kCodeMsgCpt4 = 0x10;
inline constexpr int kCodeMsgCpt4Medicaid = 0x20;
inline constexpr int kCodeMsgModifier = 0x80;
inline constexpr int kCodeMsgIcd9Proc = 0x100;

// Catalogue message codes.
enum CodeTableMessage {
    kMsgCantOpenText = 200,
    kMsgTextMissing = 201,
    kMsgDuplicateCode = 202,
    kMsgNotSorted = 203,
    kMsgNoIndexMemory = 204,
    kMsgNoCodeMemory = 205,
    kMsgCantOpenCache = 206,
    kMsgCantCreateCache = 207,
    kMsgCantReadCache = 208,
    kMsgBadRestriction = 209,
    kMsgCodeTooLong = 210,
    kMsgCodeNotNumeric = 211,
    kMsgNoDecimalPoint = 212,
    kMsgTooManyDecimals = 213,
    kMsgBaseTooLong = 214,
    kMsgInconsistentRestrictions = 215,
};

// The word of a CPT4, CPT4 Medicaid or modifier line before its letters: bits
// 16 to 26, every carrier category allowed.
inline constexpr uint32_t kAllCategoriesWord = 0x07FF0000;

// How a table is named, stored and flagged.
struct CodeTableSpec {
    std::string_view tableName; // "CPT4", as the catalogue names it
    std::string_view toolName;  // "cpt4", as the codetable tool names it
    std::string_view textName;
    std::string_view cacheName;
    std::string_view regressionTextName;
    std::string_view regressionCacheName;
    int entrySize;    // bytes of one cache entry
    int catalogFlags; // error bit and table bit
};
const CodeTableSpec& GetCodeTableSpec(CodeTableId id);
// The table the tool calls `name` ("cpt4", "cpt4m", "icd9", "icd9_ibc",
// "icd9proc", "mod"); false for any other name.
bool FindCodeTableByToolName(std::string_view name, CodeTableId& id);

// One entry as the cache stores it: the code bytes (entry size - 4 of them,
// laid out as in the cache) and the restriction word.
//   CPT4, CPT4 Medicaid: bytes 0-4 the code, 5-7 zero.
//   ICD9, ICD9 for IBC: bytes 0-1 the decimal part, 2-5 the base, 6-7 zero.
//   ICD9 procedure: bytes 0-1 the decimal part, 2-3 the base.
//   Modifier: bytes 0-1 the code, 2-3 unused.
// Texts in them are NUL-padded, not NUL-terminated.
struct CodeEntry {
    std::array<char, 8> field{};
    uint32_t restriction = 0;
};
// One first-character index entry: the character and the index of the first
// entry that begins with it.
struct CodeIndexEntry {
    char character = 0;
    int32_t start = 0;
};
struct CodeTableData {
    std::vector<CodeEntry> entries;
    std::vector<CodeIndexEntry> index;
};

// ---- lookups (0 found, 1 not found) --------------------------------------------

// With `exactLength`, a code whose length is not 5 is not found; without it
// only the first five characters are compared. `restriction` is written only
// when the code is found.
int LookupCpt4Code(std::string_view code, uint32_t& restriction, std::string_view dataDirectory,
                   bool exactLength);
// A code whose length is not 5 is not found.
int LookupCpt4MedicaidCode(std::string_view code, uint32_t& restriction,
                           std::string_view dataDirectory);
// `expectedLength` starts at 0; when the code is an incomplete form of a
// table code ("250" for "250.00"), it receives the full code's length
// without the point, and the code is not found.
int LookupIcd9Code(std::string_view code, uint32_t& restriction, int& expectedLength,
                   std::string_view dataDirectory);
// As LookupIcd9Code, without the incomplete-code rule.
int LookupIcd9IbcCode(std::string_view code, uint32_t& restriction, int& expectedLength,
                      std::string_view dataDirectory);
// Restriction and expected length start at 0; incomplete codes as for ICD9.
int LookupIcd9ProcCode(std::string_view code, uint32_t& restriction, int& expectedLength,
                       std::string_view dataDirectory);
// `restriction` starts at kAllCategoriesWord. A blank modifier is valid; on
// an ambulance procedure (beginning "A0", or "Y" fifth) the modifier is an
// origin and destination pair checked without the table; otherwise it is
// looked up in mod00.dat of the program directory.
int LookupModifierCode(std::string_view modifier, uint32_t& restriction,
                       std::string_view procedureCode, int stateNumber,
                       std::string_view programDirectory);

// Releases every table, the provider-id table included; the next lookup
// loads it again.
void FreeCodeTables();
// The table as loaded, or nullptr when it is not loaded.
const CodeTableData* LoadedCodeTable(CodeTableId id);

// ---- the message catalogue --------------------------------------------------------

// "<table>: <severity>..." for the code, with "Please notify Corvix to
// download an upgrade." after codes 201 to 203 and 209 to 214. An unknown
// code turns `flags` into 17.
std::string FormatCodeTableMessage(int code, int& flags, std::string_view text);
// Formats the message, writes "\t<message>\n" to the process log when it is
// open, and with the error bit in `flags` makes the fatal report, which does
// not return.
void ReportCodeTableMessage(int code, int flags, std::string_view text);

// ---- files ---------------------------------------------------------------------------

// The paths a lookup uses: the data directory (the program directory for the
// modifier table) with the normal or, in a regression run, the regression
// names.
std::string CodeTableTextPath(CodeTableId id, std::string_view directory);
std::string CodeTableCachePath(CodeTableId id, std::string_view directory);

// 1 when the cache must be rebuilt: either file cannot be examined, or the
// text was modified at the same time as the cache or later; else 0.
int IsCacheStale(std::string_view textPath, std::string_view cachePath);
// Counts the lines (read 511 characters at a time) that do not begin with
// "#" and are not blank; the file is rewound before and after.
int CountDataLines(platform::fs::TextFile& file);

// Parses the text file and writes a fresh cache; every defect is fatal.
CodeTableData BuildCodeTable(CodeTableId id, std::string_view textPath, std::string_view cachePath);
// Reads a cache; a cache that cannot be opened (206) or whose counts do not
// match its size (208) is fatal.
CodeTableData ReadCodeTableCache(CodeTableId id, std::string_view cachePath);
// The cache bytes of a table: count, entries, index count, index, all
// little-endian.
std::string EncodeCodeTableCache(CodeTableId id, const CodeTableData& data);

// The code of an entry as the table's text writes it ("99213", "250.00",
// "E849.7", "44.1"), escaped as EscapeTableText does.
std::string DescribeCodeEntry(CodeTableId id, const CodeEntry& entry);
// The bytes with a backslash and every byte outside printable ASCII written
// as "\xNN", for listing a cache that may hold anything.
std::string EscapeTableText(std::string_view bytes);

} // namespace corvix
