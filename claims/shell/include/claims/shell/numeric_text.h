// The numeric texts claim fields and code-table lines hold.
#pragma once

#include <string_view>

namespace corvix {

// 0 for an optional sign, digits, and after a "." more digits (empty
// passes); 1 otherwise.
int IsNumericText(std::string_view text);

} // namespace corvix
