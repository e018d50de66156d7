// The "Brevant" compression engine of the archive: LZ77 over a sliding window
// of 1 to 16 KiB with Huffman codes rebuilt for every block. The provider's
// server reads this stream, so the encoder is deterministic to the byte.
#pragma once

#include <cstdint>
#include <memory>

#include "archive/codec/codec_storage.h"

namespace archive::brevant {

// Engine types of the archive's directory records.
constexpr int kCopyEngineType = 0;
constexpr int kBrevantEngineType = 1;
constexpr const char* kBrevantEngineName = "Brevant";

// Status codes of the engines.
constexpr int kBadLevelStatus = -1990;
constexpr int kAllocationStatus = -1999;
constexpr int kDamagedStreamStatus = -1989;

class BrevantCompressor {
public:
    // level 0 to 4 compresses with a window of 2^(level+10) bytes; -1 stores.
    // With failOnGrowth the object is stored as soon as the compressed form
    // would not be smaller than the input.
    explicit BrevantCompressor(int16_t level = 4, bool failOnGrowth = false);

    // Compresses from the input's position to its end into the output at its
    // position, with the input's CRC-32 register running. When the level is
    // -1 or the engine gives up, the input is copied and the level becomes -1.
    // Returns 0 or a negative status (this object's, the input's or the
    // output's).
    int32_t Compress(CodecStorage& input, CodecStorage& output);

    // The engine data blob of the directory record: short 2, then the level.
    int32_t WriteEngineData(CodecStorage& archive) const;

    // A new compressor with the same level and flag for engine type -1 or 1.
    std::unique_ptr<BrevantCompressor> Clone(int engineType) const;

    int EngineType() const { return kBrevantEngineType; }
    const char* EngineName() const { return kBrevantEngineName; }
    int16_t GetLevel() const { return mLevel; }
    bool GetFailOnGrowth() const { return mFailOnGrowth; }

    ALStatus mStatus;

private:
    int16_t mLevel;
    bool mFailOnGrowth;
};

} // namespace archive::brevant
