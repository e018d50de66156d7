// Small steps the field elements share: text lengths, the compared-values
// texts of their findings, and a guard that leaves a separator level on
// every way out.
#pragma once

#include "msglib/format/NumberText.h"
#include "msglib/instances/SeparatorList.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace msglib::fields {

// The length of a zero-terminated wide text; 0 for null.
inline size_t TextLength(const char16_t* text) {
    size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

// "Field too short: %d < %d" and its like.
inline std::u16string Compared(std::u16string_view head, int32_t a, std::u16string_view op,
                               int32_t b) {
    std::u16string out(head);
    out += IntText(a);
    out += op;
    out += IntText(b);
    return out;
}

// Leaves the level a composite or repeat entered on every way out.
class LevelGuard {
public:
    explicit LevelGuard(SeparatorList* list) : list_(list) {}
    ~LevelGuard() { list_->PopLevel(); }
    LevelGuard(const LevelGuard&) = delete;
    LevelGuard& operator=(const LevelGuard&) = delete;

private:
    SeparatorList* list_;
};

} // namespace msglib::fields
