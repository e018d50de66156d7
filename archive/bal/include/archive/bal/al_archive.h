// Archives: the common base (status, storage, the entry-level steps shared by
// every format) and the BAL archive, whose file layout is
//   long directory offset | compressed objects | directory
// with big-endian numbers throughout; the directory is the version 256, a
// reserved short, the archive comment, one record per object and an empty
// name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "archive/bal/al_entry.h"
#include "archive/bal/al_storage.h"

namespace archive::bal {

// Status codes of the archive objects.
constexpr int AL_ENCRYPTION_MISSING = -1974;
constexpr int AL_INVALID_KEY = -1975;
constexpr int AL_DUPLICATE_ENTRY = -1976;
constexpr int AL_INVALID_ARCHIVE = -1980;
constexpr int AL_NO_ENGINE_FOR_ENTRY = -1982;
constexpr int AL_CRC_ERROR = -1984;
constexpr int AL_NO_STORAGE = -1997;
constexpr int AL_NO_ENGINE = -1998;
constexpr int AL_CANT_CREATE_ENTRY = -1999;
// An entry whose name is not a plain file name, or whose object does not lie
// inside the archive file, is refused.
constexpr int AL_UNSAFE_NAME = -1960;
constexpr int AL_BAD_OBJECT_BOUNDS = -1961;
constexpr int AL_OBJECT_READ_ERROR = -1962;

constexpr int16_t kBalArchiveVersion = 256;
constexpr int16_t kZipArchiveVersion = 32;
constexpr int32_t kDirectoryOffsetPlaceholder = 0x12345678;

// True when `name` can be written as a file directly inside a target
// directory: not empty, not "." or "..", no directory separator, drive colon
// or NUL byte.
bool IsSafeBareName(std::string_view name);

class ALArchiveBase {
public:
    ALArchiveBase(std::unique_ptr<ALStorage> storage, int16_t version);
    virtual ~ALArchiveBase() = default;
    ALArchiveBase(const ALArchiveBase&) = delete;
    ALArchiveBase& operator=(const ALArchiveBase&) = delete;

    // Writes a new archive from the marked entries: the number of entries
    // written or a negative status.
    virtual int32_t Create(ALEntryCollection& list) = 0;
    // Appends one entry per object of the archive: the number read or a
    // negative status.
    virtual int32_t ReadDirectory(ALEntryCollection& list) = 0;
    // Writes every marked entry's object into its storage: the number
    // extracted or a negative status. Disk files are written only under a
    // plain file name, inside the extraction directory.
    virtual int32_t Extract(ALEntryCollection& list) = 0;

    // The directory that disk files of extracted entries are written into;
    // empty means the process's working directory.
    void SetExtractDirectory(std::string_view directory) { mExtractDirectory = directory; }
    const std::string& GetExtractDirectory() const { return mExtractDirectory; }

    ALStorage& GetStorage() { return *mStorage; }
    int16_t GetVersion() const { return mVersion; }
    int64_t GetDirectoryOffset() const { return mDirectoryOffset; }
    int32_t GetCount() const { return mCount; }

    ALStatus mStatus;
    std::string mComment;

protected:
    // The first entry (marked or not) whose storage status is negative gives
    // the archive's status "name: message".
    void CollectEntryErrors(ALEntryCollection& list);
    // True when the entry is to be extracted now: it has a storage, is marked
    // and its name is accepted (PrepareExtractName). An unmarked entry's name
    // is still stripped on request.
    bool SelectForExtract(ALEntry& entry);
    // True when the entry has the engines its extraction needs: a
    // decompressor, and a decryption engine when it is encrypted; otherwise
    // its storage gets a status.
    bool HasExtractEngines(ALEntry& entry);
    // Strips on request and checks the name of an entry about to be
    // extracted; a refused entry's storage gets a status and false is
    // returned.
    bool PrepareExtractName(ALEntry& entry);
    // Sets the archive's status "<name> is not a valid archive file" and
    // returns it.
    int32_t InvalidArchive();
    // Compares the computed check value with the recorded one.
    void CheckExtractedCrc(ALEntry& entry);

    std::unique_ptr<ALStorage> mStorage;
    int16_t mVersion;
    int64_t mDirectoryOffset = -1;
    int32_t mCount = 0;
    std::string mExtractDirectory;
};

class ALBalArchive : public ALArchiveBase {
public:
    // The archive on a disk file; nothing is opened yet.
    explicit ALBalArchive(std::string_view fileName);
    // The archive on a storage of the caller's choice (memory, for tests).
    explicit ALBalArchive(std::unique_ptr<ALStorage> storage);

    int32_t Create(ALEntryCollection& list) override;
    int32_t ReadDirectory(ALEntryCollection& list) override;
    int32_t Extract(ALEntryCollection& list) override;

private:
    int32_t WriteDirectory(ALEntryCollection& list);
    int32_t WriteRecord(ALEntry& entry);
    int32_t ReadRecord(ALEntryCollection& list, const std::string& name, int64_t fileSize);
    int32_t StorageFailure();
};

} // namespace archive::bal
