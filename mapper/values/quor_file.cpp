#include "mapper/values/quor_file.h"

#include "mapper/values/quor_binary.h"
#include "mapper/values/wide_text.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace mapper::values {

namespace {

uint64_t LittleEndian(const uint8_t* b, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v |= uint64_t(b[i]) << (8 * i);
    return v;
}

void PutLittleEndian(uint8_t* b, uint64_t v, size_t n) {
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(v >> (8 * i));
}

// Clients and stored maps name mapping files in the Windows spelling: the path
// is mapped from it and an existing file is found ignoring case.
std::string FileSystemName(const std::u16string& fileName) {
    return platform::fs::ResolveCase(platform::text::Utf16ToUtf8(fileName));
}

template <class S> void CutAtZero(S& s) {
    auto pos = s.find(typename S::value_type(0));
    if (pos != S::npos) s.resize(pos);
}

} // namespace

// ---- reading -------------------------------------------------------------------

namespace {
constexpr size_t kReadBlock = 64 * 1024;
constexpr size_t kWriteBlock = 64 * 1024;
} // namespace

QuorInputFile::QuorInputFile(const std::u16string& fileName) {
    if (!file_.Open(FileSystemName(fileName), platform::fs::File::Access::Read)) return;
    size_ = file_.Size();
    if (size_ < 0) {
        file_.Close();
        size_ = 0;
    }
}

QuorInputFile::~QuorInputFile() = default;

int64_t QuorInputFile::remaining() const {
    if (!good() || position_ > size_) return 0;
    return size_ - position_;
}

bool QuorInputFile::seek(int64_t offset) {
    if (!isOpen() || offset < 0 || offset > size_) {
        failed_ = true;
        return false;
    }
    position_ = offset;
    return true;
}

bool QuorInputFile::fill() {
    if (buffer_.size() < kReadBlock) buffer_.resize(kReadBlock);
    const int64_t got = file_.ReadAt(position_, buffer_.data(), buffer_.size());
    if (got <= 0) return false;
    bufferStart_ = position_;
    bufferLength_ = size_t(got);
    return true;
}

bool QuorInputFile::readBytesSlow(void* out, size_t count) {
    if (!good()) return false;
    if (count == 0) return true;
    if (int64_t(count) > remaining()) {
        failed_ = true;
        return false;
    }
    auto* to = static_cast<uint8_t*>(out);
    while (count > 0) {
        if (position_ >= bufferStart_ && position_ < bufferStart_ + int64_t(bufferLength_)) {
            const size_t at = size_t(position_ - bufferStart_);
            const size_t n = std::min(count, bufferLength_ - at);
            std::memcpy(to, buffer_.data() + at, n);
            to += n;
            count -= n;
            position_ += int64_t(n);
        } else if (count >= kReadBlock) {
            // A large block goes straight to its destination.
            const int64_t got = file_.ReadAt(position_, to, count);
            if (got <= 0) {
                failed_ = true;
                return false;
            }
            to += got;
            count -= size_t(got);
            position_ += got;
        } else if (!fill()) {
            failed_ = true;
            return false;
        }
    }
    return true;
}

bool QuorInputFile::readHeader() {
    if (!isOpen()) return false;
    char magic[8];
    if (!readBytes(magic, 8) || std::memcmp(magic, "QUORFILE", 8) != 0) return false;
    uint16_t major = 0, minor = 0;
    if (!readShort(major) || !readShort(minor)) return false;
    int32_t version = int32_t(uint32_t(major) << 16 | minor);
    if (uint32_t(version) > uint32_t(kQuorNewestVersion)) return false;
    version_ = version;
    return true;
}

bool QuorInputFile::readByte(int8_t& out) {
    uint8_t b;
    if (!readBytes(&b, 1)) return false;
    out = int8_t(b);
    return true;
}

bool QuorInputFile::readBool(bool& out) {
    uint8_t b;
    if (!readBytes(&b, 1)) return false;
    out = b != 0;
    return true;
}

bool QuorInputFile::readShort(uint16_t& out) {
    uint8_t b[2];
    if (!readBytes(b, 2)) return false;
    out = uint16_t(LittleEndian(b, 2));
    return true;
}

bool QuorInputFile::readInt(int32_t& out) {
    uint8_t b[4];
    if (!readBytes(b, 4)) return false;
    out = int32_t(uint32_t(LittleEndian(b, 4)));
    return true;
}

bool QuorInputFile::readDouble(double& out) {
    uint8_t b[8];
    if (!readBytes(b, 8)) return false;
    uint64_t bits = LittleEndian(b, 8);
    std::memcpy(&out, &bits, 8);
    return true;
}

bool QuorInputFile::readLength(int64_t& length) {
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

bool QuorInputFile::readString(std::string& out) {
    int64_t length;
    if (!readLength(length) || length > remaining()) return false;
    out.assign(size_t(length), '\0');
    if (!readBytes(out.data(), size_t(length))) return false;
    CutAtZero(out);
    return true;
}

bool QuorInputFile::readWideString(std::u16string& out) {
    if (version_ < kQuorVersionUtf16Strings) {
        std::string narrow;
        if (!readString(narrow)) return false;
        out = NarrowToWide(narrow);
        return true;
    }
    int64_t length;
    if (!readLength(length) || 2 * length > remaining()) return false;
    // The units go straight into the text and are put in host order there.
    out.assign(size_t(length), u'\0');
    if (!readBytes(out.data(), size_t(2 * length))) return false;
    for (char16_t& unit : out) {
        const auto* b = reinterpret_cast<const uint8_t*>(&unit);
        unit = char16_t(b[0] | b[1] << 8);
    }
    CutAtZero(out);
    return true;
}

bool QuorInputFile::readShortString(std::string& out) {
    uint16_t length;
    if (!readShort(length) || length > remaining()) return false;
    out.assign(length, '\0');
    return readBytes(out.data(), length);
}

bool QuorInputFile::readBinary(QuorBinary& out) {
    int32_t length;
    if (!readInt(length) || length < 0 || length > remaining()) return false;
    if (length == 0) {
        out = QuorBinary();
        return true;
    }
    std::unique_ptr<uint8_t[]> block(new uint8_t[size_t(length)]);
    if (!readBytes(block.get(), size_t(length))) return false;
    out = QuorBinary(block.release(), length, false);
    return true;
}

bool QuorInputFile::readIntVector(std::vector<int32_t>& out) {
    int32_t count;
    if (!readInt(count) || count < 0 || int64_t(count) * 4 > remaining()) return false;
    out.assign(size_t(count), 0);
    for (int32_t& v : out) {
        if (!readInt(v)) return false;
    }
    return true;
}

bool QuorInputFile::matchString(const std::string& expected) {
    if (int64_t(expected.size()) > remaining()) return false;
    std::string got(expected.size(), '\0');
    if (!readBytes(got.data(), got.size())) return false;
    return got.find('\0') == std::string::npos && got == expected;
}

// ---- writing -------------------------------------------------------------------

QuorOutputFile::QuorOutputFile(const std::u16string& fileName) {
    if (!file_.Open(FileSystemName(fileName), platform::fs::File::Access::Create)) failed_ = true;
}

QuorOutputFile::~QuorOutputFile() {
    close();
}

bool QuorOutputFile::flush() {
    if (!good()) return false;
    if (!buffer_.empty()) {
        if (!file_.Write(buffer_.data(), buffer_.size())) failed_ = true;
        buffer_.clear();
    }
    return !failed_;
}

bool QuorOutputFile::close() {
    if (!isOpen()) return false;
    bool ok = flush();
    if (!file_.Close()) ok = false;
    failed_ = failed_ || !ok;
    return ok;
}

bool QuorOutputFile::writeBytes(const void* data, size_t count) {
    if (!good()) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    buffer_.insert(buffer_.end(), p, p + count);
    if (buffer_.size() >= kWriteBlock) return flush();
    return true;
}

bool QuorOutputFile::writeBool(bool value) {
    return writeByte(value ? 1 : 0);
}

bool QuorOutputFile::writeByte(int8_t value) {
    return writeBytes(&value, 1);
}

bool QuorOutputFile::writeShort(uint16_t value) {
    uint8_t b[2];
    PutLittleEndian(b, value, 2);
    return writeBytes(b, 2);
}

bool QuorOutputFile::writeInt(int32_t value) {
    uint8_t b[4];
    PutLittleEndian(b, uint32_t(value), 4);
    return writeBytes(b, 4);
}

bool QuorOutputFile::writeDouble(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    uint8_t b[8];
    PutLittleEndian(b, bits, 8);
    return writeBytes(b, 8);
}

bool QuorOutputFile::writeLength(size_t length) {
    if (length > size_t(INT32_MAX)) return false;
    if (version_ < kQuorVersionLongLengths) {
        // Older readers take every length byte as the length itself.
        if (length > 255) return false;
        return writeByte(int8_t(uint8_t(length)));
    }
    if (length < 255) return writeByte(int8_t(uint8_t(length)));
    return writeByte(int8_t(-1)) && writeInt(int32_t(length));
}

bool QuorOutputFile::writeString(const std::string& value) {
    return writeLength(value.size()) && writeBytes(value.data(), value.size());
}

bool QuorOutputFile::writeWideString(const std::u16string& value) {
    if (version_ < kQuorVersionUtf16Strings) {
        // Older files hold wide texts as Windows-1252 bytes; a character
        // without one cannot be stored.
        std::string narrow;
        narrow.reserve(value.size());
        for (char16_t unit : value) {
            auto byte = platform::text::CodePointToCp1252(unit);
            if (!byte || *byte == 0) return false;
            narrow += char(*byte);
        }
        return writeString(narrow);
    }
    if (!writeLength(value.size())) return false;
    std::string bytes(2 * value.size(), '\0');
    for (size_t i = 0; i < value.size(); ++i) {
        PutLittleEndian(reinterpret_cast<uint8_t*>(bytes.data()) + 2 * i, value[i], 2);
    }
    return writeBytes(bytes.data(), bytes.size());
}

bool QuorOutputFile::writeShortString(const std::string& value) {
    return value.size() <= 0xFFFF && writeShort(uint16_t(value.size())) &&
           writeBytes(value.data(), value.size());
}

bool QuorOutputFile::writeBinary(const QuorBinary& value) {
    return writeInt(value.getLength()) && writeBytes(value.getData(), size_t(value.getLength()));
}

bool QuorOutputFile::writeIntVector(const std::vector<int32_t>& value) {
    if (value.size() > size_t(INT32_MAX) || !writeInt(int32_t(value.size()))) return false;
    for (int32_t v : value) {
        if (!writeInt(v)) return false;
    }
    return true;
}

} // namespace mapper::values
