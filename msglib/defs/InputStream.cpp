/*
 * Decodes numbers, texts and counts from a byte stream, high byte first. The decoders all rest on
 * ReadByte, which in the two concrete streams here throws InvalidFile at the end of the input, so
 * they need no end checks of their own. BufferedInputStream copies a whole source into blocks
 * before serving bytes. Counts taken from the input should pass RequireItems and Charge before
 * memory is reserved for them.
 */
#include "msglib/defs/InputStream.h"

#include "DefinitionFormat.h"
#include "LoadBudget.h"
#include "msglib/text/Exceptions.h"
#include "platform/text/text.h"

#include <bit>

namespace msglib {

InputStream::~InputStream() = default;

InputStream& InputStream::ReadTextInto(WCharString& out) {
    std::u16string wide;
    ReadWString(wide);
    out = wide;
    return *this;
}

InputStream& InputStream::ReadWString(std::u16string& out) {
    std::string narrow;
    ReadString(narrow);
    out = platform::text::Widen(narrow);
    return *this;
}

InputStream& InputStream::ReadCharString(CharString& out) {
    std::string narrow;
    ReadString(narrow);
    out = CharString(narrow);
    return *this;
}

// The first three parts are numbers stored high byte first; the last eight bytes are taken as they
// come.
InputStream& InputStream::ReadGuid(Guid& out) {
    int32_t d1;
    int16_t d2, d3;
    ReadInt32(d1).ReadInt16(d2).ReadInt16(d3);
    out.data1 = uint32_t(d1);
    out.data2 = uint16_t(d2);
    out.data3 = uint16_t(d3);
    for (uint8_t& b : out.data4)
        b = ReadByte();
    return *this;
}

InputStream& InputStream::ReadString(std::string& out) {
    int16_t raw;
    ReadInt16(raw);
    // Through uint16_t, so a length of 0x8000 or more does not turn negative and then huge.
    size_t length = uint16_t(raw);
    out.clear();
    bool ended = false;
    for (size_t i = 0; i < length; ++i) {
        uint8_t b = ReadByte();
        // Bytes after a zero are dropped but still read, which keeps the stream at the next item:
        // length 5 with 41 42 00 43 44 gives "AB" and uses 7 bytes in all.
        if (b == 0) ended = true;
        if (!ended) out.push_back(char(b));
    }
    return *this;
}

InputStream& InputStream::ReadInt8(int8_t& out) {
    out = int8_t(ReadByte());
    return *this;
}

InputStream& InputStream::ReadInt16(int16_t& out) {
    // Two statements, because C++ does not fix which operand of | is evaluated first.
    uint16_t hi = ReadByte();
    uint16_t lo = ReadByte();
    out = int16_t(uint16_t(hi << 8 | lo));
    return *this;
}

InputStream& InputStream::ReadInt32(int32_t& out) {
    uint32_t v;
    ReadUInt32(v);
    out = int32_t(v);
    return *this;
}

InputStream& InputStream::ReadUInt32(uint32_t& out) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = v << 8 | ReadByte();
    out = v;
    return *this;
}

InputStream& InputStream::ReadBool(bool& out) {
    out = ReadByte() != 0;
    return *this;
}

int32_t InputStream::ReadInt32Value() {
    uint32_t v;
    ReadUInt32(v);
    return int32_t(v);
}

// Takes 1, 3 or 7 bytes, with all ones meaning that a wider number follows: 05 is 5, FF 01 2C is
// 300, and FF FF FF 00 01 11 70 is 70000.
InputStream& InputStream::ReadCount(uint32_t& out) {
    uint8_t b = ReadByte();
    if (b != 0xFF) {
        out = b;
        return *this;
    }
    int16_t v;
    ReadInt16(v);
    if (uint16_t(v) != 0xFFFF) {
        out = uint16_t(v);
        return *this;
    }
    return ReadUInt32(out);
}

InputStream& InputStream::ReadInt64(int64_t& out) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = v << 8 | ReadByte();
    out = int64_t(v);
    return *this;
}

InputStream& InputStream::ReadInt64(double& out) {
    int64_t bits;
    ReadInt64(bits);
    // The bits are reinterpreted, not converted: 0x3FF0000000000000 becomes 1.0.
    out = std::bit_cast<double>(bits);
    return *this;
}

InputStream& InputStream::ReadWideString(std::u16string& out) {
    int16_t raw;
    ReadInt16(raw);
    // Counts 16-bit units, not bytes, so the text takes 2 + 2 * count bytes.
    size_t count = uint16_t(raw);
    out.clear();
    bool ended = false;
    for (size_t i = 0; i < count; ++i) {
        uint16_t hi = ReadByte();
        uint16_t lo = ReadByte();
        char16_t unit = char16_t(hi << 8 | lo);
        if (unit == 0) ended = true;
        if (!ended) out.push_back(unit);
    }
    return *this;
}

InputStream& InputStream::ReadWideString(WCharString& out) {
    std::u16string wide;
    ReadWideString(wide);
    out = wide;
    return *this;
}

void InputStream::RequireItems(uint64_t count, uint64_t bytesEach) const {
    uint64_t left = BytesLeft();
    if (left == kUnknownSize || count == 0) return;
    if (bytesEach == 0) bytesEach = 1;
    // Dividing avoids the overflow that count * bytesEach could have. With 100 bytes left and 24
    // each, 4 items pass and 5 throw.
    if (count > left / bytesEach) throw InvalidFile(loadtext::kUnexpectedEnd);
}

size_t InputStream::ReadBlock(uint8_t* out, size_t size) {
    size_t read = 0;
    try {
        while (read < size) {
            out[read] = ReadByte();
            // Counted after the store, so when ReadByte throws, read is exactly the number of
            // bytes written.
            ++read;
        }
    } catch (const InvalidFile&) {
        // The end of the input.
    }
    return read;
}

void InputStream::Charge(uint64_t count, uint64_t bytesEach) const {
    if (budget_) budget_->Charge(count, bytesEach);
}

BufferedInputStream::BufferedInputStream(InputStream& source, uint64_t limit) {
    for (;;) {
        // Written by the source before it is read; no need to clear it.
        auto block = std::make_unique_for_overwrite<uint8_t[]>(kBlockSize);
        size_t read = source.ReadBlock(block.get(), kBlockSize);
        // The subtraction cannot wrap, as size_ never passes limit: each block is checked before
        // it is added.
        if (read > limit - size_) throw InvalidFile(loadtext::kUnexpectedError);
        size_ += read;
        // Reached when the source is empty or its length is an exact multiple of kBlockSize.
        if (read == 0) return;
        blocks_.push_back(std::move(block));
        if (read < kBlockSize) return;
    }
}

uint8_t BufferedInputStream::ReadByte() {
    if (consumed_ >= size_) throw InvalidFile(loadtext::kUnexpectedEnd);
    // Every block but the last is full, so division gives the block and the remainder the place in
    // it.
    uint8_t b = blocks_[size_t(consumed_ / kBlockSize)][size_t(consumed_ % kBlockSize)];
    ++consumed_;
    return b;
}

uint8_t MemoryInputStream::ReadByte() {
    if (position_ >= size_) throw InvalidFile(loadtext::kUnexpectedEnd);
    return data_[position_++];
}

int32_t ReadDefinitionVersion(InputStream& in) {
    int32_t version = in.ReadInt32Value();
    if (version > kNewestDefinitionVersion) throw InvalidFile(loadtext::kTooNew);
    return version;
}

} // namespace msglib
