/*
 * Stores distinct strings in a hash table of chained buckets whose number stays fixed once the
 * table is set up. A loader turns its line count into a size with HashTableSizeFor, passes that to
 * InitHashTable and then inserts. Lookups hash the key to one bucket and compare exactly, so case
 * and inner blanks matter. The table never regrows, so a low estimate only lengthens the chains.
 */
#include "claims/address/abbreviation_set.h"

#include <algorithm>
#include <array>
#include <functional>

namespace corvix {
namespace {

// Ascending primes, each the first prime above 6/5 of the one before, so a
// set sized for its line count stays about 5/6 full.
constexpr std::array<unsigned, 70> kHashTableSizes = {
    11,      17,      23,      29,      37,      47,      59,      71,      89,      107,
    131,     163,     197,     239,     293,     353,     431,     521,     631,     761,
    919,     1103,    1327,    1597,    1931,    2333,    2801,    3371,    4049,    4861,
    5839,    7013,    8419,    10103,   12143,   14591,   17519,   21023,   25229,   30293,
    36353,   43627,   52361,   62851,   75431,   90523,   108631,  130363,  156437,  187751,
    225307,  270371,  324449,  389357,  467237,  560689,  672827,  807403,  968897,  1162687,
    1395263, 1674319, 2009191, 2411033, 2893249, 3471899, 4166287, 4999559, 5999471, 7199369,
};

} // namespace

unsigned CAbbreviationSet::HashTableSizeFor(unsigned lines) {
    // Unsigned arithmetic as the loader always did; a huge count wraps rather
    // than overflowing into undefined behaviour.
    const unsigned wanted = lines * 6u / 5u;
    if (wanted < kHashTableSizes.front()) return kHashTableSizes.front();
    if (wanted > kHashTableSizes.back()) return kHashTableSizes.back();
    // First prime not below the wanted size: 20 lines want 24 buckets and get 29.
    return *std::lower_bound(kHashTableSizes.begin(), kHashTableSizes.end(), wanted);
}

void CAbbreviationSet::InitHashTable(unsigned buckets) {
    buckets_.clear();
    // At least one bucket, since BucketOf takes the hash modulo the bucket count.
    buckets_.resize(std::max(buckets, 1u));
    count_ = 0;
}

size_t CAbbreviationSet::BucketOf(std::string_view key) const {
    return std::hash<std::string_view>{}(key) % buckets_.size();
}

void CAbbreviationSet::Insert(std::string_view key) {
    // Inserting without a prior InitHashTable works, on the smallest table of 11 buckets.
    if (buckets_.empty()) InitHashTable(kHashTableSizes.front());
    auto& bucket = buckets_[BucketOf(key)];
    if (std::find(bucket.begin(), bucket.end(), key) != bucket.end()) return;
    bucket.emplace_back(key);
    ++count_;
}

bool CAbbreviationSet::Contains(std::string_view key) const {
    if (buckets_.empty()) return false;
    const auto& bucket = buckets_[BucketOf(key)];
    return std::find(bucket.begin(), bucket.end(), key) != bucket.end();
}

void CAbbreviationSet::RemoveAll() {
    buckets_.clear();
    count_ = 0;
}

std::vector<std::string> CAbbreviationSet::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(count_);
    for (const auto& bucket : buckets_)
        keys.insert(keys.end(), bucket.begin(), bucket.end());
    // Bucket order depends on the hash and the table size; sorting makes the result independent of
    // both.
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace corvix
