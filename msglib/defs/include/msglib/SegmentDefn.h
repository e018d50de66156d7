// One segment type of a message set: its name and tag, separators, fields,
// match entries, syntax rules, field equations and user data.
#pragma once

#include "msglib/CharString.h"
#include "msglib/FieldDefn.h"
#include "msglib/MatchDefn.h"
#include "msglib/SyntaxRules.h"
#include "msglib/ValidationEquation.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace msglib {

// Holds what a message set's definition file says about one segment type, filled by Load and read
// afterwards through accessors that hand out references and pointers into the object. Syntax rule
// code sees it through the SyntaxRuleLevel overrides, as a level of fields some of which lead into
// composites. Copying is disabled, so those borrowed pointers stay tied to one object.
class SegmentDefn : public SyntaxRuleLevel {
public:
    SegmentDefn();
    ~SegmentDefn() override;
    SegmentDefn(const SegmentDefn&) = delete;
    SegmentDefn& operator=(const SegmentDefn&) = delete;

    // Override records of composite fields go to `pending`, because the composites they refer to
    // may not be known yet; they are applied per field later.
    void Load(MessageSetDefn* ownerSet, InputStream& in, int32_t version, PendingUpdates& pending);
    // Marks the field at a "/"-separated path required (names compared
    // ignoring case), through a composite field into its composite.
    void MarkFieldRequired(const std::string& path);
    const ValidationEquation* GetFieldEquation(int32_t index) const { return equations_.At(index); }

    const CharString& Name() const { return name_; }
    const WCharString& Tag() const { return tag_; }
    const WCharString& OwnSeparator() const { return ownSeparator_; }
    int32_t SeparatorKind() const { return separatorKind_; }
    bool FixedWidth() const { return fixedWidth_; }
    int32_t Id() const { return id_; }
    int32_t GetFieldCount() const { return int32_t(fields_.size()); }
    // The index is not checked: -1 turns into a huge size_t, so callers must stay within 0 to
    // GetFieldCount() - 1.
    const FieldDefn& Field(int32_t index) const { return fields_[size_t(index)]; }
    FieldDefn& Field(int32_t index) { return fields_[size_t(index)]; }
    const FieldDefn* Fields() const { return fields_.data(); }
    int32_t MatchCount() const { return int32_t(matches_.size()); }
    const MatchDefn& Match(int32_t index) const { return matches_[size_t(index)]; }
    MessageSetDefn* OwnerSet() const { return ownerSet_; }
    const SyntaxRuleSet* SyntaxRules() const { return syntaxRules_.get(); }
    bool HasEquations() const { return !equations_.Empty(); }
    const UserDataMap& UserData() const { return userData_; }
    uint32_t Flags() const { return flags_; }

    // SyntaxRuleLevel
    int32_t FieldCount() const override { return GetFieldCount(); }
    const SyntaxRuleLevel* CompositeAt(int32_t index) const override;
    // Null even when the segment has rules; those are reached through SyntaxRules().
    const SyntaxRuleSet* OwnRules() const override { return nullptr; }

private:
    CharString name_;
    WCharString tag_;
    WCharString ownSeparator_;
    int32_t separatorKind_ = 0;
    bool fixedWidth_ = false;
    int32_t id_ = 0;
    // FieldDefn can be neither copied nor moved, so this vector must be created at its final size;
    // push_back would not compile.
    std::vector<FieldDefn> fields_;
    std::vector<MatchDefn> matches_;
    MessageSetDefn* ownerSet_ = nullptr;
    std::unique_ptr<SyntaxRuleSet> syntaxRules_;
    EquationTable equations_;
    UserDataMap userData_;
    uint32_t flags_ = 0;
};

} // namespace msglib
