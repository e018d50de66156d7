/*
 * Holds the occurrences of one repeating item of a message, each a segment or a segment group
 * depending on the item's kind, and carries out element operations by passing them on to the
 * occurrences in order. The occurrences sit in the item itself while there are at most two and in
 * a separate array beyond that; the count alone tells which storage is live, so changes to the
 * number go through the append, erase and clear helpers. Text is read by adding occurrences until
 * one takes nothing. Repeat limits are not enforced when occurrences are added or removed;
 * validation reports them.
 */
#include "RepeatItemImpl.h"

#include "TreeSupport.h"

#include "SegmentGroupImpl.h"
#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageItemDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/instances/ParseContext.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/text/Exceptions.h"
#include "msglib/text/ParseArena.h"
#include "msglib/tree/ItemContainer.h"
#include "msglib/tree/SegmentImpl.h"

#include <algorithm>
#include <memory>

namespace msglib {

// An empty occurrence that sits at the end of the item for the length of a scope, so that writing
// and counting can ask it what an empty one gives. It goes in and out without SetModified, so a
// read does not mark the item as changed. Nothing else may be appended while it exists, since it
// finds itself as the last occurrence.
class RepeatItemImpl::TemporaryOccurrence {
public:
    explicit TemporaryOccurrence(RepeatItemImpl& owner) : owner_(owner) {
        owner_.AppendOccurrence(owner_.NewOccurrence(int32_t(owner_.count_)));
    }
    ~TemporaryOccurrence() {
        owner_.Occurrence(owner_.count_ - 1).reset();
        owner_.EraseOccurrence(owner_.count_ - 1);
    }
    TemporaryOccurrence(const TemporaryOccurrence&) = delete;
    TemporaryOccurrence& operator=(const TemporaryOccurrence&) = delete;
    InternalElement* operator->() const { return owner_.Occurrence(owner_.count_ - 1).get(); }

private:
    RepeatItemImpl& owner_;
};

RepeatItemImpl::RepeatItemImpl(const MessageDefn* messageDefn, const MessageItemDefn* item,
                               SeparatorList* separators, InternalElement* parent, int32_t index)
    : InternalElement(separators, parent, index), messageDefn_(messageDefn), item_(item) {
    // The other methods use the definition without a check, so it must be there from the start;
    // the message definition may be null.
    if (!item_) throw BadParameter();
}

// The inline slots share their storage with the array pointer, so no destructor runs for them by
// itself. ClearOccurrences leaves them live and empty whichever storage was in use, which makes
// the explicit destruction right in both cases.
RepeatItemImpl::~RepeatItemImpl() {
    for (auto& o : Occurrences())
        ReleaseElement(o);
    ClearOccurrences();
    for (auto& slot : store_.inline_)
        slot.~Element();
}

// ---- the occurrence store --------------------------------------------------------------------

static_assert(sizeof(RepeatItemImpl) <= sizeof(InternalElement) + 5 * sizeof(void*),
              "the count shares the base's last word; two occurrences fit in the item");

namespace {

// An occurrence array of `room` empty slots, from the parse's arena while
// one is current, like the item.
std::unique_ptr<InternalElement>* NewOccurrenceArray(size_t room) {
    auto* array = static_cast<std::unique_ptr<InternalElement>*>(
        ParseArena::Allocate(room * sizeof(std::unique_ptr<InternalElement>)));
    // The slots must be live null pointers before anything is move-assigned into them.
    std::uninitialized_value_construct_n(array, room);
    return array;
}

// Frees an occurrence array whose slots from `used` on are empty.
void DeleteOccurrenceArray(std::unique_ptr<InternalElement>* array, size_t used) {
    // Slots past `used` hold null, so leaving out their destructors loses nothing. The memory goes
    // back through ParseArena because it came from there.
    std::destroy_n(array, used);
    ParseArena::Free(array);
}

} // namespace

// The span is good until the next append, erase or clear, which may switch or replace the storage.
// Pointers to the occurrences themselves stay good, as only the owning slots move.
std::span<RepeatItemImpl::Element> RepeatItemImpl::Occurrences() {
    return {count_ <= kInline ? store_.inline_ : store_.heap_, size_t(count_)};
}

// Takes the occurrence only once there is room for it: when the allocation throws, the caller's
// pointer still owns it and the item is unchanged. AttachItem relies on this.
void RepeatItemImpl::AppendOccurrence(Element&& occurrence) {
    if (count_ < kInline) {
        store_.inline_[count_++] = std::move(occurrence);
        return;
    }
    // The array is full at a power of two (or when the item's own room is).
    if (count_ == kInline || (count_ & (count_ - 1)) == 0) {
        // The third occurrence makes an array of 4, the fifth one of 8, the ninth one of 16. After
        // erasing from 5 to 4 the array still has room for 8, and the next append just makes a new
        // one of that size.
        const size_t room = count_ == kInline ? 4 : size_t(count_) * 2;
        Element* grown = NewOccurrenceArray(room);
        std::span<Element> held = Occurrences();
        std::move(held.begin(), held.end(), grown);
        // The count still tells where the old slots are. They must be ended before the array
        // pointer is stored, because it lies over the inline slots.
        if (count_ == kInline) {
            for (auto& slot : store_.inline_)
                slot.~Element();
        } else {
            DeleteOccurrenceArray(store_.heap_, count_);
        }
        store_.heap_ = grown;
    }
    store_.heap_[count_++] = std::move(occurrence);
}

void RepeatItemImpl::EraseOccurrence(size_t index) {
    std::span<Element> held = Occurrences();
    std::move(held.begin() + std::ptrdiff_t(index) + 1, held.end(),
              held.begin() + std::ptrdiff_t(index));
    // When the last occurrence is the one erased, nothing was moved and this is what deletes it;
    // otherwise the slot is already null.
    held.back().reset();
    // Compares the count before the decrement: going from 5 to 4 keeps the array, going from 3 to
    // 2 goes on to move the rest into the item.
    if (count_-- != kInline + 1) return;
    // Back to two: they move into the item.
    Element* array = store_.heap_;
    // The array's address was copied out first, since building the inline slots overwrites it.
    for (uint32_t i = 0; i < kInline; ++i)
        ::new (static_cast<void*>(&store_.inline_[i])) Element(std::move(array[i]));
    DeleteOccurrenceArray(array, kInline + 1);
}

// Leaves live, empty inline slots in either case, so that the next append can assign to them.
void RepeatItemImpl::ClearOccurrences() {
    if (count_ > kInline) {
        DeleteOccurrenceArray(store_.heap_, count_);
        for (auto& slot : store_.inline_)
            ::new (static_cast<void*>(&slot)) Element();
    } else {
        for (auto& slot : store_.inline_)
            slot.reset();
    }
    count_ = 0;
}

bool RepeatItemImpl::IsGroupItem() const {
    return item_->GetKind() == MessageItemDefn::kGroup;
}

// The new element names this item as its parent and shares its separator list, but is not yet
// held: the caller must append it at the position given.
std::unique_ptr<InternalElement> RepeatItemImpl::NewOccurrence(int32_t index) {
    if (IsGroupItem())
        return std::make_unique<SegmentGroupImpl>(messageDefn_, item_, separatorList_, this, index);
    return std::make_unique<SegmentImpl>(messageDefn_, item_, separatorList_, this, index, -1,
                                         true);
}

// ---- occurrences -----------------------------------------------------------------------------

MessageElement* RepeatItemImpl::AppendElement(const char*) {
    AppendOccurrence(NewOccurrence(int32_t(count_)));
    SetModified(true);
    return Occurrence(count_ - 1).get();
}

void RepeatItemImpl::RemoveAllElements() {
    for (auto& o : Occurrences())
        ReleaseElement(o);
    ClearOccurrences();
    SetModified(true);
}

void RepeatItemImpl::RemoveElementAt(int32_t index) {
    if (index < 0 || index >= GetElementCount()) throw BadParameter();
    ReleaseElement(Occurrence(size_t(index)));
    EraseOccurrence(size_t(index));
    // The later occurrences move down: their paths name the new positions.
    for (size_t i = size_t(index); i < count_; ++i) {
        // Removing index 1 of four leaves those from 2 and 3 at 1 and 2, so both the index and the
        // paths cached below must be renewed.
        Occurrence(i)->SetIndex(int32_t(i));
        Occurrence(i)->DropCachedPaths();
    }
    SetModified(true);
}

MessageElement* RepeatItemImpl::GetElementByPath(const char* path) {
    if (!path) throw BadParameter();
    return LookUpOccurrence(path);
}

MessageElement* RepeatItemImpl::GetElementAt(int32_t index) {
    if (index < 0 || index >= GetElementCount()) throw BadParameter();
    return Occurrence(size_t(index)).get();
}

// Creates nothing: an index outside the present occurrences throws, as in GetElementAt.
InternalElement* RepeatItemImpl::GetOrCreateItem(int32_t index) {
    return static_cast<InternalElement*>(GetElementAt(index));
}

bool RepeatItemImpl::HasItem(int32_t index) {
    return index >= 0 && index < GetElementCount() && Occurrence(size_t(index));
}

// Appends at the end whatever index is asked for. On success the item owns the child; when it
// throws, the caller still does.
bool RepeatItemImpl::AttachItem(InternalElement* child, int32_t) {
    if (!child) throw BadParameter();
    // The child is not this item's until it is in: a parse's segment stays
    // the parse's when there is no room for it.
    Element taken(child);
    try {
        AppendOccurrence(std::move(taken));
    } catch (...) {
        (void)taken.release();
        // The failed append left the child in `taken`, which would delete it on the way out had it
        // not been released.
        throw;
    }
    // The append has already raised the count, so the child's index is one less.
    PlaceElement(*child, messageDefn_, *item_, this, int32_t(count_) - 1);
    return true;
}

bool RepeatItemImpl::IsRequiredItemMissing(const int32_t* first, const int32_t* last) {
    // Without occurrences only a required item is missing; an optional one
    // has nothing below it that could be.
    if (count_ == 0) return item_->IsRequired();
    // One occurrence is enough for a segment item. For a group the question goes to the first
    // occurrence alone, and only when the range holds something.
    if (!IsGroupItem() || !first || first == last) return false;
    return Occurrence(0)->IsRequiredItemMissing(first, last);
}

void RepeatItemImpl::SetEmpty() {
    RemoveAllElements();
}

// True without occurrences, but also when there are some and each is empty, so it does not mean
// that the count is 0.
bool RepeatItemImpl::IsEmpty() {
    for (auto& o : Occurrences())
        if (!o->IsEmpty()) return false;
    return true;
}

const char* RepeatItemImpl::GetName() {
    return item_->Name().Text();
}

MessageElement* RepeatItemImpl::GetParent() {
    return parent_;
}

void RepeatItemImpl::SetBinaryValue(const void*, int32_t) {
    throw IllegalOperation();
}

// The item may stand for several segments or none, so there is no single number to give.
int32_t RepeatItemImpl::GetSegmentNumber() {
    throw IllegalOperation();
}

int32_t RepeatItemImpl::GetSegmentNumberInMessage() {
    throw IllegalOperation();
}

ElementCollection RepeatItemImpl::GetElementCollection(const char* selection) {
    if (!selection) throw BadParameter();
    return SelectOccurrences(selection);
}

// Built at the first call and kept by the item, which owns what is returned. Only the view is
// renewed on later calls.
ElementMetaData* RepeatItemImpl::GetMetaData() {
    if (!metaData_) {
        auto m = std::make_unique<ElementMetaData>();
        m->metaType = GetMetaType();
        m->name = std::string(item_->Name().View());
        m->childCount = 0;
        m->minRepeat = item_->MinRepeats();
        m->maxRepeat = item_->MaxRepeats();
        m->required = item_->IsRequired();
        m->hidden = item_->IsHidden();
        m->choiceGroup = false;
        m->dataType = -1;
        metaData_ = std::move(m);
    }
    // The view the item's own metadata names, which follows the browser.
    metaData_->view = item_->GetMetaData().view;
    return metaData_.get();
}

int32_t RepeatItemImpl::GetMetaType() {
    return IsGroupItem() ? 3 : 2;
}

bool RepeatItemImpl::GetUserData(const char16_t* key, std::u16string& out) {
    const MessageSetDefn* set = item_->OwnerSet();
    const MessageWarehouseDefn* warehouse = set ? set->Warehouse() : nullptr;
    return warehouse && warehouse->LookUpUserData(key, item_->UserData(), out);
}

// ---- text --------------------------------------------------------------------------------------

const char16_t* RepeatItemImpl::SetEncodedValue(const char16_t* text) {
    SetModified(true);
    // Must come before the parse: the occurrences it makes read with this same separator list.
    ResolveSeparatorsUpTo(separatorList_, messageDefn_ ? messageDefn_->OwnerSet() : nullptr,
                          IsGroupItem() ? nullptr : item_->Segment(), -1);
    ParseErrorMap discarded;
    return ParseText(text, &discarded);
}

// Replaces the occurrences and returns the first character none of them took. With text for two
// occurrences followed by something else, a third is tried, takes nothing and is removed, and the
// result points at that something else. Each round must move forward, which ends the loop.
// Occurrences beyond the maximum are kept for validation to report.
const char16_t* RepeatItemImpl::ParseText(const char16_t* text, ParseErrorMap* errors) {
    SetEmpty();
    const char16_t* current = text ? text : u"";
    for (;;) {
        InternalElement* occurrence = static_cast<InternalElement*>(AppendElement(nullptr));
        const char16_t* rest = occurrence->ParseText(current, errors);
        if (!rest || rest == current) {
            // The findings go while the occurrence still exists, because the map is keyed by
            // element.
            occurrence->RemoveParseErrors(errors);
            RemoveElementAt(GetElementCount() - 1);
            return current;
        }
        current = rest;
        if (*current == 0) return current;
    }
}

std::u16string RepeatItemImpl::GetEncodedValue() {
    return tree::EncodeAlone(*this, item_->OwnerSet());
}

// Text left over after the last occurrence is not reported, as the returned position is dropped.
void RepeatItemImpl::SetValue(const char16_t* text) {
    if (tree::TextLength(text) == 0)
        SetEmpty();
    else
        SetEncodedValue(text);
}

void RepeatItemImpl::WriteStructure(SeparatorList* writer) {
    if (count_ == 0 && item_->IsRequired()) {
        // A required item always appears: one empty occurrence stands for it.
        TemporaryOccurrence temporary(*this);
        temporary->WriteStructure(writer);
        return;
    }
    for (auto& o : Occurrences()) {
        o->WriteStructure(writer);
        writer->DrainOutput();
    }
}

// ---- counts ------------------------------------------------------------------------------------

int32_t RepeatItemImpl::CountByPath(const char* path, int32_t countKind) {
    return tree::CountOccurrences(*this, path, countKind);
}

// Counts at least the minimum number of repeats. For a group with a minimum of 3 and one
// occurrence of 4 segments, where an empty one counts 2, the result is 4 + 2 * 2 = 8.
int32_t RepeatItemImpl::GetSegmentCount() {
    // Taken before any temporary occurrence is added, which would raise the count by one.
    const int32_t count = GetElementCount();
    const int32_t least = item_->MinRepeats();
    if (IsGroupItem()) {
        int32_t sum = 0;
        for (auto& o : Occurrences())
            sum += o->GetSegmentCount();
        if (count < least) {
            // Every missing occurrence writes what an empty one writes.
            TemporaryOccurrence temporary(*this);
            sum += (least - count) * temporary->GetSegmentCount();
        }
        return sum;
    }
    if (count < least) return least;
    // A required segment item counts its empty occurrences too. An optional one counts those with
    // content: three occurrences, one of them empty, and a minimum of 0 give 2.
    if (item_->IsRequired()) return count;
    int32_t present = 0;
    for (auto& o : Occurrences())
        if (!o->IsEmpty()) ++present;
    return std::max(present, least);
}

// Unlike the segment count, this adds nothing for occurrences missing below the minimum.
int32_t RepeatItemImpl::GetGroupCount() {
    if (!IsGroupItem()) return 0;
    int32_t sum = 0;
    for (auto& o : Occurrences())
        sum += o->GetGroupCount();
    return sum;
}

int32_t RepeatItemImpl::GetMessageCount() {
    if (!IsGroupItem()) return 0;
    int32_t sum = 0;
    for (auto& o : Occurrences())
        sum += o->GetMessageCount();
    return sum;
}

// ---- copies, checks, paths -------------------------------------------------------------------

MessageElement* RepeatItemImpl::Clone() {
    // The copy may outlive this item's tree: it writes with lists of its own.
    auto lists = CopyListChain(separatorList_);
    SeparatorList* list = lists.empty() ? nullptr : lists.front().get();
    // The copy names the same parent and index, though the parent does not hold it; the caller
    // owns it.
    auto copy = std::make_unique<RepeatItemImpl>(messageDefn_, item_, list, parent_, index_);
    for (auto& o : Occurrences())
        copy->AppendOccurrence(Element(o->CloneWithParent(copy.get())));
    // Hands over the lists that the copy already points to, so that they live as long as it does.
    copy->StandApart(std::move(lists));
    return copy.release();
}

// The copy uses the new parent's separator list, or this item's when there is no parent. It is not
// put into the parent: the caller gets ownership and must do that.
InternalElement* RepeatItemImpl::CloneWithParent(InternalElement* newParent) {
    SeparatorList* list = newParent ? newParent->GetSeparatorList() : separatorList_;
    auto copy = std::make_unique<RepeatItemImpl>(messageDefn_, item_, list, newParent, index_);
    for (auto& o : Occurrences())
        copy->AppendOccurrence(Element(o->CloneWithParent(copy.get())));
    return copy.release();
}

void RepeatItemImpl::Validate(std::list<ValidationError>& errors) {
    tree::ValidateAlone(*this, errors);
}

void RepeatItemImpl::ValidateInto(std::list<ValidationError>& errors, SeparatorList* separators) {
    const int32_t count = GetElementCount();
    const int32_t least = item_->MinRepeats();
    const int32_t most = item_->MaxRepeats();
    if (count < least) tree::AddCountFinding(errors, GetPath(), kNotEnoughRepeats, count, least);
    // A maximum of 0 means no upper limit. With a maximum of 3, four occurrences give a finding
    // with 4 and 3, and empty ones count as well.
    if (most != 0 && count > most)
        tree::AddCountFinding(errors, GetPath(), kTooManyRepeats, count, most);
    for (auto& o : Occurrences())
        o->ValidateInto(errors, separators);
}

void RepeatItemImpl::BuildPath(std::string& path) {
    AppendNamedStep(path, GetName());
}

void RepeatItemImpl::DropCachedPaths() {
    for (auto& o : Occurrences())
        o->DropCachedPaths();
}

void RepeatItemImpl::RemoveParseErrors(ParseErrorMap* errors) {
    if (!errors) return;
    errors->Erase(this);
    for (auto& o : Occurrences())
        o->RemoveParseErrors(errors);
}

// Drops the occurrences together with their entries in the error map, which may be null. Entries
// are erased before the element they are keyed by goes.
void RepeatItemImpl::DeleteItems(ParseErrorMap* errors) {
    for (auto& o : Occurrences()) {
        if (auto* group = dynamic_cast<SegmentGroupImpl*>(o.get())) {
            group->DeleteItems(errors);
            if (errors) errors->Erase(group);
            // Leaves a null slot that is still counted until the clear at the end, so nothing may
            // walk the occurrences in between.
            o.reset();
            continue;
        }
        auto* segment = dynamic_cast<SegmentImpl*>(o.get());
        if (segment && segment->IsPlaced() && errors) segment->RemoveParseErrors(errors);
        ReleaseElement(o);
    }
    ClearOccurrences();
}

} // namespace msglib
