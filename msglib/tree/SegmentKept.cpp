// A segment's fields read but not yet made into elements: keeping them,
// answering for them from their kept text, making their elements.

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

// ---------------------------------------------------------------------------
// Fields waiting for their elements

bool SegmentImpl::CanKeepPending(const FieldDefn& field, const SeparatorList* list,
                                 int32_t index) const {
    if (FieldElement(index)) return false;
    if (!(field.Flags() & FieldDefn::kSelectsType)) return KeptFields::CanKeep(field, list);
    // Reading a selector into its element tells the fields it drives, which
    // matters only to those that have elements.
    for (const auto& selection : Definition()->TypeSelections())
        if (selection.selector == index && FieldElement(selection.field)) return false;
    return KeptFields::CanKeep(field, list, true);
}

void SegmentImpl::KeepPending(int32_t index, ParsedFieldText parsed) {
    if (pending_.Keep(index, size_t(SlotCount()), parsed, kPendingRoom)) return;
    // Too long to keep by offset: the element is made at once.
    if (Definition()->Field(index).DataType() == 11) {
        std::unique_ptr<VariableFieldDefn> resolved;
        std::unique_ptr<InternalElement> element =
            NewVariableElement(index, std::move(parsed), resolved);
        InternalElement* made = element.get();
        FieldSlot(index) = std::move(element);
        if (resolved) Variable().types[made] = std::move(resolved);
        return;
    }
    auto element = std::make_unique<FieldImpl>(messageDefn_, &Definition()->Field(index),
                                               separatorList_, fieldKind_, this, index);
    element->AdoptParsedText(std::move(parsed));
    FieldSlot(index) = std::move(element);
}

bool SegmentImpl::CanKeepVariable(const FieldDefn& field, const SeparatorList* list,
                                  int32_t index) const {
    if (FullBuildForTesting() || list->unresolved() || FieldElement(index)) return false;
    if (field.IsComposite() || field.MaxRepeats() != 1 || field.DataType() != 11 ||
        !field.Variable() ||
        (field.Flags() & (FieldDefn::kSelectorAfter | FieldDefn::kSelectsType)))
        return false;
    const int32_t selector = field.Variable()->SelectorField();
    if (selector < 0 || selector >= index || !IsPending(selector) || pending_.IsComposite(selector))
        return false;
    // The selector's value must be its kept text alone, the same whatever
    // item the segment comes to fill: not empty or null, nothing to
    // normalise, count or compute.
    const FieldDefn& selecting = Definition()->Field(selector);
    if (selecting.Flags() & (FieldDefn::kTypedInstance | FieldDefn::kItemEquation)) return false;
    if (selecting.CountKind() != 0 || pending_.Null(selector) || pending_.Empty(selector))
        return false;
    return !pending_.State(selector).normalizePending;
}

bool SegmentImpl::ResolveKeptType(const FieldDefn& field, KeptVariableType& out) const {
    const VariableFieldDefn* variable = field.Variable();
    if (!variable) return false;
    // Resolved as the element resolves it, on a copy that shares the
    // definition's tables.
    VariableFieldDefn copy(*variable);
    const int32_t selector = variable->SelectorField();
    const int32_t own = int32_t(&field - Definition()->Fields());
    out.elementClass = copy.ResolveType(
        selector != own ? SelectorValue(selector) : std::u16string(), GetMessageSetDefn());
    out.custom = nullptr;
    out.baseType = 4;
    if (copy.ResolvedKind() == VariableFieldDefn::kBasic) {
        out.baseType = copy.ResolvedCode();
    } else if (copy.ResolvedKind() == VariableFieldDefn::kCustom && copy.ResolvedTarget()) {
        const auto* custom = static_cast<const CustomDefn*>(copy.ResolvedTarget());
        out.baseType = custom->BaseType();
        if (out.elementClass == VariableFieldDefn::kCustomElement) out.custom = custom;
    }
    const bool simple = out.elementClass == VariableFieldDefn::kSimpleElement ||
                        (out.elementClass == VariableFieldDefn::kCustomElement && out.custom);
    return simple && out.baseType >= 0 && out.baseType <= 4;
}

std::unique_ptr<InternalElement>
SegmentImpl::NewVariableElement(int32_t index, ParsedFieldText parsed,
                                std::unique_ptr<VariableFieldDefn>& resolved) {
    std::unique_ptr<InternalElement> element = CreateFieldElement(index, &resolved);
    // A kept variable field resolves to a simple or custom element.
    if (auto* field = dynamic_cast<FieldImplBase*>(element.get()))
        field->AdoptParsedText(std::move(parsed));
    return element;
}

void SegmentImpl::MakeDrivenPendingFields(int32_t selector) {
    for (const auto& selection : Definition()->TypeSelections())
        if (selection.selector == selector && IsPending(selection.field))
            MakePendingField(selection.field);
}

int32_t SegmentImpl::PendingBaseType(int32_t index) const {
    const FieldDefn& field = Definition()->Field(index);
    if (field.DataType() != 11) return KeptFields::BaseTypeOf(field);
    KeptVariableType type;
    ResolveKeptType(field, type);
    return type.baseType;
}

const FieldDefn* SegmentImpl::FieldDefnAt(int32_t index) const {
    return &Definition()->Field(index);
}

KeptFieldPlace SegmentImpl::PendingPlace(int32_t index) const {
    return KeptFieldPlace{messageDefn_,
                          FieldDefnAt(index),
                          separatorList_,
                          fieldKind_,
                          const_cast<SegmentImpl*>(this),
                          index};
}
InternalElement* SegmentImpl::MakePendingField(int32_t index) {
    // The fields a selector drives take the type they were read as before
    // anything can change the selector.
    if (Definition()->Field(index).Flags() & FieldDefn::kSelectsType)
        MakeDrivenPendingFields(index);
    std::unique_ptr<InternalElement> element;
    std::unique_ptr<VariableFieldDefn> resolved;
    if (pending_.IsComposite(index))
        element = CompositeImpl::FromKeptText(PendingPlace(index), pending_);
    else if (IsKeptVariable(index))
        element = NewVariableElement(index, pending_.State(index), resolved);
    else
        element = pending_.NewElement(PendingPlace(index));
    ForgetPending(index);
    InternalElement* made = element.get();
    FieldSlot(index) = std::move(element);
    if (resolved) Variable().types[made] = std::move(resolved);
    return made;
}

void SegmentImpl::VisitPresentFields(const std::function<void(MessageElement&)>& visit) {
    const int32_t count = GetElementCount();
    for (int32_t i = 0; i < count; ++i) {
        if (InternalElement* e = FieldElement(i)) {
            visit(*e);
        } else if (IsPending(i)) {
            WithStandIn(i, true, [&](InternalElement& e) {
                visit(e);
                return 0;
            });
        }
    }
}

void SegmentImpl::VisitPresentFields(
    const std::function<void(MessageElement&)>& visit,
    const std::function<void(int32_t index, const std::u16string& value)>& keptValue) {
    const int32_t count = GetElementCount();
    std::u16string value;
    for (int32_t i = 0; i < count; ++i) {
        if (InternalElement* e = FieldElement(i)) {
            visit(*e);
        } else if (IsPending(i)) {
            // A variable field's element is of the type its selector names,
            // which KeptValue does not ask: it is visited as an element.
            if (!IsKeptVariable(i) && KeptValue(i, value)) {
                keptValue(i, value);
                continue;
            }
            WithStandIn(i, true, [&](InternalElement& e) {
                visit(e);
                return 0;
            });
        }
    }
}

void SegmentImpl::MakeAllPendingFields() {
    for (int32_t i = 0; pending_.Any() && i < pending_.Size(); ++i)
        if (IsPending(i)) MakePendingField(i);
}

bool SegmentImpl::PendingRewritesOnRead(int32_t index) {
    if (pending_.IsComposite(index))
        return CompositeImpl::KeptTextRewrites(PendingPlace(index), pending_, GetFieldInstances());
    return pending_.RewritesOnRead(PendingPlace(index), PendingCountKind(index));
}

// A kept field sits directly in its segment, so the setting its element
// would look up by the one-step path {index} is the item's setting at index.
bool SegmentImpl::PendingRequiredForWriting(int32_t index) {
    const FieldDefn& field = Definition()->Field(index);
    if (!field.OverridesEnabled()) return field.IsRequired();
    const SegmentFieldInstancesControl* settings = GetFieldInstances();
    return settings ? settings->IsRequiredAt(index) : field.IsRequired();
}

const Formatter* SegmentImpl::PendingFormatter(int32_t index, int32_t baseType) {
    const FieldDefn& field = Definition()->Field(index);
    // Only a number's text is formatted: the others need no look-up.
    if (!field.OverridesEnabled() || baseType < 0 || baseType > 3) return field.GetFormatter();
    const SegmentFieldInstancesControl* settings = GetFieldInstances();
    return settings ? settings->GetFormatter(std::span(&index, 1), 0) : field.GetFormatter();
}

int32_t SegmentImpl::PendingCountKind(int32_t index) {
    const FieldDefn& field = Definition()->Field(index);
    if (!field.OverridesEnabled()) return field.CountKind();
    const SegmentFieldInstancesControl* settings = GetFieldInstances();
    return settings ? settings->CountKindAt(index) : field.CountKind();
}

std::u16string SegmentImpl::SelectorValue(int32_t selector) const {
    if (selector < 0 || selector >= SlotCount()) return {};
    if (IsPending(selector)) {
        // A kept selector answers without its element: making it would make
        // the fields it drives, whose type is being asked.
        auto* self = const_cast<SegmentImpl*>(this);
        std::u16string value;
        if (self->KeptValue(selector, value)) return value;
        return self->WithStandIn(selector, true, [](InternalElement& e) { return e.GetValue(); });
    }
    InternalElement* e = FieldElement(selector);
    return e ? e->GetValue() : std::u16string();
}
bool SegmentImpl::KeptValue(int32_t index, std::u16string& out) {
    // A value its element would rewrite (normalise, count, compute) needs
    // the element.
    if (!IsPending(index) || pending_.IsComposite(index) || PendingRewritesOnRead(index))
        return false;
    if (pending_.Null(index)) {
        // The element shows a Null value as the list's Null text.
        SeparatorList* list = separatorList_;
        if (list && list->IsSeparatorDefined(v3SepNull)) {
            out = list->GetSeparatorSlot(v3SepNull);
            return true;
        }
    }
    // An empty required field shows its default, which the element knows.
    const KeptText text = pending_.Text(index);
    if (text.empty() && PendingRequiredForWriting(index)) return false;
    text.AssignTo(out);
    return true;
}

std::u16string SegmentImpl::ValueByPath(const char* pathText) {
    if (pathText) {
        const path::Step step = path::Split(pathText);
        if (step.rest.empty() && !path::IsParentKeyword(step.name)) {
            const int32_t index = fields::FindFieldByName(*Definition(), step.name);
            std::u16string value;
            if (index >= 0 && KeptValue(index, value)) return value;
        }
    }
    return GetElementByPath(pathText)->GetValue();
}

} // namespace msglib
