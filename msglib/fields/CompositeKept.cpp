// The components a composite keeps as read text, and the questions its
// segment asks of a composite kept as text.
#include "msglib/fields/CompositeImpl.h"

#include "CompositeSupport.h"

#include "msglib/defs/CompositeDefn.h"
#include "msglib/defs/FieldInstancesControl.h"
#include "msglib/fields/FieldImpl.h"
#include "msglib/fields/KeptFields.h"
#include "msglib/instances/SeparatorList.h"

namespace msglib {

using fields::ComponentsMayRewrite;
using fields::KeptComponentPlace;

// ---------------------------------------------------------------------------
// Components kept as read text

KeptFieldPlace CompositeImpl::KeptPlace(int32_t index) const {
    return KeptFieldPlace{messageDefn_,   &compositeDefn_->Field(index),    separatorList_,
                          componentKind_, const_cast<CompositeImpl*>(this), index};
}

InternalElement* CompositeImpl::MakeKeptComponent(int32_t index) {
    std::unique_ptr<FieldImpl> element = kept_.NewElement(KeptPlace(index));
    kept_.Forget(index);
    InternalElement* made = element.get();
    components_[size_t(index)] = std::move(element);
    return made;
}

void CompositeImpl::MakeAllKeptComponents() {
    for (int32_t i = 0; kept_.Any() && i < kept_.Size(); ++i)
        if (kept_.Holds(i)) MakeKeptComponent(i);
}

void CompositeImpl::MakeRewritingKeptComponent(int32_t index) {
    if (kept_.Holds(index) && kept_.RewritesOnRead(KeptPlace(index))) MakeKeptComponent(index);
}

bool CompositeImpl::ComponentFilled(int32_t index) const {
    if (InternalElement* c = components_[size_t(index)].get()) return !c->IsEmpty();
    return kept_.Holds(index) && !kept_.Empty(index);
}

bool CompositeImpl::ComponentNull(int32_t index) const {
    if (index < 0 || size_t(index) >= components_.size()) return false;
    if (InternalElement* c = components_[size_t(index)].get()) return c->IsNull();
    return kept_.Holds(index) && kept_.Null(index);
}

// ---------------------------------------------------------------------------
// A composite kept as text by its segment

namespace {

// CanKeepAsText's answer where the list lets a composite be kept.
bool ComponentsKeptAsText(const FieldDefn& field, const SeparatorList* list) {
    if (!field.IsComposite() || field.MaxRepeats() != 1 || !field.Composite()) return false;
    // A selecting composite tells its segment when it is read.
    if (field.Flags() &
        (FieldDefn::kTypedInstance | FieldDefn::kSelectsType | FieldDefn::kSelectorAfter))
        return false;
    const CompositeDefn& composite = *field.Composite();
    for (int32_t i = 0; i < composite.GetFieldCount(); ++i) {
        const FieldDefn& component = composite.Field(i);
        if (component.IsComposite()) return false;
        // A variable-typed component or a selector may be there only
        // absent: KeepAsText gives up when one holds text.
        if (!KeptFields::CanKeep(component, list, true) &&
            !CompositeImpl::KeptAbsentOnly(component))
            return false;
    }
    return true;
}

} // namespace

bool CompositeImpl::CanKeepAsText(const FieldDefn& field, const SeparatorList* list) {
    if (FullBuildForTesting() || list->unresolved()) return false;
    // The rest depends on the definitions alone: worked out once per field
    // definition, not for every composite read.
    uint8_t answer = field.KeptAsTextAnswer();
    if (answer == 0) {
        answer = ComponentsKeptAsText(field, list) ? 2 : 1;
        field.KeepKeptAsTextAnswer(answer);
    }
    return answer == 2;
}

bool CompositeImpl::KeptAbsentOnly(const FieldDefn& component) {
    return (component.DataType() == 11 && component.MaxRepeats() == 1 &&
            !component.IsComposite()) ||
           (component.Flags() & FieldDefn::kSelectsType);
}

std::unique_ptr<CompositeImpl> CompositeImpl::FromKeptText(const KeptFieldPlace& place,
                                                           const KeptFields& holder) {
    auto element = std::make_unique<CompositeImpl>(place.messageDefn, place.field, place.separators,
                                                   place.separatorKind, place.parent, place.index);
    element->kept_.UnpackComponents(holder, place.index, element->components_.size());
    return element;
}

bool CompositeImpl::KeptTextRewrites(const KeptFieldPlace& place, const KeptFields& holder,
                                     const SegmentFieldInstancesControl* settings) {
    if (!ComponentsMayRewrite(holder, place.index, settings)) return false;
    const int32_t count = place.field->Composite()->GetFieldCount();
    const FieldInstancesControl::ComponentSettings* kept =
        fields::KeptComponentSettings(place, settings);
    KeptFields::PackedComponent c;
    for (size_t at = 0; holder.NextComponent(place.index, at, c);) {
        if (c.normalizePending) return true;
        // A component's element never computes an equation: only a
        // segment's fields have them.
        if (c.index < count && KeptComponentPlace(place, settings, kept, c.index).CountKind() != 0)
            return true;
    }
    return false;
}

bool CompositeImpl::KeptCheckFillsComponents(const KeptFieldPlace& place, const KeptFields& holder,
                                             const SegmentFieldInstancesControl* settings) {
    if (!ComponentsMayRewrite(holder, place.index, settings)) return false;
    // A held count component is made by KeptTextRewrites already; an
    // absent one is made and counted by the check.
    if (const FieldInstancesControl::ComponentSettings* kept =
            fields::KeptComponentSettings(place, settings))
        return kept->anyCountsAtPlace;
    const int32_t count = place.field->Composite()->GetFieldCount();
    for (int32_t k = 0; k < count; ++k)
        if (KeptComponentPlace(place, settings, k).CountKind() != 0) return true;
    return false;
}

} // namespace msglib
