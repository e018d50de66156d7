// QuorBinary: a byte buffer shared by reference count, the payload of binary
// values. The count is a plain integer: values belong to one thread at a time.
#pragma once

#include <cstdint>

namespace mapper::values {

class QuorBinary {
public:
    QuorBinary() = default;
    // With `copy` the bytes are copied into a new block; without it the block
    // is adopted and must have been allocated with new uint8_t[]. A null
    // block or a length of 0 or less gives an empty buffer (an adopted block
    // is then freed).
    QuorBinary(uint8_t* data, int32_t length, bool copy);
    QuorBinary(const uint8_t* data, int32_t length);
    // A buffer of `length` (> 0) bytes for the caller to fill through `data`;
    // the bytes and their count share one allocation.
    static QuorBinary allocate(int32_t length, uint8_t*& data);
    QuorBinary(const QuorBinary& other);
    QuorBinary& operator=(const QuorBinary& other);
    virtual ~QuorBinary();

    const uint8_t* getData() const { return data_; }
    int32_t getLength() const { return length_; }
    // Number of buffers sharing the bytes; 0 for an empty buffer.
    int32_t getUseCount() const { return count_ ? *count_ : 0; }

private:
    void release();

    uint8_t* data_ = nullptr;
    int32_t length_ = 0;
    // Whether the count heads the block of the bytes (one allocation)
    // instead of being allocated apart from them.
    bool joined_ = false;
    int32_t* count_ = nullptr;
};

} // namespace mapper::values
