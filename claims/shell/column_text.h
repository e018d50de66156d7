// Fixed-column report lines put together in a caller's buffer: texts
// padded with blanks to their column, numbers with a least count of
// digits, as printf's "%-N.*s", "%.Pd" and "%u" would write them, without
// reading a format for every line the run writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace corvix {

class ColumnText {
public:
    // The line goes into `buf`, of `size` bytes; what does not fit is left
    // out, and the line is always ended with a NUL.
    ColumnText(char* buf, size_t size)
        : begin_(buf), at_(buf), end_(buf + (size > 0 ? size - 1 : 0)) {
        if (size > 0) *at_ = '\0';
    }

    void Put(char c) {
        if (at_ < end_) *at_++ = c;
        *at_ = '\0';
    }
    void Put(std::string_view text) {
        const size_t room = static_cast<size_t>(end_ - at_);
        const size_t n = text.size() < room ? text.size() : room;
        if (n == 0) return; // an empty view may have no bytes at all
        std::memcpy(at_, text.data(), n);
        at_ += n;
        *at_ = '\0';
    }
    // The text, then blanks up to `width`: "%-width.*s" of a text already
    // cut to its column.
    void Left(std::string_view text, size_t width) {
        Put(text);
        if (text.size() >= width) return;
        const size_t room = static_cast<size_t>(end_ - at_);
        const size_t n = width - text.size() < room ? width - text.size() : room;
        std::memset(at_, ' ', n);
        at_ += n;
        *at_ = '\0';
    }
    // The number with at least `digits` digits, zeros before, and its sign:
    // "%.digitsd" (and "%-N.digitsd" or "%N.digitsd" for N up to `digits`).
    void Number(int64_t value, int digits) {
        uint64_t magnitude =
            value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        if (value < 0) Put('-');
        char reversed[24];
        int count = 0;
        do {
            reversed[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        for (int n = count; n < digits; ++n)
            Put('0');
        while (count > 0)
            Put(reversed[--count]);
    }
    size_t Size() const { return static_cast<size_t>(at_ - begin_); }

private:
    char* begin_;
    char* at_;
    char* end_;
};

} // namespace corvix
