/*
 * Loads the binary description of XML document structures and answers questions about it while a
 * document is matched. LoadFromStream clears the old content, reads the header, then reads target
 * records up to the section's end, and at last adds a target for text if a record refers to one.
 * The version numbers in the header decide the layout of what follows, so the order of reading is
 * fixed. Children refer to targets by id and are resolved only when asked for, so a record may
 * refer to a later one. Before minor version 4 children are found by a numeric key instead of a
 * name.
 */
#include "mapper/docs/xml_parser_file.h"

#include "mapper/values/wide_text.h"
#include "xml_vocabulary.h"

#include <algorithm>

namespace mapper::docs {

// A data type without a case of its own becomes 5, so a type byte taken from the file needs no
// range check before it gets here.
int32_t ValueTypeForDataType(int32_t dataType) {
    switch (dataType) {
    case kDataString:
        return 3;
    case kDataInteger:
        return 1;
    case kDataDouble:
        return 2;
    case kDataBoolean:
        return 0;
    default:
        return 5;
    }
}

// ---- reading within the section ----------------------------------------------------

// The QuorInputFile primitives, each checked against the section's end before
// it reads: a length or count that runs past the end fails the load without
// reading a byte beyond it.
class CXMLParserFile::Reader {
public:
    Reader(QuorInputFile& file, int64_t end, uint16_t minor)
        : file_(file), end_(end), minor_(minor) {}

    // Measured from the file's present position, so it shrinks with each read. With the end at 100
    // and the position at 92, 8 bytes are left: a short string of 6 characters takes 2 + 6 and
    // fits, one of 7 does not.
    int64_t left() const { return end_ - file_.tell(); }
    bool fits(int64_t n) const { return n >= 0 && n <= left(); }

    bool byte(uint8_t& out) {
        int8_t b;
        if (!fits(1) || !file_.readByte(b)) return false;
        out = uint8_t(b);
        return true;
    }
    bool u16(uint16_t& out) { return fits(2) && file_.readShort(out); }
    bool i32(int32_t& out) { return fits(4) && file_.readInt(out); }
    bool marker(const std::string& text) {
        return fits(int64_t(text.size())) && file_.matchString(text);
    }
    void setMinor(uint16_t minor) { minor_ = minor; }

    // 16-bit length and the bytes.
    bool shortString(std::string& out) {
        // The length is read ahead to check the whole string, then the position goes back, since
        // readShortString starts at the length.
        const int64_t at = file_.tell();
        uint16_t n;
        if (!u16(n) || !file_.seek(at) || !fits(2 + int64_t(n))) return false;
        return file_.readShortString(out);
    }
    // The mapping file's narrow string form.
    bool narrow(std::string& out) {
        int64_t total;
        if (!stringSize(1, total) || !fits(total)) return false;
        return file_.readString(out);
    }
    // Wide text: the mapping file's wide form from minor version 3 on, a
    // widened short string before.
    bool wideText(std::u16string& out) {
        if (minor_ < 3) {
            std::string narrowText;
            if (!shortString(narrowText)) return false;
            out = mapper::values::NarrowToWide(narrowText);
            return true;
        }
        const int unit = file_.getVersion() >= mapper::values::kQuorVersionUtf16Strings ? 2 : 1;
        int64_t total;
        if (!stringSize(unit, total) || !fits(total)) return false;
        return file_.readWideString(out);
    }
    // The smallest number of bytes a wide text takes.
    int64_t smallestWideText() const { return minor_ < 3 ? 2 : 1; }

private:
    // The bytes a string of the mapping file's form takes, its length prefix
    // included, read ahead without moving.
    bool stringSize(int unit, int64_t& total) {
        const int64_t at = file_.tell();
        uint8_t length;
        if (!byte(length)) return false;
        total = 1 + int64_t(length) * unit;
        // In newer file versions a length of 255 means that a 32-bit length follows. 300
        // characters of two bytes then take 5 + 600 = 605 bytes, while 10 take 1 + 20 = 21. In
        // older versions 255 is the length itself.
        if (length == 255 && file_.getVersion() >= mapper::values::kQuorVersionLongLengths) {
            int32_t longLength;
            if (!i32(longLength) || longLength < 0) return false;
            total = 5 + int64_t(longLength) * unit;
        }
        return file_.seek(at);
    }

    QuorInputFile& file_;
    int64_t end_;
    uint16_t minor_;
};

// ---- CXMLParserFile ----------------------------------------------------------------

CXMLParserFile::~CXMLParserFile() = default;

// Destroys the targets, so pointers got from FindTargetByName or FindTargetById end here, as do
// those kept by contexts. The two maps hold plain pointers to the same objects and have to be
// emptied together with targets_.
void CXMLParserFile::Clear() {
    byName_.clear();
    byId_.clear();
    targets_.clear();
    namespaces_.clear();
    documents_.clear();
    hasTextTarget_ = false;
}

// A length of -1 takes the whole stream from its start; another length counts from the present
// position. The old content is gone once reading begins, and a false result can leave a partly
// filled description.
bool CXMLParserFile::LoadFromStream(QuorInputFile* stream, int32_t length) {
    if (!stream || !stream->good()) return false;
    int64_t end;
    if (length == -1) {
        stream->clear();
        if (!stream->seek(0)) return false;
        end = stream->size();
    } else {
        end = stream->tell() + length;
    }
    Clear();
    // The minor version is still unknown and starts as 0. ReadHeader sets it as soon as it is
    // read, because the size and form of wide texts depend on it.
    Reader in(*stream, end, 0);
    if (!ReadHeader(in)) return false;
    in.setMinor(minor_);
    while (stream->tell() < stream->size() && stream->tell() < end) {
        if (!ReadTarget(in)) return false;
    }
    // Only after the last record is it known whether one of them refers to text. The target for
    // text is built here, not read, and all text children share it.
    if (hasTextTarget_) {
        std::unique_ptr<STarget> text =
            minor_ >= 4 ? std::make_unique<STarget>(this) : std::make_unique<SOldTarget>(this);
        text->id = kTextTargetId;
        text->name = kPCDataName;
        text->kind = kKindText;
        Register(std::move(text));
    }
    return true;
}

bool CXMLParserFile::ReadHeader(Reader& in) {
    if (!in.marker(kXmlPcfMarker) || !in.u16(major_) || !in.u16(minor_)) return false;
    in.setMinor(minor_);
    documentTypeCode_ = 0;
    headerText1_.clear();
    headerText2_.clear();
    headerText3_.clear();
    if (major_ > 1 || (major_ == 1 && minor_ >= 2)) {
        if (!in.i32(documentTypeCode_) || !in.wideText(headerText1_) ||
            !in.wideText(headerText2_) || !in.shortString(headerText3_))
            return false;
    }
    uint16_t count;
    // Each name takes at least its 2-byte length, so a count of 1000 with fewer than 2000 bytes
    // left fails before memory is reserved.
    if (!in.marker(kDocumentsMarker) || !in.u16(count) || !in.fits(2 * int64_t(count)))
        return false;
    documents_.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        std::string name;
        if (!in.shortString(name)) return false;
        documents_.push_back(std::move(name));
    }
    // An entry takes 2 bytes for the prefix length plus the smallest wide text: at least 4 bytes
    // before minor version 3, and 3 from then on.
    if (!in.marker(kNamespaceMarker) || !in.u16(count) ||
        !in.fits((2 + in.smallestWideText()) * int64_t(count)))
        return false;
    namespaces_.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        SNamespace ns;
        if (!in.shortString(ns.prefix) || !in.wideText(ns.name)) return false;
        namespaces_.push_back(std::move(ns));
    }
    return in.marker(kDetailsMarker);
}

// Reads id, name, kind, data type, flags, attributes and children in file order. The target is
// registered only once its record is complete, so one that breaks off leaves no entry in the maps.
bool CXMLParserFile::ReadTarget(Reader& in) {
    int32_t id;
    std::string name;
    if (!in.i32(id) || !in.shortString(name)) return false;
    // A record without a name ends after it.
    if (name.empty()) return true;

    std::unique_ptr<STarget> target =
        minor_ >= 4 ? std::make_unique<STarget>(this) : std::make_unique<SOldTarget>(this);
    uint8_t b;
    if (major_ == 1 && minor_ == 0) {
        // Kind in the low 6 bits, data type 0 to 3 in the top 2.
        if (!in.byte(b)) return false;
        // A byte of 0x82, for example, gives kind 2 and data type 2.
        target->kind = b & 0x3F;
        target->dataType = b >> 6;
    } else {
        if (!in.byte(target->kind) || !in.byte(b)) return false;
        target->dataType = int8_t(b);
    }
    if (!in.byte(b)) return false;
    // A flag byte of 5, for example, sets parseContent and parseOnCreate and leaves the other two
    // off.
    target->parseContent = b & 1;
    target->isGroup = b & 2;
    target->parseOnCreate = b & 4;
    target->typedVariant = b & 8;

    const bool requiredAndDefaults = major_ == 1 && minor_ >= 2;
    uint16_t count;
    // The least an attribute can take: 2 bytes of name length and 1 of type, then from version 1.2
    // a required byte and the smallest wide text. That makes 6 bytes in version 1.2 and 5 in 1.3.
    const int64_t attributeSize = 3 + (requiredAndDefaults ? 1 + in.smallestWideText() : 0);
    if (!in.u16(count) || !in.fits(attributeSize * count)) return false;
    for (uint16_t i = 0; i < count; ++i) {
        std::string attributeName;
        SAttribute attribute;
        if (!in.shortString(attributeName) || !in.byte(b)) return false;
        attribute.dataType = int8_t(b);
        if (requiredAndDefaults) {
            if (!in.byte(b) || !in.wideText(attribute.defaultValue)) return false;
            attribute.required = b != 0;
        }
        // A name that occurs twice keeps its last entry.
        target->attributes.insert_or_assign(std::move(attributeName), std::move(attribute));
    }

    const bool namedChildren = minor_ >= 4;
    if (!in.u16(count) || !in.fits((namedChildren ? 5 : 4) * int64_t(count))) return false;
    target->children.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        int32_t reference;
        std::string childName;
        if (!in.i32(reference) || (namedChildren && !in.narrow(childName))) return false;
        // Must come before IndexChild, because SOldTarget reads the reference at this index to
        // build its key.
        target->children.push_back(uint32_t(reference));
        target->IndexChild(int32_t(i), childName);
        // A reference with all its id bits set stands for text; the flag makes LoadFromStream add
        // the target it resolves to.
        if ((uint32_t(reference) & kChildIdMask) == kChildIdMask) {
            target->hasTextChild = true;
            hasTextTarget_ = true;
        }
    }
    target->id = id;
    target->name = std::move(name);
    Register(std::move(target));
    return true;
}

void CXMLParserFile::Register(std::unique_ptr<STarget> target) {
    STarget* t = target.get();
    targets_.push_back(std::move(target));
    byName_.emplace(t->name, t);
    byId_.emplace(t->id, t);
}

CXMLParserFile::STarget* CXMLParserFile::FindTargetByName(const std::string& targetName) const {
    auto it = byName_.find(targetName);
    return it == byName_.end() ? nullptr : it->second;
}

CXMLParserFile::STarget* CXMLParserFile::FindTargetById(int32_t targetId) const {
    auto it = byId_.find(targetId);
    return it == byId_.end() ? nullptr : it->second;
}

// ---- STarget -------------------------------------------------------------------------

void CXMLParserFile::STarget::IndexChild(int32_t index, const std::string& childName) {
    childNames.emplace(childName, index);
}

CXMLParserFile::STarget* CXMLParserFile::STarget::GetChildTarget(int32_t index) const {
    if (!ValidIndex(index)) return nullptr;
    return owner->FindTargetById(int32_t(children[size_t(index)] & kChildIdMask));
}

bool CXMLParserFile::STarget::IsChildRepeating(int32_t index) const {
    return ValidIndex(index) && (children[size_t(index)] & kChildRepeating) != 0;
}

bool CXMLParserFile::STarget::IsChildOptional(int32_t index) const {
    return ValidIndex(index) && (children[size_t(index)] & kChildOptional) != 0;
}

bool CXMLParserFile::STarget::IsChildGroup(int32_t index) const {
    const STarget* child = GetChildTarget(index);
    return child && child->isGroup;
}

// The out arguments are written only on success, so a caller can preset them with its own
// fallbacks, as XMLEmptyContext does.
bool CXMLParserFile::STarget::FindAttribute(const std::string& attributeName,
                                            int32_t& attributeDataType, bool& required,
                                            std::u16string& defaultValue) const {
    if (attributes.empty() || attributeName.empty()) return false;
    auto it = attributes.find(attributeName);
    if (it == attributes.end()) return false;
    attributeDataType = it->second.dataType;
    required = it->second.required;
    defaultValue = it->second.defaultValue;
    return true;
}

std::string CXMLParserFile::STarget::GetChildName(int32_t index, bool& group) const {
    group = false;
    if (!ValidIndex(index)) return "";
    for (const auto& [childName, at] : childNames) {
        if (at == index) {
            group = childName.find(kGroupMark) != std::string::npos;
            return childName;
        }
    }
    return "";
}

bool CXMLParserFile::STarget::HasTextChild() const {
    return hasTextChild;
}

// Index and result go together: a known name whose id leads to no target gives null and -1, so
// callers may test either one.
CXMLParserFile::STarget* CXMLParserFile::STarget::FindChild(const std::string& childName,
                                                            int32_t& index) const {
    // The text child is keyed by the DOM's name for text nodes.
    const std::string& key =
        hasTextChild && childName == kPCDataName ? std::string(kTextNodeName) : childName;
    auto it = childNames.find(key);
    index = -1;
    if (it == childNames.end()) return nullptr;
    STarget* child = GetChildTarget(it->second);
    if (child) index = it->second;
    return child;
}

// ---- SOldTarget ----------------------------------------------------------------------

void CXMLParserFile::SOldTarget::IndexChild(int32_t index, const std::string&) {
    // The key keeps the occurrence next to the id, so several children that refer to the same
    // target stay apart.
    childKeys.emplace(int32_t(children[size_t(index)] & kChildKeyMask), index);
}

std::string CXMLParserFile::SOldTarget::GetChildName(int32_t index, bool& group) const {
    group = false;
    const STarget* child = GetChildTarget(index);
    if (!child) return "";
    group = child->name.find(kGroupMark) != std::string::npos;
    return child->name;
}

bool CXMLParserFile::SOldTarget::HasTextChild() const {
    return childKeys.count(kTextTargetId) != 0;
}

// Splits a step name into a target name and an occurrence counted from zero: "Item#3" gives "Item"
// and 2, while "Item" and "Item#1" both give 0. A name that ends in the mark, or whose last mark
// begins a group mark, is left whole.
void CXMLParserFile::SOldTarget::DecodeChildName(const std::string& childName,
                                                 std::string& targetName, int32_t& occurrence) {
    occurrence = 0;
    targetName = childName;
    if (childName == kPCDataName) return;
    if (childName == kTextNodeName) {
        targetName = kPCDataName;
        return;
    }
    const size_t mark = childName.rfind('#');
    if (mark == std::string::npos || mark + 1 == childName.size() ||
        childName.compare(mark, 4, kGroupMark) == 0)
        return;
    // Capped after each digit, so a long run of digits cannot overflow.
    int64_t number = 0;
    for (size_t i = mark + 1; i < childName.size() && childName[i] >= '0' && childName[i] <= '9';
         ++i)
        number = std::min<int64_t>(number * 10 + (childName[i] - '0'), INT32_MAX);
    targetName = childName.substr(0, mark);
    occurrence = int32_t(number - 1);
}

CXMLParserFile::STarget* CXMLParserFile::SOldTarget::FindChild(const std::string& childName,
                                                               int32_t& index) const {
    index = -1;
    std::string targetName;
    int32_t occurrence;
    DecodeChildName(childName, targetName, occurrence);
    STarget* child = owner->FindTargetByName(targetName);
    if (!child) return nullptr;
    // Rebuilds the key stored by IndexChild. "Item#3" with target id 7 gives 7 + 2 *
    // kChildOccurrenceUnit.
    int64_t key = child->id;
    if (occurrence != 0) key += int64_t(occurrence) * kChildOccurrenceUnit;
    // The sum is made in 64 bits; cut down to 32, a key out of range could wrap onto another
    // child's.
    if (key < INT32_MIN || key > INT32_MAX) return nullptr;
    auto it = childKeys.find(int32_t(key));
    if (it == childKeys.end()) return nullptr;
    index = it->second;
    return child;
}

} // namespace mapper::docs
