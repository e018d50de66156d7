// The segments of a message set under their tags, for recognising which
// segments may start at an input position. The longest registered tag that
// stands at the position wins.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace msglib {

class SegmentDefn;

class SegmentTagMap {
public:
    // Candidates in the order of the message set's segment table (the table
    // is one array, so address order is table order).
    using CandidateSet = std::set<const SegmentDefn*>;
    // Returns up to `count` characters at the input position without
    // consuming them; fewer when the input ends earlier.
    using Peek = std::function<std::u16string(int32_t count)>;

    SegmentTagMap();
    virtual ~SegmentTagMap();

    void Add(std::u16string_view tag, const SegmentDefn* definition);
    // The candidates of the longest registered tag that stands at the
    // position, or null.
    const CandidateSet* FindCandidates(const Peek& peek) const;
    // The same over the text that follows the position.
    const CandidateSet* FindCandidates(std::u16string_view rest) const;
    // The candidates registered under the empty tag, or null.
    const CandidateSet* FindUntagged() const;

    const std::set<int32_t>& TagLengths() const { return lengths_; }

private:
    std::map<std::u16string, CandidateSet, std::less<>> tags_;
    std::set<int32_t> lengths_;
};

} // namespace msglib
