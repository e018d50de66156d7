// A composite: a field made of sub-fields, each a field definition that may
// itself be a composite field. Composite fields name their composite by id.
#pragma once

#include "msglib/CharString.h"
#include "msglib/FieldDefn.h"
#include "msglib/SyntaxRules.h"
#include "msglib/ValidationEquation.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace msglib {

class CompositeDefn : public SyntaxRuleLevel {
public:
    CompositeDefn();
    ~CompositeDefn() override;
    CompositeDefn(const CompositeDefn&) = delete;
    CompositeDefn& operator=(const CompositeDefn&) = delete;

    void Load(MessageSetDefn* ownerSet, InputStream& in, int32_t version, PendingUpdates& pending,
              int depth = 0);
    // Marks the sub-field at a "/"-separated path required, names compared
    // ignoring case, through nested composites.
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

    // SyntaxRuleLevel
    int32_t FieldCount() const override { return GetFieldCount(); }
    const SyntaxRuleLevel* CompositeAt(int32_t index) const override;
    const SyntaxRuleSet* OwnRules() const override { return syntaxRules_.get(); }

private:
    friend class MessageSetDefn;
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
};

} // namespace msglib
