// Evaluation without a running program: global initialisers over literals,
// operators and the conditional, and the globals' three values.
#include "mapper/runtime/quor.h"
#include "mapper/values/quor_exception.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/quor/assembler.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace mapper::runtime;
using namespace mapper::values;

namespace {

// Evaluates one initialiser at a time by assembling a small program file around it, loading that
// file and asking its global "g" for the start value. The fixture keeps the program in program_,
// and each call to Global replaces it, so a reference from an earlier call must not be used after
// the next call to Global, Eval or Failure.
class GlobalEvalTest : public ::testing::Test {
protected:
    // Loads a program whose globals list holds one global "g" of the type
    // with the initialiser, and returns it.
    QuorGlobalVariable& Global(const std::string& type, const std::string& initialiser) {
        const std::string bytes = testsupport::quor::Assemble(
            "(quorfile (version 1 6) (kinds 0 0) (pairs) (doctype -1 \"\" \"\") (declarations)"
            "(globals (global \"g\" \"" +
            type + "\" " + initialiser + ")))");
        temp_.Put("g.qf", bytes);
        const std::string path = temp_ / "g.qf";
        program_ = std::make_unique<Quor>();
        EXPECT_TRUE(program_->load(std::u16string(path.begin(), path.end())));
        QuorGlobalVariable* g = program_->getGlobals()->findGlobal("g");
        EXPECT_NE(g, nullptr);
        return *g;
    }
    // With type "any" the result keeps the type that evaluation gave it, which is what lets the
    // tests check for QV_INT or QV_BOOLEAN. A typed global may convert instead: "double" turns
    // (int 3) into 3.0.
    QuorValueObject Eval(const std::string& initialiser, const std::string& type = "any") {
        return Global(type, initialiser).getStartValue();
    }
    // The 2040 error of a failing initialiser.
    QuorException Failure(const std::string& initialiser) {
        try {
            Eval(initialiser);
        } catch (const QuorException& e) {
            return e;
        }
        // Reached only when nothing was thrown. The failure is recorded here, and the placeholder
        // with number 0 lets the caller's own comparisons finish.
        ADD_FAILURE() << "no error from " << initialiser;
        return QuorException(0, u"", 0);
    }
    testsupport::common::TempDir temp_{"quor-eval"};
    std::unique_ptr<Quor> program_;
};

// Builds the whole message of a 2040: a fixed prefix followed by the text of the error that made
// the initialiser fail.
std::u16string Cause(const char16_t* message) {
    return std::u16string(u"Could not evaluate initialiser of global - ") + message;
}

} // namespace

TEST_F(GlobalEvalTest, IntegerOperators) {
    // Results wrap to 32 bits: 65536 * 65536 is 2^32, whose low 32 bits are 0. Division truncates
    // towards zero and the remainder takes the sign of the dividend: -7 / 2 is -3, which leaves -7
    // - (-3 * 2) = -1, while 7 / -2 is -3 and leaves 1.
    struct Case {
        const char* expression;
        int32_t expected;
    } cases[] = {
        {"(add (int 2147483647) (int 1))", INT_MIN},
        {"(sub (int -2147483648) (int 1))", INT_MAX},
        {"(mul (int 65536) (int 65536))", 0},
        {"(mul (int -3) (int 7))", -21},
        {"(div (int -7) (int 2))", -3},
        {"(mod (int -7) (int 2))", -1},
        {"(mod (int 7) (int -2))", 1},
        {"(neg (int -2147483648))", INT_MIN},
        {"(neg (int 5))", -5},
        {"(add null (int 4))", 4}, // null is 0 to an int operator
    };
    for (const auto& c : cases) {
        const QuorValueObject v = Eval(c.expression);
        EXPECT_EQ(v.getType(), QV_INT) << c.expression;
        EXPECT_EQ(v.getInt(), c.expected) << c.expression;
    }
}

TEST_F(GlobalEvalTest, ComparisonsAndDoubles) {
    // Dividing zero by zero in doubles yields NaN without an error, so it can serve as an operand
    // in the rows below.
    const char* nan = "(ddiv (double 0) (double 0))";
    // Equality of an int and a double is not exact, since 2 and 2.0000000001 are distinct doubles
    // yet compare equal. Null equals null but not empty, and it counts as false under not.
    struct Case {
        std::string expression;
        bool expected;
    } cases[] = {
        {"(lt (int 1) (int 2))", true},
        {"(le (int 2) (int 2))", true},
        {"(gt (int 1) (int 2))", false},
        {"(ge (int 2) (int 2))", true},
        {"(dlt (int 1) (double 1.5))", true}, // an int operand converts to double
        // With NaN the two "less" bytes give false and the two "greater"
        // bytes, computed as negations, give true.
        {std::string("(dlt ") + nan + " (double 1))", false},
        {std::string("(dle ") + nan + " (double 1))", false},
        {std::string("(dgt ") + nan + " (double 1))", true},
        {std::string("(dge ") + nan + " (double 1))", true},
        {std::string("(dgt (double 1) ") + nan + ")", true},
        {"(eq (int 2) (double 2.0000000001))", true},
        {"(eq null empty)", false},
        {"(eq null null)", true},
        {"(ne (string \"a\") (string \"b\"))", true},
        {"(not (bool false))", true},
        {"(not null)", true},
        {"(isnull null)", false}, // only a path can be null in this sense
        {"(isempty empty)", false},
    };
    for (const auto& c : cases) {
        const QuorValueObject v = Eval(c.expression);
        EXPECT_EQ(v.getType(), QV_BOOLEAN) << c.expression;
        EXPECT_EQ(v.getBool(), c.expected) << c.expression;
    }
    EXPECT_EQ(Eval("(dadd (double 1.5) (int 2))").getDouble(), 3.5);
    EXPECT_EQ(Eval("(dsub (double 1.5) (double 2))").getDouble(), -0.5);
    EXPECT_EQ(Eval("(dmul (double 1.5) (double 2))").getDouble(), 3.0);
    EXPECT_EQ(Eval("(dneg (double 1.5))").getDouble(), -1.5);
    // A double division by zero gives infinity, where the integer operator throws.
    EXPECT_TRUE(std::isinf(Eval("(ddiv (double 1) (double 0))").getDouble()));
}

TEST_F(GlobalEvalTest, StringsBinariesAndTheConditional) {
    // Empty acts as a string of no characters here, so only the "x" remains.
    EXPECT_EQ(Eval("(concat empty (string \"x\"))").getString(), u"x");
    EXPECT_EQ(Eval("(concat (string \"ab\") (string \"cd\"))").getString(), u"abcd");
    // The encoded form is 0x followed by the hex digits of the bytes, left operand first: 01 and
    // 02FF give 0x0102FF. A binary of no bytes adds nothing.
    EXPECT_EQ(Eval("(binconcat (binary \"01\") (binary \"02FF\"))").getEncodedValue(), u"0x0102FF");
    EXPECT_EQ(Eval("(binconcat (binary \"\") (binary \"02\"))").getEncodedValue(), u"0x02");
    EXPECT_EQ(Eval("(cond (bool true) (int 1) (not (int 1)))").getInt(), 1)
        << "the branch not taken is not evaluated";
    // The mirror case: the first branch would fail with "Boolean value expected." if it were
    // evaluated. The two branches may also differ in type, and the result has the type of the one
    // taken.
    EXPECT_EQ(Eval("(cond (bool false) (not (int 1)) (string \"f\"))").getString(), u"f");
    // The result holder stored in the file is overwritten by evaluation.
    EXPECT_EQ(Eval("(add (int 1) (int 2) (result (int 9)))").getInt(), 3);
    EXPECT_EQ(Eval("(binary \"00FF\")").getEncodedValue(), u"0x00FF");
}

TEST_F(GlobalEvalTest, AndOrShortCircuit) {
    // The right operand would fail with 2013; it is not evaluated.
    EXPECT_FALSE(Eval("(and (bool false) (neg (string \"x\")))").getBool());
    EXPECT_TRUE(Eval("(or (bool true) (neg (string \"x\")))").getBool());
    // The counterpart to the two checks above: once the left operand does not settle the result,
    // the same right operand is evaluated and its error comes through. This shows that the operand
    // really fails when reached.
    EXPECT_EQ(Failure("(and (bool true) (neg (string \"x\")))").getMessage(),
              Cause(u"Integer value expected"));
}

TEST_F(GlobalEvalTest, OperandOrder) {
    // Left fails with 2012, right with 2013: the error seen is the operand
    // evaluated first.
    const std::string left = "(not (int 1))", right = "(neg (string \"x\"))";
    // Both operands are bad, and the first failure ends the evaluation. "Integer value expected"
    // belongs to the neg on the right, so for these operators the right side ran first; swapping
    // the order would change which error is reported.
    for (const char* op : {"eq", "ne", "concat"}) {
        EXPECT_EQ(Failure(std::string("(") + op + " " + left + " " + right + ")").getMessage(),
                  Cause(u"Integer value expected"))
            << op << " takes its right operand first";
    }
    for (const char* op : {"add", "lt", "dadd", "binconcat"}) {
        EXPECT_EQ(Failure(std::string("(") + op + " " + left + " " + right + ")").getMessage(),
                  Cause(u"Boolean value expected."))
            << op << " takes its left operand first";
    }
}

TEST_F(GlobalEvalTest, TypeErrors) {
    struct Case {
        const char* expression;
        const char16_t* cause;
    } cases[] = {
        {"(not (int 1))", u"Boolean value expected."},
        {"(neg (bool true))", u"Integer value expected"},
        {"(add (string \"1\") (int 1))", u"Integer value expected"},
        {"(dneg (string \"x\"))", u"Double value expected"},
        {"(concat (int 1) (string \"\"))", u"String value expected"},
        {"(binconcat (int 1) (binary \"\"))", u"Binary value expected"},
        {"(eq (int 1) (string \"1\"))", nullptr}, // operator== on mixed types: 2028
    };
    for (const auto& c : cases) {
        const QuorException e = Failure(c.expression);
        // The number is 2040 whatever went wrong inside; the operand's own error survives only as
        // the text after the prefix. A null cause in the table skips the text check and leaves
        // number and severity checked.
        EXPECT_EQ(e.getErrorNumber(), 2040) << c.expression;
        EXPECT_EQ(e.getSeverity(), 1) << c.expression;
        if (c.cause) {
            EXPECT_EQ(e.getMessage(), Cause(c.cause)) << c.expression;
        }
    }
    // A path needs a running program: an initialiser cannot name a variable.
    EXPECT_EQ(Failure("(var (m \"x\" 0 1))").getErrorNumber(), 2040);
}

TEST_F(GlobalEvalTest, DivisionFaultsAreOurFailureNotASignal) {
    // Besides zero divisors, the smallest int divided by -1 has to be caught: its quotient
    // 2147483648 does not fit in 32 bits. The remainder is refused for the same operands, although
    // mathematically it would be 0.
    for (const char* e : {"(div (int 1) (int 0))", "(mod (int 1) (int 0))",
                          "(div (int -2147483648) (int -1))", "(mod (int -2147483648) (int -1))"}) {
        EXPECT_THROW(Eval(e), QuorArithmeticError) << e;
    }
}

TEST_F(GlobalEvalTest, StartHostAndFinalValues) {
    // The initialiser is an int but the global is declared double, so the start value is converted
    // to 3.0.
    QuorGlobalVariable& d = Global("double", "(int 3)");
    QuorValueObject start = d.getStartValue();
    EXPECT_EQ(start.getType(), QV_DOUBLE);
    EXPECT_EQ(start.getDouble(), 3.0);

    QuorGlobalsCollection& globals = *program_->getGlobals();
    // Host values are not converted as initialisers are: the type must match. A refused value or
    // an unknown name returns false.
    EXPECT_FALSE(globals.setGlobal("g", QuorValueObject(int32_t(4))))
        << "an int for a double global";
    EXPECT_FALSE(globals.setGlobal("missing", QuorValueObject(4.0)));
    // An accepted host value takes precedence over the initialiser until clearHostValues, after
    // which the start value is 3.0 again.
    EXPECT_TRUE(globals.setGlobal("g", QuorValueObject(4.5)));
    EXPECT_EQ(d.getStartValue().getDouble(), 4.5);
    globals.clearHostValues();
    EXPECT_EQ(d.getStartValue().getDouble(), 3.0);
    // The final value is kept apart from the start value and is looked up by name, with null for a
    // name that has no global.
    d.setFinalValue(QuorValueObject(7.0));
    ASSERT_NE(globals.getFinalValue("g"), nullptr);
    EXPECT_EQ(globals.getFinalValue("g")->getDouble(), 7.0);
    EXPECT_EQ(globals.getFinalValue("none"), nullptr);

    // A failing initialiser is tried again on the next call.
    QuorGlobalVariable& bad = Global("int", "(neg (string \"x\"))");
    // Loading the program for this global replaced the earlier one, so d and globals must not be
    // used from here on.
    EXPECT_THROW(bad.getStartValue(), QuorException);
    EXPECT_THROW(bad.getStartValue(), QuorException);
}

TEST(ReplaceAllTest, Cases) {
    // The string is edited in place, and the return value tells whether anything was replaced.
    std::string s = "a.b.c";
    EXPECT_TRUE(ReplaceAll(s, ".", "^"));
    EXPECT_EQ(s, "a^b^c");
    std::string none = "abc";
    EXPECT_FALSE(ReplaceAll(none, ".", "^"));
    EXPECT_EQ(none, "abc");
    std::string grow = "a-b";
    // The replacement contains the search text, so the search has to resume after what was
    // inserted; starting again at the same place would never end.
    EXPECT_TRUE(ReplaceAll(grow, "-", "--"));
    EXPECT_EQ(grow, "a--b") << "a replacement is not searched again";
    std::string entry = "main837-I.2";
    // Two passes: main837-I.2 becomes main837~I.2, then main837~I^2. Neither pass inserts a
    // character that the other looks for.
    ReplaceAll(entry, "-", "~");
    ReplaceAll(entry, ".", "^");
    EXPECT_EQ(entry, "main837~I^2");
}
