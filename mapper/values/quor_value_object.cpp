/*
 * Holds one value that may be a boolean, int, double, text, binary, null or empty, and converts,
 * stores and compares it. type_ tells which of the separate members counts; a setter changes its
 * own member and the tag, so the others may still hold earlier contents. In a file the tag is one
 * byte in front of the payload, and readFrom and writeTo must agree on the layout for each tag.
 * The comparison operators settle null and empty first and then look at the types.
 */
#include "mapper/values/quor_value_object.h"

#include "mapper/values/module_state.h"
#include "mapper/values/quor_exception.h"
#include "mapper/values/quor_file.h"
#include "mapper/values/wide_text.h"
#include "platform/text/text.h"

#include <cmath>
#include <cstring>

namespace mapper::values {

QuorValueObject::QuorValueObject(bool value) : type_(QV_BOOLEAN), bool_(value) {}
QuorValueObject::QuorValueObject(int32_t value) : type_(QV_INT), int_(value) {}
QuorValueObject::QuorValueObject(double value) : type_(QV_DOUBLE), double_(value) {}
QuorValueObject::QuorValueObject(const std::u16string& value) : type_(QV_STRING), string_(value) {}
QuorValueObject::QuorValueObject(const char16_t* value)
    : type_(QV_STRING), string_(value != nullptr ? value : u"") {}
QuorValueObject::QuorValueObject(const QuorBinary& value) : type_(QV_BINARY), binary_(value) {}
QuorValueObject::QuorValueObject(const QuorValueObject& other) = default;
QuorValueObject& QuorValueObject::operator=(const QuorValueObject& other) = default;
QuorValueObject::~QuorValueObject() = default;

double QuorValueObject::getDouble() const {
    // Only an int is converted. For other types this is whatever double_ holds, so callers check
    // the type first.
    return type_ == QV_INT ? double(int_) : double_;
}

void QuorValueObject::setBool(bool value) {
    bool_ = value;
    type_ = QV_BOOLEAN;
}

void QuorValueObject::setInt(int32_t value) {
    int_ = value;
    type_ = QV_INT;
}

void QuorValueObject::setDouble(double value) {
    double_ = value;
    type_ = QV_DOUBLE;
}

void QuorValueObject::setString(const std::u16string& value) {
    string_ = value;
    type_ = QV_STRING;
}

void QuorValueObject::setBinary(const QuorBinary& value) {
    binary_ = value;
    type_ = QV_BINARY;
}

// Uses int_ whatever the tag says, so the value has to be an int on entry.
void QuorValueObject::promoteToDouble() {
    double_ = double(int_);
    type_ = QV_DOUBLE;
}

std::u16string QuorValueObject::getEncodedValue() const {
    switch (type_) {
    case QV_BOOLEAN:
        return bool_ ? u"true" : u"false";
    case QV_INT:
        return platform::text::Utf8ToUtf16(platform::text::FormatInt(int_));
    case QV_DOUBLE: {
        // "%f": six decimals and '.', whatever the machine's locale.
        std::u16string text = platform::text::Utf8ToUtf16(platform::text::FormatFixed(double_, 6));
        // Before this step 2.5 reads "2.500000".
        TrimTrailingZeros(text);
        return text;
    }
    case QV_STRING:
        return string_;
    case QV_BINARY:
        return BinaryToHexText(binary_.getData(), binary_.getLength());
    default:
        return std::u16string();
    }
}

// The pointer leads into this object or its buffer and goes stale when the value is changed or
// destroyed. Text comes as a zero-terminated array, and a binary comes without its length.
std::pair<int32_t, const void*> QuorValueObject::getPayload() const {
    switch (type_) {
    case QV_BOOLEAN:
        return {type_, &bool_};
    case QV_INT:
        return {type_, &int_};
    case QV_DOUBLE:
        return {type_, &double_};
    case QV_STRING:
        return {type_, string_.c_str()};
    case QV_BINARY:
        return {type_, binary_.getData()};
    default:
        return {type_, nullptr};
    }
}

bool QuorValueObject::readFrom(QuorInputFile& in) {
    int8_t code;
    if (!in.readByte(code)) return false;
    // The tag changes before the payload is read. When this returns false, the object may carry
    // the new tag with old contents and should not be used as a value.
    type_ = code;
    switch (code) {
    case QV_BOOLEAN:
        return in.readBool(bool_);
    case QV_INT:
        return in.readInt(int_);
    case QV_DOUBLE:
        return in.readDouble(double_);
    case QV_STRING:
        return in.readWideString(string_);
    case QV_NULL:
    case QV_EMPTY:
        return true;
    case QV_BINARY:
        return in.readBinary(binary_);
    default:
        return false;
    }
}

bool QuorValueObject::writeTo(QuorOutputFile& out) const {
    // The tag has to survive the cast to one byte: 300 would otherwise be stored as 44.
    if (type_ < -128 || type_ > 127 || !out.writeByte(int8_t(type_))) return false;
    switch (type_) {
    case QV_BOOLEAN:
        return out.writeBool(bool_);
    case QV_INT:
        return out.writeInt(int_);
    case QV_DOUBLE:
        return out.writeDouble(double_);
    case QV_STRING:
        return out.writeWideString(string_);
    case QV_NULL:
    case QV_EMPTY:
        return true;
    case QV_BINARY:
        return out.writeBinary(binary_);
    default:
        return false;
    }
}

// Null sorts before empty, and empty before all other values. Apart from those two, both sides
// need the same type: an int against a double throws 2026 here, although operator== accepts that
// pair. Binaries have no order and throw 2027.
bool operator<(const QuorValueObject& left, const QuorValueObject& right) {
    if (left.isNull() && !right.isNull()) return true;
    if (right.isNull() && !left.isNull()) return false;
    if (left.isEmpty() && !right.isEmpty()) return true;
    if (right.isEmpty() && !left.isEmpty()) return false;
    if (left.getType() != right.getType()) {
        throw QuorException(2026, u"operator< lhs and rhs must be of the same type.", ES_Error);
    }
    switch (left.getType()) {
    case QV_BOOLEAN:
        return uint8_t(left.getBool()) < uint8_t(right.getBool());
    case QV_INT:
        return left.getInt() < right.getInt();
    case QV_DOUBLE:
        return left.getDouble() < right.getDouble();
    case QV_STRING:
        return left.getString() < right.getString();
    case QV_NULL:
    case QV_EMPTY:
        return false;
    default:
        throw QuorException(2027, u"operator< valueObject not a valid type.", ES_Error);
    }
}

namespace {

bool DoublesEqual(double a, double b) {
    // Closeness does not carry over from pair to pair. With a tolerance of 0.1, 0 equals 0.06 and
    // 0.06 equals 0.12, but 0 does not equal 0.12. The limit itself already counts as different.
    return std::fabs(a - b) < GetDoubleTolerance();
}

bool IsNumber(int32_t type) {
    return type == QV_INT || type == QV_DOUBLE;
}

} // namespace

bool operator==(const QuorValueObject& left, const QuorValueObject& right) {
    // These four tests depend on their order. Once they are passed, neither side is null or empty,
    // so the type check below sees only real values.
    if (!left.isNull() && right.isNull()) return false;
    if (left.isEmpty()) return right.isEmpty();
    if (left.isNull()) return right.isNull();
    if (right.isEmpty()) return false;
    if (left.getType() != right.getType()) {
        if (IsNumber(left.getType()) && IsNumber(right.getType())) {
            // getDouble converts the int side, so int 3 and double 3.0 are equal.
            return DoublesEqual(left.getDouble(), right.getDouble());
        }
        throw QuorException(2028, u"operator== lhs and rhs must be of the same type.", ES_Error);
    }
    switch (left.getType()) {
    case QV_BOOLEAN:
        return uint8_t(left.getBool()) == uint8_t(right.getBool());
    case QV_INT:
        return left.getInt() == right.getInt();
    case QV_DOUBLE:
        return DoublesEqual(left.getDouble(), right.getDouble());
    case QV_STRING:
        return left.getString() == right.getString();
    case QV_BINARY: {
        // These copies share the bytes through the reference count; no data is duplicated.
        QuorBinary a = left.getBinary(), b = right.getBinary();
        if (a.getLength() != b.getLength()) return false;
        // Length zero is settled first because memcmp must not be given null pointers, even for no
        // bytes.
        return a.getLength() == 0 ||
               std::memcmp(a.getData(), b.getData(), size_t(a.getLength())) == 0;
    }
    default:
        throw QuorException(2029, u"operator== valueObject not a valid type.", ES_Error);
    }
}

std::string ValueTypeName(int32_t code) {
    static const char* const names[] = {"boolean", "int",   "double", "string",
                                        "null",    "empty", "binary"};
    // The code is the position in the table, so 3 gives "string". A code outside 0 to 6 gives an
    // empty name instead of an error.
    return code >= 0 && code <= 6 ? names[code] : "";
}

// Datatypes have their own numbering: 0 is text here, whereas position 0 in ValueTypeName is
// "boolean". A number without a case, such as 4, throws 2052.
int32_t ValueTypeFromDatatype(int32_t datatype) {
    switch (datatype) {
    case 0:
        return QV_STRING;
    case 1:
        return QV_INT;
    case 2:
        return QV_DOUBLE;
    case 3:
        return QV_BOOLEAN;
    case 5:
        return QV_BINARY;
    default:
        throw QuorException(2052, ES_Error, u"Unknown datatype %i can't be converted", datatype);
    }
}

// The bytes 0A FF become "0x0AFF". No data gives an empty text, not a bare "0x".
std::u16string BinaryToHexText(const uint8_t* data, int32_t length) {
    if (!data || length <= 0) return std::u16string();
    static const char16_t hex[] = u"0123456789ABCDEF";
    std::u16string out = u"0x";
    out.reserve(2 + 2 * size_t(length));
    for (int32_t i = 0; i < length; ++i) {
        out += hex[data[i] >> 4];
        out += hex[data[i] & 0xF];
    }
    return out;
}

} // namespace mapper::values
