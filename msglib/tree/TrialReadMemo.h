// What trial reads of segments found, kept so that the candidate definitions
// tried one after another are decided without reading the text again:
// - the tokens the last trial read took at the current position, which
//   answer for the next candidate that would read the same tokens (same tag,
//   separators and field lengths) under the same list;
// - for each definition tried, the fields its match entries name and the
//   field after which they can be decided (a definition's own facts, kept
//   for as long as the memo);
// - sorted copies of the candidate sets the reader looks definitions up in.
// A memo serves one parse, over definitions that outlive it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace msglib {

class SegmentDefn;
class SeparatorList;

class TrialReadMemo {
public:
    // Forgets the tokens read; called when the position moves on or a list
    // the memo may name goes.
    void Forget() {
        defn_ = nullptr;
        list_ = nullptr;
    }

    // The rest belongs to the trial read (SegmentImpl.cpp).

    // The most match entries a trial read decides on; a definition with
    // more is left to the full read.
    static constexpr int32_t kMaxMatches = 8;

    // What a definition's match entries need of a trial read.
    struct Plan {
        // False when only the full read can tell.
        bool decides = false;
        // The field of each entry (-1 for an entry without a path).
        std::array<int32_t, kMaxMatches> matched{};
        // The last field an entry names.
        int32_t decideAfter = -1;
    };
    // The plans made so far, by definition: an open-addressed table (a
    // power of two in size, at most half full) that a look-up reads in one
    // run of memory.
    struct PlanSlot {
        const SegmentDefn* defn = nullptr;
        Plan plan;
    };
    std::vector<PlanSlot> plans_;
    size_t planCount_ = 0;

    // For the segment reader: each candidate set of a tag map it asked about,
    // as a sorted array, so that telling whether a definition is in it reads
    // one run of memory instead of walking a tree.
    std::unordered_map<const void*, std::vector<const SegmentDefn*>> sortedSets_;
    // The set asked last and its array (the map's entries stay where they
    // are): the next segment mostly asks the same.
    const void* lastSet_ = nullptr;
    std::vector<const SegmentDefn*>* lastSorted_ = nullptr;

    // One field as the read met it.
    struct Field {
        std::u16string token;
        // The input ended before the field.
        bool endBefore = false;
        // A separator of an enclosing level followed the field.
        bool levelAfter = false;
        // The field stood where a value is padded to its length.
        bool padded = false;
        // The value the token gives a plain text field of alignment
        // `valueAlignment`, once a candidate asked for it.
        bool hasValue = false;
        int32_t valueAlignment = 0;
        std::u16string value;
    };

    // The definition whose read this is, and the list it read with; none
    // when nothing is kept.
    const SegmentDefn* defn_ = nullptr;
    const SeparatorList* list_ = nullptr;
    bool structureTrie_ = false;
    // The tag (and what stands before it) was found.
    bool headFound_ = false;
    // The last field the read set out to take.
    int32_t last_ = -1;
    // The read ended before `last_` (end of input, or an enclosing level's
    // separator).
    bool stopped_ = false;
    // The fields taken, in order; only the first `taken_` are in use.
    std::vector<Field> fields_;
    int32_t taken_ = 0;
};

} // namespace msglib
