// Tests on the UTF-16 units of message text. ASCII only: a message's digits
// are the ASCII ones whatever the locale.
#pragma once

namespace msglib {

constexpr bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

} // namespace msglib
