#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zlib.h>

#include "archive/codec/brevant_compressor.h"
#include "archive/codec/brevant_decompressor.h"
#include "testsupport/brevant/sample_data.h"

namespace {

using archive::brevant::BrevantCompressor;
using archive::brevant::BrevantDecompressor;
using archive::brevant::MemoryStorage;

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string Unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::string Compress(const std::string& data, int16_t level, bool failOnGrowth = false,
                     int16_t* levelAfter = nullptr) {
    MemoryStorage input(data);
    MemoryStorage output;
    BrevantCompressor compressor(level, failOnGrowth);
    EXPECT_EQ(compressor.Compress(input, output), 0) << compressor.mStatus.GetStatusDetail();
    if (levelAfter) *levelAfter = compressor.GetLevel();
    return output.data();
}

struct Expanded {
    int32_t status;
    bool reachedEnd;
    std::string data;
    std::string text;
};

Expanded Expand(const std::string& stream, int16_t level = 4, int64_t limit = -1) {
    MemoryStorage input(stream);
    MemoryStorage output;
    BrevantDecompressor decompressor(level);
    decompressor.SetOutputLimit(limit);
    const int32_t status =
        decompressor.Decompress(input, output, static_cast<int64_t>(stream.size()));
    return {status, decompressor.ReachedEnd(), output.data(),
            decompressor.mStatus.GetStatusDetail()};
}

// Writes bits most significant first, for streams built by hand.
class BitWriter {
public:
    void Put(int n, unsigned value) {
        for (int i = n - 1; i >= 0; --i) {
            mCurrent = static_cast<unsigned char>((mCurrent << 1) | ((value >> i) & 1));
            if (++mCount == 8) {
                mBytes += static_cast<char>(mCurrent);
                mCount = 0;
                mCurrent = 0;
            }
        }
    }
    std::string Bytes() {
        std::string out = mBytes;
        if (mCount) out += static_cast<char>(mCurrent << (8 - mCount));
        return out;
    }

private:
    std::string mBytes;
    unsigned char mCurrent = 0;
    int mCount = 0;
};

// Storage whose reads or writes fail after a number of bytes.
class FailingStorage : public archive::brevant::CodecStorage {
public:
    FailingStorage(std::string data, int64_t failAfter, bool failReads)
        : mData(std::move(data)), mFailAfter(failAfter), mFailReads(failReads) {}
    int32_t Read(unsigned char* data, int32_t size) override {
        if (mFailReads && mPosition + size > mFailAfter)
            return mStatus.SetError(-1100, "Read error");
        const int64_t count =
            std::min<int64_t>(size, static_cast<int64_t>(mData.size()) - mPosition);
        if (count <= 0) return 0;
        std::copy_n(mData.data() + mPosition, count, data);
        mPosition += count;
        return static_cast<int32_t>(count);
    }
    int32_t Write(const unsigned char*, int32_t size) override {
        if (!mFailReads && mPosition + size > mFailAfter)
            return mStatus.SetError(-1101, "Write error");
        mPosition += size;
        return 0;
    }
    int64_t Tell() const override { return mPosition; }
    int32_t Seek(int64_t position) override {
        mPosition = position;
        return 0;
    }
    int64_t GetSize() const override { return static_cast<int64_t>(mData.size()); }
    void InitCrc32() override {}

private:
    std::string mData;
    int64_t mPosition = 0;
    int64_t mFailAfter;
    bool mFailReads;
};

// Records the size of every write.
class RecordingStorage : public MemoryStorage {
public:
    int32_t Write(const unsigned char* data, int32_t size) override {
        writes.push_back(size);
        return MemoryStorage::Write(data, size);
    }
    std::vector<int32_t> writes;
};

// ---- fixed streams ---------------------------------------------------------

TEST(BrevantStream, EmptyInputGivesTheSevenByteStreamAtEveryLevel) {
    for (int16_t level = 0; level <= 4; ++level) {
        EXPECT_EQ(Hex(Compress("", level)), "000100001fe000") << "level " << level;
        const Expanded out = Expand(Unhex("000100001fe000"), level);
        EXPECT_EQ(out.status, 0);
        EXPECT_TRUE(out.reachedEnd);
        EXPECT_EQ(out.data, "");
    }
}

// Derived by hand: codes 'a', three matches (256, distance 1), a match
// (231, distance 1) and the end code. C lengths: 509->1, 484->2, 97->3,
// 510->3 (codes 0, 10, 110, 111); T lengths 2->1, 5->2, 3->3, 4->3 sent as
// count 6 with the 2-bit zero run after the third; C lengths as T codes with
// zero runs of 97, 386 and 24; P a single code 0 that costs no bits.
TEST(BrevantStream, ThousandEqualBytesGiveTheHandDerivedStream) {
    const std::string input(1000, 'a');
    const std::string expected = Unhex("000630046d7fc4d96ee026800c2e");
    for (int16_t level = 0; level <= 4; ++level) {
        EXPECT_EQ(Hex(Compress(input, level)), Hex(expected)) << "level " << level;
    }
    const Expanded out = Expand(expected);
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.data, input);
}

TEST(BrevantStream, LiteralThenLongestMatchAtDistanceOneRepeatsTheByte) {
    // Block of 3 codes: 'x', length 256 at position value 0, end.
    // C lengths: 120->1 (0), 509->2 (10), 510->2 (11). T codes: 2 (zero runs)
    // and 3, 4 (lengths 1, 2).
    BitWriter w;
    w.Put(16, 3);
    // T lengths: entries 0..4 = 0,0,1,2,2 -> count 5; after entry 2 a 2-bit
    // run of 0 zeros.
    w.Put(5, 5);
    w.Put(3, 0);
    w.Put(3, 0);
    w.Put(3, 1);
    w.Put(2, 0);
    w.Put(3, 2);
    w.Put(3, 2);
    // T codes: 2 -> '0', 3 -> '10', 4 -> '11'.
    w.Put(9, 511); // C count
    w.Put(1, 0);   // run of 120 zeros: T2 + 9 bits 100
    w.Put(9, 100);
    w.Put(2, 2); // length 1 for 'x'
    w.Put(1, 0); // run of 388 zeros (121..508)
    w.Put(9, 368);
    w.Put(2, 3); // 509 -> length 2
    w.Put(2, 3); // 510 -> length 2
    w.Put(5, 0); // P: single code 0
    w.Put(5, 0);
    w.Put(1, 0); // 'x'
    w.Put(2, 2); // match 256
    w.Put(2, 3); // end
    w.Put(7, 0);
    const Expanded out = Expand(w.Bytes());
    EXPECT_EQ(out.status, 0) << out.text;
    EXPECT_TRUE(out.reachedEnd);
    EXPECT_EQ(out.data, std::string(257, 'x'));
}

// ---- round trips -------------------------------------------------------------

class BrevantRoundTrip : public ::testing::TestWithParam<int> {};

void ExpectRoundTrip(const std::string& input, int16_t level, const std::string& what) {
    MemoryStorage source(input);
    MemoryStorage packed;
    BrevantCompressor compressor(level);
    ASSERT_EQ(compressor.Compress(source, packed), 0) << what;
    // The input's check value: the CRC-32 register without the final inversion.
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(input.data()), static_cast<uInt>(input.size())));
    EXPECT_EQ(source.GetCrc32(), ~crc) << what;

    packed.Seek(0);
    MemoryStorage unpacked;
    BrevantDecompressor decompressor(level);
    ASSERT_EQ(decompressor.Decompress(packed, unpacked, packed.GetSize()), 0) << what;
    EXPECT_TRUE(decompressor.ReachedEnd()) << what;
    EXPECT_TRUE(unpacked.data() == input)
        << what << ": expanded " << unpacked.GetSize() << " bytes of " << input.size();
    EXPECT_EQ(unpacked.GetCrc32(), ~crc) << what;

    // A stream of any level reads back through the archive's default level 4.
    if (level != 4) {
        const Expanded wide = Expand(packed.data(), 4);
        EXPECT_TRUE(wide.data == input) << what << " at level 4";
    }
}

TEST_P(BrevantRoundTrip, SmallAndBoundarySizes) {
    const int16_t level = static_cast<int16_t>(GetParam());
    const size_t window = size_t{1} << (level + 10);
    ExpectRoundTrip("", level, "empty");
    ExpectRoundTrip("Q", level, "one byte");
    ExpectRoundTrip("ab", level, "two bytes");
    ExpectRoundTrip("abcabcabc", level, "short repeat");
    for (size_t size : {window - 261, window - 260, window - 256, window - 1, window, window + 1,
                        window + 255, window + 256, 2 * window + 3}) {
        ExpectRoundTrip(testsupport::brevant::MakeClaimLikeText(size, static_cast<uint32_t>(size)),
                        level, "text of " + std::to_string(size));
        ExpectRoundTrip(testsupport::brevant::MakeRandomBytes(size, static_cast<uint32_t>(size)),
                        level, "random of " + std::to_string(size));
    }
    // Random bytes give literals only: 7256 codes fill a block (907 groups of
    // eight, the group that reaches 8162 bytes of code buffer being the last).
    for (size_t size : {7255, 7256, 7257, 7264, 7265, 3 * 7256 + 1})
        ExpectRoundTrip(testsupport::brevant::MakeRandomBytes(size, 7), level,
                        "random around the block trigger, " + std::to_string(size));
    // Matches that cross the end of the window: a period that does not divide it.
    std::string periodic;
    while (periodic.size() < 3 * window + 500)
        periodic += "0123456789ABCDEFGHIJKLMNOPQ";
    ExpectRoundTrip(periodic, level, "periodic text");
}

TEST_P(BrevantRoundTrip, OneMegabyteOfOneByte) {
    ExpectRoundTrip(std::string(1 << 20, '\x7f'), static_cast<int16_t>(GetParam()), "1 MB run");
}

TEST_P(BrevantRoundTrip, TenMegabytesOfText) {
    ExpectRoundTrip(testsupport::brevant::MakeClaimLikeText(10 << 20, 3),
                    static_cast<int16_t>(GetParam()), "10 MB text");
}

TEST_P(BrevantRoundTrip, TenMegabytesOfRandomBytes) {
    ExpectRoundTrip(testsupport::brevant::MakeRandomBytes(10 << 20, 4),
                    static_cast<int16_t>(GetParam()), "10 MB random");
}

INSTANTIATE_TEST_SUITE_P(Levels, BrevantRoundTrip, ::testing::Range(0, 5));

TEST(BrevantStream, BiggerWindowsFindOlderMatches) {
    // Two copies of a 3000-byte random block: only windows above 3000 bytes
    // can point back to the first copy.
    const std::string block = testsupport::brevant::MakeRandomBytes(3000, 11);
    const std::string input = block + block;
    const size_t level1 = Compress(input, 1).size();
    const size_t level2 = Compress(input, 2).size();
    EXPECT_GT(level1, input.size());
    EXPECT_LT(level2, block.size() + 200);
}

// ---- the compressor object ---------------------------------------------------

TEST(BrevantCompressorObject, FailOnGrowthStoresRandomData) {
    const std::string input = testsupport::brevant::MakeRandomBytes(20000, 5);
    MemoryStorage source(input);
    MemoryStorage packed;
    BrevantCompressor compressor(4, true);
    ASSERT_EQ(compressor.Compress(source, packed), 0);
    EXPECT_EQ(compressor.GetLevel(), -1);
    EXPECT_TRUE(packed.data() == input);
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(input.data()), static_cast<uInt>(input.size())));
    EXPECT_EQ(source.GetCrc32(), ~crc);

    MemoryStorage engineData;
    ASSERT_EQ(compressor.WriteEngineData(engineData), 0);
    EXPECT_EQ(Hex(engineData.data()), "0002ffff");

    // Stored objects expand by copying.
    packed.Seek(0);
    MemoryStorage unpacked;
    BrevantDecompressor decompressor(-1);
    ASSERT_EQ(decompressor.Decompress(packed, unpacked, packed.GetSize()), 0);
    EXPECT_TRUE(unpacked.data() == input);
}

TEST(BrevantCompressorObject, FailOnGrowthKeepsCompressibleDataCompressed) {
    const std::string input = testsupport::brevant::MakeClaimLikeText(50000, 6);
    int16_t level = 0;
    EXPECT_EQ(Compress(input, 4, true, &level), Compress(input, 4, false));
    EXPECT_EQ(level, 4);
    // The empty stream is 7 bytes, which is not smaller than nothing.
    EXPECT_EQ(Compress("", 4, true, &level), "");
    EXPECT_EQ(level, -1);
}

TEST(BrevantCompressorObject, FailOnGrowthCopiesOverWhatWasAlreadyWritten) {
    // More than one 512-byte output buffer is written before the engine sees
    // that random data does not shrink; the stored copy must replace it all.
    const std::string input = testsupport::brevant::MakeRandomBytes(5000, 8);
    MemoryStorage source(input);
    MemoryStorage packed("HEAD");
    packed.Seek(4);
    BrevantCompressor compressor(2, true);
    ASSERT_EQ(compressor.Compress(source, packed), 0);
    EXPECT_TRUE(packed.data() == "HEAD" + input);
}

TEST(BrevantCompressorObject, LevelMinusOneCopies) {
    int16_t level = 0;
    EXPECT_EQ(Compress("plain bytes", -1, false, &level), "plain bytes");
    EXPECT_EQ(level, -1);
}

TEST(BrevantCompressorObject, LevelsOutsideTheRangeAreRefused) {
    for (int16_t level : {5, -2, 100}) {
        MemoryStorage source("data");
        MemoryStorage packed;
        BrevantCompressor compressor(level);
        EXPECT_EQ(compressor.Compress(source, packed), -1990);
        EXPECT_EQ(compressor.mStatus.GetStatusDetail(),
                  "Incorrect compression level parameter passed to compressor.  Compression "
                  "level = " +
                      std::to_string(level));
        EXPECT_EQ(packed.GetSize(), 0);

        BrevantDecompressor decompressor(level);
        MemoryStorage stream(Unhex("000100001fe000"));
        MemoryStorage out;
        EXPECT_EQ(decompressor.Decompress(stream, out, 7), -1990);
        EXPECT_EQ(decompressor.mStatus.GetStatusDetail(), compressor.mStatus.GetStatusDetail());
        EXPECT_EQ(out.GetSize(), 0);
    }
}

TEST(BrevantCompressorObject, EngineDataAndClones) {
    MemoryStorage blob;
    BrevantCompressor compressor(4);
    ASSERT_EQ(compressor.WriteEngineData(blob), 0);
    EXPECT_EQ(Hex(blob.data()), "00020004");
    EXPECT_STREQ(compressor.EngineName(), "Brevant");
    EXPECT_EQ(compressor.EngineType(), 1);

    blob.Seek(0);
    BrevantDecompressor decompressor(0);
    ASSERT_EQ(decompressor.ReadEngineData(blob), 0);
    EXPECT_EQ(decompressor.GetLevel(), 4);
    MemoryStorage stored(Unhex("0099ffff")); // the blob length is not checked
    ASSERT_EQ(decompressor.ReadEngineData(stored), 0);
    EXPECT_EQ(decompressor.GetLevel(), -1);

    BrevantCompressor flagged(2, true);
    EXPECT_EQ(flagged.Clone(0), nullptr);
    for (int type : {-1, 1}) {
        auto copy = flagged.Clone(type);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetLevel(), 2);
        EXPECT_TRUE(copy->GetFailOnGrowth());
        auto dcopy = decompressor.Clone(type);
        ASSERT_NE(dcopy, nullptr);
        EXPECT_EQ(dcopy->GetLevel(), -1);
    }
    EXPECT_EQ(decompressor.Clone(2), nullptr);
}

TEST(BrevantCompressorObject, StorageErrorsEndCompression) {
    const std::string input = testsupport::brevant::MakeClaimLikeText(100000, 9);
    {
        MemoryStorage source(input);
        FailingStorage sink("", 1000, false);
        BrevantCompressor compressor(4);
        EXPECT_EQ(compressor.Compress(source, sink), -1101);
    }
    {
        FailingStorage source(input, 40000, true);
        MemoryStorage sink;
        BrevantCompressor compressor(4);
        EXPECT_EQ(compressor.Compress(source, sink), -1100);
    }
}

// ---- the decompressor --------------------------------------------------------

TEST(BrevantDecompressorObject, WritesWholeWindowsThenTheRest) {
    const std::string input = testsupport::brevant::MakeClaimLikeText(2500, 10);
    const std::string stream = Compress(input, 0);
    MemoryStorage source(stream);
    RecordingStorage sink;
    BrevantDecompressor decompressor(0);
    ASSERT_EQ(decompressor.Decompress(source, sink, source.GetSize()), 0);
    EXPECT_EQ(sink.writes, (std::vector<int32_t>{1024, 1024, 452}));
    EXPECT_TRUE(sink.data() == input);
}

TEST(BrevantDecompressorObject, StoredObjectsCopyTheCompressedSize) {
    MemoryStorage source("0123456789");
    MemoryStorage sink;
    BrevantDecompressor decompressor(-1);
    ASSERT_EQ(decompressor.Decompress(source, sink, 6), 0);
    EXPECT_EQ(sink.data(), "012345");
    EXPECT_TRUE(decompressor.ReachedEnd());
    // Short input: copies what is there.
    MemoryStorage shortSource("abc");
    MemoryStorage shortSink;
    ASSERT_EQ(decompressor.Decompress(shortSource, shortSink, 10), 0);
    EXPECT_EQ(shortSink.data(), "abc");
    EXPECT_FALSE(decompressor.ReachedEnd());
}

TEST(BrevantDecompressorObject, ReadsOnlyTheCompressedSize) {
    // Bytes after the object (the next object of an archive) stay unread.
    const std::string stream = Compress("hello, hello, hello", 4);
    MemoryStorage source(stream + "NEXT");
    MemoryStorage sink;
    BrevantDecompressor decompressor(4);
    ASSERT_EQ(decompressor.Decompress(source, sink, static_cast<int64_t>(stream.size())), 0);
    EXPECT_EQ(sink.data(), "hello, hello, hello");
    EXPECT_EQ(source.Tell(), static_cast<int64_t>(stream.size()));
}

// ---- damaged streams ---------------------------------------------------------

struct DamagedCase {
    const char* name;
    std::string stream;
    const char* text;
};

std::string Header(const std::vector<std::pair<int, unsigned>>& fields) {
    BitWriter w;
    for (auto [bits, value] : fields)
        w.Put(bits, value);
    w.Put(16, 0);
    return w.Bytes();
}

TEST(BrevantDamagedStream, BadHeadersStopWithTheDamageStatus) {
    const char* internal1 = "Internal 1 error in Brevant Decompression routine";
    const std::vector<DamagedCase> cases = {
        // T lengths {1}: half a code.
        {"incomplete T code", Header({{16, 1}, {5, 1}, {3, 1}}), internal1},
        // T lengths {1,1,1,1}: an over-full code.
        {"over-full T code", Header({{16, 1}, {5, 4}, {3, 1}, {3, 1}, {3, 1}, {2, 0}, {3, 1}}),
         internal1},
        // T lengths all zero.
        {"T lengths all zero", Header({{16, 1}, {5, 2}, {3, 0}, {3, 0}}), internal1},
        // More T lengths than the alphabet has.
        {"T count above 19", Header({{16, 1}, {5, 20}}), internal1},
        // Single T code 25 of an alphabet of 19.
        {"single T code out of range", Header({{16, 1}, {5, 0}, {5, 25}}), internal1},
        // A length above 16: 111 followed by 13 ones.
        {"T length above 16", Header({{16, 1}, {5, 1}, {3, 7}, {13, 0x1FFF}}), internal1},
        // Single C code 511 (there are 511 codes, 0 to 510).
        {"single C code out of range", Header({{16, 1}, {5, 0}, {5, 0}, {9, 0}, {9, 511}}),
         internal1},
        // Single T code 2 (zero runs of 20 + 9 bits): 500 + 20 zeros pass 511.
        {"zero run past the C alphabet",
         Header({{16, 1}, {5, 0}, {5, 2}, {9, 100}, {9, 480}, {9, 100}}), internal1},
        // Single P code 15 of an alphabet of 15.
        {"single P code out of range",
         Header({{16, 1}, {5, 0}, {5, 0}, {9, 0}, {9, 65}, {5, 0}, {5, 15}}), internal1},
        // P count above 15.
        {"P count above 15", Header({{16, 1}, {5, 0}, {5, 0}, {9, 0}, {9, 65}, {5, 16}}),
         internal1},
    };
    for (const auto& c : cases) {
        const Expanded out = Expand(c.stream);
        EXPECT_EQ(out.status, -1989) << c.name;
        EXPECT_EQ(out.text, c.text) << c.name;
        EXPECT_FALSE(out.reachedEnd) << c.name;
        // The pending code is taken as byte 0 and decoding stops.
        EXPECT_EQ(out.data, std::string(1, '\0')) << c.name;
    }
}

TEST(BrevantDamagedStream, DataEndingBeforeTheEndCodeIsWrittenAsFarAsDecoded) {
    // One block announcing 5 codes, a single C code 'z' and nothing more: the
    // codes cost no bits, so 'z' repeats until the block count runs out; the
    // next header is read from zero bits past the end of the input (a block of
    // byte 0), and decoding stops there. Running out of data is no error of
    // its own: the archive's check value reports it.
    const std::string stream = Header({{16, 5}, {5, 0}, {5, 0}, {9, 0}, {9, 'z'}, {5, 0}, {5, 0}});
    const Expanded out = Expand(stream);
    EXPECT_EQ(out.status, 0);
    EXPECT_FALSE(out.reachedEnd);
    EXPECT_EQ(out.data, std::string("zzzzz") + '\0');

    // A real stream cut in half.
    const std::string text = testsupport::brevant::MakeClaimLikeText(60000, 12);
    const std::string full = Compress(text, 4);
    const Expanded cut = Expand(full.substr(0, full.size() / 2));
    EXPECT_FALSE(cut.reachedEnd);
    EXPECT_GT(cut.data.size(), 0u);
    EXPECT_LT(cut.data.size(), text.size());
}

TEST(BrevantDamagedStream, OutputLimitStopsASwellingStream) {
    // 65535 codes of one match of length 256 from one small header: 16 MB.
    const std::string bomb =
        Header({{16, 0xFFFF}, {5, 0}, {5, 0}, {9, 0}, {9, 509}, {5, 0}, {5, 0}});
    const Expanded limited = Expand(bomb, 4, 100000);
    EXPECT_EQ(limited.status, -1989);
    EXPECT_EQ(limited.data.size(), 100000u);
    EXPECT_EQ(limited.text,
              "Expanded data longer than the 100000 bytes expected in Brevant Decompression "
              "routine");
    // Exactly at the limit is fine.
    const std::string text = testsupport::brevant::MakeClaimLikeText(30000, 13);
    const Expanded exact = Expand(Compress(text, 4), 4, 30000);
    EXPECT_EQ(exact.status, 0);
    EXPECT_TRUE(exact.data == text);
}

TEST(BrevantDamagedStream, EveryFlippedBitAndEveryCutEndsCleanly) {
    const std::string text =
        testsupport::brevant::MakeClaimLikeText(3000, 14) + std::string(300, ' ');
    for (int16_t level : {0, 4}) {
        const std::string stream = Compress(text, level);
        for (size_t bit = 0; bit < stream.size() * 8; ++bit) {
            std::string damaged = stream;
            damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (0x80 >> (bit % 8)));
            const Expanded out = Expand(damaged, level, 1 << 20);
            EXPECT_LE(out.data.size(), size_t{1} << 20);
        }
        for (size_t size = 0; size < stream.size(); ++size) {
            const Expanded out = Expand(stream.substr(0, size), level, 1 << 20);
            EXPECT_LE(out.data.size(), size_t{1} << 20);
        }
    }
}

} // namespace
