// The primitive forms of the compiled mapping file: QuorInputFile reads them,
// QuorOutputFile writes them. All numbers are little-endian. Every read checks
// that the bytes it needs are in the file, so a truncated or corrupt file
// makes the read fail instead of allocating or reading past its end. Both go
// through platform::fs::File, so a test can fail any open, read or write.
#pragma once

#include "platform/fs/file.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace mapper::values {

class QuorBinary;

// File versions (major * 65536 + minor) that change the primitive forms.
inline constexpr int32_t kQuorVersionLongLengths = 0x10005;  // 255 announces a 32-bit length
inline constexpr int32_t kQuorVersionUtf16Strings = 0x10006; // wide strings stored as UTF-16LE
inline constexpr int32_t kQuorNewestVersion = 0x10006;

// The file-system path of a file name a client or a stored map gives in the
// Windows spelling: the wide name as UTF-8, mapped from that spelling, and an
// existing file found ignoring case. Mapping files, input and output files
// are all named this way.
std::string FileSystemName(const std::u16string& fileName);

class QuorInputFile {
public:
    // Opens the file for binary input; the wide name reaches the file system
    // as UTF-8, mapped from the Windows spelling and found ignoring case. The
    // version starts as the newest one until readHeader.
    explicit QuorInputFile(const std::u16string& fileName);
    ~QuorInputFile();
    QuorInputFile(const QuorInputFile&) = delete;
    QuorInputFile& operator=(const QuorInputFile&) = delete;

    bool isOpen() const { return file_.IsOpen(); }
    // False once a read ran past the end of the file or the system failed
    // one; stays false until clear().
    bool good() const { return isOpen() && !failed_; }
    void clear() { failed_ = false; }
    // The system's reason for the last failure of the open or a read.
    const platform::fs::Status& lastError() const { return file_.LastError(); }

    // Moves to an absolute offset; false (and the file fails) when the offset
    // is negative or past the end.
    bool seek(int64_t offset);
    int64_t tell() const { return blockStart_ + (next_ - buffer_.data()); }
    int64_t size() const { return size_; }
    // The bytes between the position and the end of the file.
    int64_t remaining() const {
        const int64_t position = tell();
        if (!good() || position > size_) return 0;
        return size_ - position;
    }

    // False when the file is not open, does not start with "QUORFILE" or has
    // a version above the newest one; otherwise stores the version.
    bool readHeader();
    int32_t getVersion() const { return version_; }
    void setVersion(int32_t version) { version_ = version; }

    // The fixed-size primitives are inline: a program tree is read from
    // millions of them, nearly all inside the block already read.
    bool readByte(int8_t& out) {
        uint8_t b;
        if (!readBytes(&b, 1)) return false;
        out = int8_t(b);
        return true;
    }
    bool readBool(bool& out) {
        uint8_t b;
        if (!readBytes(&b, 1)) return false;
        out = b != 0;
        return true;
    }
    bool readShort(uint16_t& out) {
        uint8_t b[2];
        if (!readBytes(b, 2)) return false;
        out = uint16_t(b[0] | b[1] << 8);
        return true;
    }
    bool readInt(int32_t& out) {
        uint8_t b[4];
        if (!readBytes(b, 4)) return false;
        out = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                      uint32_t(b[3]) << 24);
        return true;
    }
    bool readLong(int32_t& out) { return readInt(out); }
    bool readDouble(double& out);
    // Length byte (or 255 and a 32-bit length from version 0x10005 on), then
    // the bytes; the text ends at the first zero byte but every byte is read.
    bool readString(std::string& out);
    // As readString; from version 0x10006 on the length counts UTF-16 units,
    // below it the bytes are narrow text widened with NarrowToWide.
    bool readWideString(std::u16string& out);
    // 16-bit length, then the bytes.
    bool readShortString(std::string& out);
    // 32-bit byte count, then the bytes.
    bool readBinary(QuorBinary& out);
    // 32-bit count, then that many ints; any allocator, so that a program
    // tree can keep its lists where it keeps its nodes.
    template <class Allocator> bool readIntVector(std::vector<int32_t, Allocator>& out) {
        int32_t count;
        if (!readInt(count) || count < 0) return false;
        // A list whole in the block lies inside the file: the block never
        // holds more than the file has.
        if (const uint8_t* at = count > 0 ? take(4 * size_t(count)) : nullptr) {
            out.assign(LittleEndianInts{at}, LittleEndianInts{at + 4 * size_t(count)});
            return true;
        }
        if (int64_t(count) * 4 > remaining()) return false;
        out.assign(size_t(count), 0);
        for (int32_t& v : out) {
            if (!readInt(v)) return false;
        }
        return true;
    }
    // Reads as many bytes as `expected` has and compares; a zero byte among
    // them makes the comparison fail.
    bool matchString(const std::string& expected);
    // Reads exactly `count` bytes; false (and the file fails) when fewer are
    // left or the system fails the read.
    bool readBytes(void* out, size_t count) {
        // Most reads are a few bytes inside the block already read. A count of
        // 0 takes the slow path, which knows whether the file is good.
        if (count - 1 < size_t(end_ - next_)) {
            std::memcpy(out, next_, count);
            next_ += count;
            return true;
        }
        return readBytesSlow(out, count);
    }

private:
    // The 32-bit little-endian ints of a block, one by one, in host order.
    struct LittleEndianInts {
        using iterator_category = std::forward_iterator_tag;
        using value_type = int32_t;
        using difference_type = std::ptrdiff_t;
        using pointer = const int32_t*;
        using reference = int32_t;
        const uint8_t* at;
        int32_t operator*() const {
            return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 |
                           uint32_t(at[3]) << 24);
        }
        LittleEndianInts& operator++() {
            at += 4;
            return *this;
        }
        LittleEndianInts operator++(int) {
            LittleEndianInts before = *this;
            at += 4;
            return before;
        }
        bool operator==(const LittleEndianInts&) const = default;
    };

    bool readBytesSlow(void* out, size_t count);
    // The next `count` (> 0) bytes where they lie whole in the block, which
    // the read passes; null (nothing read) when they do not.
    const uint8_t* take(size_t count) {
        if (count - 1 < size_t(end_ - next_)) {
            const uint8_t* at = next_;
            next_ += count;
            return at;
        }
        return nullptr;
    }
    bool readLength(int64_t& length) {
        uint8_t l;
        if (!readBytes(&l, 1)) return false;
        length = l;
        if (l == 255 && version_ >= kQuorVersionLongLengths) {
            int32_t longLength;
            if (!readInt(longLength) || longLength < 0) return false;
            length = longLength;
        }
        return true;
    }
    bool fill();
    void fail();
    // Empties the block; the position stays where it is.
    void dropBlock();

    platform::fs::File file_;
    int64_t size_ = 0;
    // One block of the file, read ahead: the primitives are a few bytes each
    // and a mapping file holds millions of them. The block holds the bytes
    // from file offset blockStart_; next_ points at the position within it
    // and end_ at the end of what is valid. Position = blockStart_ + (next_ -
    // block start). A failed file keeps end_ == next_, so every read takes
    // the slow path and fails there.
    std::vector<uint8_t> buffer_;
    int64_t blockStart_ = 0;
    const uint8_t* next_ = nullptr;
    const uint8_t* end_ = nullptr;
    bool failed_ = false;
    int32_t version_ = kQuorNewestVersion;
};

class QuorOutputFile {
public:
    // Creates (or empties) the file; the name is mapped as for QuorInputFile.
    explicit QuorOutputFile(const std::u16string& fileName);
    // Flushes what is still buffered; a caller that must know whether every
    // byte reached the file calls close() first.
    ~QuorOutputFile();
    QuorOutputFile(const QuorOutputFile&) = delete;
    QuorOutputFile& operator=(const QuorOutputFile&) = delete;

    bool isOpen() const { return file_.IsOpen(); }
    // False once an open, write or flush failed; every later write fails too.
    bool good() const { return isOpen() && !failed_; }
    const platform::fs::Status& lastError() const { return file_.LastError(); }
    // Writes out the buffer; false when that or any earlier write failed.
    bool flush();
    // Flushes and closes; false when any write since the open failed.
    bool close();

    // The version whose string forms are written: below 0x10005 a length
    // must fit one byte, below 0x10006 wide strings are written as narrow
    // Windows-1252 bytes. Starts as the newest.
    int32_t getVersion() const { return version_; }
    void setVersion(int32_t version) { version_ = version; }

    bool writeBool(bool value);
    bool writeByte(int8_t value);
    bool writeShort(uint16_t value);
    bool writeInt(int32_t value);
    bool writeLong(int32_t value) { return writeInt(value); }
    bool writeDouble(double value);
    bool writeString(const std::string& value);
    bool writeWideString(const std::u16string& value);
    bool writeShortString(const std::string& value);
    bool writeBinary(const QuorBinary& value);
    bool writeIntVector(std::span<const int32_t> value);
    bool writeBytes(const void* data, size_t count);

private:
    bool writeLength(size_t length);

    platform::fs::File file_;
    std::vector<uint8_t> buffer_;
    bool failed_ = false;
    int32_t version_ = kQuorNewestVersion;
};

} // namespace mapper::values
