// The expressions of a mapping program: the base QuorExpression with its typed
// evaluations, the literal, the operators, the conditional and the other
// nodes that are not paths, and the factories that read them from a mapping
// file by their tag and operator bytes.
#pragma once

#include "mapper/runtime/quor_tree.h"
#include "mapper/values/quor_binary.h"
#include "mapper/values/quor_referent.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace mapper::runtime {

using mapper::values::QuorBinary;
using mapper::values::QuorContext;
using mapper::values::QuorReferentPtr;

class QuorDeclarations;
class QuorPathExpression;
class QuorCollectionExpression;

// Integer division or remainder by zero, or INT_MIN divided by -1: a failure
// of the running statement that is not a QuorException (the statement list
// reports it as an unexpected error), never a signal.
class QuorArithmeticError : public std::runtime_error {
public:
    explicit QuorArithmeticError(const char* what) : std::runtime_error(what) {}
};

// Expression tags in the mapping file.
enum QuorExpressionTag : int8_t {
    QE_ACCUMULATE = 1,
    QE_BINOP = 2,
    QE_CONDITIONAL = 3,
    QE_FIELD_EXISTS = 4,
    QE_LITERAL = 5,
    QE_PATH = 6,
    QE_UNOP = 7,
    QE_SIZEOF = 8,
    QE_GET_ENCODED = 9,
};

class QuorExpression : public QuorTree {
public:
    ~QuorExpression() override;
    // Typed evaluations of evalValue: null and empty give the type's zero;
    // another type throws 2012 to 2015 or 2039 (int converts to double).
    // A null context is what a global's initialiser runs with.
    virtual bool evalBool(QuorContext* context);
    virtual int32_t evalInt(QuorContext* context);
    virtual double evalDouble(QuorContext* context);
    virtual std::u16string evalString(QuorContext* context);
    virtual QuorBinary evalBinary(QuorContext* context);
    // The value in a new owned QuorRefValue.
    virtual QuorReferentPtr evalReferent(QuorContext* context);
    virtual QuorValueObject evalValue(QuorContext* context) = 0;
    // The body in file order; the tag bytes are read by the factory.
    virtual bool read(QuorInputFile& in) = 0;
    virtual bool write(QuorOutputFile& out) const = 0;
    // The expression tag (and the operator or path kind byte).
    virtual bool writeTypeTag(QuorOutputFile& out) const = 0;
    // Resolves the names below this node in the declaration table.
    virtual bool link(QuorDeclarations& declarations);
};

// What every expression class overrides: its value, its file form and its
// link.
#define QUOR_EXPRESSION_MEMBERS                                                                    \
    QuorValueObject evalValue(QuorContext* context) override;                                      \
    QUOR_FILE_FORM_MEMBERS;                                                                        \
    bool link(QuorDeclarations& declarations) override

using QuorExpressionPtr = std::unique_ptr<QuorExpression>;

// The empty node of an expression tag; null for an unknown tag. For the
// operator tags and the path tag this reads the second byte too (null for an
// unknown operator byte; a bad path kind throws 2020).
QuorExpressionPtr CreateExpression(int8_t tag, QuorInputFile& in);
// Tag and body; null when either cannot be read or nesting goes too deep.
QuorExpressionPtr ReadExpression(QuorInputFile& in);
// Tag and body of a node that may be absent in memory (writes fail for none).
bool WriteExpression(QuorOutputFile& out, const QuorExpression* expression);
bool ReadExpressionList(QuorInputFile& in, std::vector<QuorExpressionPtr>& out);
bool WriteExpressionList(QuorOutputFile& out, const std::vector<QuorExpressionPtr>& list);
bool LinkExpressionList(QuorDeclarations& declarations, std::vector<QuorExpressionPtr>& list);
void PrintExpressionList(QuorPrinter& out, const std::vector<QuorExpressionPtr>& list);

class QuorLiteral : public QuorExpression {
public:
    QuorLiteral() = default;
    explicit QuorLiteral(QuorValueObject value) : value_(std::move(value)) {}
    QuorValueObject evalValue(QuorContext* context) override;
    QUOR_FILE_FORM_MEMBERS;

private:
    QuorValueObject value_;
};

class QuorConditionalExpression : public QuorExpression {
public:
    QUOR_EXPRESSION_MEMBERS;

private:
    QuorExpressionPtr condition_, whenTrue_, whenFalse_;
};

// A binary operator: operator byte, left and right operand, and the result
// holder, which each evaluation overwrites before handing out a copy.
class QuorBinOp : public QuorExpression {
public:
    virtual int8_t getOperatorCode() const = 0;
    QUOR_FILE_FORM_MEMBERS;
    bool link(QuorDeclarations& declarations) override;

protected:
    QuorExpressionPtr left_, right_;
    QuorValueObject result_;
};

// The operator byte and its name in the assembler's text form; "" for an
// unknown byte.
const char* BinaryOperatorName(int8_t code);
const char* UnaryOperatorName(int8_t code);
std::unique_ptr<QuorBinOp> CreateBinOp(int8_t code);

#define QUOR_BINOP(Name, Code)                                                                     \
    class Name : public QuorBinOp {                                                                \
    public:                                                                                        \
        int8_t getOperatorCode() const override { return Code; }                                   \
        QuorValueObject evalValue(QuorContext* context) override;                                  \
    };
QUOR_BINOP(QuorAnd, 1)
QUOR_BINOP(QuorOr, 2)
QUOR_BINOP(QuorEquals, 3)
QUOR_BINOP(QuorLessThanInt, 4)
QUOR_BINOP(QuorLessThanEqualsInt, 5)
QUOR_BINOP(QuorGreaterThanInt, 6)
QUOR_BINOP(QuorGreaterThanEqualsInt, 7)
QUOR_BINOP(QuorPlusInt, 8)
QUOR_BINOP(QuorMinusInt, 9)
QUOR_BINOP(QuorMultiplyInt, 10)
QUOR_BINOP(QuorDivideInt, 11)
QUOR_BINOP(QuorModuloInt, 12)
QUOR_BINOP(QuorLessThanDbl, 13)
QUOR_BINOP(QuorLessThanEqualsDbl, 14)
QUOR_BINOP(QuorGreaterThanDbl, 15)
QUOR_BINOP(QuorGreaterThanEqualsDbl, 16)
QUOR_BINOP(QuorPlusDbl, 17)
QUOR_BINOP(QuorMinusDbl, 18)
QUOR_BINOP(QuorMultiplyDbl, 19)
QUOR_BINOP(QuorDivideDbl, 20)
QUOR_BINOP(QuorPlusStr, 21)
QUOR_BINOP(QuorNotEquals, 22)
QUOR_BINOP(QuorPlusBin, 23)
#undef QUOR_BINOP

// A unary operator: operator byte, operand, result holder.
class QuorUnOp : public QuorExpression {
public:
    virtual int8_t getOperatorCode() const = 0;
    QUOR_FILE_FORM_MEMBERS;
    bool link(QuorDeclarations& declarations) override;

protected:
    QuorExpressionPtr operand_;
    QuorValueObject result_;
};

std::unique_ptr<QuorUnOp> CreateUnOp(int8_t code);

#define QUOR_UNOP(Name, Code)                                                                      \
    class Name : public QuorUnOp {                                                                 \
    public:                                                                                        \
        int8_t getOperatorCode() const override { return Code; }                                   \
        QuorValueObject evalValue(QuorContext* context) override;                                  \
    };
QUOR_UNOP(QuorNot, 1)
QUOR_UNOP(QuorNegateInt, 2)
QUOR_UNOP(QuorIsEmpty, 3)
QUOR_UNOP(QuorIsNull, 4)
QUOR_UNOP(QuorNegateDbl, 5)
#undef QUOR_UNOP

// Whether the child named by the moniker exists below the context the path
// denotes; path, moniker, result holder.
class QuorFieldExists : public QuorExpression {
public:
    ~QuorFieldExists() override;
    QUOR_EXPRESSION_MEMBERS;

private:
    std::unique_ptr<QuorPathExpression> path_;
    QuorMoniker child_;
    QuorValueObject result_;
};

// The count of a collection, or the length of a string or binary value.
class QuorSizeofExpression : public QuorExpression {
public:
    ~QuorSizeofExpression() override;
    QUOR_EXPRESSION_MEMBERS;

private:
    std::unique_ptr<QuorPathExpression> path_;
};

// The text of what a path denotes.
class QuorGetEncoded : public QuorExpression {
public:
    ~QuorGetEncoded() override;
    QUOR_EXPRESSION_MEMBERS;

private:
    std::unique_ptr<QuorPathExpression> path_;
};

// Folds a step expression over the elements of a collection.
class QuorAccumulateExpression : public QuorExpression {
public:
    ~QuorAccumulateExpression() override;
    QUOR_EXPRESSION_MEMBERS;

private:
    QuorMoniker loop_;
    std::unique_ptr<QuorCollectionExpression> collection_;
    QuorMoniker accumulator_;
    QuorExpressionPtr initial_, step_;
};

// What the nodes that need a running program throw when they are evaluated
// without one (a global's initialiser has no context): 3999, severity 1.
[[noreturn]] void ThrowNeedsContext(const char* node);

} // namespace mapper::runtime
