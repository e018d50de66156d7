// Loading, caching and looking up the provider-id translation table.
#include "claims/codes/provider_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "claims/codes/code_tables.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/shell_process.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "platform/fs/file.h"
#include "platform/fs/fs.h"
#include "platform/fs/textfile.h"

#include "cache_bytes.h"

namespace corvix {
namespace {

namespace fs = platform::fs;

// The table's reports name no table: only the error bit is passed.
constexpr int kProviderFlags = kCodeMsgError;
// A line is read into a buffer of 512: at most 511 characters.
constexpr size_t kLineBuffer = 512;
// The key begins in column 26.
constexpr size_t kKeyColumn = 25;
// On disk an index record is one character, three zero bytes and a 32-bit start. The encoder and
// the reader must agree on this size, because the reader checks the file length with it.
constexpr size_t kIndexRecordSize = 8;

// The flag is kept apart from the data because a text without any codes gives an empty table that
// still counts as loaded.
struct ProviderTable {
    ProviderTableData data;
    bool loaded = false;
};

ProviderTable& Table() {
    return TheShellProcess().Part<ProviderTable>();
}

[[noreturn]] void TableDefect(int code, std::string_view text) {
    ReportCodeTableMessage(code, kProviderFlags, text);
    // ReportCodeTableMessage does not return with the error bit set.
    std::abort();
}

// A field that fills its whole width has no NUL behind it, so the search has to stop at n; strlen
// would run on past the field.
size_t FieldLength(const char* field, size_t n) {
    size_t len = 0;
    while (len < n && field[len] != '\0')
        ++len;
    return len;
}

// strncmp of the id (NUL-padded past its end) with an 8-byte key.
int CompareKey(std::string_view id, const char* key) {
    for (size_t i = 0; i < kProviderKeyWidth; ++i) {
        // Bytes compare as unsigned, the same order string_view::compare applies when the table is
        // built. A signed comparison would sort bytes from 0x80 below the letters and could end
        // the scan in LookupDoctorId too early.
        const auto a = static_cast<unsigned char>(i < id.size() ? id[i] : '\0');
        const auto b = static_cast<unsigned char>(key[i]);
        if (a != b) return a < b ? -1 : 1;
        // Both sides end here, so bytes behind the key's NUL do not count. The id "12345" matches
        // a key of those five digits at the sixth step.
        if (a == 0) return 0;
    }
    return 0;
}

// The next blank-delimited word from `pos`; `pos` moves past it.
std::string_view NextWord(std::string_view line, size_t& pos) {
    // pos must not be greater than the line's size, because substr throws beyond it. At the end of
    // the line the word is empty.
    while (pos < line.size() && IsWhiteSpace(line[pos]))
        ++pos;
    const size_t start = pos;
    while (pos < line.size() && !IsWhiteSpace(line[pos]))
        ++pos;
    return line.substr(start, pos - start);
}

// The directory matters for the load only. Once a table is kept, later calls return it whatever
// directory they pass and however the files have changed, until FreeProviderTable.
const ProviderTableData& EnsureLoaded(std::string_view directory) {
    ProviderTable& table = Table();
    if (!table.loaded) {
        const std::string text = ProviderTableTextPath(directory);
        const std::string cache = ProviderTableCachePath(directory);
        // Built completely before it is kept: a defect ends the load before
        // anything of it is stored.
        ProviderTableData data = IsCacheStale(text, cache) ? BuildProviderTable(text, cache)
                                                           : ReadProviderTableCache(cache);
        table.data = std::move(data);
        table.loaded = true;
    }
    return table.data;
}

} // namespace

// The view points into this entry's bytes and must not outlive them.
std::string_view ProviderEntry::Key() const {
    return {bytes.data(), FieldLength(bytes.data(), kProviderKeyWidth)};
}

std::string_view ProviderEntry::Value() const {
    const char* value = bytes.data() + kProviderValueOffset;
    return {value, FieldLength(value, kProviderValueWidth)};
}

std::string ProviderTableTextPath(std::string_view programDirectory) {
    return SelectDataFilePath(Shell().testMode, programDirectory, kProviderTextName,
                              kProviderTextName);
}

std::string ProviderTableCachePath(std::string_view programDirectory) {
    return SelectDataFilePath(Shell().testMode, programDirectory, kProviderCacheName,
                              kProviderCacheName);
}

// Turns the sorted text into entries and a first-character index, and writes the cache before
// returning. Problems go to TableDefect, which does not return, so a caller never receives a
// partly built table.
ProviderTableData BuildProviderTable(std::string_view textPath, std::string_view cachePath) {
    fs::TextFile file;
    if (!file.Open(textPath, "r")) TableDefect(kMsgCantOpenText, textPath);

    ProviderTableData data;
    std::string previous;
    bool first = true;
    std::string line;
    while (file.Gets(line, kLineBuffer)) {
        // The NUL is cut first, so a '#' or line end behind it has no effect. A cut at '#' takes
        // the line feed with it, which is why the line end is tested for before it is removed.
        if (const size_t nul = line.find('\0'); nul != std::string::npos) line.resize(nul);
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        TrimBlanks(line);
        if (IsBlank(line) || line.starts_with("SALUD SEQ")) continue;

        // NextWord skips blanks, so a key that begins further right is found too. A word running
        // across column 26 yields only its part from that column on.
        size_t pos = kKeyColumn;
        if (pos >= line.size()) continue; // no key column: nothing to translate
        const std::string_view key = NextWord(line, pos);
        if (key.empty()) continue;
        // A key without a second word is kept: the value is then empty and nothing is copied for
        // it below.
        const std::string_view value = NextWord(line, pos);
        if (key.size() > kProviderKeyWidth) TableDefect(kMsgCodeTooLong, key);

        // Strict ascending order is what the lookup relies on: it gives up at the first greater
        // key and expects the keys of one first character to stand together. Skipped lines do not
        // take part, since previous holds the last stored key.
        if (!first) {
            const int order = std::string_view(key).compare(previous);
            if (order == 0)
                TableDefect(kMsgDuplicateCode, std::string(textPath) +
                                                   " contains a duplicate code (" +
                                                   std::string(key) + ")");
            if (order < 0)
                TableDefect(kMsgNotSorted, "data file (" + std::string(textPath) +
                                               ") is not sorted in ascending order (" + previous +
                                               " > " + std::string(key) + ")\n");
        }
        // The entry count and the index starts are stored as signed 32-bit numbers, which sets
        // this limit.
        if (data.entries.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
            TableDefect(kMsgNoIndexMemory, {});

        // Keys A1000, A2000 and B1000 give the index records A at 0 and B at 2. key[0] exists
        // because empty keys were skipped above.
        if (first || key[0] != previous[0])
            data.index.push_back({key[0], static_cast<int32_t>(data.entries.size())});
        ProviderEntry entry;
        std::memcpy(entry.bytes.data(), key.data(), key.size());
        // A value that is too long is cut to its field, whereas a key that is too long stops the
        // load.
        const size_t valueLength = std::min(value.size(), kProviderValueWidth);
        if (valueLength > 0)
            std::memcpy(entry.bytes.data() + kProviderValueOffset, value.data(), valueLength);
        data.entries.push_back(entry);
        // A copy is needed, because key is a view into line and the next Gets overwrites that.
        previous.assign(key);
        first = false;
    }
    file.Close();

    // Written under a temporary name and renamed: a failed write never leaves
    // a partial cache that a later run would take as current.
    if (!fs::WriteFileAtomically(cachePath, EncodeProviderTableCache(data)))
        TableDefect(kMsgCantCreateCache, cachePath);
    return data;
}

std::string EncodeProviderTableCache(const ProviderTableData& data) {
    std::string out;
    out.reserve(8 + data.entries.size() * kProviderEntrySize +
                data.index.size() * kIndexRecordSize);
    PutInt32(out, static_cast<uint32_t>(data.entries.size()));
    for (const ProviderEntry& entry : data.entries)
        out.append(entry.bytes.data(), kProviderEntrySize);
    PutInt32(out, static_cast<uint32_t>(data.index.size()));
    for (const ProviderIndexEntry& ix : data.index) {
        out.push_back(ix.character);
        out.append(3, '\0');
        PutInt32(out, static_cast<uint32_t>(ix.start));
    }
    return out;
}

ProviderTableData ReadProviderTableCache(std::string_view cachePath) {
    fs::File file;
    if (!file.Open(fs::ResolveCase(cachePath), fs::File::Access::Read))
        TableDefect(kMsgCantOpenCache, cachePath);
    const int64_t size = file.Size();
    constexpr int64_t kEntry = kProviderEntrySize;
    constexpr int64_t kRecord = kIndexRecordSize;

    // The counts come from a file on disk: both are checked against its size
    // before anything is allocated for them.
    char word[4];
    if (size < 0 || !ReadExact(file, word, 4)) TableDefect(kMsgCantReadCache, cachePath);
    const auto count = static_cast<int32_t>(GetUint32(word));
    // The sum is made in 64 bits so that a huge count cannot wrap. The 8 stands for the two count
    // words; the index length is not known yet, so this is only a lower bound on the file size.
    if (count < 0 || 8 + int64_t{count} * kEntry > size) TableDefect(kMsgCantReadCache, cachePath);
    std::string entries(static_cast<size_t>(count) * kProviderEntrySize, '\0');
    if (!ReadExact(file, entries.data(), entries.size()) || !ReadExact(file, word, 4))
        TableDefect(kMsgCantReadCache, cachePath);
    const auto indexCount = static_cast<int32_t>(GetUint32(word));
    // With both counts known the size must match exactly, so a file with bytes left over is
    // refused as well.
    if (indexCount < 0 || 8 + int64_t{count} * kEntry + int64_t{indexCount} * kRecord != size)
        TableDefect(kMsgCantReadCache, cachePath);
    std::string index(static_cast<size_t>(indexCount) * kIndexRecordSize, '\0');
    if (!ReadExact(file, index.data(), index.size())) TableDefect(kMsgCantReadCache, cachePath);

    ProviderTableData data;
    data.entries.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < data.entries.size(); ++i)
        std::memcpy(data.entries[i].bytes.data(), entries.data() + i * kProviderEntrySize,
                    kProviderEntrySize);
    data.index.resize(static_cast<size_t>(indexCount));
    for (size_t i = 0; i < data.index.size(); ++i) {
        const char* p = index.data() + i * kIndexRecordSize;
        data.index[i].character = p[0];
        // The start is taken over unchecked; LookupDoctorId tests it before use.
        data.index[i].start = static_cast<int32_t>(GetUint32(p + 4));
    }
    return data;
}

// On a match the id is replaced by the entry's value and 1 is returned; otherwise the result is 0
// and the id stays as it was. The index supplies the first entry to compare, and the scan goes
// forward from there.
int LookupDoctorId(std::string& id, std::string_view programDirectory) {
    // This comes before EnsureLoaded, so an id of the wrong length neither loads the table nor
    // stops on a missing file.
    if (id.size() < 5 || id.size() > kProviderKeyWidth) return 0;
    const ProviderTableData& data = EnsureLoaded(programDirectory);
    const auto first = static_cast<unsigned char>(id[0]);
    for (const ProviderIndexEntry& ix : data.index) {
        const auto character = static_cast<unsigned char>(ix.character);
        // The index is in key order, so a smaller first character is absent.
        if (first < character) return 0;
        if (first != character) continue;
        // A cache from disk may hold any start: only entries inside the
        // table are read.
        if (ix.start < 0) return 0;
        for (size_t i = static_cast<size_t>(ix.start); i < data.entries.size(); ++i) {
            const ProviderEntry& entry = data.entries[i];
            const int order = CompareKey(id, entry.bytes.data());
            if (order == 0) {
                id.assign(entry.Value());
                return 1;
            }
            // This also ends the scan at the next first character, whose keys are all greater in a
            // sorted table, so the index needs no end positions.
            if (order < 0) return 0;
        }
        return 0;
    }
    return 0;
}

// The next lookup loads again, using the directory it is given. A pointer from LoadedProviderTable
// should not be used across this call, since the data behind it is emptied.
void FreeProviderTable() {
    Table() = ProviderTable{};
}

// Never triggers a load. Null means not loaded; a loaded table without entries still gives a
// pointer.
const ProviderTableData* LoadedProviderTable() {
    const ProviderTable& table = Table();
    return table.loaded ? &table.data : nullptr;
}

} // namespace corvix
