// One segment type of a message set: its name and tag, separators, fields,
// match entries, syntax rules, field equations and user data.
#pragma once

#include "msglib/defs/FieldListDefn.h"
#include "msglib/defs/MatchDefn.h"
#include "msglib/text/CharString.h"

#include <cstdint>
#include <vector>

namespace msglib {

class MVSegment;

class SegmentDefn : public FieldListDefn {
public:
    SegmentDefn();
    ~SegmentDefn() override;

    void Load(MessageSetDefn* ownerSet, InputStream& in, int32_t version, PendingUpdates& pending);

    const WCharString& Tag() const { return tag_; }
    int32_t MatchCount() const { return int32_t(matches_.size()); }
    const MatchDefn& Match(int32_t index) const { return matches_[size_t(index)]; }
    MessageSetDefn* OwnerSet() const { return ownerSet_; }
    bool HasEquations() const { return !equations_.Empty(); }

    // Records the view and gives each field its view of the same index
    // (none when `view` is null).
    void SetView(MVSegment* view);
    MVSegment* View() const { return view_; }

    // SyntaxRuleLevel
    const SyntaxRuleSet* OwnRules() const override { return nullptr; }

private:
    WCharString tag_;
    std::vector<MatchDefn> matches_;
    MessageSetDefn* ownerSet_ = nullptr;
    MVSegment* view_ = nullptr;
};

} // namespace msglib
