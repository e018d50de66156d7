// The byte storage the compression engines read from and write to. The
// archive's storage objects implement it; MemoryStorage keeps the bytes in
// memory for the command-line tool, the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <string>

#include "archive/codec/al_status.h"

namespace archive::brevant {

class CodecStorage {
public:
    virtual ~CodecStorage() = default;

    // Reads up to `size` bytes at the current position. Returns the number of
    // bytes read (0 at the end) or a negative status code.
    virtual int32_t Read(unsigned char* data, int32_t size) = 0;
    // Writes `size` bytes at the current position. Returns 0 or a negative
    // status code.
    virtual int32_t Write(const unsigned char* data, int32_t size) = 0;
    virtual int64_t Tell() const = 0;
    // Returns 0 or a negative status code.
    virtual int32_t Seek(int64_t position) = 0;
    virtual int64_t GetSize() const = 0;
    // Starts (or restarts) the running CRC-32 register over the bytes that
    // pass through the storage from now on.
    virtual void InitCrc32() = 0;

    ALStatus mStatus;
};

// The CRC-32 register after `size` more bytes: the reflected CRC-32 with
// polynomial 0xEDB88320, started at 0xFFFFFFFF and never inverted at the end
// (the bitwise complement of the usual CRC-32 of the data).
uint32_t UpdateCrc32Register(uint32_t reg, const unsigned char* data, size_t size);

class MemoryStorage : public CodecStorage {
public:
    MemoryStorage() = default;
    explicit MemoryStorage(std::string data) : mData(std::move(data)) {}

    int32_t Read(unsigned char* data, int32_t size) override;
    int32_t Write(const unsigned char* data, int32_t size) override;
    int64_t Tell() const override { return mPosition; }
    int32_t Seek(int64_t position) override;
    int64_t GetSize() const override { return static_cast<int64_t>(mData.size()); }
    void InitCrc32() override;

    // The register over the bytes read or written since InitCrc32.
    uint32_t GetCrc32() const { return mCrc; }
    const std::string& data() const { return mData; }

private:
    std::string mData;
    int64_t mPosition = 0;
    bool mCrcOn = false;
    uint32_t mCrc = 0xFFFFFFFFu;
};

} // namespace archive::brevant
