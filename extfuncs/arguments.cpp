/*
 * Checks and unwraps the arguments of mapper functions, wraps their results and turns number texts
 * into integers.
 */
#include "arguments.h"

#include "platform/text/text.h"

#include <stdexcept>

namespace extfuncs {

using mapper::values::QuorArgList;
using mapper::values::QuorRef;
using mapper::values::QuorRefValue;
using mapper::values::QuorValueObject;

QuorRef& ArgumentRef(QuorArgList* arguments, size_t index) {
    // Covers a null list too. Messages count from 1, so index 0 is reported as argument 1.
    if (!arguments || index >= arguments->size())
        throw std::out_of_range("missing argument " + std::to_string(index + 1));
    mapper::values::QuorReferent* referent = (*arguments)[index].get();
    // This check has to come before the cast below, because static_cast does not verify the
    // object's real type.
    if (!referent || referent->getReferentType() != mapper::values::QR_VALUE)
        throw std::invalid_argument("argument " + std::to_string(index + 1) + " is not a value");
    return static_cast<QuorRef&>(*referent);
}

QuorValueObject Argument(QuorArgList* arguments, size_t index) {
    return ArgumentRef(arguments, index).getValue();
}

// Like the other result makers, returns a new object that the caller has to take over.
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
    // Replacing instead of dropping keeps digits apart: "1é2" reads as 1, not 12.
    for (char16_t c : text)
        narrow += c < 0x80 ? char(c) : '\x7f';
    return narrow;
}

int32_t DecimalToInt(std::u16string_view text) {
    return platform::text::AtoiPrefix(NumberText(text));
}

} // namespace extfuncs
