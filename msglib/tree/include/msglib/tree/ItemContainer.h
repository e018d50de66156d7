// What messages and segment groups share: one child slot per item of their
// definition, each child built on demand by the item's kind (a segment, a
// group, a repeated item or an embedded message set), flat positions through
// the item widths, and the item-level lookups, counts, attachment and
// teardown that the message parser and the count fields rely on.
#pragma once

#include "msglib/defs/MessageItemDefn.h"
#include "msglib/instances/InternalElement.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace msglib {

class MessageDefn;

// The element an item is represented by: a single segment, a repeated item
// for a segment or group that may occur more than once, a group for a single
// or unordered group, an embedded message set.
std::unique_ptr<InternalElement> CreateItemElement(const MessageDefn* messageDefn,
                                                   const MessageItemDefn& item,
                                                   SeparatorList* separators,
                                                   InternalElement* parent, int32_t index);

// Gives up an element a container holds: a segment the reader built and the
// parse never marked placed belongs to the parse's queue, so it is only
// detached (no parent, no cached path); anything else is deleted.
void ReleaseElement(std::unique_ptr<InternalElement>& element);

// Gives a taken-in element its new place: message definition, item, parent
// and index.
void PlaceElement(InternalElement& child, const MessageDefn* messageDefn,
                  const MessageItemDefn& item, InternalElement* parent, int32_t index);

// The child slots of a container, one per item of its definition, kept
// compact: a bit per item tells which items have a slot, and the slots
// themselves sit in item order after the bits, so a container pays for what
// it holds rather than for every item its definition could hold (most
// occurrences of a wide group fill a few of its items, a choice one). The
// parser fills items in order, so a slot for a later item is an append. The
// store itself is one pointer and two counts, as every group and message
// carries one; a store with no slot owns no memory.
class ItemSlots {
public:
    using Element = std::unique_ptr<InternalElement>;

    ItemSlots() = default;
    ~ItemSlots();
    ItemSlots(const ItemSlots&) = delete;
    ItemSlots& operator=(const ItemSlots&) = delete;

    // Deletes every element and leaves `count` items without slots.
    void Reset(size_t count);
    size_t size() const { return size_t(count_); }
    // The item's element, or null; builds nothing. Writing and counting ask
    // every item in turn, most of them absent: that answer is one bit.
    InternalElement* Get(size_t index) const {
        return Has(index) ? Slots()[Rank(index)].get() : nullptr;
    }
    // The item's slot, to fill or empty; makes one (empty) when the item has
    // none. The reference holds until the next slot is made.
    Element& Slot(size_t index);
    // Deletes the item's element and forgets its slot.
    void Clear(size_t index);
    // Forgets the slots that were emptied.
    void DropEmpty();
    // Calls `f` with every slot, in item order; `f` may empty or release the
    // slot but not add one.
    template <typename F> void ForEach(F&& f) {
        Element* slots = Slots();
        for (uint32_t i = 0; i < used_; ++i)
            f(slots[i]);
    }
    // Like ForEach, with the item's index.
    template <typename F> void ForEachIndexed(F&& f) {
        Element* slots = Slots();
        size_t rank = 0;
        for (size_t word = 0, words = Words(); word < words && rank < used_; ++word) {
            for (uint64_t bits = block_[word]; bits != 0; bits &= bits - 1)
                f(word * 64 + size_t(__builtin_ctzll(bits)), slots[rank++]);
        }
    }

    // Calls `f` with every item's index and its element or null, in item
    // order: one bit test per item, where Get counts the bits before each.
    // `f` may make and clear slots (a temporary element, an element a
    // lookup builds); the walk goes on from the slots as `f` left them.
    template <typename F> void ForEachItem(F&& f) {
        size_t rank = 0;
        for (size_t index = 0; index < size(); ++index) {
            InternalElement* element = nullptr;
            if (block_ && (block_[index / 64] >> (index % 64) & 1) != 0)
                element = Slots()[rank++].get();
            const uint32_t used = used_;
            f(index, element);
            if (used_ != used && index + 1 < size()) rank = Rank(index + 1);
        }
    }

private:
    size_t Words() const { return (size_t(count_) + 63) / 64; }
    // The rooms a block is made with, by class: 1, 3, 4, then 6, 8, 12, 16,
    // 24 and on, each class a half or a third more than the one before.
    // Most occurrences of a group hold a few items (one, three, five), so
    // the small rooms fit them with no slot or one to spare; a wide group
    // still grows in few steps. A full block grows to the next class.
    static constexpr size_t ClassRoom(uint32_t roomClass) {
        if (roomClass < 2) return roomClass * 2 + 1;
        return size_t(roomClass % 2 == 0 ? 4 : 6) << ((roomClass - 2) / 2);
    }
    // A class's room, never more than the items.
    size_t RoomOf(uint32_t roomClass) const { return std::min(ClassRoom(roomClass), size()); }
    // The block's bytes: the bits and its room.
    size_t BlockBytes() const { return (Words() + RoomOf(roomClass_)) * sizeof(uint64_t); }
    Element* Slots() const { return reinterpret_cast<Element*>(block_ + Words()); }
    // Whether the item has a slot, and the slot's place among the slots.
    bool Has(size_t index) const {
        return block_ && index < size() && (block_[index / 64] >> (index % 64) & 1) != 0;
    }
    size_t Rank(size_t index) const {
        size_t rank = 0;
        for (size_t word = 0; word < index / 64; ++word)
            rank += Ones(block_[word]);
        return rank + Ones(block_[index / 64] & ((uint64_t(1) << (index % 64)) - 1));
    }
    // The bits set in `bits`, counted in place (a build for any x86-64 has
    // no instruction for it, and a library call costs more).
    static size_t Ones(uint64_t bits) {
        bits -= (bits >> 1) & 0x5555555555555555u;
        bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
        bits = (bits + (bits >> 4)) & 0x0f0f0f0f0f0f0f0fu;
        return size_t((bits * 0x0101010101010101u) >> 56);
    }
    // A block with the room of `roomClass` (or every item when fewer), the
    // bits and slots moved into it.
    void Grow(uint32_t roomClass);
    void Free();

    // The bits, one word per 64 items, then the slots; null until the first
    // slot is made. The block's room is kept, as it is freed by its size.
    uint64_t* block_ = nullptr;
    uint32_t count_ = 0;
    uint32_t used_ : 26 = 0;
    uint32_t roomClass_ : 6 = 0;
};

class ItemContainer : public InternalElement {
public:
    ItemContainer(SeparatorList* separators, InternalElement* parent, int32_t index,
                  const MessageDefn* messageDefn);
    ~ItemContainer() override;
    ItemContainer(const ItemContainer&) = delete;
    ItemContainer& operator=(const ItemContainer&) = delete;

    // ---- the definition's items
    virtual int32_t ItemCount() const = 0;
    virtual const MessageItemDefn& Item(int32_t index) const = 0;
    virtual const ItemWidthTable* Widths() const = 0;

    // ---- element operations both share
    MessageElement* GetElementAt(int32_t flatIndex) override;
    int32_t GetElementCount() override;
    void SetEmpty() override;
    bool IsEmpty() override;
    void SetNull() override {}
    bool IsNull() override { return false; }
    int32_t GetNodeType() override { return v3Composite; }
    MessageElement* GetParent() override;
    void SetBinaryValue(const void*, int32_t) override;
    int32_t GetSegmentNumber() override;
    int32_t GetSegmentNumberInMessage() override;

    bool HasItem(int32_t index) override;
    bool AttachItem(InternalElement* child, int32_t index) override;
    bool IsRequiredItemMissing(const int32_t* first, const int32_t* last) override;
    bool IsRepeatingItem(int32_t index) override;
    bool ParseFrom(ParserStream*, ParseErrorMap*) override { return true; }
    int32_t CountByPath(const char* path, int32_t countKind) override;
    int32_t GetSegmentCount() override;
    InternalElement* GetOrCreateItem(int32_t index) override;
    void RemoveParseErrors(ParseErrorMap* errors) override;
    void DropCachedPaths() override;
    // Forgets this container's own cached path, not its items': a walk that
    // has visited the items lets go of what it made the container keep.
    virtual void DropOwnCachedPath() {}
    const std::vector<int32_t>* GetItemWidths() override;

    // ---- for the parser and the containers
    // The item's element when it has one; builds nothing.
    InternalElement* PresentItem(int32_t index) const;
    // Calls `f` with every item's index and its element or null, in item
    // order, cheaper than PresentItem for each (see ItemSlots::ForEachItem).
    template <typename F> void ForEachItemSlot(F&& f) {
        items_.ForEachItem(
            [&](size_t index, InternalElement* element) { f(int32_t(index), element); });
    }
    // The element at a flat position when it exists; builds nothing.
    InternalElement* PresentAt(int32_t flatIndex) const;
    const MessageDefn* MessageDefinition() const { return messageDefn_; }
    // Tears the items down for a parse that gives this container up: the
    // parse's unplaced segments are detached and left to the parse, their
    // findings and those of everything deleted go from `errors`.
    void DeleteItems(ParseErrorMap* errors);

protected:
    // The sums of groups and messages below the items that count (present or
    // required, groups and message sets only), plus `own`.
    int32_t SumOverGroupItems(int32_t own, int32_t (InternalElement::*count)());
    // A count of an item's element, or of a temporary one in its place.
    int32_t CountOfItem(int32_t index, int32_t (InternalElement::*count)());
    // The first item named `name` (ignoring case), or -1.
    int32_t FindItem(std::string_view name) const;
    // The first flat position of an item.
    int32_t FirstPosition(int32_t item) const;
    // The width of an item (1 without a table).
    int32_t Width(int32_t item) const;
    // The item at a flat position and the position's offset in it; false
    // outside the positions.
    bool FindPosition(int32_t flatIndex, int32_t& item, int32_t& offset) const;
    void CheckItemIndex(int32_t index) const;
    // Path lookup over the items. With a width table the first item of width
    // two or more is asked for the whole path; when `nestedMayFail`, its
    // BadParameter lets the search go on among the items.
    MessageElement* LookUpItemPath(const std::string& path, bool nestedMayFail);
    // The selection of one named item: nothing when it has no element (none
    // is built), else the element or its selection of `rest`. With a width
    // table the items of width two or more are asked for the whole selection
    // first, and their BadParameter lets the search go on.
    ElementCollection SelectNamedItem(const std::string& head, const std::string& rest,
                                      const std::string& whole);
    // Adds the element, or its selection of `rest` when it is not empty or
    // its item is required.
    static void AddSelection(ElementCollection& out, InternalElement* element,
                             const std::string& rest, bool required);
    // Writes every item in order; an absent required item is written through
    // a temporary element. When `defaultAbsentSegments`, an absent optional
    // segment lets the separators its fields define take their defaults.
    void WriteItems(SeparatorList* writer, bool defaultAbsentSegments);
    // Copies every present item into `copy`.
    void CloneItemsInto(ItemContainer& copy);
    // A new element for the item, in its slot until the returned guard goes.
    class TemporaryItem {
    public:
        TemporaryItem(ItemContainer& owner, int32_t index);
        ~TemporaryItem();
        TemporaryItem(const TemporaryItem&) = delete;
        TemporaryItem& operator=(const TemporaryItem&) = delete;
        InternalElement* operator->() const { return element_; }
        InternalElement& operator*() const { return *element_; }

    private:
        ItemContainer& owner_;
        int32_t index_;
        InternalElement* element_;
    };
    // A slot store for the definition's items.
    void CreateSlots();

    ItemSlots items_;
    const MessageDefn* messageDefn_;
};

} // namespace msglib
