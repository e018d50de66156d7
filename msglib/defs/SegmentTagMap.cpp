#include "msglib/defs/SegmentTagMap.h"

namespace msglib {

SegmentTagMap::SegmentTagMap() = default;
SegmentTagMap::~SegmentTagMap() = default;

void SegmentTagMap::Add(std::u16string_view tag, const SegmentDefn* definition) {
    auto it = tags_.find(tag);
    if (it == tags_.end()) it = tags_.emplace(std::u16string(tag), CandidateSet()).first;
    it->second.insert(definition);
    if (!tag.empty()) lengths_.insert(int32_t(tag.size()));
}

const SegmentTagMap::CandidateSet* SegmentTagMap::FindCandidates(const Peek& peek) const {
    for (auto length = lengths_.rbegin(); length != lengths_.rend(); ++length) {
        std::u16string text = peek(*length);
        if (int32_t(text.size()) < *length) continue;
        auto it = tags_.find(text);
        if (it != tags_.end()) return &it->second;
    }
    return nullptr;
}

const SegmentTagMap::CandidateSet* SegmentTagMap::FindCandidates(std::u16string_view rest) const {
    for (auto length = lengths_.rbegin(); length != lengths_.rend(); ++length) {
        if (rest.size() < size_t(*length)) continue;
        auto it = tags_.find(rest.substr(0, size_t(*length)));
        if (it != tags_.end()) return &it->second;
    }
    return nullptr;
}

const SegmentTagMap::CandidateSet* SegmentTagMap::FindUntagged() const {
    auto it = tags_.find(std::u16string_view());
    return it == tags_.end() ? nullptr : &it->second;
}

} // namespace msglib
