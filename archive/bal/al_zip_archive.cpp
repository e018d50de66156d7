/*
 * Writes, lists and extracts ZIP files for an entry list, leaving the container format to the
 * platform's ZIP reader and writer. Create() packs the marked entries, pulling bytes through each
 * storage's own Read(). ReadDirectory() appends an entry for each object with its directory
 * position, and Extract() uses that position to find the object again. Read and extraction errors
 * stay in the object's storage until CollectEntryErrors() brings them to the archive. The
 * archive's own storage is not opened here; it only supplies the name and path.
 */
#include "archive/bal/al_zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/zip/zip_reader.h"
#include "platform/zip/zip_writer.h"

namespace archive::bal {

namespace fs = platform::fs;

namespace {

constexpr int kZipOpenStatus = -1201;
constexpr int kZipWriteStatus = -1204;

// "Version made by" high byte of a ZIP entry written on a Unix system.
constexpr unsigned kMadeOnUnix = 3;

std::string ArchivePath(ALStorage& storage) {
    // The cast holds because the constructor makes the archive's storage an ALFile.
    return static_cast<ALFile&>(storage).PhysicalPath();
}

// The archive's status for a file that could not be opened or created:
// "Unable to <action> <name>: <reason>".
int OpenFailure(ALStatus& status, const fs::Status& why, const std::string& archiveName,
                const char* action) {
    return status.SetError(kZipOpenStatus, "Unable to %s %s: %s", action, archiveName.c_str(),
                           why.message.c_str());
}

} // namespace

ALZipArchive::ALZipArchive(std::string_view fileName)
    : ALArchiveBase(std::make_unique<ALFile>(fileName), kZipArchiveVersion) {}

int32_t ALZipArchive::Create(ALEntryCollection& list) {
    mStatus.Clear();
    mCount = 0;
    const std::string path = ArchivePath(*mStorage);
    const std::string& archiveName = mStorage->mName.GetName();
    platform::zip::ZipWriter writer;
    if (const fs::Status created = writer.Create(path); !created) {
        if (created.code == EIO && writer.IoError().ok())
            return mStatus.SetError(kZipOpenStatus, "Unable to create %s", archiveName.c_str());
        return OpenFailure(mStatus, created, archiveName, "create");
    }

    list.UnmarkDuplicates("Duplicate entry in list passed to Create()");
    // Takes the mark from the archive's own name, so the file being written is not packed into
    // itself.
    list.SetMarks(archiveName.c_str(), false);

    for (auto& ep : list) {
        ALEntry& e = *ep;
        if (!e.IsMarked()) continue;
        if (!e.GetCompressor()) {
            mStatus.SetError(AL_NO_ENGINE, "No compression engine for storage object");
            break;
        }
        if (!e.GetStorage()) {
            mStatus.SetError(AL_NO_STORAGE, "No storage object for compression engine");
            break;
        }
        ALStorage& input = *e.GetStorage();
        if (input.Open() < 0) {
            mStatus.SetError(input.mStatus.GetStatusCode(), "%s: %s", e.GetName().c_str(),
                             input.mStatus.GetStatusDetail().c_str());
            break;
        }
        // Done after Open(), which needs the full name to find the file; the ZIP entry then gets
        // the short one.
        if (e.mOptions & AL_STRIP_ON_WRITE) input.mName.StripPath();

        platform::zip::ZipEntrySpec spec;
        spec.name = input.mName.GetName();
        const ALTimeDate& t = input.mTimeDate;
        spec.year = t.IsSet() ? t.year : 0;
        spec.month = t.month;
        spec.day = t.day;
        spec.hour = t.hour;
        spec.minute = t.minute;
        spec.second = t.second;
        spec.externalAttributes = input.mAttributes & 0x0F;
        spec.method = platform::zip::Method::Stored;
        // A compressor of another kind than deflate leaves the entry stored uncompressed.
        if (auto* deflater = dynamic_cast<ALDeflateCompressor*>(e.GetCompressor())) {
            spec.method = platform::zip::Method::Deflated;
            spec.level = deflater->Level();
            spec.windowBits = deflater->WindowBits();
            spec.memLevel = deflater->MemLevel();
        }
        spec.size = input.GetSize();
        e.mOffset = -1;
        input.InitCrc32();
        // The storage's own reads keep its check value and its status.
        const platform::zip::AddResult added =
            writer.AddEntry(spec, [&input](void* buffer, size_t capacity) -> int64_t {
                // The request is capped to what Read() can take. A failure goes to the writer as
                // -1, while the exact status stays with input.
                const int32_t got =
                    input.Read(static_cast<unsigned char*>(buffer),
                               static_cast<int32_t>(std::min<size_t>(capacity, INT32_MAX)));
                return got < 0 ? -1 : got;
            });
        // The check value and position are taken while input is still open, as Close() clears its
        // buffer position.
        e.mCrc32 = input.GetCrc32();
        input.mSize = input.Tell();
        input.Close();
        // Looked at before the writer's result, so that a failed read is reported as such and not
        // as a write error on the archive.
        if (input.mStatus < 0) break; // collected below
        if (added != platform::zip::AddResult::Added) {
            mStatus.SetError(kZipWriteStatus, "Write error on %s", archiveName.c_str());
            break;
        }
        ++mCount;
    }
    // Also reached after a break out of the loop. An error already recorded takes precedence over
    // one from closing.
    if (!writer.Close() && mStatus >= 0)
        mStatus.SetError(kZipWriteStatus, "Write error on %s", archiveName.c_str());
    CollectEntryErrors(list);
    return mStatus < 0 ? static_cast<int32_t>(mStatus) : mCount;
}

// Adds to whatever the list already holds. If the walk fails part way, the entries appended so far
// remain, so a caller must look at the result before using the list.
int32_t ALZipArchive::ReadDirectory(ALEntryCollection& list) {
    mStatus.Clear();
    mCount = 0;
    const std::string path = ArchivePath(*mStorage);
    const std::string& archiveName = mStorage->mName.GetName();
    if (!fs::IsRegularFile(path))
        return mStatus.SetError(kZipOpenStatus, "Unable to open %s", archiveName.c_str());
    platform::zip::ZipReader zip;
    if (const fs::Status opened = zip.Open(path); !opened) {
        if (opened.code == platform::zip::ZipReader::kNotAnArchive) return InvalidArchive();
        return OpenFailure(mStatus, opened, archiveName, "open");
    }
    const ALEngineKit& kit = list.GetKit();
    bool stored = true;
    const bool intact = zip.ForEachEntry([&](const platform::zip::ZipEntry& info) {
        // Folders stored in the ZIP file are not objects.
        if (info.IsFolder()) return true;
        // Stays null for a method other than these two. The entry is still listed, and
        // HasExtractEngines() turns it away at extraction.
        std::unique_ptr<ALDecompressor> decompressor;
        if (info.method == Z_DEFLATED)
            decompressor = kit.CreateDecompressor(AL_COMPRESSION_DEFLATE);
        else if (info.method == 0)
            decompressor = kit.CreateDecompressor(AL_COMPRESSION_COPY);
        std::unique_ptr<ALStorage> storage = kit.CreateStorage(info.name, AL_FILE_OBJECT);
        if (!storage) {
            stored = false;
            return false;
        }
        storage->mSize = static_cast<int64_t>(info.uncompressedSize);
        // ZIP dates start at 1980, so an earlier year means no usable date and the stamp stays
        // unset.
        if (info.year >= 1980) {
            storage->mTimeDate.year = static_cast<int16_t>(info.year);
            storage->mTimeDate.month = static_cast<int16_t>(info.month);
            storage->mTimeDate.day = static_cast<int16_t>(info.day);
            storage->mTimeDate.hour = static_cast<int16_t>(info.hour);
            storage->mTimeDate.minute = static_cast<int16_t>(info.minute);
            storage->mTimeDate.second = static_cast<int16_t>(info.second);
        }
        if ((info.versionMadeBy >> 8) == kMadeOnUnix) {
            // Unix systems keep the file mode in the upper 16 bits. Mode 0444 lacks 0200, the
            // owner's write bit, so such a file is marked read-only.
            const unsigned mode = info.externalAttributes >> 16;
            storage->mAttributes = ATTR_ARCHIVE | ((mode & 0200) ? 0 : ATTR_READ_ONLY);
        } else {
            storage->mAttributes = static_cast<uint16_t>(info.externalAttributes & 0x0F);
        }
        ALEntry& e = list.AddEntry(std::move(storage), nullptr, std::move(decompressor),
                                   info.Encrypted() ? kit.CreateEncryption(-1) : nullptr);
        e.SetEncrypted(info.Encrypted());
        // A ZIP file stores the CRC register inverted. Inverting it again gives the form in which
        // a storage's register runs, so the two can be compared after extraction.
        e.mCrc32 = ~info.crc;
        e.mCompressedSize = static_cast<int64_t>(info.compressedSize);
        e.mZipDirectoryPos = info.directoryPos;
        e.mZipFileNumber = info.fileNumber;
        e.mOffset = static_cast<int64_t>(info.directoryPos);
        ++mCount;
        return true;
    });
    if (!intact || !stored) return InvalidArchive();
    return mCount;
}

// Unlike the other two methods it keeps an earlier failure: a negative status left by
// ReadDirectory() stops it at once.
int32_t ALZipArchive::Extract(ALEntryCollection& list) {
    if (mStatus < 0) return mStatus;
    mCount = 0;
    const std::string path = ArchivePath(*mStorage);
    const std::string& archiveName = mStorage->mName.GetName();
    if (!fs::IsRegularFile(path)) return InvalidArchive();
    platform::zip::ZipReader zip;
    if (const fs::Status opened = zip.Open(path); !opened) {
        if (opened.code == platform::zip::ZipReader::kNotAnArchive) return InvalidArchive();
        return OpenFailure(mStatus, opened, archiveName, "open");
    }

    std::vector<unsigned char> buffer(ALStorage::kBufferSize);
    for (auto& ep : list) {
        ALEntry& e = *ep;
        // Has to come before the storage is dereferenced, since it also turns away entries that
        // have none.
        if (!SelectForExtract(e)) continue;
        ALStorage& out = *e.GetStorage();
        if (!HasExtractEngines(e)) continue;
        platform::zip::ZipEntry where;
        where.directoryPos = e.mZipDirectoryPos;
        where.fileNumber = e.mZipFileNumber;
        // A failure here belongs to one object: its storage takes the status and the loop goes on
        // with the next.
        if (!zip.OpenEntry(where)) {
            out.mStatus.SetError(AL_OBJECT_READ_ERROR, "Unable to read the object of %s from %s",
                                 out.mName.GetName().c_str(), archiveName.c_str());
            continue;
        }
        if (out.Create() < 0) {
            zip.CloseEntry();
            continue;
        }
        out.InitCrc32();
        int64_t left = out.mSize;
        for (;;) {
            const int got = zip.Read(buffer.data(), static_cast<unsigned>(buffer.size()));
            if (got < 0) {
                out.mStatus.SetError(AL_OBJECT_READ_ERROR, "Damaged object %s in %s",
                                     out.mName.GetName().c_str(), archiveName.c_str());
                break;
            }
            if (got == 0) break;
            // Never more than the recorded size.
            const int32_t put = static_cast<int32_t>(std::min<int64_t>(got, left < 0 ? 0 : left));
            // With 10 bytes left and 16 read, 10 are written and the loop ends below, since put is
            // less than got. With none left nothing is written.
            if (put > 0 && out.Write(buffer.data(), put) < 0) break;
            left -= put;
            if (put < got) break;
        }
        zip.CloseEntry(); // the check value is compared below
        // Writes out what is still buffered and, for a disk file, sets the recorded time and
        // attributes. It comes before the count, because a failed last write must keep the object
        // from counting as extracted.
        out.Close();
        CheckExtractedCrc(e);
        if (out.mStatus >= 0) ++mCount;
    }
    zip.Close();
    CollectEntryErrors(list);
    return mStatus < 0 ? static_cast<int32_t>(mStatus) : mCount;
}

} // namespace archive::bal
