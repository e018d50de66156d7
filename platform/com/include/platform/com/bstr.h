// BSTR: the length-prefixed UTF-16 text of automation. The 32-bit byte count
// sits just before the characters, a zero unit follows them, and embedded
// zero units are part of the text. A null BSTR is the empty text.
#pragma once

#include "platform/com/types.h"

#include <string>
#include <string_view>
#include <utility>

namespace platform::com {

// Allocation fails (null) only when the length cannot be represented.
BSTR SysAllocString(const OLECHAR* zeroTerminated);
// `text` may be null: the new string then holds `length` zero units.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// A BSTR holding `length` bytes (an odd count is kept as such).
BSTR SysAllocStringByteLen(const char* bytes, UINT length);
// Replaces *target by a new copy; false when allocation failed (the old
// string is then kept).
bool SysReAllocString(BSTR* target, const OLECHAR* zeroTerminated);
bool SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

// Conversions used at the automation boundary.
BSTR BstrFromU16(std::u16string_view text);
std::u16string_view BstrView(BSTR text);
// Windows-1252 (the ANSI code page) in and out.
BSTR BstrFromAnsi(std::string_view bytes);
std::string BstrToAnsi(BSTR text);

// Owns one BSTR; frees it when destroyed.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(std::u16string_view text) : p_(BstrFromU16(text)) {}
    Bstr(const Bstr& other)
        : p_(other.p_ ? SysAllocStringLen(other.p_, SysStringLen(other.p_)) : nullptr) {}
    Bstr(Bstr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Bstr& operator=(Bstr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~Bstr() { SysFreeString(p_); }

    static Bstr FromAnsi(std::string_view bytes) { return Attach(BstrFromAnsi(bytes)); }
    static Bstr Attach(BSTR p) {
        Bstr b;
        b.p_ = p;
        return b;
    }
    BSTR Detach() { return std::exchange(p_, nullptr); }
    BSTR get() const { return p_; }
    // For out parameters: frees the current text first.
    BSTR* out() {
        SysFreeString(std::exchange(p_, nullptr));
        return &p_;
    }
    UINT length() const { return SysStringLen(p_); }
    std::u16string_view view() const { return BstrView(p_); }
    std::string ansi() const { return BstrToAnsi(p_); }

private:
    BSTR p_ = nullptr;
};

} // namespace platform::com
