// Syntax rules: how the presence of the fields of one segment or composite
// depends on each other, and the rule sets that segments, composites and
// segment items carry, with nested sets for composite fields.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace msglib {

class InputStream;
class LoadBudget;
class MessageSetDefn;
class SyntaxRuleSet;

enum ESyntaxRuleType : int32_t {
    v3Paired = 0,
    v3Conditional = 1,
    v3ConditionalList = 2,
    v3Required = 3,
    v3Exclusive = 4,
};

class SyntaxRuleBase {
public:
    virtual ~SyntaxRuleBase();
    virtual ESyntaxRuleType GetType() const = 0;

    // The rule's first stored value; an item's rule set names anchors to
    // replace the rules it would otherwise inherit.
    int32_t Anchor() const { return anchor_; }
    // The listed field indexes, in the order the checks use.
    const std::vector<int32_t>& Fields() const { return fields_; }
    // True when every field index the rule names is below `fieldCount`.
    virtual bool IndexesBelow(int32_t fieldCount) const;

protected:
    // Reads `count` field indexes into the list; a count of 0 or less leaves
    // it empty.
    void ReadFieldList(InputStream& in);

    int32_t anchor_ = 0;
    std::vector<int32_t> fields_;
};

// The listed fields occur together or not at all.
class PairedSyntaxRule : public SyntaxRuleBase {
public:
    ESyntaxRuleType GetType() const override { return v3Paired; }
    // Anchor, count, field indexes in stored order.
    void Load(InputStream& in, int32_t version);
};

// At least one listed field is present. Stored as a paired rule is.
class RequiredSyntaxRule : public PairedSyntaxRule {
public:
    ESyntaxRuleType GetType() const override { return v3Required; }
};

// When the test field is present, every listed field is present.
class ConditionalSyntaxRule : public SyntaxRuleBase {
public:
    ESyntaxRuleType GetType() const override { return v3Conditional; }
    // Anchor, test field, count, field indexes in stored order.
    void Load(InputStream& in, int32_t version);
    int32_t TestField() const { return testField_; }
    bool IndexesBelow(int32_t fieldCount) const override;

protected:
    int32_t testField_ = 0;
};

// When the test field is present, at least one listed field is present.
// Stored as a conditional rule is.
class ConditionalListSyntaxRule : public ConditionalSyntaxRule {
public:
    ESyntaxRuleType GetType() const override { return v3ConditionalList; }
};

// At most one listed field is present. Keeps its fields in the reverse of the
// stored order, which its check and the views use.
class ExclusiveSyntaxRule : public SyntaxRuleBase {
public:
    ESyntaxRuleType GetType() const override { return v3Exclusive; }
    void Load(InputStream& in, int32_t version);
};

// Holds one rule of a set, owning it or sharing another set's.
class SyntaxRuleOwner {
public:
    SyntaxRuleOwner() = default;
    SyntaxRuleOwner(SyntaxRuleBase* rule, bool owns) : rule_(rule), owns_(owns) {}
    // Shares the other owner's rule without owning it.
    SyntaxRuleOwner(const SyntaxRuleOwner& other) : rule_(other.rule_), owns_(false) {}
    SyntaxRuleOwner& operator=(const SyntaxRuleOwner&) = delete;
    virtual ~SyntaxRuleOwner();

    SyntaxRuleBase* Rule() const { return rule_; }
    bool Owns() const { return owns_; }

private:
    SyntaxRuleBase* rule_ = nullptr;
    bool owns_ = false;
};

// What rule inheritance needs to know of the fields of one level (a segment's
// or a composite's fields): how many there are, which are composite fields,
// and for a composite level its own rule set. The definition classes supply
// it.
class SyntaxRuleLevel {
public:
    virtual ~SyntaxRuleLevel();
    virtual int32_t FieldCount() const = 0;
    // The composite behind field `index`, or null when it is not a composite
    // field.
    virtual const SyntaxRuleLevel* CompositeAt(int32_t index) const = 0;
    // The rule set of this level when it is a composite, or null.
    virtual const SyntaxRuleSet* OwnRules() const = 0;
};

// The rule sets composites pass on to the items that use them. Below a
// composite field where neither the item nor the segment names rules of its
// own, an item inherits exactly the composite's rules, level by level, so one
// such set per composite serves every use of it in every item. A composite
// that names another one twice, chained a few dozen deep, would otherwise
// give each item an exponential number of sets.
class InheritedRules {
public:
    // Sets built here, and the shared rules put into them, are counted
    // against `budget` when there is one.
    explicit InheritedRules(LoadBudget* budget = nullptr) : budget_(budget) {}
    LoadBudget* Budget() const { return budget_; }
    // How many composites have a shared set.
    size_t Size() const { return byComposite_.size(); }

private:
    friend class SyntaxRuleSet;
    LoadBudget* budget_;
    std::map<const SyntaxRuleLevel*, std::shared_ptr<SyntaxRuleSet>> byComposite_;
};

class SyntaxRuleSet {
public:
    SyntaxRuleSet();
    ~SyntaxRuleSet();
    SyntaxRuleSet(const SyntaxRuleSet&) = delete;
    SyntaxRuleSet& operator=(const SyntaxRuleSet&) = delete;

    // Reads a rule-set record. Answers true when the set holds a rule, a child
    // set or an anchor set; the caller discards a set that answers false. A
    // rule type other than 0 to 4, or sets nested deeper than the library
    // allows, is InvalidFile.
    bool Load(MessageSetDefn* messageSet, InputStream& in, int32_t version);

    // Takes over, as shared rules, the rules of `base` (the segment's set)
    // whose anchors this set does not replace, and the rules of the composites
    // of `fields`, level by level. The child set of a composite field that
    // this set and `base` leave alone is the composite's set from `shared`
    // (a set of this call's own when null); such sets are shared, read-only.
    void InheritFrom(const SyntaxRuleSet* base, const SyntaxRuleLevel& fields,
                     InheritedRules* shared = nullptr);
    // The inheritance step for nested child sets.
    void InheritChildFrom(const SyntaxRuleSet* base);

    // The child set of a composite field, or null.
    SyntaxRuleSet* GetChildRules(int32_t fieldIndex) const;

    // True when every field index of the set's rules and child sets is inside
    // its level, level by level through the composites of `fields`.
    bool IndexesFit(const SyntaxRuleLevel& fields) const;

    const std::vector<std::unique_ptr<SyntaxRuleOwner>>& Rules() const { return rules_; }
    // Child sets may be shared between the sets of several items.
    const std::map<int32_t, std::shared_ptr<SyntaxRuleSet>>& ChildRules() const {
        return childRules_;
    }
    // Null when the set names no replaced anchors.
    const std::set<int32_t>* ReplacedAnchors() const { return replacedAnchors_.get(); }

private:
    bool LoadAt(InputStream& in, int32_t version, int depth);
    void InheritFromAt(const SyntaxRuleSet* base, const SyntaxRuleLevel& fields,
                       InheritedRules& shared, int depth);
    void InheritChildFromAt(const SyntaxRuleSet* base, LoadBudget* budget, int depth);
    static std::shared_ptr<SyntaxRuleSet> InheritedFor(const SyntaxRuleLevel& composite,
                                                       InheritedRules& shared, int depth);
    void ShareRulesOf(const SyntaxRuleSet& base, LoadBudget* budget);
    SyntaxRuleSet& ChildOrNew(int32_t fieldIndex, LoadBudget* budget);
    bool IndexesFitAt(const SyntaxRuleLevel& fields, int depth) const;

    std::vector<std::unique_ptr<SyntaxRuleOwner>> rules_;
    std::map<int32_t, std::shared_ptr<SyntaxRuleSet>> childRules_;
    std::unique_ptr<std::set<int32_t>> replacedAnchors_;
};

} // namespace msglib
