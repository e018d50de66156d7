// The row order of the setup dialogs' sorted lists: ascending by the first
// column's text, ignoring case; rows with equal texts stay in the order
// they were added.
#pragma once

#include <algorithm>
#include <numeric>
#include <string_view>
#include <vector>

#include "platform/text/text.h"

namespace corvix {

// Indexes into `items`, in row order; `text` gives an item's first column.
template <class Items, class Text>
std::vector<size_t> SortedRowOrder(const Items& items, Text text) {
    std::vector<size_t> order(items.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return platform::text::CompareNoCase(text(items[a]), text(items[b])) < 0;
    });
    return order;
}

} // namespace corvix
