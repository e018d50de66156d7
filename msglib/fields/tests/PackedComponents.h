// Checks what a kept composite packed, for the tests of this folder.
#pragma once

#include "msglib/fields/KeptFields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace msglib::fieldtest {

// One component a kept composite should have packed.
struct PackedExpected {
    int32_t index;
    std::u16string text;
    bool null = false;
    bool normalizePending = false;
};

// Kept composite `index` of `holder` packed exactly `expected`, in order.
inline void ExpectPacked(const KeptFields& holder, int32_t index,
                         const std::vector<PackedExpected>& expected) {
    size_t at = 0;
    KeptFields::PackedComponent c;
    for (const PackedExpected& e : expected) {
        SCOPED_TRACE(e.index);
        ASSERT_TRUE(holder.NextComponent(index, at, c));
        EXPECT_EQ(c.index, e.index);
        EXPECT_EQ(c.text.ToString(), e.text);
        EXPECT_EQ(c.null, e.null);
        EXPECT_EQ(c.normalizePending, e.normalizePending);
    }
    EXPECT_FALSE(holder.NextComponent(index, at, c)) << "no more components";
}

} // namespace msglib::fieldtest
