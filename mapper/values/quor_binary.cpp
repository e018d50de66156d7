/*
 * Shares one byte buffer among copies by counting references; the last copy to go frees it. An
 * adopted array keeps its count in a separate heap cell, while allocate puts count and bytes into
 * a single block. joined_ records which layout is in use, since release has to free them
 * differently.
 */
#include "mapper/values/quor_binary.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace mapper::values {

QuorBinary::QuorBinary(uint8_t* data, int32_t length, bool copy) {
    if (!data || length <= 0) {
        // With copy false the array belongs to this object from the call on, so it is freed even
        // when the length makes it unusable.
        if (!copy) delete[] data;
        return;
    }
    if (copy) {
        uint8_t* to = nullptr;
        *this = allocate(length, to);
        std::memcpy(to, data, size_t(length));
        return;
    }
    data_ = data;
    length_ = length;
    count_ = new int32_t(1);
}

namespace {
// The count at the head of a joined block, padded so the bytes after it are
// aligned as the heap aligns any block.
constexpr size_t kJoinedHead = alignof(std::max_align_t);
static_assert(sizeof(int32_t) <= kJoinedHead);
} // namespace

QuorBinary QuorBinary::allocate(int32_t length, uint8_t*& data) {
    QuorBinary out;
    data = nullptr;
    if (length <= 0) return out;
    auto* block = new uint8_t[kJoinedHead + size_t(length)];
    // Where kJoinedHead is 16, a 5-byte value takes 21 bytes: the count at offset 0, the data at
    // 16.
    out.count_ = new (block) int32_t(1);
    out.data_ = block + kJoinedHead;
    out.length_ = length;
    out.joined_ = true;
    data = out.data_;
    return out;
}

QuorBinary::QuorBinary(const uint8_t* data, int32_t length)
    : QuorBinary(const_cast<uint8_t*>(data), length, true) {}

QuorBinary::QuorBinary(const QuorBinary& other) {
    if (!other.data_) return;
    data_ = other.data_;
    length_ = other.length_;
    joined_ = other.joined_;
    count_ = other.count_;
    ++*count_;
}

QuorBinary& QuorBinary::operator=(const QuorBinary& other) {
    // Equal data pointers mean both already share one count, or both are empty.
    if (this == &other || data_ == other.data_) return *this;
    release();
    if (other.data_) {
        data_ = other.data_;
        length_ = other.length_;
        joined_ = other.joined_;
        count_ = other.count_;
        ++*count_;
    }
    return *this;
}

QuorBinary::~QuorBinary() {
    release();
}

void QuorBinary::release() {
    if (count_ && --*count_ <= 0) {
        if (joined_) {
            // count_ is the address new[] returned for a joined block; data_ points inside it and
            // cannot be freed.
            delete[] reinterpret_cast<uint8_t*>(count_);
        } else {
            delete[] data_;
            delete count_;
        }
    }
    data_ = nullptr;
    length_ = 0;
    joined_ = false;
    count_ = nullptr;
}

} // namespace mapper::values
