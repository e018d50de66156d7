/*
 * Loads a message set in order of dependence: separators, type fields, tables, composites,
 * segments and finally messages. Segment fields refer to composites and message items to segments,
 * so each part must be complete before the next is read. The lookup maps hold pointers into the
 * vectors, which are sized before their elements load and must not grow afterwards. Field updates
 * gathered during loading are applied once the composites are linked. The finders return such
 * pointers, or null when nothing matches.
 */
#include "msglib/defs/MessageSetDefn.h"

#include "LoadSupport.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "platform/text/text.h"

#include <algorithm>

namespace msglib {

MessageSetDefn::MessageSetDefn() = default;
MessageSetDefn::~MessageSetDefn() = default;

void MessageSetDefn::Load(MessageWarehouseDefn* warehouse, InputStream& in, int32_t version,
                          std::vector<MessageDefn*>& pending) {
    // The sets the items inherit from composites are kept by the items; the
    // index of them by composite is needed only while the set loads.
    InheritedRules inherited(in.Budget());
    // Clears the pointer to the local rule index on every way out, exceptions included. It is
    // declared after the index and so destroyed before it.
    struct Loading {
        MessageSetDefn* set;
        ~Loading() { set->inheritedRules_ = nullptr; }
    } loading{this};
    inheritedRules_ = &inherited;
    warehouse_ = warehouse;
    in.ReadCharString(name_);
    in.ReadBool(fixedWidth_);
    in.ReadBool(flag2_);
    in.ReadBool(trimSegments_);
    if (gate::HasInitializeSeparatorsFromParent(version))
        in.ReadBool(initializeSeparatorsFromParent_);
    if (gate::HasSeparatorOption(version)) in.ReadBool(separatorOption_);
    if (gate::HasFlag6(version)) in.ReadBool(flag6_);
    uint32_t id = 0;
    in.ReadUInt32(id);
    id_ = int32_t(id);

    int32_t separatorCount = in.ReadInt32Value();
    if (separatorCount < 0 || separatorCount > kSeparatorKindCount) load::Fail();
    for (int32_t i = 0; i < separatorCount; ++i)
        separators_[size_t(i)].Load(in, version);
    // Done after the separators are read, so the space applies only when the stream gave no
    // filler.
    if (separators_[v3SepFiller].Value().Empty()) separators_[v3SepFiller].SetValue(u" ");
    if (gate::RewritesOldSeparatorFlags(version)) {
        SeparatorDefn& segment = separators_[v3SepSegment];
        // Keeps the low four bits and replaces the high ones: 0x23 becomes 0x43 here, and 0x13 for
        // the field separator below.
        segment.SetFlags((segment.Flags() & 0x0F) | 0x40);
        SeparatorDefn& field1 = separators_[v3SepField1];
        field1.SetFlags((field1.Flags() & 0x0F) | 0x10);
    }

    int32_t typeFieldCount = load::ReadRecordsOf<CharString>(in, 2);
    messageTypeFields_.clear();
    messageTypeFields_.reserve(size_t(typeFieldCount));
    for (int32_t i = 0; i < typeFieldCount; ++i) {
        std::string path;
        in.ReadString(path);
        std::replace(path.begin(), path.end(), '.', '/');
        messageTypeFields_.emplace_back(path);
    }
    if (gate::HasHeaderItemCount(version)) headerItemCount_ = in.ReadInt32Value();

    int32_t tableCount = load::ReadRecordsOf<ValidationTableDefn>(in, 6);
    tables_ = std::vector<ValidationTableDefn>(size_t(tableCount));
    for (auto& t : tables_) {
        t.Load(in, version);
        in.Charge(1, load::NodeCost<std::pair<const std::string, const ValidationTableDefn*>>());
        // When two tables share a name, the first one loaded is found.
        tablesByName_.try_emplace(t.Name(), &t);
    }

    PendingUpdates pending_updates;
    std::map<int32_t, const CompositeDefn*> compositeIds;
    int32_t compositeCount = load::ReadRecordsOf<CompositeDefn>(in, 17);
    composites_ = std::vector<CompositeDefn>(size_t(compositeCount));
    for (auto& c : composites_) {
        c.Load(this, in, version, pending_updates);
        compositeIds.try_emplace(c.Id(), &c);
    }
    // Linking is a separate pass because a composite may refer to one that comes later in the
    // stream. An unknown id fails the load.
    for (auto& c : composites_)
        for (auto& f : c.fields_)
            if (f.IsComposite()) {
                auto it = compositeIds.find(f.CompositeId());
                if (it == compositeIds.end()) load::Fail();
                f.SetComposite(it->second);
            }
    CheckCompositeNesting();
    for (auto& c : composites_) {
        if (c.syntaxRules_ && !c.syntaxRules_->IndexesFit(c)) load::Fail();
        c.NoteTypeSelectors();
    }
    if (!pending_updates.empty())
        for (auto& c : composites_)
            for (int32_t i = 0; i < c.GetFieldCount(); ++i)
                c.fields_[size_t(i)].ApplyPendingUpdates(pending_updates, i);

    int32_t segmentCount = load::ReadRecordsOf<SegmentDefn>(in, 23);
    segments_ = std::vector<SegmentDefn>(size_t(segmentCount));
    // All composites are linked by now, so the fields of each segment can be linked as soon as it
    // is read. For a repeated id the first segment is kept in the id map.
    for (auto& s : segments_) {
        s.Load(this, in, version, pending_updates);
        segmentsById_.try_emplace(s.Id(), &s);
        tagMap_.Add(s.Tag().View(), &s);
        for (int32_t i = 0; i < s.GetFieldCount(); ++i)
            LinkAndApply(s.Field(i), i, pending_updates, compositeIds);
        if (s.SyntaxRules() && !s.SyntaxRules()->IndexesFit(s)) load::Fail();
        s.NoteTypeSelectors();
    }

    int32_t messageCount = load::ReadRecordsOf<MessageDefn>(in, 10);
    messages_ = std::vector<MessageDefn>(size_t(messageCount));
    for (auto& m : messages_) {
        m.Load(this, in, version, pending);
        const auto& values = m.TypeValues();
        // Filed under the first type value only: a message with the values "X" and "Y" is found
        // under "X".
        messagesByTypeValue_.emplace(values.empty() ? std::u16string() : values.front(), &m);
    }
    if (gate::HasSetUserData(version)) load::ReadUserData(in, userData_);

    // Marks the fields that determine the message type as required. "SEG/9/1" is cut at the first
    // slash, and "9/1" is marked in the first segment named "SEG" in any letter case. A path
    // without a slash, or with nothing after the first one, is skipped.
    for (const auto& typeField : messageTypeFields_) {
        std::string path(typeField.View());
        size_t slash = path.find('/');
        if (slash == std::string::npos || slash + 1 >= path.size()) continue;
        std::string_view segmentName = std::string_view(path).substr(0, slash);
        for (auto& s : segments_) {
            if (platform::text::EqualsNoCase(s.Name().View(), segmentName)) {
                s.MarkFieldRequired(path.substr(slash + 1));
                break;
            }
        }
    }
}

// Connects a segment field to its composite before the pending updates are applied; index is the
// field's position in the segment.
void MessageSetDefn::LinkAndApply(FieldDefn& field, int32_t index, PendingUpdates& pending,
                                  const std::map<int32_t, const CompositeDefn*>& ids) {
    if (field.IsComposite()) {
        auto it = ids.find(field.CompositeId());
        if (it == ids.end()) load::Fail();
        field.SetComposite(it->second);
    }
    field.ApplyPendingUpdates(pending, index);
}

void MessageSetDefn::CheckCompositeNesting() const {
    // Depth-first over composite -> composite of its composite fields, without
    // recursion; a composite met again while still on the path is a cycle.
    // Every walk over fields (rule inheritance, overrides, required marks,
    // the instances) descends through the composites, so a chain deeper than
    // the nesting limit is refused here once, and no walk meets one.
    constexpr int32_t kOnPath = -1;
    std::map<const CompositeDefn*, int32_t> height; // levels from a composite down
    for (const auto& root : composites_) {
        // Already measured as part of an earlier root's walk.
        if (height.count(&root)) continue;
        std::vector<std::pair<const CompositeDefn*, int32_t>> stack{{&root, 0}};
        height[&root] = kOnPath;
        while (!stack.empty()) {
            // These are references into the stack's last entry. Adding an entry may move the
            // storage, so neither is used after the emplace_back below.
            auto& [c, next] = stack.back();
            if (next >= c->GetFieldCount()) {
                // All fields have been visited, so each child has its final height. If A contains
                // B and B contains C, then C gets 1, B gets 2 and A gets 3.
                int32_t below = 0;
                for (int32_t i = 0; i < c->GetFieldCount(); ++i) {
                    const FieldDefn& f = c->Field(i);
                    if (f.IsComposite() && f.Composite())
                        below = std::max(below, height[f.Composite()]);
                }
                // Needed besides the check on the stack size, because a composite measured earlier
                // is not walked again and its levels never reach the stack.
                if (below + 1 > kMaxRecordNesting) load::Fail();
                height[c] = below + 1;
                stack.pop_back();
                continue;
            }
            const FieldDefn& f = c->Field(next++);
            if (!f.IsComposite() || !f.Composite()) continue;
            auto [it, added] = height.try_emplace(f.Composite(), kOnPath);
            if (!added) {
                if (it->second == kOnPath) load::Fail();
                continue;
            }
            if (int32_t(stack.size()) >= kMaxRecordNesting) load::Fail();
            stack.emplace_back(f.Composite(), 0);
        }
    }
}

// Searches in load order, so the first composite with the id is returned, as in the map used for
// linking.
const CompositeDefn* MessageSetDefn::FindCompositeById(int32_t id) const {
    for (const auto& c : composites_)
        if (c.Id() == id) return &c;
    return nullptr;
}

const CompositeDefn* MessageSetDefn::FindCompositeByName(std::u16string_view name) const {
    // Composite names are stored narrow, so the wanted name is converted once before the exact
    // comparison.
    const std::string narrow = platform::text::Narrow(name);
    for (const auto& c : composites_)
        if (c.Name().View() == narrow) return &c;
    return nullptr;
}

const ValidationTableDefn* MessageSetDefn::FindTable(const std::string& name) const {
    auto it = tablesByName_.find(name);
    return it == tablesByName_.end() ? nullptr : it->second;
}

const SegmentDefn* MessageSetDefn::FindSegmentById(int32_t id) const {
    auto it = segmentsById_.find(id);
    return it == segmentsById_.end() ? nullptr : it->second;
}

} // namespace msglib
