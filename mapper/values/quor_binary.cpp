#include "mapper/values/quor_binary.h"

#include <cstring>

namespace mapper::values {

QuorBinary::QuorBinary() = default;

QuorBinary::QuorBinary(uint8_t* data, int32_t length, bool copy) {
    if (!data || length <= 0) {
        if (!copy) delete[] data;
        return;
    }
    if (copy) {
        data_ = new uint8_t[size_t(length)];
        std::memcpy(data_, data, size_t(length));
    } else {
        data_ = data;
    }
    length_ = length;
    count_ = new int32_t(1);
}

QuorBinary::QuorBinary(const uint8_t* data, int32_t length)
    : QuorBinary(const_cast<uint8_t*>(data), length, true) {}

QuorBinary::QuorBinary(const QuorBinary& other) {
    if (!other.data_) return;
    data_ = other.data_;
    length_ = other.length_;
    count_ = other.count_;
    ++*count_;
}

QuorBinary& QuorBinary::operator=(const QuorBinary& other) {
    if (this == &other || data_ == other.data_) return *this;
    release();
    if (other.data_) {
        data_ = other.data_;
        length_ = other.length_;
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
        delete[] data_;
        delete count_;
    }
    data_ = nullptr;
    length_ = 0;
    count_ = nullptr;
}

} // namespace mapper::values
