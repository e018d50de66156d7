// The segments of a message set under their tags, for recognising which
// segments may start at an input position. The longest registered tag that
// stands at the position wins.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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
    // The look-up by first character views the map's own keys.
    SegmentTagMap(const SegmentTagMap&) = delete;
    SegmentTagMap& operator=(const SegmentTagMap&) = delete;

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
    // A registered tag and its candidates, looked up by the tag's first
    // character: the tags of one first character, longest first, so the
    // first that stands at the position is the longest. The views and sets
    // are those of `tags_`, whose nodes never move.
    struct Tagged {
        std::u16string_view tag;
        const CandidateSet* candidates;
    };
    using TaggedList = std::vector<Tagged>;
    const TaggedList* ListOf(char16_t first) const;

    std::map<std::u16string, CandidateSet, std::less<>> tags_;
    std::set<int32_t> lengths_;
    // Built as tags are added (while the set loads), only read afterwards.
    std::array<TaggedList, 256> narrowFirst_;
    std::map<char16_t, TaggedList> wideFirst_;
};

} // namespace msglib
