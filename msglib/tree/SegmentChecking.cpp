// Checking a segment against its definition.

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
#include <vector>

namespace msglib {

using fields::LevelGuard;

namespace {

// The settings the element of a kept field would check with. A kept field
// sits directly in its segment, so its place is the one-step path {index}
// of the item's settings, or its definition's own when it has none. The
// item's answers for its fields are worked out once and kept with it.
PlaceSettings KeptSettingsAt(const FieldDefn& field, const SegmentFieldInstancesControl* settings,
                             int32_t index) {
    // The definition's own answers apply in two cases: the segment's item brings no settings, or
    // this field does not let them override it. Past this test settings is not null, which the
    // lines below rely on.
    if (!settings || !field.OverridesEnabled())
        return PlaceSettings{field.IsRequired(), field.GetFormatter(), field.ValidationTable(),
                             field.CountKind()};
    const FieldInstancesControl::CheckedSettings* kept = settings->CheckedSettingsAt(index);
    // Outside the item's fields the walk tells what is wrong.
    const FieldInstancesControl::CheckedSettings checked =
        kept ? *kept : settings->GetCheckedSettings(std::span<const int32_t>(&index, 1), 0);
    return PlaceSettings{checked.required, checked.formatter, checked.table, checked.countKind};
}

} // namespace

bool SegmentImpl::PendingCheckFindsNothing(int32_t index, SeparatorList* separators) {
    if (pending_.IsComposite(index))
        return CompositeImpl::CheckKeptTextFindsNothing(PendingPlace(index), pending_,
                                                        GetFieldInstances(), separators);
    const FieldDefn& field = *FieldDefnAt(index);
    const PlaceSettings place = KeptSettingsAt(field, GetFieldInstances(), index);
    // A field whose type does not vary gets its base type from its definition alone. A variable
    // one has its type resolved first, and a custom type found that way is passed along to the
    // check.
    if (!IsKeptVariable(index))
        return FieldImpl::CheckKeptFindsNothing(field, KeptFields::BaseTypeOf(field),
                                                pending_.Text(index), pending_.Null(index), place,
                                                separators);
    KeptVariableType type;
    ResolveKeptType(field, type);
    return FieldImpl::CheckKeptFindsNothing(field, type.baseType, pending_.Text(index),
                                            pending_.Null(index), place, separators, type.custom);
}
void SegmentImpl::Validate(std::list<ValidationError>& errors) {
    // Without a separator list nothing is checked, and the caller's error list stays as it was.
    if (!separatorList_) return;
    // The check opens levels and sets flags on the list it is given, so it works on a copy and the
    // segment's own list keeps its state.
    SeparatorList copy(*separatorList_);
    copy.LoadSeparatorsFor(true, this);
    ValidateInto(errors, &copy);
}

// Checks the fields in order, then the syntax rules, then the item's condition. All findings are
// appended to errors; none of them stops the rest. When OpenForOutput returns true the segment is
// left unchecked, and CloseForOutput is not called either.
void SegmentImpl::ValidateInto(std::list<ValidationError>& errors, SeparatorList* separators) {
    if (OpenForOutput(separators)) return;
    OpenLevel(separators);
    {
        // The inner block ends this guard before CloseForOutput runs below, so whatever is to
        // happen within the level has to stay inside the braces.
        LevelGuard level(separators);
        if (separators->unresolved()) separators->ComposeLeadingSeparators(Definition()->Name());

        const int32_t count = GetElementCount();
        // The item's marks answer for each field of this definition what
        // its place makes it: required, counted.
        const SegmentFieldInstancesControl* settings = GetFieldInstances();
        const uint8_t* marks = nullptr;
        int32_t marked = 0;
        // Marks are indexed by field position, so they are used only when the settings were made
        // for this very field list. Otherwise marks stays null and the slower questions are asked.
        // Elements at or past marked have no mark and also take the slower way.
        if (settings && settings->Fields() == Definition()->Fields()) {
            marks = settings->PlaceMarks();
            marked = settings->FieldCount();
        }
        for (int32_t i = 0; i < count; ++i) {
            const bool hasMark = marks && i < marked;
            if (IsPending(i)) {
                // The place is worked out once for both questions.
                const KeptFieldPlace place = PendingPlace(i);
                const bool composite = pending_.IsComposite(i);
                // A simple field's count kind at its place is the mark's.
                const bool rewrites =
                    hasMark && !composite
                        ? pending_.RewritesOnRead(
                              place, (marks[i] & FieldInstancesControl::kCountsAtPlace) ? 1 : 0)
                        : PendingRewritesOnRead(i);
                // A composite the check would fill in is checked as its
                // element, which keeps what the check gave it.
                if (rewrites || (composite && CompositeImpl::KeptCheckFillsComponents(
                                                  place, pending_, GetFieldInstances())))
                    MakePendingField(i);
            }
            // Pending state is asked again here because MakePendingField above may just have
            // turned the field into an element. The mark answers for a pending or absent field; a
            // field that has an element is asked through RequiredForWriting.
            const bool required = hasMark && (IsPending(i) || !FieldElement(i))
                                      ? (marks[i] & FieldInstancesControl::kRequiredAtPlace) != 0
                                      : RequiredForWriting(i);
            if (IsPending(i)) {
                if ((required || !PendingEmpty(i)) && !PendingCheckFindsNothing(i, separators))
                    WithStandIn(i, true, [&](InternalElement& e) {
                        e.ValidateInto(errors, separators);
                        return 0;
                    });
            } else if (InternalElement* e = FieldElement(i)) {
                if (required || !e->IsEmpty()) e->ValidateInto(errors, separators);
            } else if (required) {
                const FieldDefn& field = Definition()->Field(i);
                // A field that may repeat gets its finding directly, without an element being
                // made. The finding's last value is the zero-based field index as text: a missing
                // field at i = 4 gives "4".
                if (field.MaxRepeats() != 1) {
                    errors.emplace_back(GetPath() + "/" + std::string(field.Name().View()),
                                        u"Required field missing", kRequiredFieldMissing,
                                        segmentNumber_, std::to_string(i));
                } else {
                    // A missing field that cannot repeat is checked through a temporary element,
                    // so the findings are those the field's own check gives for an absent value.
                    TemporaryField(i)->ValidateInto(errors, separators);
                }
            }
        }

        // Rules on the item replace those of the definition; the two sets are not combined. The
        // definition's rules count only when the item is absent or has none.
        const SyntaxRuleSet* rules = ItemDefinition() && ItemDefinition()->SyntaxRules()
                                         ? ItemDefinition()->SyntaxRules()
                                         : Definition()->SyntaxRules();
        if (rules) {
            // Held on the stack for the segments nearly all are.
            std::array<FieldPresence, 64> held;
            std::vector<FieldPresence> more;
            FieldPresence* presence = held.data();
            // A segment of 64 elements still fits the array; from 65 on the vector is used. Both
            // live until CheckRules has returned, as presence points into one of them.
            if (size_t(count) > held.size()) {
                more.resize(size_t(count));
                presence = more.data();
            }
            // The rules tell three states apart: no field at all, a field that is there but empty,
            // and one with content. This pass follows the field loop because that loop may have
            // turned pending fields into elements, and their state must be read where it now
            // lives.
            for (int32_t i = 0; i < count; ++i) {
                if (IsPending(i))
                    presence[i] = PendingEmpty(i) ? FieldPresence::kEmpty : FieldPresence::kFilled;
                else if (InternalElement* e = FieldElement(i))
                    presence[i] = e->IsEmpty() ? FieldPresence::kEmpty : FieldPresence::kFilled;
                else
                    presence[i] = FieldPresence::kAbsent;
            }
            CheckRules(*rules, Definition()->Fields(), count, *this, presence, count, errors);
        }
        // The condition is evaluated against this segment, and false is the violation. The finding
        // belongs to the segment as a whole, so it carries no field index, and -1 stands in place
        // of a segment number.
        if (ItemDefinition() && ItemDefinition()->Condition() &&
            !EvaluateCondition(*ItemDefinition()->Condition(), *this))
            errors.emplace_back(GetPath(), u"Situational Rule Violated", kSituationalRuleViolated,
                                -1, "");

        if (separators->unresolved()) separators->ComposeTrailingSeparators(Definition()->Name());
    }
    // The list is shared with the caller, so the flag is set to true for whatever comes next,
    // regardless of what the fields checked above left in it.
    separators->currentFieldRequired = true;
    CloseForOutput(separators);
}

} // namespace msglib
