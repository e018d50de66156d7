// Checking a composite field, and a composite its segment keeps as text
// checked from that text where nothing would be found.
#include "msglib/fields/CompositeImpl.h"

#include "CompositeSupport.h"
#include "FieldSupport.h"

#include "msglib/defs/CompositeDefn.h"
#include "msglib/defs/FieldInstancesControl.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/SyntaxRules.h"
#include "msglib/fields/FieldImpl.h"
#include "msglib/fields/KeptFields.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/instances/SyntaxRuleChecks.h"

#include <array>
#include <list>
#include <optional>
#include <span>
#include <vector>

namespace msglib {

using fields::Compared;
using fields::KeptComponentState;
using fields::KeptTextPlan;
using fields::kMaxComponentsWrittenFromText;

namespace {

// True when writing `component` may change what it holds: a simple field
// whose value is a count or an equation's result takes it when written.
// Any other element is taken to change.
bool WritingMayChange(InternalElement& component) {
    auto* field = dynamic_cast<FieldImplBase*>(&component);
    return !field || field->GetCountKind() != 0 ||
           (field->Definition()->Flags() & FieldDefn::kItemEquation) != 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Checking a composite kept as text by its segment

bool CompositeImpl::CheckKeptTextFindsNothing(const KeptFieldPlace& place, const KeptFields& holder,
                                              const SegmentFieldInstancesControl* settings,
                                              SeparatorList* separators) {
    const CompositeDefn& composite = *place.field->Composite();
    const int32_t count = composite.GetFieldCount();
    if (count > kMaxComponentsWrittenFromText || separators->unresolved() || !place.parent ||
        place.parent->GetElementKind() != kSegmentElement)
        return false;
    // Everything writing it decides, decided first: a composite not written
    // from its text (one whose components rewrite their values when read
    // among them) is checked by its element.
    KeptTextPlan plan;
    if (PlanKeptText(place, holder, settings, true, separators, plan) != KeptTextWrite::kWritten)
        return false;
    const auto& components = plan.components;

    // The components, in order, as ValidateInto checks them.
    const FieldInstancesControl::ComponentSettings* kept =
        fields::KeptComponentSettings(place, settings);
    for (int32_t k = 0; k < count; ++k) {
        const KeptComponentState& state = components[size_t(k)];
        const FieldDefn& field = composite.Field(k);
        if (!state.held) {
            // An absent required component is checked through a temporary
            // element: left to the composite's. One the plan writes is
            // known not to be required.
            if (k <= plan.last) continue;
            if (fields::AbsentComponentRequired(place, settings, kept, k)) return false;
            continue;
        }
        // A Null component may make the composite Null, which its element
        // tells.
        if (state.null) return false;
        // The settings the component's element looks up by the path {field,
        // component}, where its definition has per-place settings.
        PlaceSettings at{field.IsRequired(), field.GetFormatter(), field.ValidationTable(),
                         field.CountKind()};
        if (field.OverridesEnabled() && settings) {
            const std::array<int32_t, 2> steps{place.index, k};
            const FieldInstancesControl::CheckedSettings checked =
                kept ? kept->components[size_t(k)] : settings->GetCheckedSettings(steps, 0);
            at = PlaceSettings{checked.required, checked.formatter, checked.table,
                               checked.countKind};
        }
        if (state.text.empty() && !at.required) continue;
        if (!FieldImpl::CheckKeptFindsNothing(field, KeptFields::BaseTypeOf(field), state.text,
                                              false, at, separators))
            return false;
    }

    // The whole composite as ValidateInto writes it: written where its
    // length counts or the plan does not tell that it writes some text;
    // else only the list is left as the write leaves it but for the text.
    separators->FlushPendingSeparators();
    separators->Output().clear();
    const FieldDefn& own = *place.field;
    const MessageSetDefn* set = own.OwnerSet();
    const bool measured = set && set->Flag6();
    int32_t length = 0;
    if (measured || !PlanWritesText(plan)) {
        WritePlannedKeptText(place, plan, true, separators);
        const size_t written = separators->Output().size();
        if (written == 0) return false;
        if (measured) length = int32_t(written);
    }
    if (!measured && (own.MinLength() > 0 || own.MaxLength() > 0)) {
        // Measured component by component, in place: the element's.
        return false;
    }
    if (length < own.MinLength() || (own.MaxLength() > 0 && length > own.MaxLength())) return false;

    // The syntax rules, told each component's presence.
    const SyntaxRuleSet* rules = nullptr;
    FieldSegmentFacts* facts = place.parent->GetSegmentFacts();
    if (const SyntaxRuleSet* itemRules = facts ? facts->GetItemSyntaxRules() : nullptr)
        rules = itemRules->GetChildRules(place.index);
    else
        rules = composite.SyntaxRules();
    if (rules) {
        std::array<FieldPresence, kMaxComponentsWrittenFromText> presence{};
        for (int32_t k = 0; k < count; ++k) {
            const KeptComponentState& state = components[size_t(k)];
            presence[size_t(k)] = !state.held          ? FieldPresence::kAbsent
                                  : state.text.empty() ? FieldPresence::kEmpty
                                                       : FieldPresence::kFilled;
        }
        // A broken rule is the element's to report, at its own path.
        std::list<ValidationError> found;
        if (CheckRules(*rules, composite.Fields(), count, *place.parent, presence.data(), count,
                       found) != 0)
            return false;
    }
    return true;
}

size_t CompositeImpl::EncodedLengthInPlace(InternalElement& component,
                                           std::optional<SeparatorList>& inPlace) {
    // Only a simple field on this field's separators writes nothing but its
    // value; an unresolved list takes separators from the values written
    // into it. Any other component gets a fresh copy.
    auto* field = dynamic_cast<FieldImplBase*>(&component);
    if (!field || !separatorList_ || component.GetSeparatorList() != separatorList_)
        return component.GetEncodedValue().size();
    if (!inPlace) inPlace.emplace(SeparatorsInPlace());
    if (inPlace->unresolved()) return component.GetEncodedValue().size();
    inPlace->FlushPendingSeparators();
    inPlace->Output().clear();
    field->WriteField(true, &*inPlace);
    return inPlace->Output().size();
}

// ---------------------------------------------------------------------------
// Validation

void CompositeImpl::ValidateInto(std::list<ValidationError>& errors, SeparatorList* separators) {
    if (IsNull()) return;
    const int32_t count = GetElementCount();
    for (int32_t k = 0; k < count; ++k) {
        MakeRewritingKeptComponent(k);
        if (kept_.Holds(k)) {
            if (!kept_.Empty(k) || IsComponentRequired(k)) {
                const KeptFieldPlace place = KeptPlace(k);
                if (!kept_.CheckFindsNothing(place, separators))
                    kept_.WithStandIn(place, true, [&](FieldImpl& e) {
                        e.ValidateInto(errors, separators);
                        return 0;
                    });
            }
        } else if (InternalElement* c = components_[size_t(k)].get()) {
            if (c->IsRequired() || !c->IsEmpty()) c->ValidateInto(errors, separators);
        } else if (IsComponentRequired(k)) {
            TemporaryComponent(k)->ValidateInto(errors, separators);
        }
    }

    separators->FlushPendingSeparators();
    separators->Output().clear();
    WriteField(true, separators);
    const std::u16string written = separators->Output();
    if (written.empty() && IsRequired()) {
        AddFinding(errors, kRequiredFieldMissing, u"Required field missing");
    } else {
        const MessageSetDefn* set = definition_->OwnerSet();
        int32_t length = 0;
        if (set && set->Flag6()) {
            length = int32_t(written.size());
        } else {
            // Without the written-length option the component separators
            // do not count. Without a length to hold to, no length is
            // measured: only the components measuring would change still
            // are written, and absent ones are made as measuring makes them.
            const bool limited = definition_->MinLength() > 0 || definition_->MaxLength() > 0;
            std::optional<SeparatorList> inPlace;
            for (int32_t k = 0; k < count; ++k) {
                if (kept_.Holds(k)) {
                    if (limited)
                        length += int32_t(kept_.WithStandIn(KeptPlace(k), true, [&](FieldImpl& e) {
                            return EncodedLengthInPlace(e, inPlace);
                        }));
                    continue;
                }
                InternalElement& component = *ToInternal(GetElementAt(k));
                if (limited || WritingMayChange(component))
                    length += int32_t(EncodedLengthInPlace(component, inPlace));
            }
        }
        if (length < definition_->MinLength())
            AddFinding(errors, kFieldTooShort,
                       Compared(u"Field too short: ", length, u" < ", definition_->MinLength()));
        if (definition_->MaxLength() > 0 && length > definition_->MaxLength())
            AddFinding(errors, kFieldTooLong,
                       Compared(u"Field too long: ", length, u" > ", definition_->MaxLength()));
    }

    const SyntaxRuleSet* rules = nullptr;
    FieldSegmentFacts* facts = Facts();
    if (const SyntaxRuleSet* itemRules = facts ? facts->GetItemSyntaxRules() : nullptr) {
        rules = itemRules;
        const SegmentPlace place(this);
        for (int32_t step : place.Steps()) {
            rules = rules->GetChildRules(step);
            if (!rules) break;
        }
    } else {
        rules = compositeDefn_->SyntaxRules();
    }
    if (rules) {
        std::vector<FieldPresence> presence(size_t(count), FieldPresence::kAbsent);
        for (int32_t k = 0; k < count; ++k)
            if (HasComponent(k))
                presence[size_t(k)] =
                    ComponentFilled(k) ? FieldPresence::kFilled : FieldPresence::kEmpty;
        CheckRules(*rules, compositeDefn_->Fields(), count, *this, presence.data(), count, errors);
    }
}

} // namespace msglib
