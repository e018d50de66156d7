// Encoder of the Brevant stream. Every choice below (hash chains and their
// cut-off, the greedy match choice, the block trigger, the tree builder's heap
// order and length limit, the canonical codes and the header forms) decides
// the bytes written, and the peers that read this stream expect exactly them.
#include "archive/codec/brevant_compressor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace archive::brevant {
namespace {

// A chain entry older than every position: no chain reaches past it.
constexpr int64_t kNone = std::numeric_limits<int64_t>::min() / 2;
constexpr int kHashSize = 4096;
constexpr int kMaxMatch = 256;
constexpr int kMinMatch = 3;
constexpr int kMaxCandidates = 128;
constexpr int kMirror = 255; // window bytes 0..254 are repeated after the window

constexpr int kNumC = 511; // literals 0-255, lengths 3-256 as 256-509, end 510
constexpr int kEndCode = 510;
constexpr int kNumT = 19; // code-length codes of the C lengths
constexpr int kNumP = 15; // bit lengths of position values
constexpr int kCodeBufferSize = 8192;
constexpr int kBlockTrigger = 8162;
constexpr int kOutputBufferSize = 512;
constexpr int kInputChunk = 64 * 1024;

int BitLength(unsigned value) {
    int k = 0;
    while (value != 0) {
        value >>= 1;
        ++k;
    }
    return k;
}

class Encoder {
public:
    Encoder(int windowBits, CodecStorage& input, CodecStorage& output, bool failOnGrowth,
            int64_t inputSize)
        : mWindow(1 << windowBits), mText(mWindow + kMirror + 3, 0), mHead(kHashSize, kNone),
          mPrevious(mWindow, 0), mCodeBuffer(kCodeBufferSize), mInBuffer(kInputChunk),
          mInput(input), mOutput(output), mFailOnGrowth(failOnGrowth), mInputSize(inputSize) {}

    void Run();
    bool GaveUp() const { return mGaveUp; }

private:
    // ---- input and window ----
    int ReadByte() {
        if (mInNext == mInCount && !Refill()) return -1;
        return mInBuffer[static_cast<size_t>(mInNext++)];
    }
    bool Refill();
    void StoreByte(int position, unsigned char byte) {
        mText[static_cast<size_t>(position)] = byte;
        if (position < kMirror) mText[static_cast<size_t>(mWindow + position)] = byte;
    }
    // A new input byte replaces the oldest window position. Chains need no
    // cut: a chain runs from the newest position to the oldest, and a walk
    // stops at the first position that new input has overwritten.
    void WriteNewByte(unsigned char byte) {
        StoreByte(mEnd, byte);
        mEnd = (mEnd + 1) & (mWindow - 1);
        ++mStored;
    }
    int Hash(int p) const {
        return ((((mText[p] & 0x0F) << 4) ^ mText[p + 1]) << 4) ^ mText[p + 2];
    }
    void Advance() {
        mPos = (mPos + 1) & (mWindow - 1);
        ++mPosCount;
        mHash = ((mHash & 0xFF) << 4) ^ mText[static_cast<size_t>(mPos + 2)];
    }
    // Puts the current position at the head of its hash's chain.
    void Insert() {
        mPrevious[static_cast<size_t>(mPos)] =
            Distance(mPosCount, mHead[static_cast<size_t>(mHash)], mWindow);
        mHead[static_cast<size_t>(mHash)] = mPosCount;
    }
    // How far back the position before `at` in its chain lies; 0 when it is
    // a window or more back (such a position has been overwritten by the
    // time `at` is searched from) or there is none.
    static uint16_t Distance(int64_t at, int64_t before, int window) {
        const int64_t distance = at - before;
        return distance < window ? static_cast<uint16_t>(distance) : 0;
    }
    // Insert and Advance `count` times; with `reading`, each step first
    // takes `count` bytes of the input buffer into the window.
    template <bool reading> void InsertAndAdvance(int count);
    // Insert and Advance `count` times, each after the next input byte has
    // gone into the window; once the input has ended, each step leaves one
    // byte less ahead.
    void ReadInsertAndAdvance(int count, int& ahead);
    void Search();
    bool Stopped() const { return mGaveUp || mFailed; }

    // ---- block coder ----
    void Output(int code, unsigned position);
    void SendBlock();
    void EndBlockCoder();
    int MakeTree(int n, uint16_t* freq, uint8_t* len, uint16_t* code);
    void DownHeap(int i, const uint16_t* freq);
    void MakeLengths(int n, int root, uint8_t* len);
    static void MakeCodes(int n, const uint8_t* len, uint16_t* code);
    void CountTFreq();
    void WritePtLengths(int n, int countBits, int special);
    void WriteCLengths();
    void EncodeC(int c) { PutBits(mCLen[c], mCCode[c]); }
    void EncodeP(unsigned v);

    // ---- bit writer ----
    void PutBits(int n, unsigned value);
    void PutByte(unsigned char byte) {
        mOutBuffer[mOutCount++] = byte;
        if (mOutCount == kOutputBufferSize) FlushOutput();
    }
    void FlushOutput();

    const int mWindow;
    std::vector<unsigned char> mText;
    // Chains of positions by hash: the newest of each hash, counted from the
    // start of the input, and for each window place the distance back to the
    // one before it (see Distance).
    std::vector<int64_t> mHead;
    std::vector<uint16_t> mPrevious;
    std::vector<unsigned char> mCodeBuffer;
    std::vector<unsigned char> mInBuffer;

    CodecStorage& mInput;
    CodecStorage& mOutput;
    const bool mFailOnGrowth;
    const int64_t mInputSize;

    int mInCount = 0;
    int mInNext = 0;
    bool mInputEnded = false;

    int mPos = 0;          // current coding position
    int64_t mPosCount = 0; // the same, counted from the start of the input
    int mHash = 0;         // hash of mPos
    int mEnd = 0;          // next window position to receive input
    int64_t mStored = 0;   // input bytes put into the window so far
    int mMatchLength = 0;
    unsigned mMatchPosition = 0;

    int mCodePos = 0;
    int mFlagPos = 0;
    unsigned mFlagMask = 0;
    int mCodeCount = 0;

    std::array<uint16_t, 2 * kNumC - 1> mCFreq{};
    std::array<uint16_t, 2 * kNumT - 1> mTFreq{};
    std::array<uint16_t, 2 * kNumP - 1> mPFreq{};
    std::array<uint16_t, 2 * kNumC - 1> mLeft{};
    std::array<uint16_t, 2 * kNumC - 1> mRight{};
    std::array<int, kNumC + 1> mHeap{};
    int mHeapSize = 0;
    std::vector<int> mLeafOrder;
    std::array<uint8_t, kNumC> mCLen{};
    std::array<uint16_t, kNumC> mCCode{};
    std::array<uint8_t, kNumT> mPtLen{};
    std::array<uint16_t, kNumT> mPtCode{};

    uint32_t mBitBuffer = 0;
    int mBitCount = 0;
    std::array<unsigned char, kOutputBufferSize> mOutBuffer{};
    int mOutCount = 0;
    int64_t mOutTotal = 0;
    bool mGaveUp = false;
    bool mFailed = false;
};

bool Encoder::Refill() {
    if (mInputEnded) return false;
    const int32_t got = mInput.Read(mInBuffer.data(), kInputChunk);
    if (got <= 0) {
        if (got < 0) mFailed = true;
        mInputEnded = true;
        return false;
    }
    mInCount = got;
    mInNext = 0;
    return true;
}

// The window state is kept in locals here: the byte stores into the window
// could otherwise alias every member, and each step would reload them all.
template <bool reading> void Encoder::InsertAndAdvance(int count) {
    unsigned char* text = mText.data();
    int64_t* head = mHead.data();
    uint16_t* previous = mPrevious.data();
    const unsigned char* in = mInBuffer.data() + mInNext;
    const int mask = mWindow - 1;
    const int window = mWindow;
    int pos = mPos;
    int hash = mHash;
    int end = mEnd;
    int64_t posCount = mPosCount;
    for (int i = 0; i < count; ++i) {
        if constexpr (reading) {
            const unsigned char byte = in[i];
            text[end] = byte;
            if (end < kMirror) text[window + end] = byte;
            end = (end + 1) & mask;
        }
        previous[pos] = Distance(posCount, head[hash], window);
        head[hash] = posCount;
        pos = (pos + 1) & mask;
        ++posCount;
        hash = ((hash & 0xFF) << 4) ^ text[pos + 2];
    }
    mPos = pos;
    mHash = hash;
    mPosCount = posCount;
    if constexpr (reading) {
        mEnd = end;
        mStored += count;
        mInNext += count;
    }
}

void Encoder::ReadInsertAndAdvance(int count, int& ahead) {
    while (count > 0) {
        if (!mInputEnded && mInNext == mInCount) Refill();
        if (mInputEnded) {
            ahead -= count;
            InsertAndAdvance<false>(count);
            return;
        }
        const int n = std::min(count, mInCount - mInNext);
        InsertAndAdvance<true>(n);
        count -= n;
    }
}

// How many of the first `limit` bytes of a and b are equal, eight at a time.
int CommonLength(const unsigned char* a, const unsigned char* b, int limit) {
    int n = 0;
    for (; n + 8 <= limit; n += 8) {
        uint64_t x = 0;
        uint64_t y = 0;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) {
            const uint64_t diff = x ^ y;
            const int bit = std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                                       : std::countl_zero(diff);
            return n + bit / 8;
        }
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

// The longest match among the first candidates of the chain; of equal
// lengths the newest wins.
void Encoder::Search() {
    const int p = mPos;
    const unsigned char* text = mText.data();
    const int64_t oldest = mStored - mWindow;
    int best = 0;
    unsigned bestPosition = 0;
    int candidates = kMaxCandidates;
    const uint16_t* previous = mPrevious.data();
    for (int64_t at = mHead[static_cast<size_t>(mHash)]; at >= oldest && candidates > 0;
         --candidates) {
        const int c = static_cast<int>(at & (mWindow - 1));
        const uint16_t back = previous[c];
        at = back != 0 ? at - back : kNone;
        // A longer match must also match at the best length so far.
        if (text[p + best] != text[c + best] || text[p] != text[c] || text[p + 1] != text[c + 1] ||
            text[p + 2] != text[c + 2])
            continue;
        const int length = kMinMatch + CommonLength(text + p + kMinMatch, text + c + kMinMatch,
                                                    kMaxMatch - kMinMatch);
        if (length > best) {
            best = length;
            bestPosition = static_cast<unsigned>(p - c - 1) & static_cast<unsigned>(mWindow - 1);
            if (length == kMaxMatch) break;
        }
    }
    mMatchLength = best;
    mMatchPosition = bestPosition;
}

void Encoder::Run() {
    // Step 1: fill the window.
    int ahead = 0;
    while (ahead < mWindow) {
        const int byte = ReadByte();
        if (byte < 0) break;
        StoreByte(ahead++, static_cast<unsigned char>(byte));
    }
    if (mFailed) return;
    mEnd = ahead & (mWindow - 1);
    mStored = ahead;
    mPos = 0;
    mHash = Hash(0);

    // Step 2: code while well ahead of the input, without reading.
    while (ahead > 260 && !Stopped()) {
        Search();
        if (mMatchLength < kMinMatch) {
            Output(mText[mPos], 0);
            Insert();
            Advance();
            --ahead;
        } else {
            Output(mMatchLength + 253, mMatchPosition);
            ahead -= mMatchLength;
            InsertAndAdvance<false>(mMatchLength);
        }
    }

    // Step 3: top up to a full match ahead.
    while (ahead < 256 && !Stopped()) {
        const int byte = ReadByte();
        if (byte < 0) break;
        WriteNewByte(static_cast<unsigned char>(byte));
        ++ahead;
    }

    // Step 4: one input byte in for every position coded.
    while (ahead >= 1 && !Stopped()) {
        Search();
        int length = mMatchLength > ahead ? ahead : mMatchLength;
        if (length < kMinMatch) {
            Output(mText[mPos], 0);
            length = 1;
        } else {
            Output(length + 253, mMatchPosition);
        }
        ReadInsertAndAdvance(length, ahead);
    }

    // Step 5: the end code, the last block and the padding.
    if (Stopped()) return;
    Output(kEndCode, 0);
    EndBlockCoder();
}

// ---- block coder ----

void Encoder::Output(int code, unsigned position) {
    mFlagMask >>= 1;
    if (mFlagMask == 0) {
        if (mCodePos >= kBlockTrigger) {
            SendBlock();
            mCodePos = 0;
        }
        mFlagMask = 0x80;
        mFlagPos = mCodePos++;
        mCodeBuffer[mFlagPos] = 0;
    }
    ++mCodeCount;
    ++mCFreq[code];
    if (code < 256) {
        mCodeBuffer[mCodePos++] = static_cast<unsigned char>(code);
    } else {
        mCodeBuffer[mFlagPos] |= static_cast<unsigned char>(mFlagMask);
        mCodeBuffer[mCodePos++] = static_cast<unsigned char>(code - 256);
        mCodeBuffer[mCodePos++] = static_cast<unsigned char>(position >> 8);
        mCodeBuffer[mCodePos++] = static_cast<unsigned char>(position);
        ++mPFreq[BitLength(position)];
    }
}

void Encoder::SendBlock() {
    const int cRoot = MakeTree(kNumC, mCFreq.data(), mCLen.data(), mCCode.data());
    PutBits(16, static_cast<unsigned>(mCodeCount));
    if (cRoot >= kNumC) {
        CountTFreq();
        const int tRoot = MakeTree(kNumT, mTFreq.data(), mPtLen.data(), mPtCode.data());
        if (tRoot >= kNumT) {
            WritePtLengths(kNumT, 5, 3);
        } else {
            PutBits(5, 0);
            PutBits(5, static_cast<unsigned>(tRoot));
        }
        WriteCLengths();
    } else {
        PutBits(5, 0);
        PutBits(5, 0);
        PutBits(9, 0);
        PutBits(9, static_cast<unsigned>(cRoot));
    }
    const int pRoot = MakeTree(kNumP, mPFreq.data(), mPtLen.data(), mPtCode.data());
    if (pRoot >= kNumP) {
        WritePtLengths(kNumP, 5, -1);
    } else {
        PutBits(5, 0);
        PutBits(5, static_cast<unsigned>(pRoot));
    }

    int pos = 0;
    unsigned flags = 0;
    for (int i = 0; i < mCodeCount && !mGaveUp && !mFailed; ++i) {
        if (i % 8 == 0)
            flags = mCodeBuffer[pos++];
        else
            flags <<= 1;
        if (flags & 0x80) {
            EncodeC(mCodeBuffer[pos++] + 256);
            unsigned position = static_cast<unsigned>(mCodeBuffer[pos++]) << 8;
            position |= mCodeBuffer[pos++];
            EncodeP(position);
        } else {
            EncodeC(mCodeBuffer[pos++]);
        }
    }
    mCFreq.fill(0);
    mPFreq.fill(0);
    mCodeCount = 0;
}

void Encoder::EndBlockCoder() {
    if (mGaveUp || mFailed) return;
    SendBlock();
    PutBits(7, 0); // completes a started byte; the rest of it is never written
    FlushOutput();
}

void Encoder::EncodeP(unsigned v) {
    const int k = BitLength(v);
    PutBits(mPtLen[k], mPtCode[k]);
    if (k > 1) PutBits(k - 1, v & ((1u << (k - 1)) - 1));
}

void Encoder::CountTFreq() {
    mTFreq.fill(0);
    int n = kNumC;
    while (n > 0 && mCLen[n - 1] == 0)
        --n;
    int i = 0;
    while (i < n) {
        const int length = mCLen[i++];
        if (length != 0) {
            ++mTFreq[length + 2];
            continue;
        }
        int run = 1;
        while (i < n && mCLen[i] == 0) {
            ++i;
            ++run;
        }
        if (run <= 2) {
            mTFreq[0] = static_cast<uint16_t>(mTFreq[0] + run);
        } else if (run <= 18) {
            ++mTFreq[1];
        } else if (run == 19) {
            ++mTFreq[0];
            ++mTFreq[1];
        } else {
            ++mTFreq[2];
        }
    }
}

void Encoder::WritePtLengths(int n, int countBits, int special) {
    while (n > 0 && mPtLen[n - 1] == 0)
        --n;
    PutBits(countBits, static_cast<unsigned>(n));
    int i = 0;
    while (i < n) {
        const int length = mPtLen[i++];
        if (length <= 6)
            PutBits(3, static_cast<unsigned>(length));
        else
            PutBits(length - 3, (1u << (length - 3)) - 2);
        if (i == special) {
            while (i < 6 && mPtLen[i] == 0)
                ++i;
            PutBits(2, static_cast<unsigned>(i - special));
        }
    }
}

void Encoder::WriteCLengths() {
    int n = kNumC;
    while (n > 0 && mCLen[n - 1] == 0)
        --n;
    PutBits(9, static_cast<unsigned>(n));
    int i = 0;
    while (i < n) {
        const int length = mCLen[i++];
        if (length != 0) {
            PutBits(mPtLen[length + 2], mPtCode[length + 2]);
            continue;
        }
        int run = 1;
        while (i < n && mCLen[i] == 0) {
            ++i;
            ++run;
        }
        if (run <= 2) {
            for (int k = 0; k < run; ++k)
                PutBits(mPtLen[0], mPtCode[0]);
        } else if (run <= 18) {
            PutBits(mPtLen[1], mPtCode[1]);
            PutBits(4, static_cast<unsigned>(run - 3));
        } else if (run == 19) {
            PutBits(mPtLen[0], mPtCode[0]);
            PutBits(mPtLen[1], mPtCode[1]);
            PutBits(4, 15);
        } else {
            PutBits(mPtLen[2], mPtCode[2]);
            PutBits(9, static_cast<unsigned>(run - 20));
        }
    }
}

// ---- tree builder ----

void Encoder::DownHeap(int i, const uint16_t* freq) {
    const int x = mHeap[i];
    while (2 * i <= mHeapSize) {
        int j = 2 * i;
        if (j + 1 <= mHeapSize && freq[mHeap[j]] > freq[mHeap[j + 1]]) ++j;
        if (freq[x] <= freq[mHeap[j]]) break;
        mHeap[i] = mHeap[j];
        i = j;
    }
    mHeap[i] = x;
}

int Encoder::MakeTree(int n, uint16_t* freq, uint8_t* len, uint16_t* code) {
    mHeapSize = 0;
    mHeap[1] = 0;
    for (int i = 0; i < n; ++i) {
        len[i] = 0;
        if (freq[i] != 0) mHeap[++mHeapSize] = i;
    }
    if (mHeapSize < 2) {
        code[mHeap[1]] = 0;
        return mHeap[1];
    }
    for (int i = mHeapSize / 2; i >= 1; --i)
        DownHeap(i, freq);

    mLeafOrder.clear();
    int avail = n;
    int k = n;
    do {
        const int i = mHeap[1];
        if (i < n) mLeafOrder.push_back(i);
        mHeap[1] = mHeap[mHeapSize--];
        DownHeap(1, freq);
        const int j = mHeap[1];
        if (j < n) mLeafOrder.push_back(j);
        k = avail++;
        freq[k] = static_cast<uint16_t>(freq[i] + freq[j]);
        mHeap[1] = k;
        DownHeap(1, freq);
        mLeft[k] = static_cast<uint16_t>(i);
        mRight[k] = static_cast<uint16_t>(j);
    } while (mHeapSize > 1);

    MakeLengths(n, k, len);
    MakeCodes(n, len, code);
    return k;
}

void Encoder::MakeLengths(int n, int root, uint8_t* len) {
    std::array<int, 17> count{};
    // Walk the tree (left child first); depths beyond 16 count as 16.
    std::vector<std::pair<int, int>> stack;
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (node < n) {
            ++count[depth < 16 ? depth : 16];
        } else {
            stack.emplace_back(mRight[node], depth + 1);
            stack.emplace_back(mLeft[node], depth + 1);
        }
    }
    // Limit the lengths to 16 bits: the sum of count[d] * 2^(16-d) must be
    // exactly 2^16 for a complete code.
    uint32_t sum = 0;
    for (int d = 16; d >= 1; --d)
        sum += static_cast<uint32_t>(count[d]) << (16 - d);
    while (sum != (1u << 16)) {
        --count[16];
        for (int d = 15; d >= 1; --d) {
            if (count[d] != 0) {
                --count[d];
                count[d + 1] += 2;
                break;
            }
        }
        --sum;
    }
    size_t next = 0;
    for (int d = 16; d >= 1; --d) {
        for (int c = count[d]; c > 0; --c)
            len[mLeafOrder[next++]] = static_cast<uint8_t>(d);
    }
}

void Encoder::MakeCodes(int n, const uint8_t* len, uint16_t* code) {
    std::array<uint16_t, 18> count{};
    std::array<uint16_t, 18> start{};
    for (int i = 0; i < n; ++i)
        ++count[len[i]];
    start[1] = 0;
    for (int d = 1; d <= 16; ++d)
        start[d + 1] = static_cast<uint16_t>((start[d] + count[d]) << 1);
    for (int i = 0; i < n; ++i)
        code[i] = start[len[i]]++;
}

// ---- bit writer ----

void Encoder::PutBits(int n, unsigned value) {
    if (n == 0) return;
    mBitBuffer = (mBitBuffer << n) | (value & ((1u << n) - 1));
    mBitCount += n;
    while (mBitCount >= 8) {
        mBitCount -= 8;
        PutByte(static_cast<unsigned char>(mBitBuffer >> mBitCount));
    }
    mBitBuffer &= (1u << mBitCount) - 1;
}

void Encoder::FlushOutput() {
    const int count = mOutCount;
    mOutCount = 0;
    if (mGaveUp || mFailed || count == 0) return;
    if (mFailOnGrowth && mOutTotal + count >= mInputSize) {
        mGaveUp = true;
        return;
    }
    if (mOutput.Write(mOutBuffer.data(), count) < 0) {
        mFailed = true;
        return;
    }
    mOutTotal += count;
}

} // namespace

BrevantCompressor::BrevantCompressor(int16_t level, bool failOnGrowth)
    : mLevel(level), mFailOnGrowth(failOnGrowth) {}

int32_t BrevantCompressor::Compress(CodecStorage& input, CodecStorage& output) {
    mStatus.Clear();
    if (input.mStatus < 0) return input.mStatus;
    if (output.mStatus < 0) return output.mStatus;
    const int64_t inputStart = input.Tell();
    const int64_t outputStart = output.Tell();
    input.InitCrc32();

    if (mLevel != -1) {
        if (mLevel < 0 || mLevel > 4) {
            return mStatus.SetError(kBadLevelStatus,
                                    "Incorrect compression level parameter passed to compressor.  "
                                    "Compression level = %d",
                                    mLevel);
        }
        bool gaveUp = false;
        try {
            auto encoder = std::make_unique<Encoder>(mLevel + 10, input, output, mFailOnGrowth,
                                                     input.GetSize() - inputStart);
            encoder->Run();
            gaveUp = encoder->GaveUp();
        } catch (const std::bad_alloc&) {
            return mStatus.SetError(kAllocationStatus,
                                    "Memory allocation failure in compression startup");
        }
        if (!gaveUp) {
            if (mStatus < 0) return mStatus;
            if (input.mStatus < 0) return input.mStatus;
            if (output.mStatus < 0) return output.mStatus;
            return 0;
        }
    }

    // Stored: the input is copied as it stands.
    if (input.Seek(inputStart) < 0) return input.mStatus;
    if (output.Seek(outputStart) < 0) return output.mStatus;
    input.InitCrc32();
    mLevel = -1;
    std::vector<unsigned char> buffer(kInputChunk);
    for (;;) {
        const int32_t got = input.Read(buffer.data(), kInputChunk);
        if (got < 0) return got;
        if (got == 0) break;
        const int32_t put = output.Write(buffer.data(), got);
        if (put < 0) return put;
    }
    if (input.mStatus < 0) return input.mStatus;
    if (output.mStatus < 0) return output.mStatus;
    return 0;
}

int32_t BrevantCompressor::WriteEngineData(CodecStorage& archive) const {
    const unsigned char blob[4] = {0x00, 0x02, static_cast<unsigned char>((mLevel >> 8) & 0xFF),
                                   static_cast<unsigned char>(mLevel & 0xFF)};
    return archive.Write(blob, 4);
}

std::unique_ptr<BrevantCompressor> BrevantCompressor::Clone(int engineType) const {
    if (engineType != -1 && engineType != kBrevantEngineType) return nullptr;
    return std::make_unique<BrevantCompressor>(mLevel, mFailOnGrowth);
}

} // namespace archive::brevant
