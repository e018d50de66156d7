// An item of a message or group: a segment with its per-occurrence overrides,
// match entries, rules and equations, a group of items, or an embedded message
// set; and the flat element numbering of a message's or group's items.
#pragma once

#include "msglib/defs/ConditionExpression.h"
#include "msglib/defs/FieldDefn.h"
#include "msglib/defs/FieldInstancesControl.h"
#include "msglib/defs/MatchDefn.h"
#include "msglib/defs/SyntaxRules.h"
#include "msglib/defs/ValidationEquation.h"
#include "msglib/text/CharString.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace msglib {

class InputStream;
class MessageItemDefn;
class MessageSetDefn;
class MessageWarehouseDefn;
class SegmentDefn;
class SegmentGroupDefn;
class MVMessageItem;

// Flat element numbering of a message or group: item i stands for widths[i]
// elements.
struct ItemWidthTable {
    int32_t pairCount = 0;
    int32_t elementCount = 0;
    std::vector<int32_t> widths;

    // Reads pairCount pairs (item index, width) and elementCount over
    // `itemCount` items of width 1. An index outside the items, or an element
    // count that is not the sum of the widths, is InvalidFile.
    void Load(InputStream& in, int32_t itemCount);
};

using ItemIdMap = std::map<int32_t, MessageItemDefn*>;

class MessageItemDefn {
public:
    enum Kind : int32_t { kSegment = 0, kGroup = 1, kMessageSet = 2 };

    MessageItemDefn();
    virtual ~MessageItemDefn();
    MessageItemDefn(const MessageItemDefn&) = delete;
    MessageItemDefn& operator=(const MessageItemDefn&) = delete;

    // `parent` is the enclosing group item (null at message level); `depth`
    // counts the enclosing groups.
    void Load(MessageSetDefn* set, MessageItemDefn* parent, InputStream& in, int32_t version,
              ItemIdMap& ids, int depth);
    // Binds an embedded message set not yet bound, through groups.
    void ResolveMessageSet(const MessageWarehouseDefn& warehouse);
    const ValidationEquation* GetFieldEquation(int32_t index) const { return equations_.At(index); }
    const ElementMetaData& GetMetaData() const;
    // Records the view; a group item gives its group the view's group view
    // (none when `view` is null).
    void AttachView(MVMessageItem* view);
    MVMessageItem* View() const { return view_; }

    int32_t MessageSetId() const { return messageSetId_; }
    bool IsRequired() const { return required_; }
    bool IsHidden() const { return hidden_; }
    int32_t MinRepeats() const { return minRepeats_; }
    int32_t MaxRepeats() const { return maxRepeats_; }
    const CharString& Name() const { return name_; }
    int32_t GetKind() const { return kind_; }
    const SegmentDefn* Segment() const { return segment_; }
    const SegmentGroupDefn* Group() const { return group_.get(); }
    const MessageSetDefn* EmbeddedSet() const { return embeddedSet_; }
    const MessageSetDefn* OwnerSet() const { return messageSet_; }
    const MessageItemDefn* Parent() const { return parent_; }
    const SegmentFieldInstancesControl* FieldInstances() const { return fieldInstances_.get(); }
    int32_t MatchCount() const { return int32_t(matches_.size()); }
    const MatchDefn& Match(int32_t index) const { return matches_[size_t(index)]; }
    const SyntaxRuleSet* SyntaxRules() const { return syntaxRules_.get(); }
    bool HasEquations() const { return !equations_.Empty(); }
    const UserDataMap& UserData() const { return userData_; }
    const ConditionExpression* Condition() const { return condition_.get(); }
    int32_t ItemId() const { return itemId_; }

private:
    void ReadOverrideLevel(InputStream& in, int32_t version, std::vector<int32_t>& path,
                           const FieldDefn* fields, int32_t fieldCount, bool blockRequired,
                           int depth);

    int32_t messageSetId_ = 0;
    bool required_ = false;
    bool hidden_ = false;
    int32_t minRepeats_ = 0;
    int32_t maxRepeats_ = 0;
    CharString name_;
    int32_t kind_ = 0;
    const SegmentDefn* segment_ = nullptr;
    std::unique_ptr<SegmentGroupDefn> group_;
    const MessageSetDefn* embeddedSet_ = nullptr;
    MessageSetDefn* messageSet_ = nullptr;
    const MessageItemDefn* parent_ = nullptr;
    std::unique_ptr<SegmentFieldInstancesControl> fieldInstances_;
    std::vector<MatchDefn> matches_;
    std::unique_ptr<SyntaxRuleSet> syntaxRules_;
    EquationTable equations_;
    UserDataMap userData_;
    std::unique_ptr<ConditionExpression> condition_;
    int32_t itemId_ = 0;
    mutable std::unique_ptr<ElementMetaData> metaData_;
    MVMessageItem* view_ = nullptr;
    // What the item's metadata shows: its segment, group or message set as
    // the item's view sees it.
    MVMessageElement* metaView_ = nullptr;
};

} // namespace msglib
