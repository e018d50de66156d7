/*
 * Reads one segment definition: name, tag and layout, then fields and match values, then the rules
 * and extras, which take the count that LoadFields returned. The reads follow the stream, so their
 * order is fixed.
 */
#include "msglib/defs/SegmentDefn.h"

#include "LoadSupport.h"

namespace msglib {

SegmentDefn::SegmentDefn() = default;
SegmentDefn::~SegmentDefn() = default;

void SegmentDefn::Load(MessageSetDefn* ownerSet, InputStream& in, int32_t version,
                       PendingUpdates& pending) {
    ownerSet_ = ownerSet;
    in.ReadCharString(name_);
    in.ReadTextInto(tag_);
    LoadLayout(in);
    // Up to version 516, an empty tag is replaced by the name.
    if (version <= 516 && tag_.Empty()) WidenInto(name_.Text(), tag_, name_.Length());

    int32_t count = LoadFields(ownerSet, in, version, pending);
    int32_t matchCount = load::ReadMatchCount(in, version);
    matches_ = std::vector<MatchDefn>(size_t(matchCount));
    for (auto& m : matches_)
        m.Load(in, version);
    LoadRulesAndExtras(ownerSet, in, version, count);
}

} // namespace msglib
