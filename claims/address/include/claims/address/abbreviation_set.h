// A set of address abbreviations (one word set of address.list): exact,
// case-sensitive keys in a chained hash table whose bucket count is fixed
// before the set is filled, so inserting never rehashes and a lookup is one
// probe of one bucket.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvix {

class CAbbreviationSet {
public:
    // The bucket count for a section of `lines` entries: lines * 6 / 5, then
    // the first prime of an ascending table (11 to 7199369, each about 6/5 of
    // the one before) not below it.
    static unsigned HashTableSizeFor(unsigned lines);

    // Empties the set and gives it `buckets` buckets (at least one).
    void InitHashTable(unsigned buckets);
    // Adds the key; a key already present stays one key.
    void Insert(std::string_view key);
    bool Contains(std::string_view key) const;
    void RemoveAll();

    size_t Count() const { return count_; }
    unsigned HashTableSize() const { return static_cast<unsigned>(buckets_.size()); }
    // Every key, sorted, for comparing two sets.
    std::vector<std::string> Keys() const;

private:
    size_t BucketOf(std::string_view key) const;

    std::vector<std::vector<std::string>> buckets_;
    size_t count_ = 0;
};

} // namespace corvix
