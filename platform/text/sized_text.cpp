/*
 * Formats in two passes: the first measures on a copy of the argument list, because reading uses a
 * list up, and the second writes.
 */
#include "platform/text/sized_text.h"

namespace platform::text {

std::string FormatV(const char* format, va_list args) {
    if (format == nullptr) return {};
    va_list measure;
    va_copy(measure, args);
    const int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    std::vsnprintf(out.data(), out.size() + 1, format, args);
    return out;
}

} // namespace platform::text
