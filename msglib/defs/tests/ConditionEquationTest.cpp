/*
 * Checks how condition and equation records are read from bytes, and that the definition writer
 * produces the same bytes. The tests spell records out by hand at version 857, load them and
 * compare a text dump or the loaded node chain. Where the writer can express a record, its output
 * is compared with the same hand-made bytes, so a mistake shared by reader and writer does not
 * cancel out. Later tests cover cut-off records, nesting at the limit, very long lists and the
 * per-field equation table.
 */
#include "TreeDump.h"

#include "DefinitionFormat.h"
#include "msglib/defs/ConditionExpression.h"
#include "msglib/defs/InputStream.h"
#include "msglib/defs/ValidationEquation.h"
#include "msglib/text/Exceptions.h"

#include "testsupport/defwriter/DefinitionWriter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace msglib;
using namespace testsupport::defwriter;
using dumptest::DumpCondition;
using dumptest::DumpEquation;
using Bytes = std::vector<uint8_t>;

namespace {

// Operand IsPresent(<one-letter path>) as stored: not negated, kind 1, path
// from the element, the path text.
Bytes PresentBytes(char path, uint8_t negation = 0) {
    // The path length takes two bytes, high byte first, so 0x00, 0x01 announces one character. No
    // operator byte is included: the caller must append the one that joins or ends the term list,
    // and after the last term the one that ends the list of lists.
    return {negation, 0x01, 0x00, 0x00, 0x01, uint8_t(path)};
}

// Joins the parts in order with nothing between them, so each operator or end byte must be given
// as a part of its own.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Builds a condition with a single term list, closed by operator 0. The second value of each pair
// is the operator after that operand, so the last pair needs 0 to end the list.
Condition OneList(std::vector<std::pair<CondOperand, uint8_t>> operands) {
    Condition c;
    c.termLists.push_back({CondTermList{std::move(operands)}, 0});
    return c;
}

Bytes Written(const Condition& c) {
    return DefinitionWriter(857).WriteCondition(c).Bytes();
}
Bytes Written(const Equation& e) {
    return DefinitionWriter(857).WriteEquation(e).Bytes();
}

// Turns the outcome of a load into a string, so success and the different failures can be compared
// in the same way. Only InvalidFile is caught; another exception escapes and fails the calling
// test. Bytes left over after a successful load are not reported.
std::string LoadErrorText(const Bytes& bytes, bool condition) {
    MemoryInputStream in(bytes.data(), bytes.size());
    try {
        if (condition) {
            ConditionExpression c;
            c.Load(in, 857);
        } else {
            ValidationEquation e;
            e.Load(in, 857);
        }
    } catch (const InvalidFile& e) {
        return e.Text();
    }
    return "(loaded)";
}

} // namespace

TEST(ConditionRecord, SingleOperand) {
    // The two zeros end different lists: the first closes the term list, the second the list of
    // term lists.
    Bytes hand = Cat({PresentBytes('A'), {0x00, 0x00}});
    EXPECT_EQ(DumpCondition(hand), "present(path(0:A))");
    EXPECT_EQ(Written(OneList({{IsPresent("A"), 0}})), hand);
}

TEST(ConditionRecord, AndBindsInsideTheOrList) {
    // a, 1, b, 0, 2, c, 0, 0 reads as (a and b) or c.
    Bytes hand = Cat({PresentBytes('a'),
                      {0x01},
                      PresentBytes('b'),
                      {0x00, 0x02},
                      PresentBytes('c'),
                      {0x00, 0x00}});
    // In the dump, & precedes the operator code that joins terms and | the code that joins term
    // lists. The number before a path's colon is its origin, 0 for the element and 1 for the
    // message.
    EXPECT_EQ(DumpCondition(hand),
              "present(path(0:a)) &1 present(path(0:b)) |2 present(path(0:c))");

    MemoryInputStream in(hand.data(), hand.size());
    ConditionExpression c;
    c.Load(in, 857);
    ASSERT_NE(c.Terms(), nullptr);
    EXPECT_EQ(c.GetOperator(), ConditionExpression::kOr);
    EXPECT_EQ(c.Terms()->GetOperator(), ConditionTerm::kAnd);
    ASSERT_NE(c.Terms()->Next(), nullptr);
    // The first term list must stop after b. If the 0 after b were not taken as its end, c would
    // become a third term here instead of a second list.
    EXPECT_EQ(c.Terms()->Next()->Next(), nullptr);
    ASSERT_NE(c.Next(), nullptr);
    EXPECT_EQ(c.Next()->GetOperator(), ConditionExpression::kEnd);
    EXPECT_EQ(c.Next()->Next(), nullptr);

    Condition w;
    w.termLists.push_back({CondTermList{{{IsPresent("a"), 1}, {IsPresent("b"), 0}}}, 2});
    w.termLists.push_back({CondTermList{{{IsPresent("c"), 0}}}, 0});
    EXPECT_EQ(Written(w), hand);
}

// The values 2 and 0xFF load without error but leave the operand plain, so a reader that treated
// each non-zero byte as a negation would fail here.
TEST(ConditionRecord, OnlyANegationByteOfOneNegates) {
    EXPECT_EQ(DumpCondition(Cat({PresentBytes('A', 1), {0, 0}})), "!present(path(0:A))");
    EXPECT_EQ(DumpCondition(Cat({PresentBytes('A', 2), {0, 0}})), "present(path(0:A))");
    EXPECT_EQ(DumpCondition(Cat({PresentBytes('A', 0xFF), {0, 0}})), "present(path(0:A))");
}

TEST(ConditionRecord, NestedConditionConsumesItsOwnEndBytes) {
    // !( x or y ) nand IsEmpty(msg:z)
    Bytes hand = Cat({{0x01, 0x02},
                      PresentBytes('x'),
                      {0x00, 0x03},
                      PresentBytes('y'),
                      {0x00, 0x00},
                      {0x04},
                      {0x00, 0x00, 0x01, 0x00, 0x01, 'z'},
                      {0x00, 0x00}});
    // After y, the pair 0x00, 0x00 closes the inner term list and the inner condition. The 0x04
    // that follows therefore belongs to the outer list and joins the nested operand to the next
    // one.
    EXPECT_EQ(DumpCondition(hand),
              "![present(path(0:x)) |3 present(path(0:y))] &4 empty(path(1:z))");
    Condition inner;
    inner.termLists.push_back({CondTermList{{{IsPresent("x"), 0}}}, 3});
    inner.termLists.push_back({CondTermList{{{IsPresent("y"), 0}}}, 0});
    EXPECT_EQ(Written(OneList({{Nested(inner, true), 4}, {IsEmpty("z", false, 1), 0}})), hand);
}

TEST(ConditionRecord, ComparisonOfAPathWithAWideLiteral) {
    // The two lengths count different units. The path length 7 counts bytes, while the literal
    // length 2 counts 16-bit characters, so four bytes follow it: 0x0038 and 0x20AC.
    Bytes hand = {0x00, 0x03, // not negated, comparison
                  0x01, 0x01, 0x00, 0x07, 'N',  'M',  '1',  '/', '0', '1', '2', // path from message
                  0x01,                                                         // not equal
                  0x00, 0x00, 0x02, 0x00, 0x38, 0x20, 0xAC,                     // literal "8€"
                  0x00, 0x00};
    EXPECT_EQ(DumpCondition(hand), "cmp1(path(1:NM1/012),lit(8\\u20AC))");
    EXPECT_EQ(Written(OneList({{Compare(PathSide("NM1/012", 1), 1, LiteralSide(u"8\u20AC")), 0}})),
              hand);
}

TEST(ConditionRecord, SideKindOtherThanOneIsALiteral) {
    // After the operand head 0x00, 0x03, the left side is kind 2, length 1 and 0x0041. Then come
    // comparison code 0 and a right side of kind 0 with length 0. Neither kind is 1, so both sides
    // read as literals, the second one empty.
    Bytes hand = {0x00, 0x03, 0x02, 0x00, 0x01, 0x00, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(DumpCondition(hand), "cmp0(lit(A),lit())");
}

TEST(ConditionRecord, UnknownOperandKindCarriesNoData) {
    // The byte right after kind 9 is read as the joining operator 1. Had the reader skipped data
    // for the unknown kind, the following operand, a present test with an empty path, would be
    // read from the wrong place.
    EXPECT_EQ(DumpCondition({0x00, 0x09, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}),
              "kind9 &1 present(path(0:))");
    EXPECT_EQ(DumpCondition({0x00, 0x09, 0x00, 0x00}), "kind9");
}

TEST(EquationRecord, OperandHeadForms) {
    // 0x81 and a path: a negated sum.
    EXPECT_EQ(DumpEquation({0, 0, 0, 2, 0x81, 0x00, 0x02, 'Q', '1', 0x00, 0x00}), "2 = -sum:Q1");
    // 0x80, 0x01 and a path: a negated plain field.
    EXPECT_EQ(DumpEquation({0, 0, 0, 2, 0x80, 0x01, 0x00, 0x02, 'Q', '1', 0x00, 0x00}),
              "2 = -field:Q1");
    // 0x00, 0x03 and eight bytes: a number.
    EXPECT_EQ(DumpEquation({0, 0, 0, 0, 0x00, 0x03, 0x40, 0x29, 0, 0, 0, 0, 0, 0, 0x00, 0x00}),
              "0 = num:12.5");
    // A sum may also be written with its type byte.
    EXPECT_EQ(DumpEquation({0, 0, 0, 1, 0x00, 0x02, 0x00, 0x01, 'S', 0x00, 0x00}), "1 = sum:S");

    // For a sum the writer picks the short head, 0x81 when negated, with no type byte. The longer
    // form with type byte 2 is checked above for reading only.
    EXPECT_EQ(Written(Equation{2, {{{EqTermList{{{Sum("Q1", true), 0}}}, 0}}}}),
              (Bytes{0, 0, 0, 2, 0x81, 0x00, 0x02, 'Q', '1', 0x00, 0x00}));
    EXPECT_EQ(Written(Equation{2, {{{EqTermList{{{FieldValue("Q1", true), 0}}}, 0}}}}),
              (Bytes{0, 0, 0, 2, 0x80, 0x01, 0x00, 0x02, 'Q', '1', 0x00, 0x00}));
    EXPECT_EQ(Written(Equation{0, {{{EqTermList{{{Number(12.5), 0}}}, 0}}}}),
              (Bytes{0, 0, 0, 0, 0x00, 0x03, 0x40, 0x29, 0, 0, 0, 0, 0, 0, 0x00, 0x00}));
}

TEST(EquationRecord, SumsProductsAndParentheses) {
    // field 4 = A * (B - SUM(C)) + 2
    Bytes hand = {0x00, 0x00, 0x00, 0x04, 0x00, 0x01, 0x00, 0x01, 'A', 0x03,       // A *
                  0x00, 0x00,                                                      // ( ...
                  0x00, 0x01, 0x00, 0x01, 'B',  0x00, 0x02,                        //   B -
                  0x01, 0x00, 0x01, 'C',  0x00, 0x00,                              //   SUM(C) )
                  0x00, 0x01,                                                      // +
                  0x00, 0x03, 0x40, 0x00, 0,    0,    0,    0,    0,   0,    0x00, // 2
                  0x00};
    // Head byte 0x01 is a plain sum in its short form. The 0x00, 0x00 after C ends the inner term
    // list and the parenthesis, and the next 0x00 ends the outer product, which leaves 0x01 to be
    // read as the plus between the outer term lists.
    EXPECT_EQ(DumpEquation(hand), "4 = field:A *3 (field:B +2 sum:C) +1 num:2");

    EqExpression inner;
    inner.termLists.push_back({EqTermList{{{FieldValue("B"), 0}}}, 2});
    inner.termLists.push_back({EqTermList{{{Sum("C"), 0}}}, 0});
    Equation e{4, {}};
    e.expression.termLists.push_back(
        {EqTermList{{{FieldValue("A"), 3}, {Parenthesised(inner), 0}}}, 1});
    e.expression.termLists.push_back({EqTermList{{{Number(2), 0}}}, 0});
    EXPECT_EQ(Written(e), hand);
}

TEST(EquationRecord, UnknownOperandTypeCarriesNoData) {
    // Operator 5 directly follows the first unknown type, and the second type 7 is followed at
    // once by the two end bytes. A single byte consumed as operand data would change the dump or
    // run past the end.
    EXPECT_EQ(DumpEquation({0, 0, 0, 0, 0x00, 0x07, 0x05, 0x00, 0x07, 0x00, 0x00}),
              "0 = type7 *5 type7");
}

TEST(ConditionEquationRecords, EveryTruncationIsTheEndOfFileError) {
    // The record holds all four operand kinds, a negation and both kinds of comparison side, so
    // the cuts fall inside each form of stored data.
    Condition c = OneList({{Nested(OneList({{IsPresent("x"), 2}, {IsEmpty("y"), 0}}), true), 1},
                           {Compare(PathSide("p"), 0, LiteralSide(u"v")), 0}});
    Bytes cond = Written(c);
    // Starts with no bytes at all and stops one byte short of the full record. Even the last
    // prefix must fail, because the closing operator byte has to be read before the record is
    // complete.
    for (size_t n = 0; n < cond.size(); ++n)
        EXPECT_EQ(LoadErrorText(Bytes(cond.begin(), cond.begin() + long(n)), true),
                  "Unexpected end of input file")
            << n;
    EXPECT_EQ(LoadErrorText(cond, true), "(loaded)");

    EqExpression inner;
    // Between them the inner and outer expressions use a number, a sum, a parenthesis and a field,
    // so each known operand type gets cut short.
    inner.termLists.push_back({EqTermList{{{Number(1), 5}, {Sum("s"), 0}}}, 0});
    Bytes eq = Written(
        Equation{1, {{{EqTermList{{{Parenthesised(inner, true), 4}, {FieldValue("f"), 0}}}, 0}}}});
    for (size_t n = 0; n < eq.size(); ++n)
        EXPECT_EQ(LoadErrorText(Bytes(eq.begin(), eq.begin() + long(n)), false),
                  "Unexpected end of input file")
            << n;
    EXPECT_EQ(LoadErrorText(eq, false), "(loaded)");
}

TEST(ConditionEquationRecords, NestingDeeperThanTheLimitIsRefused) {
    // The innermost condition is not nested; each pass wraps the result in one more level, so
    // `depth` is the number of nested operands on the way down.
    auto nestedCondition = [](int depth) {
        Condition c = OneList({{IsPresent("x"), 0}});
        for (int i = 0; i < depth; ++i)
            c = OneList({{Nested(c), 0}});
        return Written(c);
    };
    // The limit is inclusive: exactly kMaxRecordNesting levels load and one more is refused. Both
    // sides are checked so that an off-by-one shift in either direction shows.
    EXPECT_EQ(LoadErrorText(nestedCondition(kMaxRecordNesting), true), "(loaded)");
    EXPECT_EQ(LoadErrorText(nestedCondition(kMaxRecordNesting + 1), true),
              "Unexpected error occurred while loading parser control file");

    auto nestedEquation = [](int depth) {
        EqExpression e;
        e.termLists.push_back({EqTermList{{{Number(1), 0}}}, 0});
        for (int i = 0; i < depth; ++i) {
            // A fresh outer expression is needed for each level, because `e` is first wrapped as
            // its operand and only then replaced by it.
            EqExpression outer;
            outer.termLists.push_back({EqTermList{{{Parenthesised(e), 0}}}, 0});
            e = outer;
        }
        return Written(Equation{0, e});
    };
    EXPECT_EQ(LoadErrorText(nestedEquation(kMaxRecordNesting), false), "(loaded)");
    EXPECT_EQ(LoadErrorText(nestedEquation(kMaxRecordNesting + 1), false),
              "Unexpected error occurred while loading parser control file");

    // A file of nothing but nested-condition heads stops at the limit rather
    // than at the end of the stack.
    Bytes deep;
    for (int i = 0; i < 100000; ++i)
        deep.insert(deep.end(), {0x00, 0x02});
    // These bytes also end before any nested condition is closed, so a reader without the limit
    // could at best report the end of the file. Getting the other text shows that the limit was
    // reached first.
    EXPECT_EQ(LoadErrorText(deep, true),
              "Unexpected error occurred while loading parser control file");
}

TEST(ConditionEquationRecords, VeryLongListsLoadAndFreeWithoutRecursion) {
    const int n = 300000;
    Bytes cond;
    // One term of unknown kind 9 takes three bytes: negation, kind and operator. Operator 1 chains
    // to the next term and the last term gets 0, giving a single term list of 300000 nodes.
    for (int i = 0; i < n; ++i)
        cond.insert(cond.end(), {0x00, 0x09, uint8_t(i + 1 < n ? 1 : 0)});
    // The loop has closed only the term list; this byte ends the list of term lists.
    cond.push_back(0x00);
    {
        // The inner scope destroys the condition before the equation part starts, so freeing the
        // long chain is exercised as well as loading it.
        MemoryInputStream in(cond.data(), cond.size());
        ConditionExpression c;
        c.Load(in, 857);
        int count = 0;
        for (const ConditionTerm* t = c.Terms(); t; t = t->Next())
            ++count;
        EXPECT_EQ(count, n);
    }
    Bytes eq{0, 0, 0, 0};
    // Here the length lies in the other chain. Each term list holds one operand and ends at once
    // with 0x00, and the plus operator 1 links the additive nodes. The last node's 0 already ends
    // the expression, so no extra byte is appended.
    for (int i = 0; i < n; ++i)
        eq.insert(eq.end(), {0x00, 0x09, 0x00, uint8_t(i + 1 < n ? 1 : 0)});
    MemoryInputStream in(eq.data(), eq.size());
    ValidationEquation e;
    e.Load(in, 857);
    int count = 0;
    for (const EquationExpression* x = e.Expression(); x; x = x->Next())
        ++count;
    EXPECT_EQ(count, n);
}

TEST(EquationTableRecord, EquationsAreFiledAtTheirTargets) {
    DefinitionWriter w(857);
    w.WriteEquationTable({Equation{3, {{{EqTermList{{{FieldValue("A"), 0}}}, 0}}}},
                          Equation{0, {{{EqTermList{{{Number(1), 0}}}, 0}}}},
                          Equation{3, {{{EqTermList{{{Sum("B"), 0}}}, 0}}}}});
    MemoryInputStream in(w.Bytes().data(), w.Bytes().size());
    EquationTable table;
    table.Load(in, 857, 5);
    // The first equation for field 3 is replaced in the table but must still be read in full, or
    // bytes would remain.
    EXPECT_EQ(in.BytesLeft(), 0u);
    // The size follows the field count of 5, not the three equations read, so fields without an
    // equation have null slots and index 5 is the first one outside.
    EXPECT_EQ(table.Size(), 5);
    ASSERT_NE(table.At(0), nullptr);
    EXPECT_EQ(dumptest::Dump(*table.At(0)), "0 = num:1");
    EXPECT_EQ(table.At(1), nullptr);
    ASSERT_NE(table.At(3), nullptr);
    EXPECT_EQ(dumptest::Dump(*table.At(3)), "3 = sum:B"); // the later equation for a field wins
    EXPECT_EQ(table.At(5), nullptr);
    EXPECT_EQ(table.At(-1), nullptr);
}

TEST(EquationTableRecord, EmptyTableAndTargetsOutsideTheFields) {
    Bytes empty{0x00};
    MemoryInputStream in(empty.data(), empty.size());
    EquationTable table;
    table.Load(in, 857, 4);
    EXPECT_TRUE(table.Empty());

    // With four fields, 4 is the first index past the end, and 0xFFFFFFFF is -1 once read as a
    // signed target. Together they test both ends of the range.
    for (uint32_t target : {4u, 0xFFFFFFFFu}) {
        DefinitionWriter w(857);
        w.WriteEquationTable({Equation{target, {{{EqTermList{{{Number(1), 0}}}, 0}}}}});
        MemoryInputStream bad(w.Bytes().data(), w.Bytes().size());
        EquationTable t;
        try {
            t.Load(bad, 857, 4);
            // Records a failure without leaving the loop, so the second target is still tried when
            // the first is wrongly accepted.
            ADD_FAILURE() << "target " << target << " accepted";
        } catch (const InvalidFile& e) {
            EXPECT_EQ(e.Text(), "Unexpected error occurred while loading parser control file");
        }
    }

    Bytes huge{0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x00};
    MemoryInputStream h(huge.data(), huge.size());
    EquationTable t;
    // Only the exception type is checked here, not its text, so the test does not tell which of
    // the InvalidFile errors stopped the load.
    EXPECT_THROW(t.Load(h, 857, 4), InvalidFile);
}
