/*
 * Moves data between two storages through copy, deflate or Brevant engines, and hands out those
 * engines from a kit of prototypes. Compress() and Decompress() read from the input's current
 * position and report through a negative return value. The copy and deflate engines also restart
 * the CRC of the uncompressed side, which the archive code stores or compares. A kit keeps its
 * prototypes in the order they were added, and each Create call returns the first clone that
 * accepts the requested type. Type -1 suits every engine here, so the order also sets the default.
 */
#include "archive/bal/al_engines.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace archive::bal {

namespace {

constexpr int32_t kChunk = ALStorage::kBufferSize;

// The first failure among the engine and the two storages.
int32_t FirstFailure(ALStatus& engine, ALStorage& input, ALStorage& output) {
    // Checked in the order engine, input, output, so the engine's own error wins. Failures are
    // negative and success is 0, which lets callers use the result directly as an if condition.
    if (engine < 0) return engine;
    if (input.mStatus < 0) return input.mStatus;
    if (output.mStatus < 0) return output.mStatus;
    return 0;
}

} // namespace

// ---- engines without settings --------------------------------------------------------------

int32_t ALPlainDecompressor::ReadEngineData(ALStorage& archive) {
    // These engines have no settings, but the record still holds an engine data field. It has to
    // be passed over so that ReadRecord() finds the storage type byte next.
    return archive.SkipBlob();
}

// ---- Brevant ------------------------------------------------------------------------------

std::unique_ptr<ALCompressor> ALBrevantCompressor::Clone(int engineType) const {
    // A type of -1 accepts any engine; another mismatch gives null, which tells the kit to try its
    // next prototype. The copy takes over the level and the growth setting.
    if (engineType != -1 && engineType != AL_COMPRESSION_BREVANT) return nullptr;
    return std::make_unique<ALBrevantCompressor>(mEngine.GetLevel(), mEngine.GetFailOnGrowth());
}

// Writes the length 2 and then the level, so level 4 becomes the two shorts 2 and 4. ReadRecord()
// depends on this form when it has only a compressor to rebuild.
int32_t ALBrevantDecompressor::WriteEngineData(ALStorage& archive) const {
    if (archive.WriteShort(2) < 0) return archive.mStatus;
    return archive.WriteShort(mEngine.GetLevel());
}

int32_t ALBrevantDecompressor::Decompress(ALStorage& input, ALStorage& output,
                                          int64_t compressedSize, int64_t expectedSize) {
    // Set before each run, as every object has its own expected size and a clone or an earlier run
    // may carry another limit.
    mEngine.SetOutputLimit(expectedSize);
    return mEngine.Decompress(input, output, compressedSize);
}

std::unique_ptr<ALDecompressor> ALBrevantDecompressor::Clone(int engineType) const {
    if (engineType != -1 && engineType != AL_COMPRESSION_BREVANT) return nullptr;
    return std::make_unique<ALBrevantDecompressor>(mEngine.GetLevel());
}

// ---- copy ---------------------------------------------------------------------------------

int32_t ALCopyCompressor::Compress(ALStorage& input, ALStorage& output) {
    // Clears only the engine's status, so a failure with an earlier object does not count here. A
    // storage that has already failed still stops the call.
    mStatus.Clear();
    if (int32_t s = FirstFailure(mStatus, input, output)) return s;
    // Create() reads this CRC from the input after compression and stores it in the directory, so
    // it must cover this object's bytes alone.
    input.InitCrc32();
    std::vector<unsigned char> buffer(kChunk);
    for (;;) {
        const int32_t got = input.Read(buffer.data(), kChunk);
        // Zero is the end of the input and a negative value an error. Both leave the loop, and
        // FirstFailure() tells them apart.
        if (got <= 0) break;
        if (output.Write(buffer.data(), got) < 0) break;
    }
    return FirstFailure(mStatus, input, output);
}

std::unique_ptr<ALCompressor> ALCopyCompressor::Clone(int engineType) const {
    if (engineType != -1 && engineType != AL_COMPRESSION_COPY) return nullptr;
    return std::make_unique<ALCopyCompressor>();
}

// Copies the smaller of the two sizes: with 500 stored and 300 expected, 300 bytes are written. A
// negative expectedSize means no limit from that side. Input that ends early sets no engine error;
// in Extract() it shows up in the CRC comparison.
int32_t ALCopyDecompressor::Decompress(ALStorage& input, ALStorage& output, int64_t compressedSize,
                                       int64_t expectedSize) {
    mStatus.Clear();
    if (int32_t s = FirstFailure(mStatus, input, output)) return s;
    output.InitCrc32();
    std::vector<unsigned char> buffer(kChunk);
    int64_t left = compressedSize;
    if (expectedSize >= 0) left = std::min(left, expectedSize);
    while (left > 0) {
        // The minimum is taken in 64 bits before the cast, so a large remainder cannot be cut to a
        // wrong 32-bit value.
        const int32_t got =
            input.Read(buffer.data(), static_cast<int32_t>(std::min<int64_t>(left, kChunk)));
        if (got <= 0) break;
        if (output.Write(buffer.data(), got) < 0) break;
        left -= got;
    }
    return FirstFailure(mStatus, input, output);
}

std::unique_ptr<ALDecompressor> ALCopyDecompressor::Clone(int engineType) const {
    if (engineType != -1 && engineType != AL_COMPRESSION_COPY) return nullptr;
    return std::make_unique<ALCopyDecompressor>();
}

// ---- deflate and inflate -------------------------------------------------------------------

int32_t ALDeflateCompressor::Compress(ALStorage& input, ALStorage& output) {
    mStatus.Clear();
    if (int32_t s = FirstFailure(mStatus, input, output)) return s;
    input.InitCrc32();
    z_stream z{};
    // Negative window bits make zlib write raw deflate data without header or trailer. The inflate
    // engine below expects exactly that, so both signs must change together.
    if (deflateInit2(&z, mLevel, Z_DEFLATED, -mWindowBits, mMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        return mStatus.SetError(-1999, "Memory allocation failure in compression startup");
    std::vector<unsigned char> in(kChunk), out(kChunk);
    int flush = Z_NO_FLUSH;
    do {
        const int32_t got = input.Read(in.data(), kChunk);
        // Leaves through deflateEnd() below and not by a return, which would leak the zlib state.
        if (got < 0) break;
        // Z_FINISH is sent only with an empty read. Two and a half full buffers of input give
        // three Z_NO_FLUSH rounds and one Z_FINISH round, and an empty input goes straight to
        // Z_FINISH and still yields a complete stream.
        flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(got);
        // A completely filled output buffer may mean more is waiting inside zlib, so deflate() is
        // called again until it leaves room. Only then has it used up the input and may the buffer
        // be refilled.
        do {
            z.next_out = out.data();
            z.avail_out = kChunk;
            deflate(&z, flush);
            const int32_t have = kChunk - static_cast<int32_t>(z.avail_out);
            if (have > 0 && output.Write(out.data(), have) < 0) break;
        } while (z.avail_out == 0 && output.mStatus >= 0);
    } while (flush != Z_FINISH && output.mStatus >= 0);
    deflateEnd(&z);
    return FirstFailure(mStatus, input, output);
}

std::unique_ptr<ALCompressor> ALDeflateCompressor::Clone(int engineType) const {
    if (engineType != -1 && engineType != AL_COMPRESSION_DEFLATE) return nullptr;
    return std::make_unique<ALDeflateCompressor>(mLevel, mWindowBits, mMemLevel);
}

// Runs until zlib reports the end of the stream, not until compressedSize is used up. That size
// only limits how much is read, so the following objects in the archive are not touched.
int32_t ALInflateDecompressor::Decompress(ALStorage& input, ALStorage& output,
                                          int64_t compressedSize, int64_t expectedSize) {
    mStatus.Clear();
    if (int32_t s = FirstFailure(mStatus, input, output)) return s;
    output.InitCrc32();
    z_stream z{};
    // The largest window can read data made with any smaller one, so the compressor's window size
    // need not be stored.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return mStatus.SetError(-1999, "Memory allocation failure in expansion startup");
    std::vector<unsigned char> in(kChunk), out(kChunk);
    int64_t left = compressedSize;
    int64_t written = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        // Refills only when zlib has taken all input; an earlier read would overwrite bytes it has
        // not seen yet.
        if (z.avail_in == 0) {
            const int32_t want = static_cast<int32_t>(std::min<int64_t>(left, kChunk));
            // Once left is 0 nothing more is read, and a stream without its end marker is reported
            // as ended early.
            const int32_t got = want > 0 ? input.Read(in.data(), want) : 0;
            if (got <= 0) {
                mStatus.SetError(-1989, "Compressed data ended early in Inflate");
                break;
            }
            left -= got;
            z.next_in = in.data();
            z.avail_in = static_cast<uInt>(got);
        }
        z.next_out = out.data();
        z.avail_out = kChunk;
        rc = inflate(&z, Z_NO_FLUSH);
        // Z_BUF_ERROR only says that no progress was possible this time; the next round supplies
        // new input or a fresh output buffer.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
            mStatus.SetError(-1989, "Damaged data in Inflate");
            break;
        }
        int32_t have = kChunk - static_cast<int32_t>(z.avail_out);
        // Keeps the output from growing past the expected size. With 1000 expected, 900 written
        // and 200 new bytes, 100 are still written and the error is set.
        if (expectedSize >= 0 && written + have > expectedSize) {
            have = static_cast<int32_t>(expectedSize - written);
            mStatus.SetError(-1989, "Expanded data longer than the %lld bytes expected in Inflate",
                             static_cast<long long>(expectedSize));
        }
        if (have > 0 && output.Write(out.data(), have) < 0) break;
        written += have;
        // Tested after the write, so the bytes up to the expected size reach the output before the
        // loop ends.
        if (mStatus < 0) break;
    }
    inflateEnd(&z);
    return FirstFailure(mStatus, input, output);
}

std::unique_ptr<ALDecompressor> ALInflateDecompressor::Clone(int engineType) const {
    if (engineType != -1 && engineType != AL_COMPRESSION_DEFLATE) return nullptr;
    return std::make_unique<ALInflateDecompressor>();
}

// ---- the kit -------------------------------------------------------------------------------

ALEngineKit::ALEngineKit(const ALEngineKit& other) {
    *this = other;
}

// Makes a deep copy by cloning each prototype in the same order, which keeps the defaults the
// same. Clone() must return an object for -1, because the Create methods call through every stored
// pointer without a null check.
ALEngineKit& ALEngineKit::operator=(const ALEngineKit& other) {
    // Needed because the lists are cleared first; assigning a kit to itself would empty it.
    if (this == &other) return *this;
    mCompressors.clear();
    mDecompressors.clear();
    mStorages.clear();
    mEncryption.clear();
    for (const auto& p : other.mCompressors)
        mCompressors.push_back(p->Clone(-1));
    for (const auto& p : other.mDecompressors)
        mDecompressors.push_back(p->Clone(-1));
    for (const auto& p : other.mStorages) {
        auto copy = p->Clone("", -1);
        mStorages.push_back(std::move(copy));
    }
    for (const auto& p : other.mEncryption)
        mEncryption.push_back(p->Clone(-1));
    return *this;
}

// Takes ownership. What is added first is asked first, so it becomes the default for type -1.
void ALEngineKit::AddCompressor(std::unique_ptr<ALCompressor> p) {
    mCompressors.push_back(std::move(p));
}
void ALEngineKit::AddDecompressor(std::unique_ptr<ALDecompressor> p) {
    mDecompressors.push_back(std::move(p));
}
void ALEngineKit::AddStorage(std::unique_ptr<ALStorage> p) {
    mStorages.push_back(std::move(p));
}
void ALEngineKit::AddEncryption(std::unique_ptr<ALEncryptionEngine> p) {
    mEncryption.push_back(std::move(p));
}

// Each call gives the caller a new engine, so entries do not share status or settings. Null means
// no prototype takes the type, and ReadRecord() relies on that to keep unknown engines listable.
std::unique_ptr<ALCompressor> ALEngineKit::CreateCompressor(int engineType) const {
    for (const auto& p : mCompressors)
        if (auto made = p->Clone(engineType)) return made;
    return nullptr;
}

std::unique_ptr<ALDecompressor> ALEngineKit::CreateDecompressor(int engineType) const {
    for (const auto& p : mDecompressors)
        if (auto made = p->Clone(engineType)) return made;
    return nullptr;
}

// The clone is given its name at once. ReadRecord() treats null, a storage type the kit does not
// know, as an invalid archive.
std::unique_ptr<ALStorage> ALEngineKit::CreateStorage(std::string_view name,
                                                      int storageType) const {
    for (const auto& p : mStorages)
        if (auto made = p->Clone(name, storageType)) return made;
    return nullptr;
}

// The kits made below hold no encryption engine, so this gives null for them until the caller adds
// one with AddEncryption().
std::unique_ptr<ALEncryptionEngine> ALEngineKit::CreateEncryption(int engineType) const {
    for (const auto& p : mEncryption)
        if (auto made = p->Clone(engineType)) return made;
    return nullptr;
}

// Brevant comes first and is what type -1 yields; copy has to be asked for by its type. There are
// no decompressors, so ReadRecord() with this kit takes its compressor branch, and the entries can
// be listed but not extracted.
ALEngineKit MakeBalCreateKit(int16_t level) {
    ALEngineKit kit;
    kit.AddCompressor(std::make_unique<ALBrevantCompressor>(level, false));
    kit.AddCompressor(std::make_unique<ALCopyCompressor>());
    kit.AddStorage(std::make_unique<ALFile>());
    return kit;
}

ALEngineKit MakeBalExtractKit() {
    ALEngineKit kit;
    // Level 4 is just the prototype's starting value; ReadRecord() calls ReadEngineData() on each
    // clone before it is used.
    kit.AddDecompressor(std::make_unique<ALBrevantDecompressor>(4));
    kit.AddDecompressor(std::make_unique<ALCopyDecompressor>());
    kit.AddStorage(std::make_unique<ALFile>());
    kit.AddStorage(std::make_unique<ALMemory>());
    return kit;
}

// windowBits is passed as a positive number, since the compressor negates it itself to get raw
// deflate data.
ALEngineKit MakeZipCreateKit(int level, int windowBits, int memLevel) {
    ALEngineKit kit;
    kit.AddCompressor(std::make_unique<ALDeflateCompressor>(level, windowBits, memLevel));
    kit.AddCompressor(std::make_unique<ALCopyCompressor>());
    kit.AddStorage(std::make_unique<ALFile>());
    return kit;
}

// The inflate engine takes no settings, so archives made with any level, window or memory setting
// can use this one kit.
ALEngineKit MakeZipExtractKit() {
    ALEngineKit kit;
    kit.AddDecompressor(std::make_unique<ALInflateDecompressor>());
    kit.AddDecompressor(std::make_unique<ALCopyDecompressor>());
    kit.AddStorage(std::make_unique<ALFile>());
    kit.AddStorage(std::make_unique<ALMemory>());
    return kit;
}

} // namespace archive::bal
