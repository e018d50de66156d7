// A message of a message set: its name and type values, its items (segments,
// groups and embedded message sets), its match entries, its element numbering
// and the two lookahead automata the parser walks over its items.
#pragma once

#include "msglib/defs/ConditionExpression.h"
#include "msglib/defs/FieldDefn.h"
#include "msglib/defs/FieldInstancesControl.h"
#include "msglib/defs/LookaheadNode.h"
#include "msglib/defs/MatchDefn.h"
#include "msglib/defs/MessageItemDefn.h"
#include "msglib/defs/SyntaxRules.h"
#include "msglib/defs/ValidationEquation.h"
#include "msglib/text/CharString.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace msglib {

class LoadBudget;
class MessageSetDefn;
class MessageWarehouseDefn;
class MessageItemDefn;
class SegmentDefn;
class SegmentGroupDefn;
class MVMessage;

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
    // Builds both automata from the items (embedded sets already bound),
    // within `budget` when one is given (the load's); a message whose
    // automata do not fit fails with the generic load error before they are
    // built.
    void BuildMatchLists(LoadBudget* budget = nullptr);
    // What a load does for a message whose file stores no automata: counts
    // them against `budget` and checks the items as BuildMatchLists does,
    // failing the same way, and leaves the building to the first use.
    void CountMatchLists(LoadBudget* budget);
    const ElementMetaData& GetMetaData() const;
    // Records the view and gives each item its view of the same index (none
    // when `view` is null).
    void AttachViews(MVMessage* view);
    MVMessage* View() const { return view_; }

    const std::list<std::u16string>& TypeValues() const { return typeValues_; }
    const CharString& Name() const { return name_; }
    int32_t ItemCount() const { return int32_t(items_.size()); }
    const MessageItemDefn& Item(int32_t index) const { return items_[size_t(index)]; }
    MessageItemDefn& Item(int32_t index) { return items_[size_t(index)]; }
    int32_t MatchCount() const { return int32_t(matches_.size()); }
    const MatchDefn& Match(int32_t index) const { return matches_[size_t(index)]; }
    const MessageSetDefn* OwnerSet() const { return messageSet_; }
    // The automata; counted ones are built the first time any of these is
    // asked for, on any thread, and kept with the definition.
    const LookaheadAutomaton& Lookahead() const {
        BuildIfPending();
        return lookahead_;
    }
    const LookaheadAutomaton& SequenceLookahead() const {
        BuildIfPending();
        return sequenceLookahead_;
    }
    int32_t LookaheadNodeCount() const {
        BuildIfPending();
        return lookaheadNodeCount_;
    }
    const ItemWidthTable* ItemWidths() const { return itemWidths_.get(); }
    const UserDataMap& UserData() const { return userData_; }
    // What a parse expects at lookahead node `node`: worked out by `fill` the
    // first time any parse asks, then kept with the definition and shared by
    // every later parse, on any thread. Null for a node outside the automaton.
    using ExpectationFill = void (*)(const MessageDefn&, int32_t node, LookaheadExpectation&);
    const LookaheadExpectation* ExpectationAt(int32_t node, ExpectationFill fill) const;

private:
    friend class LookaheadBuilder;
    void ReadAutomaton(InputStream& in, LookaheadAutomaton& nodes, const ItemIdMap& ids);
    void BuildIfPending() const {
        if (automataPending_.load(std::memory_order_acquire)) BuildPending();
    }
    void BuildPending() const;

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
    // Set while the automata are counted but not built; the lock is held
    // while they are built.
    mutable std::atomic<bool> automataPending_{false};
    mutable std::mutex automataLock_;
    std::unique_ptr<ItemWidthTable> itemWidths_;
    UserDataMap userData_;
    MVMessage* view_ = nullptr;
    class ExpectationCache;
    std::unique_ptr<ExpectationCache> expectations_;
};

} // namespace msglib
