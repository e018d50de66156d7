/*
 * Gives elements of the message tree their shared behaviour: building paths, looking elements up
 * by path, and passing questions up the chain of parents. Path building climbs through parent_
 * first and adds its own step on the way back, so steps come out from the root down. Lookups take
 * one step and hand the remaining text to the element found. A separator change goes to the
 * separator list and, where a definition names one, to the field that carries it; both must end up
 * agreeing. The last part lets a copy outlive the parent it names, with links on both sides that
 * are undone when either goes.
 */
#include "msglib/instances/InternalElement.h"

#include "msglib/defs/FieldTypes.h"

#include "msglib/instances/ElementPath.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/text/Exceptions.h"

#include <algorithm>

namespace msglib {

namespace {

// Positions inside a field value beyond this are refused: no header places a
// separator that far in.
constexpr int32_t kMaxFieldPosition = 65535;

// The sum of the widths of the first `count` items; each item is one
// position without a table.
int32_t WidthBefore(const std::vector<int32_t>* widths, int32_t count) {
    if (!widths) return count;
    int32_t sum = 0;
    const int32_t n = std::min(count, int32_t(widths->size()));
    for (int32_t i = 0; i < n; ++i)
        sum += (*widths)[size_t(i)];
    // Items past the end of the table count as one position each: widths 1, 3, 2 with a count of 5
    // give 6 + 2 = 8.
    return sum + std::max(0, count - n);
}

bool SameText(std::string_view a, std::string_view b) {
    return a == b;
}

} // namespace

std::string InternalElement::GetPath() {
    std::string path;
    BuildPath(path);
    return path;
}

const void* InternalElement::GetBinaryValue(int32_t*) {
    throw IllegalOperation();
}

// The position among the parent's items with widths counted in. With widths 1 and 3 in the parent,
// the item at index_ 2 reports 4. Inside a hidden group the item's own index_ is added to the
// width before the group: index_ 1 in a group at index 2 of that same outer element gives 1 + 4 =
// 5.
int32_t InternalElement::GetElementIndex() {
    if (!parent_) return index_;
    if (parent_->IsHiddenGroup()) {
        InternalElement* outer = parent_->GetInternalParent();
        const std::vector<int32_t>* widths = outer ? outer->GetItemWidths() : nullptr;
        return index_ + WidthBefore(widths, parent_->GetIndex());
    }
    const int32_t kind = parent_->GetElementKind();
    // Widths are applied under messages and groups only; under other parents the stored index is
    // the answer.
    if (kind != kMessageElement && kind != kGroupElement) return index_;
    const std::vector<int32_t>* widths = parent_->GetItemWidths();
    if (!widths) return index_;
    return WidthBefore(widths, index_);
}

// The range check comes first, so a bad kind throws even for an element without a list; a valid
// kind without a list reads as empty text.
std::u16string InternalElement::GetSeparatorValue(int32_t kind) {
    if (kind < 0 || kind >= kSeparatorKindCount) throw BadParameter();
    if (!separatorList_) return std::u16string();
    return separatorList_->GetSeparatorSlot(kind);
}

// Writes the separator to the list, then into the field that its definition names. If that field
// cannot be found or does not keep the text, the slot goes back to its earlier state and the
// exception reaches the caller.
void InternalElement::SetSeparatorValue(int32_t kind, const char16_t* value) {
    if (kind < 0 || kind >= kSeparatorKindCount) throw BadParameter();
    if (!separatorList_) throw IllegalOperation();
    SeparatorList& list = *separatorList_;
    const std::u16string text = value ? std::u16string(value) : std::u16string();
    // A copy, not a reference: the slot is overwritten next, and the catch block needs its earlier
    // content.
    const SeparatorImpl saved = list.Slot(kind);

    SeparatorImpl& slot = list.Slot(kind);
    slot.value = text;
    slot.usesDefault = false;
    list.MarkTriesChanged();

    const SeparatorDefn* defn = slot.definition;
    // Without a field to carry it, the separator lives in the list alone and the change is
    // complete here.
    if (!defn || defn->FieldPath().Empty()) return;
    try {
        const std::string path(defn->FieldPath().View());
        // Defining paths name fields from the message down, so they are
        // looked up from the enclosing message when there is one.
        InternalElement* from = GetEnclosingMessage();
        if (!from) from = this;
        auto* field = dynamic_cast<InternalElement*>(from->GetElementByPath(path.c_str()));
        // Covers both a lookup that yields null and an element that is not an InternalElement.
        if (!field) throw BadParameter();
        if (field->GetMetaType() != 0) return; // a composite keeps its text

        const int32_t position = defn->Position();
        if (position < 0 || position > kMaxFieldPosition) throw BadParameter();
        // The replaced range ends where the next separator that the same
        // field defines begins.
        int32_t end = position + 1;
        bool found = false;
        for (int32_t k = 0; k < kSeparatorKindCount; ++k) {
            const SeparatorDefn* other = list.Slot(k).definition;
            if (!other || !SameText(other->FieldPath().View(), defn->FieldPath().View())) continue;
            if (other->Position() <= position) continue;
            if (!found || other->Position() < end) end = other->Position();
            found = true;
        }
        const std::u16string oldText = field->GetValue();
        std::u16string fieldText = oldText;
        // A short value is padded with the Filler separator (a space without
        // one): values travel as NUL-terminated texts, so NUL padding would
        // cut the value before the separator.
        const std::u16string& filler = list.GetSeparatorSlot(v3SepFiller);
        const char16_t pad = filler.empty() || filler[0] == 0 ? u' ' : filler[0];
        // For position 3 and the field text "ab", two pad characters make the length 4, and the
        // separator then replaces the last of them.
        if (fieldText.size() < size_t(position) + 1) fieldText.resize(size_t(position) + 1, pad);
        // The end is held to the text's length. Both limits are at least position + 1 by now, so
        // the subtraction in the next step cannot go below one.
        const size_t replaceEnd = std::min(fieldText.size(), size_t(end));
        fieldText.replace(size_t(position), replaceEnd - size_t(position), text);
        field->SetValue(fieldText.c_str());
        // The field is read back because a SetValue that returns normally is not taken as proof.
        // Only the separator's own range is compared, so the field may alter the rest. The size
        // test must come first: compare throws when the position lies past the end.
        const std::u16string stored = field->GetValue();
        if (stored.size() < size_t(position) + text.size() ||
            stored.compare(size_t(position), text.size(), text) != 0) {
            // The field did not keep the separator where it belongs.
            field->SetValue(oldText.c_str());
            throw BadParameter();
        }
    } catch (...) {
        // The separator and the field that carries it must not disagree.
        list.Slot(kind) = saved;
        // The tries are marked a second time because the slot has changed again since the first
        // mark.
        list.MarkTriesChanged();
        throw;
    }
}

// SetSeparatorValue relies on 0 meaning a plain field; any other answer keeps it from writing into
// the element.
int32_t InternalElement::GetMetaType() {
    switch (GetElementKind()) {
    case kFieldElement:
        return 0;
    case kCompositeElement:
        return 1;
    case kSegmentElement:
        return 2;
    case kGroupElement:
        return 3;
    case kMessageElement:
        return 4;
    case kMessageSetElement:
        return 5;
    default:
        return -1; // a repeat reports what it repeats
    }
}

bool InternalElement::HasItem(int32_t) {
    throw IllegalOperation();
}

bool InternalElement::AttachItem(InternalElement*, int32_t) {
    return false;
}

bool InternalElement::IsRequired() {
    return false;
}

bool InternalElement::IsRequiredItemMissing(const int32_t*, const int32_t*) {
    return false;
}

void InternalElement::WriteField(bool, SeparatorList*) {}

void InternalElement::WriteStructure(SeparatorList*) {}

void InternalElement::BuildNumericalPath(std::string&) {}

// The question climbs from parent to parent; an element without a parent answers false here, and
// SetModified has no effect on it.
bool InternalElement::IsModified() {
    return parent_ ? parent_->IsModified() : false;
}

void InternalElement::SetModified(bool modified) {
    if (parent_) parent_->SetModified(modified);
}

const char16_t* InternalElement::ParseText(const char16_t* text, ParseErrorMap*) {
    return text;
}

void InternalElement::SetMessageDefn(const MessageDefn*) {}

void InternalElement::SetVariableType(InternalElement*, std::unique_ptr<VariableFieldDefn>) {}

void InternalElement::RefreshVariableFields(int32_t, int32_t, int32_t) {}

bool InternalElement::HasFieldEquation(int32_t) {
    return false;
}

long double InternalElement::EvaluateFieldEquation(int32_t) {
    throw IllegalOperation();
}

void InternalElement::GetFieldEquationText(std::u16string&, int32_t) {
    throw IllegalOperation();
}

// Creates nothing itself: the result is whatever GetElementAt yields, or null if that is not an
// InternalElement.
InternalElement* InternalElement::GetOrCreateItem(int32_t index) {
    return dynamic_cast<InternalElement*>(GetElementAt(index));
}

void InternalElement::RemoveParseErrors(ParseErrorMap*) {}

std::string InternalElement::GetNumericalPath() {
    std::string path;
    BuildNumericalPath(path);
    return path;
}

// The search starts at the element itself, so a message returns itself. Null means that no message
// stands above, and callers must handle it.
InternalElement* InternalElement::GetEnclosingMessage() {
    InternalElement* e = this;
    while (e && e->GetElementKind() != kMessageElement)
        e = e->parent_;
    return e;
}

// Skips one hidden level at most, and the result can be null.
InternalElement* InternalElement::ParentSkippingHiddenGroup() {
    if (parent_ && parent_->IsHiddenGroup()) return parent_->parent_;
    return parent_;
}

// Stops before the named segment: for items A, B, C and the segment C, the fields of A and B get
// defaults. A name that is not in the list lets the loop run over every item.
void InternalElement::DefaultSeparatorsBefore(SeparatorList* list,
                                              const std::vector<std::string>& headerItems,
                                              std::string_view segmentName) {
    if (!list) return;
    for (const std::string& item : headerItems) {
        if (item == segmentName) break;
        list->DefaultSeparatorsOfField(CharString(item));
    }
}

// Items before the named segment are marked whole, while the segment itself is marked only as far
// as fieldCount. For items A, B, C with segment B and a count of 2, A is marked whole, B for two
// fields, and C is left alone. A null segmentName marks every item.
void InternalElement::ResolveSeparatorsUpTo(SeparatorList* list,
                                            const std::vector<std::string>& headerItems,
                                            const std::string* segmentName,
                                            const std::vector<std::string>& segmentFieldNames,
                                            int32_t fieldCount) {
    if (!list) return;
    for (const std::string& item : headerItems) {
        if (segmentName && item == *segmentName) {
            if (fieldCount >= 1)
                list->MarkChildFieldSeparatorsSet(item, segmentFieldNames, fieldCount);
            return;
        }
        list->MarkSeparatorsOfItemSet(item);
    }
}

// ---- path steps ------------------------------------------------------------------------------

namespace {
bool RepeatingParent(InternalElement* parent) {
    return parent && parent->GetNodeType() == v3Repeating;
}
} // namespace

// A message without a parent adds no step, so paths below it start with the step of its child.
void InternalElement::AppendMessageStep(std::string& path) {
    if (!parent_) return;
    parent_->BuildPath(path);
    path::AppendIndex(path, index_);
}

void InternalElement::AppendNamedStep(std::string& path, std::string_view name) {
    if (parent_) parent_->BuildPath(path);
    path::AppendName(path, name);
}

void InternalElement::AppendItemStep(std::string& path, std::string_view name) {
    if (!parent_) {
        // Replaces whatever the path held instead of appending: the root begins the path.
        path = std::string(name);
        return;
    }
    parent_->BuildPath(path);
    // A hidden group leaves no trace in the path, in keeping with ParentSkippingHiddenGroup, which
    // passes over it on the way up.
    if (IsHiddenGroup()) return;
    if (RepeatingParent(parent_))
        path::AppendIndex(path, index_);
    else
        path::AppendName(path, name);
}

// Follows the same choice as AppendItemStep, with the index form under a repeating parent, but
// writes a number where that one writes a name.
void InternalElement::AppendFieldNumericalStep(std::string& path) {
    if (parent_) parent_->BuildNumericalPath(path);
    if (RepeatingParent(parent_))
        path::AppendIndex(path, index_);
    else
        path::AppendNumerical(path, index_);
}

void InternalElement::AppendRepeatNumericalStep(std::string& path) {
    if (parent_) parent_->BuildNumericalPath(path);
    path::AppendNumerical(path, index_);
}

// ---- lookups -----------------------------------------------------------------------------------

MessageElement* InternalElement::LookUpFromParent(const std::string& rest) {
    InternalElement* target = ParentSkippingHiddenGroup();
    if (!target) throw BadParameter();
    return rest.empty() ? target : target->GetElementByPath(rest.c_str());
}

// Takes one step and leaves the rest to the element found. The parent keyword is tried only when
// there is a parent; otherwise the text is read as an occurrence. A null path is read as an empty
// one, and a missing occurrence throws.
MessageElement* InternalElement::LookUpOccurrence(const char* pathText) {
    const std::string_view text = pathText ? pathText : "";
    std::string rest;
    if (parent_ && path::StartsWithParentKeyword(text, rest)) return LookUpFromParent(rest);
    const path::Occurrence occurrence = path::ParseOccurrence(text);
    MessageElement* element = GetElementAt(occurrence.index);
    if (!element) throw BadParameter();
    return occurrence.rest.empty() ? element : element->GetElementByPath(occurrence.rest.c_str());
}

MessageElement* InternalElement::LookUpFromField(const char* pathText) {
    const std::string_view text = pathText ? pathText : "";
    std::string rest;
    if (parent_ && path::StartsWithParentKeyword(text, rest)) return LookUpFromParent(rest);
    // A field can be left only upwards, so any other path is refused.
    throw IllegalOperation();
}

// Collects in index order. Unlike LookUpOccurrence, it passes over a missing occurrence, so the
// result may be empty.
ElementCollection InternalElement::SelectOccurrences(const char* selection) {
    const path::OccurrenceSelection chosen =
        path::ParseOccurrenceSelection(selection ? selection : "");
    ElementCollection result;
    auto visit = [&](MessageElement* element) {
        if (!element) return;
        if (chosen.rest.empty())
            result.Add(element);
        else
            result.AddAll(element->GetElementCollection(chosen.rest.c_str()));
    };
    if (chosen.all) {
        const int32_t count = GetElementCount();
        for (int32_t i = 0; i < count; ++i)
            visit(GetElementAt(i));
    } else {
        visit(GetElementAt(chosen.index));
    }
    return result;
}

// ---- copies that stand apart ---------------------------------------------------------------

// Kept in the life of an element (see StandApart): as a copy, the element,
// the links of the parent it names and the lists it writes with; as a
// parent, the copies that name it. Each side tells the other when it goes.
struct ElementCopyLinks {
    // Runs when the element's life ends, in both of its roles. Copies that name it lose their
    // parent, and its own entry leaves the list of the parent it names.
    ~ElementCopyLinks() {
        for (InternalElement* copy : namedBy) {
            ElementCopyLinks* theirs = copy->LifeIfAny()->copyLinks.get();
            // Cleared so that the copy's own destructor does not later reach into the namedBy list
            // that is going away here.
            theirs->parentLinks = nullptr;
            copy->LoseParent(self);
        }
        if (parentLinks) {
            auto& copies = parentLinks->namedBy;
            copies.erase(std::remove(copies.begin(), copies.end(), self), copies.end());
        }
    }
    // The element whose life this is.
    InternalElement* self = nullptr;
    // The copies naming the element as their parent.
    std::vector<InternalElement*> namedBy;
    // The links of the parent the copy names, while it is there.
    ElementCopyLinks* parentLinks = nullptr;
    // The lists the copy writes with.
    std::vector<std::unique_ptr<SeparatorList>> lists;
};

// Defined here because deleting copyLinks needs the complete ElementCopyLinks type.
ElementLife::ElementLife() = default;
ElementLife::~ElementLife() = default;

// Copies a list and everything that encloses it, innermost first. A within B within C gives copies
// of A, B and C, each linked to the next copy, so the chain does not lean on the originals.
std::vector<std::unique_ptr<SeparatorList>>
InternalElement::CopyListChain(const SeparatorList* list) {
    std::vector<std::unique_ptr<SeparatorList>> chain;
    if (!list) return chain;
    chain.push_back(std::make_unique<SeparatorList>(*list));
    // The raw pointers held by link and SetEnclosing survive growth of the vector, since each list
    // has its own heap allocation.
    for (SeparatorList* link = chain.back().get(); link->Enclosing(); link = chain.back().get()) {
        chain.push_back(std::make_unique<SeparatorList>(*link->Enclosing()));
        link->SetEnclosing(chain.back().get());
    }
    return chain;
}

namespace {

ElementCopyLinks& LinksOf(const std::shared_ptr<ElementLife>& life, InternalElement* self) {
    if (!life->copyLinks) {
        life->copyLinks = std::make_unique<ElementCopyLinks>();
        life->copyLinks->self = self;
    }
    return *life->copyLinks;
}

} // namespace

// Takes ownership of the lists and registers this element with its parent, so that whichever goes
// first can tell the other.
void InternalElement::StandApart(std::vector<std::unique_ptr<SeparatorList>> lists) {
    if (lists.empty() && !parent_) return;
    ElementCopyLinks& mine = LinksOf(Life(), this);
    for (auto& list : lists)
        mine.lists.push_back(std::move(list));
    // The parent is registered once; a later call only adds its lists. A second entry in namedBy
    // would make the parent's end visit this copy twice.
    if (!parent_ || mine.parentLinks) return;
    ElementCopyLinks& theirs = LinksOf(parent_->Life(), parent_);
    theirs.namedBy.push_back(this);
    mine.parentLinks = &theirs;
}

void InternalElement::LoseParent(const InternalElement* parent) {
    // A copy attached somewhere since keeps its new parent.
    if (parent_ != parent) return;
    parent_ = nullptr;
    index_ = 0;
    // The paths kept below started at the parent.
    DropCachedPaths();
}

} // namespace msglib
