/*
 * Converts between UTF-16 and narrow text and joins or trims the results, leaving the character
 * tables to platform::text. The pointer overloads turn null into empty text and hand everything
 * else to the view overloads. NarrowToWide and WideToNarrow end their result at the first zero
 * character, while ConcatUtf8 and WidenBytes make no such cut.
 */
#include "mapper/values/wide_text.h"

#include "mapper/values/module_state.h"
#include "platform/text/text.h"

namespace mapper::values {

namespace {

template <class S> S UpToFirstZero(S s) {
    auto pos = s.find(typename S::value_type(0));
    if (pos != S::npos) s.resize(pos);
    return s;
}

} // namespace

std::u16string NarrowToWide(std::string_view narrow) {
    // The ANSI code page of the systems this ran on is Windows-1252, which
    // decodes every byte, so the byte-by-byte fallback never has to step in.
    return UpToFirstZero(platform::text::Cp1252ToUtf16(narrow));
}

std::u16string NarrowToWide(const char* narrow) {
    return narrow ? NarrowToWide(std::string_view(narrow)) : std::u16string();
}

std::string WideToNarrow(std::u16string_view wide) {
    return UpToFirstZero(platform::text::Narrow(wide));
}

std::string WideToNarrow(const char16_t* wide) {
    return wide ? WideToNarrow(std::u16string_view(wide)) : std::string();
}

// Writes count + 1 units, so the destination needs room for the closing zero too. One unit is
// taken for each byte.
void WidenBytes(char16_t* destination, const char* bytes, size_t count) {
    std::u16string wide = platform::text::Widen(std::string_view(bytes, count));
    for (size_t i = 0; i < count; ++i)
        destination[i] = wide[i];
    destination[count] = 0;
}

std::u16string ConcatUtf8(std::u16string_view prefix, std::string_view utf8) {
    std::u16string out(prefix);
    out += platform::text::Utf8ToUtf16(utf8);
    return out;
}

std::u16string ConcatUtf8(const char16_t* prefix, const char* utf8) {
    return ConcatUtf8(prefix ? std::u16string_view(prefix) : std::u16string_view(),
                      utf8 ? std::string_view(utf8) : std::string_view());
}

// With a point of '.', 12.500 becomes 12.5 and 12.000 becomes 12, while 1200 has no point and
// keeps its zeros.
void TrimTrailingZeros(std::u16string& text, char16_t decimalPoint) {
    if (text.find(decimalPoint) == std::u16string::npos) return;
    size_t last = text.find_last_not_of(u'0');
    text.resize(last == std::u16string::npos ? 0 : last + 1);
    if (!text.empty() && text.back() == decimalPoint) text.pop_back();
}

void TrimTrailingZeros(std::u16string& text) {
    TrimTrailingZeros(text, GetDecimalPoint());
}

} // namespace mapper::values
