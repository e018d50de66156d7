/*
 * Loads message definitions as trees of segment, group and embedded-set items, along with the
 * lookahead automata that run over them. Fields are read in stream order and many depend on the
 * version, so a read that is moved or dropped shifts all that follow. While the items load they
 * fill a map from item id to item, and the automata, read afterwards, use it to turn stored ids
 * into pointers. Those pointers lead into the item vectors, which are sized once before loading.
 * Metadata and lookahead expectations are made on first request and then kept.
 */
#include "msglib/defs/MessageDefn.h"

#include "LoadSupport.h"
#include "msglib/defs/DefinitionViews.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/defs/SegmentGroupDefn.h"

#include <atomic>
#include <list>
#include <mutex>

namespace msglib {

// The stream lists only index and width pairs; an item that no pair names keeps width 1. For three
// items and the single pair (1, 4) the widths are 1, 4, 1 and the element count must be 6. If an
// index is repeated, the last pair counts.
void ItemWidthTable::Load(InputStream& in, int32_t itemCount) {
    uint32_t pairs = 0;
    in.ReadUInt32(pairs);
    in.RequireItems(pairs, 8);
    pairCount = int32_t(pairs);
    in.Charge(uint64_t(itemCount), sizeof(int32_t));
    widths.assign(size_t(itemCount), 1);
    for (uint32_t i = 0; i < pairs; ++i) {
        int32_t index = in.ReadInt32Value();
        int32_t width = in.ReadInt32Value();
        if (index < 0 || index >= itemCount || width < 0) load::Fail();
        widths[size_t(index)] = width;
    }
    elementCount = in.ReadInt32Value();
    // Summed in 64 bits, so that many large widths cannot wrap round to a matching count.
    int64_t sum = 0;
    for (int32_t w : widths)
        sum += w;
    // Flat positions are looked up through the widths; a table whose widths do
    // not add up to its element count would send them outside the items.
    if (sum != elementCount) load::Fail();
}

// ---- items ------------------------------------------------------------------------------

MessageItemDefn::MessageItemDefn() = default;
MessageItemDefn::~MessageItemDefn() = default;

// Reads one item and, for a group, everything below it. The set's segments must already be loaded,
// because a segment item finds its segment by id and fails without it. The parent is the enclosing
// group item, or null at message level, and depth is the number of groups around the item.
void MessageItemDefn::Load(MessageSetDefn* set, MessageItemDefn* parent, InputStream& in,
                           int32_t version, ItemIdMap& ids, int depth) {
    messageSet_ = set;
    parent_ = parent;
    // The item's entry among the message's item ids, and the group or
    // override table each kind adds.
    in.Charge(1, load::NodeCost<ItemIdMap::value_type>() +
                     std::max(load::HeapCost<SegmentGroupDefn>(),
                              load::HeapCost<SegmentFieldInstancesControl>()));
    in.ReadBool(required_);
    minRepeats_ = in.ReadInt32Value();
    maxRepeats_ = in.ReadInt32Value();
    // A required item occurs at least once, even when the stored minimum is zero.
    if (required_ && minRepeats_ == 0) minRepeats_ = 1;
    if (gate::HasItemId(version)) {
        itemId_ = in.ReadInt32Value();
        // When an id occurs twice the first item keeps it, and automaton nodes with that id
        // resolve to the first item.
        ids.try_emplace(itemId_, this);
    }
    in.ReadCharString(name_);
    if (gate::HasHiddenFlag(version)) in.ReadBool(hidden_);
    kind_ = in.ReadInt32Value();

    switch (kind_) {
    case kSegment: {
        segment_ = set->FindSegmentById(in.ReadInt32Value());
        if (!segment_) load::Fail();
        // Has to exist before the override levels are read, since they add their instances to it.
        fieldInstances_ = SegmentFieldInstancesControl::Create(*segment_);
        if (gate::HasFieldOverrideBlock(version)) {
            std::vector<int32_t> path;
            ReadOverrideLevel(in, version, path, segment_->Fields(), segment_->GetFieldCount(),
                              false, 0);
        }
        if (gate::HasItemMatchEntries(version)) {
            int32_t count = load::ReadMatchCount(in, version);
            matches_ = std::vector<MatchDefn>(size_t(count));
            for (auto& m : matches_)
                m.Load(in, version);
        }
        if (gate::HasItemSyntaxRules(version)) {
            bool hasRules = false;
            in.ReadBool(hasRules);
            if (hasRules) {
                in.Charge(1, load::HeapCost<SyntaxRuleSet>());
                auto rules = std::make_unique<SyntaxRuleSet>();
                if (rules->Load(set, in, version)) {
                    // Rules name fields by index, so they are checked against this segment before
                    // being joined with its own rules.
                    if (!rules->IndexesFit(*segment_)) load::Fail();
                    // The composites' rules are shared by the items of the
                    // set; within one item's own set when no set loads.
                    rules->InheritFrom(segment_->SyntaxRules(), *segment_,
                                       set->LoadingInheritedRules());
                    syntaxRules_ = std::move(rules);
                }
            }
        }
        if (gate::HasItemEquations(version)) {
            equations_.Load(in, version, segment_->GetFieldCount());
            // The flag goes on the segment's own field, not on a copy for this item, so other
            // items that use the same segment see it too.
            for (int32_t i = 0; i < equations_.Size(); ++i)
                if (equations_.At(i)) segment_->Field(i).SetFlagBits(FieldDefn::kItemEquation);
        }
        break;
    }
    case kGroup:
        // Groups at depth 0 to kMaxRecordNesting - 1 are accepted. The innermost items then have
        // depth kMaxRecordNesting, which is why an automaton path may hold one index more than the
        // limit.
        if (depth >= kMaxRecordNesting) load::Fail();
        group_ = std::make_unique<SegmentGroupDefn>();
        group_->Load(set, this, in, version, ids, depth + 1);
        break;
    case kMessageSet:
        messageSetId_ = in.ReadInt32Value();
        // The set may not be loaded yet. The pointer then stays null and the kept id lets
        // ResolveMessageSet look again later.
        if (const MessageWarehouseDefn* w = set->Warehouse())
            embeddedSet_ = w->FindLoadedSet(messageSetId_);
        break;
    default:
        load::Fail();
    }

    if (gate::HasItemUserData(version)) load::ReadUserData(in, userData_);
    if (gate::HasSituationalRule(version)) {
        bool hasCondition = false;
        in.ReadBool(hasCondition);
        if (hasCondition) {
            condition_ = std::make_unique<ConditionExpression>();
            condition_->Load(in, version);
        }
    }
}

// Reads the overrides of one field list and calls itself for composite fields, until a negative
// index ends the level. The path holds the indexes from the segment down: if field 4 is a
// composite, the indexes 4, 1, -1, -1 give an override at {4, 1}, then end the inner and the outer
// level. The path is shared by all levels and is back to its old state on return.
void MessageItemDefn::ReadOverrideLevel(InputStream& in, int32_t version,
                                        std::vector<int32_t>& path, const FieldDefn* fields,
                                        int32_t fieldCount, bool blockRequired, int depth) {
    if (depth > kMaxRecordNesting) load::Fail();
    const bool wideTexts = gate::HasWideOverrideTexts(version);
    if (gate::HasOverrideRequiredFlags(version)) {
        int8_t flags = 0;
        in.ReadInt8(flags);
        bool required = blockRequired;
        bool hidden = false;
        // Without its bit the required value is the one handed down by the caller. The instance
        // belongs to the level as a whole, so its path is empty for the segment itself.
        if (flags & 0x08) in.ReadBool(required);
        if (flags & 0x10) in.ReadBool(hidden);
        in.Charge(1, load::OverrideCost());
        if (flags != 0)
            fieldInstances_->AddInstance(path, flags, WCharString(), WCharString(), CharString(),
                                         required, hidden);
    }
    for (;;) {
        int32_t index = in.ReadInt32Value();
        if (index < 0) break;
        if (index >= fieldCount) load::Fail();
        in.Charge(1, load::OverrideCost());
        path.push_back(index);
        bool targetIsComposite = false;
        // The branch below is chosen by the field definition, not by this value. The value serves
        // as the default for the required flag, of the nested level for a composite and of the
        // field otherwise.
        in.ReadBool(targetIsComposite);
        const FieldDefn& field = fields[index];
        if (field.IsComposite()) {
            const CompositeDefn* composite = field.Composite();
            if (!composite) load::Fail();
            ReadOverrideLevel(in, version, path, composite->Fields(), composite->GetFieldCount(),
                              targetIsComposite, depth + 1);
        } else {
            int8_t flags = 0;
            in.ReadInt8(flags);
            WCharString defaultValue;
            WCharString picture;
            CharString table;
            bool required = targetIsComposite;
            bool hidden = false;
            if (flags & 0x01) load::ReadTextByVersion(in, wideTexts, defaultValue);
            if (flags & 0x02) {
                load::ReadTextByVersion(in, wideTexts, picture);
                load::ChargePicture(in, picture);
            }
            if (flags & 0x04) in.ReadCharString(table);
            if (gate::HasOverrideRequiredFlags(version) && (flags & 0x08)) in.ReadBool(required);
            if (gate::HasOverrideHiddenFlag(version) && (flags & 0x10)) in.ReadBool(hidden);
            fieldInstances_->AddInstance(path, flags, defaultValue, picture, table, required,
                                         hidden);
        }
        // Takes this field off again, so that the next one at the level starts from the parent's
        // path.
        path.pop_back();
    }
}

// Walks down through the groups and fills in embedded sets that are still unknown. Pointers
// already found are left alone, so it can be called again after more sets have loaded.
void MessageItemDefn::ResolveMessageSet(const MessageWarehouseDefn& warehouse) {
    if (kind_ == kMessageSet) {
        if (!embeddedSet_) embeddedSet_ = warehouse.FindLoadedSet(messageSetId_);
    } else if (kind_ == kGroup && group_) {
        for (int32_t i = 0; i < group_->ItemCount(); ++i)
            group_->Item(i).ResolveMessageSet(warehouse);
    }
}

const ElementMetaData& MessageItemDefn::GetMetaData() const {
    if (!metaData_) {
        auto m = std::make_unique<ElementMetaData>();
        m->name = std::string(name_.View());
        m->required = required_;
        m->hidden = hidden_;
        m->minLength = 0;
        m->maxLength = 0;
        m->dataType = -1;
        m->minRepeat = 1;
        m->maxRepeat = 1;
        if (kind_ == kSegment) {
            m->metaType = 2;
            m->childCount = segment_ ? segment_->GetFieldCount() : 0;
        } else if (kind_ == kGroup) {
            m->metaType = 3;
            m->childCount = group_ ? group_->ItemCount() : 0;
            m->choiceGroup = group_ && group_->IsChoice();
        } else {
            m->metaType = 5;
            m->minRepeat = minRepeats_;
            m->maxRepeat = maxRepeats_;
        }
        metaData_ = std::move(m);
    }
    // Set on each call, because the cached object may have been built before metaView_ last
    // changed.
    metaData_->view = metaView_;
    return *metaData_;
}

// ---- groups --------------------------------------------------------------------------------

SegmentGroupDefn::SegmentGroupDefn() = default;
SegmentGroupDefn::~SegmentGroupDefn() = default;

void SegmentGroupDefn::Load(MessageSetDefn* set, MessageItemDefn* groupItem, InputStream& in,
                            int32_t version, ItemIdMap& ids, int depth) {
    in.ReadCharString(name_);
    in.ReadBool(choice_);
    if (version >= 849) {
        in.ReadBool(unordered_);
        if (unordered_) in.ReadBool(unorderedOption_);
    }
    int32_t count = load::ReadRecordsOf<MessageItemDefn>(in, 15);
    // Sized in full before loading: the id map and the parent pointers hold addresses of these
    // items, which growing the vector would break.
    items_ = std::vector<MessageItemDefn>(size_t(count));
    for (auto& item : items_)
        item.Load(set, groupItem, in, version, ids, depth);
    if (version >= 850) {
        bool hasWidths = false;
        in.ReadBool(hasWidths);
        if (hasWidths) {
            widthTable_ = std::make_unique<ItemWidthTable>();
            widthTable_->Load(in, count);
        }
    }
}

// Maps a flat position to an item, where an item wider than 1 stands for the items directly inside
// its group. With widths 1, 3, 1, position 0 is item 0, position 2 is the nested item at index 1
// of item 1, and position 4 is item 2. Without a width table the position is simply the item
// index.
const MessageItemDefn* SegmentGroupDefn::GetFlatItem(int32_t k) const {
    if (!widthTable_) {
        if (k < 0 || k >= ItemCount()) throw BadParameter();
        return &items_[size_t(k)];
    }
    if (k < 0 || k >= widthTable_->elementCount) throw BadParameter();
    int64_t total = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        int32_t width = widthTable_->widths[i];
        // The position is at least the total here, so an item of width 0 is passed over.
        if (k < total + width) {
            int64_t offset = k - total;
            if (width <= 1) return &items_[i];
            const SegmentGroupDefn* nested = items_[i].Group();
            // A stored width may be larger than the number of items the group really has.
            if (!nested || offset >= nested->ItemCount()) throw BadParameter();
            return &nested->items_[size_t(offset)];
        }
        total += width;
    }
    throw BadParameter();
}

// ---- messages ------------------------------------------------------------------------------

// One slot per lookahead node, made on first use. A slot, once set, is never
// changed, so readers take it without the lock.
class MessageDefn::ExpectationCache {
public:
    // Tries without the lock first; the acquire loads pair with the release stores below, so a
    // reader that sees a pointer also sees the finished object behind it. The node must be below
    // the node count, and the count must be the same on each call, as it fixes the array size the
    // first time. The fill callback runs with the lock held and must not ask this cache for
    // another node, since the mutex is not recursive.
    const LookaheadExpectation& At(const MessageDefn& message, int32_t node, size_t nodeCount,
                                   ExpectationFill fill) {
        if (auto* slots = slots_.load(std::memory_order_acquire))
            if (const auto* known = slots[size_t(node)].load(std::memory_order_acquire))
                return *known;
        std::lock_guard<std::mutex> hold(lock_);
        if (!store_) {
            store_ = std::make_unique<std::atomic<const LookaheadExpectation*>[]>(nodeCount);
            // Relaxed order is enough, as no other thread can reach the array before the release
            // store publishes it.
            for (size_t i = 0; i < nodeCount; ++i)
                store_[i].store(nullptr, std::memory_order_relaxed);
            slots_.store(store_.get(), std::memory_order_release);
        }
        auto& slot = store_[size_t(node)];
        // Another thread may have filled the slot while this one waited for the lock.
        if (const auto* known = slot.load(std::memory_order_relaxed)) return *known;
        auto made = std::make_unique<LookaheadExpectation>();
        fill(message, node, *made);
        // The object gets its owner before its address is published. Later growth of the vector
        // moves only the owning pointers, so published addresses stay valid.
        owned_.push_back(std::move(made));
        slot.store(owned_.back().get(), std::memory_order_release);
        return *owned_.back();
    }

private:
    std::mutex lock_;
    // Points to the array in store_ for readers without the lock, and is null until all slots are
    // initialised.
    std::atomic<std::atomic<const LookaheadExpectation*>*> slots_{nullptr};
    std::unique_ptr<std::atomic<const LookaheadExpectation*>[]> store_;
    std::vector<std::unique_ptr<LookaheadExpectation>> owned_;
};

MessageDefn::MessageDefn() : expectations_(std::make_unique<ExpectationCache>()) {}
MessageDefn::~MessageDefn() = default;

// The build call comes before the size is checked, because a message without stored automata has
// no nodes after Load. A node out of range gives null.
const LookaheadExpectation* MessageDefn::ExpectationAt(int32_t node, ExpectationFill fill) const {
    BuildIfPending();
    if (node < 0 || size_t(node) >= lookahead_.size()) return nullptr;
    return &expectations_->At(*this, node, lookahead_.size(), fill);
}

void MessageDefn::Load(MessageSetDefn* set, InputStream& in, int32_t version,
                       std::vector<MessageDefn*>& pending) {
    messageSet_ = set;
    in.ReadCharString(name_);
    WCharString nameWide;
    WidenInto(name_.Text(), nameWide, name_.Length());
    // Without a separate text, or with an empty one, the message name is the only type value.
    typeValues_.clear();
    if (!gate::HasTypeValueText(version)) {
        typeValues_.push_back(nameWide.ToWString());
    } else {
        WCharString text;
        in.ReadTextInto(text);
        int32_t fieldCount = int32_t(set->MessageTypeFields().size());
        if (text.Empty()) {
            typeValues_.push_back(nameWide.ToWString());
        } else if (fieldCount == 1) {
            typeValues_.push_back(text.ToWString());
        } else {
            // With several type fields one text carries all their values, divided at spaces or at
            // any of the set's separators that is a single character. With "^" among them, "X^Y"
            // can be divided just as "X Y" can.
            std::u16string delimiters = u" ";
            for (int32_t k = 0; k < kSeparatorKindCount; ++k) {
                const WCharString& v = set->Separator(k).Value();
                if (v.Length() == 1) delimiters.push_back(v.Text()[0]);
            }
            SplitAtAny(text.ToWString(), delimiters, typeValues_, fieldCount);
            in.Charge(typeValues_.size(), load::NodeCost<std::u16string>());
        }
    }

    // One map serves the whole item tree, nested groups included, and lives only until both
    // automata are read.
    ItemIdMap ids;
    int32_t count = load::ReadRecordsOf<MessageItemDefn>(in, 15);
    items_ = std::vector<MessageItemDefn>(size_t(count));
    for (auto& item : items_)
        item.Load(set, nullptr, in, version, ids, 0);
    int32_t matchCount = load::ReadMatchCount(in, version);
    matches_ = std::vector<MatchDefn>(size_t(matchCount));
    for (auto& m : matches_)
        m.Load(in, version);
    if (gate::HasItemWidthTableFlag(version)) {
        bool hasWidths = false;
        in.ReadBool(hasWidths);
        if (hasWidths) {
            itemWidths_ = std::make_unique<ItemWidthTable>();
            itemWidths_->Load(in, count);
        }
    }
    bool stored = false;
    if (gate::HasStoredAutomataFlag(version)) in.ReadBool(stored);
    if (stored) {
        ReadAutomaton(in, lookahead_, ids);
        ReadAutomaton(in, sequenceLookahead_, ids);
        // The parser starts at node 0 of both and takes node i of one as the
        // twin of node i of the other.
        if (lookahead_.empty() || lookahead_.size() != sequenceLookahead_.size()) load::Fail();
        lookaheadNodeCount_ = int32_t(lookahead_.size());
    } else {
        // The caller receives this address, so the message must stay where it is until the list is
        // worked off.
        pending.push_back(this);
    }
    if (gate::HasMessageUserData(version)) load::ReadUserData(in, userData_);
}

namespace {
// The item that `path` names among `items` (the message's), each index but
// the last naming a group item; null when it names none.
const MessageItemDefn* ItemAtPath(const std::vector<MessageItemDefn>& items,
                                  const std::vector<int32_t>& path) {
    if (path.empty() || path[0] < 0 || size_t(path[0]) >= items.size()) return nullptr;
    const MessageItemDefn* item = &items[size_t(path[0])];
    // For the path {2, 0} the loop runs once: item 2 must be a group, and its item 0 is the
    // result.
    for (size_t k = 1; k < path.size(); ++k) {
        const SegmentGroupDefn* group =
            item->GetKind() == MessageItemDefn::kGroup ? item->Group() : nullptr;
        if (!group || path[k] < 0 || path[k] >= group->ItemCount()) return nullptr;
        item = &group->Item(path[k]);
    }
    return item;
}
} // namespace

// Works in three steps: create all nodes, read their items and edges, then label the edges. An
// edge may lead to a node further on, so its target must exist beforehand, and its label depends
// on the target's item, which is known only after the second step.
void MessageDefn::ReadAutomaton(InputStream& in, LookaheadAutomaton& nodes, const ItemIdMap& ids) {
    // A node record takes at least six bytes: path length, item id, edge
    // count.
    int32_t count = load::ReadRecordCount(in, 6);
    in.Charge(uint64_t(count), load::HeapCost<LookaheadNode>() + sizeof(void*));
    nodes.clear();
    nodes.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        nodes.push_back(std::make_unique<LookaheadNode>());
        nodes.back()->index = i;
    }
    for (auto& node : nodes) {
        // A path has one index per level, and groups nest at most
        // kMaxRecordNesting deep.
        uint32_t pathLength = load::ReadCompactCount(in, 1);
        if (pathLength > uint32_t(kMaxRecordNesting) + 1) load::Fail();
        node->itemPath.reserve(pathLength);
        for (uint32_t k = 0; k < pathLength; ++k) {
            uint32_t v = 0;
            in.ReadCount(v);
            node->itemPath.push_back(int32_t(v));
        }
        int32_t itemId = in.ReadInt32Value();
        if (itemId != 0) {
            auto it = ids.find(itemId);
            if (it == ids.end()) load::Fail();
            node->item = it->second;
        }
        // The parser moves from node to node by segment: a node stands for a
        // segment item or an embedded message set, and its path leads to
        // exactly that item; a node without an item (start, end) names no
        // item that does not exist.
        if (node->item) {
            if (node->item->GetKind() == MessageItemDefn::kGroup) load::Fail();
            if (ItemAtPath(items_, node->itemPath) != node->item) load::Fail();
        } else if (!node->itemPath.empty() && !ItemAtPath(items_, node->itemPath)) {
            load::Fail();
        }
        uint32_t edgeCount = load::ReadCompactCount(in, 2);
        in.Charge(edgeCount, sizeof(LookaheadEntry));
        node->edges.resize(edgeCount);
        for (auto& edge : node->edges) {
            // The count takes one, three or seven bytes. A byte such as 0x05 is the count itself,
            // 0x7F means unbounded, and 0xFF announces a 16-bit value, which in turn announces a
            // 32-bit one when it is 0xFFFF. A count of 127 therefore needs a longer form. The
            // casts keep 0x9000 at 36864 instead of a negative number.
            uint8_t b = in.ReadByte();
            if (b == 0x7F) {
                edge.count = kUnboundedCount;
            } else if (b == 0xFF) {
                int16_t v = 0;
                in.ReadInt16(v);
                if (uint16_t(v) == 0xFFFF)
                    edge.count = in.ReadInt32Value();
                else
                    edge.count = int32_t(uint16_t(v));
            } else {
                edge.count = b;
            }
            // A repeat limit or a number of steps.
            if (edge.count < 0) load::Fail();
            uint32_t target = 0;
            in.ReadCount(target);
            if (target >= uint32_t(count)) load::Fail();
            edge.target = nodes[target].get();
        }
    }
    // Must still be consumed, since the labels follow it.
    in.ReadInt32Value(); // not used
    for (auto& node : nodes) {
        for (auto& edge : node->edges) {
            const MessageItemDefn* item = edge.target->item;
            if (!item) {
                edge.SetLabel("$");
            } else if (item->GetKind() == MessageItemDefn::kMessageSet) {
                std::string label;
                // Only edges to embedded sets have a label in the stream, in the order of nodes
                // and edges; reading one for another kind would shift the rest.
                in.ReadString(label);
                in.Charge(1, sizeof(std::string) + label.size());
                edge.SetLabel(ownLabels_.emplace_back(std::move(label)));
            } else {
                // Nodes with group items were refused above, and a segment item fails to load
                // without its segment, so there is one here.
                edge.SetLabel(item->Segment()->Name().View());
            }
        }
    }
}

// Name and child count are taken at the first call and Load does not reset them, so this should be
// asked only after loading. The view is refreshed each time.
const ElementMetaData& MessageDefn::GetMetaData() const {
    if (!metaData_) {
        auto m = std::make_unique<ElementMetaData>();
        m->metaType = 4;
        m->name = std::string(name_.View());
        m->childCount = ItemCount();
        m->minLength = 0;
        m->maxLength = 0;
        m->minRepeat = 1;
        m->maxRepeat = 1;
        m->dataType = -1;
        metaData_ = std::move(m);
    }
    metaData_->view = view_;
    return *metaData_;
}

} // namespace msglib
