/*
 * Turns values into bytes and back, low byte first, with 16-bit words as the base of the longer
 * forms. Short values take a short form, and a marker that no short value may use announces a
 * longer one. For object tags the writer maps class names to indexes while the reader grows a
 * table, and both number a new class just before its first object. Tags must therefore be read in
 * the order they were written, or the indexes drift apart. The reader checks the bytes left before
 * it moves on, and throws ArchiveError when they fall short.
 */
#include "platform/serialization/archive.h"

namespace platform::serialization {

namespace {
constexpr uint16_t kNullTag = 0x0000;
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassTag = 0x8000;
constexpr uint16_t kBigObjectTag = 0x7FFF;
constexpr uint32_t kBigClassTag = 0x80000000u;
// Past this the index no longer fits the 31 bits of a long tag.
constexpr uint32_t kMaxIndex = 0x7FFFFFFEu;
} // namespace

// ---- writer ---------------------------------------------------------------------

void ArchiveWriter::WriteWord(uint16_t value) {
    bytes_.push_back(static_cast<char>(value & 0xFF));
    bytes_.push_back(static_cast<char>(value >> 8));
}

void ArchiveWriter::WriteDword(uint32_t value) {
    WriteWord(static_cast<uint16_t>(value & 0xFFFF));
    WriteWord(static_cast<uint16_t>(value >> 16));
}

void ArchiveWriter::WriteCount(uint32_t count) {
    // 0xFFFF itself must take the long form, since as a short count it would read as the marker.
    if (count < 0xFFFF) {
        WriteWord(static_cast<uint16_t>(count));
    } else {
        WriteWord(0xFFFF);
        WriteDword(count);
    }
}

void ArchiveWriter::WriteString(std::string_view text) {
    size_t n = text.size();
    if (n > 0xFFFFFFFFu) throw ArchiveError("the text is too long for the archive");
    if (n < 255) {
        bytes_.push_back(static_cast<char>(n));
    } else {
        bytes_.push_back(static_cast<char>(0xFF));
        // A 16-bit length of 0xFFFE is the mark ReadString rejects as a wide-character string, so
        // a text of 65534 bytes already needs the 32-bit form.
        if (n < 0xFFFE) {
            WriteWord(static_cast<uint16_t>(n));
        } else {
            WriteWord(0xFFFF);
            WriteDword(static_cast<uint32_t>(n));
        }
    }
    bytes_.append(text);
}

void ArchiveWriter::WriteObjectTag(std::string_view className, uint16_t schema) {
    if (next_ > kMaxIndex) throw ArchiveError("too many objects for one archive");
    auto it = classes_.find(className);
    if (it == classes_.end()) {
        // Checked before the first byte goes out, so a refused name leaves the archive and the
        // numbering unchanged.
        if (className.size() > 0xFFFF)
            throw ArchiveError("the class name is too long for the archive");
        WriteWord(kNewClassTag);
        WriteWord(schema);
        WriteWord(static_cast<uint16_t>(className.size()));
        bytes_.append(className);
        classes_.emplace(std::string(className), next_++);
    } else if (it->second < kBigObjectTag) {
        WriteWord(static_cast<uint16_t>(kClassTag | it->second));
    } else {
        WriteWord(kBigObjectTag);
        WriteDword(kBigClassTag | it->second);
    }
    // The object's own number. A new class has already taken one above, so its first object moves
    // next_ by two in all.
    ++next_;
}

// ---- reader ---------------------------------------------------------------------

void ArchiveReader::Need(size_t n, const char* what) {
    // pos_ never passes the end, because advances follow a check, so Remaining() cannot wrap.
    // Comparing with it also avoids a sum pos_ + n that could overflow.
    if (Remaining() < n)
        throw ArchiveError(std::string("unexpected end of the archive while reading ") + what);
}

uint16_t ArchiveReader::ReadWord() {
    Need(2, "a 16-bit value");
    // Going through unsigned char keeps a byte such as 0x80 from being sign-extended to 0xFF80
    // where char is signed.
    auto b = [&](size_t i) { return static_cast<uint16_t>(static_cast<unsigned char>(data_[i])); };
    uint16_t v = static_cast<uint16_t>(b(pos_) | (b(pos_ + 1) << 8));
    pos_ += 2;
    return v;
}

uint32_t ArchiveReader::ReadDword() {
    Need(4, "a 32-bit value");
    // Two statements fix the order; inside one expression the two reads could run in either order
    // and swap the halves.
    uint32_t lo = ReadWord();
    uint32_t hi = ReadWord();
    return lo | (hi << 16);
}

uint32_t ArchiveReader::ReadCount(size_t minBytesEach) {
    uint32_t count = ReadWord();
    if (count == 0xFFFF) count = ReadDword();
    // Dividing avoids the overflow that count * minBytesEach could have. With 1 byte left and 2
    // bytes each, 1 / 2 is 0, so any count above 0 fails. A minimum of 0 turns the check off.
    if (minBytesEach != 0 && count > Remaining() / minBytesEach)
        throw ArchiveError("a count of " + std::to_string(count) +
                           " is more than the archive's remaining bytes can hold");
    return count;
}

std::string ArchiveReader::ReadString() {
    Need(1, "a string length");
    uint32_t n = static_cast<unsigned char>(data_[pos_++]);
    if (n == 0xFF) {
        n = ReadWord();
        if (n == 0xFFFE) throw ArchiveError("wide-character strings are not supported");
        if (n == 0xFFFF) n = ReadDword();
    }
    Need(n, "a string");
    std::string s(data_.substr(pos_, n));
    pos_ += n;
    return s;
}

uint32_t ArchiveReader::Number() {
    if (entries_.size() >= kMaxIndex) throw ArchiveError("too many objects in the archive");
    // The new entry's position plus one is its index, so objects need an entry too, even though
    // theirs stays blank.
    entries_.emplace_back();
    return static_cast<uint32_t>(entries_.size());
}

ArchiveReader::Tag ArchiveReader::ReadObjectTag() {
    Tag tag;
    uint16_t word = ReadWord();
    uint32_t classIndex = 0;
    if (word == kNullTag) return tag;
    // Must come before the class bit is tested, because 0xFFFF has that bit set as well.
    if (word == kNewClassTag) {
        uint16_t schema = ReadWord();
        uint16_t length = ReadWord();
        Need(length, "a class name");
        std::string name(data_.substr(pos_, length));
        pos_ += length;
        uint32_t index = Number();
        Entry& e = entries_[index - 1];
        e.isClass = true;
        e.className = std::move(name);
        e.schema = schema;
        classIndex = index;
    } else {
        uint32_t ref;
        bool isClassRef;
        if (word == kBigObjectTag) {
            uint32_t big = ReadDword();
            isClassRef = (big & kBigClassTag) != 0;
            ref = big & ~kBigClassTag;
        } else {
            isClassRef = (word & kClassTag) != 0;
            ref = word & static_cast<uint16_t>(~kClassTag);
        }
        // Index 0 is never given out, and ref - 1 would wrap for it.
        if (ref == 0 || ref > entries_.size())
            throw ArchiveError("a tag refers to index " + std::to_string(ref) +
                               ", which was not read before");
        const Entry& e = entries_[ref - 1];
        if (isClassRef) {
            if (!e.isClass)
                throw ArchiveError("a class tag refers to index " + std::to_string(ref) +
                                   ", which is not a class");
            classIndex = ref;
        } else {
            if (e.isClass)
                throw ArchiveError("an object tag refers to index " + std::to_string(ref) +
                                   ", which is a class");
            // A back reference takes no new number, and className and schema stay at their
            // defaults.
            tag.kind = TagKind::Reference;
            tag.index = ref;
            return tag;
        }
    }
    // A reference into entries_: the name and schema must be copied out before Number() below,
    // which may reallocate the vector and leave cls dangling.
    const Entry& cls = entries_[classIndex - 1];
    tag.kind = TagKind::Object;
    tag.className = cls.className;
    tag.schema = cls.schema;
    tag.index = Number();
    return tag;
}

} // namespace platform::serialization
