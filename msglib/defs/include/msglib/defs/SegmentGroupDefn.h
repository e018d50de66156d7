// The content of a group item: a named list of items that occur in order, as
// a choice of one, or in any order. Groups nest.
#pragma once

#include "msglib/defs/MessageDefn.h"
#include "msglib/text/CharString.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace msglib {

class MVSegmentGroup;

class SegmentGroupDefn {
public:
    SegmentGroupDefn();
    virtual ~SegmentGroupDefn();
    SegmentGroupDefn(const SegmentGroupDefn&) = delete;
    SegmentGroupDefn& operator=(const SegmentGroupDefn&) = delete;

    // Reads the group record; `groupItem` becomes the parent of its items.
    void Load(MessageSetDefn* set, MessageItemDefn* groupItem, InputStream& in, int32_t version,
              ItemIdMap& ids, int depth);

    // The child at flat position k (see ItemWidthTable); BadParameter outside
    // the table's elements.
    const MessageItemDefn* GetFlatItem(int32_t k) const;

    // Records the view and gives each item its view of the same index (none
    // when `view` is null).
    void AttachView(MVSegmentGroup* view);
    MVSegmentGroup* View() const { return view_; }

    const CharString& Name() const { return name_; }
    bool IsChoice() const { return choice_; }
    bool IsUnordered() const { return unordered_; }
    bool UnorderedOption() const { return unorderedOption_; }
    const ItemWidthTable* WidthTable() const { return widthTable_.get(); }
    int32_t ItemCount() const { return int32_t(items_.size()); }
    const MessageItemDefn& Item(int32_t index) const { return items_[size_t(index)]; }
    MessageItemDefn& Item(int32_t index) { return items_[size_t(index)]; }

private:
    friend class LookaheadBuilder;
    CharString name_;
    bool choice_ = false;
    bool unordered_ = false;
    bool unorderedOption_ = false;
    std::unique_ptr<ItemWidthTable> widthTable_;
    std::vector<MessageItemDefn> items_;
    MVSegmentGroup* view_ = nullptr;
};

} // namespace msglib
