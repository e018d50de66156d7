// The reader of definition-file primitives that every definition loader
// takes. Integers are big-endian, texts carry a 16-bit length and counts use a
// compact variable-width form. A source supplies only ReadByte; every other
// read is assembled from it.
#pragma once

#include "msglib/text/CharString.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace msglib {

class LoadBudget;

struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
};

class InputStream {
public:
    // Returned by BytesLeft when the source cannot tell.
    static constexpr uint64_t kUnknownSize = std::numeric_limits<uint64_t>::max();

    virtual ~InputStream();

    // The next byte; throws InvalidFile "Unexpected end of input file" past
    // the end.
    virtual uint8_t ReadByte() = 0;

    // An upper bound of the bytes still to be read, used to refuse counts that
    // the rest of the input cannot hold before anything is allocated for them.
    virtual uint64_t BytesLeft() const { return kUnknownSize; }

    // Up to `size` of the next bytes into `out`; fewer only at the end of
    // the input. By ReadByte unless a source has a faster way.
    virtual size_t ReadBlock(uint8_t* out, size_t size);

    // A narrow text widened (each byte taken as signed) into a record.
    InputStream& ReadTextInto(WCharString& out);
    // A narrow text widened (each byte taken as signed).
    InputStream& ReadWString(std::u16string& out);
    InputStream& ReadCharString(CharString& out);
    InputStream& ReadGuid(Guid& out);
    // An int16 length taken as unsigned, then that many bytes, all consumed;
    // the value stops at the first zero byte.
    InputStream& ReadString(std::string& out);
    InputStream& ReadInt8(int8_t& out);
    InputStream& ReadInt16(int16_t& out);
    InputStream& ReadInt32(int32_t& out);
    InputStream& ReadUInt32(uint32_t& out);
    InputStream& ReadBool(bool& out);
    int32_t ReadInt32Value();
    // One byte; 0xFF then an int16; 0xFF 0xFFFF then a uint32.
    InputStream& ReadCount(uint32_t& out);
    // Eight bytes, most significant first.
    InputStream& ReadInt64(int64_t& out);
    // The same eight bytes taken as an IEEE 754 double.
    InputStream& ReadInt64(double& out);
    // An int16 unit count taken as unsigned, then that many big-endian units,
    // all consumed; the value stops at the first zero unit.
    InputStream& ReadWideString(WCharString& out);
    InputStream& ReadWideString(std::u16string& out);

    // Throws InvalidFile "Unexpected end of input file" when `count` items of
    // at least `bytesEach` bytes cannot fit in what is left of the input.
    void RequireItems(uint64_t count, uint64_t bytesEach) const;

    // The memory budget of the load reading this input, or null: the
    // warehouse sets it for the length of a load, so that every record
    // reader counts what it allocates against one budget per file.
    LoadBudget* Budget() const { return budget_; }
    void SetBudget(LoadBudget* budget) { budget_ = budget; }
    // Counts `count` records of `bytesEach` bytes against the budget, when
    // there is one, before they are allocated.
    void Charge(uint64_t count, uint64_t bytesEach) const;

private:
    LoadBudget* budget_ = nullptr;
};

// An input over bytes held in memory (not owned).
class MemoryInputStream : public InputStream {
public:
    MemoryInputStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t ReadByte() override;
    uint64_t BytesLeft() const override { return size_ - position_; }
    size_t Position() const { return position_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// What is left of another input, read into memory at construction so that
// its length is known. Kept in blocks: a large input is never copied to grow
// one buffer.
class BufferedInputStream : public InputStream {
public:
    static constexpr size_t kBlockSize = size_t(1) << 20;

    // Reads `source` to its end; a source longer than `limit` bytes is
    // InvalidFile with the generic load error.
    BufferedInputStream(InputStream& source, uint64_t limit);
    uint8_t ReadByte() override;
    uint64_t BytesLeft() const override { return size_ - consumed_; }

private:
    // Full blocks of kBlockSize bytes but the last.
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    uint64_t size_ = 0;
    uint64_t consumed_ = 0;
};

} // namespace msglib
