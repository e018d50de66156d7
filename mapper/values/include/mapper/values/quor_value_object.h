// QuorValueObject: the one tagged value type of the mapping language. The
// payloads are separate members, not a union: storing a value of one type
// leaves the other payloads as they were.
#pragma once

#include "mapper/values/quor_binary.h"

#include <cstdint>
#include <string>
#include <utility>

namespace mapper::values {

class QuorInputFile;
class QuorOutputFile;

// Value type codes.
enum QuorValueType : int32_t {
    QV_BOOLEAN = 0,
    QV_INT = 1,
    QV_DOUBLE = 2,
    QV_STRING = 3,
    QV_NULL = 4,
    QV_EMPTY = 5,
    QV_BINARY = 6,
};

class QuorValueObject {
public:
    QuorValueObject() = default; // empty
    explicit QuorValueObject(bool value);
    explicit QuorValueObject(int32_t value);
    explicit QuorValueObject(double value);
    explicit QuorValueObject(const std::u16string& value);
    // A text literal makes a text (a null pointer the empty text): without
    // this, the pointer would convert to bool and make `true`.
    explicit QuorValueObject(const char16_t* value);
    // Any other pointer, a narrow text among them, would silently become a
    // boolean: refused at compile time.
    template <class T> explicit QuorValueObject(const T*) = delete;
    explicit QuorValueObject(const QuorBinary& value);
    QuorValueObject(const QuorValueObject& other);
    QuorValueObject& operator=(const QuorValueObject& other);
    virtual ~QuorValueObject();

    int32_t getType() const { return type_; }
    bool getBool() const { return bool_; }
    int32_t getInt() const { return int_; }
    // The double payload, or the int payload converted when the type is int.
    double getDouble() const;
    std::u16string getString() const { return string_; }
    QuorBinary getBinary() const { return binary_; }

    void setBool(bool value);
    void setInt(int32_t value);
    void setDouble(double value);
    void setString(const std::u16string& value);
    void setBinary(const QuorBinary& value);
    void setType(int32_t type) { type_ = type; }
    bool isNull() const { return type_ == QV_NULL; }
    void setNull() { type_ = QV_NULL; }
    bool isEmpty() const { return type_ == QV_EMPTY; }
    void setEmpty() { type_ = QV_EMPTY; }

    // The int, double and boolean payloads' own storage, which a database
    // driver reads and writes in place during a stored-procedure call.
    int32_t* intStorage() { return &int_; }
    double* doubleStorage() { return &double_; }
    bool* boolStorage() { return &bool_; }

    // Sets the double payload to the int payload and the type to double.
    void promoteToDouble();

    // The text form: "true"/"false", decimal int, "%f" trimmed of trailing
    // zeros, the string, "0x" and hex digits for binary, "" otherwise.
    std::u16string getEncodedValue() const;

    // The type code and the address of the payload the type uses (the
    // string's characters, an empty text when it has none; the binary data);
    // null and empty give no address.
    std::pair<int32_t, const void*> getPayload() const;

    // Mapping-file form: a signed type byte, then the payload of that type.
    // An unknown code is stored and reported as failure.
    bool readFrom(QuorInputFile& in);
    bool writeTo(QuorOutputFile& out) const;

private:
    int32_t type_ = QV_EMPTY;
    bool bool_ = false;
    int32_t int_ = 0;
    double double_ = 0.0;
    std::u16string string_;
    QuorBinary binary_;
};

// Ordering: null before empty before everything else; otherwise both sides
// must have the same type (QuorException 2026) and a comparable one (2027).
bool operator<(const QuorValueObject& left, const QuorValueObject& right);
// Equality: int and double compare as doubles, doubles within the module's
// tolerance; other mixed types throw 2028, uncomparable ones 2029.
bool operator==(const QuorValueObject& left, const QuorValueObject& right);

// "boolean", "int", "double", "string", "null", "empty", "binary"; "" for
// any other code.
std::string ValueTypeName(int32_t code);

// Value type for a stored-procedure parameter datatype: 0 string, 1 int,
// 2 double, 3 boolean, 5 binary; others throw QuorException 2052.
int32_t ValueTypeFromDatatype(int32_t datatype);

// "0x" and two upper-case hex digits per byte; "" for no data.
std::u16string BinaryToHexText(const uint8_t* data, int32_t length);

} // namespace mapper::values
