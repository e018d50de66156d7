/*
 * Evaluates, loads, saves, links and prints expression trees. ReadExpression reads a type byte,
 * CreateExpression turns it into an empty node, and the node's read fetches its children through
 * ReadExpression again; writing mirrors this. Once linked, a node is evaluated through evalValue,
 * or through a typed form such as evalInt, which checks the type and turns null or empty into a
 * default. Operator nodes keep their latest result in result_, so evaluation changes the node and
 * what it later writes. The context passed down the calls gives access to the variables of the
 * running program.
 */
#include "mapper/runtime/quor_expression.h"

#include "mapper/runtime/quor_path.h"
#include "mapper/values/quor_exception.h"
#include "msglib/format/NumberText.h"
#include "quor_run_support.h"

#include <cstring>

namespace mapper::runtime {

using mapper::values::ES_Error;
using mapper::values::QuorException;
using mapper::values::QuorRef;
using mapper::values::QuorRefValue;
using namespace mapper::values; // value type codes

// Does not return, and callers rely on that: they use the context right after the call that
// reports it missing.
void ThrowNeedsContext(const char* node) {
    throw QuorException(3999, ES_Error, u"%S cannot be evaluated outside a running program", node);
}

// ---- typed evaluation ------------------------------------------------------------

QuorExpression::~QuorExpression() = default;

// The typed forms share one pattern: evaluate, accept the matching type, turn null or empty into a
// default, throw for the rest. Here the default is false, so a null condition counts as not met,
// while an integer throws and is not tested against zero.
bool QuorExpression::evalBool(QuorContext* context) {
    QuorValueObject v = evalValue(context);
    if (v.getType() == QV_BOOLEAN) return v.getBool();
    if (v.isNull() || v.isEmpty()) return false;
    throw QuorException(2012, u"Boolean value expected.", ES_Error);
}

int32_t QuorExpression::evalInt(QuorContext* context) {
    QuorValueObject v = evalValue(context);
    if (v.getType() == QV_INT) return v.getInt();
    if (v.isNull() || v.isEmpty()) return 0;
    throw QuorException(2013, u"Integer value expected", ES_Error);
}

// The one typed form that accepts a second type: integers are read as doubles, which lets the
// double operators take mixed operands.
double QuorExpression::evalDouble(QuorContext* context) {
    QuorValueObject v = evalValue(context);
    if (v.getType() == QV_DOUBLE || v.getType() == QV_INT) return v.getDouble();
    if (v.isNull() || v.isEmpty()) return 0.0;
    throw QuorException(2014, u"Double value expected", ES_Error);
}

std::u16string QuorExpression::evalString(QuorContext* context) {
    QuorValueObject v = evalValue(context);
    if (v.getType() == QV_STRING) return v.getString();
    if (v.isNull() || v.isEmpty()) return u"";
    throw QuorException(2015, u"String value expected", ES_Error);
}

QuorBinary QuorExpression::evalBinary(QuorContext* context) {
    QuorValueObject v = evalValue(context);
    if (v.getType() == QV_BINARY) return v.getBinary();
    if (v.isNull() || v.isEmpty()) return QuorBinary();
    throw QuorException(2039, u"Binary value expected", ES_Error);
}

QuorReferentPtr QuorExpression::evalReferent(QuorContext* context) {
    return QuorReferentPtr(new QuorRefValue(evalValue(context)), true);
}

// Default for nodes with nothing to resolve, such as literals. Nodes with children override it to
// pass the link on.
bool QuorExpression::link(QuorDeclarations&) {
    return true;
}

// ---- factories -------------------------------------------------------------------

QuorExpressionPtr CreateExpression(int8_t tag, QuorInputFile& in) {
    // Operators and paths need a second byte to choose the class. It is consumed here, before the
    // node's own read starts, and the operators' writeTypeTag writes both bytes. A failed read and
    // an unknown tag both give null.
    int8_t second = 0;
    switch (tag) {
    case QE_ACCUMULATE:
        return std::make_unique<QuorAccumulateExpression>();
    case QE_BINOP:
        if (!in.readByte(second)) return nullptr;
        return CreateBinOp(second);
    case QE_CONDITIONAL:
        return std::make_unique<QuorConditionalExpression>();
    case QE_FIELD_EXISTS:
        return std::make_unique<QuorFieldExists>();
    case QE_LITERAL:
        return std::make_unique<QuorLiteral>();
    case QE_PATH:
        if (!in.readByte(second)) return nullptr;
        return CreatePath(second, in);
    case QE_UNOP:
        if (!in.readByte(second)) return nullptr;
        return CreateUnOp(second);
    case QE_SIZEOF:
        return std::make_unique<QuorSizeofExpression>();
    case QE_GET_ENCODED:
        return std::make_unique<QuorGetEncoded>();
    default:
        return nullptr;
    }
}

QuorExpressionPtr ReadExpression(QuorInputFile& in) {
    // The guard lives until all children have been read, so it spans the nesting of the recursion
    // and not the number of nodes. When it tests false, the read fails in place of going deeper.
    QuorNestingGuard guard;
    if (!guard) return nullptr;
    int8_t tag;
    if (!in.readByte(tag)) return nullptr;
    QuorExpressionPtr node = CreateExpression(tag, in);
    if (!node || !node->read(in)) return nullptr;
    return node;
}

// A null expression counts as a failed write, so parents can pass a child's pointer without
// testing it. Bytes already written are not taken back.
bool WriteExpression(QuorOutputFile& out, const QuorExpression* expression) {
    return expression && expression->writeTypeTag(out) && expression->write(out);
}

bool ReadExpressionList(QuorInputFile& in, std::vector<QuorExpressionPtr>& out) {
    out.clear();
    int32_t count;
    if (!ReadCount(in, count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        QuorExpressionPtr e = ReadExpression(in);
        if (!e) return false;
        out.push_back(std::move(e));
    }
    return true;
}

bool WriteExpressionList(QuorOutputFile& out, const std::vector<QuorExpressionPtr>& list) {
    if (!out.writeInt(int32_t(list.size()))) return false;
    for (const auto& e : list) {
        if (!WriteExpression(out, e.get())) return false;
    }
    return true;
}

bool LinkExpressionList(QuorDeclarations& declarations, std::vector<QuorExpressionPtr>& list) {
    for (auto& e : list) {
        if (!e->link(declarations)) return false;
    }
    return true;
}

void PrintExpressionList(QuorPrinter& out, const std::vector<QuorExpressionPtr>& list) {
    for (const auto& e : list)
        e->print(out);
}

// ---- literal and conditional -----------------------------------------------------

QuorValueObject QuorLiteral::evalValue(QuorContext*) {
    return value_;
}
bool QuorLiteral::read(QuorInputFile& in) {
    return value_.readFrom(in);
}
bool QuorLiteral::write(QuorOutputFile& out) const {
    return value_.writeTo(out);
}
bool QuorLiteral::writeTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QE_LITERAL);
}
void QuorLiteral::print(QuorPrinter& out) const {
    out.value(value_);
}

QuorValueObject QuorConditionalExpression::evalValue(QuorContext* context) {
    DepthCharge level;
    // Only the chosen branch is evaluated, so the condition can keep errors in the other branch
    // from occurring. A null or empty condition picks whenFalse_.
    return condition_->evalBool(context) ? whenTrue_->evalValue(context)
                                         : whenFalse_->evalValue(context);
}
bool QuorConditionalExpression::read(QuorInputFile& in) {
    return (condition_ = ReadExpression(in)) && (whenTrue_ = ReadExpression(in)) &&
           (whenFalse_ = ReadExpression(in));
}
bool QuorConditionalExpression::write(QuorOutputFile& out) const {
    return WriteExpression(out, condition_.get()) && WriteExpression(out, whenTrue_.get()) &&
           WriteExpression(out, whenFalse_.get());
}
bool QuorConditionalExpression::writeTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QE_CONDITIONAL);
}
bool QuorConditionalExpression::link(QuorDeclarations& d) {
    // Both branches are linked, since the one to be taken is known only at evaluation.
    return condition_->link(d) && whenFalse_->link(d) && whenTrue_->link(d);
}
void QuorConditionalExpression::print(QuorPrinter& out) const {
    out.open("cond");
    condition_->print(out);
    whenTrue_->print(out);
    whenFalse_->print(out);
    out.close();
}

// ---- operators -------------------------------------------------------------------

namespace {

// Indexed by operator code. Codes start at 1, so slot 0 is a filler, and the order must match
// CreateBinOp: code 8 is "add" here and QuorPlusInt there.
const char* const kBinaryNames[] = {
    "",    "and", "or",  "eq",  "lt",  "le",   "gt",   "ge",   "add",  "sub",    "mul", "div",
    "mod", "dlt", "dle", "dgt", "dge", "dadd", "dsub", "dmul", "ddiv", "concat", "ne",  "binconcat",
};
const char* const kUnaryNames[] = {"", "not", "neg", "isempty", "isnull", "dneg"};

void PrintResult(QuorPrinter& out, const QuorValueObject& result) {
    // The file's result holder is overwritten by the first evaluation; the
    // text form shows it only when it is not the usual empty value.
    if (result.isEmpty()) return;
    out.open("result");
    out.value(result);
    out.close();
}

} // namespace

const char* BinaryOperatorName(int8_t code) {
    // Both ends are tested because int8_t is signed and a negative code would index before the
    // table.
    return code >= 1 && code <= 23 ? kBinaryNames[code] : "";
}

const char* UnaryOperatorName(int8_t code) {
    return code >= 1 && code <= 5 ? kUnaryNames[code] : "";
}

// The codes are part of the file format, as writeTypeTag writes getOperatorCode(). A new operator
// needs its own code, a name in kBinaryNames and a wider range in BinaryOperatorName.
std::unique_ptr<QuorBinOp> CreateBinOp(int8_t code) {
    switch (code) {
    case 1:
        return std::make_unique<QuorAnd>();
    case 2:
        return std::make_unique<QuorOr>();
    case 3:
        return std::make_unique<QuorEquals>();
    case 4:
        return std::make_unique<QuorLessThanInt>();
    case 5:
        return std::make_unique<QuorLessThanEqualsInt>();
    case 6:
        return std::make_unique<QuorGreaterThanInt>();
    case 7:
        return std::make_unique<QuorGreaterThanEqualsInt>();
    case 8:
        return std::make_unique<QuorPlusInt>();
    case 9:
        return std::make_unique<QuorMinusInt>();
    case 10:
        return std::make_unique<QuorMultiplyInt>();
    case 11:
        return std::make_unique<QuorDivideInt>();
    case 12:
        return std::make_unique<QuorModuloInt>();
    case 13:
        return std::make_unique<QuorLessThanDbl>();
    case 14:
        return std::make_unique<QuorLessThanEqualsDbl>();
    case 15:
        return std::make_unique<QuorGreaterThanDbl>();
    case 16:
        return std::make_unique<QuorGreaterThanEqualsDbl>();
    case 17:
        return std::make_unique<QuorPlusDbl>();
    case 18:
        return std::make_unique<QuorMinusDbl>();
    case 19:
        return std::make_unique<QuorMultiplyDbl>();
    case 20:
        return std::make_unique<QuorDivideDbl>();
    case 21:
        return std::make_unique<QuorPlusStr>();
    case 22:
        return std::make_unique<QuorNotEquals>();
    case 23:
        return std::make_unique<QuorPlusBin>();
    default:
        return nullptr;
    }
}

// Works like CreateBinOp, with names in kUnaryNames. An unknown code gives null, which fails
// ReadExpression.
std::unique_ptr<QuorUnOp> CreateUnOp(int8_t code) {
    switch (code) {
    case 1:
        return std::make_unique<QuorNot>();
    case 2:
        return std::make_unique<QuorNegateInt>();
    case 3:
        return std::make_unique<QuorIsEmpty>();
    case 4:
        return std::make_unique<QuorIsNull>();
    case 5:
        return std::make_unique<QuorNegateDbl>();
    default:
        return nullptr;
    }
}

// The stored result must be consumed even though evaluation overwrites it, because the next item
// in the stream starts right after it.
bool QuorBinOp::read(QuorInputFile& in) {
    return (left_ = ReadExpression(in)) && (right_ = ReadExpression(in)) && result_.readFrom(in);
}
// Writes whatever result_ holds now, so an evaluated tree writes its latest result and not the one
// it was read with.
bool QuorBinOp::write(QuorOutputFile& out) const {
    return WriteExpression(out, left_.get()) && WriteExpression(out, right_.get()) &&
           result_.writeTo(out);
}
bool QuorBinOp::writeTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QE_BINOP) && out.writeByte(getOperatorCode());
}
bool QuorBinOp::link(QuorDeclarations& d) {
    return left_->link(d) && right_->link(d);
}
void QuorBinOp::print(QuorPrinter& out) const {
    out.open(BinaryOperatorName(getOperatorCode()));
    left_->print(out);
    right_->print(out);
    PrintResult(out, result_);
    out.close();
}

// Each operator stores its result in the holder and hands out a copy.
#define QUOR_RESULT(expr)                                                                          \
    result_ = QuorValueObject(expr);                                                               \
    return result_

QuorValueObject QuorAnd::evalValue(QuorContext* c) {
    DepthCharge level;
    const bool l = left_->evalBool(c);
    // When the left side is false, or null and so read as false, the right side is not evaluated
    // and its errors cannot occur.
    QUOR_RESULT(l && right_->evalBool(c));
}
QuorValueObject QuorOr::evalValue(QuorContext* c) {
    DepthCharge level;
    const bool l = left_->evalBool(c);
    // The right side is skipped when the left is already true.
    QUOR_RESULT(l || right_->evalBool(c));
}
// Evaluates the right operand before the left, unlike the arithmetic operators; if both would
// throw, the right side's exception surfaces. The operands are compared as plain values, so null
// is not first turned into 0 or an empty string.
QuorValueObject QuorEquals::evalValue(QuorContext* c) {
    DepthCharge level;
    const QuorValueObject r = right_->evalValue(c);
    const QuorValueObject l = left_->evalValue(c);
    QUOR_RESULT(l == r);
}
QuorValueObject QuorNotEquals::evalValue(QuorContext* c) {
    DepthCharge level;
    const QuorValueObject r = right_->evalValue(c);
    const QuorValueObject l = left_->evalValue(c);
    QUOR_RESULT(!(l == r));
}

// Expects the context parameter to be called c and declares l and r for the result expression.
// Both operands are evaluated, left first. level is declared in the method's own scope, so it
// lasts until the method returns.
#define QUOR_INT_OPERANDS                                                                          \
    DepthCharge level;                                                                             \
    const int32_t l = left_->evalInt(c);                                                           \
    const int32_t r = right_->evalInt(c)
#define QUOR_DBL_OPERANDS                                                                          \
    DepthCharge level;                                                                             \
    const double l = left_->evalDouble(c);                                                         \
    const double r = right_->evalDouble(c)

QuorValueObject QuorLessThanInt::evalValue(QuorContext* c) {
    QUOR_INT_OPERANDS;
    QUOR_RESULT(l < r);
}
QuorValueObject QuorLessThanEqualsInt::evalValue(QuorContext* c) {
    QUOR_INT_OPERANDS;
    QUOR_RESULT(l <= r);
}
QuorValueObject QuorGreaterThanInt::evalValue(QuorContext* c) {
    QUOR_INT_OPERANDS;
    QUOR_RESULT(l > r);
}
QuorValueObject QuorGreaterThanEqualsInt::evalValue(QuorContext* c) {
    QUOR_INT_OPERANDS;
    QUOR_RESULT(l >= r);
}
// Integer arithmetic wraps as 32-bit two's complement: computed unsigned.
QuorValueObject QuorPlusInt::evalValue(QuorContext* c) {
    QUOR_INT_OPERANDS;
    // 2147483647 + 1 gives -2147483648; on signed operands that overflow would be undefined
    // behaviour.
    QUOR_RESULT(int32_t(uint32_t(l) + uint32_t(r)));
}
QuorValueObject QuorMinusInt::evalValue(QuorContext* c) {
    QUOR_INT_OPERANDS;
    QUOR_RESULT(int32_t(uint32_t(l) - uint32_t(r)));
}
QuorValueObject QuorMultiplyInt::evalValue(QuorContext* c) {
    QUOR_INT_OPERANDS;
    // Only the low 32 bits are kept: 65536 * 65536 gives 0.
    QUOR_RESULT(int32_t(uint32_t(l) * uint32_t(r)));
}
QuorValueObject QuorDivideInt::evalValue(QuorContext* c) {
    QUOR_INT_OPERANDS;
    int32_t q;
    // Division does not wrap like the operators above. In C++ a zero divisor is undefined, and so
    // is -2147483648 / -1, whose quotient 2147483648 does not fit. q may be used only after the
    // helper reports success.
    if (!msglib::CheckedDivide(l, r, q)) throw QuorArithmeticError("integer division overflow");
    QUOR_RESULT(q);
}
QuorValueObject QuorModuloInt::evalValue(QuorContext* c) {
    QUOR_INT_OPERANDS;
    int32_t m;
    if (!msglib::CheckedRemainder(l, r, m)) throw QuorArithmeticError("integer remainder overflow");
    QUOR_RESULT(m);
}
QuorValueObject QuorLessThanDbl::evalValue(QuorContext* c) {
    QUOR_DBL_OPERANDS;
    // A NaN operand makes this false, in contrast to the greater-than forms below.
    QUOR_RESULT(l < r);
}
QuorValueObject QuorLessThanEqualsDbl::evalValue(QuorContext* c) {
    QUOR_DBL_OPERANDS;
    QUOR_RESULT(l <= r);
}
// Greater-than is the negation of the reversed comparison, so a NaN operand
// makes it true.
QuorValueObject QuorGreaterThanDbl::evalValue(QuorContext* c) {
    QUOR_DBL_OPERANDS;
    QUOR_RESULT(!(r >= l));
}
QuorValueObject QuorGreaterThanEqualsDbl::evalValue(QuorContext* c) {
    QUOR_DBL_OPERANDS;
    // Without NaN this equals l >= r: for 3 and 2, the test 2 > 3 is false and the result true.
    // With NaN the inner test is also false, so the result is true.
    QUOR_RESULT(!(r > l));
}
QuorValueObject QuorPlusDbl::evalValue(QuorContext* c) {
    QUOR_DBL_OPERANDS;
    QUOR_RESULT(l + r);
}
QuorValueObject QuorMinusDbl::evalValue(QuorContext* c) {
    QUOR_DBL_OPERANDS;
    QUOR_RESULT(l - r);
}
QuorValueObject QuorMultiplyDbl::evalValue(QuorContext* c) {
    QUOR_DBL_OPERANDS;
    QUOR_RESULT(l * r);
}
QuorValueObject QuorDivideDbl::evalValue(QuorContext* c) {
    QUOR_DBL_OPERANDS;
    // A zero divisor does not throw: with IEEE doubles 1.0 / 0.0 gives infinity and 0.0 / 0.0
    // gives NaN. Integer operands are widened first, so 1 / 2 gives 0.5.
    QUOR_RESULT(l / r);
}
// The right operand is evaluated first, as in QuorEquals, but the text is joined left before
// right. A null or empty operand adds nothing, since evalString makes it an empty string.
QuorValueObject QuorPlusStr::evalValue(QuorContext* c) {
    DepthCharge level;
    const std::u16string r = right_->evalString(c);
    const std::u16string l = left_->evalString(c);
    QUOR_RESULT(l + r);
}
QuorValueObject QuorPlusBin::evalValue(QuorContext* c) {
    DepthCharge level;
    const QuorBinary l = left_->evalBinary(c);
    const QuorBinary r = right_->evalBinary(c);
    // An empty side returns the other operand without building a new block. The braces are needed
    // because QUOR_RESULT expands to two statements.
    if (l.getLength() == 0) {
        QUOR_RESULT(r);
    }
    if (r.getLength() == 0) {
        QUOR_RESULT(l);
    }
    // Added in 64 bits because two valid lengths can pass the limit together: 1500000000 +
    // 1500000000 is 3000000000, above 2147483647, and throws before anything is allocated.
    const int64_t total = int64_t(l.getLength()) + r.getLength();
    if (total > INT32_MAX) throw QuorException(2039, u"Binary value too long", ES_Error);
    auto* block = new uint8_t[size_t(total)];
    std::memcpy(block, l.getData(), size_t(l.getLength()));
    // The right bytes start where the left ones end: with lengths 3 and 2 they fill offsets 3 and
    // 4 of a 5-byte block.
    std::memcpy(block + l.getLength(), r.getData(), size_t(r.getLength()));
    QUOR_RESULT(QuorBinary(block, int32_t(total), false));
}

bool QuorUnOp::read(QuorInputFile& in) {
    return (operand_ = ReadExpression(in)) && result_.readFrom(in);
}
bool QuorUnOp::write(QuorOutputFile& out) const {
    return WriteExpression(out, operand_.get()) && result_.writeTo(out);
}
bool QuorUnOp::writeTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QE_UNOP) && out.writeByte(getOperatorCode());
}
bool QuorUnOp::link(QuorDeclarations& d) {
    return operand_->link(d);
}
void QuorUnOp::print(QuorPrinter& out) const {
    out.open(UnaryOperatorName(getOperatorCode()));
    operand_->print(out);
    PrintResult(out, result_);
    out.close();
}

QuorValueObject QuorNot::evalValue(QuorContext* c) {
    DepthCharge level;
    // A null or empty operand is false in evalBool, so its negation is true.
    QUOR_RESULT(!operand_->evalBool(c));
}
QuorValueObject QuorNegateInt::evalValue(QuorContext* c) {
    DepthCharge level;
    // Unsigned subtraction keeps the smallest value defined: -2147483648 negates to itself.
    QUOR_RESULT(int32_t(0u - uint32_t(operand_->evalInt(c))));
}
// Only a path can be null or empty in this sense; any other operand is not.
QuorValueObject QuorIsEmpty::evalValue(QuorContext* c) {
    DepthCharge level;
    // The operand's evalValue is not called; the path itself is asked, so no typed default can
    // hide a null or empty.
    auto* path = dynamic_cast<QuorPathExpression*>(operand_.get());
    QUOR_RESULT(path ? path->isEmpty(c) : false);
}
QuorValueObject QuorIsNull::evalValue(QuorContext* c) {
    DepthCharge level;
    auto* path = dynamic_cast<QuorPathExpression*>(operand_.get());
    QUOR_RESULT(path ? path->isNull(c) : false);
}
QuorValueObject QuorNegateDbl::evalValue(QuorContext* c) {
    DepthCharge level;
    // Unary minus also flips the sign of zero, so a null operand, read as 0.0, gives -0.0.
    QUOR_RESULT(-operand_->evalDouble(c));
}

#undef QUOR_INT_OPERANDS
#undef QUOR_DBL_OPERANDS

// ---- nodes over paths ------------------------------------------------------------

QuorFieldExists::~QuorFieldExists() = default;
QuorValueObject QuorFieldExists::evalValue(QuorContext* c) {
    DepthCharge level;
    bool found = false;
    // Asks first whether the path leads anywhere, then whether the context found there has the
    // field child_. A child_ of type 0 drops the second question, and a null context counts as not
    // found.
    if (path_->exists(c)) {
        if (child_.getType() == 0) {
            found = true;
        } else {
            QuorReferentPtr base = path_->evalContext(c);
            found = base && static_cast<QuorContext*>(base.get())->optionalFieldExists(child_);
        }
    }
    QUOR_RESULT(found);
}
bool QuorFieldExists::read(QuorInputFile& in) {
    return (path_ = ReadPath(in)) && child_.read(in) && result_.readFrom(in);
}
bool QuorFieldExists::write(QuorOutputFile& out) const {
    return WritePath(out, path_.get()) && child_.write(out) && result_.writeTo(out);
}
bool QuorFieldExists::writeTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QE_FIELD_EXISTS);
}
bool QuorFieldExists::link(QuorDeclarations& d) {
    return path_->link(d);
}
void QuorFieldExists::print(QuorPrinter& out) const {
    out.open("exists");
    path_->print(out);
    out.moniker(child_);
    PrintResult(out, result_);
    out.close();
}

#undef QUOR_RESULT

QuorSizeofExpression::~QuorSizeofExpression() = default;
QuorValueObject QuorSizeofExpression::evalValue(QuorContext* c) {
    DepthCharge level;
    // Sizes are tried in a fixed order: a missing path is 0, a collection gives its element count,
    // and only then is the path taken as a single value.
    if (!path_->exists(c)) return QuorValueObject(int32_t(0));
    if (QuorReferentPtr collection = path_->evalCollection(c)) {
        return QuorValueObject(
            static_cast<mapper::values::QuorCollection*>(collection.get())->getCount());
    }
    QuorReferentPtr ref = path_->evalRef(c);
    if (!ref) return QuorValueObject(int32_t(0));
    const QuorValueObject v = static_cast<QuorRef*>(ref.get())->getValue();
    // Counts UTF-16 code units, so a character outside the Basic Multilingual Plane counts as 2.
    // Binary values give their length, and other types give 0.
    if (v.getType() == QV_STRING) return QuorValueObject(int32_t(v.getString().size()));
    if (v.getType() == QV_BINARY) return QuorValueObject(v.getBinary().getLength());
    return QuorValueObject(int32_t(0));
}
bool QuorSizeofExpression::read(QuorInputFile& in) {
    return bool(path_ = ReadPath(in));
}
bool QuorSizeofExpression::write(QuorOutputFile& out) const {
    return WritePath(out, path_.get());
}
bool QuorSizeofExpression::writeTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QE_SIZEOF);
}
bool QuorSizeofExpression::link(QuorDeclarations& d) {
    return path_->link(d);
}
void QuorSizeofExpression::print(QuorPrinter& out) const {
    out.open("sizeof");
    path_->print(out);
    out.close();
}

QuorGetEncoded::~QuorGetEncoded() = default;
QuorValueObject QuorGetEncoded::evalValue(QuorContext* c) {
    DepthCharge level;
    // A missing path gives a default-constructed value in place of an error, and getEncodedValue
    // is not called.
    if (!path_->exists(c)) return QuorValueObject();
    return QuorValueObject(path_->getEncodedValue(c));
}
bool QuorGetEncoded::read(QuorInputFile& in) {
    return bool(path_ = ReadPath(in));
}
bool QuorGetEncoded::write(QuorOutputFile& out) const {
    return WritePath(out, path_.get());
}
bool QuorGetEncoded::writeTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QE_GET_ENCODED);
}
bool QuorGetEncoded::link(QuorDeclarations& d) {
    return path_->link(d);
}
void QuorGetEncoded::print(QuorPrinter& out) const {
    out.open("encoded");
    path_->print(out);
    out.close();
}

QuorAccumulateExpression::~QuorAccumulateExpression() = default;
// Folds a collection into one value. With initial value 0 and a step that adds the element to the
// accumulator, elements 2, 3 and 5 leave 2, 5 and 10 in the cell, and 10 is returned. An empty
// collection returns the initial value. The loop variable stays bound to the last element
// afterwards.
QuorValueObject QuorAccumulateExpression::evalValue(QuorContext* c) {
    DepthCharge level;
    // Evaluated before the accumulator's cell is overwritten, so this expression can still read
    // what that position held. It also runs before the context test, so its own exception comes
    // first when c is null.
    const QuorValueObject initial = initial_->evalValue(c);
    if (!c) ThrowNeedsContext("QuorAccumulateExpression");
    // accumulator must stay in scope while cell is used, because cell is a plain pointer into the
    // object it holds.
    QuorReferentPtr accumulator = c->getReferent(accumulator_);
    auto* cell = dynamic_cast<QuorRef*>(accumulator.get());
    if (!cell) throw QuorException(3999, u"Accumulator is not a value", ES_Error);
    cell->setValue(initial);
    std::unique_ptr<QuorEnumeration> elements = collection_->enumerate(c);
    while (elements->hasMoreElements()) {
        c->setReferent(loop_, elements->nextElement());
        // The step finishes before the cell is written, so it sees the accumulator as the previous
        // round left it, unless the binding above replaced it.
        const QuorValueObject next = step_->evalValue(c);
        // Binding the loop variable may have replaced the accumulator's cell
        // (a file that gives both the same position): look it up afresh.
        accumulator = c->getReferent(accumulator_);
        cell = dynamic_cast<QuorRef*>(accumulator.get());
        if (!cell) throw QuorException(3999, u"Accumulator is not a value", ES_Error);
        cell->setValue(next);
    }
    return cell->getValue();
}
bool QuorAccumulateExpression::read(QuorInputFile& in) {
    return loop_.read(in) && accumulator_.read(in) && (collection_ = ReadCollection(in)) &&
           (initial_ = ReadExpression(in)) && (step_ = ReadExpression(in));
}
bool QuorAccumulateExpression::write(QuorOutputFile& out) const {
    return loop_.write(out) && accumulator_.write(out) && WriteCollection(out, collection_.get()) &&
           WriteExpression(out, initial_.get()) && WriteExpression(out, step_.get());
}
bool QuorAccumulateExpression::writeTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QE_ACCUMULATE);
}
bool QuorAccumulateExpression::link(QuorDeclarations& d) {
    // loop_ and accumulator_ are looked up in the context during evaluation, so only the three
    // child nodes are linked.
    return collection_->link(d) && initial_->link(d) && step_->link(d);
}
void QuorAccumulateExpression::print(QuorPrinter& out) const {
    out.open("accumulate");
    out.moniker(loop_);
    out.moniker(accumulator_);
    collection_->print(out);
    initial_->print(out);
    step_->print(out);
    out.close();
}

} // namespace mapper::runtime
