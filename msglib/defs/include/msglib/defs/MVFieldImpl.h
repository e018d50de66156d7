// The view of a field definition as reached through a segment, composite or
// message item: the definition's facts, with the overrides of the item where
// one applies, and for a variable-typed field the type an element chose.
// Elements of variable-typed fields clone the definition's view and bind the
// clone to the type they resolved.
#pragma once

#include "msglib/defs/DefinitionViews.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace msglib {

class FieldDefn;
class FieldInstancesControl;
class SyntaxRuleSet;
class VariableFieldDefn;
class MVMessageSetImpl;
class MVCompositeImpl;
class MVCustomImpl;
class MVArrayImpl;

class MVFieldImpl : public MVField {
public:
    // `overrides` (with `indexPath`, the field's indexes within it) is the
    // table of the item the field is reached through, or null; `creator` the
    // segment or composite view that made this one; `fieldIndex` the field's
    // index at its creator's level; `ruleOverride` the rules that replace
    // those of the field's composite, or null.
    MVFieldImpl(MVMessageSetImpl* set, const FieldDefn* field,
                const FieldInstancesControl* overrides, std::vector<int32_t> indexPath,
                MVMessageElement* creator, int32_t fieldIndex, const SyntaxRuleSet* ruleOverride);
    ~MVFieldImpl() override;
    MVFieldImpl(const MVFieldImpl&) = delete;
    MVFieldImpl& operator=(const MVFieldImpl&) = delete;

    // A view like this one without a chosen variable type, owned by the
    // caller.
    std::unique_ptr<MVFieldImpl> Clone() const;
    // Binds the view to the type an element resolved (kind, data type or
    // target copied from `resolved`).
    void SetVariableType(const VariableFieldDefn& resolved);
    // The view is bound to the type `resolved` names.
    bool IsBoundTo(const VariableFieldDefn& resolved) const;
    const FieldDefn* Definition() const { return field_; }

    const std::string& GetName() override { return name_; }
    int32_t GetMetaType() override;
    bool GetHidden() override;
    int32_t GetAlignment() override;
    bool GetRequired() override;
    int32_t GetMinLength() override;
    int32_t GetMaxLength() override;
    int32_t GetMinRepeats() override;
    int32_t GetMaxRepeats() override;
    bool IsComposite() override;
    bool IsVariable() override;
    bool IsVariableTypeField() override;
    int32_t GetDataType() override;
    const std::u16string& GetDefaultValue() override;
    MVValidationTable* GetValidationTable() override;
    MVComposite* GetComposite() override;
    int32_t GetVariableType() override;
    int32_t GetVariableDataType() override;
    MVComposite* GetVariableCompositeType() override;
    MVCustom* GetVariableCustomType() override;
    MVArray* GetVariableArrayType() override;
    int32_t GetVariableFieldIndex() override;

private:
    struct Resolved {
        int32_t kind = -1;
        int32_t code = -1;
        const void* target = nullptr;
    };
    // The chosen type of a variable field; IllegalOperation for another
    // field or a view no element bound.
    const Resolved& RequireResolved() const;
    MVComposite* MakeCompositeView(const void* composite, const SyntaxRuleSet* rules,
                                   bool forVariable);

    MVMessageSetImpl* set_;
    const FieldDefn* field_;
    const FieldInstancesControl* overrides_;
    std::vector<int32_t> indexPath_;
    MVMessageElement* creator_;
    int32_t fieldIndex_;
    const SyntaxRuleSet* ruleOverride_;
    std::optional<Resolved> resolved_;
    MVComposite* composite_ = nullptr;
    std::unique_ptr<MVCompositeImpl> ownComposite_;
    MVComposite* variableComposite_ = nullptr;
    std::unique_ptr<MVCompositeImpl> ownVariableComposite_;
    std::unique_ptr<MVCustomImpl> custom_;
    std::unique_ptr<MVArrayImpl> array_;
    std::string name_;
    std::optional<std::u16string> defaultValue_;
    int32_t variableFieldIndex_ = -1;
};

} // namespace msglib
