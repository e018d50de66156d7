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

bool SegmentImpl::PendingCheckFindsNothing(int32_t index, SeparatorList* separators) {
    const KeptFieldPlace place = PendingPlace(index);
    if (pending_.IsComposite(index))
        return CompositeImpl::CheckKeptTextFindsNothing(place, pending_, GetFieldInstances(),
                                                        separators);
    if (!IsKeptVariable(index)) return pending_.CheckFindsNothing(place, separators);
    KeptVariableType type;
    ResolveKeptType(*place.field, type);
    return FieldImpl::CheckKeptFindsNothing(
        *place.field, type.baseType, pending_.Text(index), pending_.Null(index),
        FieldPlaceElement::SettingsAt(*place.field, this, index), separators, type.custom);
}
void SegmentImpl::Validate(std::list<ValidationError>& errors) {
    if (!separatorList_) return;
    SeparatorList copy(*separatorList_);
    copy.LoadSeparatorsFor(true, this);
    ValidateInto(errors, &copy);
}

void SegmentImpl::ValidateInto(std::list<ValidationError>& errors, SeparatorList* separators) {
    if (OpenForOutput(separators)) return;
    OpenLevel(separators);
    {
        LevelGuard level(separators);
        if (separators->unresolved()) separators->ComposeLeadingSeparators(Definition()->Name());

        const int32_t count = GetElementCount();
        for (int32_t i = 0; i < count; ++i) {
            MakeRewritingPendingField(i);
            // A composite the check would fill in is checked as its element,
            // which keeps what the check gave it.
            if (IsPending(i) && pending_.IsComposite(i) &&
                CompositeImpl::KeptCheckFillsComponents(PendingPlace(i), pending_,
                                                        GetFieldInstances()))
                MakePendingField(i);
            const bool required = RequiredForWriting(i);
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
                if (field.MaxRepeats() != 1) {
                    errors.emplace_back(GetPath() + "/" + std::string(field.Name().View()),
                                        u"Required field missing", kRequiredFieldMissing,
                                        segmentNumber_, std::to_string(i));
                } else {
                    TemporaryField(i)->ValidateInto(errors, separators);
                }
            }
        }

        const SyntaxRuleSet* rules = ItemDefinition() && ItemDefinition()->SyntaxRules()
                                         ? ItemDefinition()->SyntaxRules()
                                         : Definition()->SyntaxRules();
        if (rules) {
            // Held on the stack for the segments nearly all are.
            std::array<FieldPresence, 64> held;
            std::vector<FieldPresence> more;
            FieldPresence* presence = held.data();
            if (size_t(count) > held.size()) {
                more.resize(size_t(count));
                presence = more.data();
            }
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
        if (ItemDefinition() && ItemDefinition()->Condition() &&
            !EvaluateCondition(*ItemDefinition()->Condition(), *this))
            errors.emplace_back(GetPath(), u"Situational Rule Violated", kSituationalRuleViolated,
                                -1, "");

        if (separators->unresolved()) separators->ComposeTrailingSeparators(Definition()->Name());
    }
    separators->currentFieldRequired = true;
    CloseForOutput(separators);
}

} // namespace msglib
