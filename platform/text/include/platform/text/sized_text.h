// Texts made to a size: printf-style formatting into a std::string of any
// length, and the cuts that fit a text into a fixed-width field or buffer.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace platform::text {

// vsnprintf into a std::string of any length; empty for a null format or an
// encoding error.
std::string FormatV(const char* format, va_list args);

namespace format_detail {
// A text argument as the format call keeps it alive: a view is copied so
// that it ends in NUL.
inline std::string Held(std::string_view text) {
    return std::string(text);
}
inline const std::string& Held(const std::string& text) {
    return text;
}
template <typename T> const T& Held(const T& value) {
    return value;
}
inline const char* Passed(const std::string& text) {
    return text.c_str();
}
template <typename T> const T& Passed(const T& value) {
    return value;
}
template <typename... Args> std::string FormatPassed(const char* format, const Args&... args) {
    const int n = std::snprintf(nullptr, 0, format, Passed(args)...);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    std::snprintf(out.data(), out.size() + 1, format, Passed(args)...);
    return out;
}
} // namespace format_detail

// snprintf into a std::string of any length; empty for an encoding error.
// Numbers go in as the format's conversion names them; texts for %s as C
// strings, std::string or std::string_view.
template <typename... Args> std::string Format(const char* format, const Args&... args) {
    return format_detail::FormatPassed(format, format_detail::Held(args)...);
}

// The first `width` characters; a shorter text whole.
constexpr std::string_view Cut(std::string_view text, size_t width) {
    return text.substr(0, width);
}

// What a zero-terminated buffer of `bufferSize` bytes keeps of the text: at
// most bufferSize - 1 characters. A size of 0 sets no limit.
constexpr std::string_view CutToBuffer(std::string_view text, size_t bufferSize) {
    return bufferSize == 0 ? text : text.substr(0, bufferSize - 1);
}

} // namespace platform::text
