#include "msglib/fields/CompositeImpl.h"

#include "CompositeSupport.h"
#include "FieldSupport.h"

#include "msglib/defs/CompositeDefn.h"
#include "msglib/defs/FieldInstancesControl.h"
#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/fields/ArrayFieldImpl.h"
#include "msglib/fields/FieldImpl.h"
#include "msglib/fields/FieldListReading.h"
#include "msglib/fields/KeptFields.h"
#include "msglib/instances/ElementPath.h"
#include "msglib/instances/ParseContext.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/text/Exceptions.h"

#include <algorithm>
#include <string_view>

namespace msglib {

using fields::ComponentKindOf;
using fields::TextLength;

// ---------------------------------------------------------------------------
// Construction

CompositeImpl::CompositeImpl(const MessageDefn* messageDefn, const FieldDefn* definition,
                             SeparatorList* separators, int32_t outerKind, InternalElement* parent,
                             int32_t index, const CompositeDefn* chosen)
    : FieldPlaceElement(messageDefn, definition, separators, parent, index),
      compositeDefn_(chosen ? chosen : definition->Composite()), outerKind_(outerKind) {
    // A composite field whose composite the set never linked cannot be built.
    if (!compositeDefn_) throw InvalidFile("Composite field without its composite");
    componentKind_ = ComponentKindOf(*compositeDefn_, outerKind);

    const int32_t count = compositeDefn_->GetFieldCount();
    components_.resize(size_t(count));
    compositeDefn_->ShowTypeSelectors();
}

CompositeImpl::~CompositeImpl() {
    if (FieldSegmentFacts* facts = Facts())
        for (auto& c : components_)
            if (c) facts->RemoveVariableType(c.get());
}

InternalElement* CompositeImpl::ToInternal(MessageElement* e) {
    return dynamic_cast<InternalElement*>(e);
}

// ---------------------------------------------------------------------------
// Components

InternalElement* CompositeImpl::PresentComponent(int32_t index) const {
    if (index < 0 || size_t(index) >= components_.size()) return nullptr;
    if (InternalElement* c = components_[size_t(index)].get()) return c;
    // Making a kept component's element changes no state anyone can see.
    return kept_.Holds(index) ? const_cast<CompositeImpl*>(this)->MakeKeptComponent(index)
                              : nullptr;
}

bool CompositeImpl::HasComponent(int32_t index) const {
    if (index < 0 || size_t(index) >= components_.size()) return false;
    return components_[size_t(index)] != nullptr || kept_.Holds(index);
}

int32_t CompositeImpl::ClassifyComponent(int32_t index,
                                         std::unique_ptr<VariableFieldDefn>* resolved) {
    const FieldDefn& field = compositeDefn_->Field(index);
    switch (field.DataType()) {
    case 11: {
        if (!field.Variable()) return VariableFieldDefn::kSimpleElement;
        // A selector without an element reads as empty and is not built:
        // asking for a component's type adds no component.
        std::u16string value;
        const int32_t selector = field.Variable()->SelectorField();
        if (selector != index)
            if (InternalElement* present = PresentComponent(selector)) value = present->GetValue();
        auto copy = field.Variable()->Clone();
        const int32_t elementClass = copy->ResolveType(value, field.OwnerSet());
        if (resolved) *resolved = std::move(copy);
        return elementClass;
    }
    case 10:
        return VariableFieldDefn::kArrayElement;
    case 9:
        return field.CustomType() && field.CustomType()->IsPlain()
                   ? VariableFieldDefn::kSimpleElement
                   : VariableFieldDefn::kCustomElement;
    default:
        return VariableFieldDefn::kSimpleElement;
    }
}

std::unique_ptr<InternalElement> CompositeImpl::CreateComponent(int32_t index, int32_t elementClass,
                                                                const VariableFieldDefn* resolved) {
    const FieldDefn* field = &compositeDefn_->Field(index);
    SeparatorList* list = separatorList_;
    if (field->IsComposite())
        return std::make_unique<CompositeImpl>(messageDefn_, field, list, componentKind_, this,
                                               index);
    if (field->Flags() & FieldDefn::kTypedInstance) {
        switch (elementClass) {
        case VariableFieldDefn::kCompositeElement: {
            const auto* chosen =
                resolved && resolved->ResolvedKind() == VariableFieldDefn::kComposite
                    ? static_cast<const CompositeDefn*>(resolved->ResolvedTarget())
                    : nullptr;
            if (chosen)
                return std::make_unique<CompositeImpl>(messageDefn_, field, list, componentKind_,
                                                       this, index, chosen);
            break;
        }
        case VariableFieldDefn::kCustomElement:
            return std::make_unique<CustomFieldImpl>(messageDefn_, field, list, componentKind_,
                                                     this, index);
        case VariableFieldDefn::kArrayElement:
            return std::make_unique<ArrayFieldImpl>(messageDefn_, field, list, componentKind_, this,
                                                    index);
        default:
            break;
        }
    }
    return std::make_unique<FieldImpl>(messageDefn_, field, list, componentKind_, this, index);
}

InternalElement* CompositeImpl::BuildComponent(int32_t index) {
    const FieldDefn& field = compositeDefn_->Field(index);
    std::unique_ptr<VariableFieldDefn> resolved;
    int32_t elementClass = VariableFieldDefn::kSimpleElement;
    if (!field.IsComposite() && (field.Flags() & FieldDefn::kTypedInstance))
        elementClass = ClassifyComponent(index, &resolved);
    auto component = CreateComponent(index, elementClass, resolved.get());
    InternalElement* built = component.get();
    components_[size_t(index)] = std::move(component);
    if (field.DataType() == 11 && resolved)
        if (FieldSegmentFacts* facts = Facts()) facts->SetVariableType(built, std::move(resolved));
    SetModified(true);
    return built;
}

void CompositeImpl::DropComponent(int32_t index) {
    kept_.Forget(index);
    auto& slot = components_[size_t(index)];
    if (!slot) return;
    if (FieldSegmentFacts* facts = Facts()) facts->RemoveVariableType(slot.get());
    slot.reset();
}

MessageElement* CompositeImpl::GetElementAt(int32_t index) {
    if (index < 0 || index >= GetElementCount()) return this;
    const FieldDefn& field = compositeDefn_->Field(index);
    InternalElement* component = components_[size_t(index)].get();
    if (!component) return kept_.Holds(index) ? MakeKeptComponent(index) : BuildComponent(index);
    if (field.DataType() == 11 && field.Variable()) {
        FieldSegmentFacts* facts = Facts();
        const VariableFieldDefn* kept = facts ? facts->GetVariableType(component) : nullptr;
        const int32_t selector = field.Variable()->SelectorField();
        if (kept && selector >= 0 && selector < GetElementCount() && selector != index) {
            InternalElement* present = PresentComponent(selector);
            const std::u16string value = present ? present->GetValue() : std::u16string();
            if (kept->HasValueChanged(value)) {
                // The selector chose another type: the old value is not
                // carried over.
                DropComponent(index);
                return BuildComponent(index);
            }
        }
    }
    return component;
}

int32_t CompositeImpl::GetElementCount() {
    return compositeDefn_->GetFieldCount();
}

bool CompositeImpl::HasItem(int32_t index) {
    return HasComponent(index);
}

bool CompositeImpl::IsRepeatingItem(int32_t index) {
    if (index < 0 || index >= GetElementCount()) return false;
    return compositeDefn_->Field(index).MaxRepeats() != 1;
}

bool CompositeImpl::IsComponentRequired(int32_t index) {
    if (kept_.Holds(index)) {
        const FieldDefn& field = compositeDefn_->Field(index);
        if (!field.OverridesEnabled()) return field.IsRequired();
        // The element's own answer, which looks the setting up by path.
        return kept_.WithStandIn(KeptPlace(index), false,
                                 [](FieldImpl& e) { return e.IsRequired(); });
    }
    if (InternalElement* c = PresentComponent(index)) return c->IsRequired();
    if (const SegmentFieldInstancesControl* o = Overrides())
        return o->IsComponentRequired(SegmentPlace(this).Steps(), index);
    return compositeDefn_->Field(index).IsRequired();
}

std::unique_ptr<InternalElement> CompositeImpl::TemporaryComponent(int32_t index) {
    const FieldDefn& field = compositeDefn_->Field(index);
    std::unique_ptr<VariableFieldDefn> resolved;
    int32_t elementClass = VariableFieldDefn::kSimpleElement;
    if (!field.IsComposite() && (field.Flags() & FieldDefn::kTypedInstance))
        elementClass = ClassifyComponent(index, &resolved);
    return CreateComponent(index, elementClass, resolved.get());
}

// ---------------------------------------------------------------------------
// Unsupported operations

MessageElement* CompositeImpl::AppendElement(const char*) {
    throw IllegalOperation();
}
void CompositeImpl::RemoveAllElements() {
    throw IllegalOperation();
}
void CompositeImpl::RemoveElementAt(int32_t) {
    throw IllegalOperation();
}
const void* CompositeImpl::GetBinaryValue(int32_t*) {
    throw IllegalOperation();
}

// ---------------------------------------------------------------------------
// Paths and collections

MessageElement* CompositeImpl::GetElementByPath(const char* pathText) {
    if (!pathText) throw BadParameter();
    const path::Step step = path::SplitComposite(pathText);
    if (parent_ && path::IsParentKeyword(step.name))
        return step.rest.empty() ? static_cast<MessageElement*>(parent_)
                                 : parent_->GetElementByPath(step.rest.c_str());
    const int32_t index = fields::FindFieldByName(*compositeDefn_, step.name);
    if (index < 0) throw BadParameter();
    MessageElement* component = GetElementAt(index);
    return step.rest.empty() ? component : component->GetElementByPath(step.rest.c_str());
}

ElementCollection CompositeImpl::GetElementCollection(const char* selection) {
    if (!selection) throw BadParameter();
    return fields::SelectFields(
        *compositeDefn_, path::SplitComposite(selection), GetElementCount(),
        [this](int32_t i) { return PresentComponent(i); },
        [this](int32_t i) { return IsComponentRequired(i); });
}

void CompositeImpl::BuildPath(std::string& path) {
    AppendCachedItemStep(path, pathStep_);
}

void CompositeImpl::BuildNumericalPath(std::string& path) {
    AppendFieldNumericalStep(path);
}

// ---------------------------------------------------------------------------
// Presence and values

void CompositeImpl::SetEmpty() {
    for (int32_t i = 0; i < GetElementCount(); ++i)
        DropComponent(i);
    SetModified(true);
    RefreshVariableFields(-1, -1, 0);
}

bool CompositeImpl::IsEmpty() {
    for (int32_t i = 0; i < int32_t(components_.size()); ++i)
        if (ComponentFilled(i)) return false;
    return true;
}

void CompositeImpl::SetNull() {
    SetEmpty();
    if (GetElementCount() > 0) GetElementAt(0)->SetNull();
    SetModified(true);
    RefreshVariableFields(-1, -1, 0);
}

bool CompositeImpl::IsNull() {
    if (!ComponentNull(0)) return false;
    for (int32_t i = 1; i < int32_t(components_.size()); ++i)
        if (ComponentFilled(i)) return false;
    return true;
}

void CompositeImpl::SetBinaryValue(const void* data, int32_t byteLength) {
    if (GetElementCount() != 1) throw IllegalOperation();
    GetElementAt(0)->SetBinaryValue(data, byteLength);
}

void CompositeImpl::SetValue(const char16_t* text) {
    if (TextLength(text) == 0)
        SetEmpty();
    else if (GetElementCount() == 1)
        GetElementAt(0)->SetValue(text);
    else
        SetEncodedValue(text);
    SetModified(true);
    RefreshVariableFields(-1, -1, 0);
}

std::u16string CompositeImpl::GetValue() {
    if (GetElementCount() == 1) return GetElementAt(0)->GetValue();
    return GetEncodedValue();
}

const char16_t* CompositeImpl::SetEncodedValue(const char16_t* text) {
    SetModified(true);
    SetEmpty();
    const char16_t* start = text ? text : u"";
    const size_t length = TextLength(start);
    SeparatorList* list = separatorList_;
    if (!list) return start + length;
    list->Reset(list->explicitOnly(), true);
    ResolveSeparatorsToPlace(list);
    StringParserStream stream(start, uint32_t(length));
    ParseErrorMap discarded;
    ParseFrom(&stream, &discarded);
    if (list->unresolved()) {
        // Separators the text did not carry take their definitions' values.
        for (int32_t k = 0; k < kSeparatorKindCount; ++k) {
            SeparatorImpl& slot = list->Slot(k);
            if (list->IsSeparatorDefined(k) || !slot.definition ||
                (slot.definition->Flags() & SeparatorDefn::kNoValue))
                continue;
            slot.value = list->ExpandValue(slot.definition->Value());
            slot.isSet = true;
        }
        list->MarkTriesChanged();
    }
    list->UpdateUnresolvedFlag();
    list->SetExplicitOnly(false);
    return stream.GetCurrent();
}

std::u16string CompositeImpl::GetEncodedValue() {
    return EncodeInPlace(true);
}

// ---------------------------------------------------------------------------
// Type selectors

void CompositeImpl::RefreshVariableFields(int32_t fieldIndex, int32_t, int32_t) {
    if (fieldIndex == -1) {
        if ((definition_->Flags() & FieldDefn::kSelectsType) && parent_)
            parent_->RefreshVariableFields(index_, -1, 0);
        return;
    }
    if (fieldIndex < 0 || fieldIndex >= GetElementCount()) return;
    if (!(compositeDefn_->Field(fieldIndex).Flags() & FieldDefn::kSelectsType)) return;
    // Each selector drives the last component that names it.
    const auto& selections = compositeDefn_->TypeSelections();
    auto it = std::find_if(selections.rbegin(), selections.rend(),
                           [&](const auto& s) { return s.selector == fieldIndex; });
    if (it == selections.rend()) {
        if (parent_) parent_->RefreshVariableFields(index_, -1, 0);
        return;
    }
    const int32_t driven = it->field;
    if (!PresentComponent(driven)) return;
    // The driven component is rebuilt for the type the selector now chooses
    // and keeps its text.
    const std::u16string saved = PresentComponent(driven)->GetValue();
    DropComponent(driven);
    if (!saved.empty()) GetElementAt(driven)->SetValue(saved.c_str());
}

// ---------------------------------------------------------------------------
// Cloning, metadata, user data

void CompositeImpl::CopyComponentsTo(CompositeImpl& clone) const {
    clone.kept_ = kept_;
    FieldSegmentFacts* facts = clone.Facts();
    for (size_t i = 0; i < components_.size(); ++i) {
        if (!components_[i]) continue;
        clone.components_[i].reset(components_[i]->CloneWithParent(&clone));
        if (facts)
            if (const VariableFieldDefn* v = facts->GetVariableType(components_[i].get()))
                facts->SetVariableType(clone.components_[i].get(), v->Clone());
    }
}

MessageElement* CompositeImpl::Clone() {
    // The copy may outlive this composite's tree: it writes with lists of its
    // own.
    auto lists = CopyListChain(separatorList_);
    auto clone = std::make_unique<CompositeImpl>(messageDefn_, definition_,
                                                 lists.empty() ? nullptr : lists.front().get(),
                                                 outerKind_, parent_, index_, compositeDefn_);
    CopyComponentsTo(*clone);
    clone->StandApart(std::move(lists));
    return clone.release();
}

InternalElement* CompositeImpl::CloneWithParent(InternalElement* newParent) {
    auto clone = std::make_unique<CompositeImpl>(
        messageDefn_, definition_, newParent ? newParent->GetSeparatorList() : separatorList_,
        outerKind_, newParent, index_, compositeDefn_);
    CopyComponentsTo(*clone);
    return clone.release();
}

void CompositeImpl::SetMessageDefn(const MessageDefn* message) {
    messageDefn_ = message;
    for (auto& c : components_)
        if (c) c->SetMessageDefn(message);
}

void CompositeImpl::RemoveParseErrors(ParseErrorMap* errors) {
    errors->Erase(this);
    for (auto& c : components_)
        if (c) c->RemoveParseErrors(errors);
}

ElementMetaData* CompositeImpl::GetMetaData() {
    // A private record with this instance's flags.
    if (!metaData_) {
        metaData_ = NewPlaceMetaData();
    }
    metaData_->view = MetaDataView();
    return metaData_.get();
}

bool CompositeImpl::GetUserData(const char16_t* key, std::u16string& out) {
    return LookUpUserData(key, compositeDefn_->UserData(), out);
}

void CompositeImpl::DropCachedPaths() {
    pathStep_.Drop();
    for (auto& c : components_)
        if (c) c->DropCachedPaths();
}

} // namespace msglib
