// One of the 22 separators of a message set: whether it has a value, its
// default value, the text that stands for it inside data, the path whose text
// defines it in a message and where it stands relative to the elements of its
// level.
#pragma once

#include "msglib/text/CharString.h"

#include <cstdint>
#include <string>

namespace msglib {

class InputStream;

// Separator kinds, the slots of a message set's separator table.
enum ESeparatorType : int32_t {
    v3SepSegment = 0,
    v3SepRepeat = 1,
    v3SepNull = 2,
    v3SepDecimal = 3,
    v3SepFiller = 4,
    v3SepField1 = 5,
    v3SepField2 = 6,
    v3SepField3 = 7,
    v3SepField4 = 8,
    v3SepField5 = 9,
    v3SepUser1 = 10,
    v3SepUser2 = 11,
    v3SepUser3 = 12,
    v3SepUser4 = 13,
    v3SepUser5 = 14,
    v3SepNone = 15,
    v3SepAuto = 16,
    // 17 is the segment's own separator, whose text the segment definition holds.
    v3SepMessage = 18,
    v3SepGroup = 19,
    v3SepLength = 20,
    v3SepCrlf = 21,
};
inline constexpr int32_t kSeparatorKindCount = 22;

class SeparatorDefn {
public:
    // Exactly one of the value bits ...
    static constexpr int32_t kNoValue = 0x01;
    static constexpr int32_t kFixedValue = 0x02;
    static constexpr int32_t kValueFromText = 0x04;
    static constexpr int32_t kValueMask = 0x0F;
    // ... and any of the position bits.
    static constexpr int32_t kBeforeElement = 0x10;
    static constexpr int32_t kBetweenElements = 0x20;
    static constexpr int32_t kAfterLastElement = 0x40;
    static constexpr int32_t kPositionMask = 0x70;

    SeparatorDefn();
    virtual ~SeparatorDefn();

    // Reads the separator record and normalises it: value flags from the
    // record's kind and texts, position bits from its position code, escapes
    // in the value resolved, "." in the field path turned into "/".
    void Load(InputStream& in, int32_t version);

    int32_t Flags() const { return flags_; }
    const WCharString& Value() const { return value_; }
    const WCharString& Replacement() const { return replacement_; }
    const CharString& FieldPath() const { return fieldPath_; }
    int32_t Position() const { return position_; }

    // The message set adjusts the flags and value of old files after loading.
    void SetFlags(int32_t flags) { flags_ = flags; }
    void SetValue(std::u16string_view value) { value_ = WCharString(value); }

private:
    int32_t flags_ = kNoValue | kBetweenElements;
    WCharString value_;
    WCharString replacement_;
    CharString fieldPath_;
    int32_t position_ = 0;
};

// Resolves the escapes of a separator value: "\uXXXX" and "\xXX" become the
// character with that code, a backslash before any other character is
// dropped, and malformed escapes stay as written.
std::u16string ResolveSeparatorEscapes(std::u16string_view text);

} // namespace msglib
