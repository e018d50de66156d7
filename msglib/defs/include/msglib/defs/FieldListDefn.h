// What segment types and composites have alike: a name, their own separator,
// a list of field definitions with its syntax rules, field equations, user
// data and flags. SegmentDefn and CompositeDefn add what is theirs alone.
#pragma once

#include "msglib/defs/FieldDefn.h"
#include "msglib/defs/SyntaxRules.h"
#include "msglib/defs/ValidationEquation.h"
#include "msglib/text/CharString.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace msglib {

class FieldListDefn : public SyntaxRuleLevel {
public:
    FieldListDefn();
    ~FieldListDefn() override;
    FieldListDefn(const FieldListDefn&) = delete;
    FieldListDefn& operator=(const FieldListDefn&) = delete;

    // Marks the field at a "/"-separated path required (names compared
    // ignoring case), through a composite field into its composite.
    void MarkFieldRequired(const std::string& path);
    const ValidationEquation* GetFieldEquation(int32_t index) const { return equations_.At(index); }

    const CharString& Name() const { return name_; }
    const WCharString& OwnSeparator() const { return ownSeparator_; }
    int32_t SeparatorKind() const { return separatorKind_; }
    bool FixedWidth() const { return fixedWidth_; }
    int32_t Id() const { return id_; }
    int32_t GetFieldCount() const { return int32_t(fields_.size()); }
    const FieldDefn& Field(int32_t index) const { return fields_[size_t(index)]; }
    FieldDefn& Field(int32_t index) { return fields_[size_t(index)]; }
    const FieldDefn* Fields() const { return fields_.data(); }
    const SyntaxRuleSet* SyntaxRules() const { return syntaxRules_.get(); }
    const UserDataMap& UserData() const { return userData_; }
    uint32_t Flags() const { return flags_; }

    // The variable-typed fields and the selector that chooses each one's
    // type, in field order: {selector index, variable field index}. Worked
    // out once, when the set has loaded the fields (NoteTypeSelectors).
    struct TypeSelection {
        int32_t selector;
        int32_t field;
    };
    const std::vector<TypeSelection>& TypeSelections() const { return typeSelections_; }
    // Finds the variable-typed fields whose selector is another field of the
    // list, and marks the selectors kSelectsType and a variable field whose
    // selector comes after it kSelectorAfter. Called once per definition at
    // load: reading and writing instances go by these marks, so nothing
    // works them out again per segment.
    void NoteTypeSelectors();
    // Marks the selectors kTypeSelector, the mark the views show once an
    // instance of the list exists. Only the first call for a list with
    // selectors writes.
    void ShowTypeSelectors() const {
        if (!typeSelections_.empty() && !selectorsShown_.load(std::memory_order_acquire))
            MarkSelectorsShown();
    }

    // SyntaxRuleLevel
    int32_t FieldCount() const override { return GetFieldCount(); }
    const SyntaxRuleLevel* CompositeAt(int32_t index) const override;

protected:
    // The record parts both kinds store alike, in the order they are stored.
    // Own separator, separator kind, fixed-width mark and id.
    void LoadLayout(InputStream& in);
    // The field records; returns how many were read.
    int32_t LoadFields(MessageSetDefn* ownerSet, InputStream& in, int32_t version,
                       PendingUpdates& pending);
    // Syntax rules, field equations, user data and flags, each from the
    // version that brought it; `fieldCount` sizes the equation table.
    void LoadRulesAndExtras(MessageSetDefn* ownerSet, InputStream& in, int32_t version,
                            int32_t fieldCount);

    CharString name_;
    WCharString ownSeparator_;
    int32_t separatorKind_ = 0;
    bool fixedWidth_ = false;
    int32_t id_ = 0;
    std::vector<FieldDefn> fields_;
    std::unique_ptr<SyntaxRuleSet> syntaxRules_;
    EquationTable equations_;
    UserDataMap userData_;
    uint32_t flags_ = 0;
    std::vector<TypeSelection> typeSelections_;
    mutable std::atomic<bool> selectorsShown_{false};
    void MarkSelectorsShown() const;
};

} // namespace msglib
