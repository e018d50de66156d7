// Decoder of the Brevant stream. The input comes from outside (archives the
// provider sends), so every count, length, run and code is checked before it
// is used; a damaged stream ends decoding with a status and leaves the bytes
// decoded so far in the output.
#include "archive/codec/brevant_decompressor.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

namespace archive::brevant {
namespace {

// Expands a Brevant stream, or copies a stored one, from an input storage to an output storage.
// Decompress picks the path by level; for levels 0 to 4 it builds a Decoder, whose Run loop takes
// one code at a time, puts literals and matches into a circular window and writes the window out
// whenever it fills. Codes are looked up from a 16-bit look-ahead in tables rebuilt at the start
// of each block. Errors go into the status shared by both classes, and a damaged stream ends the
// loop through the end-of-input counter.
constexpr int kNumC = 511;
constexpr int kEndCode = 510;
constexpr int kNumT = 19;
constexpr int kNumP = 15;
constexpr int kCTableBits = 12;
constexpr int kPtTableBits = 8;
// A complete code of n symbols has n - 1 inner nodes. Indexes below n mean symbols and inner nodes
// are numbered from n up, so 511 symbols need indexes up to 1020.
constexpr int kTreeSize = 2 * kNumC - 1;
constexpr int kInputBufferSize = 512;
// Some reads past the end are normal: the 16-bit look-ahead can run two bytes beyond the last
// code, so the limit must stay above 2.
constexpr int kEndOfInputLimit = 5;
// Must not be less than kEndOfInputLimit, or the loop in Run would go on after damage was found.
constexpr int kStopDecoding = 10;

// Decodes one stream and is then spent: the bit position, tables and window are not reset, so Run
// is called once per object.
class Decoder {
public:
    Decoder(int windowBits, CodecStorage& input, CodecStorage& output, int64_t compressedSize,
            int64_t outputLimit, ALStatus& status)
        : mWindow(1 << windowBits), mText(mWindow + 2, 0), mInput(input), mOutput(output),
          mRemaining(compressedSize), mOutputLimit(outputLimit), mStatus(status) {}

    void Run();
    bool ReachedEnd() const { return mReachedEnd; }

private:
    // ---- bit reader ----
    unsigned NextByte();
    void FillBuf(int n);
    // Returns the top n bits of the look-ahead, then refills it. n may be 0 to 16; with 0 nothing
    // is consumed.
    unsigned GetBits(int n) {
        const unsigned x = n == 0 ? 0u : (mBitBuffer >> (16 - n));
        FillBuf(n);
        return x;
    }

    // ---- tables ----
    bool Damaged(const char* text);
    bool ReadPtLengths(int n, int countBits, int special);
    bool ReadCLengths();
    bool MakeTable(int n, const uint8_t* lengths, int tableBits, uint16_t* table);
    bool WalkTree(unsigned& node, unsigned mask, unsigned symbols);
    unsigned DecodeC();
    unsigned DecodeP();

    // ---- output ----
    bool Flush(int count);

    // Declared before mText because members are initialised in declaration order and the size of
    // mText is computed from it. It is a power of two, which the masking in Run relies on.
    const int mWindow;
    std::vector<unsigned char> mText;
    CodecStorage& mInput;
    CodecStorage& mOutput;
    int64_t mRemaining;
    // A negative value means no limit.
    const int64_t mOutputLimit;
    int64_t mWritten = 0;
    ALStatus& mStatus;

    std::array<uint16_t, 1 << kCTableBits> mCTable{};
    // Holds the T code while the C lengths are read and the P code afterwards, as mPtLen does.
    std::array<uint16_t, 1 << kPtTableBits> mPtTable{};
    // Shared by the trees of all three codes. Nodes of the C tree start at 511, while those of T
    // and P start at 19 and 15 and stay below 37, so building the P table leaves the C tree
    // intact.
    std::array<uint16_t, kTreeSize> mLeft{};
    std::array<uint16_t, kTreeSize> mRight{};
    std::array<uint8_t, kNumC> mCLen{};
    std::array<uint8_t, kNumT> mPtLen{};

    std::array<unsigned char, kInputBufferSize> mInBuffer{};
    int mInCount = 0;
    int mInNext = 0;
    uint32_t mBitBuffer = 0; // the next 16 bits of the stream
    uint32_t mReserve = 0;   // bits read from the input but not yet in mBitBuffer
    // Stays between 0 and 7 after each FillBuf.
    int mReserveBits = 0;
    uint16_t mBlockCount = 0;
    int mEndOfInput = 0;
    // Set by Flush when a write fails or the output limit is passed; nothing more is written after
    // that.
    bool mStopped = false;
    bool mReachedEnd = false;
};

// Refills the input buffer when it is used up, never asking for more than the compressed bytes
// left. A failed read counts as the end of input here; Decompress returns the input's own status
// later.
unsigned Decoder::NextByte() {
    if (mInNext == mInCount) {
        mInNext = mInCount = 0;
        const int64_t want = std::min<int64_t>(kInputBufferSize, mRemaining);
        const int32_t got =
            want > 0 ? mInput.Read(mInBuffer.data(), static_cast<int32_t>(want)) : 0;
        if (got <= 0) {
            // Past the end of the compressed data: zero bits, counted.
            ++mEndOfInput;
            return 0;
        }
        mRemaining -= got;
        mInCount = got;
    }
    return mInBuffer[mInNext++];
}

// Drops n bits from the front of the look-ahead and shifts in n new ones from the reserve. With an
// empty reserve and n = 3, one byte is read, its top 3 bits move into mBitBuffer and 5 stay in
// reserve.
void Decoder::FillBuf(int n) {
    while (mReserveBits < n) {
        mReserve = (mReserve << 8) | NextByte();
        mReserveBits += 8;
    }
    mReserveBits -= n;
    mBitBuffer = ((mBitBuffer << n) | (mReserve >> mReserveBits)) & 0xFFFFu;
    mReserve &= (1u << mReserveBits) - 1;
}

// Always returns false, so callers can report and fail in one statement. Raising the counter makes
// Run leave its loop at the next test.
bool Decoder::Damaged(const char* text) {
    mStatus.SetError(kDamagedStreamStatus, "%s", text);
    mEndOfInput = kStopDecoding;
    return false;
}

// Lengths of the T or P alphabet: a count, then 3-bit lengths with longer
// ones in unary, and after the special position a 2-bit run of zeros.
bool Decoder::ReadPtLengths(int n, int countBits, int special) {
    const unsigned m = GetBits(countBits);
    // A count of 0 means the alphabet has a single symbol. All table slots give it and its length
    // is 0, so decoding it consumes no bits.
    if (m == 0) {
        const unsigned c = GetBits(countBits);
        if (c >= static_cast<unsigned>(n))
            return Damaged("Internal 1 error in Brevant Decompression routine");
        std::fill(mPtLen.begin(), mPtLen.begin() + n, 0);
        mPtTable.fill(static_cast<uint16_t>(c));
        return true;
    }
    if (m > static_cast<unsigned>(n))
        return Damaged("Internal 1 error in Brevant Decompression routine");
    int i = 0;
    while (i < static_cast<int>(m)) {
        unsigned length = mBitBuffer >> 13;
        // Each further one bit after 111 adds 1, and a zero bit ends the length. For 111110 the
        // length is 9.
        if (length == 7) {
            unsigned mask = 1u << 12;
            while (mask != 0 && (mBitBuffer & mask) != 0) {
                mask >>= 1;
                ++length;
            }
        }
        if (length > 16) return Damaged("Internal 1 error in Brevant Decompression routine");
        // The unary form takes 3 bits, length - 7 ones and the closing zero, which is length - 3
        // bits: 6 for length 9.
        FillBuf(length < 7 ? 3 : static_cast<int>(length) - 3);
        mPtLen[i++] = static_cast<uint8_t>(length);
        // i is at least 1 here, so passing -1 as special turns the zero run off.
        if (i == special) {
            unsigned zeros = GetBits(2);
            if (i + static_cast<int>(zeros) > n)
                return Damaged("Internal 1 error in Brevant Decompression routine");
            while (zeros-- > 0)
                mPtLen[i++] = 0;
        }
    }
    // Lengths of an earlier block or of the T code may still be there and must not reach
    // MakeTable.
    while (i < n)
        mPtLen[i++] = 0;
    return MakeTable(n, mPtLen.data(), kPtTableBits, mPtTable.data());
}

// Reads the code lengths of the C alphabet, themselves coded with the T code, so mPtTable must
// hold that code on entry. The 9-bit count cannot exceed 511, which is kNumC.
bool Decoder::ReadCLengths() {
    const unsigned m = GetBits(9);
    if (m == 0) {
        const unsigned c = GetBits(9);
        if (c >= static_cast<unsigned>(kNumC))
            return Damaged("Internal 1 error in Brevant Decompression routine");
        mCLen.fill(0);
        mCTable.fill(static_cast<uint16_t>(c));
        return true;
    }
    int i = 0;
    while (i < static_cast<int>(m)) {
        unsigned t = mPtTable[mBitBuffer >> 8];
        // The table lookup used the top 8 bits, so the walk goes on with the next one, bit 7.
        if (t >= static_cast<unsigned>(kNumT) && !WalkTree(t, 1u << 7, kNumT)) return false;
        FillBuf(mPtLen[t]);
        // Symbols from 3 up stand for lengths 1 to 16. Symbol 0 is one zero length, 1 is a run of
        // 3 to 18 and 2 a run of 20 to 531, hence the bound check before filling.
        if (t >= 3) {
            mCLen[i++] = static_cast<uint8_t>(t - 2);
            continue;
        }
        int run = 1;
        if (t == 1)
            run = static_cast<int>(GetBits(4)) + 3;
        else if (t == 2)
            run = static_cast<int>(GetBits(9)) + 20;
        if (i + run > kNumC) return Damaged("Internal 1 error in Brevant Decompression routine");
        while (run-- > 0)
            mCLen[i++] = 0;
    }
    while (i < kNumC)
        mCLen[i++] = 0;
    return MakeTable(kNumC, mCLen.data(), kCTableBits, mCTable.data());
}

// Builds the lookup table of a canonical code: codes up to tableBits long are
// found by one lookup, longer ones continue in a small tree. Only complete
// prefix codes are accepted, so every table slot and tree walk ends in a symbol.
bool Decoder::MakeTable(int n, const uint8_t* lengths, int tableBits, uint16_t* table) {
    std::array<uint32_t, 18> count{};
    std::array<uint32_t, 18> start{};
    std::array<uint32_t, 18> weight{};
    for (int i = 0; i < n; ++i)
        ++count[lengths[i]];
    start[1] = 0;
    // start[d] is the first code of length d, left-justified to 16 bits. Lengths 1, 2, 2 give
    // start[2] = 32768 and start[3] = 65536.
    for (int d = 1; d <= 16; ++d)
        start[d + 1] = start[d] + (count[d] << (16 - d));
    // The sum reaches exactly 65536 only when the lengths fill the code space. Too many codes,
    // gaps and an all-zero length list fail here.
    if (start[17] != (1u << 16))
        return Damaged("Internal 1 error in Brevant Decompression routine");

    const int jutBits = 16 - tableBits;
    const uint32_t tableSize = 1u << tableBits;
    // For codes that fit the table, start and weight become slot numbers and slot counts. With 8
    // table bits, lengths 1, 2, 2 take slots 0-127, 128-191 and 192-255.
    for (int d = 1; d <= tableBits; ++d) {
        start[d] >>= jutBits;
        weight[d] = 1u << (tableBits - d);
    }
    for (int d = tableBits + 1; d <= 16; ++d)
        weight[d] = 1u << (16 - d);

    // Slots past the short codes are where the longer codes' trees start.
    uint32_t i = start[tableBits + 1] >> jutBits;
    // Zero marks a slot without a tree yet, so entries from the previous block have to be cleared
    // before the long codes are placed.
    while (i < tableSize)
        table[i++] = 0;

    uint32_t avail = static_cast<uint32_t>(n);
    const uint32_t mask = 1u << (15 - tableBits);
    for (int ch = 0; ch < n; ++ch) {
        const int length = lengths[ch];
        if (length == 0) continue;
        uint32_t k = start[length];
        const uint32_t next = k + weight[length];
        if (length <= tableBits) {
            if (next > tableSize)
                return Damaged("Internal 2 error in Brevant Decompression routine");
            for (uint32_t j = k; j < next; ++j)
                table[j] = static_cast<uint16_t>(ch);
        } else {
            // The leading bits of a long code choose the slot; each remaining bit then goes one
            // level down, creating nodes where the link is still 0. The symbol lands in the last
            // link.
            uint16_t* slot = &table[k >> jutBits];
            for (int steps = length - tableBits; steps > 0; --steps) {
                if (*slot == 0) {
                    if (avail >= static_cast<uint32_t>(kTreeSize))
                        return Damaged("Internal 1 error in Brevant Decompression routine");
                    mLeft[avail] = mRight[avail] = 0;
                    *slot = static_cast<uint16_t>(avail++);
                } else if (*slot < n) {
                    return Damaged("Internal 1 error in Brevant Decompression routine");
                }
                slot = (k & mask) ? &mRight[*slot] : &mLeft[*slot];
                k <<= 1;
            }
            *slot = static_cast<uint16_t>(ch);
        }
        // The next symbol of the same length takes the following code, so symbols must be visited
        // in ascending order.
        start[length] = next;
    }
    return true;
}

// Follows one look-ahead bit per level, from mask downwards, until node is a symbol, and leaves it
// in node. It consumes nothing; the caller then drops the full code length.
bool Decoder::WalkTree(unsigned& node, unsigned mask, unsigned symbols) {
    while (node >= symbols) {
        if (mask == 0 || node >= static_cast<unsigned>(kTreeSize))
            return Damaged("Internal 1 error in Brevant Decompression routine");
        node = (mBitBuffer & mask) ? mRight[node] : mLeft[node];
        mask >>= 1;
    }
    return true;
}

unsigned Decoder::DecodeC() {
    if (mBlockCount == 0) {
        // A block count of 0 wraps at the decrement below and so stands for 65536 codes.
        mBlockCount = static_cast<uint16_t>(GetBits(16));
        // A header that cannot be read gives the pending code 0 and stops.
        if (!ReadPtLengths(kNumT, 5, 3) || !ReadCLengths() || !ReadPtLengths(kNumP, 5, -1))
            return 0;
    }
    --mBlockCount;
    unsigned c = mCTable[mBitBuffer >> 4];
    if (c >= static_cast<unsigned>(kNumC) && !WalkTree(c, 1u << 3, kNumC)) return 0;
    FillBuf(mCLen[c]);
    return c;
}

// Returns the match distance minus 1. Values 0 and 1 stand for themselves; a larger p gives
// 2^(p-1) plus p - 1 extra bits, so p = 5 covers 16 to 31 and the highest, 14, reaches 16383.
unsigned Decoder::DecodeP() {
    unsigned p = mPtTable[mBitBuffer >> 8];
    if (p >= static_cast<unsigned>(kNumP) && !WalkTree(p, 1u << 7, kNumP)) return 0;
    FillBuf(mPtLen[p]);
    if (p != 0) p = (1u << (p - 1)) + GetBits(static_cast<int>(p) - 1);
    return p;
}

// Writes the first count bytes of the window. When the limit falls inside them, the part up to the
// limit is still written before the error is set.
bool Decoder::Flush(int count) {
    if (count <= 0 || mStopped) return !mStopped;
    int allowed = count;
    if (mOutputLimit >= 0 && mWritten + count > mOutputLimit)
        allowed = static_cast<int>(mOutputLimit - mWritten);
    if (allowed > 0) {
        if (mOutput.Write(mText.data(), allowed) < 0) {
            mStopped = true;
            return false;
        }
        mWritten += allowed;
    }
    if (allowed < count) {
        mStatus.SetError(kDamagedStreamStatus,
                         "Expanded data longer than the %lld bytes expected in Brevant "
                         "Decompression routine",
                         static_cast<long long>(mOutputLimit));
        mStopped = true;
        return false;
    }
    return true;
}

void Decoder::Run() {
    // Fills the look-ahead before the first code is read.
    FillBuf(16);
    const unsigned windowMask = static_cast<unsigned>(mWindow - 1);
    unsigned i = 0;
    while (mEndOfInput < kEndOfInputLimit) {
        const unsigned c = DecodeC();
        if (c < 256) {
            mText[i++] = static_cast<unsigned char>(c);
            if (i == static_cast<unsigned>(mWindow)) {
                if (!Flush(mWindow)) return;
                i = 0;
            }
        } else if (c == kEndCode) {
            // Stays false when the loop ends by the end-of-input counter, which is how a stream
            // without its end code can be told apart.
            mReachedEnd = true;
            break;
        } else {
            // Codes 256 to 509 are match lengths 3 to 256.
            int length = static_cast<int>(c) - 253;
            // The unsigned subtraction may wrap; the mask brings it back into the window. With i =
            // 2, a value of 4 and a 1024-byte window, the source is 1021.
            unsigned source = (i - DecodeP() - 1) & windowMask;
            // Copied byte by byte because the source may overlap the bytes being written: distance
            // 1 repeats the last byte.
            while (length-- > 0) {
                mText[i++] = mText[source];
                source = (source + 1) & windowMask;
                if (i == static_cast<unsigned>(mWindow)) {
                    if (!Flush(mWindow)) return;
                    i = 0;
                }
            }
        }
    }
    Flush(static_cast<int>(i));
}

} // namespace

// The level is not checked here; Decompress rejects values outside -1 to 4.
BrevantDecompressor::BrevantDecompressor(int16_t level) : mLevel(level) {}

// Reads four bytes, looping over short reads, and takes the level from the last two, high byte
// first: 00 04 gives 4 and FF FF gives -1. On failure mLevel keeps its value.
int32_t BrevantDecompressor::ReadEngineData(CodecStorage& archive) {
    unsigned char blob[4];
    int32_t got = 0;
    while (got < 4) {
        const int32_t r = archive.Read(blob + got, 4 - got);
        if (r < 0) return r;
        if (r == 0) break;
        got += r;
    }
    if (got < 4) {
        // An error already set on the archive is kept.
        if (archive.mStatus >= 0) archive.mStatus.SetError(-1, "Unexpected end of engine data");
        return archive.mStatus;
    }
    mLevel = static_cast<int16_t>((blob[2] << 8) | blob[3]);
    return 0;
}

int32_t BrevantDecompressor::Decompress(CodecStorage& input, CodecStorage& output,
                                        int64_t compressedSize) {
    mReachedEnd = false;
    mStatus.Clear();
    if (input.mStatus < 0) return input.mStatus;
    if (output.mStatus < 0) return output.mStatus;
    output.InitCrc32();

    // Level -1 means the data was stored, so it is copied unchanged under the same output limit.
    if (mLevel == -1) {
        std::vector<unsigned char> buffer(4096);
        int64_t left = compressedSize;
        int64_t written = 0;
        while (left > 0) {
            const int32_t want = static_cast<int32_t>(std::min<int64_t>(left, 4096));
            const int32_t got = input.Read(buffer.data(), want);
            if (got <= 0) break;
            int32_t put = got;
            if (mOutputLimit >= 0 && written + got > mOutputLimit)
                put = static_cast<int32_t>(mOutputLimit - written);
            if (put > 0 && output.Write(buffer.data(), put) < 0) break;
            written += put;
            left -= got;
            if (put < got) {
                mStatus.SetError(kDamagedStreamStatus,
                                 "Expanded data longer than the %lld bytes expected in Brevant "
                                 "Decompression routine",
                                 static_cast<long long>(mOutputLimit));
                break;
            }
        }
        mReachedEnd = left == 0;
    } else {
        if (mLevel < 0 || mLevel > 4) {
            return mStatus.SetError(kBadLevelStatus,
                                    "Incorrect compression level parameter passed to compressor.  "
                                    "Compression level = %d",
                                    mLevel);
        }
        try {
            // Levels 0 to 4 give windows of 1 to 16 KiB. The decoder with its tables lives on the
            // heap, and failure to allocate it or its window is reported as a status.
            auto decoder = std::make_unique<Decoder>(mLevel + 10, input, output, compressedSize,
                                                     mOutputLimit, mStatus);
            decoder->Run();
            mReachedEnd = decoder->ReachedEnd();
        } catch (const std::bad_alloc&) {
            return mStatus.SetError(kAllocationStatus,
                                    "Memory allocation failure in expansion startup");
        }
    }
    // The decoder's own error comes first, then the input's, then the output's.
    if (mStatus < 0) return mStatus;
    if (input.mStatus < 0) return input.mStatus;
    if (output.mStatus < 0) return output.mStatus;
    return 0;
}

// Accepts -1 or the Brevant type and returns null for others. Only the level and output limit are
// carried over, not the status or end flag.
std::unique_ptr<BrevantDecompressor> BrevantDecompressor::Clone(int engineType) const {
    if (engineType != -1 && engineType != kBrevantEngineType) return nullptr;
    auto copy = std::make_unique<BrevantDecompressor>(mLevel);
    copy->mOutputLimit = mOutputLimit;
    return copy;
}

} // namespace archive::brevant
