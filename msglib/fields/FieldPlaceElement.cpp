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

namespace msglib {

FieldSegmentFacts::~FieldSegmentFacts() = default;

SegmentPlace LocateInSegment(InternalElement* element) {
    SegmentPlace place;
    InternalElement* child = element;
    for (InternalElement* e = element->GetInternalParent(); e; e = e->GetInternalParent()) {
        if (e->GetElementKind() != kRepeatElement)
            place.indexPath.insert(place.indexPath.begin(), child->GetIndex());
        if (e->GetElementKind() == kSegmentElement) {
            place.segment = e;
            place.indexInSegment = child->GetIndex();
            return place;
        }
        child = e;
    }
    place.indexPath.clear();
    return place;
}

FieldPlaceElement::FieldPlaceElement(const MessageDefn* messageDefn, const FieldDefn* definition,
                                     SeparatorList* separators, InternalElement* parent,
                                     int32_t index, bool keepIndexPath)
    : InternalElement(separators, parent, index), messageDefn_(messageDefn),
      definition_(definition) {
    SegmentPlace place = LocateInSegment(this);
    segment_ = place.segment;
    indexInSegment_ = place.indexInSegment;
    // Only instance-controlled definitions look their settings up by path.
    if (keepIndexPath || definition_->OverridesEnabled()) indexPath_ = std::move(place.indexPath);
}

FieldSegmentFacts* FieldPlaceElement::Facts() const {
    return dynamic_cast<FieldSegmentFacts*>(segment_);
}

const SegmentFieldInstancesControl* FieldPlaceElement::Overrides() const {
    if (!definition_->OverridesEnabled() || indexPath_.empty()) return nullptr;
    FieldSegmentFacts* facts = Facts();
    return facts ? facts->GetFieldInstances() : nullptr;
}

bool FieldPlaceElement::IsRequired() {
    if (!haveRequired_) {
        const SegmentFieldInstancesControl* o = Overrides();
        required_ = o ? o->IsRequired(indexPath_) : definition_->IsRequired();
        haveRequired_ = true;
    }
    return required_;
}

const VariableFieldDefn* FieldPlaceElement::ResolvedVariableType() const {
    FieldSegmentFacts* facts = Facts();
    if (!facts) return nullptr;
    auto* self = const_cast<FieldPlaceElement*>(this);
    if (const VariableFieldDefn* own = facts->GetVariableType(self)) return own;
    InternalElement* parent = GetInternalParent();
    if (parent && parent->GetElementKind() == kRepeatElement) return facts->GetVariableType(parent);
    return nullptr;
}

MVMessageElement* FieldPlaceElement::MetaDataView() {
    MVField* own = definition_->View();
    if (definition_->DataType() != 11 || !own) {
        variableView_.reset();
        return own;
    }
    const MessageSetDefn* set = definition_->OwnerSet();
    const uint64_t generation =
        set && set->Warehouse() ? set->Warehouse()->MetaViewerGeneration() : 0;
    // A copy made from an earlier browser points into views that are gone.
    if (!variableView_ || variableViewGeneration_ != generation) {
        variableView_ = static_cast<MVFieldImpl*>(own)->Clone();
        variableViewGeneration_ = generation;
    }
    const VariableFieldDefn* resolved = ResolvedVariableType();
    if (resolved && !variableView_->IsBoundTo(*resolved)) variableView_->SetVariableType(*resolved);
    return variableView_.get();
}

std::unique_ptr<ElementMetaData> FieldPlaceElement::NewPlaceMetaData() {
    auto metaData = std::make_unique<ElementMetaData>(definition_->GetMetaData());
    metaData->required = IsRequired();
    const SegmentFieldInstancesControl* o = Overrides();
    metaData->hidden = o ? o->IsHidden(indexPath_) : definition_->IsHidden();
    return metaData;
}

WCharString FieldPlaceElement::PlaceDefaultValue() const {
    const SegmentFieldInstancesControl* o = Overrides();
    return o ? o->GetDefaultValue(indexPath_) : definition_->DefaultValue();
}

int32_t FieldPlaceElement::GetSegmentNumber() {
    return segment_ ? segment_->GetSegmentNumber() : -1;
}

int32_t FieldPlaceElement::GetSegmentNumberInMessage() {
    return segment_ ? segment_->GetSegmentNumberInMessage() : -1;
}

const char* FieldPlaceElement::GetName() {
    return definition_->Name().Text();
}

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

void FieldPlaceElement::ResolveSeparatorsToPlace(SeparatorList* list) {
    FieldSegmentFacts* facts = Facts();
    const SegmentDefn* segment = facts ? facts->GetFieldSegmentDefn() : nullptr;
    if (!segment) return;
    std::string segmentName(segment->Name().View());
    ResolveSeparatorsUpTo(list, HeaderItems(), &segmentName, FieldNames(*segment), indexInSegment_);
}

std::u16string FieldPlaceElement::EncodeInPlace(bool trimmable) {
    if (!separatorList_) return u"";
    SeparatorList copy(*separatorList_);
    copy.Reset(copy.explicitOnly(), true);
    ResolveSeparatorsToPlace(&copy);
    copy.FlushPendingSeparators();
    copy.Output().clear();
    WriteField(trimmable, &copy);
    return copy.Output();
}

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

void FieldPlaceElement::AppendCachedItemStep(std::string& path, CachedStep& cache) {
    if (cache.have) {
        path += cache.text;
        return;
    }
    // The step builds the parent's path in front of the field's own step.
    std::string built;
    AppendItemStep(built, definition_->Name().View());
    FieldSegmentFacts* facts = Facts();
    if (facts && facts->BelongsToItem()) {
        cache.text = built;
        cache.have = true;
    }
    path += built;
}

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
