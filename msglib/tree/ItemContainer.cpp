/*
 * Stores the child items of a message or group sparsely, one owning slot per item that exists, and
 * builds the shared tree operations on that store. Derived classes answer ItemCount, Item and
 * Widths, and must call CreateSlots once their definition is known, before an item is touched.
 * GetOrCreateItem builds an absent item and marks the container modified, while PresentItem builds
 * nothing. Where an absent required item has to be counted or written, a TemporaryItem fills the
 * slot for that one step and empties it again. Teardown goes through ReleaseElement, which does
 * not delete an unplaced segment.
 */
#include "msglib/tree/ItemContainer.h"

#include "TreeSupport.h"

#include "MessageSetImpl.h"
#include "RepeatItemImpl.h"
#include "SegmentGroupImpl.h"
#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/defs/SegmentGroupDefn.h"
#include "msglib/instances/ElementPath.h"
#include "msglib/instances/ParseContext.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/text/Exceptions.h"
#include "msglib/text/ParseArena.h"
#include "msglib/tree/SegmentImpl.h"

#include "platform/text/text.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace msglib {

std::unique_ptr<InternalElement> CreateItemElement(const MessageDefn* messageDefn,
                                                   const MessageItemDefn& item,
                                                   SeparatorList* separators,
                                                   InternalElement* parent, int32_t index) {
    switch (item.GetKind()) {
    case MessageItemDefn::kSegment:
        if (item.MaxRepeats() == 1)
            return std::make_unique<SegmentImpl>(messageDefn, &item, separators, parent, index, -1,
                                                 true);
        return std::make_unique<RepeatItemImpl>(messageDefn, &item, separators, parent, index);
    case MessageItemDefn::kGroup:
        // An unordered group has a single instance, so it gets a plain SegmentGroupImpl even when
        // its definition allows, say, 5 repeats.
        if (item.MaxRepeats() == 1 || (item.Group() && item.Group()->IsUnordered()))
            return std::make_unique<SegmentGroupImpl>(messageDefn, &item, separators, parent,
                                                      index);
        return std::make_unique<RepeatItemImpl>(messageDefn, &item, separators, parent, index);
    case MessageItemDefn::kMessageSet:
        return std::make_unique<MessageSetImpl>(&item, separators, parent, index);
    default:
        // The loader refuses other kinds.
        throw BadParameter();
    }
}

// Leaves the pointer null in every case, but the element is destroyed only if it is not an
// unplaced segment. Such a segment is detached and let go without being deleted.
void ReleaseElement(std::unique_ptr<InternalElement>& element) {
    if (!element) return;
    // Asked of every element released: the kind answers without a cast's
    // walk of the classes.
    auto* segment = element->GetElementKind() == kSegmentElement
                        ? static_cast<SegmentImpl*>(element.get())
                        : nullptr;
    if (segment && !segment->IsPlaced()) {
        // The segment lives on after this, so it must not keep paths or a parent pointer into a
        // tree that may be about to go.
        segment->DropCachedPaths();
        segment->SetInternalParent(nullptr);
        (void)element.release();
        return;
    }
    element.reset();
}

// Rewrites everything that ties an existing element to its place. Only segments and groups are
// given the new item definition here. Cached paths go last, since they were built from the old
// parent and index.
void PlaceElement(InternalElement& child, const MessageDefn* messageDefn,
                  const MessageItemDefn& item, InternalElement* parent, int32_t index) {
    child.SetMessageDefn(messageDefn);
    child.SetInternalParent(parent);
    child.SetIndex(index);
    const int32_t kind = child.GetElementKind();
    if (kind == kSegmentElement)
        static_cast<SegmentImpl&>(child).SetItemDefinition(&item);
    else if (kind == kGroupElement)
        static_cast<SegmentGroupImpl&>(child).SetItemDefinition(&item);
    child.DropCachedPaths();
}

// ---- slots ------------------------------------------------------------------------------------

static_assert(sizeof(ItemSlots) <= 2 * sizeof(void*), "one pointer and two counts");
static_assert(sizeof(ItemSlots::Element) == sizeof(uint64_t) &&
                  alignof(ItemSlots::Element) <= alignof(uint64_t),
              "slots follow the bits in one block");

ItemSlots::~ItemSlots() {
    Free();
}

// Only the first used_ slots are constructed objects; the room behind them is raw memory and must
// not be destroyed. Destroying a slot deletes what it still owns, so owners that may hold unplaced
// segments run ReleaseElement first. count_ stays, so the same indexes are valid afterwards.
void ItemSlots::Free() {
    if (!block_) return;
    Element* slots = Slots();
    for (uint32_t i = 0; i < used_; ++i)
        slots[i].~Element();
    ParseArena::FreeSized(block_, BlockBytes());
    block_ = nullptr;
    used_ = 0;
    roomClass_ = 0;
}

// Sets how many items may exist without allocating for them; the first Slot() call makes the
// block. The count is checked before Free(), so a refused count leaves the old slots untouched.
// The largest accepted count is 67108863.
void ItemSlots::Reset(size_t count) {
    // The slots' count has 26 bits.
    if (count >= (size_t(1) << 26)) throw std::length_error("too many items");
    Free();
    count_ = uint32_t(count);
}

// Moves the store into a block of the given room class: first the presence bits, one per possible
// item, then the slots in item order. The allocation comes before any field changes, so a throw
// there leaves the store as it was.
void ItemSlots::Grow(uint32_t roomClass) {
    static_assert(ClassRoom(50) >= (size_t(1) << 26), "six bits name the class of any count");
    const size_t words = Words();
    const size_t room = RoomOf(roomClass);
    // From the parse's arena while one is current, like the container.
    auto* grown =
        static_cast<uint64_t*>(ParseArena::AllocateSized((words + room) * sizeof(uint64_t)));
    if (block_) {
        // The bits and the slots move as they are: a slot is one owning
        // pointer, so the old block's are forgotten, not destroyed.
        std::memcpy(static_cast<void*>(grown), block_, (words + used_) * sizeof(uint64_t));
        // The old block is given back while roomClass_ still describes it; the new class is stored
        // only afterwards.
        ParseArena::FreeSized(block_, BlockBytes());
    } else {
        // The bits must start at zero, because a set bit promises a constructed slot at its rank.
        // The room for slots stays raw until Slot() constructs into it.
        std::fill(grown, grown + words, uint64_t(0));
    }
    block_ = grown;
    roomClass_ = roomClass & 63;
}

// Gives the slot of an item, inserting a null one if there is none. With items 2, 5 and 9 stored,
// Slot(7) has rank 2: the pointer of item 9 moves from slot 2 to slot 3 and slot 2 comes back
// empty. The reference holds only until slots are next inserted or removed, as both move them.
ItemSlots::Element& ItemSlots::Slot(size_t index) {
    if (Has(index)) return Slots()[Rank(index)];
    if (index >= size()) throw std::out_of_range("no such item");
    if (!block_)
        Grow(0);
    else if (used_ == RoomOf(roomClass_))
        Grow(roomClass_ + 1);
    const size_t rank = Rank(index);
    Element* slots = Slots();
    // The slots after the new one move up by one; the last into new room.
    ::new (static_cast<void*>(slots + used_)) Element();
    std::move_backward(slots + rank, slots + used_, slots + used_ + 1);
    ++used_;
    block_[index / 64] |= uint64_t(1) << (index % 64);
    return slots[rank];
}

// Closes the gaps left by slots that were set to null. With items 1, 4 and 6 stored and 4 null,
// the bit of 4 is cleared, the pointer of 6 moves to slot 1, the spare last slot is destroyed and
// used_ becomes 2. The block keeps its size.
void ItemSlots::DropEmpty() {
    if (!block_) return;
    Element* slots = Slots();
    uint32_t kept = 0;
    ForEachIndexed([&](size_t index, Element& slot) {
        if (slot) {
            if (&slots[kept] != &slot) slots[kept] = std::move(slot);
            ++kept;
        } else
            block_[index / 64] &= ~(uint64_t(1) << (index % 64));
    });
    for (uint32_t i = kept; i < used_; ++i)
        slots[i].~Element();
    used_ = kept;
}

// Deletes the element outright, without the check for unplaced segments that ReleaseElement makes.
// The later slots then move down by one and the bit is cleared, so that ranks and bits agree
// again.
void ItemSlots::Clear(size_t index) {
    if (!Has(index)) return;
    Element* slots = Slots();
    const size_t rank = Rank(index);
    slots[rank].reset();
    std::move(slots + rank + 1, slots + used_, slots + rank);
    slots[--used_].~Element();
    block_[index / 64] &= ~(uint64_t(1) << (index % 64));
}

ItemContainer::ItemContainer(SeparatorList* separators, InternalElement* parent, int32_t index,
                             const MessageDefn* messageDefn)
    : InternalElement(separators, parent, index), messageDefn_(messageDefn) {}

// Runs before items_ is destroyed, whose own destructor would delete unplaced segments too. A
// message has already emptied its slots in its own destructor, so this pass then finds only nulls.
ItemContainer::~ItemContainer() {
    items_.ForEach([](auto& item) { ReleaseElement(item); });
}

// ItemCount() is virtual and answered by the derived class, so this cannot be done in the
// ItemContainer constructor. MessageImpl calls it from Init().
void ItemContainer::CreateSlots() {
    items_.Reset(size_t(ItemCount()));
}

// ---- items and flat positions --------------------------------------------------------------

void ItemContainer::CheckItemIndex(int32_t index) const {
    if (index < 0 || index >= int32_t(items_.size())) throw BadParameter();
}

// An index out of range gives null here, just like an absent item; CheckItemIndex is for callers
// that want an exception instead.
InternalElement* ItemContainer::PresentItem(int32_t index) const {
    if (index < 0 || index >= int32_t(items_.size())) return nullptr;
    return items_.Get(size_t(index));
}

// The number of flat positions an item takes up. A wide group, with a width of 2 or more, shows
// its own items at this level; without a table every item takes one position.
int32_t ItemContainer::Width(int32_t item) const {
    const ItemWidthTable* table = Widths();
    if (!table || item < 0 || item >= int32_t(table->widths.size())) return 1;
    return table->widths[size_t(item)];
}

int32_t ItemContainer::FirstPosition(int32_t item) const {
    int32_t position = 0;
    for (int32_t i = 0; i < item; ++i)
        position += Width(i);
    return position;
}

// Turns a flat position into an item and an offset inside it. With widths 1, 3, 1, flat index 2
// lies past item 0 and below 1 + 3, so it gives item 1 and offset 1. The outputs are left unset
// when the answer is false.
bool ItemContainer::FindPosition(int32_t flatIndex, int32_t& item, int32_t& offset) const {
    if (flatIndex < 0 || flatIndex >= const_cast<ItemContainer*>(this)->GetElementCount())
        return false;
    int32_t position = 0;
    for (int32_t i = 0; i < ItemCount(); ++i) {
        const int32_t width = Width(i);
        if (flatIndex < position + width) {
            item = i;
            offset = flatIndex - position;
            return true;
        }
        position += width;
    }
    return false;
}

const std::vector<int32_t>* ItemContainer::GetItemWidths() {
    const ItemWidthTable* table = Widths();
    return table ? &table->widths : nullptr;
}

InternalElement* ItemContainer::GetOrCreateItem(int32_t index) {
    CheckItemIndex(index);
    if (InternalElement* present = items_.Get(size_t(index))) return present;
    // The element is built before its slot is asked for, so a failing constructor leaves no null
    // slot behind.
    auto created = CreateItemElement(messageDefn_, Item(index), separatorList_, this, index);
    InternalElement* element = created.get();
    items_.Slot(size_t(index)) = std::move(created);
    // Building an item counts as a change, so a message's cached validation findings are renewed
    // even if the caller only meant to read.
    SetModified(true);
    return element;
}

// Takes a flat position and builds what is missing on the way. A position inside a wide group is
// passed on to that group with the remaining offset.
MessageElement* ItemContainer::GetElementAt(int32_t flatIndex) {
    if (!Widths()) return GetOrCreateItem(flatIndex);
    int32_t item = 0, offset = 0;
    if (!FindPosition(flatIndex, item, offset)) throw BadParameter();
    InternalElement* element = GetOrCreateItem(item);
    return Width(item) < 2 ? element : element->GetElementAt(offset);
}

// The counterpart of GetElementAt that leaves the tree as it is: absent items and positions out of
// range both give null.
InternalElement* ItemContainer::PresentAt(int32_t flatIndex) const {
    if (!Widths()) return PresentItem(flatIndex);
    int32_t item = 0, offset = 0;
    if (!FindPosition(flatIndex, item, offset)) return nullptr;
    InternalElement* element = PresentItem(item);
    if (!element || Width(item) < 2) return element;
    auto* nested = dynamic_cast<ItemContainer*>(element);
    return nested ? nested->PresentAt(offset) : nullptr;
}

int32_t ItemContainer::GetElementCount() {
    const ItemWidthTable* table = Widths();
    return table ? table->elementCount : ItemCount();
}

bool ItemContainer::HasItem(int32_t index) {
    return PresentItem(index) != nullptr;
}

bool ItemContainer::IsRepeatingItem(int32_t index) {
    CheckItemIndex(index);
    return Item(index).MaxRepeats() != 1;
}

MessageElement* ItemContainer::GetParent() {
    return parent_;
}

void ItemContainer::SetBinaryValue(const void*, int32_t) {
    throw IllegalOperation();
}

int32_t ItemContainer::GetSegmentNumber() {
    throw IllegalOperation();
}

int32_t ItemContainer::GetSegmentNumberInMessage() {
    throw IllegalOperation();
}

// ---- presence ----------------------------------------------------------------------------------

void ItemContainer::SetEmpty() {
    items_.ForEach([](auto& item) { ReleaseElement(item); });
    // The walk only sets slots to null; their bits and the slots themselves are removed here, once
    // it has ended.
    items_.DropEmpty();
    SetModified(true);
}

// Children that exist but are themselves empty do not make the container non-empty. The walk
// cannot be stopped, so the flag keeps later items from being asked.
bool ItemContainer::IsEmpty() {
    bool empty = true;
    items_.ForEach([&](auto& item) {
        if (empty && item && !item->IsEmpty()) empty = false;
    });
    return empty;
}

// ---- attaching and the parser's questions ------------------------------------------------------

bool ItemContainer::AttachItem(InternalElement* child, int32_t index) {
    CheckItemIndex(index);
    if (!child) throw BadParameter();
    const MessageItemDefn& item = Item(index);
    if (item.MaxRepeats() != 1) return GetOrCreateItem(index)->AttachItem(child, index);
    if (items_.Get(size_t(index))) return false;
    items_.Slot(size_t(index)).reset(child);
    PlaceElement(*child, messageDefn_, item, this, index);
    return true;
}

// The range is a path of item indexes, one for each level, and each call uses up the first. An
// absent optional item ends the descent with false, since nothing below it can be required. Absent
// required items other than segments are built to go further down.
bool ItemContainer::IsRequiredItemMissing(const int32_t* first, const int32_t* last) {
    if (!first || first == last) return false;
    const int32_t index = *first;
    CheckItemIndex(index);
    const MessageItemDefn& item = Item(index);
    InternalElement* present = PresentItem(index);
    if (!present && !item.IsRequired()) return false;
    if (item.GetKind() != MessageItemDefn::kSegment)
        return GetOrCreateItem(index)->IsRequiredItemMissing(first + 1, last);
    return item.MaxRepeats() != 1 && !present && item.IsRequired();
}

// ---- counts ------------------------------------------------------------------------------------

int32_t ItemContainer::CountByPath(const char* pathText, int32_t countKind) {
    if (!pathText) throw BadParameter();
    const path::Step step = path::Split(pathText);
    if (step.name.empty()) {
        if (countKind == kCountElement) return 1;
        return tree::CountOwn(*this, countKind);
    }
    const int32_t index = FindItem(step.name);
    if (index < 0) throw BadParameter();
    if (!PresentItem(index) && !Item(index).IsRequired()) return 0;
    return GetOrCreateItem(index)->CountByPath(step.rest.c_str(), countKind);
}

int32_t ItemContainer::GetSegmentCount() {
    // Asked for the count segment of every message written or checked: each
    // item is one bit test, and emptiness is asked only of optional items.
    int32_t count = 0;
    // Item(0) below needs at least one item in the definition.
    if (items_.size() == 0) return 0;
    // Messages and groups both keep their definition's items in one array:
    // the items are read from it, not asked for one virtual call each.
    const MessageItemDefn* items = &Item(0);
    // The callback may insert and remove a temporary slot through CountOfItem, which can move the
    // block while the walk is running. Slot addresses must not be kept across the call.
    items_.ForEachItem([&](size_t index, InternalElement* present) {
        const MessageItemDefn& item = items[index];
        // Required items count even when absent or empty, matching WriteItems, which writes them
        // regardless. An absent required single segment therefore adds 1, and an optional one that
        // exists but is empty adds 0.
        if (!item.IsRequired() && (!present || present->IsEmpty())) return;
        if (item.GetKind() == MessageItemDefn::kSegment && item.MaxRepeats() == 1)
            ++count;
        else if (present)
            count += present->GetSegmentCount();
        else
            count += CountOfItem(int32_t(index), &InternalElement::GetSegmentCount);
    });
    return count;
}

int32_t ItemContainer::CountOfItem(int32_t index, int32_t (InternalElement::*count)()) {
    if (InternalElement* present = PresentItem(index)) return (present->*count)();
    // Counting leaves the tree as it is: an absent required item is counted
    // through a temporary element.
    TemporaryItem temporary(*this, index);
    return ((*temporary).*count)();
}

// Segments are skipped, as they add nothing to these counts. `own` is the container's own share: a
// message passes 1 when counting messages and 0 when counting groups.
int32_t ItemContainer::SumOverGroupItems(int32_t own, int32_t (InternalElement::*count)()) {
    int32_t sum = own;
    for (int32_t i = 0; i < ItemCount(); ++i) {
        const MessageItemDefn& item = Item(i);
        if (item.GetKind() == MessageItemDefn::kSegment) continue;
        if (!PresentItem(i) && !item.IsRequired()) continue;
        sum += CountOfItem(i, count);
    }
    return sum;
}

// ---- paths and selections ----------------------------------------------------------------------

int32_t ItemContainer::FindItem(std::string_view name) const {
    for (int32_t i = 0; i < ItemCount(); ++i)
        if (platform::text::EqualsNoCase(Item(i).Name().View(), name)) return i;
    return -1;
}

namespace {
bool IsUnorderedGroup(const MessageItemDefn& item) {
    return item.GetKind() == MessageItemDefn::kGroup && item.Group() && item.Group()->IsUnordered();
}
} // namespace

MessageElement* ItemContainer::LookUpItemPath(const std::string& whole, bool nestedMayFail) {
    const path::Step step = path::Split(whole);
    if (path::IsParentKeyword(step.name)) {
        if (parent_) return LookUpFromParent(step.rest);
        // Without a parent the keyword is an item name like any other; a
        // wide group is not asked, or it would answer with this element.
        if (FindItem(step.name) < 0) throw BadParameter();
    }

    // Needs both numbers: the item index finds the definition, while GetElementAt expects the flat
    // position. They differ as soon as a wide group comes earlier.
    auto resolve = [&](int32_t index, int32_t position) -> MessageElement* {
        std::string rest = step.rest;
        // An unordered group has one instance: an occurrence index after its
        // name is dropped.
        if (!rest.empty() && rest[0] == '[' && IsUnorderedGroup(Item(index)))
            rest = path::SkipUnorderedIndex(rest);
        MessageElement* element = GetElementAt(position);
        return rest.empty() ? element : element->GetElementByPath(rest.c_str());
    };

    if (!Widths()) {
        const int32_t index = FindItem(step.name);
        if (index < 0) throw BadParameter();
        return resolve(index, index);
    }
    int32_t position = 0;
    for (int32_t i = 0; i < ItemCount(); ++i) {
        const int32_t width = Width(i);
        if (width >= 2) {
            // Items of a wide group are presented here: the group is asked
            // for the whole path first.
            InternalElement* nested = GetOrCreateItem(i);
            if (!nestedMayFail) return nested->GetElementByPath(whole.c_str());
            // With nestedMayFail, BadParameter from the wide group only means the path is not
            // found there, and the search goes on with this item's own name and then the later
            // items. Without it the first wide group's answer is final. The group stays in the
            // tree either way.
            try {
                return nested->GetElementByPath(whole.c_str());
            } catch (const BadParameter&) {
            }
        }
        if (platform::text::EqualsNoCase(Item(i).Name().View(), step.name))
            return resolve(i, position);
        position += width;
    }
    throw BadParameter();
}

// An element at the end of the path is added even if it is empty. With path left over, an empty
// optional element is passed by and contributes nothing.
void ItemContainer::AddSelection(ElementCollection& out, InternalElement* element,
                                 const std::string& rest, bool required) {
    if (!element) return;
    if (rest.empty())
        out.Add(element);
    else if (!element->IsEmpty() || required)
        out.AddAll(element->GetElementCollection(rest.c_str()));
}

ElementCollection ItemContainer::SelectNamedItem(const std::string& head, const std::string& rest,
                                                 const std::string& whole) {
    ElementCollection out;
    if (!Widths()) {
        const int32_t index = FindItem(head);
        if (index < 0) throw BadParameter();
        AddSelection(out, PresentItem(index), rest, Item(index).IsRequired());
        return out;
    }
    int32_t position = 0;
    for (int32_t i = 0; i < ItemCount(); ++i) {
        const int32_t width = Width(i);
        if (width >= 2) {
            try {
                if (InternalElement* nested = PresentItem(i))
                    return nested->GetElementCollection(whole.c_str());
                // A selection builds nothing: an absent wide group is asked
                // through a temporary one, which has nothing to give.
                TemporaryItem temporary(*this, i);
                // Called only to see whether it throws. If the group knows the path, the result is
                // an empty collection, as its elements would go with the temporary; BadParameter
                // sends the search on to the next candidate.
                temporary->GetElementCollection(whole.c_str());
                return out;
            } catch (const BadParameter&) {
            }
        }
        if (platform::text::EqualsNoCase(Item(i).Name().View(), head)) {
            // The presence test keeps GetElementAt from building this item.
            if (PresentItem(i))
                AddSelection(out, static_cast<InternalElement*>(GetElementAt(position)), rest,
                             Item(i).IsRequired());
            return out;
        }
        position += width;
    }
    throw BadParameter();
}

// ---- writing, copies, teardown -------------------------------------------------------------

ItemContainer::TemporaryItem::TemporaryItem(ItemContainer& owner, int32_t index)
    : owner_(owner), index_(index) {
    // The item must be absent, or the assignment below would destroy the element already there.
    // Unlike GetOrCreateItem this does not mark the owner modified, so cached findings stay valid.
    auto created = CreateItemElement(owner_.messageDefn_, owner_.Item(index), owner_.separatorList_,
                                     &owner_, index);
    element_ = created.get();
    owner_.items_.Slot(size_t(index)) = std::move(created);
}

// Also runs when the work on the temporary throws, so the owner gets its empty slot back in that
// case too.
ItemContainer::TemporaryItem::~TemporaryItem() {
    owner_.items_.Clear(size_t(index_));
}

// Writes in definition order and visits absent items as well, since required ones must appear and
// the separators of absent optional segments may need defaults.
void ItemContainer::WriteItems(SeparatorList* writer, bool defaultAbsentSegments) {
    items_.ForEachItem([&](size_t index, InternalElement* present) {
        const MessageItemDefn& item = Item(int32_t(index));
        if (present) {
            present->WriteStructure(writer);
            // Between items nothing written is taken back.
            writer->DrainOutput();
        } else if (item.IsRequired()) {
            // Required items always appear, empty where nothing was set.
            TemporaryItem temporary(*this, int32_t(index));
            temporary->WriteStructure(writer);
        } else if (defaultAbsentSegments && item.GetKind() == MessageItemDefn::kSegment &&
                   item.Segment()) {
            writer->DefaultSeparatorsOfField(item.Segment()->Name());
        }
    });
}

void ItemContainer::CloneItemsInto(ItemContainer& copy) {
    items_.ForEachIndexed([&](size_t i, auto& item) {
        // The copy must already have slots for the same definition; the MessageImpl constructor
        // sees to that. Each clone is created with the copy as its parent and is owned by the
        // slot.
        if (item) copy.items_.Slot(i).reset(item->CloneWithParent(&copy));
    });
}

void ItemContainer::DropCachedPaths() {
    items_.ForEach([](auto& item) {
        if (item) item->DropCachedPaths();
    });
}

void ItemContainer::RemoveParseErrors(ParseErrorMap* errors) {
    if (!errors) return;
    // Findings are keyed by element address, so they have to be erased while the elements still
    // exist.
    errors->Erase(this);
    items_.ForEach([&](auto& item) {
        if (item) item->RemoveParseErrors(errors);
    });
}

// Works from the bottom up: an element's own items go first, then its findings, then the element.
// Slots are only set to null during the walk and removed after it.
void ItemContainer::DeleteItems(ParseErrorMap* errors) {
    items_.ForEach([&](auto& slot) {
        if (!slot) return;
        InternalElement* element = slot.get();
        if (auto* repeat = dynamic_cast<RepeatItemImpl*>(element)) {
            repeat->DeleteItems(errors);
        } else if (auto* group = dynamic_cast<SegmentGroupImpl*>(element)) {
            group->DeleteItems(errors);
        } else if (auto* set = dynamic_cast<MessageSetImpl*>(element)) {
            set->DeleteItems(errors);
        } else if (auto* segment = dynamic_cast<SegmentImpl*>(element)) {
            // An unplaced segment is let go, not deleted. The early return matters because the
            // slot is already empty by then.
            if (!segment->IsPlaced()) {
                ReleaseElement(slot);
                return;
            }
            if (errors) segment->RemoveParseErrors(errors);
        }
        if (errors) errors->Erase(element);
        slot.reset();
    });
    items_.DropEmpty();
}

} // namespace msglib
