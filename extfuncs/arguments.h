// How Helvix's functions read their arguments and hand back results. The
// mapper passes value referents; an argument that is missing or is not a
// value (a context or a collection) makes the function throw, which the
// mapper reports as a failed call instead of reading past the list or
// through the wrong interface.
#pragma once

#include "mapper/values/quor_referent.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace extfuncs {

// The value referent of argument `index` (from 0).
mapper::values::QuorRef& ArgumentRef(mapper::values::QuorArgList* arguments, size_t index);
// Its value, read with QuorRef::getValue.
mapper::values::QuorValueObject Argument(mapper::values::QuorArgList* arguments, size_t index);

mapper::values::QuorRefValue* StringResult(const std::u16string& text);
mapper::values::QuorRefValue* IntResult(int32_t value);
mapper::values::QuorRefValue* DoubleResult(double value);
mapper::values::QuorRefValue* BoolResult(bool value);
// The empty value (type 5).
mapper::values::QuorRefValue* EmptyResult();

// A number text for the C-style conversions of platform/text: every
// character outside ASCII becomes one that no number holds, so it ends the
// number as the C library's wide conversions would.
std::string NumberText(std::u16string_view text);

// The C library's decimal text-to-int conversion: leading white space
// skipped, an optional sign, then the digits up to the first other
// character; 0 when there are none. Values beyond the 32-bit range give the
// nearest end of it.
int32_t DecimalToInt(std::u16string_view text);

} // namespace extfuncs
