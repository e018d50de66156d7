/*
 * Checks the text that condition and equation trees print, starting from binary records. The tests
 * describe a tree with the definition writer, turn it into bytes, load those and compare the
 * printed text with an expected string; one condition test starts from bytes written by hand
 * instead, so the record layout is checked apart from the writer. LoadCondition and LoadEquation
 * also expect the record to be used up, so a layout mismatch shows even when the text happens to
 * match. Terms and Additions build the two list levels: operands within one list, or one list per
 * operand.
 */
#include "msglib/defs/ConditionExpression.h"
#include "msglib/defs/InputStream.h"
#include "msglib/defs/ValidationEquation.h"

#include "testsupport/defwriter/DefinitionWriter.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

using namespace msglib;
using namespace testsupport::defwriter;
using Bytes = std::vector<uint8_t>;

namespace {

// Hands the tree to the caller in any case: the leftover check is an EXPECT, so a record with
// unread bytes fails the test, but the text of the tree is still compared.
std::unique_ptr<ConditionExpression> LoadCondition(const Bytes& bytes) {
    MemoryInputStream in(bytes.data(), bytes.size());
    auto c = std::make_unique<ConditionExpression>();
    c->Load(in, 857);
    EXPECT_EQ(in.BytesLeft(), 0u);
    return c;
}

std::unique_ptr<ConditionExpression> LoadCondition(const Condition& c) {
    return LoadCondition(DefinitionWriter(857).WriteCondition(c).Bytes());
}

std::unique_ptr<ValidationEquation> LoadEquation(const EqExpression& e) {
    // The bytes need a named variable because the stream gets a pointer to them and Load reads
    // through it; a pointer into a temporary would dangle after this statement.
    const Bytes bytes = DefinitionWriter(857).WriteEquation(Equation{0, e}).Bytes();
    MemoryInputStream in(bytes.data(), bytes.size());
    auto eq = std::make_unique<ValidationEquation>();
    eq->Load(in, 857);
    EXPECT_EQ(in.BytesLeft(), 0u);
    return eq;
}

// Puts the operands in a single term list whose own operator code is 0. The number paired with an
// operand joins it to the next one, so the last operand gets 0: codes 1 and 0 on A and B give A
// and B.
Condition Terms(std::vector<std::pair<CondOperand, uint8_t>> operands) {
    Condition c;
    c.termLists.push_back({CondTermList{std::move(operands)}, 0});
    return c;
}

// Gives each operand a term list of its own, so the codes act at the additive level: A with 1 and
// SUM with 0 print as A + SUM. The term operator inside is 0 because no second factor follows.
EqExpression Additions(std::vector<std::pair<EqOperand, uint8_t>> operands) {
    EqExpression e;
    for (auto& [operand, op] : operands)
        e.termLists.push_back({EqTermList{{{operand, 0}}}, op});
    return e;
}

} // namespace

TEST(ConditionText, EveryOperandAndOperatorForm) {
    // A hand-written record: !IsPresent(msg:N1) nand IsEmpty(A), or-code 3,
    // then ( NAME == Smith ) and ( x != B/C ), or-code 5, then ( IsPresent(Q) ),
    // or-code 6, then an operand of kind 9 (no data), or-code 2, then
    // IsPresent(Z).
    const Bytes hand = {
        0x01, 0x01, 0x01, 0x00, 0x02, 'N',  '1',       // !IsPresent(mode 1: N1)
        0x04,                                          // nand
        0x00, 0x00, 0x00, 0x00, 0x01, 'A',             // IsEmpty(A)
        0x00,                                          // end of term list
        0x03,                                          // nor
        0x00, 0x03,                                    // comparison
        0x01, 0x00, 0x00, 0x04, 'N',  'A',  'M',  'E', // path NAME
        0x00,                                          // ==
        0x00, 0x00, 0x05, 0x00, 'S',  0x00, 'm',  0x00, 'i', 0x00, 't', 0x00, 'h', // Smith
        0x01,                                                                      // and
        0x00, 0x03, 0x00, 0x00, 0x01, 0x00, 'x',                                   // constant x
        0x01,                                                                      // !=
        0x01, 0x02, 0x00, 0x03, 'B',  '/',  'C',        // path B/C (mode 2)
        0x00,                                           // end of term list
        0x05,                                           // code 5
        0x00, 0x02,                                     // nested
        0x00, 0x01, 0x00, 0x00, 0x01, 'Q',  0x00, 0x00, // IsPresent(Q), ends
        0x00,                                           // end of term list
        0x06,                                           // code 6
        0x00, 0x09,                                     // kind 9
        0x00,                                           // end of term list
        0x02,                                           // or
        0x00, 0x01, 0x00, 0x00, 0x01, 'Z',              // IsPresent(Z)
        0x00, 0x00,
    };
    // The operand of kind 9 prints nothing, but the operators on both sides of it keep their
    // spaces, which gives the two blanks between nxor and or. Path modes leave no trace in the
    // text: N1 with mode 1 and B/C with mode 2 appear as bare paths.
    EXPECT_EQ(LoadCondition(hand)->ToText(),
              u"!IsPresent( N1 ) nand IsEmpty( A ) nor ( NAME == Smith ) and ( x != B/C ) xor "
              u"( IsPresent( Q ) ) nxor  or IsPresent( Z )");
}

TEST(ConditionText, ListsAndTheirLevels) {
    EXPECT_EQ(LoadCondition(Terms({{IsPresent("N1"), 0}}))->ToText(), u"IsPresent( N1 )");
    EXPECT_EQ(LoadCondition(Terms({{IsPresent("N1", true), 0}}))->ToText(), u"!IsPresent( N1 )");
    // Code 1 joins the two inner operands, code 4 follows the negated group, and the comparison
    // closes the outer list.
    auto nested =
        LoadCondition(Terms({{Nested(Terms({{IsEmpty("A"), 1}, {IsPresent("B"), 0}}), true), 4},
                             {Compare(PathSide("C", 1), 1, LiteralSide(u"\u00e9 \"q\"")), 0}}));
    // The constant prints as it stands: its own quote marks are not escaped and none are added
    // around it.
    EXPECT_EQ(nested->ToText(), u"!( IsEmpty( A ) and IsPresent( B ) ) nand ( C != \u00e9 \"q\" )");
    // A single term list has no or-level text.
    EXPECT_EQ(nested->ToText().find(u" or "), std::u16string::npos);
    // The lower levels print themselves from their node on.
    EXPECT_EQ(nested->Terms()->Next()->ToText(), u"( C != \u00e9 \"q\" )");
    // An operand prints just itself. The nand after the group belongs to the term node, so it is
    // missing here.
    EXPECT_EQ(nested->Terms()->Operand()->ToText(), u"!( IsEmpty( A ) and IsPresent( B ) )");
    // An operator code outside the known ones has no text.
    EXPECT_EQ(LoadCondition(Terms({{IsPresent("A"), 8}, {IsPresent("B"), 0}}))->ToText(),
              u"IsPresent( A )IsPresent( B )");
    // A path byte above 0x7F widens as a signed value.
    EXPECT_EQ(LoadCondition(Terms({{IsPresent("\xe9"), 0}}))->ToText(), u"IsPresent( \uffe9 )");
}

TEST(EquationText, EveryOperandAndOperatorForm) {
    // An additive list holds products, so a sum that is to be multiplied must first become a
    // single parenthesised operand. Code 3 then multiplies it by 2.
    EqExpression inner = Additions({{FieldValue("A"), 1}, {Sum("R/X"), 0}});
    EqExpression e;
    e.termLists.push_back({EqTermList{{{Parenthesised(inner), 3}, {Number(2), 0}}}, 0});
    auto equation = LoadEquation(e);
    // The caller supplies the name left of the equals sign; the record has just the number 0 as
    // its target.
    EXPECT_EQ(equation->ToText(u"T"), u"T = ( A + SUM(R/X) ) * 2.000000");

    EqExpression all;
    // Code 2 after this list prints a minus. Code 7 after the next list and term code 9 inside it
    // have no text, so the neighbouring numbers run together in the expected string. The sign of
    // -1.5 comes from the value, while those before A, SUM and the parenthesis come from the
    // negation flag.
    all.termLists.push_back(
        {EqTermList{{{FieldValue("A", true), 4}, {Sum("B", true), 5}, {Number(-1.5), 0}}}, 2});
    all.termLists.push_back(
        {EqTermList{{{Parenthesised(Additions({{Number(0.125), 0}}), true), 9}, {Number(1e20), 0}}},
         7});
    all.termLists.push_back({EqTermList{{{Number(0), 0}}}, 0});
    auto printed = LoadEquation(all);
    EXPECT_EQ(printed->ToText(u"N104"),
              u"N104 = -A / -SUM(B) % -1.500000 - -( 0.125000 )100000000000000000000.000000"
              u"0.000000");
    EXPECT_EQ(printed->Expression()->Next()->ToText(), u"-( 0.125000 )100000000000000000000.000000"
                                                       u"0.000000");
    // Walking to the next term stays within one list, so the text ends at -1.500000 without the
    // minus that leads to the following list. Walking to the next expression node, as above, goes
    // on to the end of the equation.
    EXPECT_EQ(printed->Expression()->Terms()->Next()->ToText(), u"-SUM(B) % -1.500000");
    EXPECT_EQ(printed->Expression()->Terms()->Operand()->ToText(), u"-A");
}

// A value that rounds to zero keeps its sign, so -0.0000004 prints as -0.000000. A null text marks
// a value too long to spell out, which is checked by its shape instead.
TEST(EquationText, ConstantsInSixDecimalFixedNotation) {
    struct Case {
        double value;
        const char16_t* text;
    } cases[] = {
        {2, u"2.000000"},
        {-0.0000004, u"-0.000000"},
        {0.0000005, u"0.000000"}, // the double below one half of the last place
        {0.0000015, u"0.000002"},
        {1234567.891, u"1234567.891000"},
        {1e300, nullptr},
        {std::numeric_limits<double>::infinity(), u"inf"},
        {-std::numeric_limits<double>::infinity(), u"-inf"},
    };
    for (const Case& c : cases) {
        auto equation = LoadEquation(Additions({{Number(c.value), 0}}));
        // The operand itself is asked for its number, so neither a negation flag nor an operator
        // can affect the string.
        const std::u16string text = equation->Expression()->Terms()->Operand()->NumberText();
        // For 1e300 there are 301 digits before the point; the point and six decimals add 7,
        // giving 308 units.
        if (c.text) {
            EXPECT_EQ(text, c.text) << c.value;
        } else {
            // Every integer digit is printed, as "%f" does.
            EXPECT_EQ(text.size(), 301u + 7u);
            EXPECT_EQ(text.substr(0, 2), u"10");
            EXPECT_EQ(text.substr(text.size() - 7), u".000000");
        }
    }
}
