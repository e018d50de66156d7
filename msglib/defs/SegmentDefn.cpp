#include "msglib/SegmentDefn.h"

#include "LoadSupport.h"
#include "msglib/CompositeDefn.h"

namespace msglib {

void MarkPathRequired(std::vector<FieldDefn>& fields, const std::string& path);

SegmentDefn::SegmentDefn() = default;
SegmentDefn::~SegmentDefn() = default;

void SegmentDefn::Load(MessageSetDefn* ownerSet, InputStream& in, int32_t version,
                       PendingUpdates& pending) {
    ownerSet_ = ownerSet;
    in.ReadCharString(name_);
    in.ReadTextInto(tag_);
    in.ReadTextInto(ownSeparator_);
    uint32_t u = 0;
    in.ReadUInt32(u);
    separatorKind_ = int32_t(u);
    in.ReadBool(fixedWidth_);
    in.ReadUInt32(u);
    id_ = int32_t(u);
    if (version <= 516 && tag_.Empty()) WidenInto(name_.Text(), tag_, name_.Length());

    int32_t count = load::ReadRecordCount(in, 24);
    fields_ = std::vector<FieldDefn>(size_t(count));
    for (auto& f : fields_)
        f.Load(ownerSet, in, version, pending);
    int32_t matchCount = load::ReadMatchCount(in, version);
    matches_ = std::vector<MatchDefn>(size_t(matchCount));
    for (auto& m : matches_)
        m.Load(in, version);
    if (version >= 848) {
        bool hasRules = false;
        in.ReadBool(hasRules);
        if (hasRules) {
            auto rules = std::make_unique<SyntaxRuleSet>();
            if (rules->Load(ownerSet, in, version)) syntaxRules_ = std::move(rules);
        }
    }
    if (version >= 852) equations_.Load(in, version, count);
    if (version >= 855) load::ReadUserData(in, userData_);
    if (version >= 857) {
        in.ReadUInt32(flags_);
    } else if (version >= 848) {
        for (const auto& f : fields_)
            if (f.GetKind() == FieldDefn::kSimple && f.DataType() == 11) flags_ |= 1;
    }
}

void SegmentDefn::MarkFieldRequired(const std::string& path) {
    MarkPathRequired(fields_, path);
}

const SyntaxRuleLevel* SegmentDefn::CompositeAt(int32_t index) const {
    if (index < 0 || index >= GetFieldCount()) return nullptr;
    const FieldDefn& f = fields_[size_t(index)];
    return f.IsComposite() ? f.Composite() : nullptr;
}

} // namespace msglib
