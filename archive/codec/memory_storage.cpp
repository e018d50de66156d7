/*
 * Keeps bytes in a string with one position that reads and writes share. Once InitCrc32 has run,
 * the register covers bytes passing in either direction. A negative status makes Read, Write and
 * Seek return it at once.
 */
#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "archive/codec/codec_storage.h"

namespace archive::brevant {

// A fresh register of 0xFFFFFFFF becomes 0 here, which is zlib's own starting value.
uint32_t UpdateCrc32Register(uint32_t reg, const unsigned char* data, size_t size) {
    // zlib keeps the finished (inverted) value; the register is its complement.
    uLong crc = ~reg & 0xFFFFFFFFu;
    while (size > 0) {
        // zlib takes the length as a uInt, which can be narrower than size_t.
        const uInt chunk = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
        crc = crc32(crc, data, chunk);
        data += chunk;
        size -= chunk;
    }
    return ~static_cast<uint32_t>(crc);
}

int32_t MemoryStorage::Read(unsigned char* data, int32_t size) {
    if (mStatus < 0) return mStatus;
    if (size <= 0 || mPosition >= GetSize()) return 0;
    const int64_t count = std::min<int64_t>(size, GetSize() - mPosition);
    std::memcpy(data, mData.data() + mPosition, static_cast<size_t>(count));
    mPosition += count;
    if (mCrcOn) mCrc = UpdateCrc32Register(mCrc, data, static_cast<size_t>(count));
    return static_cast<int32_t>(count);
}

int32_t MemoryStorage::Write(const unsigned char* data, int32_t size) {
    if (mStatus < 0) return mStatus;
    if (size <= 0) return 0;
    const size_t end = static_cast<size_t>(mPosition) + static_cast<size_t>(size);
    // Overwriting keeps the tail: in 10 bytes, 3 written at position 4 leave 10, but 8 make it 12.
    if (end > mData.size()) mData.resize(end);
    std::memcpy(mData.data() + mPosition, data, static_cast<size_t>(size));
    mPosition += size;
    if (mCrcOn) mCrc = UpdateCrc32Register(mCrc, data, static_cast<size_t>(size));
    return 0;
}

int32_t MemoryStorage::Seek(int64_t position) {
    if (mStatus < 0) return mStatus;
    if (position < 0) return mStatus.SetError(-1, "Seek to a negative position");
    mPosition = position;
    // Zero bytes fill the gap, so the position never lies beyond the string's end.
    if (static_cast<size_t>(position) > mData.size()) mData.resize(static_cast<size_t>(position));
    return 0;
}

void MemoryStorage::InitCrc32() {
    mCrcOn = true;
    mCrc = 0xFFFFFFFFu;
}

} // namespace archive::brevant
