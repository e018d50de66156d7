/*
 * Reads and writes a little-endian binary format through memory buffers, whatever the host's byte
 * order. The reader holds a window of the file that starts at offset blockStart_ and ends at end_,
 * with next_ as the read position; small reads are served from it and fill moves it on. The writer
 * collects bytes and passes them to the file in large pieces, so a late error may show only in
 * flush or close. Both sides record trouble in failed_, and version_ selects how wide texts are
 * laid out.
 */
#include "mapper/values/quor_file.h"

#include "mapper/values/quor_binary.h"
#include "mapper/values/wide_text.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace mapper::values {

namespace {

// The first byte is the lowest: 34 12 (hex) gives 0x1234.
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

// Shortens the text in place: five units "ab", zero, "cd" become "ab". A text without a zero stays
// whole.
template <class S> void CutAtZero(S& s) {
    auto pos = s.find(typename S::value_type(0));
    if (pos != S::npos) s.resize(pos);
}

} // namespace

std::string FileSystemName(const std::u16string& fileName) {
    return platform::fs::ResolveCase(platform::text::Utf16ToUtf8(fileName));
}

// ---- reading -------------------------------------------------------------------

namespace {
constexpr size_t kReadBlock = 64 * 1024;
constexpr size_t kWriteBlock = 64 * 1024;
} // namespace

QuorInputFile::QuorInputFile(const std::u16string& fileName) {
    if (!file_.Open(FileSystemName(fileName), platform::fs::File::Access::Read)) return;
    size_ = file_.Size();
    // Without a size no bounds check could work, so the file is closed again and counts as empty.
    if (size_ < 0) {
        file_.Close();
        size_ = 0;
    }
}

QuorInputFile::~QuorInputFile() = default;

// Empties the window but keeps the logical position, which is why tell() is asked before the
// pointers change.
void QuorInputFile::dropBlock() {
    const int64_t position = tell();
    next_ = end_ = buffer_.data();
    blockStart_ = position;
}

void QuorInputFile::fail() {
    failed_ = true;
    // Every later read takes the slow path, which sees the failure.
    end_ = next_;
}

// An offset equal to the file size is allowed and leaves nothing to read. A bad offset marks the
// whole reader as failed, not just this call.
bool QuorInputFile::seek(int64_t offset) {
    if (!isOpen() || offset < 0 || offset > size_) {
        fail();
        return false;
    }
    const uint8_t* const base = buffer_.data();
    // A target inside the window only moves next_. With a block starting at 65536 and 100 bytes
    // held, 65600 lands 64 bytes into the buffer, while 70000 empties the window and is read on
    // demand.
    if (offset >= blockStart_ && offset <= blockStart_ + (end_ - base)) {
        next_ = base + (offset - blockStart_);
    } else {
        next_ = end_ = base;
        blockStart_ = offset;
    }
    return true;
}

// Replaces the window with bytes from the current position. It returns false at the end of the
// file or on a read error without setting failed_; the caller decides what that means.
bool QuorInputFile::fill() {
    const int64_t position = tell();
    // The resize may move the storage, so it comes before the pointers are taken from the buffer.
    if (buffer_.size() < kReadBlock) buffer_.resize(kReadBlock);
    next_ = end_ = buffer_.data();
    blockStart_ = position;
    const int64_t got = file_.ReadAt(position, buffer_.data(), buffer_.size());
    if (got <= 0) return false;
    end_ = next_ + got;
    return true;
}

bool QuorInputFile::readBytesSlow(void* out, size_t count) {
    if (!good()) return false;
    if (count == 0) return true;
    // Checked before anything is copied, so asking for more than the file has left leaves the
    // destination untouched.
    if (int64_t(count) > remaining()) {
        fail();
        return false;
    }
    auto* to = static_cast<uint8_t*>(out);
    // Each turn uses up the window first. For 100 bytes with 40 in the window, 40 are copied, fill
    // loads the next block, and the other 60 come from there.
    while (count > 0) {
        if (next_ < end_) {
            const size_t n = std::min(count, size_t(end_ - next_));
            std::memcpy(to, next_, n);
            to += n;
            count -= n;
            next_ += n;
        } else if (count >= kReadBlock) {
            // A large block goes straight to its destination.
            dropBlock();
            const int64_t got = file_.ReadAt(blockStart_, to, count);
            if (got <= 0) {
                fail();
                return false;
            }
            // ReadAt may deliver less than asked, in which case the loop goes on with the rest.
            to += got;
            count -= size_t(got);
            // These bytes never entered the buffer, so the start of the empty window is moved past
            // them to keep the position right.
            blockStart_ += got;
        } else if (!fill()) {
            fail();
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
    // Major 1 and minor 2 give 0x00010002, so versions compare as plain numbers.
    int32_t version = int32_t(uint32_t(major) << 16 | minor);
    // Compared unsigned because a major of 0x8000 or more makes the int32_t negative, and it would
    // then pass as an old version.
    if (uint32_t(version) > uint32_t(kQuorNewestVersion)) return false;
    // Set only once all checks have passed; a rejected header leaves the former version in place.
    version_ = version;
    return true;
}

bool QuorInputFile::readDouble(double& out) {
    uint8_t b[8];
    if (!readBytes(b, 8)) return false;
    uint64_t bits = LittleEndian(b, 8);
    std::memcpy(&out, &bits, 8);
    return true;
}

bool QuorInputFile::readString(std::string& out) {
    int64_t length;
    if (!readLength(length)) return false;
    // A text whole in the block lies inside the file: the block never holds
    // more than the file has.
    if (const uint8_t* at = length > 0 ? take(size_t(length)) : nullptr) {
        // The text is taken from there up to its first zero.
        const void* zero = std::memchr(at, 0, size_t(length));
        const size_t n = zero ? size_t(static_cast<const uint8_t*>(zero) - at) : size_t(length);
        out.assign(reinterpret_cast<const char*>(at), n);
        return true;
    }
    // Tested before the text is sized, so a damaged length cannot ask for memory far beyond what
    // the file could fill.
    if (length > remaining()) return false;
    // A length of zero also comes this way and yields an empty text.
    out.assign(size_t(length), '\0');
    if (!readBytes(out.data(), size_t(length))) return false;
    CutAtZero(out);
    return true;
}

// Before kQuorVersionUtf16Strings the length counts single bytes; from then on it counts 16-bit
// units, so a length of 3 covers 6 bytes. Both layouts end the text at its first zero, though the
// stored length is consumed in full.
bool QuorInputFile::readWideString(std::u16string& out) {
    int64_t length;
    if (version_ < kQuorVersionUtf16Strings) {
        // Narrow Windows-1252 bytes up to the first zero, widened straight
        // into the text: a mapping file holds millions of short ones.
        if (!readLength(length)) return false;
        if (const uint8_t* at = length > 0 ? take(size_t(length)) : nullptr) {
            const void* zero = std::memchr(at, 0, size_t(length));
            const size_t n = zero ? size_t(static_cast<const uint8_t*>(zero) - at) : size_t(length);
            out.resize(n);
            for (size_t i = 0; i < n; ++i) {
                const uint8_t byte = at[i];
                out[i] = byte < 0x80 ? char16_t(byte)
                                     : char16_t(platform::text::Cp1252ToCodePoint(byte));
            }
            return true;
        }
        if (length > remaining()) return false;
        std::string narrow(size_t(length), '\0');
        if (!readBytes(narrow.data(), size_t(length))) return false;
        out = NarrowToWide(narrow);
        return true;
    }
    if (!readLength(length)) return false;
    if (const uint8_t* at = length > 0 ? take(size_t(2 * length)) : nullptr) {
        // Whole in the block: the units up to the first zero one are taken
        // from there, put in host order.
        size_t n = 0;
        for (; n < size_t(length); ++n) {
            uint16_t unit;
            // Copied out because a text may start at an odd address in the block, where reading a
            // 16-bit unit directly is not allowed.
            std::memcpy(&unit, at + 2 * n, 2);
            if (unit == 0) break;
        }
        out.resize(n);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out.data(), at, 2 * n);
        } else {
            for (size_t i = 0; i < n; ++i)
                out[i] = char16_t(at[2 * i] | at[2 * i + 1] << 8);
        }
        return true;
    }
    if (2 * length > remaining()) return false;
    // The units go straight into the text and are put in host order there.
    out.assign(size_t(length), u'\0');
    if (!readBytes(out.data(), size_t(2 * length))) return false;
    // Each unit still holds its two file bytes; building the value from them gives the same result
    // on either byte order.
    for (char16_t& unit : out) {
        const auto* b = reinterpret_cast<const uint8_t*>(&unit);
        unit = char16_t(b[0] | b[1] << 8);
    }
    CutAtZero(out);
    return true;
}

// The length is a plain 16-bit number here, and zeros inside the text are kept, unlike in
// readString.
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
    uint8_t* data = nullptr;
    // The bytes go into a separate buffer first, so out keeps its old value if the read fails.
    QuorBinary read = QuorBinary::allocate(length, data);
    if (!readBytes(data, size_t(length))) return false;
    out = std::move(read);
    return true;
}

// The bytes are consumed even when they differ, so a caller wanting to try something else has to
// seek back. If too few remain, the position does not move.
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
        // Cleared after a failed write as well; failed_ keeps the error for later calls.
        buffer_.clear();
    }
    return !failed_;
}

// Returns false when nothing is open, so a second call does not repeat the first result. The
// destructor ignores the result, so callers who need to know that the data was written have to
// close explicitly.
bool QuorOutputFile::close() {
    if (!isOpen()) return false;
    bool ok = flush();
    if (!file_.Close()) ok = false;
    failed_ = failed_ || !ok;
    return ok;
}

// True may mean only that the bytes were buffered. A write is never split: the buffer takes it
// whole and is flushed once it reaches kWriteBlock.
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

// In the newer layout 254 is the single byte FE, while 255 marks a long length: 300 is written as
// FF 2C 01 00 00. This is why 255 itself needs the long form.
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
            // A zero character is refused too, since readWideString would cut the text there.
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
    // The size is checked before the cast, which would otherwise wrap 65536 to 0.
    return value.size() <= 0xFFFF && writeShort(uint16_t(value.size())) &&
           writeBytes(value.data(), value.size());
}

bool QuorOutputFile::writeBinary(const QuorBinary& value) {
    // An empty value is stored as the length 0 alone, which readBinary turns back into a default
    // QuorBinary.
    return writeInt(value.getLength()) && writeBytes(value.getData(), size_t(value.getLength()));
}

bool QuorOutputFile::writeIntVector(std::span<const int32_t> value) {
    // The element count goes first, then the elements in order.
    if (value.size() > size_t(INT32_MAX) || !writeInt(int32_t(value.size()))) return false;
    for (int32_t v : value) {
        if (!writeInt(v)) return false;
    }
    return true;
}

} // namespace mapper::values
