/*
 * Writes, lists and extracts an archive that starts with a four-byte directory offset, followed by
 * the compressed objects and then the directory. Create() compresses the marked entries first and
 * writes their records last, because offsets, sizes and CRCs are known only then. ReadDirectory()
 * turns the records back into list entries, and Extract() relies on the offsets and sizes those
 * entries carry. Archive, storages and engines each hold a status that is negative on failure.
 * Errors move up into the archive's mStatus, where the first one stays.
 */
#include "archive/bal/al_archive.h"

#include <cstring>

namespace archive::bal {

// Refuses the empty name, the two dot names and names holding a separator, a drive colon or a NUL
// byte: "a.txt" passes, "dir/a.txt" and "C:a.txt" do not.
bool IsSafeBareName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The explicit length 4 keeps the NUL in the searched set; built from the literal alone, the
    // view would end before it.
    return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

// ---- ALArchiveBase -------------------------------------------------------------------------

ALArchiveBase::ALArchiveBase(std::unique_ptr<ALStorage> storage, int16_t version)
    : mStorage(std::move(storage)), mVersion(version) {}

// Copies the first failed entry's code up to the archive, with the entry name before the detail,
// unless the archive already has an error. Unmarked entries are looked at too, so a duplicate that
// Create() unmarked makes Create() return its error even when the directory was written.
void ALArchiveBase::CollectEntryErrors(ALEntryCollection& list) {
    if (mStatus < 0) return;
    for (auto& e : list) {
        ALStorage* s = e->GetStorage();
        if (s && s->mStatus < 0) {
            mStatus.SetError(s->mStatus.GetStatusCode(), "%s: %s", e->GetName().c_str(),
                             s->mStatus.GetStatusDetail().c_str());
            return;
        }
    }
}

// Strips first and checks afterwards, so with AL_STRIP_ON_EXTRACT "dir/a.txt" becomes "a.txt" and
// is accepted, while without the option it is refused. Storages that are not files skip both the
// check and the directory.
bool ALArchiveBase::PrepareExtractName(ALEntry& entry) {
    ALStorage& storage = *entry.GetStorage();
    if (entry.mOptions & AL_STRIP_ON_EXTRACT) storage.mName.StripPath();
    if (storage.Type() != AL_FILE_OBJECT) return true;
    // Outside text never becomes a path: only a plain file name is written,
    // and only inside the extraction directory.
    const std::string& name = storage.mName.GetName();
    if (!IsSafeBareName(name)) {
        storage.mStatus.SetError(AL_UNSAFE_NAME, "Refused to extract \"%s\": not a plain file name",
                                 name.c_str());
        return false;
    }
    storage.mDirectory = mExtractDirectory;
    return true;
}

// False means no storage, no mark, or a refused name; only the refused name leaves an error in the
// storage. An unmarked entry still gets its name stripped, so names in the list look alike after a
// pass.
bool ALArchiveBase::SelectForExtract(ALEntry& entry) {
    if (!entry.GetStorage()) return false;
    if (!entry.IsMarked()) {
        if (entry.mOptions & AL_STRIP_ON_EXTRACT) entry.GetStorage()->mName.StripPath();
        return false;
    }
    return PrepareExtractName(entry);
}

// Needs an entry with a storage, which SelectForExtract() has already made sure of. The error goes
// to that storage and not to the archive, so Extract() can go on with the next entry.
bool ALArchiveBase::HasExtractEngines(ALEntry& entry) {
    ALStorage& storage = *entry.GetStorage();
    if (!entry.GetDecompressor()) {
        storage.mStatus.SetError(AL_NO_ENGINE, "Attempt to decompress without a decompressor");
        return false;
    }
    if (entry.IsEncrypted() && !entry.GetEncryption()) {
        storage.mStatus.SetError(AL_ENCRYPTION_MISSING,
                                 "Attempt to extract an object without decryption engine");
        return false;
    }
    return true;
}

int32_t ALArchiveBase::InvalidArchive() {
    return mStatus.SetError(AL_INVALID_ARCHIVE, "%s is not a valid archive file",
                            mStorage->mName.GetName().c_str());
}

// An earlier write error is kept and not replaced by a CRC error. For an encrypted entry a
// mismatch is taken as a wrong key and the output is deleted; otherwise the output stays and only
// its status tells of the difference.
void ALArchiveBase::CheckExtractedCrc(ALEntry& entry) {
    ALStorage& storage = *entry.GetStorage();
    if (storage.mStatus < 0) return;
    if (storage.GetCrc32() == entry.mCrc32) return;
    if (entry.IsEncrypted()) {
        storage.mStatus.SetError(AL_INVALID_KEY, "Invalid key specified.");
        storage.Delete();
    } else {
        storage.mStatus.SetError(AL_CRC_ERROR, "CRC32 was supposed to be %08lx, was %08lx",
                                 static_cast<unsigned long>(entry.mCrc32),
                                 static_cast<unsigned long>(storage.GetCrc32()));
    }
}

// ---- ALBalArchive --------------------------------------------------------------------------

ALBalArchive::ALBalArchive(std::string_view fileName)
    : ALArchiveBase(std::make_unique<ALFile>(fileName), kBalArchiveVersion) {}

ALBalArchive::ALBalArchive(std::unique_ptr<ALStorage> storage)
    : ALArchiveBase(std::move(storage), kBalArchiveVersion) {}

// Takes over the storage's error only if the archive has none yet, so the first cause survives
// repeated calls. The detail goes through "%s" so that a percent sign in it is not read as a
// format.
int32_t ALBalArchive::StorageFailure() {
    if (mStatus >= 0 && mStorage->mStatus < 0)
        mStatus.SetError(mStorage->mStatus.GetStatusCode(), "%s",
                         mStorage->mStatus.GetStatusDetail().c_str());
    return mStatus;
}

// Returns the number of objects written, or the negative status. An error at one entry ends the
// loop, and no directory is written then.
int32_t ALBalArchive::Create(ALEntryCollection& list) {
    mStatus.Clear();
    mCount = 0;
    if (mStorage->Create() < 0) {
        StorageFailure();
        return mStatus;
    }
    list.UnmarkDuplicates("Duplicate entry in list passed to Create()");
    // Takes the archive itself out of the list, as a wildcard may have picked it up and it would
    // be read while being written.
    if (mStorage->Type() == AL_FILE_OBJECT) list.SetMarks(mStorage->mName.GetName().c_str(), false);

    // Reserves the leading four bytes, so the first object starts at offset 4. That is also the
    // lowest offset the reading side accepts.
    mStorage->WriteLong(kDirectoryOffsetPlaceholder);
    for (auto& e : list) {
        if (!e->IsMarked()) continue;
        e->mOffset = mStorage->Tell();
        if (!e->GetCompressor()) {
            mStatus.SetError(AL_NO_ENGINE, "No compression engine for storage object");
            break;
        }
        if (!e->GetStorage()) {
            mStatus.SetError(AL_NO_STORAGE, "No storage object for compression engine");
            break;
        }
        ALStorage& input = *e->GetStorage();
        // A failed open skips the compression but still runs through the Close() and error
        // handling below.
        int32_t result = input.Open();
        if (result >= 0) result = e->GetCompressor()->Compress(input, *mStorage);
        e->mCrc32 = input.GetCrc32();
        // The compressed size is how far the archive position moved: from 4 to 104 gives 100.
        e->mCompressedSize = mStorage->Tell() - e->mOffset;
        // Records the bytes really read as the size, taken from the read position while the input
        // is still open.
        input.mSize = input.Tell();
        input.Close();
        if (result < 0) {
            // The code comes from the result, the text from whichever failed first in this order:
            // engine, input, archive.
            ALStatus& engine = e->GetCompressor()->Status();
            const ALStatus& cause = engine < 0          ? engine
                                    : input.mStatus < 0 ? input.mStatus
                                                        : mStorage->mStatus;
            mStatus.SetError(result, "%s: %s", e->GetName().c_str(),
                             cause.GetStatusDetail().c_str());
            break;
        }
        ++mCount;
    }
    if (mStatus >= 0) {
        mDirectoryOffset = mStorage->Tell();
        // Picks up a write error the loop did not see, before a directory is added behind
        // incomplete objects.
        if (StorageFailure() >= 0) WriteDirectory(list);
    }
    CollectEntryErrors(list);
    mStorage->Close();
    // Asked again after Close(), so that an error raised while closing still reaches the return
    // value.
    StorageFailure();
    return mStatus < 0 ? static_cast<int32_t>(mStatus) : mCount;
}

// Writes the version, a zero short, the comment, the marked records and an empty name. The leading
// offset is filled in last, once the records it leads to have been written.
int32_t ALBalArchive::WriteDirectory(ALEntryCollection& list) {
    ALStorage& a = *mStorage;
    a.Seek(mDirectoryOffset);
    a.WriteShort(mVersion);
    a.WriteShort(0);
    a.WriteString(mComment);
    for (auto& e : list) {
        if (!e->IsMarked()) continue;
        if (WriteRecord(*e) < 0) return mStatus;
    }
    // An empty name ends the directory; ReadDirectory() stops at it.
    a.WriteString("");
    a.Seek(0);
    a.WriteLong(static_cast<int32_t>(mDirectoryOffset));
    return StorageFailure();
}

// The field order here must stay the same as in ReadRecord(), since the record carries no field
// tags.
int32_t ALBalArchive::WriteRecord(ALEntry& e) {
    ALStorage& a = *mStorage;
    ALStorage& s = *e.GetStorage();
    // Changes the name in the storage itself. Create() has finished opening its inputs by now, so
    // the path is no longer needed.
    if (e.mOptions & AL_STRIP_ON_WRITE) s.mName.StripPath();
    a.WriteString(s.mName.GetName());
    if (e.GetCompressor()) {
        a.WriteByte(static_cast<uint8_t>(e.GetCompressor()->EngineType()));
        e.GetCompressor()->WriteEngineData(a);
    } else if (e.GetDecompressor()) {
        // Entries that have only a decompressor, as ReadRecord() makes them with an extract kit,
        // can be written back this way.
        a.WriteByte(static_cast<uint8_t>(e.GetDecompressor()->EngineType()));
        e.GetDecompressor()->WriteEngineData(a);
    } else {
        return mStatus.SetError(AL_NO_ENGINE_FOR_ENTRY,
                                "No compressor or decompressor for archive entry %s",
                                s.mName.GetName().c_str());
    }
    a.WriteByte(static_cast<uint8_t>(s.Type() | (e.IsEncrypted() ? kEncryptedStorageBit : 0)));
    a.WriteStorageData();
    a.WriteLong(static_cast<int32_t>(s.mSize));
    a.WriteLong(static_cast<int32_t>(e.mCompressedSize));
    a.WriteLong(static_cast<int32_t>(e.mCrc32));
    a.WriteLong(static_cast<int32_t>(e.mOffset));
    a.WriteString(e.mComment);
    a.WriteLong(s.mTimeDate.ToLong());
    a.WriteShort(static_cast<int16_t>(s.mAttributes));
    return StorageFailure();
}

// Appends to the list without clearing it and returns the number of records read, or the negative
// status. Records read before a failure stay in the list. The storage is closed again only if it
// was opened here.
int32_t ALBalArchive::ReadDirectory(ALEntryCollection& list) {
    mStatus.Clear();
    mCount = 0;
    ALStorage& a = *mStorage;
    const bool opened = !a.IsOpen();
    if (opened && a.Open() < 0) return StorageFailure();
    const int64_t fileSize = a.GetSize();

    int32_t offset = 0;
    int16_t version = 0;
    // The upper bound leaves room for the two-byte version: in a 100-byte file, 98 is the last
    // offset accepted.
    a.Seek(0);
    // The directory must lie inside the file, after the placeholder.
    if (a.ReadLong(offset) < 0 || offset < 4 || offset > fileSize - 2 || a.Seek(offset) < 0 ||
        a.ReadShort(version) < 0 || version != kBalArchiveVersion) {
        // Drops the storage's own read or seek error, so the caller sees the plain "not a valid
        // archive" one.
        a.mStatus.Clear();
        InvalidArchive();
        if (opened) a.Close();
        return mStatus;
    }
    mDirectoryOffset = offset;
    int16_t reserved = 0;
    a.ReadShort(reserved);
    a.ReadString(mComment);

    while (a.mStatus >= 0 && mStatus >= 0) {
        std::string name;
        if (a.ReadString(name) < 0) break;
        if (name.empty()) break;
        if (ReadRecord(list, name, fileSize) < 0) break;
        ++mCount;
    }
    // ReadRecord() often leaves its error in the storage alone; this brings it into mStatus before
    // the return value is chosen.
    StorageFailure();
    if (opened) a.Close();
    return mStatus < 0 ? static_cast<int32_t>(mStatus) : mCount;
}

// Adds the entry only after the whole record has been read and checked, so a damaged record leaves
// nothing in the list. Returns 0, or a negative status set on the storage or the archive.
int32_t ALBalArchive::ReadRecord(ALEntryCollection& list, const std::string& name,
                                 int64_t fileSize) {
    ALStorage& a = *mStorage;
    const ALEngineKit& kit = list.GetKit();
    uint8_t engineType = 0;
    if (a.ReadByte(engineType) < 0) return a.mStatus;
    std::unique_ptr<ALDecompressor> decompressor = kit.CreateDecompressor(engineType);
    std::unique_ptr<ALCompressor> compressor;
    if (decompressor) {
        if (decompressor->ReadEngineData(a) < 0) return a.mStatus;
    } else {
        // With no decompressor for this type, the engine data is parsed here as a length and that
        // many bytes. If the kit has no compressor either, the entry can still be listed, and
        // HasExtractEngines() refuses it later.
        compressor = kit.CreateCompressor(engineType);
        int16_t length = 0;
        if (a.ReadShort(length) < 0) return a.mStatus;
        // A negative length would move the seek below backwards in the file.
        if (length < 0)
            return a.mStatus.SetError(kBadStringLengthStatus,
                                      "Error reading string lengthin ReadString() for object %s",
                                      name.c_str());
        if (compressor && length == 2) {
            int16_t level = 0;
            if (a.ReadShort(level) < 0) return a.mStatus;
            if (compressor->EngineType() == AL_COMPRESSION_BREVANT)
                compressor = std::make_unique<ALBrevantCompressor>(level, false);
        } else if (a.Seek(a.Tell() + length) < 0) {
            return a.mStatus;
        }
    }
    uint8_t storageType = 0;
    if (a.ReadByte(storageType) < 0) return a.mStatus;
    // The encryption flag shares a byte with the storage type, which sits in the low seven bits.
    const bool encrypted = (storageType & kEncryptedStorageBit) != 0;
    std::unique_ptr<ALStorage> storage = kit.CreateStorage(name, storageType & 0x7F);
    if (!storage) // this system's archives always carry disk files
        return InvalidArchive();
    if (a.ReadStorageData() < 0) return a.mStatus;

    // Values are read as signed, so one with the top bit set turns negative and is refused below.
    // The bounds sum is made in 64 bits and cannot wrap: in a 1000-byte file, offset 900 with
    // compressed size 100 passes and 101 does not.
    int32_t size = 0, compressedSize = 0, crc = 0, objectOffset = 0, stamp = 0;
    int16_t attributes = 0;
    std::string comment;
    if (a.ReadLong(size) < 0 || a.ReadLong(compressedSize) < 0 || a.ReadLong(crc) < 0 ||
        a.ReadLong(objectOffset) < 0 || a.ReadString(comment) < 0 || a.ReadLong(stamp) < 0 ||
        a.ReadShort(attributes) < 0)
        return a.mStatus;
    // Sizes and offsets from the file are checked against the file.
    if (size < 0 || compressedSize < 0 || objectOffset < 4 ||
        static_cast<int64_t>(objectOffset) + compressedSize > fileSize)
        return InvalidArchive();

    storage->mSize = size;
    storage->mTimeDate = ALTimeDate::FromLong(stamp);
    storage->mAttributes = static_cast<uint16_t>(attributes);
    std::unique_ptr<ALEncryptionEngine> encryption = encrypted ? kit.CreateEncryption(-1) : nullptr;
    ALEntry& e = list.AddEntry(std::move(storage), std::move(compressor), std::move(decompressor),
                               std::move(encryption));
    // Set from the record even if the kit had no encryption engine, so extraction can refuse the
    // entry and not write out encrypted bytes.
    e.SetEncrypted(encrypted);
    e.mCompressedSize = compressedSize;
    e.mCrc32 = static_cast<uint32_t>(crc);
    e.mOffset = objectOffset;
    e.mComment = std::move(comment);
    return 0;
}

// Entry errors stay in their storages and the loop moves on, but CollectEntryErrors() then makes
// the return value negative although other files were extracted. mStatus is not cleared here, so
// an earlier error blocks the call until ReadDirectory() or Create() clears it.
int32_t ALBalArchive::Extract(ALEntryCollection& list) {
    if (mStatus < 0) return mStatus; // a directory that could not be read
    mCount = 0;
    ALStorage& a = *mStorage;
    const bool opened = !a.IsOpen();
    if (opened && a.Open() < 0) return StorageFailure();
    const int64_t fileSize = a.GetSize();

    for (auto& ep : list) {
        if (mStatus < 0) break;
        ALEntry& e = *ep;
        if (!SelectForExtract(e)) continue;
        ALStorage& out = *e.GetStorage();
        // Checked again although ReadRecord() did so, because entries can also reach the list
        // through AddEntry().
        if (e.mOffset < 4 || e.mCompressedSize < 0 || e.mOffset + e.mCompressedSize > fileSize) {
            out.mStatus.SetError(AL_BAD_OBJECT_BOUNDS,
                                 "The object of %s lies outside the archive file",
                                 out.mName.GetName().c_str());
            continue;
        }
        // A failed seek is the archive's own error, so it ends the loop and is not charged to this
        // entry.
        if (a.Seek(e.mOffset) < 0) break;
        // Comes before Create(), so a missing engine does not leave an empty output file behind.
        if (!HasExtractEngines(e)) continue;
        if (out.Create() < 0) continue;
        out.InitCrc32();
        // A damaged object shows as a check-value difference below.
        e.GetDecompressor()->Decompress(a, out, e.mCompressedSize, out.mSize);
        // Closed before the check, so an error from closing is already in the status and Delete()
        // acts on a closed storage.
        out.Close();
        CheckExtractedCrc(e);
        if (out.mStatus >= 0) ++mCount;
    }
    StorageFailure();
    CollectEntryErrors(list);
    if (opened) a.Close();
    return mStatus < 0 ? static_cast<int32_t>(mStatus) : mCount;
}

} // namespace archive::bal
