/*
 * Keeps a segment's fields in one of three states: absent, waiting in the kept table, or built as
 * an element in the side part's slots. Lookups try the built slot first and then the waiting text,
 * and only GetElementAt goes on to build an absent field. Variable fields also have a resolved
 * type in a table keyed by their element's address, so an element and its entry must be made,
 * copied and dropped together. When a selector's value changes, RefreshVariableFields rebuilds the
 * field whose type depends on it. The side part is made on first need, and DropWalkState gives it
 * back once nothing in it is in use.
 */
#include "msglib/tree/SegmentImpl.h"

#include "SegmentParts.h"

#include "msglib/defs/CompositeDefn.h"
#include "msglib/defs/DefinitionViews.h"
#include "msglib/defs/FieldInstancesControl.h"
#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageItemDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/defs/SyntaxRules.h"
#include "msglib/fields/ArrayFieldImpl.h"
#include "msglib/fields/CompositeImpl.h"
#include "msglib/fields/FieldImpl.h"
#include "msglib/fields/FieldListReading.h"
#include "msglib/fields/FullBuild.h"
#include "msglib/fields/RepeatFieldImpl.h"
#include "msglib/format/FieldValue.h"
#include "msglib/format/NumberText.h"
#include "msglib/instances/ConditionEvaluation.h"
#include "msglib/instances/ElementPath.h"
#include "msglib/instances/EquationEvaluation.h"
#include "msglib/instances/ParseContext.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/instances/SyntaxRuleChecks.h"
#include "msglib/text/Exceptions.h"

#include "platform/text/text.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

namespace msglib {

using segment_parts::FieldKindOf;

namespace {

// Null counts as empty text, so SetValue treats a null pointer and "" alike.
size_t TextLength(const char16_t* text) {
    size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

// A message holds one segment object per segment read, and the reader makes
// one per candidate it tries: what few segments use lives in the side part,
// but for where a read segment's bytes are, which most segments have (the
// kept table's second pointer, from which its values' offsets count).
static_assert(sizeof(KeptFields) == 2 * sizeof(void*), "the kept table is two pointers");
// On a platform with eight-byte pointers, 88 bytes are the eleven words. A member added to the
// class itself, not to SidePart, can break the build here.
static_assert(sizeof(SegmentImpl) <= 88, "the segment takes eleven words");

// refIsItem_ tells which member of ref_ is in use, so the two must change together. Here the
// segment definition is reached through the item, and an item that yields none is refused with
// BadParameter.
SegmentImpl::SegmentImpl(const MessageDefn* messageDefn, const MessageItemDefn* item,
                         SeparatorList* separators, InternalElement* parent, int32_t index,
                         int32_t segmentNumber, bool placed)
    : InternalElement(separators, parent, index), segmentNumber_(segmentNumber), ref_{.item = item},
      messageDefn_(messageDefn), placed_(placed), refIsItem_(true) {
    if (!Definition()) throw BadParameter();
    Init();
}

SegmentImpl::SegmentImpl(const MessageDefn* messageDefn, const SegmentDefn* definition,
                         SeparatorList* separators, int32_t segmentNumber, bool placed)
    : InternalElement(separators, nullptr, 0),
      segmentNumber_(segmentNumber), ref_{.definition = definition}, messageDefn_(messageDefn),
      placed_(placed) {
    if (!Definition()) throw BadParameter();
    Init();
}

// The kind is worked out once and kept, because every field element built later is handed the same
// fieldKind_.
void SegmentImpl::Init() {
    fieldKind_ = int8_t(FieldKindOf(*Definition()));
    Definition()->ShowTypeSelectors();
}

SegmentImpl::~SegmentImpl() {
    // The field elements hand back their variable types while the table
    // still exists. A message may outlive its definitions (a new load
    // replaces them), so the count comes from the slots, not the definition.
    if (side_ && side_->fields)
        for (int32_t i = 0; i < side_->fieldCount; ++i)
            side_->fields[size_t(i)].reset();
}

// An item that names this segment's definition is stored in ref_ and leads to the definition. Any
// other item, or null, leaves the definition itself in ref_ and goes to the side part, so the
// segment keeps its definition whatever item it is given.
void SegmentImpl::SetItemDefinition(const MessageItemDefn* item) {
    // Read before ref_ is overwritten, since the definition may be reachable only through the old
    // item.
    const SegmentDefn* definition = Definition();
    if (item && item->Segment() == definition) {
        ref_.item = item;
        refIsItem_ = true;
        // What the item's settings keep for its fields is worked out by the
        // first segment to take the item, not by a write or check.
        if (const SegmentFieldInstancesControl* settings = item->FieldInstances())
            settings->PlaceMarks();
        return;
    }
    ref_.definition = definition;
    refIsItem_ = false;
    // Null has to be written when a side part exists, to clear an item set earlier. Without a side
    // part there is nothing to clear, and none is made just to hold null.
    if (item || side_) Side().otherItem = item;
}

// The definition's own set wins over the item's. The result is null when neither names one, and
// GetUserData checks for that.
const MessageSetDefn* SegmentImpl::GetMessageSetDefn() const {
    if (Definition() && Definition()->OwnerSet()) return Definition()->OwnerSet();
    return ItemDefinition() ? ItemDefinition()->OwnerSet() : nullptr;
}

// ---------------------------------------------------------------------------
// What the fields ask of their segment

const SegmentFieldInstancesControl* SegmentImpl::GetFieldInstances() {
    return ItemDefinition() ? ItemDefinition()->FieldInstances() : nullptr;
}

// The table is searched by the element's address. Null means that the element has no resolved type
// of its own, and looking does not create the table.
const VariableFieldDefn* SegmentImpl::GetVariableType(InternalElement* element) {
    VariableFields* variable = VariableIfAny();
    if (!variable) return nullptr;
    auto it = variable->types.find(element);
    return it == variable->types.end() ? nullptr : it->second.get();
}

// Takes ownership of the copy and replaces any earlier entry for the element. The entry must be
// removed before the element is freed, or a later element at the same address would find a type
// that is not its own.
void SegmentImpl::SetVariableType(InternalElement* element,
                                  std::unique_ptr<VariableFieldDefn> copy) {
    Variable().types[element] = std::move(copy);
}

void SegmentImpl::RemoveVariableType(InternalElement* element) {
    if (VariableFields* variable = VariableIfAny()) variable->types.erase(element);
}

// Creates the side part and the table when missing. Code that only looks uses VariableIfAny, so
// that reading does not cost a segment this memory.
SegmentImpl::VariableFields& SegmentImpl::Variable() {
    SidePart& side = Side();
    if (!side.variable) side.variable = std::make_unique<VariableFields>();
    return *side.variable;
}

SegmentImpl::SidePart& SegmentImpl::Side() {
    if (!side_) side_ = std::make_unique<SidePart>();
    return *side_;
}

const SyntaxRuleSet* SegmentImpl::GetItemSyntaxRules() {
    return ItemDefinition() ? ItemDefinition()->SyntaxRules() : nullptr;
}

// ---------------------------------------------------------------------------
// Field elements

InternalElement* SegmentImpl::PresentField(int32_t index) const {
    // Unlike GetElementAt, this never builds an absent field: an index out of range or a field
    // with no content gives null. A waiting field does get its element here.
    if (index < 0 || index >= SlotCount()) return nullptr;
    if (InternalElement* e = FieldElement(index)) return e;
    // Making a waiting field's element changes no state anyone can see.
    return IsPending(index) ? const_cast<SegmentImpl*>(this)->MakePendingField(index) : nullptr;
}

// Answers for a waiting field without making its element, which PresentField would do.
bool SegmentImpl::HasField(int32_t index) const {
    if (index < 0 || index >= SlotCount()) return false;
    return FieldElement(index) != nullptr || IsPending(index);
}

// The first call allocates the whole slot array, with every slot null. The index is not checked,
// so callers must have it in range, and those that may find nothing ask FieldElement first to
// avoid the allocation.
std::unique_ptr<InternalElement>& SegmentImpl::FieldSlot(int32_t index) {
    SidePart& side = Side();
    if (!side.fields) {
        // The count is stored beside the slots because the destructor needs it when the definition
        // may already be gone.
        side.fieldCount = SlotCount();
        side.fields = std::make_unique<std::unique_ptr<InternalElement>[]>(size_t(side.fieldCount));
    }
    return side.fields[size_t(index)];
}
int32_t SegmentImpl::ResolveFieldKind(const FieldDefn* field,
                                      std::unique_ptr<VariableFieldDefn>* resolved) {
    switch (field->DataType()) {
    case 11: {
        const VariableFieldDefn* variable = field->Variable();
        if (!variable) return VariableFieldDefn::kSimpleElement;
        // A selector without an element reads as empty and is not built.
        const int32_t selector = variable->SelectorField();
        // The field must point into this definition's field array, as its index comes from pointer
        // distance: a field at Fields() + 4 gives 4. If its selector is also 4, the field would
        // select its own type, and it is resolved from empty text instead.
        const int32_t own = int32_t(field - Definition()->Fields());
        const std::u16string value = selector != own ? SelectorValue(selector) : std::u16string();
        // The definition's object is shared by all segments, so the type is resolved on a copy,
        // which can then be kept for one element.
        auto copy = variable->Clone();
        const int32_t elementClass = copy->ResolveType(value, GetMessageSetDefn());
        if (resolved) *resolved = std::move(copy);
        return elementClass;
    }
    case 10:
        return VariableFieldDefn::kArrayElement;
    case 9:
        return field->CustomType() && !field->CustomType()->IsPlain()
                   ? VariableFieldDefn::kCustomElement
                   : VariableFieldDefn::kSimpleElement;
    default:
        return VariableFieldDefn::kSimpleElement;
    }
}

// Makes the element without storing it; the caller owns it and must file the resolved type.
// Repeats are decided first, then fixed composites, and only then is a variable type resolved, so
// a repeating composite becomes a repeat.
std::unique_ptr<InternalElement>
SegmentImpl::CreateFieldElement(int32_t index, std::unique_ptr<VariableFieldDefn>* resolved) {
    const FieldDefn* field = &Definition()->Field(index);
    SeparatorList* list = separatorList_;
    if (field->MaxRepeats() != 1) {
        // The repeat resolves its occurrences' types itself; the segment
        // keeps the type resolved for the repeat as a whole.
        if (resolved && field->DataType() == 11) ResolveFieldKind(field, resolved);
        return std::make_unique<RepeatFieldImpl>(messageDefn_, field, list, fieldKind_, this,
                                                 index);
    }
    if (field->IsComposite())
        return std::make_unique<CompositeImpl>(messageDefn_, field, list, fieldKind_, this, index);
    std::unique_ptr<VariableFieldDefn> copy;
    const int32_t elementClass = ResolveFieldKind(field, &copy);
    std::unique_ptr<InternalElement> out;
    switch (elementClass) {
    case VariableFieldDefn::kCompositeElement:
        // A composite needs a definition to take its parts from. When the resolved type has no
        // composite target, the field becomes a simple element.
        if (copy && copy->ResolvedKind() == VariableFieldDefn::kComposite &&
            copy->ResolvedTarget()) {
            out = std::make_unique<CompositeImpl>(
                messageDefn_, field, list, fieldKind_, this, index,
                static_cast<const CompositeDefn*>(copy->ResolvedTarget()));
            break;
        }
        out = std::make_unique<FieldImpl>(messageDefn_, field, list, fieldKind_, this, index);
        break;
    case VariableFieldDefn::kCustomElement:
        out = std::make_unique<CustomFieldImpl>(messageDefn_, field, list, fieldKind_, this, index);
        break;
    case VariableFieldDefn::kArrayElement:
        out = std::make_unique<ArrayFieldImpl>(messageDefn_, field, list, fieldKind_, this, index);
        break;
    default:
        out = std::make_unique<FieldImpl>(messageDefn_, field, list, fieldKind_, this, index);
        break;
    }
    if (resolved) *resolved = std::move(copy);
    return out;
}

// Builds an absent field and stores it. Single composites and single fields without kTypedInstance
// are made directly; repeats and typed fields go through CreateFieldElement, which may resolve a
// type.
InternalElement* SegmentImpl::BuildField(int32_t index) {
    const FieldDefn& field = Definition()->Field(index);
    std::unique_ptr<VariableFieldDefn> resolved;
    std::unique_ptr<InternalElement> element;
    if (field.MaxRepeats() == 1 && field.IsComposite())
        element = std::make_unique<CompositeImpl>(messageDefn_, &field, separatorList_, fieldKind_,
                                                  this, index);
    else if (field.MaxRepeats() == 1 && !(field.Flags() & FieldDefn::kTypedInstance))
        element = std::make_unique<FieldImpl>(messageDefn_, &field, separatorList_, fieldKind_,
                                              this, index);
    else
        element = CreateFieldElement(index, &resolved);
    // Taken before the move empties the pointer; the address is both the result and the key in the
    // type table.
    InternalElement* built = element.get();
    FieldSlot(index) = std::move(element);
    // Every variable field built here gets an entry, with an unresolved copy standing in when no
    // type was resolved. GetElementAt needs the entry to notice that the selector's value has
    // changed.
    if (field.DataType() == 11 && field.Variable())
        Variable().types[built] = resolved ? std::move(resolved) : field.Variable()->Clone();
    // Building counts as a change, so merely asking GetElementAt for an absent field marks the
    // segment as modified. Use PresentField or HasField to look without that effect.
    SetModified(true);
    return built;
}

// Clears both the waiting text and the element, so the field is absent afterwards. It does not
// mark the segment as modified; SetEmpty and BuildField do that themselves.
void SegmentImpl::DropField(int32_t index) {
    ForgetPending(index);
    if (!FieldElement(index)) return;
    auto& slot = FieldSlot(index);
    // The entry goes first, while the slot still holds the address that is its key.
    if (VariableFields* variable = VariableIfAny()) variable->types.erase(slot.get());
    slot.reset();
}

// Returns the built element, else makes the waiting one, else builds an absent one, so the result
// is not null for a valid index. The segment keeps ownership. A variable field is also checked
// against its selector's present value on each call.
MessageElement* SegmentImpl::GetElementAt(int32_t index) {
    if (index < 0 || index >= GetElementCount()) throw BadParameter();
    InternalElement* element = FieldElement(index);
    if (!element) return IsPending(index) ? MakePendingField(index) : BuildField(index);
    const FieldDefn& field = Definition()->Field(index);
    if (field.DataType() == 11 && field.Variable()) {
        const int32_t selector = field.Variable()->SelectorField();
        auto& types = Variable().types;
        auto it = types.find(element);
        // A field that selects itself, or whose selector is out of range, is left as it is. So is
        // a repeat whose selector also repeats, since its types can differ by occurrence and
        // RefreshVariableFields renews those one by one. A rebuilt field starts without its old
        // text, and the old element is destroyed, so callers must use the pointer returned here.
        if (it != types.end() && selector >= 0 && selector < GetElementCount() &&
            selector != index &&
            (Definition()->Field(selector).MaxRepeats() == 1 || field.MaxRepeats() == 1) &&
            it->second->HasValueChanged(SelectorValue(selector))) {
            // The selector chose another type: the element is built anew.
            DropField(index);
            element = BuildField(index);
        }
    }
    return element;
}

InternalElement* SegmentImpl::GetOrCreateItem(int32_t index) {
    return static_cast<InternalElement*>(GetElementAt(index));
}

int32_t SegmentImpl::GetElementCount() {
    return Definition()->GetFieldCount();
}

bool SegmentImpl::HasItem(int32_t index) {
    return HasField(index);
}

bool SegmentImpl::IsRepeatingItem(int32_t index) {
    if (index < 0 || index >= GetElementCount()) return false;
    return Definition()->Field(index).MaxRepeats() != 1;
}

// The element's own answer comes first, then the item's settings for this place, then the field
// definition.
bool SegmentImpl::IsFieldRequired(int32_t index) {
    if (InternalElement* e = PresentField(index)) return e->IsRequired();
    if (ItemDefinition() && ItemDefinition()->FieldInstances())
        return ItemDefinition()->FieldInstances()->IsRequiredAt(index);
    return Definition()->Field(index).IsRequired();
}

bool SegmentImpl::RequiredForWriting(int32_t index) {
    // A field without an element is required as its place makes it, which
    // the item's settings keep for each field of this definition.
    if (IsPending(index) || !FieldElement(index)) {
        const SegmentFieldInstancesControl* settings = GetFieldInstances();
        // The marks are indexed by field, so they apply only if the settings were made for this
        // very field array. With a FieldCount of 5, indexes 0 to 4 are answered here and others
        // fall through to the checks below.
        if (settings && settings->Fields() == Definition()->Fields() && index >= 0 &&
            index < settings->FieldCount())
            return (settings->PlaceMarks()[index] & FieldInstancesControl::kRequiredAtPlace) != 0;
    }
    if (IsPending(index)) return PendingRequiredForWriting(index);
    const FieldDefn& field = Definition()->Field(index);
    // A built element is asked only if its definition enables overrides; otherwise the
    // definition's flag is the whole answer.
    return field.OverridesEnabled() ? IsFieldRequired(index) : field.IsRequired();
}

// Chooses the element's shape much as BuildField does, but fills no slot, files no type and does
// not mark the segment as modified. The caller owns the element, which still has this segment as
// its parent and so must not outlive it.
std::unique_ptr<InternalElement> SegmentImpl::TemporaryField(int32_t index) {
    const FieldDefn& field = Definition()->Field(index);
    if (field.MaxRepeats() != 1)
        return std::make_unique<RepeatFieldImpl>(messageDefn_, &field, separatorList_, fieldKind_,
                                                 this, index);
    if (field.IsComposite())
        return std::make_unique<CompositeImpl>(messageDefn_, &field, separatorList_, fieldKind_,
                                               this, index);
    if (field.Flags() & FieldDefn::kTypedInstance) return CreateFieldElement(index);
    return std::make_unique<FieldImpl>(messageDefn_, &field, separatorList_, fieldKind_, this,
                                       index);
}

std::vector<InternalElement*> SegmentImpl::FieldPointers() const {
    // Waiting fields must get their elements first, or they would show up as null, just like
    // absent ones. The vector holds one entry per slot, so its positions match field indexes, and
    // the segment still owns the elements.
    const_cast<SegmentImpl*>(this)->MakeAllPendingFields();
    std::vector<InternalElement*> out(size_t(SlotCount()), nullptr);
    for (int32_t i = 0; i < SlotCount(); ++i)
        out[size_t(i)] = FieldElement(i);
    return out;
}

// ---------------------------------------------------------------------------
// Unsupported operations

MessageElement* SegmentImpl::AppendElement(const char*) {
    throw IllegalOperation();
}
void SegmentImpl::RemoveAllElements() {
    throw IllegalOperation();
}
void SegmentImpl::RemoveElementAt(int32_t) {
    throw IllegalOperation();
}
void SegmentImpl::SetBinaryValue(const void*, int32_t) {
    throw IllegalOperation();
}
const void* SegmentImpl::GetBinaryValue(int32_t*) {
    throw IllegalOperation();
}
int32_t SegmentImpl::GetSegmentCount() {
    throw IllegalOperation();
}
int32_t SegmentImpl::GetGroupCount() {
    throw IllegalOperation();
}
int32_t SegmentImpl::GetMessageCount() {
    throw IllegalOperation();
}

// A segment counts only itself: an empty path with either of these two kinds gives 1. A null path,
// a longer path or another kind throws.
int32_t SegmentImpl::CountByPath(const char* path, int32_t countKind) {
    if (path && path[0] == '\0' && (countKind == kCountElement || countKind == kCountSegments))
        return 1;
    throw BadParameter();
}

// ---------------------------------------------------------------------------
// Paths and collections

namespace {} // namespace

// Resolves the first step here and passes the rest to the element found. A parent step climbs past
// hidden groups, which add nothing to paths; in a segment without a parent the same word is looked
// up as a field name. As fields come from GetElementAt, following a path can build an absent
// field.
MessageElement* SegmentImpl::GetElementByPath(const char* pathText) {
    if (!pathText) throw BadParameter();
    const path::Step step = path::Split(pathText);
    if (parent_ && path::IsParentKeyword(step.name)) {
        InternalElement* target = ParentSkippingHiddenGroup();
        if (!target) throw BadParameter();
        return step.rest.empty() ? static_cast<MessageElement*>(target)
                                 : target->GetElementByPath(step.rest.c_str());
    }
    const int32_t index = fields::FindFieldByName(*Definition(), step.name);
    if (index < 0) throw BadParameter();
    MessageElement* field = GetElementAt(index);
    return step.rest.empty() ? field : field->GetElementByPath(step.rest.c_str());
}

ElementCollection SegmentImpl::GetElementCollection(const char* selection) {
    if (!selection) throw BadParameter();
    // Fields are offered through PresentField, so making a collection does not build absent ones.
    return fields::SelectFields(
        *Definition(), path::Split(selection), GetElementCount(),
        [this](int32_t i) { return PresentField(i); },
        [this](int32_t i) { return RequiredForWriting(i); });
}

void SegmentImpl::DropCachedPaths() {
    DropCachedPath();
    for (int32_t i = 0; i < SlotCount(); ++i)
        if (InternalElement* f = FieldElement(i)) f->DropCachedPaths();
}

void SegmentImpl::DropWalkState() {
    if (!side_) return;
    SidePart& side = *side_;
    side.cachedPath.reset();
    // RefreshVariableFields holds a pointer to this table and a reference to its flag while it
    // runs, so the table must stay until refreshing is false, even with no types in it.
    if (side.variable && side.variable->types.empty() && !side.variable->refreshing)
        side.variable.reset();
    if (!side.variable && !side.ownMetaData && !side.otherItem && !side.fields) side_.reset();
}

const char* SegmentImpl::GetName() {
    return ItemDefinition() ? ItemDefinition()->Name().Text() : Definition()->Name().Text();
}

// The path is the parent's path plus one step: the index under a repeating parent, the name
// elsewhere. It is cached after the first build, so a change of place or of a name above must be
// followed by DropCachedPaths. A segment without a parent gives just its name and caches nothing.
void SegmentImpl::BuildPath(std::string& path) {
    if (!parent_) {
        path = GetName();
        return;
    }
    if (side_ && side_->cachedPath) {
        path = *side_->cachedPath;
        return;
    }
    parent_->BuildPath(path);
    if (parent_->GetNodeType() == v3Repeating) {
        path::AppendIndex(path, index_);
    } else {
        path::AppendName(path, GetName());
    }
    Side().cachedPath = path;
}

// Counts from zero at the first segment of the nearest enclosing message: with that one numbered
// 10, a segment numbered 12 gives 2. The result is -1 when no message encloses the segment or no
// first segment can be reached.
int32_t SegmentImpl::GetSegmentNumberInMessage() {
    InternalElement* message = parent_;
    while (message && message->GetElementKind() != kMessageElement)
        message = message->GetInternalParent();
    if (!message) return -1;
    try {
        auto* first = dynamic_cast<InternalElement*>(message->GetElementAt(0));
        // A group counts from its first segment.
        while (first && first->GetElementKind() == kGroupElement)
            first = dynamic_cast<InternalElement*>(first->GetElementAt(0));
        if (!first || first->GetElementKind() != kSegmentElement) return -1;
        return segmentNumber_ - first->GetSegmentNumber();
    } catch (const BadParameter&) {
        // An index 0 that a container refuses ends up here, so the caller gets -1 and no
        // exception.
        return -1;
    }
}

bool SegmentImpl::GetUserData(const char16_t* key, std::u16string& out) {
    const MessageSetDefn* set = GetMessageSetDefn();
    const MessageWarehouseDefn* warehouse = set ? set->Warehouse() : nullptr;
    if (!warehouse) return false;
    // The item's entry overrides the segment definition's.
    return (ItemDefinition() &&
            warehouse->LookUpUserData(key, ItemDefinition()->UserData(), out)) ||
           warehouse->LookUpUserData(key, Definition()->UserData(), out);
}

ElementMetaData* SegmentImpl::GetMetaData() {
    // This object belongs to the item definition and is shared by all segments of that item, so it
    // must not be changed or freed through the pointer.
    if (ItemDefinition()) return const_cast<ElementMetaData*>(&ItemDefinition()->GetMetaData());
    // A segment that stands alone describes itself.
    std::unique_ptr<ElementMetaData>& own = Side().ownMetaData;
    if (!own) {
        own = std::make_unique<ElementMetaData>();
        own->metaType = 2;
        own->name = std::string(Definition()->Name().View());
        own->childCount = Definition()->GetFieldCount();
    }
    // Set on every call, while the other values are filled in only once.
    own->view = Definition()->View();
    return own.get();
}

// ---------------------------------------------------------------------------
// Presence and values

void SegmentImpl::SetEmpty() {
    for (int32_t i = 0; i < GetElementCount(); ++i)
        DropField(i);
    SetModified(true);
}

bool SegmentImpl::IsEmpty() {
    // Asked of every segment each time a message is written or counted:
    // the kept fields, usually all a read segment has, answer first.
    for (int32_t i = 0; pending_.Any() && i < pending_.Size(); ++i)
        if (IsPending(i) && !PendingEmpty(i)) return false;
    // Without slots there are no built elements, and the waiting fields have already been found
    // empty. A built element that holds nothing does not make the segment non-empty.
    if (!side_ || !side_->fields) return true;
    for (int32_t i = 0; i < SlotCount(); ++i)
        if (InternalElement* f = FieldElement(i); f && !f->IsEmpty()) return false;
    return true;
}

void SegmentImpl::SetValue(const char16_t* text) {
    if (TextLength(text) == 0)
        SetEmpty();
    else
        SetEncodedValue(text);
}

void SegmentImpl::SetMessageDefn(const MessageDefn* message) {
    messageDefn_ = message;
    // Only built elements need telling, as BuildField hands messageDefn_ to those made later.
    for (int32_t i = 0; i < SlotCount(); ++i)
        if (InternalElement* f = FieldElement(i)) f->SetMessageDefn(message);
}

void SegmentImpl::RemoveParseErrors(ParseErrorMap* errors) {
    errors->Erase(this);
    for (int32_t i = 0; i < SlotCount(); ++i)
        if (InternalElement* f = FieldElement(i)) f->RemoveParseErrors(errors);
}

// ---------------------------------------------------------------------------
// Equations

bool SegmentImpl::HasFieldEquation(int32_t fieldIndex) {
    return ItemDefinition() && ItemDefinition()->GetFieldEquation(fieldIndex) != nullptr;
}

long double SegmentImpl::EvaluateFieldEquation(int32_t fieldIndex) {
    const ValidationEquation* equation =
        ItemDefinition() ? ItemDefinition()->GetFieldEquation(fieldIndex) : nullptr;
    // Zero is also a possible result of an equation, so HasFieldEquation is the way to tell the
    // two apart.
    if (!equation) return 0;
    const std::vector<InternalElement*> fields = FieldPointers();
    return EvaluateNumber(*equation, Definition()->Fields(), GetElementCount(), *this,
                          fields.data(), int32_t(fields.size()));
}

void SegmentImpl::GetFieldEquationText(std::u16string& out, int32_t fieldIndex) {
    const ValidationEquation* equation =
        ItemDefinition() ? ItemDefinition()->GetFieldEquation(fieldIndex) : nullptr;
    if (!equation) {
        out.clear();
        return;
    }
    const std::vector<InternalElement*> fields = FieldPointers();
    out = EvaluateText(*equation, Definition()->Fields(), GetElementCount(), *this, fields.data(),
                       int32_t(fields.size()));
}

// ---------------------------------------------------------------------------
// Type selectors

void SegmentImpl::RefreshVariableFields(int32_t selectorIndex, int32_t firstOccurrence,
                                        int32_t allOccurrences) {
    // Each selector drives the first variable field that names it.
    const auto& selections = Definition()->TypeSelections();
    // Only the first match is used, and a field that selects nothing ends the call before a type
    // table is made.
    auto it = std::find_if(selections.begin(), selections.end(),
                           [&](const auto& s) { return s.selector == selectorIndex; });
    if (it == selections.end()) return;
    VariableFields* variable = &Variable();
    if (variable->refreshing) return;
    // The rebuilt field gets its old text back, which tells the segment
    // again when the field selects a type itself. The text is the same, so
    // nothing more is due; answering would let two fields that select each
    // other's types rebuild each other without end.
    variable->refreshing = true;
    // Clears the flag on every way out, including the early returns below and an exception from
    // SetValue. A flag left set would stop all later refreshes of this segment.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{variable->refreshing};
    const int32_t driven = it->field;
    InternalElement* element = PresentField(driven);
    if (!element) return;
    // With a repeating selector, only the occurrences from firstOccurrence on are renewed; -1 asks
    // for the whole field. For firstOccurrence 2 and five occurrences, a nonzero allOccurrences
    // renews 2, 3 and 4, and zero renews only 2.
    if (Definition()->Field(selectorIndex).MaxRepeats() != 1 && firstOccurrence != -1) {
        auto* repeat = dynamic_cast<RepeatFieldImpl*>(element);
        if (!repeat || firstOccurrence >= repeat->GetElementCount()) return;
        for (int32_t k = firstOccurrence; k < repeat->GetElementCount(); ++k) {
            repeat->RecreateOccurrence(k);
            if (!allOccurrences) break;
        }
        return;
    }
    // The whole field is rebuilt for the type the selector now chooses and
    // keeps its text.
    const std::u16string value = element->GetValue();
    DropField(driven);
    if (!value.empty()) GetElementAt(driven)->SetValue(value.c_str());
}

// ---------------------------------------------------------------------------
// Cloning

void SegmentImpl::CopyFieldsTo(SegmentImpl& clone) const {
    // Waiting fields are copied as they are, without making elements for them. The clone must be
    // new, with no fields of its own.
    clone.pending_ = pending_;
    const VariableFields* variable = VariableIfAny();
    for (int32_t i = 0; i < SlotCount(); ++i) {
        InternalElement* own = FieldElement(i);
        if (!own) continue;
        InternalElement* copy = own->CloneWithParent(&clone);
        clone.FieldSlot(i).reset(copy);
        if (!variable) continue;
        auto it = variable->types.find(own);
        // The type is filed under the copy's address, not the original's, and cloned so that each
        // element can resolve its type independently.
        if (it != variable->types.end()) clone.Variable().types[copy] = it->second->Clone();
    }
}

// The caller owns the result.
MessageElement* SegmentImpl::Clone() {
    // The copy may outlive this segment's tree: it writes with lists of its
    // own.
    auto lists = CopyListChain(separatorList_);
    SeparatorList* list = lists.empty() ? nullptr : lists.front().get();
    std::unique_ptr<SegmentImpl> clone;
    if (ItemDefinition())
        clone = std::make_unique<SegmentImpl>(messageDefn_, ItemDefinition(), list, parent_, index_,
                                              segmentNumber_, true);
    else
        clone =
            std::make_unique<SegmentImpl>(messageDefn_, Definition(), list, segmentNumber_, true);
    CopyFieldsTo(*clone);
    // The clone and its fields already point at the first of these lists, so it must take
    // ownership of them before this function returns and its local lists go away.
    clone->StandApart(std::move(lists));
    return clone.release();
}

// The copy writes with the new parent's separators, or with this segment's when the parent is
// null. It is not added to the parent: the caller owns it and must place it, as CopyFieldsTo does
// with its slots.
InternalElement* SegmentImpl::CloneWithParent(InternalElement* newParent) {
    SeparatorList* list = newParent ? newParent->GetSeparatorList() : separatorList_;
    std::unique_ptr<SegmentImpl> clone;
    if (ItemDefinition()) {
        clone = std::make_unique<SegmentImpl>(messageDefn_, ItemDefinition(), list, newParent,
                                              index_, segmentNumber_, true);
    } else {
        clone =
            std::make_unique<SegmentImpl>(messageDefn_, Definition(), list, segmentNumber_, true);
        // The constructor that takes a definition sets no parent and index 0, so both are filled
        // in here, before the fields are copied.
        clone->SetInternalParent(newParent);
        clone->SetIndex(index_);
    }
    CopyFieldsTo(*clone);
    return clone.release();
}

} // namespace msglib
