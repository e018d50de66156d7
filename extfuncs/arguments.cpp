#include "arguments.h"

#include "platform/text/text.h"

#include <stdexcept>

namespace extfuncs {

using mapper::values::QuorArgList;
using mapper::values::QuorRef;
using mapper::values::QuorRefValue;
using mapper::values::QuorValueObject;

QuorRef& ArgumentRef(QuorArgList* arguments, size_t index) {
    if (!arguments || index >= arguments->size())
        throw std::out_of_range("missing argument " + std::to_string(index + 1));
    mapper::values::QuorReferent* referent = (*arguments)[index].get();
    if (!referent || referent->getReferentType() != mapper::values::QR_VALUE)
        throw std::invalid_argument("argument " + std::to_string(index + 1) + " is not a value");
    return static_cast<QuorRef&>(*referent);
}

QuorValueObject Argument(QuorArgList* arguments, size_t index) {
    return ArgumentRef(arguments, index).getValue();
}

QuorRefValue* StringResult(const std::u16string& text) {
    return new QuorRefValue(text);
}

QuorRefValue* IntResult(int32_t value) {
    return new QuorRefValue(value);
}

QuorRefValue* DoubleResult(double value) {
    return new QuorRefValue(value);
}

QuorRefValue* BoolResult(bool value) {
    return new QuorRefValue(value);
}

QuorRefValue* EmptyResult() {
    return new QuorRefValue();
}

std::string NumberText(std::u16string_view text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (char16_t c : text)
        narrow += c < 0x80 ? char(c) : '\x7f';
    return narrow;
}

int32_t DecimalToInt(std::u16string_view text) {
    return platform::text::AtoiPrefix(NumberText(text));
}

std::wstring ToWide(std::u16string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        wide += wchar_t(c);
    }
    return wide;
}

std::u16string FromWide(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        char32_t c = char32_t(w);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else if (c <= 0xFFFF) {
            out += char16_t(c);
        } else {
            out += u'\uFFFD';
        }
    }
    return out;
}

} // namespace extfuncs
