// The digits-only edit control of the tax-id field: its typed-character
// rule, shared by the window's control and by tests.
#pragma once

namespace corvix {

class CEditNumeric {
public:
    static constexpr char kBackspace = '\b';
    // A typed character reaches the field only when it is a decimal digit or
    // a backspace; every other typed character is dropped.
    static bool PassesTypedCharacter(char c) { return (c >= '0' && c <= '9') || c == kBackspace; }
};

} // namespace corvix
