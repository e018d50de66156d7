// An archive entry (one stored object with its storage and engines) and the
// ordered list of entries that Create writes and ReadDirectory fills.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/bal/al_engines.h"
#include "archive/bal/al_storage.h"

namespace archive::bal {

class ALEntryCollection;

// Progress of an archive operation; the default shows nothing.
class ALMonitor {
public:
    virtual ~ALMonitor() = default;
    virtual void Progress(const ALStorage& /*storage*/, int64_t /*position*/) {}
};

// Bits of an entry's options word.
constexpr int AL_STRIP_ON_WRITE = 0x01;   // strip the directory part before writing the record
constexpr int AL_STRIP_ON_EXTRACT = 0x02; // strip it before extracting

class ALEntry {
public:
    // Flags word bits.
    static constexpr int kMarked = 0x01;
    static constexpr int kEncrypted = 0x02;

    ALEntry(ALEntryCollection& list, std::unique_ptr<ALStorage> storage,
            std::unique_ptr<ALCompressor> compressor, std::unique_ptr<ALDecompressor> decompressor,
            std::unique_ptr<ALEncryptionEngine> encryption);

    ALEntryCollection& GetList() const { return *mList; }

    bool IsMarked() const { return (mFlags & kMarked) != 0; }
    void SetMark() { mFlags |= kMarked; }
    void ClearMark() { mFlags &= ~kMarked; }
    bool IsEncrypted() const { return (mFlags & kEncrypted) != 0; }
    void SetEncrypted(bool on) { mFlags = on ? (mFlags | kEncrypted) : (mFlags & ~kEncrypted); }

    // The storage's name ("" without a storage).
    const std::string& GetName() const;

    ALStorage* GetStorage() const { return mStorage.get(); }
    ALCompressor* GetCompressor() const { return mCompressor.get(); }
    ALDecompressor* GetDecompressor() const { return mDecompressor.get(); }
    ALEncryptionEngine* GetEncryption() const { return mEncryption.get(); }
    // Replaces the storage (the old one is deleted).
    void SetStorage(std::unique_ptr<ALStorage> storage) { mStorage = std::move(storage); }

    std::string mComment;
    int64_t mCompressedSize = -1;
    uint32_t mCrc32 = 0;
    int mFlags = kMarked;
    int64_t mOffset = -1;
    int mOptions = 0;
    // Position of the entry in a ZIP file's central directory.
    uint64_t mZipDirectoryPos = 0;
    uint64_t mZipFileNumber = 0;

private:
    ALEntryCollection* mList;
    std::unique_ptr<ALStorage> mStorage;
    std::unique_ptr<ALCompressor> mCompressor;
    std::unique_ptr<ALDecompressor> mDecompressor;
    std::unique_ptr<ALEncryptionEngine> mEncryption;
};

class ALEntryCollection {
public:
    // Without a monitor the list uses the default one, which shows nothing.
    ALEntryCollection(ALMonitor* monitor, const ALEngineKit& kit);
    ALEntryCollection(const ALEntryCollection&) = delete;
    ALEntryCollection& operator=(const ALEntryCollection&) = delete;

    // Adds a new entry at the end of the list; the list owns it.
    ALEntry& AddEntry(std::unique_ptr<ALStorage> storage, std::unique_ptr<ALCompressor> compressor,
                      std::unique_ptr<ALDecompressor> decompressor,
                      std::unique_ptr<ALEncryptionEngine> encryption);

    // The list holds file names or DOS wildcard patterns separated by commas
    // or tabs (a name may stand in double quotes). Each file found becomes a
    // new marked entry on a disk file of that name. Relative names are taken
    // from `baseDirectory` (the process's working directory when empty), and
    // sub-directories are searched only with `recurse`. Returns the number of
    // entries added.
    int AddWildCardFiles(std::string_view list, bool recurse, std::string_view baseDirectory = "");
    // One pattern of such a list, taken as it stands.
    int AddWildCardPattern(std::string_view pattern, bool recurse,
                           std::string_view baseDirectory = "");

    // Sets or clears "strip before writing the record" on every entry.
    void SetStripPath(bool on);
    // Sets or clears "strip before extracting" on every entry.
    void SetStripPathOnExtract(bool on);
    // Among the marked entries, those whose names compare equal lose their
    // mark until one of each name is left; with a message, each unmarked
    // duplicate's storage status becomes -1976 with it. Returns the number
    // unmarked.
    int UnmarkDuplicates(const char* message = nullptr);
    // Sets or clears the mark of every entry whose name matches the pattern
    // (every entry without one); returns the number touched.
    int SetMarks(const char* pattern, bool mark);

    const ALEngineKit& GetKit() const { return mKit; }
    ALMonitor& GetMonitor() { return *mMonitor; }

    size_t size() const { return mEntries.size(); }
    ALEntry& operator[](size_t i) { return *mEntries[i]; }
    auto begin() { return mEntries.begin(); }
    auto end() { return mEntries.end(); }

    ALStatus mStatus;

private:
    friend class ALEntry;
    std::vector<std::unique_ptr<ALEntry>> mEntries;
    ALEngineKit mKit;
    ALMonitor mDefaultMonitor;
    ALMonitor* mMonitor;
};

} // namespace archive::bal
