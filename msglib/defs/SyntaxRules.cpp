/*
 * Reads syntax rules as a tree of rule sets, with child sets keyed by field index, and merges in
 * the rules of a base set and of the composites that the fields refer to. A set is loaded first,
 * because its replaced anchors decide which inherited rules are left out. Inheriting then walks
 * down the tree, counting depth and charging the load budget if there is one. What an empty set
 * inherits from a composite is built once and shared between fields. IndexesFit checks the
 * finished tree against the fields it applies to.
 */
#include "msglib/defs/SyntaxRules.h"

#include "DefinitionFormat.h"
#include "LoadBudget.h"
#include "msglib/defs/InputStream.h"
#include "msglib/text/Exceptions.h"

#include <algorithm>

namespace msglib {

namespace {

bool InRange(int32_t index, int32_t count) {
    return index >= 0 && index < count;
}

// What the load budget counts for a rule (its owner and the rule, each
// allocated on its own), a shared rule, an anchor and a rule set.
constexpr uint64_t kRuleCost = sizeof(SyntaxRuleOwner) + sizeof(ConditionalSyntaxRule) +
                               sizeof(void*) + 2 * kAllocationOverhead;
constexpr uint64_t kSharedRuleCost = sizeof(SyntaxRuleOwner) + sizeof(void*) + kAllocationOverhead;
constexpr uint64_t kAnchorCost = sizeof(int32_t) + 32 + kAllocationOverhead;
constexpr uint64_t kSetCost = sizeof(SyntaxRuleSet) + 48 + 2 * kAllocationOverhead;

} // namespace

// ---- rules ----------------------------------------------------------------------

SyntaxRuleBase::~SyntaxRuleBase() = default;

void SyntaxRuleBase::ReadFieldList(InputStream& in) {
    int32_t count = in.ReadInt32Value();
    fields_.clear();
    // A zero or negative count is an empty list, not an error.
    if (count <= 0) return;
    // The count is checked and charged before the reserve, so that a damaged one cannot ask for a
    // huge allocation.
    in.RequireItems(uint64_t(count), 4);
    in.Charge(uint64_t(count), sizeof(int32_t));
    fields_.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        fields_.push_back(in.ReadInt32Value());
}

// Valid indexes run from 0 to fieldCount - 1; an empty list passes.
bool SyntaxRuleBase::IndexesBelow(int32_t fieldCount) const {
    return std::all_of(fields_.begin(), fields_.end(),
                       [&](int32_t f) { return InRange(f, fieldCount); });
}

void PairedSyntaxRule::Load(InputStream& in, int32_t) {
    anchor_ = in.ReadInt32Value();
    ReadFieldList(in);
}

void ConditionalSyntaxRule::Load(InputStream& in, int32_t) {
    anchor_ = in.ReadInt32Value();
    testField_ = in.ReadInt32Value();
    ReadFieldList(in);
}

// The test field is kept apart from the list, so the base check alone would miss it.
bool ConditionalSyntaxRule::IndexesBelow(int32_t fieldCount) const {
    return InRange(testField_, fieldCount) && SyntaxRuleBase::IndexesBelow(fieldCount);
}

// A stored list of 1, 2, 3 ends up as 3, 2, 1.
void ExclusiveSyntaxRule::Load(InputStream& in, int32_t) {
    anchor_ = in.ReadInt32Value();
    ReadFieldList(in);
    // Each stored index goes to the front of the list.
    std::reverse(fields_.begin(), fields_.end());
}

// The flag keeps a rule that several owners refer to from being deleted more than once.
SyntaxRuleOwner::~SyntaxRuleOwner() {
    if (owns_) delete rule_;
}

SyntaxRuleLevel::~SyntaxRuleLevel() = default;

// ---- rule sets ----------------------------------------------------------------------

SyntaxRuleSet::SyntaxRuleSet() = default;
SyntaxRuleSet::~SyntaxRuleSet() = default;

// Returns whether the set holds anything; a damaged file is reported by an exception, not by
// false.
bool SyntaxRuleSet::Load(MessageSetDefn*, InputStream& in, int32_t version) {
    return LoadAt(in, version, 0);
}

bool SyntaxRuleSet::LoadAt(InputStream& in, int32_t version, int depth) {
    uint32_t ruleCount;
    in.ReadUInt32(ruleCount);
    in.RequireItems(ruleCount, 9); // type, anchor and count at least
    in.Charge(ruleCount, kRuleCost);
    for (uint32_t i = 0; i < ruleCount; ++i) {
        int8_t type;
        in.ReadInt8(type);
        // The owner holds the rule before it reads, so a failed read frees it.
        switch (type) {
        case v3Paired:
        case v3Required: {
            PairedSyntaxRule* rule =
                type == v3Paired ? new PairedSyntaxRule() : new RequiredSyntaxRule();
            rules_.push_back(std::make_unique<SyntaxRuleOwner>(rule, true));
            rule->Load(in, version);
            break;
        }
        case v3Conditional:
        case v3ConditionalList: {
            ConditionalSyntaxRule* rule = type == v3Conditional ? new ConditionalSyntaxRule()
                                                                : new ConditionalListSyntaxRule();
            rules_.push_back(std::make_unique<SyntaxRuleOwner>(rule, true));
            rule->Load(in, version);
            break;
        }
        case v3Exclusive: {
            auto* rule = new ExclusiveSyntaxRule();
            rules_.push_back(std::make_unique<SyntaxRuleOwner>(rule, true));
            rule->Load(in, version);
            break;
        }
        default:
            // No body is defined for other codes, so the rest of the file
            // cannot be read reliably.
            throw InvalidFile(loadtext::kUnexpectedError);
        }
    }

    uint32_t anchorCount;
    in.ReadUInt32(anchorCount);
    // The anchor set stays null when there are no anchors, and the return value below relies on
    // that.
    if (anchorCount > 0) {
        in.RequireItems(anchorCount, 4);
        in.Charge(anchorCount, kAnchorCost);
        replacedAnchors_ = std::make_unique<std::set<int32_t>>();
        for (uint32_t i = 0; i < anchorCount; ++i)
            replacedAnchors_->insert(in.ReadInt32Value());
    }

    uint32_t childCount;
    in.ReadUInt32(childCount);
    in.RequireItems(childCount, 16); // index and three counts at least
    in.Charge(childCount, kSetCost);
    for (uint32_t i = 0; i < childCount; ++i) {
        int32_t fieldIndex = in.ReadInt32Value();
        // The top set is at depth 0. The check comes before the child is made, so nested records
        // cannot recurse past the limit.
        if (depth + 1 > kMaxRecordNesting) throw InvalidFile(loadtext::kUnexpectedError);
        // The child is read even if it is then dropped, to move the stream past it. An empty child
        // is not kept, and of two children for one field index the first stays.
        auto child = std::make_shared<SyntaxRuleSet>();
        if (child->LoadAt(in, version, depth + 1))
            childRules_.try_emplace(fieldIndex, std::move(child));
    }

    // Anchors alone make a set worth keeping: without any rule of its own, it can still hold back
    // inherited ones.
    return !rules_.empty() || !childRules_.empty() || replacedAnchors_ != nullptr;
}

// Returns null when the field has no rules; the set keeps ownership of the child.
SyntaxRuleSet* SyntaxRuleSet::GetChildRules(int32_t fieldIndex) const {
    auto it = childRules_.find(fieldIndex);
    return it == childRules_.end() ? nullptr : it->second.get();
}

SyntaxRuleSet& SyntaxRuleSet::ChildOrNew(int32_t fieldIndex, LoadBudget* budget) {
    // A new key gets a null pointer here, which marks the child as still to be charged and made.
    auto& slot = childRules_[fieldIndex];
    if (!slot) {
        if (budget) budget->Charge(1, kSetCost);
        slot = std::make_shared<SyntaxRuleSet>();
    }
    return *slot;
}

// Appends the base's rules behind the set's own, except those whose anchor this set replaces: with
// anchor 2 replaced, base rules at 1 and 2 add only the one at 1. The base must be another set, as
// the loop runs over its rules while this list grows.
void SyntaxRuleSet::ShareRulesOf(const SyntaxRuleSet& base, LoadBudget* budget) {
    if (budget) budget->Charge(base.rules_.size(), kSharedRuleCost);
    for (const auto& owner : base.rules_) {
        if (!owner->Rule()) continue;
        if (replacedAnchors_ && replacedAnchors_->count(owner->Rule()->Anchor())) continue;
        rules_.push_back(std::make_unique<SyntaxRuleOwner>(*owner));
    }
}

void SyntaxRuleSet::InheritFrom(const SyntaxRuleSet* base, const SyntaxRuleLevel& fields,
                                InheritedRules* shared) {
    // Without a cache from the caller, composites are shared within this one call only.
    InheritedRules own;
    InheritFromAt(base, fields, shared ? *shared : own, 0);
}

void SyntaxRuleSet::InheritFromAt(const SyntaxRuleSet* base, const SyntaxRuleLevel& fields,
                                  InheritedRules& shared, int depth) {
    // Composites nest a few levels; anything deeper is a damaged definition
    // (or one whose composites refer to each other).
    if (depth > kMaxRecordNesting) throw InvalidFile(loadtext::kUnexpectedError);
    LoadBudget* budget = shared.Budget();
    if (base) {
        // The base goes first, so that anchors taken over from its children are in place when the
        // composites' rules are filtered below.
        ShareRulesOf(*base, budget);
        for (const auto& [k, baseChild] : base->childRules_)
            ChildOrNew(k, budget).InheritChildFromAt(baseChild.get(), budget, depth + 1);
    }
    int32_t count = fields.FieldCount();
    for (int32_t i = 0; i < count; ++i) {
        const SyntaxRuleLevel* composite = fields.CompositeAt(i);
        if (!composite) continue;
        auto it = childRules_.find(i);
        // A field without a child set can take the shared one. A field that has one needs its own
        // merge, since its rules and anchors change the result. Shared sets must not be altered
        // later, as other fields may hold them too.
        if (it == childRules_.end())
            childRules_.emplace(i, InheritedFor(*composite, shared, depth + 1));
        else
            it->second->InheritFromAt(composite->OwnRules(), *composite, shared, depth + 1);
    }
    // A child taken from the base may hold only anchors. They have done their work once the
    // composites are merged, so a child left without rules and children is removed. This cannot
    // happen earlier, or the composite's replaced rules would come back.
    if (base) {
        for (const auto& [k, baseChild] : base->childRules_) {
            auto it = childRules_.find(k);
            if (it != childRules_.end() && it->second->rules_.empty() &&
                it->second->childRules_.empty())
                childRules_.erase(it);
        }
    }
}

std::shared_ptr<SyntaxRuleSet> SyntaxRuleSet::InheritedFor(const SyntaxRuleLevel& composite,
                                                           InheritedRules& shared, int depth) {
    if (depth > kMaxRecordNesting) throw InvalidFile(loadtext::kUnexpectedError);
    // The key is the composite's address, so composites must stay in place while the cache is in
    // use.
    auto found = shared.byComposite_.find(&composite);
    if (found != shared.byComposite_.end()) return found->second;
    // What an empty set inherits from a composite depends on the composite
    // alone.
    if (LoadBudget* budget = shared.Budget()) budget->Charge(1, kSetCost + kAnchorCost);
    auto set = std::make_shared<SyntaxRuleSet>();
    set->InheritFromAt(composite.OwnRules(), composite, shared, depth);
    // Stored only when complete. Composites that refer to each other therefore never find a
    // half-built set, but recurse until the depth check throws.
    shared.byComposite_.emplace(&composite, set);
    return set;
}

void SyntaxRuleSet::InheritChildFrom(const SyntaxRuleSet* base) {
    InheritChildFromAt(base, nullptr, 0);
}

void SyntaxRuleSet::InheritChildFromAt(const SyntaxRuleSet* base, LoadBudget* budget, int depth) {
    if (!base) return;
    if (depth > kMaxRecordNesting) throw InvalidFile(loadtext::kUnexpectedError);
    ShareRulesOf(*base, budget);
    // The base's anchors are added after its rules were shared. Added sooner, they would also
    // filter out the base's own rules at those anchors.
    if (base->replacedAnchors_) {
        if (budget) budget->Charge(base->replacedAnchors_->size(), kAnchorCost);
        if (!replacedAnchors_) replacedAnchors_ = std::make_unique<std::set<int32_t>>();
        replacedAnchors_->insert(base->replacedAnchors_->begin(), base->replacedAnchors_->end());
    }
    for (const auto& [k, baseGrandChild] : base->childRules_)
        ChildOrNew(k, budget).InheritChildFromAt(baseGrandChild.get(), budget, depth + 1);
}

bool SyntaxRuleSet::IndexesFit(const SyntaxRuleLevel& fields) const {
    return IndexesFitAt(fields, 0);
}

// Compares each level of the tree with the matching level of fields. Nesting that is too deep
// counts as not fitting here, where the merging methods throw.
bool SyntaxRuleSet::IndexesFitAt(const SyntaxRuleLevel& fields, int depth) const {
    if (depth > kMaxRecordNesting) return false;
    int32_t count = fields.FieldCount();
    for (const auto& owner : rules_)
        if (owner->Rule() && !owner->Rule()->IndexesBelow(count)) return false;
    for (const auto& [k, child] : childRules_) {
        // A child set's key is itself a field index and must be in range, even if the field turns
        // out to have no parts.
        if (!InRange(k, count)) return false;
        const SyntaxRuleLevel* composite = fields.CompositeAt(k);
        if (!composite) continue; // never consulted: the field has no parts
        if (!child->IndexesFitAt(*composite, depth + 1)) return false;
    }
    return true;
}

} // namespace msglib
