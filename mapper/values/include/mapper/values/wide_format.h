// printf-style formatting of the mapper's wide message texts, following the
// conventions those texts were written for: "%s" takes a wide text, "%S" a
// narrow one, "%d"/"%i" an integer. Arguments are typed, so a format that
// asks for the wrong kind of argument is reported instead of misread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace mapper::values {

class WideFormatArg {
public:
    enum class Kind { Signed, Unsigned, Double, Narrow, Wide };

    WideFormatArg(int v) : kind_(Kind::Signed), i_(v) {}
    WideFormatArg(long v) : kind_(Kind::Signed), i_(v) {}
    WideFormatArg(long long v) : kind_(Kind::Signed), i_(v) {}
    WideFormatArg(unsigned v) : kind_(Kind::Unsigned), u_(v) {}
    WideFormatArg(unsigned long v) : kind_(Kind::Unsigned), u_(v) {}
    WideFormatArg(unsigned long long v) : kind_(Kind::Unsigned), u_(v) {}
    WideFormatArg(double v) : kind_(Kind::Double), d_(v) {}
    WideFormatArg(const char* s) : kind_(Kind::Narrow), null_(s == nullptr), n_(s ? s : "") {}
    WideFormatArg(std::string_view s) : kind_(Kind::Narrow), n_(s) {}
    WideFormatArg(const std::string& s) : kind_(Kind::Narrow), n_(s) {}
    WideFormatArg(const char16_t* s) : kind_(Kind::Wide), null_(s == nullptr), w_(s ? s : u"") {}
    WideFormatArg(std::u16string_view s) : kind_(Kind::Wide), w_(s) {}
    WideFormatArg(const std::u16string& s) : kind_(Kind::Wide), w_(s) {}

    Kind kind() const { return kind_; }
    bool isNull() const { return null_; }
    int64_t asSigned() const { return kind_ == Kind::Unsigned ? int64_t(u_) : i_; }
    uint64_t asUnsigned() const { return kind_ == Kind::Unsigned ? u_ : uint64_t(i_); }
    double asDouble() const { return d_; }
    std::string_view narrow() const { return n_; }
    std::u16string_view wide() const { return w_; }

private:
    Kind kind_;
    bool null_ = false;
    int64_t i_ = 0;
    uint64_t u_ = 0;
    double d_ = 0;
    std::string_view n_;
    std::u16string_view w_;
};

// Formats without a limit. Throws std::invalid_argument for a malformed
// conversion, a missing argument or an argument of the wrong kind.
// Conversions: d i u o x X c C s S f F e E g G and %%, with the flags
// "-+ #0", a width and a precision (either may be "*"), and the length
// modifiers h hh l ll L w I64 (h/l on s and c pick narrow/wide).
std::u16string FormatWide(std::u16string_view format, std::initializer_list<WideFormatArg> args);

// Formats into at most `cap` units. Returns false, with `out` holding the
// first `cap` units, when the text did not fit.
bool FormatWideCapped(std::u16string& out, size_t cap, std::u16string_view format,
                      std::initializer_list<WideFormatArg> args);

} // namespace mapper::values
