/*
 * Maps segment tags to the definitions that carry them and finds the longest tag standing at a
 * position. Add fills the map, the set of tag lengths and the lists by first character together;
 * one lookup tries the lengths through a peek callback, the other walks the list for the first
 * character.
 */
#include "msglib/defs/SegmentTagMap.h"

#include <algorithm>

namespace msglib {

SegmentTagMap::SegmentTagMap() = default;
SegmentTagMap::~SegmentTagMap() = default;

void SegmentTagMap::Add(std::u16string_view tag, const SegmentDefn* definition) {
    auto it = tags_.find(tag);
    const bool added = it == tags_.end();
    if (added) it = tags_.emplace(std::u16string(tag), CandidateSet()).first;
    it->second.insert(definition);
    // An empty tag has no first character to list it under; FindUntagged gets it from the map.
    if (tag.empty()) return;
    lengths_.insert(int32_t(tag.size()));
    // A known tag is already listed, and its entry points to the candidate set that has just
    // grown.
    if (!added) return;
    const char16_t first = tag.front();
    TaggedList& list = first < narrowFirst_.size() ? narrowFirst_[first] : wideFirst_[first];
    // The view is of the key in the map, as the caller's text may not outlive the call.
    const Tagged entry{std::u16string_view(it->first), &it->second};
    // Longest first; tags of one length in any order, since two distinct
    // tags of one length never both stand at a position.
    list.insert(std::upper_bound(
                    list.begin(), list.end(), entry,
                    [](const Tagged& a, const Tagged& b) { return a.tag.size() > b.tag.size(); }),
                entry);
}

const SegmentTagMap::TaggedList* SegmentTagMap::ListOf(char16_t first) const {
    if (first < narrowFirst_.size()) return &narrowFirst_[first];
    auto it = wideFirst_.find(first);
    return it == wideFirst_.end() ? nullptr : &it->second;
}

const SegmentTagMap::CandidateSet* SegmentTagMap::FindCandidates(const Peek& peek) const {
    for (auto length = lengths_.rbegin(); length != lengths_.rend(); ++length) {
        std::u16string text = peek(*length);
        // Near the end of the input a long tag may not fit, but a shorter one still can.
        if (int32_t(text.size()) < *length) continue;
        auto it = tags_.find(text);
        if (it != tags_.end()) return &it->second;
    }
    return nullptr;
}

const SegmentTagMap::CandidateSet* SegmentTagMap::FindCandidates(std::u16string_view rest) const {
    if (rest.empty()) return nullptr;
    const TaggedList* list = ListOf(rest.front());
    if (!list) return nullptr;
    // With tags AB and ABC, the text ABCD stops at ABC.
    for (const Tagged& t : *list)
        if (rest.starts_with(t.tag)) return t.candidates;
    return nullptr;
}

const SegmentTagMap::CandidateSet* SegmentTagMap::FindUntagged() const {
    auto it = tags_.find(std::u16string_view());
    return it == tags_.end() ? nullptr : &it->second;
}

} // namespace msglib
