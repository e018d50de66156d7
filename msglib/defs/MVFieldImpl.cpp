/*
 * Presents one field definition to callers as an MVFieldImpl view. Where an override table was
 * passed in, hidden, required, default value and validation table are looked up there under the
 * index path; lengths, repeats and alignment come from the definition either way. For a variable
 * field, SetVariableType must store the chosen type before the GetVariable... calls can answer
 * from it, and it drops the views built for the previous choice. Composite, custom and array views
 * are either owned by the field view or borrowed from the message set. Questions that do not fit
 * the kind of field end in IllegalOperation.
 */
#include "msglib/defs/MVFieldImpl.h"

#include "MVViews.h"
#include "msglib/defs/CompositeDefn.h"
#include "msglib/defs/FieldDefn.h"
#include "msglib/defs/FieldTypes.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentDefn.h"

#include <map>

namespace msglib {

namespace {
// Compared with FieldDefn::DataType(), so these values have to stay equal to the codes it returns.
constexpr int32_t kCustomType = 9;
constexpr int32_t kArrayType = 10;
constexpr int32_t kVariableType = 11;
} // namespace

// The composite view is settled here, once. Overrides handed in win over the field's own sub-field
// table; the set's shared view is used only when neither those nor a rule override change
// anything.
MVFieldImpl::MVFieldImpl(MVMessageSetImpl* set, const FieldDefn* field,
                         const FieldInstancesControl* overrides, std::vector<int32_t> indexPath,
                         MVMessageElement* creator, int32_t fieldIndex,
                         const SyntaxRuleSet* ruleOverride)
    : set_(set), field_(field), overrides_(overrides), indexPath_(std::move(indexPath)),
      creator_(creator), fieldIndex_(fieldIndex), ruleOverride_(ruleOverride),
      name_(field->Name().View()) {
    const CompositeDefn* composite = field->IsComposite() ? field->Composite() : nullptr;
    if (!composite) return;
    if (overrides_) {
        // Through an item: the composite's fields answer from the item's
        // table too.
        ownComposite_ = std::make_unique<MVCompositeImpl>(set_, composite, overrides_, indexPath_,
                                                          ruleOverride_);
        // composite_ is the pointer callers get in all cases; ownComposite_ only holds the
        // lifetime when the view belongs to this field.
        composite_ = ownComposite_.get();
    } else if ((field->SubFieldOverrides() && field->SubFieldOverrides()->HasInstances()) ||
               ruleOverride_) {
        // The field changes its composite's fields itself.
        ownComposite_ = std::make_unique<MVCompositeImpl>(
            set_, composite, field->SubFieldOverrides(), std::vector<int32_t>{}, ruleOverride_);
        // The index path is empty here because the field's own table is passed instead of an
        // item's. A rule override alone also leads here, since SharedComposite is given only the
        // definition and so cannot reflect it.
        composite_ = ownComposite_.get();
    } else {
        composite_ = set_->SharedComposite(composite);
    }
}

MVFieldImpl::~MVFieldImpl() = default;

// Passes on the constructor arguments only. A type bound with SetVariableType is not carried over,
// so the copy of a variable field has to be bound again, and its cached values and views are made
// anew.
std::unique_ptr<MVFieldImpl> MVFieldImpl::Clone() const {
    return std::make_unique<MVFieldImpl>(set_, field_, overrides_, indexPath_, creator_,
                                         fieldIndex_, ruleOverride_);
}

void MVFieldImpl::SetVariableType(const VariableFieldDefn& resolved) {
    // The target is kept as a pointer, so the definition it refers to must outlive this view; the
    // VariableFieldDefn itself is not kept.
    resolved_ =
        Resolved{resolved.ResolvedKind(), resolved.ResolvedCode(), resolved.ResolvedTarget()};
    // Views made for an earlier choice no longer apply.
    variableComposite_ = nullptr;
    // Destroys the views, so pointers obtained earlier from the variable composite, custom and
    // array getters must not be used after a rebind.
    ownVariableComposite_.reset();
    custom_.reset();
    array_.reset();
}

// True only when kind, code and target all match the stored choice; false before the first
// SetVariableType.
bool MVFieldImpl::IsBoundTo(const VariableFieldDefn& resolved) const {
    return resolved_ && resolved_->kind == resolved.ResolvedKind() &&
           resolved_->code == resolved.ResolvedCode() &&
           resolved_->target == resolved.ResolvedTarget();
}

int32_t MVFieldImpl::GetMetaType() {
    return field_->IsComposite() ? v3MetaComposite : v3MetaField;
}

bool MVFieldImpl::GetHidden() {
    return overrides_ ? overrides_->IsHidden(indexPath_) : field_->IsHidden();
}

int32_t MVFieldImpl::GetAlignment() {
    return field_->Alignment();
}

bool MVFieldImpl::GetRequired() {
    return overrides_ ? overrides_->IsRequired(indexPath_) : field_->IsRequired();
}

int32_t MVFieldImpl::GetMinLength() {
    return field_->MinLength();
}

int32_t MVFieldImpl::GetMaxLength() {
    return field_->MaxLength();
}

int32_t MVFieldImpl::GetMinRepeats() {
    return field_->MinRepeats();
}

int32_t MVFieldImpl::GetMaxRepeats() {
    return field_->MaxRepeats();
}

bool MVFieldImpl::IsComposite() {
    return field_->IsComposite();
}

bool MVFieldImpl::IsVariable() {
    return field_->DataType() == kVariableType;
}

bool MVFieldImpl::IsVariableTypeField() {
    return !field_->IsComposite() && (field_->Flags() & FieldDefn::kTypeSelector) != 0;
}

int32_t MVFieldImpl::GetDataType() {
    if (field_->IsComposite()) throw IllegalOperation();
    return field_->GetMetaDataType();
}

const std::u16string& MVFieldImpl::GetDefaultValue() {
    if (field_->IsComposite()) throw IllegalOperation();
    if (!defaultValue_) {
        // Converted on the first call and kept, because the caller receives a reference that has
        // to outlive this call.
        defaultValue_ = overrides_ ? overrides_->GetDefaultValue(indexPath_).ToWString()
                                   : field_->DefaultValue().ToWString();
    }
    return *defaultValue_;
}

MVValidationTable* MVFieldImpl::GetValidationTable() {
    if (field_->IsComposite()) throw IllegalOperation();
    // When overrides are present their answer is final: a null from them is returned as no table,
    // without trying the field's own.
    const ValidationTableDefn* table =
        overrides_ ? overrides_->GetValidationTable(indexPath_) : field_->ValidationTable();
    if (!table) return nullptr;
    // A table without a name cannot be found by name: BadParameter.
    return set_->GetValidationTable(table->Name().c_str());
}

MVComposite* MVFieldImpl::GetComposite() {
    if (!field_->IsComposite() || !composite_) throw IllegalOperation();
    return composite_;
}

const MVFieldImpl::Resolved& MVFieldImpl::RequireResolved() const {
    // A definition's own view has no chosen type: only views an element
    // bound answer.
    if (field_->DataType() != kVariableType || !resolved_) throw IllegalOperation();
    return *resolved_;
}

int32_t MVFieldImpl::GetVariableType() {
    const int32_t kind = RequireResolved().kind;
    // Relies on kBasic to kArray being consecutive values. A kind outside that range gives -1
    // here, whereas GetVariableDataType throws for it.
    return kind >= VariableFieldDefn::kBasic && kind <= VariableFieldDefn::kArray ? kind : -1;
}

int32_t MVFieldImpl::GetVariableDataType() {
    const Resolved& resolved = RequireResolved();
    switch (resolved.kind) {
    case VariableFieldDefn::kArray:
        return v3DataArray;
    case VariableFieldDefn::kCustom:
        // The target carries no type of its own that is checked here; the stored kind alone
        // justifies the cast. A composite choice has no data type and falls to the default case.
        return views::ReportedBaseType(static_cast<const CustomDefn*>(resolved.target)->BaseType());
    case VariableFieldDefn::kBasic:
        return views::ReportedBaseType(resolved.code);
    default:
        throw IllegalOperation();
    }
}

MVComposite* MVFieldImpl::GetVariableCompositeType() {
    const Resolved& resolved = RequireResolved();
    if (resolved.kind != VariableFieldDefn::kComposite || !resolved.target)
        throw IllegalOperation();
    // Kept until the next SetVariableType, so repeated calls return the same view.
    if (variableComposite_) return variableComposite_;
    const auto* composite = static_cast<const CompositeDefn*>(resolved.target);
    const CompositeFieldInstancesControl* own = field_->SubFieldOverrides();
    if (overrides_) {
        // Same order of choice as in the constructor, but the rules passed are those of the chosen
        // composite, not ruleOverride_.
        ownVariableComposite_ = std::make_unique<MVCompositeImpl>(
            set_, composite, overrides_, indexPath_, composite->SyntaxRules());
        variableComposite_ = ownVariableComposite_.get();
    } else if ((own && own->HasInstances()) || composite->SyntaxRules()) {
        ownVariableComposite_ = std::make_unique<MVCompositeImpl>(
            set_, composite, own, std::vector<int32_t>{}, composite->SyntaxRules());
        variableComposite_ = ownVariableComposite_.get();
    } else {
        variableComposite_ = set_->SharedComposite(composite);
    }
    return variableComposite_;
}

// Serves fixed custom fields as well as variable ones: data type 9 takes the definition's custom
// type and needs no binding, while 11 needs a bound choice of kind kCustom. Anything else throws.
MVCustom* MVFieldImpl::GetVariableCustomType() {
    const CustomDefn* custom = nullptr;
    if (field_->DataType() == kCustomType) {
        custom = field_->CustomType();
    } else if (field_->DataType() == kVariableType && resolved_ &&
               resolved_->kind == VariableFieldDefn::kCustom) {
        custom = static_cast<const CustomDefn*>(resolved_->target);
    }
    if (!custom) throw IllegalOperation();
    if (!custom_) custom_ = std::make_unique<MVCustomImpl>(custom, field_);
    return custom_.get();
}

// Works as GetVariableCustomType does, with data type 10 as the fixed case.
MVArray* MVFieldImpl::GetVariableArrayType() {
    const ArrayDefn* array = nullptr;
    if (field_->DataType() == kArrayType) {
        array = field_->ArrayType();
    } else if (field_->DataType() == kVariableType && resolved_ &&
               resolved_->kind == VariableFieldDefn::kArray) {
        array = static_cast<const ArrayDefn*>(resolved_->target);
    }
    if (!array) throw IllegalOperation();
    if (!array_) array_ = std::make_unique<MVArrayImpl>(array, field_);
    return array_.get();
}

// Finds the variable field whose type this selector field chooses, or -1. The nearest one before
// the selector wins, otherwise the first one after it. With the selector at 2 and variable fields
// at 0 and 1 naming it, the map entry for 2 becomes 0, then 1, and 1 is returned. With the
// selector at 0 and variable fields at 3 and 5, the result is 3.
int32_t MVFieldImpl::GetVariableFieldIndex() {
    if (!IsVariableTypeField()) throw IllegalOperation();
    // The meta type check is what makes the later cast of creator_ to MVSegmentImpl valid.
    if (!creator_ || creator_->GetMetaType() != v3MetaSegment) throw IllegalOperation();
    if (variableFieldIndex_ >= 0) return variableFieldIndex_;
    // A segment view made this one: its segment holds the field.
    const SegmentDefn& segment = static_cast<MVSegmentImpl*>(creator_)->Definition();
    const int32_t count = segment.GetFieldCount();
    // Variable fields met before this one, under the index of their
    // selector; a later one replaces an earlier one.
    std::map<int32_t, int32_t> bySelector;
    int32_t found = -1;
    for (int32_t j = 0; j < count; ++j) {
        const FieldDefn& f = segment.Field(j);
        if (j == fieldIndex_) {
            auto it = bySelector.find(fieldIndex_);
            if (it != bySelector.end()) {
                found = it->second;
            } else {
                // Reached only when no earlier field names this selector; the found < 0 condition
                // stops at the first match.
                for (int32_t k = j + 1; k < count && found < 0; ++k)
                    if (segment.Field(k).DataType() == kVariableType &&
                        segment.Field(k).Variable() &&
                        segment.Field(k).Variable()->SelectorField() == fieldIndex_)
                        found = k;
            }
            break;
        }
        if (f.DataType() == kVariableType && f.Variable())
            bySelector[f.Variable()->SelectorField()] = j;
    }
    // Only a hit is remembered; after a miss the next call searches again.
    if (found >= 0) variableFieldIndex_ = found;
    return found;
}

} // namespace msglib
