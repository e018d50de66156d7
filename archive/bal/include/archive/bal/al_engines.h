// Compression engines as the archive objects use them, and the engine kit
// from which entries get new engines and storage objects. The BAL side has
// the Brevant engine (type 1) and the copy engine (type 0); the ZIP side has
// deflate (type 8, the ZIP method number) and the copy engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "archive/bal/al_storage.h"
#include "archive/codec/brevant_compressor.h"
#include "archive/codec/brevant_decompressor.h"

namespace archive::bal {

constexpr int AL_COMPRESSION_COPY = 0;
constexpr int AL_COMPRESSION_BREVANT = 1;
constexpr int AL_COMPRESSION_DEFLATE = 8;

class ALCompressor {
public:
    virtual ~ALCompressor() = default;
    virtual int EngineType() const = 0;
    virtual const char* EngineName() const = 0;
    // Compresses the input from its position to its end into the output,
    // with the input's CRC-32 register running. 0 or a negative status.
    virtual int32_t Compress(ALStorage& input, ALStorage& output) = 0;
    // The engine data blob of a directory record.
    virtual int32_t WriteEngineData(ALStorage& archive) const = 0;
    virtual std::unique_ptr<ALCompressor> Clone(int engineType) const = 0;
    virtual ALStatus& Status() = 0;
};

class ALDecompressor {
public:
    virtual ~ALDecompressor() = default;
    virtual int EngineType() const = 0;
    virtual const char* EngineName() const = 0;
    virtual int32_t ReadEngineData(ALStorage& archive) = 0;
    virtual int32_t WriteEngineData(ALStorage& archive) const = 0;
    // Expands `compressedSize` bytes of the input into the output with the
    // output's CRC-32 register running; no more than `expectedSize` bytes are
    // written (a negative value: no limit). 0 or a negative status.
    virtual int32_t Decompress(ALStorage& input, ALStorage& output, int64_t compressedSize,
                               int64_t expectedSize) = 0;
    virtual std::unique_ptr<ALDecompressor> Clone(int engineType) const = 0;
    virtual ALStatus& Status() = 0;
};

// The program never builds one; an encrypted entry finds none and is refused.
class ALEncryptionEngine {
public:
    virtual ~ALEncryptionEngine() = default;
    virtual std::unique_ptr<ALEncryptionEngine> Clone(int engineType) const = 0;
};

// ---- the engines ------------------------------------------------------------------------

// Base of the engines with no settings in the directory record (an empty
// engine data blob) and a status of their own: copy and deflate.
class ALPlainCompressor : public ALCompressor {
public:
    int32_t WriteEngineData(ALStorage& archive) const override { return archive.WriteShort(0); }
    ALStatus& Status() override { return mStatus; }

protected:
    ALStatus mStatus;
};

// Base of the decompressors with no settings in the directory record: the
// engine data blob is skipped when read and written empty.
class ALPlainDecompressor : public ALDecompressor {
public:
    int32_t ReadEngineData(ALStorage& archive) override;
    int32_t WriteEngineData(ALStorage& archive) const override { return archive.WriteShort(0); }
    ALStatus& Status() override { return mStatus; }

protected:
    ALStatus mStatus;
};

class ALBrevantCompressor : public ALCompressor {
public:
    explicit ALBrevantCompressor(int16_t level = 4, bool failOnGrowth = false)
        : mEngine(level, failOnGrowth) {}
    int EngineType() const override { return AL_COMPRESSION_BREVANT; }
    const char* EngineName() const override { return archive::brevant::kBrevantEngineName; }
    int32_t Compress(ALStorage& input, ALStorage& output) override {
        return mEngine.Compress(input, output);
    }
    int32_t WriteEngineData(ALStorage& archive) const override {
        return mEngine.WriteEngineData(archive);
    }
    std::unique_ptr<ALCompressor> Clone(int engineType) const override;
    ALStatus& Status() override { return mEngine.mStatus; }
    int16_t GetLevel() const { return mEngine.GetLevel(); }

private:
    archive::brevant::BrevantCompressor mEngine;
};

class ALBrevantDecompressor : public ALDecompressor {
public:
    explicit ALBrevantDecompressor(int16_t level = 4) : mEngine(level) {}
    int EngineType() const override { return AL_COMPRESSION_BREVANT; }
    const char* EngineName() const override { return archive::brevant::kBrevantEngineName; }
    int32_t ReadEngineData(ALStorage& archive) override { return mEngine.ReadEngineData(archive); }
    int32_t WriteEngineData(ALStorage& archive) const override;
    int32_t Decompress(ALStorage& input, ALStorage& output, int64_t compressedSize,
                       int64_t expectedSize) override;
    std::unique_ptr<ALDecompressor> Clone(int engineType) const override;
    ALStatus& Status() override { return mEngine.mStatus; }
    int16_t GetLevel() const { return mEngine.GetLevel(); }

private:
    archive::brevant::BrevantDecompressor mEngine;
};

// "Binary copy": the object is the data as it stands; empty engine data.
class ALCopyCompressor : public ALPlainCompressor {
public:
    int EngineType() const override { return AL_COMPRESSION_COPY; }
    const char* EngineName() const override { return "Binary copy"; }
    int32_t Compress(ALStorage& input, ALStorage& output) override;
    std::unique_ptr<ALCompressor> Clone(int engineType) const override;
};

class ALCopyDecompressor : public ALPlainDecompressor {
public:
    int EngineType() const override { return AL_COMPRESSION_COPY; }
    const char* EngineName() const override { return "Binary copy"; }
    int32_t Decompress(ALStorage& input, ALStorage& output, int64_t compressedSize,
                       int64_t expectedSize) override;
    std::unique_ptr<ALDecompressor> Clone(int engineType) const override;
};

// Deflate of the ZIP side: its settings are handed to the ZIP writer, which
// deflates through zlib (raw deflate, default strategy).
class ALDeflateCompressor : public ALPlainCompressor {
public:
    ALDeflateCompressor(int level = 6, int windowBits = 15, int memLevel = 8)
        : mLevel(level), mWindowBits(windowBits), mMemLevel(memLevel) {}
    int EngineType() const override { return AL_COMPRESSION_DEFLATE; }
    const char* EngineName() const override { return "Deflate"; }
    // Raw deflate of the whole input (used outside a ZIP container).
    int32_t Compress(ALStorage& input, ALStorage& output) override;
    std::unique_ptr<ALCompressor> Clone(int engineType) const override;
    int Level() const { return mLevel; }
    int WindowBits() const { return mWindowBits; }
    int MemLevel() const { return mMemLevel; }

private:
    int mLevel;
    int mWindowBits;
    int mMemLevel;
};

class ALInflateDecompressor : public ALPlainDecompressor {
public:
    int EngineType() const override { return AL_COMPRESSION_DEFLATE; }
    const char* EngineName() const override { return "Inflate"; }
    // Raw inflate of `compressedSize` bytes.
    int32_t Decompress(ALStorage& input, ALStorage& output, int64_t compressedSize,
                       int64_t expectedSize) override;
    std::unique_ptr<ALDecompressor> Clone(int engineType) const override;
};

// ---- the kit ------------------------------------------------------------------------------

// Prototypes of compressors, decompressors, storage objects and encryption
// engines. Asking for a type gives a new copy of the first prototype that
// answers to it; type -1 takes the first prototype.
class ALEngineKit {
public:
    ALEngineKit() = default;
    ALEngineKit(const ALEngineKit& other);
    ALEngineKit& operator=(const ALEngineKit& other);
    ALEngineKit(ALEngineKit&&) = default;
    ALEngineKit& operator=(ALEngineKit&&) = default;

    void AddCompressor(std::unique_ptr<ALCompressor> prototype);
    void AddDecompressor(std::unique_ptr<ALDecompressor> prototype);
    void AddStorage(std::unique_ptr<ALStorage> prototype);
    void AddEncryption(std::unique_ptr<ALEncryptionEngine> prototype);

    std::unique_ptr<ALCompressor> CreateCompressor(int engineType) const;
    std::unique_ptr<ALDecompressor> CreateDecompressor(int engineType) const;
    std::unique_ptr<ALStorage> CreateStorage(std::string_view name, int storageType) const;
    std::unique_ptr<ALEncryptionEngine> CreateEncryption(int engineType) const;

private:
    std::vector<std::unique_ptr<ALCompressor>> mCompressors;
    std::vector<std::unique_ptr<ALDecompressor>> mDecompressors;
    std::vector<std::unique_ptr<ALStorage>> mStorages;
    std::vector<std::unique_ptr<ALEncryptionEngine>> mEncryption;
};

// Brevant at `level` (fail-on-growth clear) and the copy engine; disk files.
ALEngineKit MakeBalCreateKit(int16_t level);
// Brevant (level 4, replaced by each record's) and the copy engine; disk
// files and memory.
ALEngineKit MakeBalExtractKit();
// Deflate with the settings, and the copy engine; disk files.
ALEngineKit MakeZipCreateKit(int level, int windowBits, int memLevel);
// Inflate and the copy engine; disk files and memory.
ALEngineKit MakeZipExtractKit();

} // namespace archive::bal
