// The primitive forms of the compiled mapping file: QuorInputFile reads them,
// QuorOutputFile writes them. All numbers are little-endian. Every read checks
// that the bytes it needs are in the file, so a truncated or corrupt file
// makes the read fail instead of allocating or reading past its end.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace mapper::values {

class QuorBinary;

// File versions (major * 65536 + minor) that change the primitive forms.
inline constexpr int32_t kQuorVersionLongLengths = 0x10005;  // 255 announces a 32-bit length
inline constexpr int32_t kQuorVersionUtf16Strings = 0x10006; // wide strings stored as UTF-16LE
inline constexpr int32_t kQuorNewestVersion = 0x10006;

class QuorInputFile : public std::ifstream {
public:
    // Opens the file for binary input; the wide name reaches the file system
    // as UTF-8, mapped from the Windows spelling and found ignoring case. The
    // version starts as the newest one until readHeader.
    explicit QuorInputFile(const std::u16string& fileName,
                           std::ios_base::openmode mode = std::ios_base::in |
                                                          std::ios_base::binary);
    ~QuorInputFile() override;

    // False when the file is not open, does not start with "QUORFILE" or has
    // a version above the newest one; otherwise stores the version.
    bool readHeader();
    int32_t getVersion() const { return version_; }
    void setVersion(int32_t version) { version_ = version; }

    bool readByte(int8_t& out);
    bool readBool(bool& out);
    bool readShort(uint16_t& out);
    bool readInt(int32_t& out);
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
    // 32-bit count, then that many ints.
    bool readIntVector(std::vector<int32_t>& out);
    // Reads as many bytes as `expected` has and compares; a zero byte among
    // them makes the comparison fail.
    bool matchString(const std::string& expected);

private:
    bool readBytes(void* out, size_t count);
    bool readLength(int64_t& length);
    int64_t remaining();

    int32_t version_ = kQuorNewestVersion;
};

class QuorOutputFile : public std::ofstream {
public:
    explicit QuorOutputFile(const std::u16string& fileName,
                            std::ios_base::openmode mode = std::ios_base::out |
                                                           std::ios_base::binary |
                                                           std::ios_base::trunc);
    ~QuorOutputFile() override;

    bool writeBool(bool value);
    bool writeByte(int8_t value);
    bool writeShort(uint16_t value);
    bool writeInt(int32_t value);
    bool writeLong(int32_t value) { return writeInt(value); }
    bool writeDouble(double value);
    bool writeString(const std::string& value);
    // Always the newest form: UTF-16LE units.
    bool writeWideString(const std::u16string& value);
    bool writeBinary(const QuorBinary& value);
    bool writeIntVector(const std::vector<int32_t>& value);

private:
    bool writeBytes(const void* data, size_t count);
    bool writeLength(size_t length);
};

} // namespace mapper::values
