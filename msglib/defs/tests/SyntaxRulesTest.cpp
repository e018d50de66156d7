/*
 * Tests how syntax rule sets are read from binary records and how an item's set takes over rules
 * from its segment and from composites. Records are described with the writer or spelled out as
 * bytes, then go through Load, which expects them to be read to their end, or LoadError, which
 * reports the exception text. Inheritance runs on such sets together with FakeLevel objects that
 * supply field counts, composites and their rules. Rules taken over are shared and not copied, so
 * the tests compare pointers and ownership as well as anchors, the numbers by which a rule is
 * replaced.
 */
#include "msglib/defs/SyntaxRules.h"
#include "DefinitionFormat.h"
#include "LoadBudget.h"
#include "msglib/defs/InputStream.h"
#include "msglib/text/Exceptions.h"

#include "testsupport/defwriter/DefinitionWriter.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

using namespace msglib;
using testsupport::defwriter::SyntaxRule;
using testsupport::defwriter::SyntaxRuleSetRecord;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes Written(const SyntaxRuleSetRecord& r) {
    return testsupport::defwriter::DefinitionWriter(857).WriteSyntaxRuleSet(r).Bytes();
}

// The set is held by pointer so that its address stays the same when a Loaded is returned or
// moved; FakeLevel keeps raw pointers to such sets. A test can also destroy the set early through
// it.
struct Loaded {
    std::unique_ptr<SyntaxRuleSet> set = std::make_unique<SyntaxRuleSet>();
    bool answer = false;
};

// Meant for records that load: an exception is not caught here and fails the test, so damaged
// input goes through LoadError.
Loaded Load(const Bytes& bytes) {
    MemoryInputStream in(bytes.data(), bytes.size());
    Loaded l;
    l.answer = l.set->Load(nullptr, in, 857);
    EXPECT_EQ(in.BytesLeft(), 0u) << "rule-set record not read to its end";
    return l;
}

// Turns the outcome into a string, so refused and accepted records can be compared in the same
// way. The answer of Load is ignored: "(loaded)" means that nothing was thrown, even if Load
// returned false. Other exception types escape and fail the test.
std::string LoadError(const Bytes& bytes) {
    MemoryInputStream in(bytes.data(), bytes.size());
    SyntaxRuleSet set;
    try {
        set.Load(nullptr, in, 857);
    } catch (const InvalidFile& e) {
        return e.Text();
    }
    return "(loaded)";
}

// Keeps the order of the rules and does not tell owned from shared ones, so one comparison checks
// both which rules were inherited and in what order.
std::vector<int32_t> Anchors(const SyntaxRuleSet& set) {
    std::vector<int32_t> out;
    for (const auto& owner : set.Rules())
        out.push_back(owner->Rule()->Anchor());
    return out;
}

// The fields of a segment or composite for the inheritance: composites by
// field index.
class FakeLevel : public SyntaxRuleLevel {
public:
    // Neither the rules nor the composites are owned, so the objects passed in must outlive this
    // level. Without a rules argument OwnRules returns null, as for a composite that has none.
    FakeLevel(int32_t count, const SyntaxRuleSet* rules = nullptr) : count_(count), rules_(rules) {}
    void SetComposite(int32_t index, const FakeLevel* composite) { composites_[index] = composite; }
    int32_t FieldCount() const override { return count_; }
    // Null means that the field is not a composite. Indexes outside the level give null as well,
    // since just the map is consulted.
    const SyntaxRuleLevel* CompositeAt(int32_t index) const override {
        auto it = composites_.find(index);
        return it == composites_.end() ? nullptr : it->second;
    }
    const SyntaxRuleSet* OwnRules() const override { return rules_; }

private:
    int32_t count_;
    const SyntaxRuleSet* rules_;
    std::map<int32_t, const FakeLevel*> composites_;
};

} // namespace

TEST(SyntaxRuleSetRecord, HandWrittenRecordOfEveryKind) {
    Bytes hand = {
        0, 0, 0, 5,                                          // five rules
        0, 0, 0, 0, 11, 0, 0, 0, 2, 0, 0, 0,  1, 0, 0, 0, 2, // paired, anchor 11: 1 2
        1, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0,  1, 0, 0, 0, 3, // conditional 12: test 0, 3
        2, 0, 0, 0, 13, 0, 0, 0, 4, 0, 0, 0,  2, 0, 0, 0, 5, 0, 0, 0, 6, // list 13: test 4, 5 6
        3, 0, 0, 0, 14, 0, 0, 0, 1, 0, 0, 0,  7,                         // required 14: 7
        4, 0, 0, 0, 15, 0, 0, 0, 3, 0, 0, 0,  2, 0, 0, 0, 5, 0, 0, 0, 7, // exclusive 15: 2 5 7
        0, 0, 0, 0,                                                      // no anchors
        0, 0, 0, 1,                                                      // one child set
        0, 0, 0, 8,                                                      //   for field 8:
        0, 0, 0, 0, 0,  0, 0, 1, 0, 0, 0, 99, 0, 0, 0, 0,                //   only anchor 99
    };
    Loaded l = Load(hand);
    ASSERT_TRUE(l.answer);
    const auto& rules = l.set->Rules();
    ASSERT_EQ(rules.size(), 5u);
    std::vector<ESyntaxRuleType> types;
    // A rule read from a record belongs to the set that read it, unlike the inherited rules in
    // later tests.
    for (const auto& o : rules) {
        EXPECT_TRUE(o->Owns());
        types.push_back(o->Rule()->GetType());
    }
    EXPECT_EQ(types, (std::vector<ESyntaxRuleType>{v3Paired, v3Conditional, v3ConditionalList,
                                                   v3Required, v3Exclusive}));
    EXPECT_EQ(Anchors(*l.set), (std::vector<int32_t>{11, 12, 13, 14, 15}));
    EXPECT_EQ(rules[0]->Rule()->Fields(), (std::vector<int32_t>{1, 2}));
    // The cast checks the concrete class as well: a type byte mapped to an unrelated class would
    // give null here.
    auto* conditional = dynamic_cast<ConditionalSyntaxRule*>(rules[1]->Rule());
    ASSERT_NE(conditional, nullptr);
    EXPECT_EQ(conditional->TestField(), 0);
    EXPECT_EQ(conditional->Fields(), (std::vector<int32_t>{3}));
    auto* list = dynamic_cast<ConditionalListSyntaxRule*>(rules[2]->Rule());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->TestField(), 4);
    EXPECT_EQ(list->Fields(), (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(rules[3]->Rule()->Fields(), (std::vector<int32_t>{7}));
    // The exclusive rule keeps its fields in the reverse of the stored order.
    EXPECT_EQ(rules[4]->Rule()->Fields(), (std::vector<int32_t>{7, 5, 2}));
    // A record with no anchors gives a null pointer and not an empty set, so users of
    // ReplacedAnchors must test it first.
    EXPECT_EQ(l.set->ReplacedAnchors(), nullptr);
    SyntaxRuleSet* child = l.set->GetChildRules(8);
    ASSERT_NE(child, nullptr);
    ASSERT_NE(child->ReplacedAnchors(), nullptr);
    EXPECT_EQ(*child->ReplacedAnchors(), (std::set<int32_t>{99}));
    EXPECT_EQ(l.set->GetChildRules(7), nullptr);

    // The writer produces the same bytes from the same description.
    SyntaxRuleSetRecord r;
    // The third member is the test field. It reaches the bytes for types 1 and 2; types 0, 3 and 4
    // have no place for it in the record above, so their 0 has no effect. The exclusive rule is
    // given in stored order, 2 5 7, not in the order the loaded rule returns.
    r.rules = {SyntaxRule{0, 11, 0, {1, 2}}, SyntaxRule{1, 12, 0, {3}},
               SyntaxRule{2, 13, 4, {5, 6}}, SyntaxRule{3, 14, 0, {7}},
               SyntaxRule{4, 15, 0, {2, 5, 7}}};
    SyntaxRuleSetRecord onlyAnchor;
    onlyAnchor.anchors = {99};
    r.children = {{8, onlyAnchor}};
    EXPECT_EQ(Written(r), hand);
}

TEST(SyntaxRuleSetRecord, WhatTheLoadAnswers) {
    // Twelve zero bytes are three counts of 0, for rules, anchors and child sets. Nothing is kept,
    // so the answer is false.
    EXPECT_FALSE(Load({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).answer);
    SyntaxRuleSetRecord anchorsOnly;
    // One anchor is enough for true: a set without rules can still stop rules from being
    // inherited.
    anchorsOnly.anchors = {2};
    EXPECT_TRUE(Load(Written(anchorsOnly)).answer);
    // A child set that answers false is discarded, and so is the parent.
    SyntaxRuleSetRecord withEmptyChild;
    // The parent has a child count of 1, yet nothing remains once that child is dropped. A set is
    // judged by what it kept and not by its counts.
    withEmptyChild.children = {{3, SyntaxRuleSetRecord{}}};
    Loaded l = Load(Written(withEmptyChild));
    EXPECT_FALSE(l.answer);
    EXPECT_EQ(l.set->GetChildRules(3), nullptr);
}

TEST(SyntaxRuleSetRecord, RepeatedChildIndexKeepsTheFirstKeptSet) {
    SyntaxRuleSetRecord first, second, empty;
    first.rules = {SyntaxRule{3, 1, 0, {0}}};
    second.rules = {SyntaxRule{3, 2, 0, {0}}};
    SyntaxRuleSetRecord r;
    // The empty set is dropped and leaves index 5 free, so first takes it and second, coming
    // later, is ignored. Sets that are not kept must still be read through, or Load would report
    // bytes left over.
    r.children = {{5, empty}, {5, first}, {5, second}};
    Loaded l = Load(Written(r));
    ASSERT_NE(l.set->GetChildRules(5), nullptr);
    EXPECT_EQ(Anchors(*l.set->GetChildRules(5)), (std::vector<int32_t>{1}));
}

TEST(SyntaxRuleSetRecord, NonPositiveFieldCountsLeaveTheListEmpty) {
    // After anchor 7 comes a field count of 0xFFFFFFFF, which is -1 as a signed number. No field
    // numbers are read for it, so the eight zero bytes that follow serve as the anchor count and
    // the child count.
    Bytes hand = {0, 0, 0, 1, 0, 0, 0, 0, 7, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    Loaded l = Load(hand);
    ASSERT_EQ(l.set->Rules().size(), 1u);
    EXPECT_TRUE(l.set->Rules()[0]->Rule()->Fields().empty());
}

TEST(SyntaxRuleSetRecord, DamagedRecordsAreRefused) {
    // Two messages separate the kinds of damage: this one is for content that cannot be accepted,
    // such as an undefined type or too deep nesting, the other for input that runs out.
    const std::string unexpected = "Unexpected error occurred while loading parser control file";
    const std::string end = "Unexpected end of input file";
    // A rule type without a defined body.
    EXPECT_EQ(LoadError({0, 0, 0, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
              unexpected);
    EXPECT_EQ(LoadError({0, 0, 0, 1, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}), unexpected);
    // Counts that the rest of the input cannot hold.
    EXPECT_EQ(LoadError({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}), end);
    // The oversized count moves from the rules to the anchors here, and to the child sets in the
    // next check.
    EXPECT_EQ(LoadError({0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}), end);
    EXPECT_EQ(LoadError({0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0}), end);
    // A rule claims 0x40000000 fields of four bytes. That product is 2^32, which becomes 0 in 32
    // bits, so a size check calculated that way would let it through.
    EXPECT_EQ(LoadError({0, 0, 0, 1, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0}), end);

    // Every truncation of a valid record.
    SyntaxRuleSetRecord child;
    child.rules = {SyntaxRule{1, 4, 2, {0, 1}}};
    SyntaxRuleSetRecord r;
    r.rules = {SyntaxRule{4, 1, 0, {3, 4}}};
    r.anchors = {9};
    r.children = {{2, child}};
    Bytes bytes = Written(r);
    // The record has a rule, an anchor and a nested child, so the cuts fall inside each of these
    // parts. The loop stops one byte short of the full record, which would load.
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_EQ(LoadError(Bytes(bytes.begin(), bytes.begin() + long(n))), end) << n;
}

TEST(SyntaxRuleSetRecord, ChildSetsNestOnlyAsDeepAsTheLimit) {
    // Wraps a set with one rule in the given number of outer sets, so depth counts the child
    // levels below the outermost set. The innermost rule keeps the chain from being dropped as
    // empty.
    auto nested = [](int depth) {
        SyntaxRuleSetRecord r;
        r.rules = {SyntaxRule{3, 1, 0, {0}}};
        for (int i = 0; i < depth; ++i) {
            SyntaxRuleSetRecord outer;
            outer.children = {{0, r}};
            r = outer;
        }
        return Written(r);
    };
    // The limit itself is still accepted, which fixes the boundary between the two checks.
    EXPECT_EQ(LoadError(nested(kMaxRecordNesting)), "(loaded)");
    EXPECT_EQ(LoadError(nested(kMaxRecordNesting + 1)),
              "Unexpected error occurred while loading parser control file");
}

TEST(SyntaxRuleOwnerHolder, CopiesShareWithoutOwning) {
    auto* rule = new RequiredSyntaxRule();
    {
        SyntaxRuleOwner owner(rule, true);
        // Copying leaves ownership with the original. If both holders owned the rule, leaving the
        // block would delete it twice; if the copy took it over, the original would no longer
        // report that it owns it.
        SyntaxRuleOwner shared(owner);
        EXPECT_EQ(shared.Rule(), rule);
        EXPECT_FALSE(shared.Owns());
        EXPECT_TRUE(owner.Owns());
    } // the rule is deleted once, by its owner (ASan reports otherwise)
    SyntaxRuleOwner none;
    EXPECT_EQ(none.Rule(), nullptr);
    EXPECT_FALSE(none.Owns());
}

TEST(SyntaxRuleInheritance, ItemRulesFirstThenTheSegmentsNotReplaced) {
    SyntaxRuleSetRecord segment;
    segment.rules = {SyntaxRule{0, 1, 0, {0, 1}}, SyntaxRule{3, 2, 0, {2}}};
    SyntaxRuleSetRecord item;
    item.rules = {SyntaxRule{4, 7, 0, {1, 2}}};
    // Anchor 2 names the segment's second rule, so that rule is not taken over. The item's own
    // rule 7 comes first, followed by rule 1.
    item.anchors = {2};
    Loaded seg = Load(Written(segment));
    Loaded it = Load(Written(item));
    FakeLevel fields(3);
    it.set->InheritFrom(seg.set.get(), fields);
    EXPECT_EQ(Anchors(*it.set), (std::vector<int32_t>{7, 1}));
    EXPECT_TRUE(it.set->Rules()[0]->Owns());
    EXPECT_FALSE(it.set->Rules()[1]->Owns());
    // The item points at the segment's rule object itself, so the segment's set must outlive the
    // use of the item's rules. The item's set can go first because a holder that does not own its
    // rule deletes nothing.
    EXPECT_EQ(it.set->Rules()[1]->Rule(), seg.set->Rules()[0]->Rule());
    // Destroying the item's set first leaves the segment's rules intact.
    it.set.reset();
    EXPECT_EQ(Anchors(*seg.set), (std::vector<int32_t>{1, 2}));
}

TEST(SyntaxRuleInheritance, CompositeRulesReachTheItemThroughChildSets) {
    SyntaxRuleSetRecord compositeRecord;
    compositeRecord.rules = {SyntaxRule{0, 30, 0, {0, 1}}};
    Loaded composite = Load(Written(compositeRecord));
    FakeLevel compositeFields(2, composite.set.get());
    FakeLevel plainComposite(2); // a composite without rules
    FakeLevel segmentFields(5);
    segmentFields.SetComposite(3, &compositeFields);
    segmentFields.SetComposite(4, &plainComposite);

    SyntaxRuleSet item; // neither the item nor the segment names field 3
    // With no segment set, rules can come just from the composites at fields 3 and 4. Field 0 is
    // plain, so no child set is made for it.
    item.InheritFrom(nullptr, segmentFields);
    ASSERT_NE(item.GetChildRules(3), nullptr);
    EXPECT_EQ(Anchors(*item.GetChildRules(3)), (std::vector<int32_t>{30}));
    EXPECT_FALSE(item.GetChildRules(3)->Rules()[0]->Owns());
    EXPECT_EQ(item.GetChildRules(0), nullptr);
    ASSERT_NE(item.GetChildRules(4), nullptr); // made for the composite, kept though empty
    EXPECT_TRUE(item.GetChildRules(4)->Rules().empty());
}

TEST(SyntaxRuleInheritance, ChildSetsOfTheSegmentAndTheirAnchors) {
    // The segment has child sets for fields 1 and 2; the item replaces the
    // only rule of child 2 and adds an anchor to child 1.
    SyntaxRuleSetRecord segChild1, segChild2, segGrandChild, segment;
    segGrandChild.rules = {SyntaxRule{3, 50, 0, {0}}};
    segChild1.rules = {SyntaxRule{3, 10, 0, {0}}, SyntaxRule{3, 11, 0, {1}}};
    segChild1.anchors = {77};
    segChild1.children = {{0, segGrandChild}};
    segChild2.rules = {SyntaxRule{3, 20, 0, {0}}};
    segment.children = {{1, segChild1}, {2, segChild2}};

    SyntaxRuleSetRecord itemChild1, itemChild2, item;
    itemChild1.anchors = {11};
    itemChild2.anchors = {20};
    item.children = {{1, itemChild1}, {2, itemChild2}};

    Loaded seg = Load(Written(segment));
    Loaded it = Load(Written(item));
    // No field is a composite here, so whatever the item gains comes from the segment's set.
    FakeLevel fields(3);
    it.set->InheritFrom(seg.set.get(), fields);

    SyntaxRuleSet* child1 = it.set->GetChildRules(1);
    ASSERT_NE(child1, nullptr);
    // The item's anchor 11 blocks that rule and 10 gets through. The anchors of both sides are
    // merged into 11 and 77, and the segment's set for field 0 below arrives although the item has
    // none there.
    EXPECT_EQ(Anchors(*child1), (std::vector<int32_t>{10}));
    ASSERT_NE(child1->ReplacedAnchors(), nullptr);
    EXPECT_EQ(*child1->ReplacedAnchors(), (std::set<int32_t>{11, 77}));
    ASSERT_NE(child1->GetChildRules(0), nullptr);
    EXPECT_EQ(Anchors(*child1->GetChildRules(0)), (std::vector<int32_t>{50}));
    // Child 2 ends with no rules and no child sets, so it is dropped.
    EXPECT_EQ(it.set->GetChildRules(2), nullptr);
}

// Below a composite field that neither the item nor the segment names, an
// item inherits the composite's set, one for every use of the composite; a
// field the item does name gets a set of its own that still takes the
// composite's rules.
TEST(SyntaxRuleInheritance, CompositeSetsAreSharedWhereNothingIsAddedToThem) {
    SyntaxRuleSetRecord innerRecord, outerRecord;
    innerRecord.rules = {SyntaxRule{0, 40, 0, {0, 1}}};
    outerRecord.rules = {SyntaxRule{3, 41, 0, {0}}};
    Loaded innerRules = Load(Written(innerRecord));
    Loaded outerRules = Load(Written(outerRecord));
    FakeLevel inner(2, innerRules.set.get());
    FakeLevel outer(2, outerRules.set.get());
    // Both fields of outer use inner, and the segment uses outer for two fields, so there is
    // something to share on two levels.
    outer.SetComposite(0, &inner);
    outer.SetComposite(1, &inner);
    FakeLevel segment(3);
    segment.SetComposite(1, &outer);
    segment.SetComposite(2, &outer);

    SyntaxRuleSetRecord ownRecord, ownChild;
    ownChild.rules = {SyntaxRule{3, 7, 0, {1}}};
    ownRecord.children = {{2, ownChild}};
    // Anchor 5 matches no rule in this test, so first adds nothing for fields 1 and 2. The second
    // item differs in having its own set for field 2.
    Loaded first = Load(Written(SyntaxRuleSetRecord{{}, {5}, {}}));
    Loaded second = Load(Written(ownRecord));
    LoadBudget budget(1 << 20);
    InheritedRules shared(&budget);
    first.set->InheritFrom(nullptr, segment, &shared);
    second.set->InheritFrom(nullptr, segment, &shared);
    // The size goes by composites and not by uses: without sharing, first alone would need two
    // outer sets with two inner sets each.
    EXPECT_EQ(shared.Size(), 2u); // the outer and the inner composite
    EXPECT_GT(budget.Used(), 0u);

    const SyntaxRuleSet* outerSet = first.set->GetChildRules(1);
    ASSERT_NE(outerSet, nullptr);
    EXPECT_EQ(Anchors(*outerSet), (std::vector<int32_t>{41}));
    // Comparing addresses instead of contents proves that one set serves both fields and, in the
    // next check, both items. A change made to it through one item would therefore show in the
    // other.
    EXPECT_EQ(first.set->GetChildRules(2), outerSet);
    EXPECT_EQ(second.set->GetChildRules(1), outerSet);
    EXPECT_EQ(outerSet->GetChildRules(0), outerSet->GetChildRules(1));
    EXPECT_EQ(Anchors(*outerSet->GetChildRules(0)), (std::vector<int32_t>{40}));

    const SyntaxRuleSet* own = second.set->GetChildRules(2);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, outerSet);
    EXPECT_EQ(Anchors(*own), (std::vector<int32_t>{7, 41}));
    // The item's own set is separate just at its own level. It adds nothing for field 0 below, so
    // sharing starts again there.
    EXPECT_EQ(own->GetChildRules(0), outerSet->GetChildRules(0));
}

// Sets and shared rules made by inheritance count against the load's budget.
TEST(SyntaxRuleInheritance, InheritedSetsAndRulesAreCounted) {
    SyntaxRuleSetRecord many;
    // The anchors run from 0 to 99 and the item's anchor 1000 matches none of them, so inheritance
    // has 100 rules to share. The records are loaded before the budget exists, so nothing but
    // inheritance draws on it.
    for (uint32_t a = 0; a < 100; ++a)
        many.rules.push_back(SyntaxRule{3, a, 0, {0}});
    Loaded segmentRules = Load(Written(many));
    FakeLevel segment(1);
    Loaded item = Load(Written(SyntaxRuleSetRecord{{}, {1000}, {}}));
    LoadBudget tight(100);
    InheritedRules shared(&tight);
    EXPECT_THROW(item.set->InheritFrom(segmentRules.set.get(), segment, &shared), InvalidFile);
}

TEST(SyntaxRuleInheritance, CompositesReferringToThemselvesAreRefused) {
    FakeLevel loop(1);
    // The level is its own composite, so following composites downwards would go on without end.
    // No InheritedRules is passed below, so the refusal does not depend on sharing.
    loop.SetComposite(0, &loop);
    SyntaxRuleSet item;
    EXPECT_THROW(item.InheritFrom(nullptr, loop), InvalidFile);
}

TEST(SyntaxRuleIndexes, EveryIndexMustBeInsideItsLevel) {
    SyntaxRuleSetRecord child;
    // Both indexes of this rule, test field 1 and field 0, count within the composite at field 2
    // and not within the segment.
    child.rules = {SyntaxRule{1, 1, 1, {0}}};
    SyntaxRuleSetRecord r;
    r.rules = {SyntaxRule{4, 1, 0, {0, 2}}};
    r.children = {{2, child}};
    Loaded l = Load(Written(r));
    FakeLevel composite(2);
    FakeLevel fields(3);
    fields.SetComposite(2, &composite);
    // The highest indexes just fit: field 2 in a segment of three fields, and test field 1 in a
    // composite of two.
    EXPECT_TRUE(l.set->IndexesFit(fields));
    FakeLevel narrowComposite(1); // the child's test field 1 is outside it
    FakeLevel fields2(3);
    fields2.SetComposite(2, &narrowComposite);
    EXPECT_FALSE(l.set->IndexesFit(fields2));
    EXPECT_FALSE(l.set->IndexesFit(FakeLevel(2))); // field 2 outside the segment

    // With three fields, 3 is the first index past the end, while 0xFFFFFFFF is -1 as a signed
    // number and tests the lower bound. Both are used as the test field next to a valid field 0.
    // The record still loads: the range is checked by IndexesFit and not by Load.
    for (uint32_t bad : {3u, 0xFFFFFFFFu}) {
        SyntaxRuleSetRecord b;
        b.rules = {SyntaxRule{2, 0, bad, {0}}};
        EXPECT_FALSE(Load(Written(b)).set->IndexesFit(FakeLevel(3))) << bad;
    }
}
