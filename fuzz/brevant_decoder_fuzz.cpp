// Fuzz target for the Brevant decoder. The first byte chooses the mode:
// bit 7 clear decodes the rest as a compressed stream at level (byte % 6) - 1,
// bit 7 set compresses the rest at that level and checks that it expands back
// to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "archive/codec/brevant_compressor.h"
#include "archive/codec/brevant_decompressor.h"

namespace {

// An output that keeps only a count, so long expansions cost no memory.
class CountingStorage : public archive::brevant::CodecStorage {
public:
    int32_t Read(unsigned char*, int32_t) override { return 0; }
    int32_t Write(const unsigned char*, int32_t size) override {
        mPosition += size;
        if (mPosition > mSize) mSize = mPosition;
        return 0;
    }
    int64_t Tell() const override { return mPosition; }
    int32_t Seek(int64_t position) override {
        mPosition = position;
        return 0;
    }
    int64_t GetSize() const override { return mSize; }
    void InitCrc32() override {}

private:
    int64_t mPosition = 0;
    int64_t mSize = 0;
};

constexpr int64_t kOutputLimit = 1 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int16_t level = static_cast<int16_t>((data[0] & 0x7F) % 6 - 1);
    std::string body(reinterpret_cast<const char*>(data + 1), size - 1);

    if ((data[0] & 0x80) == 0) {
        archive::brevant::MemoryStorage input(body);
        CountingStorage output;
        archive::brevant::BrevantDecompressor decompressor(level);
        decompressor.SetOutputLimit(kOutputLimit);
        decompressor.Decompress(input, output, static_cast<int64_t>(body.size()));
        if (output.GetSize() > kOutputLimit) std::abort();
        return 0;
    }

    archive::brevant::MemoryStorage original(body);
    archive::brevant::MemoryStorage packed;
    archive::brevant::BrevantCompressor compressor(level, (data[0] & 0x40) != 0);
    if (compressor.Compress(original, packed) != 0) std::abort();
    packed.Seek(0);
    archive::brevant::MemoryStorage unpacked;
    archive::brevant::BrevantDecompressor decompressor(compressor.GetLevel());
    if (decompressor.Decompress(packed, unpacked, packed.GetSize()) != 0) std::abort();
    if (!decompressor.ReachedEnd() || unpacked.data() != body) std::abort();
    return 0;
}
