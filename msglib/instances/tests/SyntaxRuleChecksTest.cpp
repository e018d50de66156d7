/*
 * Checks the syntax rules that relate the fields of one segment or composite: paired, conditional,
 * conditional list, required and exclusive. Each test writes rules to bytes, loads them back, and
 * runs them over a hand-built element tree and a separate array of field elements. The rule's
 * indexes select entries both in that array, for presence, and in the definitions of segment N1,
 * for names. The element passed along supplies the leading part of the path, the segment number
 * and the numerical path of a finding. Findings are appended to a list owned by the caller, so a
 * list reused between checks keeps its earlier entries.
 */
#include "msglib/instances/SyntaxRuleChecks.h"

#include "msglib/defs/InputStream.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/defs/SyntaxRules.h"

#include "testsupport/defwriter/DefinitionWriter.h"
#include "testsupport/msglib/DefnTestSupport.h"
#include "testsupport/msglib/FakeElement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace msglib {
namespace {

using testsupport::defwriter::SyntaxRule;
using testsupport::defwriter::SyntaxRuleSetRecord;
using testsupport::msglib::FakeElement;

// A rule set as stored, read back through the library's loader (so the
// exclusive rule holds its fields in the reverse of the stored order).
std::unique_ptr<SyntaxRuleSet> LoadRules(const SyntaxRuleSetRecord& record) {
    // The stream below is built from a raw pointer, so the bytes sit in a named vector that
    // outlives it. The number 857 is given to the writer here and to Load below, and the two must
    // stay equal for the layouts to match.
    const std::vector<uint8_t> bytes =
        testsupport::defwriter::DefinitionWriter(857).WriteSyntaxRuleSet(record).Bytes();
    MemoryInputStream in(bytes.data(), bytes.size());
    auto set = std::make_unique<SyntaxRuleSet>();
    set->Load(nullptr, in, 857);
    // Leftover bytes would mean that writer and loader disagree on the layout. This has to be an
    // EXPECT: a gtest ASSERT returns void on failure, which does not compile in a function that
    // returns a value.
    EXPECT_EQ(in.BytesLeft(), 0u);
    return set;
}

// The field definitions N101 to N104 of a loaded segment N1.
struct Fields {
    std::unique_ptr<MessageWarehouseDefn> warehouse = testsupport::msglib::Load(
        testsupport::msglib::OneSet({testsupport::defwriter::SegmentOf(
            1, "N1",
            {testsupport::defwriter::TextField("N101"), testsupport::defwriter::TextField("N102"),
             testsupport::defwriter::TextField("N103"),
             testsupport::defwriter::TextField("N104")})}),
        857);
    // Initialized from warehouse, so it must stay declared after it: members are initialized in
    // declaration order. The warehouse has to live as long as this reference is used.
    const SegmentDefn& segment = warehouse->MessageSet(0).Segment(0);
};

// A field's state in a case: no element, an element with an empty value, or
// an element with a value.
enum State { kAbsent, kEmpty, kPresent };

// The element the rules are checked on: composite C04 at position 4 of
// segment N1 (segment number 7) in message M, so that the findings carry a
// path, a segment number and a numerical path of their own.
struct Tree {
    FakeElement message{kMessageElement, "M"};
    // Non-owning pointers into the tree under message. They are kept while more children are
    // added, so they rely on Add leaving existing children where they are.
    FakeElement* segment;
    FakeElement* composite;
    // The array handed to the checks, indexed like the field definitions. A null entry stands for
    // a field without an element.
    std::vector<InternalElement*> fields;

    explicit Tree(const std::vector<State>& states) {
        segment = &message.Add(kSegmentElement, "N1");
        segment->segmentNumber = 7;
        // Three fields go in ahead of the composite only to push it to position 4, which is where
        // the numerical path "4" comes from.
        for (const char* name : {"N101", "N102", "N103"})
            segment->Add(kFieldElement, name).value = u"x";
        composite = &segment->Add(kCompositeElement, "C04");
        composite->segmentNumber = 7;
        for (size_t i = 0; i < states.size(); ++i) {
            // The elements are called F0, F1 and so on, unlike the definitions N101 onward. An
            // expected path ending in N102 therefore shows that the name comes from the definition
            // and not from the element.
            FakeElement& f = composite->Add(kFieldElement, "F" + std::to_string(i));
            f.value = states[i] == kPresent ? u"v" : u"";
            // The element is added to the composite even for kAbsent; only the array entry is
            // null. Pushing the null keeps index i on field i.
            fields.push_back(states[i] == kAbsent ? nullptr : &f);
        }
    }
};

// What a broken rule is expected to report. Segment number and numerical path are the same for all
// cases, so the loop compares them with constants.
struct Finding {
    std::string path;
    std::u16string text;
    int32_t number;
};

struct RuleCase {
    const char* name;
    // The first number selects the rule type, from 0 for paired to 4 for exclusive. The third is
    // the index of the test field, used by the conditional types 1 and 2, and the braces list the
    // zero-based indexes of the other fields.
    SyntaxRule rule;
    // Entry i is the state of field i. The length also sets the element count passed to the check,
    // so a case may have three elements against four definitions.
    std::vector<State> states;
    std::optional<Finding> finding; // none: the rule holds
};

TEST(SyntaxRuleChecks, EachRuleReportsItsExactFinding) {
    // An empty element counts as present for a test field but as missing for a listed one. The
    // path ends in the field at fault: for a paired rule, the missing field where presence first
    // changes along the list, so order 2, 0, 1 with only N102 present gives N101. A conditional
    // rule gives the first missing field, a conditional list its test field, and a required rule
    // its first listed field. Exclusive 1, 2, 3 is loaded as 3, 2, 1, so N104 is met first and
    // N103, the second one present, ends the path; the third adds no finding.
    const RuleCase cases[] = {
        {"paired, first of three present",
         SyntaxRule{0, 0, 0, {0, 1, 2}},
         {kPresent, kAbsent, kAbsent, kAbsent},
         Finding{"N1/C04/N102", u"Paired Syntax Rule Violated: N101, N102, N103",
                 kPairedRuleViolated}},
        {"paired, first two of three present",
         SyntaxRule{0, 0, 0, {0, 1, 2}},
         {kPresent, kPresent, kAbsent, kAbsent},
         Finding{"N1/C04/N103", u"Paired Syntax Rule Violated: N101, N102, N103",
                 kPairedRuleViolated}},
        {"paired, the last absent field before the first present one",
         SyntaxRule{0, 0, 0, {2, 0, 1}},
         {kEmpty, kPresent, kAbsent, kAbsent},
         Finding{"N1/C04/N101", u"Paired Syntax Rule Violated: N103, N101, N102",
                 kPairedRuleViolated}},
        {"paired, all present",
         SyntaxRule{0, 0, 0, {0, 1, 2}},
         {kPresent, kPresent, kPresent},
         std::nullopt},
        {"paired, all absent or empty",
         SyntaxRule{0, 0, 0, {0, 1, 2}},
         {kAbsent, kEmpty, kAbsent},
         std::nullopt},
        {"conditional, empty but existing test field",
         SyntaxRule{1, 0, 0, {1, 2}},
         {kEmpty, kAbsent, kPresent, kAbsent},
         Finding{"N1/C04/N102",
                 u"Conditional Syntax Rule Violated: Field N101 is present, but Field N102 is "
                 u"not.",
                 kConditionalRuleViolated}},
        {"conditional, names the first missing field",
         SyntaxRule{1, 0, 3, {0, 1, 2}},
         {kPresent, kEmpty, kAbsent, kEmpty},
         Finding{"N1/C04/N102",
                 u"Conditional Syntax Rule Violated: Field N104 is present, but Field N102 is "
                 u"not.",
                 kConditionalRuleViolated}},
        {"conditional, test field absent",
         SyntaxRule{1, 0, 0, {1, 2}},
         {kAbsent, kAbsent, kAbsent},
         std::nullopt},
        {"conditional, every listed field present",
         SyntaxRule{1, 0, 0, {1, 2}},
         {kEmpty, kPresent, kPresent},
         std::nullopt},
        {"conditional list, test field absent",
         SyntaxRule{2, 0, 0, {1, 2, 3}},
         {kAbsent, kAbsent, kAbsent, kAbsent},
         std::nullopt},
        {"conditional list, test field present and none listed present",
         SyntaxRule{2, 0, 0, {1, 2}},
         {kPresent, kEmpty, kAbsent},
         Finding{"N1/C04/N101",
                 u"Conditional List Syntax Rule Violated: Field N101 is present, but fields "
                 u"N102, N103 are not present.",
                 kConditionalListRuleViolated}},
        {"conditional list, one listed present",
         SyntaxRule{2, 0, 0, {1, 2}},
         {kEmpty, kAbsent, kPresent},
         std::nullopt},
        {"required, two absent fields",
         SyntaxRule{3, 0, 0, {1, 3}},
         {kPresent, kAbsent, kPresent, kAbsent},
         Finding{"N1/C04/N102",
                 u"Required Syntax Rule Violated: None of the fields N102, N104 are "
                 u"present.",
                 kRequiredRuleViolated}},
        {"required, one present",
         SyntaxRule{3, 0, 0, {1, 3}},
         {kAbsent, kAbsent, kAbsent, kPresent},
         std::nullopt},
        {"exclusive stored as 1, 2, 3, all present",
         SyntaxRule{4, 0, 0, {1, 2, 3}},
         {kAbsent, kPresent, kPresent, kPresent},
         Finding{"N1/C04/N103",
                 u"Exclusive Syntax Rule Violated: Field N104 and Field N103 are both present",
                 kExclusiveRuleViolated}},
        {"exclusive, one present among empties",
         SyntaxRule{4, 0, 0, {1, 2, 3}},
         {kAbsent, kEmpty, kPresent, kEmpty},
         std::nullopt},
    };
    Fields defs;
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto set = LoadRules(SyntaxRuleSetRecord{{c.rule}, {}, {}});
        // Guards the Rules()[0] below. A failed ASSERT leaves the whole test, so later cases would
        // not run.
        ASSERT_EQ(set->Rules().size(), 1u);
        Tree tree(c.states);
        // A fresh list per case, so the size check below counts this rule's findings alone.
        std::list<ValidationError> errors;
        const bool holds =
            CheckRule(*set->Rules()[0]->Rule(), defs.segment.Fields(), defs.segment.GetFieldCount(),
                      *tree.composite, tree.fields.data(), int32_t(tree.fields.size()), errors);
        EXPECT_EQ(holds, !c.finding.has_value());
        if (!c.finding) {
            EXPECT_TRUE(errors.empty());
            // A case without a finding ends here, because the lines below dereference c.finding
            // and take the front of the list.
            continue;
        }
        ASSERT_EQ(errors.size(), 1u);
        const ValidationError& e = errors.front();
        EXPECT_EQ(e.path, c.finding->path);
        EXPECT_EQ(e.text, c.finding->text);
        EXPECT_EQ(e.errorNumber, c.finding->number);
        EXPECT_EQ(e.segmentNumber, 7);
        EXPECT_EQ(e.numericalPath, "4");
    }
}

TEST(SyntaxRuleChecks, SetCountsItsBrokenRulesInOrder) {
    Fields defs;
    // On segment N1 itself: its path is the segment's name and its numerical
    // path is empty.
    Tree tree({kPresent, kAbsent, kPresent, kPresent});
    std::list<ValidationError> errors;

    // Field 1 is the only absent one. The pair 0, 2 is complete, test field 0 has both 2 and 3,
    // test field 1 is absent so its empty list does not matter, field 2 satisfies the required
    // rule, and of 0 and 1 only 0 is present.
    auto passing = LoadRules(SyntaxRuleSetRecord{
        {SyntaxRule{0, 1, 0, {0, 2}}, SyntaxRule{1, 2, 0, {2, 3}}, SyntaxRule{2, 3, 1, {}},
         SyntaxRule{3, 4, 0, {1, 2}}, SyntaxRule{4, 5, 0, {0, 1}}},
        {},
        {}});
    ASSERT_EQ(passing->Rules().size(), 5u);
    EXPECT_EQ(CheckRules(*passing, defs.segment.Fields(), defs.segment.GetFieldCount(),
                         *tree.segment, tree.fields.data(), int32_t(tree.fields.size()), errors),
              0);
    EXPECT_TRUE(errors.empty());

    // The first and last rules break while the paired rule between them holds, so the count of 2
    // shows that checking goes on after a broken rule and that findings follow rule order. The
    // list is still empty from the check above.
    auto failing = LoadRules(SyntaxRuleSetRecord{
        {SyntaxRule{3, 0, 0, {1}}, SyntaxRule{0, 0, 0, {0, 2}}, SyntaxRule{4, 0, 0, {2, 3}}},
        {},
        {}});
    EXPECT_EQ(CheckRules(*failing, defs.segment.Fields(), defs.segment.GetFieldCount(),
                         *tree.segment, tree.fields.data(), int32_t(tree.fields.size()), errors),
              2);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors.front().errorNumber, kRequiredRuleViolated);
    EXPECT_EQ(errors.front().path, "N1/N102");
    EXPECT_EQ(errors.front().numericalPath, "");
    EXPECT_EQ(errors.back().errorNumber, kExclusiveRuleViolated);
    EXPECT_EQ(errors.back().text,
              u"Exclusive Syntax Rule Violated: Field N104 and Field N103 are both present");
    EXPECT_EQ(errors.back().path, "N1/N103");
}

// A rule set read on its own is not checked against a level, so its rules
// may name fields past the arrays a validator hands over. Such indexes are
// left out of the check rather than read.
TEST(SyntaxRuleChecks, IndexesPastTheArraysAreLeftOut) {
    Fields defs;
    Tree tree({kPresent, kAbsent}); // two field elements for four definitions
    // With two elements only indexes 0 and 1 count. Required 1, 9, 3 shrinks to N102, which is
    // absent, and paired 0, 3, 1 shrinks to N101 and N102, of which one is present; these are the
    // two findings. The conditional rules have test fields past the array and hold. The exclusive
    // rule keeps just field 0; its other index would be -1 as a signed 32-bit number, which an
    // upper bound alone would not stop. Required 5, 6 has no field left and holds instead of being
    // reported.
    auto rules = LoadRules(
        SyntaxRuleSetRecord{{SyntaxRule{3, 0, 0, {1, 9, 3}}, SyntaxRule{1, 0, 2, {1}},
                             SyntaxRule{2, 0, 0x7FFFFFFF, {}}, SyntaxRule{0, 0, 0, {0, 3, 1}},
                             SyntaxRule{4, 0, 0, {0, 0xFFFFFFFF}}, SyntaxRule{3, 0, 0, {5, 6}}},
                            {},
                            {}});
    std::list<ValidationError> errors;
    EXPECT_EQ(CheckRules(*rules, defs.segment.Fields(), defs.segment.GetFieldCount(),
                         *tree.composite, tree.fields.data(), int32_t(tree.fields.size()), errors),
              2);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors.front().text, u"Required Syntax Rule Violated: None of the fields N102 are "
                                   u"present.");
    EXPECT_EQ(errors.front().path, "N1/C04/N102");
    EXPECT_EQ(errors.back().text, u"Paired Syntax Rule Violated: N101, N102");
    EXPECT_EQ(errors.back().path, "N1/C04/N102");

    // Fewer definitions than elements: names come only from definitions.
    Tree wide({kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent});
    // The two findings from above are still in the list and would spoil the size check below.
    errors.clear();
    // Index 4 lies inside the six elements but past the four definitions, so it has no name and is
    // skipped. Index 2 becomes the first usable field, which gives N103 in the path.
    auto required = LoadRules(SyntaxRuleSetRecord{{SyntaxRule{3, 0, 0, {4, 2}}}, {}, {}});
    EXPECT_EQ(CheckRules(*required, defs.segment.Fields(), defs.segment.GetFieldCount(),
                         *wide.composite, wide.fields.data(), int32_t(wide.fields.size()), errors),
              1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front().path, "N1/C04/N103");
}

} // namespace
} // namespace msglib
