// Storage objects of the archive: a byte store with a name, a size, a time
// stamp and an attribute word, read and written through a 4096-byte buffer
// with an optional running CRC-32 register, plus the big-endian numbers and
// length-prefixed strings of the archive's directory. ALFile keeps the bytes
// in a disk file, ALMemory in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/bal/al_pathname.h"
#include "archive/bal/al_timedate.h"
#include "archive/codec/al_status.h"
#include "archive/codec/codec_storage.h"
#include "platform/fs/file.h"

namespace archive::bal {

using archive::brevant::ALStatus;

// Storage types of the directory records (low 7 bits of the type byte).
enum ALStorageType { AL_MEMORY_OBJECT = 0, AL_FILE_OBJECT = 1 };
constexpr int kEncryptedStorageBit = 0x80;

// Attribute word of the directory records.
enum ALAttribute : uint16_t {
    ATTR_READ_ONLY = 0x01,
    ATTR_SYSTEM = 0x02,
    ATTR_HIDDEN = 0x04,
    ATTR_ARCHIVE = 0x08,
    ATTR_NO_ATTRIBUTES = 0x10,
};

// Codes of the storage objects' own failures.
constexpr int kBufferAllocationStatus = -1200;
constexpr int kOpenStatus = -1201;
constexpr int kCreateStatus = -1202;
constexpr int kReadStatus = -1203;
constexpr int kWriteStatus = -1204;
constexpr int kSeekStatus = -1205;
constexpr int kDeleteStatus = -1206;
constexpr int kEndOfFileStatus = -1207;
constexpr int kBadStringLengthStatus = -1993;
constexpr int kStringAllocationStatus = -1999;

class ALStorage : public archive::brevant::CodecStorage {
public:
    static constexpr int32_t kBufferSize = 4096;

    ALStorage(std::string_view name, int type);
    ~ALStorage() override = default;

    int Type() const { return mType; }
    ALPathName mName;
    // The size of the object in bytes (from the file when opened for
    // reading, or from the directory record); -1 when unknown.
    int64_t mSize = -1;
    ALTimeDate mTimeDate;
    uint16_t mAttributes = 0;

    // Opens the existing object for reading, taking its size, time stamp and
    // attributes. Returns 0 or a negative status.
    virtual int32_t Open() = 0;
    // Creates the object afresh (an existing one is replaced) for writing
    // and reading. Returns 0 or a negative status.
    virtual int32_t Create() = 0;
    // Flushes and closes; a created disk file gets its time stamp and
    // attributes back here.
    virtual int32_t Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual int32_t Delete() = 0;
    // A new storage of this kind for the name, when `type` is -1 or this
    // kind's type; otherwise none.
    virtual std::unique_ptr<ALStorage> Clone(std::string_view name, int type) const = 0;

    // CodecStorage: buffered reads and writes with the CRC-32 register.
    int32_t Read(unsigned char* data, int32_t size) override;
    int32_t Write(const unsigned char* data, int32_t size) override;
    int64_t Tell() const override { return mBufferStart + mBufferPos; }
    int32_t Seek(int64_t position) override;
    int64_t GetSize() const override;
    void InitCrc32() override;
    // The CRC-32 register over the bytes moved since InitCrc32.
    uint32_t GetCrc32() const { return mCrc; }
    bool CrcOn() const { return mCrcOn; }

    // Big-endian numbers and length-prefixed strings. Each returns 0 or a
    // negative status; a short read sets an end-of-file status.
    int32_t ReadByte(uint8_t& value);
    int32_t ReadShort(int16_t& value);
    int32_t ReadLong(int32_t& value);
    int32_t ReadString(std::string& value);
    int32_t WriteByte(uint8_t value);
    int32_t WriteShort(int16_t value);
    int32_t WriteLong(int32_t value);
    int32_t WriteString(std::string_view value);

    // The storage-specific blob of a directory record (length 0 for both
    // kinds): written as 00 00, read by skipping its length.
    int32_t WriteStorageData();
    int32_t ReadStorageData();
    // Skips a blob of a directory record: a length, then that many bytes.
    int32_t SkipBlob();

    // Where a disk file of a bare name lives (an extraction's target); empty
    // means the name is a path of its own.
    std::string mDirectory;

protected:
    // The raw transfers beneath the buffer.
    virtual int32_t RawRead(int64_t position, unsigned char* data, int32_t size) = 0;
    virtual int32_t RawWrite(int64_t position, const unsigned char* data, int32_t size) = 0;
    virtual int64_t RawSize() const = 0;

    int32_t Flush();
    void ResetBuffer(int64_t position);
    int32_t ReadExactly(unsigned char* data, int32_t size);
    // The length before a directory string or blob; a negative one is an
    // error.
    int32_t ReadLength(int16_t& length);

    int mType;
    std::vector<unsigned char> mBuffer;
    int64_t mBufferStart = 0;
    int32_t mBufferPos = 0;
    int32_t mBufferLen = 0;
    bool mDirty = false;
    bool mCrcOn = false;
    uint32_t mCrc = 0xFFFFFFFFu;
};

// A disk file. Names are taken in the Windows spelling the program uses and
// existing files are found ignoring case.
class ALFile : public ALStorage {
public:
    explicit ALFile(std::string_view name = "");
    ~ALFile() override;

    int32_t Open() override;
    int32_t Create() override;
    int32_t Close() override;
    bool IsOpen() const override { return mFile.IsOpen(); }
    int32_t Delete() override;
    std::unique_ptr<ALStorage> Clone(std::string_view name, int type) const override;

    // The file system path the name stands for.
    std::string PhysicalPath() const;

protected:
    int32_t RawRead(int64_t position, unsigned char* data, int32_t size) override;
    int32_t RawWrite(int64_t position, const unsigned char* data, int32_t size) override;
    int64_t RawSize() const override;

private:
    int32_t Fail(int code, const char* what, int err);
    int32_t Fail(int code, const char* what) { return Fail(code, what, mFile.LastError().code); }

    platform::fs::File mFile;
    bool mCreated = false;
    std::string mPath;
};

// Bytes in memory.
class ALMemory : public ALStorage {
public:
    explicit ALMemory(std::string_view name = "", std::string data = {});

    int32_t Open() override;
    int32_t Create() override;
    int32_t Close() override;
    bool IsOpen() const override { return mOpen; }
    int32_t Delete() override;
    std::unique_ptr<ALStorage> Clone(std::string_view name, int type) const override;

    const std::string& data() const { return mData; }

protected:
    int32_t RawRead(int64_t position, unsigned char* data, int32_t size) override;
    int32_t RawWrite(int64_t position, const unsigned char* data, int32_t size) override;
    int64_t RawSize() const override { return static_cast<int64_t>(mData.size()); }

private:
    std::string mData;
    bool mOpen = false;
};

} // namespace archive::bal
