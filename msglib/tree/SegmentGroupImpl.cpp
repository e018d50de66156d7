/*
 * Reads, writes, checks and copies one segment group, whose children sit in slots numbered like
 * the items of the group's definition. An empty slot means the item is absent. Parsing offers the
 * remaining text to the items in turn and keeps the elements that took some; writing and
 * validation then walk the same slots. Choice groups and unordered groups follow rules of their
 * own in these walks. The separator list must be resolved before text is parsed, which
 * SetEncodedValue does for text set from outside.
 */
#include "SegmentGroupImpl.h"

#include "TreeSupport.h"

#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentGroupDefn.h"
#include "msglib/instances/ConditionEvaluation.h"
#include "msglib/instances/ElementPath.h"
#include "msglib/instances/ParseContext.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/text/Exceptions.h"

#include <optional>

namespace msglib {

SegmentGroupImpl::SegmentGroupImpl(const MessageDefn* messageDefn, const MessageItemDefn* item,
                                   SeparatorList* separators, InternalElement* parent,
                                   int32_t index)
    : ItemContainer(separators, parent, index, messageDefn), item_(item) {
    // The item must be one that holds a group; a null item or one of another kind throws before
    // any slot is made.
    if (!item_ || !item_->Group()) throw BadParameter();
    CreateSlots();
}

void SegmentGroupImpl::SetItemDefinition(const MessageItemDefn* item) {
    // Only an item that refers to the same group definition object is accepted, because the
    // existing slots are matched to that group's items by index.
    if (!item || item->Group() != item_->Group()) throw BadParameter();
    item_ = item;
}

int32_t SegmentGroupImpl::ItemCount() const {
    return Group().ItemCount();
}

const MessageItemDefn& SegmentGroupImpl::Item(int32_t index) const {
    return Group().Item(index);
}

const ItemWidthTable* SegmentGroupImpl::Widths() const {
    return Group().WidthTable();
}

MessageElement* SegmentGroupImpl::AppendElement(const char*) {
    // Which children exist is fixed by the group's definition, so adding or removing them by hand
    // is refused here and in the two methods below.
    throw IllegalOperation();
}

void SegmentGroupImpl::RemoveAllElements() {
    throw IllegalOperation();
}

void SegmentGroupImpl::RemoveElementAt(int32_t) {
    throw IllegalOperation();
}

MessageElement* SegmentGroupImpl::GetElementByPath(const char* path) {
    if (!path) throw BadParameter();
    // A group without items has no child to find, so the only step it can answer is one to the
    // parent; any other path throws.
    if (ItemCount() == 0) {
        const path::Step step = path::Split(path);
        if (parent_ && path::IsParentKeyword(step.name)) return LookUpFromParent(step.rest);
        throw BadParameter();
    }
    return LookUpItemPath(path, false);
}

void SegmentGroupImpl::Validate(std::list<ValidationError>& errors) {
    tree::ValidateAlone(*this, errors);
}

MessageElement* SegmentGroupImpl::Clone() {
    // The copy may outlive this group's tree: it writes with lists of its own.
    auto lists = CopyListChain(separatorList_);
    SeparatorList* list = lists.empty() ? nullptr : lists.front().get();
    // The copy starts out with this group's parent and index; StandApart then hands it the copied
    // lists. The caller owns the returned element.
    auto copy = std::make_unique<SegmentGroupImpl>(messageDefn_, item_, list, parent_, index_);
    CloneItemsInto(*copy);
    copy->StandApart(std::move(lists));
    return copy.release();
}

InternalElement* SegmentGroupImpl::CloneWithParent(InternalElement* newParent) {
    // With a new parent the copy writes with that parent's list. With none it shares this group's
    // list, unlike Clone, so it depends on that list staying alive.
    SeparatorList* list = newParent ? newParent->GetSeparatorList() : separatorList_;
    auto copy = std::make_unique<SegmentGroupImpl>(messageDefn_, item_, list, newParent, index_);
    CloneItemsInto(*copy);
    return copy.release();
}

const char* SegmentGroupImpl::GetName() {
    return item_->Name().Text();
}

const char16_t* SegmentGroupImpl::SetEncodedValue(const char16_t* text) {
    SetModified(true);
    const SegmentDefn* first = nullptr;
    if (ItemCount() > 0 && Item(0).GetKind() == MessageItemDefn::kSegment)
        first = Item(0).Segment();
    // Separators are resolved before parsing, because the text cannot be split without them. The
    // first item's segment is passed only if that item is a segment; otherwise first stays null.
    ResolveSeparatorsUpTo(separatorList_, messageDefn_ ? messageDefn_->OwnerSet() : nullptr, first,
                          -1);
    // Parse errors are collected only because ParseText takes a map, and are dropped on return.
    // The caller learns just where reading stopped.
    ParseErrorMap discarded;
    return ParseText(text, &discarded);
}

// Returns the place where reading stopped; a result equal to the input means the group took
// nothing. With items A (required), B (optional) and C (required) and a text holding A then C, A
// moves the position, B leaves it unchanged and loses its element, and C moves it again. Earlier
// content is cleared first, even when the text is null.
const char16_t* SegmentGroupImpl::ParseText(const char16_t* text, ParseErrorMap* errors) {
    SetEmpty();
    const char16_t* current = text ? text : u"";
    if (ItemCount() == 0) return current;
    const bool choice = Group().IsChoice();
    for (int32_t i = 0; i < ItemCount(); ++i) {
        InternalElement* child = GetOrCreateItem(i);
        const char16_t* rest = child->ParseText(current, errors);
        if (!rest || rest == current) {
            // Nothing of this item: its element goes, and a required item
            // that is not there ends the group having taken nothing.
            child->RemoveParseErrors(errors);
            // The child's errors are taken out of the map before this line destroys the child,
            // since the child is what removes them.
            items_.Clear(size_t(i));
            if (Item(i).IsRequired()) return text ? text : current;
            continue;
        }
        current = rest;
        // The first alternative that takes text settles a choice, so later ones are not tried and
        // their slots stay empty.
        if (choice) return current;
    }
    return current;
}

std::u16string SegmentGroupImpl::GetEncodedValue() {
    return tree::EncodeAlone(*this, messageDefn_ ? messageDefn_->OwnerSet() : nullptr);
}

void SegmentGroupImpl::SetValue(const char16_t* text) {
    // Null or empty text empties the group without parsing or resolving separators.
    if (tree::TextLength(text) == 0)
        SetEmpty();
    else
        SetEncodedValue(text);
}

ElementCollection SegmentGroupImpl::GetElementCollection(const char* selection) {
    if (!selection) throw BadParameter();
    const path::Step step = path::Split(selection);
    if (!path::IsStar(step.name)) {
        if (ItemCount() == 0) throw BadParameter();
        return SelectNamedItem(step.name, step.rest, selection);
    }
    ElementCollection out;
    const int32_t count = GetElementCount();
    // For a star step, f counts flat elements, which is why the definition is asked with
    // GetFlatItem and not Item. Absent children add nothing to the selection.
    for (int32_t f = 0; f < count; ++f) {
        InternalElement* child = PresentAt(f);
        if (!child) continue;
        AddSelection(out, child, step.rest, Group().GetFlatItem(f)->IsRequired());
    }
    return out;
}

ElementMetaData* SegmentGroupImpl::GetMetaData() {
    // The metadata belongs to the item definition, not to this group, so callers must not delete
    // it.
    return const_cast<ElementMetaData*>(&item_->GetMetaData());
}

bool SegmentGroupImpl::GetUserData(const char16_t* key, std::u16string& out) {
    const MessageSetDefn* set = item_->OwnerSet();
    const MessageWarehouseDefn* warehouse = set ? set->Warehouse() : nullptr;
    // Without a set or a warehouse the answer is false and out is left untouched.
    return warehouse && warehouse->LookUpUserData(key, item_->UserData(), out);
}

void SegmentGroupImpl::WriteStructure(SeparatorList* writer) {
    // An optional empty group leaves no trace in the output. A required one goes on, and unless it
    // is a choice it writes its group separators even when empty.
    if (!item_->IsRequired() && IsEmpty()) return;
    if (Group().IsChoice()) {
        // Only the first alternative that holds something is written.
        InternalElement* chosen = nullptr;
        items_.ForEach([&](auto& child) {
            if (!chosen && child && !child->IsEmpty()) chosen = child.get();
        });
        if (chosen) chosen->WriteStructure(writer);
        return;
    }
    writer->WriteSeparator(SeparatorList::kBefore, v3SepGroup);
    WriteItems(writer, false);
    writer->WriteSeparator(SeparatorList::kClosing, v3SepGroup);
}

int32_t SegmentGroupImpl::GetGroupCount() {
    return SumOverGroupItems(1, &InternalElement::GetGroupCount);
}

int32_t SegmentGroupImpl::GetMessageCount() {
    return SumOverGroupItems(0, &InternalElement::GetMessageCount);
}

void SegmentGroupImpl::ValidateInto(std::list<ValidationError>& errors, SeparatorList* separators) {
    // The group's path is made for its first finding only: most groups
    // have none, and a path made is kept with the group.
    std::optional<std::string> made;
    auto groupPath = [&]() -> const std::string& {
        if (!made) made = GetPath();
        return *made;
    };
    // An empty optional group has nothing to check, not even its condition. An empty required one
    // gets its finding and is still walked, so its missing items are reported as well.
    if (IsEmpty()) {
        if (!item_->IsRequired()) return;
        tree::AddFinding(errors, groupPath(), kRequiredGroupMissing);
    }
    const bool choice = Group().IsChoice();
    const bool unordered = Group().IsUnordered();
    bool chosen = false;
    int32_t taken = 0;
    ForEachItemSlot([&](int32_t i, InternalElement* child) {
        const MessageItemDefn& item = Item(i);
        const std::string_view name = item.Name().View();
        auto itemPath = [&] {
            std::string text = groupPath();
            path::AppendName(text, name);
            return text;
        };
        if (child) {
            // Each present child after the first in a choice adds a violation and is not checked
            // itself.
            if (choice && chosen) {
                tree::AddFinding(errors, groupPath(), kChoiceGroupViolation);
                return;
            }
            child->ValidateInto(errors, separators);
            chosen = true;
            // A repeated item counts with its number of occurrences, any other child as one. Three
            // occurrences of one item and a single segment give 4, which is too many if the
            // group's maximum is 3. An optional child that is empty does not count.
            if (unordered && (item.IsRequired() || !child->IsEmpty()))
                taken += child->GetElementKind() == kRepeatElement ? child->GetElementCount() : 1;
        } else if (item.IsRequired() && !choice) {
            // A missing message set is checked through a temporary element, so the findings come
            // from its own check. For a segment or group one finding at the item's path is enough.
            switch (item.GetKind()) {
            case MessageItemDefn::kMessageSet: {
                TemporaryItem temporary(*this, i);
                temporary->ValidateInto(errors, separators);
                break;
            }
            case MessageItemDefn::kSegment:
                tree::AddFinding(errors, itemPath(), kRequiredSegmentMissing);
                break;
            default:
                tree::AddFinding(errors, itemPath(), kRequiredGroupMissing);
                break;
            }
            // The missing item is already reported, so its minimum is counted as present;
            // otherwise the same gap could also show up as too few items.
            if (unordered) taken += item.MinRepeats();
        } else if (item.Condition()) {
            // The condition needs an element to be evaluated from, so one is put in the item's
            // place for this block only. True means the absent item was needed.
            TemporaryItem temporary(*this, i);
            if (EvaluateCondition(*item.Condition(), *temporary))
                tree::AddFinding(errors, groupPath() + "/" + std::string(name),
                                 kRequiredBySituationalRule);
        }
    });
    // In an unordered group the item's repeat counts limit the total of children taken, not
    // repeats of the group. A maximum of 0 means no upper limit.
    if (unordered) {
        const int32_t least = item_->MinRepeats();
        const int32_t most = item_->MaxRepeats();
        if (taken < least)
            tree::AddFinding(errors, groupPath(), kUnorderedGroupTooFew);
        else if (most != 0 && taken > most)
            tree::AddFinding(errors, groupPath(), kUnorderedGroupTooMany);
    }
    if (item_->Condition() && !EvaluateCondition(*item_->Condition(), *this))
        tree::AddFinding(errors, groupPath(), kSituationalRuleViolated);
}

void SegmentGroupImpl::BuildPath(std::string& path) {
    // A cached path replaces whatever the caller's string held. It stays in use until
    // DropCachedPaths, so a change that affects the path must be followed by that call.
    if (cachedPath_) {
        path = cachedPath_.View();
        return;
    }
    AppendItemStep(path, GetName());
    cachedPath_.Assign(path);
}

bool SegmentGroupImpl::IsHiddenGroup() {
    return item_->IsHidden();
}

void SegmentGroupImpl::DropCachedPaths() {
    cachedPath_.Reset();
    // The base class's version is hidden by this override and has to be called explicitly, or its
    // own work would be skipped.
    ItemContainer::DropCachedPaths();
}

InternalElement* SegmentGroupImpl::GetFirstSegment() {
    // Follows slot 0 down through nested groups until it meets an element of another kind. The
    // result is null if a first slot on the way is empty, even when later slots are filled.
    InternalElement* element = PresentItem(0);
    while (element && element->GetElementKind() == kGroupElement)
        element = static_cast<SegmentGroupImpl*>(element)->PresentItem(0);
    return element;
}

} // namespace msglib
