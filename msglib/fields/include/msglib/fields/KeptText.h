// A view of kept value text as its holder keeps it: one byte per character
// while every character the holder keeps is below U+0100, UTF-16 code units
// otherwise. Reading it gives the UTF-16 text it was kept from, exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace msglib {

class KeptText {
public:
    KeptText() = default;
    // Text kept one byte per character.
    KeptText(const uint8_t* narrow, size_t size) : narrow_(narrow), size_(size) {}
    // Text kept as UTF-16.
    explicit KeptText(std::u16string_view wide) : wide_(wide.data()), size_(wide.size()) {}

    // Characters (code units, when wide).
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool Wide() const { return wide_ != nullptr; }
    // Unit `at`: a byte when narrow, a UTF-16 code unit when wide.
    char16_t operator[](size_t at) const { return wide_ ? wide_[at] : char16_t(narrow_[at]); }
    const uint8_t* NarrowData() const { return narrow_; }
    const char16_t* WideData() const { return wide_; }
    KeptText Slice(size_t at, size_t length) const {
        return wide_ ? KeptText(std::u16string_view(wide_ + at, length))
                     : KeptText(narrow_ + at, length);
    }

    // Appends the text, widening a narrow one character by character.
    void AppendTo(std::u16string& out) const {
        const size_t at = out.size();
        if (wide_) {
            out.append(wide_, size_);
            return;
        }
        out.resize(at + size_);
        char16_t* to = out.data() + at;
        for (size_t i = 0; i < size_; ++i)
            to[i] = char16_t(narrow_[i]);
    }
    // Replaces `out` with the text.
    void AssignTo(std::u16string& out) const {
        out.clear();
        AppendTo(out);
    }
    std::u16string ToString() const {
        std::u16string out;
        AppendTo(out);
        return out;
    }

private:
    const uint8_t* narrow_ = nullptr;
    const char16_t* wide_ = nullptr;
    size_t size_ = 0;
};

} // namespace msglib
