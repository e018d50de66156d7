// A reader and writer of the framework's persistent object format, which the
// binary list files of the claims setup (ubtaxids.lst and the name lists) are
// stored in: archive counts, strings, 32-bit integers, and object tags with
// class records and index numbering. Only what those files use is covered.
// Everything read is checked against the bytes left, since the files come
// from disk and may be damaged.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::serialization {

// A damaged or unexpected archive; what() describes the problem.
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ArchiveWriter {
public:
    void WriteWord(uint16_t value);
    void WriteDword(uint32_t value);
    void WriteInt32(int32_t value) { WriteDword(static_cast<uint32_t>(value)); }
    // A 16-bit count below 0xFFFF; otherwise 0xFFFF and a 32-bit count.
    void WriteCount(uint32_t count);
    // A length byte below 255; otherwise 0xFF and a 16-bit length below
    // 0xFFFE; otherwise 0xFF, 0xFFFF and a 32-bit length; then the bytes.
    void WriteString(std::string_view text);
    // The tag of a new object of `className`: the class record the first
    // time the class is written, afterwards a reference to its index. The
    // class (when new) and then the object take the next index numbers.
    void WriteObjectTag(std::string_view className, uint16_t schema);
    // A null object pointer.
    void WriteNullTag() { WriteWord(0); }

    const std::string& Bytes() const { return bytes_; }
    // The index the next class or object would take (counting from 1).
    uint32_t NextIndex() const { return next_; }

private:
    std::string bytes_;
    std::map<std::string, uint32_t, std::less<>> classes_;
    uint32_t next_ = 1;
};

class ArchiveReader {
public:
    // Reads `data` in place: it must outlive the reader.
    explicit ArchiveReader(std::string_view data) : data_(data) {}

    uint16_t ReadWord();
    uint32_t ReadDword();
    int32_t ReadInt32() { return static_cast<int32_t>(ReadDword()); }
    // A count of items that each take at least `minBytesEach` bytes; a count
    // the bytes left cannot hold is an error.
    uint32_t ReadCount(size_t minBytesEach);
    std::string ReadString();

    enum class TagKind {
        Null,     // a null pointer (0x0000)
        Object,   // a new object of the class named in the tag
        Reference // a reference back to an object already read
    };
    struct Tag {
        TagKind kind = TagKind::Null;
        std::string className;
        uint16_t schema = 0;
        // The object's own index (new objects) or the index referred to.
        uint32_t index = 0;
    };
    // Reads an object tag, with its class record when the class is new, and
    // numbers the class and the object as the writer did.
    Tag ReadObjectTag();

    size_t Remaining() const { return data_.size() - pos_; }
    size_t Position() const { return pos_; }

private:
    void Need(size_t n, const char* what);
    uint32_t Number(); // takes the next index number

    std::string_view data_;
    size_t pos_ = 0;
    struct Entry {
        bool isClass = false;
        std::string className;
        uint16_t schema = 0;
    };
    // Index i lives at entries_[i - 1].
    std::vector<Entry> entries_;
};

} // namespace platform::serialization
