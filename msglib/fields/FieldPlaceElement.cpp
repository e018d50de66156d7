/*
 * Works out where a field element sits beneath its segment and uses that place to choose settings,
 * separators, metadata and paths. SegmentPlace climbs to the nearest segment and yields the index
 * steps from there down, which the override lookups take; the definition's own values serve when
 * there are no overrides. Encoding and validation each work on a copy of the element's separator
 * list. The required flag, the variable view and some path steps are kept after first use.
 */
#include "msglib/fields/FieldPlaceElement.h"

#include "msglib/defs/FieldInstancesControl.h"
#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/instances/DefinitionSeparators.h"
#include "msglib/instances/ElementPath.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/text/Exceptions.h"

#include <algorithm>
#include <optional>

namespace msglib {

// Each parent that isn't a repeat contributes the index of the child below it; a repeat
// contributes none, so its occurrences share the same steps. An element at index 2 whose parent
// sits at index 4 in the segment is collected as 2, 4 and stored as 4, 2.
SegmentPlace::SegmentPlace(InternalElement* element) {
    // Collected from the element up, then turned round.
    InternalElement* child = element;
    std::array<int32_t, kInlineSteps> upward{};
    size_t count = 0;
    for (InternalElement* e = element->GetInternalParent(); e; e = e->GetInternalParent()) {
        if (e->GetElementKind() != kRepeatElement) {
            if (count < kInlineSteps)
                upward[count] = child->GetIndex();
            else
                deeper_.push_back(child->GetIndex());
            ++count;
        }
        if (e->GetElementKind() == kSegmentElement) {
            segment_ = e;
            // Here child is the segment's direct child, so this is 4 in that example, not 2.
            indexInSegment_ = child->GetIndex();
            count_ = count;
            if (count <= kInlineSteps) {
                std::reverse_copy(upward.begin(), upward.begin() + std::ptrdiff_t(count),
                                  inline_.begin());
            } else {
                // So far deeper_ holds only the steps nearest the segment. Putting the inline ones
                // in front completes the upward order, and one reversal makes it run from the
                // segment down.
                deeper_.insert(deeper_.begin(), upward.begin(), upward.end());
                std::reverse(deeper_.begin(), deeper_.end());
            }
            return;
        }
        child = e;
    }
    deeper_.clear();
}

// The span points into this object's own storage, so it must not outlive the SegmentPlace.
std::span<const int32_t> SegmentPlace::Steps() const {
    if (count_ <= kInlineSteps) return {inline_.data(), count_};
    return {deeper_.data(), deeper_.size()};
}

FieldPlaceElement::FieldPlaceElement(const MessageDefn* messageDefn, const FieldDefn* definition,
                                     SeparatorList* separators, InternalElement* parent,
                                     int32_t index)
    : InternalElement(separators, parent, index), messageDefn_(messageDefn),
      definition_(definition) {}

InternalElement* FieldPlaceElement::SegmentAbove() const {
    for (InternalElement* e = GetInternalParent(); e; e = e->GetInternalParent())
        if (e->GetElementKind() == kSegmentElement) return e;
    return nullptr;
}

// Index of the segment's direct child on the way to this element, which for a nested field isn't
// its own index; -1 outside a segment.
int32_t FieldPlaceElement::IndexInSegment() const {
    const InternalElement* child = this;
    for (InternalElement* e = GetInternalParent(); e; e = e->GetInternalParent()) {
        if (e->GetElementKind() == kSegmentElement) return child->GetIndex();
        child = e;
    }
    return -1;
}

FieldSegmentFacts* FieldPlaceElement::Facts() const {
    InternalElement* segment = SegmentAbove();
    return segment ? segment->GetSegmentFacts() : nullptr;
}

// Null means no override applies: they are switched off, no segment is above, or it has no facts
// or instances.
const SegmentFieldInstancesControl* FieldPlaceElement::Overrides() const {
    if (!definition_->OverridesEnabled()) return nullptr;
    FieldSegmentFacts* facts = Facts();
    return facts ? facts->GetFieldInstances() : nullptr;
}

bool FieldPlaceElement::IsRequired() {
    // Answered once and then kept, so later changes to the overrides or the definition don't show
    // in this element.
    if (!haveRequired_) {
        required_ = AskPlace([](const SegmentFieldInstancesControl& o,
                                std::span<const int32_t> path) { return o.IsRequired(path, 0); },
                             [this] { return definition_->IsRequired(); });
        haveRequired_ = true;
    }
    return required_;
}

FieldSidePart& FieldPlaceElement::Side() {
    if (!side_) side_ = std::make_unique<FieldSidePart>();
    return *side_;
}

// A type recorded for this element wins; failing that, one recorded for a repeat that is its
// direct parent is used.
const VariableFieldDefn* FieldPlaceElement::ResolvedVariableType() const {
    FieldSegmentFacts* facts = Facts();
    if (!facts) return nullptr;
    auto* self = const_cast<FieldPlaceElement*>(this);
    if (const VariableFieldDefn* own = facts->GetVariableType(self)) return own;
    InternalElement* parent = GetInternalParent();
    if (parent && parent->GetElementKind() == kRepeatElement) return facts->GetVariableType(parent);
    return nullptr;
}

// Returns the definition's shared view unless the data type is 11. Then the element gets its own
// clone, since SetVariableType binds a view to one type and other elements of the same definition
// may resolve to another. The clone is owned by side_, so a pointer returned earlier dies when a
// new generation replaces it.
MVMessageElement* FieldPlaceElement::MetaDataView() {
    MVField* own = definition_->View();
    if (definition_->DataType() != 11 || !own) {
        if (side_) side_->variableView.reset();
        return own;
    }
    const MessageSetDefn* set = definition_->OwnerSet();
    const uint64_t generation =
        set && set->Warehouse() ? set->Warehouse()->MetaViewerGeneration() : 0;
    // A copy made from an earlier browser points into views that are gone.
    FieldSidePart& side = Side();
    if (!side.variableView || side.variableViewGeneration != generation) {
        side.variableView = static_cast<MVFieldImpl*>(own)->Clone();
        side.variableViewGeneration = generation;
    }
    // Must follow the refresh, because a new clone needs binding again. With nothing resolved, the
    // view keeps the binding it has.
    const VariableFieldDefn* resolved = ResolvedVariableType();
    if (resolved && !side.variableView->IsBoundTo(*resolved))
        side.variableView->SetVariableType(*resolved);
    return side.variableView.get();
}

std::unique_ptr<ElementMetaData> FieldPlaceElement::NewPlaceMetaData() {
    auto metaData = std::make_unique<ElementMetaData>(definition_->GetMetaData());
    metaData->required = IsRequired();
    metaData->hidden = AskPlace([](const SegmentFieldInstancesControl& o,
                                   std::span<const int32_t> path) { return o.IsHidden(path, 0); },
                                [this] { return definition_->IsHidden(); });
    return metaData;
}

// Answers for an index under parent without needing the element itself. Without usable overrides
// the definition's values are returned.
PlaceSettings FieldPlaceElement::SettingsAt(const FieldDefn& definition, InternalElement* parent,
                                            int32_t index) {
    // As AskPlace finds them for the element: the segment at or above its
    // parent, and the steps from there down to the parent, then its index.
    InternalElement* segment = parent;
    while (segment && segment->GetElementKind() != kSegmentElement)
        segment = segment->GetInternalParent();
    FieldSegmentFacts* facts = segment ? segment->GetSegmentFacts() : nullptr;
    const SegmentFieldInstancesControl* settings =
        definition.OverridesEnabled() && facts ? facts->GetFieldInstances() : nullptr;
    if (!settings)
        return PlaceSettings{definition.IsRequired(), definition.GetFormatter(),
                             definition.ValidationTable(), definition.CountKind()};
    std::optional<SegmentPlace> above;
    // SegmentPlace starts looking above the element it is given, so passing the segment itself
    // would miss it; the upper path is simply empty then.
    if (parent != segment) above.emplace(parent);
    const std::span<const int32_t> upper = above ? above->Steps() : std::span<const int32_t>();
    // The usual depths need no heap.
    std::array<int32_t, 8> near{};
    std::vector<int32_t> deeper;
    int32_t* at = near.data();
    if (upper.size() + 1 > near.size()) {
        deeper.resize(upper.size() + 1);
        at = deeper.data();
    }
    std::copy(upper.begin(), upper.end(), at);
    size_t count = upper.size();
    // A repeat adds no level.
    if (parent->GetElementKind() != kRepeatElement) at[count++] = index;
    // With a parent at index 4 in the segment and index 2, the steps are 4, 2. If that parent is a
    // repeat, they are just 4.
    const std::span<const int32_t> steps(at, count);
    const FieldInstancesControl::CheckedSettings checked = settings->GetCheckedSettings(steps, 0);
    return PlaceSettings{checked.required, checked.formatter, checked.table, checked.countKind};
}

WCharString FieldPlaceElement::PlaceDefaultValue() const {
    return AskPlace([](const SegmentFieldInstancesControl& o,
                       std::span<const int32_t> path) { return o.GetDefaultValue(path, 0); },
                    [this] { return definition_->DefaultValue(); });
}

int32_t FieldPlaceElement::GetSegmentNumber() {
    InternalElement* segment = SegmentAbove();
    return segment ? segment->GetSegmentNumber() : -1;
}

int32_t FieldPlaceElement::GetSegmentNumberInMessage() {
    InternalElement* segment = SegmentAbove();
    return segment ? segment->GetSegmentNumberInMessage() : -1;
}

const char* FieldPlaceElement::GetName() {
    return definition_->Name().Text();
}

// Returns false, with out untouched, when the definition has no set or the set has no warehouse.
bool FieldPlaceElement::LookUpUserData(const char16_t* key, const UserDataMap& userData,
                                       std::u16string& out) const {
    const MessageSetDefn* set = definition_->OwnerSet();
    const MessageWarehouseDefn* warehouse = set ? set->Warehouse() : nullptr;
    return warehouse && warehouse->LookUpUserData(key, userData, out);
}

bool FieldPlaceElement::GetUserData(const char16_t* key, std::u16string& out) {
    return LookUpUserData(key, definition_->UserData(), out);
}

std::vector<std::string> FieldPlaceElement::HeaderItems() const {
    const MessageSetDefn* set = messageDefn_ ? messageDefn_->OwnerSet() : nullptr;
    if (!set) return {};
    return HeaderItemNames(*set, *messageDefn_);
}

// Resolves up to the segment's child that holds this element, hence IndexInSegment and not the
// element's own index. Without a segment definition the list is left as it was.
void FieldPlaceElement::ResolveSeparatorsToPlace(SeparatorList* list) {
    FieldSegmentFacts* facts = Facts();
    const SegmentDefn* segment = facts ? facts->GetFieldSegmentDefn() : nullptr;
    if (!segment) return;
    std::string segmentName(segment->Name().View());
    ResolveSeparatorsUpTo(list, HeaderItems(), &segmentName, FieldNames(*segment),
                          IndexInSegment());
}

// Dereferences separatorList_, so callers check it first.
SeparatorList FieldPlaceElement::SeparatorsInPlace() {
    SeparatorList copy(*separatorList_);
    copy.Reset(copy.explicitOnly(), true);
    ResolveSeparatorsToPlace(&copy);
    copy.FlushPendingSeparators();
    // Cleared after the flush, so that whatever it wrote isn't part of the field's own text.
    copy.Output().clear();
    return copy;
}

std::u16string FieldPlaceElement::EncodeInPlace(bool trimmable) {
    if (!separatorList_) return u"";
    SeparatorList copy = SeparatorsInPlace();
    WriteField(trimmable, &copy);
    return copy.Output();
}

// Without a separator list nothing is checked and errors stays as it is. Defaults are filled in
// only when the segment definition is known.
void FieldPlaceElement::Validate(std::list<ValidationError>& errors) {
    if (!separatorList_) return;
    SeparatorList copy(*separatorList_);
    copy.LoadSeparatorsFor(copy.explicitOnly(), this);
    FieldSegmentFacts* facts = Facts();
    const SegmentDefn* segment = facts ? facts->GetFieldSegmentDefn() : nullptr;
    if (segment) DefaultSeparatorsBefore(&copy, HeaderItems(), segment->Name().View());
    ValidateInto(errors, &copy);
}

void FieldPlaceElement::AddFinding(std::list<ValidationError>& errors, int32_t number,
                                   const std::u16string& text) {
    errors.emplace_back(GetPath(), text, number, GetSegmentNumber(), GetNumericalPath());
}

// The step is kept only if the segment belongs to an item; otherwise it is rebuilt on each call. A
// kept step isn't refreshed here, so later changes to what it was built from don't show.
void FieldPlaceElement::AppendCachedItemStep(std::string& path, CachedStep& cache) {
    if (cache.have) {
        path += cache.text;
        return;
    }
    // The step builds the parent's path in front of the field's own step:
    // into the path itself when that is all it holds.
    if (path.empty()) {
        AppendItemStep(path, definition_->Name().View());
        FieldSegmentFacts* facts = Facts();
        if (facts && facts->BelongsToItem()) {
            cache.text = path;
            cache.have = true;
        }
        return;
    }
    // Built apart from path, since the cache must hold the step alone, without what the caller
    // already had there.
    std::string built;
    AppendItemStep(built, definition_->Name().View());
    FieldSegmentFacts* facts = Facts();
    if (facts && facts->BelongsToItem()) {
        cache.text = built;
        cache.have = true;
    }
    path += built;
}

// This and the three methods below always throw, so a caller never gets a zero it could take for
// an empty result.
int32_t FieldPlaceElement::CountByPath(const char*, int32_t) {
    throw IllegalOperation();
}

int32_t FieldPlaceElement::GetSegmentCount() {
    throw IllegalOperation();
}

int32_t FieldPlaceElement::GetGroupCount() {
    throw IllegalOperation();
}

int32_t FieldPlaceElement::GetMessageCount() {
    throw IllegalOperation();
}

} // namespace msglib
