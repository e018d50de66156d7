#include "msglib/instances/EquationEvaluation.h"

#include "msglib/defs/InputStream.h"
#include "msglib/defs/ValidationEquation.h"
#include "msglib/format/NumberText.h"

#include "testsupport/defwriter/DefinitionWriter.h"
#include "testsupport/msglib/FakeElement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace msglib {
namespace {

using namespace testsupport::defwriter;
using testsupport::msglib::FakeElement;

std::unique_ptr<ValidationEquation> LoadEquation(const EqExpression& expression,
                                                 uint32_t target = 2) {
    const std::vector<uint8_t> bytes =
        DefinitionWriter(857).WriteEquation(Equation{target, expression}).Bytes();
    MemoryInputStream in(bytes.data(), bytes.size());
    auto equation = std::make_unique<ValidationEquation>();
    equation->Load(in, 857);
    EXPECT_EQ(in.BytesLeft(), 0u);
    return equation;
}

// One multiplicative list: operands with the operator after each.
EqExpression Product(std::vector<std::pair<EqOperand, uint8_t>> operands) {
    EqExpression e;
    e.termLists.push_back({EqTermList{std::move(operands)}, 0});
    return e;
}

// One additive list of single-operand terms.
EqExpression Additions(std::vector<std::pair<EqOperand, uint8_t>> operands) {
    EqExpression e;
    for (auto& [operand, op] : operands)
        e.termLists.push_back({EqTermList{{{operand, 0}}}, op});
    return e;
}

// Message M:
//   SEG (segment) with A "12.5", B "x7", T (the target) and Z "0"
//   R (group) with fields X "1.5", X "2", X "abc", and Y (empty)
//   RS (repeat) with one occurrence of segment OCC (field O "4")
struct Tree {
    FakeElement message{kMessageElement, "M"};
    FakeElement* seg;
    FakeElement* a;
    FakeElement* b;
    FakeElement* t;
    FakeElement* z;
    FakeElement* occurrence;

    Tree() {
        seg = &message.Add(kSegmentElement, "SEG");
        a = &seg->Add(kFieldElement, "A");
        a->value = u"12.5";
        b = &seg->Add(kFieldElement, "B");
        b->value = u"x7";
        t = &seg->Add(kFieldElement, "T");
        z = &seg->Add(kFieldElement, "Z");
        z->value = u"0";
        FakeElement& r = message.Add(kGroupElement, "R");
        r.Add(kFieldElement, "X").value = u"1.5";
        r.Add(kFieldElement, "X").value = u"2";
        r.Add(kFieldElement, "X").value = u"abc";
        r.Add(kFieldElement, "Y");
        FakeElement& repeat = message.Add(kRepeatElement, "RS");
        occurrence = &repeat.Add(kSegmentElement, "OCC");
        occurrence->Add(kFieldElement, "O").value = u"4";
    }
    double Number(const ValidationEquation& e) { return Number(e, *seg); }
    double Number(const ValidationEquation& e, InternalElement& segment) {
        return EvaluateNumber(e, nullptr, 0, segment, nullptr, 0);
    }
    std::u16string Text(const ValidationEquation& e) {
        return EvaluateText(e, nullptr, 0, *seg, nullptr, 0);
    }
};

TEST(EquationEvaluation, NumericResults) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        EqExpression expression;
        double expected;
    } cases[] = {
        {"A + B, B starting with a letter",
         Additions({{FieldValue("SEG/A"), 1}, {FieldValue("SEG/B"), 0}}), 12.5},
        {"SUM over values with and without a leading number", Additions({{Sum("R/X"), 0}}), 3.5},
        {"SUM over a path that matches nothing", Additions({{Sum("R/NONE"), 0}}), 0},
        {"SUM over empty elements only", Additions({{Sum("R/Y"), 0}}), 0},
        {"a field path that names nothing counts as 0",
         Additions({{FieldValue("SEG/NOPE"), 1}, {Number(5), 0}}), 5},
        {"7 % -2", Product({{Number(7), 5}, {Number(-2), 0}}), 1},
        {"-7 % 2", Product({{Number(-7), 5}, {Number(2), 0}}), -1},
        {"7.9 % 2", Product({{Number(7.9), 5}, {Number(2), 0}}), 1},
        {"-2147483648.5 % 3 truncates to INT_MIN % 3",
         Product({{Number(-2147483648.5), 5}, {Number(3), 0}}), -2},
        {"10 - 4 - 3", Additions({{Number(10), 2}, {Number(4), 2}, {Number(3), 0}}), 9},
        {"16 / 4 / 2", Product({{Number(16), 4}, {Number(4), 4}, {Number(2), 0}}), 8},
        {"2 + 3 * 4",
         [] {
             EqExpression e;
             e.termLists.push_back({EqTermList{{{Number(2), 0}}}, 1});
             e.termLists.push_back({EqTermList{{{Number(3), 3}, {Number(4), 0}}}, 0});
             return e;
         }(),
         14},
        {"( 10 - 4 ) - 3",
         Additions(
             {{Parenthesised(Additions({{Number(10), 2}, {Number(4), 0}})), 2}, {Number(3), 0}}),
         3},
        {"8 / 0 is IEEE division", Product({{Number(8), 4}, {Number(0), 0}}), inf},
        {"-A changes sign", Additions({{FieldValue("SEG/A", true), 0}}), -12.5},
        {"-SUM changes sign", Additions({{Sum("R/X", true), 0}}), -3.5},
        {"the flag leaves a constant unsigned", Additions({{Number(3, true), 0}}), 3},
        {"the flag leaves a sub-expression unsigned",
         Additions({{Parenthesised(Additions({{Number(3), 0}}), true), 0}}), 3},
        {"paths start at the segment's parent",
         Additions({{FieldValue("R/X"), 1}, {FieldValue("SEG/Z"), 0}}), 1.5},
    };
    Tree tree;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tree.Number(*LoadEquation(c.expression)), c.expected);
    }

    // Codes outside the known ones make their node 0.
    EqExpression unknownTerm;
    unknownTerm.termLists.push_back({EqTermList{{{Number(1), 0}}}, 1});
    unknownTerm.termLists.push_back({EqTermList{{{Number(6), 9}, {Number(2), 0}}}, 0});
    EXPECT_EQ(tree.Number(*LoadEquation(unknownTerm)), 1);
    EXPECT_EQ(tree.Number(*LoadEquation(Additions({{Number(6), 7}, {Number(2), 0}}))), 0);
}

// The remainder of two 32-bit truncations has no value for a zero divisor,
// for INT_MIN % -1 or for an operand without a 32-bit truncation; such a
// failure, like a lookup the tree refuses, ends the evaluation with 0 as a
// whole, without a trap or undefined behaviour (the sanitizers of the test
// build would stop on either).
TEST(EquationEvaluation, FailuresGiveZeroForTheWholeEquation) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        EqExpression expression;
    } cases[] = {
        {"7 % 0", Product({{Number(7), 5}, {Number(0), 0}})},
        {"7 % 0.5", Product({{Number(7), 5}, {Number(0.5), 0}})},
        {"A % Z with Z \"0\"", Product({{FieldValue("SEG/A"), 5}, {FieldValue("SEG/Z"), 0}})},
        {"INT_MIN % -1", Product({{Number(-2147483648.0), 5}, {Number(-1), 0}})},
        {"3e10 % 7", Product({{Number(3e10), 5}, {Number(7), 0}})},
        {"7 % 3e10", Product({{Number(7), 5}, {Number(3e10), 0}})},
        {"2147483648 % 7", Product({{Number(2147483648.0), 5}, {Number(7), 0}})},
        {"-2147483649 % 7", Product({{Number(-2147483649.0), 5}, {Number(7), 0}})},
        {"nan % 7", Product({{Number(nan), 5}, {Number(7), 0}})},
        {"7 % (8 / 0)",
         Product({{Number(7), 5}, {Parenthesised(Product({{Number(8), 4}, {Number(0), 0}})), 0}})},
        {"3e10 % 7 + 5, the failure ends the evaluation",
         [] {
             EqExpression e;
             e.termLists.push_back({EqTermList{{{Number(3e10), 5}, {Number(7), 0}}}, 1});
             e.termLists.push_back({EqTermList{{{Number(5), 0}}}, 0});
             return e;
         }()},
        // Only a path that names nothing counts as 0; a lookup the tree
        // refuses (a step below a simple field) fails the evaluation.
        {"a path through a simple field", Additions({{FieldValue("SEG/A/X"), 1}, {Number(5), 0}})},
        {"inside a sub-expression",
         Additions(
             {{Number(5), 1}, {Parenthesised(Product({{Number(1), 5}, {Number(0), 0}})), 0}})},
    };
    Tree tree;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto equation = LoadEquation(c.expression);
        EXPECT_EQ(tree.Number(*equation), 0.0);
        EXPECT_FALSE(equation->IsBusy());
    }

    // The same equation runs normally once its divisor is usable again.
    auto equation = LoadEquation(Product({{FieldValue("SEG/A"), 5}, {FieldValue("SEG/Z"), 0}}));
    EXPECT_EQ(tree.Number(*equation), 0.0);
    tree.z->value = u"5";
    EXPECT_EQ(tree.Number(*equation), 2.0); // 12 % 5
}

TEST(EquationEvaluation, TextResultIsTheFirstOperandAlone) {
    struct Case {
        const char* name;
        EqExpression expression;
        std::u16string expected;
    } cases[] = {
        {"A + B", Additions({{FieldValue("SEG/A"), 1}, {FieldValue("SEG/B"), 0}}), u"12.5"},
        {"B * 3", Product({{FieldValue("SEG/B"), 3}, {Number(3), 0}}), u"x7"},
        {"SUM gives its first value", Additions({{Sum("R/X"), 0}}), u"1.5"},
        {"SUM over nothing", Additions({{Sum("R/NONE"), 1}, {Number(1), 0}}), u""},
        {"a constant in six-decimal form", Additions({{Number(2), 0}}), u"2.000000"},
        {"the negation flag is not applied to the text", Additions({{Number(0.25, true), 0}}),
         u"0.250000"},
        {"a sub-expression by the same rule",
         Additions({{Parenthesised(Additions({{Sum("R/X"), 1}, {FieldValue("SEG/A"), 0}})), 0}}),
         u"1.5"},
        {"a path that names nothing", Additions({{FieldValue("SEG/NOPE"), 1}, {Number(1), 0}}),
         u""},
        {"a failing remainder later in the list is not evaluated",
         Product({{FieldValue("SEG/A"), 5}, {Number(0), 0}}), u"12.5"},
    };
    Tree tree;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tree.Text(*LoadEquation(c.expression)), c.expected);
    }
}

TEST(EquationEvaluation, OccurrencesOfARepeatStartAtTheRepeatsParent) {
    Tree tree;
    auto equation =
        LoadEquation(Additions({{FieldValue("RS/[0]/O"), 1}, {FieldValue("SEG/A"), 0}}));
    EXPECT_EQ(tree.Number(*equation, *tree.occurrence), 16.5);
    EXPECT_EQ(EvaluateText(*equation, nullptr, 0, *tree.occurrence, nullptr, 0), u"4");

    // A segment with no parent has nowhere to start: its paths name nothing.
    FakeElement loose(kSegmentElement, "SEG");
    loose.Add(kFieldElement, "A").value = u"1";
    auto paths = LoadEquation(Additions({{FieldValue("SEG/A"), 1}, {Number(2), 0}}));
    EXPECT_EQ(tree.Number(*paths, loose), 2);
    EXPECT_EQ(EvaluateText(*paths, nullptr, 0, loose, nullptr, 0), u"");
}

// The target T's value is computed from the equation itself, as a field
// whose written value is the equation's result would be.
TEST(EquationEvaluation, AnEquationThatReachesItsOwnTargetGivesZeroInside) {
    Tree tree;
    auto equation = LoadEquation(Additions({{FieldValue("SEG/T"), 1}, {FieldValue("SEG/A"), 0}}));
    int innerCalls = 0;
    double inner = -1;
    bool busyInside = false;
    tree.t->computedValue = [&] {
        ++innerCalls;
        busyInside = equation->IsBusy();
        inner = tree.Number(*equation);
        return IntText(int64_t(inner));
    };
    EXPECT_EQ(tree.Number(*equation), 12.5);
    EXPECT_EQ(innerCalls, 1);
    EXPECT_TRUE(busyInside);
    EXPECT_EQ(inner, 0.0);
    EXPECT_FALSE(equation->IsBusy());

    std::u16string innerText = u"unset";
    tree.t->computedValue = [&] {
        innerText = EvaluateText(*equation, nullptr, 0, *tree.seg, nullptr, 0);
        return u"T:" + innerText;
    };
    EXPECT_EQ(tree.Text(*equation), u"T:");
    EXPECT_EQ(innerText, u"");
    EXPECT_FALSE(equation->IsBusy());

    // A value that fails while the equation runs still clears the guard.
    tree.t->computedValue = [&]() -> std::u16string { throw IllegalOperation(); };
    EXPECT_EQ(tree.Number(*equation), 0.0);
    EXPECT_EQ(tree.Text(*equation), u"");
    EXPECT_FALSE(equation->IsBusy());
    tree.t->computedValue = nullptr;
    tree.t->value = u"1";
    EXPECT_EQ(tree.Number(*equation), 13.5);
}

// Lists of this length load without recursion; evaluating and printing them
// must not recurse along them either (the sanitizers' larger frames would
// exhaust the default stack long before). The records are written byte by
// byte here: a description of 300,000 operands would take far longer to
// build than the evaluation takes.
TEST(EquationEvaluation, VeryLongListsEvaluateAndPrint) {
    const int n = 300000;
    Tree tree;
    tree.a->value = u"1";

    // SEG/A - SEG/A - ... - SEG/A associates to the right: 1 - (1 - (1 - ...))
    // is 0 for an even count, where the left reading would be 2 - n.
    std::vector<uint8_t> bytes{0, 0, 0, 2}; // target field 2
    for (int i = 0; i < n; ++i) {
        bytes.insert(bytes.end(), {0x00, 0x01, 0x00, 0x05, 'S', 'E', 'G', '/', 'A', 0x00});
        bytes.push_back(i + 1 < n ? 2 : 0);
    }
    ValidationEquation differences;
    MemoryInputStream differencesIn(bytes.data(), bytes.size());
    differences.Load(differencesIn, 857);
    EXPECT_EQ(tree.Number(differences), 0.0);
    EXPECT_EQ(tree.Text(differences), u"1");
    const std::u16string text = differences.ToText(u"T");
    EXPECT_EQ(text.size(), 4 + size_t(n) * 5 + size_t(n - 1) * 3);
    EXPECT_EQ(text.substr(0, 17), u"T = SEG/A - SEG/A");

    // 2 / 2 / ... / 2 as one multiplicative list, to the right, alternates
    // between 2 and 1.
    bytes = {0, 0, 0, 2};
    for (int i = 0; i < n; ++i) {
        bytes.insert(bytes.end(), {0x00, 0x03, 0x40, 0, 0, 0, 0, 0, 0, 0}); // 2.0
        bytes.push_back(i + 1 < n ? 4 : 0);
    }
    bytes.push_back(0);
    ValidationEquation quotients;
    MemoryInputStream quotientsIn(bytes.data(), bytes.size());
    quotients.Load(quotientsIn, 857);
    EXPECT_EQ(tree.Number(quotients), 1.0);
    EXPECT_EQ(quotients.ToText(u"T").size(), 4 + size_t(n) * 8 + size_t(n - 1) * 3);
}

} // namespace
} // namespace msglib
