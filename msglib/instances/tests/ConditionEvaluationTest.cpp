#include "msglib/instances/ConditionEvaluation.h"

#include "msglib/defs/ConditionExpression.h"
#include "msglib/defs/InputStream.h"
#include "msglib/text/Exceptions.h"

#include "testsupport/defwriter/DefinitionWriter.h"
#include "testsupport/msglib/FakeElement.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace msglib {
namespace {

using namespace testsupport::defwriter;
using testsupport::msglib::FakeElement;

std::unique_ptr<ConditionExpression> LoadCondition(const Condition& c) {
    const std::vector<uint8_t> bytes = DefinitionWriter(857).WriteCondition(c).Bytes();
    MemoryInputStream in(bytes.data(), bytes.size());
    auto condition = std::make_unique<ConditionExpression>();
    condition->Load(in, 857);
    EXPECT_EQ(in.BytesLeft(), 0u);
    return condition;
}

// One and-level list: operands with the operator after each.
Condition Terms(std::vector<std::pair<CondOperand, uint8_t>> operands) {
    Condition c;
    c.termLists.push_back({CondTermList{std::move(operands)}, 0});
    return c;
}

// One or-level list of single-operand term lists.
Condition Alternatives(std::vector<std::pair<CondOperand, uint8_t>> operands) {
    Condition c;
    for (auto& [operand, op] : operands)
        c.termLists.push_back({CondTermList{{{operand, 0}}}, op});
    return c;
}

// Message M:
//   SEG (segment) with A, B, C (each "x" or empty as a case sets them) and
//     NAME "Smith"
//   OPT (segment) whose field OPT01 is empty: an optional segment that is
//     absent from the message
struct Tree {
    FakeElement message{kMessageElement, "M"};
    FakeElement* seg;
    FakeElement* a;
    FakeElement* b;
    FakeElement* c;

    Tree() {
        seg = &message.Add(kSegmentElement, "SEG");
        a = &seg->Add(kFieldElement, "A");
        b = &seg->Add(kFieldElement, "B");
        c = &seg->Add(kFieldElement, "C");
        seg->Add(kFieldElement, "NAME").value = u"Smith";
        message.Add(kSegmentElement, "OPT").Add(kFieldElement, "OPT01");
    }
    void Set(bool va, bool vb, bool vc) {
        a->value = va ? u"x" : u"";
        b->value = vb ? u"x" : u"";
        c->value = vc ? u"x" : u"";
    }
};

TEST(ConditionEvaluation, PresenceOfAnAbsentSegment) {
    Tree t;
    // From the message, and from the segment the rule belongs to.
    EXPECT_FALSE(
        EvaluateCondition(*LoadCondition(Terms({{IsPresent("OPT", false, 1), 0}})), *t.seg));
    EXPECT_TRUE(EvaluateCondition(*LoadCondition(Terms({{IsPresent("OPT", true, 1), 0}})), *t.seg));
    EXPECT_TRUE(EvaluateCondition(*LoadCondition(Terms({{IsEmpty("OPT", false, 1), 0}})), *t.seg));
    EXPECT_FALSE(EvaluateCondition(*LoadCondition(Terms({{IsEmpty("OPT", true, 1), 0}})), *t.seg));
    EXPECT_TRUE(EvaluateCondition(*LoadCondition(Terms({{IsPresent("NAME"), 0}})), *t.seg));
    EXPECT_TRUE(
        EvaluateCondition(*LoadCondition(Terms({{IsPresent("SEG/NAME", false, 1), 0}})), *t.seg));
    // A mode other than 1 starts at the element itself, where OPT is no child.
    EXPECT_THROW(
        EvaluateCondition(*LoadCondition(Terms({{IsPresent("OPT", false, 2), 0}})), *t.seg),
        BadParameter);
}

TEST(ConditionEvaluation, ComparisonsAreExactAndCaseSensitive) {
    Tree t;
    struct Case {
        CondSide left;
        uint8_t op;
        CondSide right;
        bool expected;
    } cases[] = {
        {PathSide("NAME"), 0, LiteralSide(u"Smith"), true},
        {PathSide("NAME"), 0, LiteralSide(u"SMITH"), false},
        {PathSide("NAME"), 1, LiteralSide(u"SMITH"), true},
        {PathSide("NAME"), 1, LiteralSide(u"Smith"), false},
        {PathSide("NAME"), 0, LiteralSide(u"Smith "), false},
        {LiteralSide(u"Smith"), 0, PathSide("SEG/NAME", 1), true},
        {PathSide("A"), 0, LiteralSide(u""), true},          // an empty field's text is empty
        {PathSide("NAME"), 2, LiteralSide(u"Smith"), false}, // another operator is false
        {PathSide("NAME"), 7, LiteralSide(u"x"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases));
        EXPECT_EQ(
            EvaluateCondition(*LoadCondition(Terms({{Compare(c.left, c.op, c.right), 0}})), *t.seg),
            c.expected);
    }
}

// Every combination of A, B and C against the right-associated reading of
// each operator pair; the left-associated reading differs in some row of
// each.
TEST(ConditionEvaluation, ListsAssociateToTheRight) {
    struct Case {
        const char* name;
        Condition condition;
        bool (*expected)(bool, bool, bool);
    };
    const Case cases[] = {
        {"A nand B and C", Terms({{IsPresent("A"), 4}, {IsPresent("B"), 1}, {IsPresent("C"), 0}}),
         [](bool a, bool b, bool c) { return !(a && (b && c)); }},
        {"A and B nand C", Terms({{IsPresent("A"), 1}, {IsPresent("B"), 4}, {IsPresent("C"), 0}}),
         [](bool a, bool b, bool c) { return a && !(b && c); }},
        {"A nor B or C",
         Alternatives({{IsPresent("A"), 3}, {IsPresent("B"), 2}, {IsPresent("C"), 0}}),
         [](bool a, bool b, bool c) { return !(a || (b || c)); }},
        {"A or B nor C",
         Alternatives({{IsPresent("A"), 2}, {IsPresent("B"), 3}, {IsPresent("C"), 0}}),
         [](bool a, bool b, bool c) { return a || !(b || c); }},
        // Code 5 holds when both sides agree, code 6 when they differ.
        {"A code5 B code6 C",
         Alternatives({{IsPresent("A"), 5}, {IsPresent("B"), 6}, {IsPresent("C"), 0}}),
         [](bool a, bool b, bool c) { return a == (b != c); }},
        // and binds inside the or-level list: (A and B) or C.
        {"A and B, or C",
         [] {
             Condition c;
             c.termLists.push_back({CondTermList{{{IsPresent("A"), 1}, {IsPresent("B"), 0}}}, 2});
             c.termLists.push_back({CondTermList{{{IsPresent("C"), 0}}}, 0});
             return c;
         }(),
         [](bool a, bool b, bool c) { return (a && b) || c; }},
        {"!( A or B ) and C",
         Terms({{Nested(Alternatives({{IsPresent("A"), 2}, {IsPresent("B"), 0}}), true), 1},
                {IsPresent("C"), 0}}),
         [](bool a, bool b, bool c) { return !(a || b) && c; }},
        // An operator code outside the known ones keeps the node's own value.
        {"A ?9 B", Terms({{IsPresent("A"), 9}, {IsPresent("B"), 0}}),
         [](bool a, bool, bool) { return a; }},
        {"A ?7 B", Alternatives({{IsPresent("A"), 7}, {IsPresent("B"), 0}}),
         [](bool a, bool, bool) { return a; }},
    };
    Tree t;
    for (const Case& c : cases) {
        auto condition = LoadCondition(c.condition);
        for (int bits = 0; bits < 8; ++bits) {
            const bool a = bits & 1, b = bits & 2, cc = bits & 4;
            SCOPED_TRACE(std::string(c.name) + " with A=" + std::to_string(a) +
                         " B=" + std::to_string(b) + " C=" + std::to_string(cc));
            t.Set(a, b, cc);
            EXPECT_EQ(EvaluateCondition(*condition, *t.seg), c.expected(a, b, cc));
        }
    }
}

TEST(ConditionEvaluation, UnresolvablePathsThrowEvenWhereTheValueIsDecided) {
    Tree t;
    t.Set(true, false, false);
    const Condition cases[] = {
        Terms({{IsPresent("NOPE"), 0}}),
        Terms({{IsEmpty("SEG/NOPE", false, 1), 0}}),
        Terms({{Compare(PathSide("NOPE"), 0, LiteralSide(u"x")), 0}}),
        Terms({{Compare(LiteralSide(u"x"), 1, PathSide("SEG/X", 1)), 0}}),
        // No short cut: A already decides an or, B already decides an and.
        Alternatives({{IsPresent("A"), 2}, {IsPresent("NOPE"), 0}}),
        Terms({{IsPresent("B"), 1}, {IsPresent("NOPE"), 0}}),
        Terms({{Nested(Terms({{IsPresent("NOPE"), 0}})), 0}}),
    };
    for (const Condition& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases));
        EXPECT_THROW(EvaluateCondition(*LoadCondition(c), *t.seg), BadParameter);
    }
    // An element outside any message has no enclosing message to start at.
    FakeElement loose(kSegmentElement, "SEG");
    loose.Add(kFieldElement, "A").value = u"x";
    EXPECT_TRUE(EvaluateCondition(*LoadCondition(Terms({{IsPresent("A"), 0}})), loose));
    EXPECT_THROW(EvaluateCondition(*LoadCondition(Terms({{IsPresent("A", false, 1), 0}})), loose),
                 BadParameter);
}

TEST(ConditionEvaluation, LowerLevelsEvaluateOnTheirOwn) {
    Tree t;
    t.Set(true, false, true);
    auto condition = LoadCondition(Terms({{IsPresent("A", true), 1}, {IsPresent("B"), 0}}));
    ASSERT_NE(condition->Terms(), nullptr);
    EXPECT_FALSE(EvaluateCondition(*condition->Terms()->Operand(), *t.seg)); // !A
    EXPECT_FALSE(EvaluateCondition(*condition->Terms()->Next(), *t.seg));    // B
    EXPECT_FALSE(EvaluateCondition(*condition->Terms(), *t.seg));
}

// Lists of this length load without recursion; evaluating and printing them
// must not recurse along them either (the sanitizers' larger frames would
// exhaust the default stack long before). The records are written byte by
// byte here: a description of 300,000 operands would take far longer to
// build than the evaluation takes.
TEST(ConditionEvaluation, VeryLongListsEvaluateAndPrint) {
    const int n = 300000;
    Tree t;
    t.Set(true, false, false);
    // IsPresent(<one-letter path>), not negated, the path from the element.
    auto present = [](std::vector<uint8_t>& out, char path) {
        out.insert(out.end(), {0x00, 0x01, 0x00, 0x00, 0x01, uint8_t(path)});
    };

    // A nand A nand ... A as one and-level list.
    std::vector<uint8_t> bytes;
    for (int i = 0; i < n; ++i) {
        present(bytes, 'A');
        bytes.push_back(i + 1 < n ? 4 : 0);
    }
    bytes.push_back(0);
    ConditionExpression nands;
    MemoryInputStream nandsIn(bytes.data(), bytes.size());
    nands.Load(nandsIn, 857);
    // From the end: A, then each nand inverts; n - 1 inversions of true.
    EXPECT_EQ(EvaluateCondition(nands, *t.seg), (n - 1) % 2 == 0);
    const std::u16string text = nands.ToText();
    EXPECT_EQ(text.size(), size_t(n) * 14 + size_t(n - 1) * 6);
    EXPECT_EQ(text.substr(0, 26), u"IsPresent( A ) nand IsPres");
    EXPECT_EQ(text.substr(text.size() - 20), u" nand IsPresent( A )");

    // C nor C nor ... nor B as one or-level list.
    bytes.clear();
    for (int i = 0; i < n; ++i) {
        present(bytes, i + 1 < n ? 'C' : 'B');
        bytes.push_back(0);
        bytes.push_back(i + 1 < n ? 3 : 0);
    }
    ConditionExpression nors;
    MemoryInputStream norsIn(bytes.data(), bytes.size());
    nors.Load(norsIn, 857);
    // From the end: B is false, then each nor of a false C inverts.
    EXPECT_EQ(EvaluateCondition(nors, *t.seg), (n - 1) % 2 == 1);
    EXPECT_EQ(nors.ToText().size(), size_t(n) * 14 + size_t(n - 1) * 5);
}

} // namespace
} // namespace msglib
