/*
 * Keeps the list of entries, each joining one storage with its engines and a mark that says
 * whether it takes part in the next operation. Entries come from disk through wildcard patterns or
 * one by one through AddEntry(), as the archive reader does it. Options, marks and duplicate
 * checks work on the entries present at that moment, so they have to be applied after the list is
 * filled. Entries point back to their collection, which must outlive them.
 */
#include "archive/bal/al_entry.h"

#include <algorithm>

#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace archive::bal {

namespace fs = platform::fs;

namespace {

// Lives as long as the program, so GetName() can return a reference even for an entry without
// storage.
const std::string kNoName;

bool HasWildcard(std::string_view s) {
    return s.find_first_of("*?") != std::string_view::npos;
}

// A colon in second place counts as a drive, so "C:a.txt" is absolute too and gets no base
// directory.
bool IsAbsolute(std::string_view s) {
    return (!s.empty() && (s[0] == '/' || s[0] == '\\')) || (s.size() >= 2 && s[1] == ':');
}

} // namespace

ALEntry::ALEntry(ALEntryCollection& list, std::unique_ptr<ALStorage> storage,
                 std::unique_ptr<ALCompressor> compressor,
                 std::unique_ptr<ALDecompressor> decompressor,
                 std::unique_ptr<ALEncryptionEngine> encryption)
    : mList(&list), mStorage(std::move(storage)), mCompressor(std::move(compressor)),
      mDecompressor(std::move(decompressor)), mEncryption(std::move(encryption)) {
    // Covers entries created with an engine. ReadRecord() sets the flag itself, as an encrypted
    // object may have none.
    if (mEncryption) mFlags |= kEncrypted;
}

const std::string& ALEntry::GetName() const {
    return mStorage ? mStorage->mName.GetName() : kNoName;
}

// A null monitor is replaced by the collection's own default one, so mMonitor is not null.
ALEntryCollection::ALEntryCollection(ALMonitor* monitor, const ALEngineKit& kit)
    : mKit(kit), mMonitor(monitor ? monitor : &mDefaultMonitor) {}

// Entries are held through pointers, so the returned reference stays valid while the list grows.
ALEntry& ALEntryCollection::AddEntry(std::unique_ptr<ALStorage> storage,
                                     std::unique_ptr<ALCompressor> compressor,
                                     std::unique_ptr<ALDecompressor> decompressor,
                                     std::unique_ptr<ALEncryptionEngine> encryption) {
    mEntries.push_back(std::make_unique<ALEntry>(*this, std::move(storage), std::move(compressor),
                                                 std::move(decompressor), std::move(encryption)));
    return *mEntries.back();
}

// Splits the list into patterns and returns how many entries were added. Quotes protect commas and
// tabs and are dropped themselves: "a,b.txt" in quotes, a comma and *.dat give the two items
// a,b.txt and *.dat. A quote left open makes the rest one item.
int ALEntryCollection::AddWildCardFiles(std::string_view list, bool recurse,
                                        std::string_view baseDirectory) {
    int added = 0;
    size_t i = 0;
    while (i <= list.size()) {
        // One item: up to the next comma or tab outside double quotes.
        std::string item;
        bool quoted = false;
        for (; i < list.size(); ++i) {
            const char c = list[i];
            if (c == '"') {
                quoted = !quoted;
                continue;
            }
            if (!quoted && (c == ',' || c == '\t')) break;
            item += c;
        }
        // Steps over the separator, or past the end after the last item, which is what ends the
        // loop. An empty list gives one empty item, which is skipped.
        ++i;
        // Only spaces: a tab ends the item above, and other bytes are part of a name.
        item = std::string(platform::text::Trim(item, " "));
        if (!item.empty()) added += AddWildCardPattern(item, recurse, baseDirectory);
    }
    return added;
}

int ALEntryCollection::AddWildCardPattern(std::string_view pattern, bool recurse,
                                          std::string_view baseDirectory) {
    const size_t cut = pattern.find_last_of("\\/:");
    const std::string dirPart(cut == std::string_view::npos ? "" : pattern.substr(0, cut + 1));
    const std::string namePart(cut == std::string_view::npos ? pattern : pattern.substr(cut + 1));
    if (namePart.empty()) return 0;

    // The prefix every entry name gets, and the directory searched.
    std::string prefix = dirPart;
    if (!baseDirectory.empty() && !IsAbsolute(pattern)) {
        prefix = std::string(baseDirectory);
        if (prefix.back() != '/' && prefix.back() != '\\') prefix += '/';
        prefix += dirPart;
    }
    // Only the directory to search is mapped for the platform; entry names keep the prefix as it
    // was given.
    const std::string searchDir = prefix.empty() ? "." : fs::MapWindowsPath(prefix);

    int added = 0;
    for (const std::string& found : fs::FindFiles(searchDir, namePart, fs::FindKind::Files)) {
        // A plain name is found ignoring case but matched whole.
        if (!HasWildcard(namePart) && !fs::WildcardMatch(namePart, found)) continue;
        // Type -1 takes the first engine of each kind in the kit, and null where it has none. A
        // create kit thus gives a compressor but no decompressor.
        AddEntry(mKit.CreateStorage(prefix + found, AL_FILE_OBJECT), mKit.CreateCompressor(-1),
                 mKit.CreateDecompressor(-1), mKit.CreateEncryption(-1));
        ++added;
    }
    if (recurse) {
        // The base is passed as empty because prefix already contains it; passing "src" again
        // would search "src/src/docs/".
        for (const std::string& sub : fs::FindFiles(searchDir, "*", fs::FindKind::Directories))
            added += AddWildCardPattern(prefix + sub + "/" + namePart, true, "");
    }
    return added;
}

// Only sets the option on present entries; the name is cut later, when WriteRecord() writes it.
void ALEntryCollection::SetStripPath(bool on) {
    for (auto& e : mEntries)
        e->mOptions = on ? (e->mOptions | AL_STRIP_ON_WRITE) : (e->mOptions & ~AL_STRIP_ON_WRITE);
}

// Call after ReadDirectory(), since entries added later do not get the option. SelectForExtract()
// then does the stripping.
void ALEntryCollection::SetStripPathOnExtract(bool on) {
    for (auto& e : mEntries)
        e->mOptions =
            on ? (e->mOptions | AL_STRIP_ON_EXTRACT) : (e->mOptions & ~AL_STRIP_ON_EXTRACT);
}

// Sorts pointers, so the list itself keeps its order, and returns the number of marks cleared.
// Whether case matters is up to each name's own case mode. With a null message the storages'
// statuses are left alone.
int ALEntryCollection::UnmarkDuplicates(const char* message) {
    std::vector<ALEntry*> marked;
    for (auto& e : mEntries)
        if (e->IsMarked() && e->GetStorage()) marked.push_back(e.get());
    // Sorted by the name comparison; among equal names the first in list
    // order is the one kept.
    std::stable_sort(marked.begin(), marked.end(), [](const ALEntry* a, const ALEntry* b) {
        return a->GetStorage()->mName.Compare(b->GetName()) < 0;
    });
    int unmarked = 0;
    const ALEntry* kept = nullptr;
    for (ALEntry* e : marked) {
        // Compares with the kept entry, not with the one just unmarked, so of three equal names
        // one stays marked.
        if (kept && kept->GetStorage()->mName.Compare(e->GetName()) == 0) {
            e->ClearMark();
            ++unmarked;
            if (message) e->GetStorage()->mStatus.SetError(-1976, "%s", message);
        } else {
            kept = e;
        }
    }
    return unmarked;
}

// A null pattern reaches every entry; with a pattern, entries without storage are passed over. The
// return value counts entries reached, including those whose mark already had the wanted state.
int ALEntryCollection::SetMarks(const char* pattern, bool mark) {
    int touched = 0;
    for (auto& e : mEntries) {
        if (pattern && !(e->GetStorage() && e->GetStorage()->mName.WildCardMatch(pattern)))
            continue;
        if (mark)
            e->SetMark();
        else
            e->ClearMark();
        ++touched;
    }
    return touched;
}

} // namespace archive::bal
