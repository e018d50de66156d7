// Small steps the field elements share: text lengths and the compared-values
// texts of their findings.
#pragma once

#include "msglib/fields/FieldImpl.h"
#include "msglib/format/NumberText.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace msglib::fields {

// The length of a zero-terminated wide text; 0 for null.
inline size_t TextLength(const char16_t* text) {
    size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

// "Field too short: %d < %d" and its like.
inline std::u16string Compared(std::u16string_view head, int32_t a, std::u16string_view op,
                               int32_t b) {
    std::u16string out(head);
    out += IntText(a);
    out += op;
    out += IntText(b);
    return out;
}

// FieldImplBase::ReadParsedBytes for a token read at a level that pads
// values when `paddedContext` is true (no separator, or fixed width), told
// by the caller without entering the level.
std::optional<ParsedBytesView> ReadParsedBytesAt(const FieldDefn& definition, int32_t baseType,
                                                 const SeparatorList* list, std::string_view token,
                                                 bool paddedContext);

} // namespace msglib::fields
