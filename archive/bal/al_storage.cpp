/*
 * Puts one buffer between callers and positioned raw access to a disk file or a memory string.
 * Read(), Write() and Seek() work on that buffer and reach the medium through RawRead() and
 * RawWrite(); the typed big-endian readers and writers sit on top. The buffer holds either
 * read-ahead or pending writes, told apart by mDirty. A negative mStatus sticks: later reads,
 * writes and seeks return it at once until it is cleared by opening or creating again. Written
 * bytes may stay in the buffer until Close(), so a writer must call Close() and look at its
 * result.
 */
#include "archive/bal/al_storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/fs/file.h"
#include "platform/fs/fs.h"

namespace archive::bal {

namespace fs = platform::fs;

// ---- ALStorage -----------------------------------------------------------------------------

ALStorage::ALStorage(std::string_view name, int type) : mName(name), mType(type) {}

// Drops whatever the buffer holds without writing it, so pending writes must be flushed first.
void ALStorage::ResetBuffer(int64_t position) {
    mBufferStart = position;
    mBufferPos = 0;
    mBufferLen = 0;
    mDirty = false;
}

// mDirty is cleared before the write, so a block that fails is not tried again by the next
// Flush(). The buffer and its position stay as they are; callers move on with ResetBuffer().
int32_t ALStorage::Flush() {
    if (mDirty && mBufferLen > 0) {
        mDirty = false;
        if (RawWrite(mBufferStart, mBuffer.data(), mBufferLen) < 0) return mStatus;
    }
    mDirty = false;
    return 0;
}

// Returns the number of bytes delivered, which falls below a positive size only at the end of the
// data, or the negative status. After a failure part way, the CRC does not include the bytes
// already copied.
int32_t ALStorage::Read(unsigned char* data, int32_t size) {
    if (mStatus < 0) return mStatus;
    if (size <= 0) return 0;
    if (mBuffer.empty()) mBuffer.resize(kBufferSize);
    int32_t done = 0;
    while (done < size) {
        if (mBufferPos >= mBufferLen) {
            // After writes mBufferPos equals mBufferLen, so a read that follows a write lands here
            // and puts the pending bytes out before they are replaced.
            if (mDirty && Flush() < 0) return mStatus;
            ResetBuffer(Tell());
            if (size - done >= kBufferSize) {
                // A large read goes straight to the caller: the buffer would
                // only add a copy.
                const int32_t got = RawRead(mBufferStart, data + done, size - done);
                if (got < 0) return mStatus;
                if (got == 0) break;
                // Leaves an empty buffer just past the bytes delivered, so that the next pass
                // reads from there.
                ResetBuffer(mBufferStart + got);
                done += got;
                continue;
            }
            const int32_t got = RawRead(mBufferStart, mBuffer.data(), kBufferSize);
            if (got < 0) return mStatus;
            if (got == 0) break;
            mBufferLen = got;
        }
        const int32_t n = std::min(size - done, mBufferLen - mBufferPos);
        std::memcpy(data + done, mBuffer.data() + mBufferPos, static_cast<size_t>(n));
        mBufferPos += n;
        done += n;
    }
    // The CRC covers only bytes handed to the caller, not the read-ahead still in the buffer.
    if (mCrcOn && done > 0)
        mCrc = archive::brevant::UpdateCrc32Register(mCrc, data, static_cast<size_t>(done));
    return done;
}

// Returns 0 on success, not a count. Data is first copied to the buffer, so an error of the medium
// may show only in a later Write(), Seek() or Close().
int32_t ALStorage::Write(const unsigned char* data, int32_t size) {
    if (mStatus < 0) return mStatus;
    if (size <= 0) return 0;
    if (mBuffer.empty()) mBuffer.resize(kBufferSize);
    // The write has to land where the caller stopped reading, not where the read-ahead ended.
    if (!mDirty && mBufferLen > 0) ResetBuffer(Tell()); // drop read-ahead
    if (mCrcOn) mCrc = archive::brevant::UpdateCrc32Register(mCrc, data, static_cast<size_t>(size));
    int32_t done = 0;
    while (done < size) {
        if (mBufferPos >= kBufferSize) {
            if (Flush() < 0) return mStatus;
            ResetBuffer(mBufferStart + kBufferSize);
        }
        const int32_t n = std::min(size - done, kBufferSize - mBufferPos);
        std::memcpy(mBuffer.data() + mBufferPos, data + done, static_cast<size_t>(n));
        mBufferPos += n;
        mBufferLen = std::max(mBufferLen, mBufferPos);
        mDirty = true;
        done += n;
    }
    return 0;
}

// The position is not checked against the size. The buffer is dropped even if the target lies
// inside it.
int32_t ALStorage::Seek(int64_t position) {
    if (mStatus < 0) return mStatus;
    if (position < 0)
        return mStatus.SetError(kSeekStatus, "Seek to a negative position in %s",
                                mName.GetName().c_str());
    if (mDirty && Flush() < 0) return mStatus;
    ResetBuffer(position);
    return 0;
}

// Pending writes may reach past what the medium holds: with 100 raw bytes and 20 pending from
// position 100 the size is 120. For an overwrite in the middle the raw size is the larger.
int64_t ALStorage::GetSize() const {
    const int64_t raw = RawSize();
    return mDirty ? std::max(raw, mBufferStart + mBufferLen) : raw;
}

// Starts the check value afresh with all bits set, as CRC-32 does. From here on both Read() and
// Write() feed it, while Seek() leaves it alone.
void ALStorage::InitCrc32() {
    mCrcOn = true;
    mCrc = 0xFFFFFFFFu;
}

// Returns 0 rather than a count, and turns a short read into an error that sticks in mStatus.
int32_t ALStorage::ReadExactly(unsigned char* data, int32_t size) {
    const int32_t got = Read(data, size);
    if (got < 0) return got;
    if (got < size)
        return mStatus.SetError(kEndOfFileStatus, "Unexpected end of file in %s",
                                mName.GetName().c_str());
    return 0;
}

int32_t ALStorage::ReadByte(uint8_t& value) {
    unsigned char b[1];
    if (ReadExactly(b, 1) < 0) return mStatus;
    value = b[0];
    return 0;
}

int32_t ALStorage::ReadShort(int16_t& value) {
    unsigned char b[2];
    if (ReadExactly(b, 2) < 0) return mStatus;
    // High byte first: 01 02 gives 258, and FF FE gives -2 through the signed cast.
    value = static_cast<int16_t>((b[0] << 8) | b[1]);
    return 0;
}

int32_t ALStorage::ReadLong(int32_t& value) {
    unsigned char b[4];
    if (ReadExactly(b, 4) < 0) return mStatus;
    // Each byte is widened to unsigned before the shift, since a top byte of 0x80 or more would
    // overflow a signed int.
    value = static_cast<int32_t>((uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) |
                                 (uint32_t{b[2]} << 8) | b[3]);
    return 0;
}

// Lengths are signed shorts, so the bytes 80 00 read as -32768 and are refused before a buffer is
// sized with them.
int32_t ALStorage::ReadLength(int16_t& length) {
    if (ReadShort(length) < 0) return mStatus;
    if (length < 0)
        return mStatus.SetError(kBadStringLengthStatus,
                                "Error reading string lengthin ReadString() for object %s",
                                mName.GetName().c_str());
    return 0;
}

int32_t ALStorage::ReadString(std::string& value) {
    int16_t length = 0;
    if (ReadLength(length) < 0) return mStatus;
    value.assign(static_cast<size_t>(length), '\0');
    if (length > 0 && ReadExactly(reinterpret_cast<unsigned char*>(value.data()), length) < 0)
        return mStatus;
    return 0;
}

int32_t ALStorage::WriteByte(uint8_t value) {
    return Write(&value, 1);
}

int32_t ALStorage::WriteShort(int16_t value) {
    const auto v = static_cast<uint16_t>(value);
    const unsigned char b[2] = {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    return Write(b, 2);
}

int32_t ALStorage::WriteLong(int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    const unsigned char b[4] = {static_cast<unsigned char>(v >> 24),
                                static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    return Write(b, 4);
}

// A longer value is cut without an error. Without the limit a length of 32768 would be stored as
// -32768, which ReadLength() refuses.
int32_t ALStorage::WriteString(std::string_view value) {
    // A directory string holds at most 32767 bytes.
    const size_t length = std::min<size_t>(value.size(), 32767);
    if (WriteShort(static_cast<int16_t>(length)) < 0) return mStatus;
    return Write(reinterpret_cast<const unsigned char*>(value.data()),
                 static_cast<int32_t>(length));
}

int32_t ALStorage::WriteStorageData() {
    return WriteShort(0);
}

int32_t ALStorage::ReadStorageData() {
    return SkipBlob();
}

int32_t ALStorage::SkipBlob() {
    int16_t length = 0;
    if (ReadLength(length) < 0) return mStatus;
    // Moves forward without reading, so the blob stays out of the CRC.
    return Seek(Tell() + length);
}

// ---- ALFile --------------------------------------------------------------------------------

ALFile::ALFile(std::string_view name) : ALStorage(name, AL_FILE_OBJECT) {}

ALFile::~ALFile() = default;

// Built afresh from the current name and directory on each call, whereas mPath keeps the path last
// used by Open() or Create().
std::string ALFile::PhysicalPath() const {
    const std::string path = mDirectory.empty() ? fs::MapWindowsPath(mName.GetName())
                                                : fs::JoinPath(mDirectory, mName.GetName());
    return fs::ResolveCase(path);
}

int32_t ALFile::Fail(int code, const char* what, int err) {
    return mStatus.SetError(code, "%s %s: %s", what, mName.GetName().c_str(),
                            fs::ReasonText(err).c_str());
}

// Opens for reading only. A file that is already open keeps its position, buffer and status.
int32_t ALFile::Open() {
    if (mFile.IsOpen()) return 0;
    mStatus.Clear();
    mPath = PhysicalPath();
    if (!mFile.Open(mPath, fs::File::Access::Read)) return Fail(kOpenStatus, "Unable to open");
    struct stat st {};
    if (fstat(mFile.Descriptor(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // Read before Close(), which may change errno. st starts zeroed, so a failed fstat() does
        // not pass for a directory.
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        mFile.Close();
        return Fail(kOpenStatus, "Unable to open", err);
    }
    mSize = st.st_size;
    mTimeDate = ALTimeDate::FromFileTime(st.st_mtime);
    // Files carry the archive attribute, as files do that were written since
    // the last backup; read-only is the owner's missing write permission.
    mAttributes = ATTR_ARCHIVE;
    if (!(st.st_mode & S_IWUSR)) mAttributes |= ATTR_READ_ONLY;
    mCreated = false;
    ResetBuffer(0);
    return 0;
}

// Leaves mTimeDate and mAttributes as the caller set them, since Close() puts them on the finished
// file.
int32_t ALFile::Create() {
    if (mFile.IsOpen()) Close();
    mStatus.Clear();
    mPath = PhysicalPath();
    // A link in the way is not followed: the file is written where it is named.
    if (!mFile.Open(mPath, fs::File::Access::Create, fs::File::kNoFollow))
        return Fail(kCreateStatus, "Unable to create");
    mCreated = true;
    ResetBuffer(0);
    return 0;
}

int32_t ALFile::Close() {
    if (!mFile.IsOpen()) return mStatus;
    // Pending data goes out first, because a write after futimens() would set the modification
    // time to now again.
    Flush();
    if (mCreated && mStatus >= 0) {
        if (mTimeDate.IsSet()) {
            struct timespec times[2];
            times[0].tv_sec = 0;
            times[0].tv_nsec = UTIME_NOW;
            times[1].tv_sec = mTimeDate.ToFileTime();
            times[1].tv_nsec = 0;
            futimens(mFile.Descriptor(), times);
        }
        struct stat st {};
        if (fstat(mFile.Descriptor(), &st) == 0) {
            mode_t mode = st.st_mode & 07777;
            const uint16_t attributes = (mAttributes & ATTR_NO_ATTRIBUTES) ? 0 : mAttributes;
            // Takes write permission from owner, group and others, so mode 0644 becomes 0444.
            if (attributes & ATTR_READ_ONLY)
                mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
            fchmod(mFile.Descriptor(), mode);
        }
    }
    // Closing can itself report a failed write. It is recorded only if no earlier error stands, so
    // the first cause is kept.
    if (!mFile.Close() && mStatus >= 0) Fail(kWriteStatus, "Write error on");
    mCreated = false;
    mBufferLen = mBufferPos = 0;
    return mStatus;
}

int32_t ALFile::Delete() {
    if (mFile.IsOpen()) Close();
    const std::string path = PhysicalPath();
    const fs::Status s = fs::RemoveFile(path);
    if (!s) return Fail(kDeleteStatus, "Unable to delete", s.code);
    return 0;
}

// Only the given name goes into the new, unopened object; contents, directory and stamps are not
// carried over. A type of -1 stands for this object's own type.
std::unique_ptr<ALStorage> ALFile::Clone(std::string_view name, int type) const {
    if (type != -1 && type != AL_FILE_OBJECT) return nullptr;
    return std::make_unique<ALFile>(name);
}

int32_t ALFile::RawRead(int64_t position, unsigned char* data, int32_t size) {
    if (!mFile.IsOpen())
        return mStatus.SetError(kReadStatus, "Read error on %s: not open", mName.GetName().c_str());
    const int64_t got = mFile.ReadAt(position, data, static_cast<size_t>(size));
    if (got < 0) return Fail(kReadStatus, "Read error on");
    return static_cast<int32_t>(got);
}

int32_t ALFile::RawWrite(int64_t position, const unsigned char* data, int32_t size) {
    if (!mFile.IsOpen())
        return mStatus.SetError(kWriteStatus, "Write error on %s: not open",
                                mName.GetName().c_str());
    if (!mFile.WriteAt(position, data, static_cast<size_t>(size)))
        return Fail(kWriteStatus, "Write error on");
    return 0;
}

// An open file is asked each time because writes make it grow; a closed one answers with mSize,
// where a negative value counts as 0.
int64_t ALFile::RawSize() const {
    if (!mFile.IsOpen()) return mSize < 0 ? 0 : mSize;
    struct stat st {};
    if (fstat(mFile.Descriptor(), &st) != 0) return 0;
    return st.st_size;
}

// ---- ALMemory ------------------------------------------------------------------------------

ALMemory::ALMemory(std::string_view name, std::string data)
    : ALStorage(name, AL_MEMORY_OBJECT), mData(std::move(data)) {}

int32_t ALMemory::Open() {
    mStatus.Clear();
    mOpen = true;
    mSize = static_cast<int64_t>(mData.size());
    ResetBuffer(0);
    return 0;
}

int32_t ALMemory::Create() {
    mStatus.Clear();
    mData.clear();
    mOpen = true;
    ResetBuffer(0);
    return 0;
}

int32_t ALMemory::Close() {
    if (!mOpen) return mStatus;
    Flush();
    mOpen = false;
    mBufferLen = mBufferPos = 0;
    return mStatus;
}

int32_t ALMemory::Delete() {
    mData.clear();
    return 0;
}

std::unique_ptr<ALStorage> ALMemory::Clone(std::string_view name, int type) const {
    if (type != -1 && type != AL_MEMORY_OBJECT) return nullptr;
    return std::make_unique<ALMemory>(name);
}

int32_t ALMemory::RawRead(int64_t position, unsigned char* data, int32_t size) {
    if (position >= static_cast<int64_t>(mData.size())) return 0;
    const int64_t n = std::min<int64_t>(size, static_cast<int64_t>(mData.size()) - position);
    std::memcpy(data, mData.data() + position, static_cast<size_t>(n));
    return static_cast<int32_t>(n);
}

int32_t ALMemory::RawWrite(int64_t position, const unsigned char* data, int32_t size) {
    const size_t end = static_cast<size_t>(position) + static_cast<size_t>(size);
    try {
        // Writing beyond the end fills the gap with zero bytes: 4 bytes at position 10 of a 6-byte
        // string make it 14 long, with bytes 6 to 9 zero.
        if (end > mData.size()) mData.resize(end);
    } catch (const std::bad_alloc&) {
        return mStatus.SetError(kBufferAllocationStatus, "Allocation of buffer failed in Open()");
    }
    std::memcpy(mData.data() + position, data, static_cast<size_t>(size));
    return 0;
}

} // namespace archive::bal
