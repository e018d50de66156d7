/*
 * Loads a separator definition and turns its backslash escapes into characters. The definition
 * kind decides what is read and whether the separator has no value, a fixed one or one taken from
 * the text at a path; position flags are then added. Escapes are resolved last, so the test for an
 * empty value sees the text as stored.
 */
#include "msglib/defs/SeparatorDefn.h"

#include "DefinitionFormat.h"
#include "msglib/defs/InputStream.h"

#include <algorithm>

namespace msglib {

namespace {

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// The value of `digits` hexadecimal digits at `at`, or -1 when one is not.
int32_t HexValue(const std::u16string& s, size_t at, size_t digits) {
    // Callers pass two or four digits, so the value is at most 65535 and fits a char16_t.
    int32_t value = 0;
    for (size_t i = 0; i < digits; ++i) {
        int d = HexDigit(s[at + i]);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

} // namespace

std::u16string ResolveSeparatorEscapes(std::u16string_view text) {
    std::u16string s(text);
    size_t i = s.find(u'\\');
    while (i != std::u16string::npos && i + 1 < s.size()) {
        char16_t kind = s[i + 1];
        if (kind == u'u' || kind == u'x') {
            size_t digits = kind == u'u' ? 4 : 2;
            // Too short for the digits: the rest stays as written.
            if (s.size() - (i + 2) < digits) break;
            // With x and the digits 41, four characters become the single letter A. A bad digit
            // leaves the escape as written, and the scan goes on behind its backslash.
            int32_t code = HexValue(s, i + 2, digits);
            if (code >= 0) s.replace(i, 2 + digits, 1, char16_t(code));
        } else {
            s.erase(i, 1); // the escaped character stays and is not scanned again
        }
        // Starting one further on skips the character just produced, so a backslash that came from
        // an escape does not start another.
        i = s.find(u'\\', i + 1);
    }
    return s;
}

SeparatorDefn::SeparatorDefn() = default;
SeparatorDefn::~SeparatorDefn() = default;

void SeparatorDefn::Load(InputStream& in, int32_t version) {
    int32_t definitionKind = in.ReadInt32Value();
    flags_ = kNoValue | kBetweenElements;
    value_ = WCharString();
    replacement_ = WCharString();
    fieldPath_ = CharString();
    position_ = 0;

    std::u16string value;
    if (definitionKind == 0 || definitionKind == 1) {
        in.ReadWString(value);
        in.ReadTextInto(replacement_);
    }
    if (definitionKind == 0) {
        flags_ = value.empty() ? kNoValue : kFixedValue;
    } else if (definitionKind == 1) {
        std::string path;
        in.ReadString(path);
        position_ = in.ReadInt32Value();
        // A path takes precedence over a fixed value. It is stored with slashes: A.B becomes A/B.
        if (!path.empty()) {
            std::replace(path.begin(), path.end(), '.', '/');
            flags_ = kValueFromText;
        } else if (!value.empty()) {
            flags_ = kFixedValue;
        } else {
            // With neither path nor value, the replacement that was read is dropped too.
            flags_ = kNoValue;
            replacement_ = WCharString();
        }
        fieldPath_ = CharString(path);
    }

    if (gate::HasSeparatorPositionCode(version)) {
        switch (in.ReadInt32Value()) {
        case 0:
            flags_ |= kBeforeElement;
            break;
        case 1:
            flags_ |= kBetweenElements;
            break;
        case 2:
            flags_ |= kAfterLastElement;
            break;
        // Sets all the bits of the position mask at once.
        case 3:
            flags_ |= kPositionMask;
            break;
        default:
            break;
        }
    } else {
        flags_ |= kBetweenElements;
    }

    value_ = WCharString(ResolveSeparatorEscapes(value));
}

} // namespace msglib
