// Fixed-width text fields of the UB-92 claim record. A field of n characters
// holds at most n bytes and a terminating NUL, as the printed form's boxes
// and the stored claim layouts do; an assignment keeps the first n bytes and
// never writes past the field. The all-zero field is the empty text.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "claims/shell/text_helpers.h"

namespace corvix {

// The text of a field buffer: up to its first NUL, at most `width` bytes.
inline std::string_view FieldText(const char* data, size_t width) {
    size_t n = 0;
    while (n < width && data[n] != '\0')
        ++n;
    return std::string_view(data, n);
}

// Whether a field buffer's text (up to its first NUL, at most `width` bytes)
// is blank, looked at in one pass.
inline bool FieldIsBlank(const char* data, size_t width) {
    for (size_t n = 0; n < width && data[n] != '\0'; ++n)
        if (!IsBlankByte(data[n])) return false;
    return true;
}

// A writable view of one fixed field: its bytes and its width in characters
// (the terminator is one byte more). The field catalogue hands these out, so
// generic code (the box directory, the writers) reads and writes any field
// without knowing its type.
class FieldRef {
public:
    FieldRef(char* data, size_t width) : data_(data), width_(width) {}

    size_t Width() const { return width_; }
    std::string_view View() const { return FieldText(data_, width_); }
    std::string Str() const { return std::string(View()); }
    // Keeps the first `width` bytes of the text; the rest of the field is
    // zero-filled, so no stale bytes survive a shorter value.
    void Assign(std::string_view text) const {
        const size_t n = text.size() < width_ ? text.size() : width_;
        // memmove: the text may be a view of this very field.
        if (n > 0) std::memmove(data_, text.data(), n);
        std::memset(data_ + n, 0, width_ + 1 - n);
    }
    void Clear() const { Assign({}); }
    bool IsBlank() const { return FieldIsBlank(data_, width_); }

private:
    char* data_;
    size_t width_;
};

template <size_t N> struct FixedText {
    static constexpr size_t kWidth = N;

    std::string_view View() const { return FieldText(text, N); }
    std::string Str() const { return std::string(View()); }
    void Assign(std::string_view value) { Ref().Assign(value); }
    void Clear() { Ref().Clear(); }
    bool IsBlank() const { return FieldIsBlank(text, N); }
    FieldRef Ref() { return FieldRef(text, N); }

    bool operator==(const FixedText& other) const { return View() == other.View(); }
    bool operator==(std::string_view other) const { return View() == other; }

    char text[N + 1]{};
};

// ---- generic slot access over nested arrays of fields ----------------------------------

template <typename T> struct FieldShape;

template <size_t N> struct FieldShape<FixedText<N>> {
    static constexpr size_t kWidth = N;
    static constexpr size_t kSlots = 1;
};

template <typename T, size_t C> struct FieldShape<std::array<T, C>> {
    static constexpr size_t kWidth = FieldShape<T>::kWidth;
    static constexpr size_t kSlots = C * FieldShape<T>::kSlots;
};

// Slot `slot` of a field counted over all its dimensions in order: for a
// 3 x 4 array, slot 5 is [1][1]. The caller keeps the slot below kSlots.
template <size_t N> FieldRef SlotRef(FixedText<N>& field, size_t) {
    return field.Ref();
}
template <typename T, size_t C> FieldRef SlotRef(std::array<T, C>& field, size_t slot) {
    constexpr size_t inner = FieldShape<T>::kSlots;
    return SlotRef(field[slot / inner], slot % inner);
}

} // namespace corvix
