// A message of a message set: its name and type values, its items (segments,
// groups and embedded message sets), its match entries, its element numbering
// and the two lookahead automata the parser walks over its items.
#pragma once

#include "msglib/CharString.h"
#include "msglib/ConditionExpression.h"
#include "msglib/FieldDefn.h"
#include "msglib/FieldInstancesControl.h"
#include "msglib/MatchDefn.h"
#include "msglib/SyntaxRules.h"
#include "msglib/ValidationEquation.h"

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace msglib {

class MessageSetDefn;
class MessageWarehouseDefn;
class MessageItemDefn;
class SegmentDefn;
class SegmentGroupDefn;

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

struct LookaheadNode;

// An edge of an automaton. Large messages have millions of them, so the
// label is kept as a pointer and a length into text that lives as long as the
// definition.
struct LookaheadEntry {
    // The name the edge leads to, compared with segment names by the parser.
    const char* labelText = "";
    int32_t labelLength = 0;
    // Lookahead: the repeat limit (kUnboundedCount for none). Sequence
    // automaton: the number of lookahead steps the edge spans.
    int32_t count = 0;
    LookaheadNode* target = nullptr;

    std::string_view Label() const { return std::string_view(labelText, size_t(labelLength)); }
    void SetLabel(std::string_view text) {
        labelText = text.data();
        labelLength = int32_t(text.size());
    }
};

struct LookaheadNode {
    int32_t index = 0;
    std::vector<int32_t> itemPath;
    // Null for the start and the end node.
    const MessageItemDefn* item = nullptr;
    std::vector<LookaheadEntry> edges;
};

// The nodes of one automaton; node 0 is the start.
using LookaheadAutomaton = std::vector<std::unique_ptr<LookaheadNode>>;

inline constexpr int32_t kUnboundedCount = 2147483647;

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
};

class MessageDefn {
public:
    MessageDefn();
    virtual ~MessageDefn();
    MessageDefn(const MessageDefn&) = delete;
    MessageDefn& operator=(const MessageDefn&) = delete;

    // Reads a message record. A message whose file stores no automata is
    // appended to `pending`.
    void Load(MessageSetDefn* set, InputStream& in, int32_t version,
              std::vector<MessageDefn*>& pending);
    // Builds both automata from the items (embedded sets already bound).
    void BuildMatchLists();
    const ElementMetaData& GetMetaData() const;

    const std::list<std::u16string>& TypeValues() const { return typeValues_; }
    const CharString& Name() const { return name_; }
    int32_t ItemCount() const { return int32_t(items_.size()); }
    const MessageItemDefn& Item(int32_t index) const { return items_[size_t(index)]; }
    MessageItemDefn& Item(int32_t index) { return items_[size_t(index)]; }
    int32_t MatchCount() const { return int32_t(matches_.size()); }
    const MatchDefn& Match(int32_t index) const { return matches_[size_t(index)]; }
    const MessageSetDefn* OwnerSet() const { return messageSet_; }
    const LookaheadAutomaton& Lookahead() const { return lookahead_; }
    const LookaheadAutomaton& SequenceLookahead() const { return sequenceLookahead_; }
    int32_t LookaheadNodeCount() const { return lookaheadNodeCount_; }
    const ItemWidthTable* ItemWidths() const { return itemWidths_.get(); }
    const UserDataMap& UserData() const { return userData_; }

private:
    friend class LookaheadBuilder;
    void ReadAutomaton(InputStream& in, LookaheadAutomaton& nodes, const ItemIdMap& ids);

    std::list<std::u16string> typeValues_;
    CharString name_;
    std::vector<MessageItemDefn> items_;
    std::vector<MatchDefn> matches_;
    MessageSetDefn* messageSet_ = nullptr;
    LookaheadAutomaton lookahead_;
    LookaheadAutomaton sequenceLookahead_;
    // Labels that belong to edges of automata read from the file.
    std::deque<std::string> ownLabels_;
    mutable std::unique_ptr<ElementMetaData> metaData_;
    int32_t lookaheadNodeCount_ = 0;
    std::unique_ptr<ItemWidthTable> itemWidths_;
    UserDataMap userData_;
};

} // namespace msglib
