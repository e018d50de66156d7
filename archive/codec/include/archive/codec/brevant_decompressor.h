// Decoder of the "Brevant" compressed stream (see brevant_compressor.h). It
// reads archives that arrive from outside, so every table length, code and
// run is checked and a damaged stream ends with a status, never an overrun.
#pragma once

#include <cstdint>
#include <memory>

#include "archive/codec/brevant_compressor.h"
#include "archive/codec/codec_storage.h"

namespace archive::brevant {

class BrevantDecompressor {
public:
    explicit BrevantDecompressor(int16_t level = 4);

    // Reads the engine data blob of a directory record: a short (the blob's
    // length, not checked) and the level as a short.
    int32_t ReadEngineData(CodecStorage& archive);

    // Expands `compressedSize` bytes of the input into the output, with the
    // output's CRC-32 register running. Level -1 copies the bytes. Returns 0
    // or a negative status (this object's, the input's or the output's).
    int32_t Decompress(CodecStorage& input, CodecStorage& output, int64_t compressedSize);

    // Stops expansion once more than `limit` bytes would be written (the
    // object's recorded size), so a damaged stream cannot swell without end.
    // A negative limit (the default) leaves the output unbounded.
    void SetOutputLimit(int64_t limit) { mOutputLimit = limit; }

    // True when the last Decompress met the end code (or copied a stored
    // object): false means the compressed data ran out first.
    bool ReachedEnd() const { return mReachedEnd; }

    std::unique_ptr<BrevantDecompressor> Clone(int engineType) const;

    int EngineType() const { return kBrevantEngineType; }
    const char* EngineName() const { return kBrevantEngineName; }
    int16_t GetLevel() const { return mLevel; }
    void SetLevel(int16_t level) { mLevel = level; }

    ALStatus mStatus;

private:
    int16_t mLevel;
    int64_t mOutputLimit = -1;
    bool mReachedEnd = false;
};

} // namespace archive::brevant
