// The situational rule of a message item: a condition held as an or-level
// list of and-level term lists of operands, as the definition file stores it.
// Lists run to the right and may be long; code that walks them iterates over
// `Next` rather than recursing along the list. Only operands nest (a
// parenthesised sub-condition), and their depth is bounded at load.
#pragma once

#include "msglib/text/CharString.h"

#include <cstdint>
#include <memory>
#include <string>

namespace msglib {

class InputStream;
class ConditionExpression;

// One side of a comparison, or the path of an IsEmpty/IsPresent test.
class ConditionValue {
public:
    bool IsPath() const { return isPath_; }
    // 1: the path starts at the enclosing message; otherwise at the element
    // being checked.
    int32_t PathMode() const { return pathMode_; }
    const CharString& Path() const { return path_; }
    const WCharString& Constant() const { return constant_; }

private:
    friend class ConditionOperand;
    bool isPath_ = false;
    int32_t pathMode_ = 0;
    CharString path_;
    WCharString constant_;
};

class ConditionOperand {
public:
    enum Kind : int32_t { kIsEmpty = 0, kIsPresent = 1, kNested = 2, kComparison = 3 };
    enum Comparison : int32_t { kEqual = 0, kNotEqual = 1 };

    ConditionOperand();
    ~ConditionOperand();
    ConditionOperand(const ConditionOperand&) = delete;
    ConditionOperand& operator=(const ConditionOperand&) = delete;

    // Reads one operand record.
    void Load(InputStream& in, int32_t version);

    bool Negated() const { return negated_; }
    int32_t GetKind() const { return kind_; }
    const ConditionValue& Left() const { return left_; }
    const ConditionValue& Right() const { return right_; }
    int32_t GetComparison() const { return comparison_; }
    // The sub-condition of a kNested operand, else null.
    const ConditionExpression* Nested() const { return nested_.get(); }

    // The operand as the item's definition view shows it: "!" when negated,
    // then "IsEmpty( p )", "IsPresent( p )", "( sub-condition )" or
    // "( left == right )" / "( left != right )". Paths are widened byte by
    // byte without their mode; constants appear without quotes.
    std::u16string ToText() const;

private:
    friend class ConditionTerm;
    void LoadAt(InputStream& in, int32_t version, int depth);
    void LoadValue(InputStream& in, ConditionValue& value);

    bool negated_ = false;
    int32_t kind_ = 0;
    ConditionValue left_;
    ConditionValue right_;
    int32_t comparison_ = 0;
    std::unique_ptr<ConditionExpression> nested_;
};

// One node of an and-level list.
class ConditionTerm {
public:
    enum Operator : int32_t { kEnd = 0, kAnd = 1, kNand = 4 };

    ConditionTerm();
    // Deletes the operand and, iteratively, the rest of the list.
    ~ConditionTerm();
    ConditionTerm(const ConditionTerm&) = delete;
    ConditionTerm& operator=(const ConditionTerm&) = delete;

    // Reads a term list into this (empty) node and the nodes it appends.
    void Load(InputStream& in, int32_t version);

    const ConditionOperand* Operand() const { return operand_.get(); }
    const ConditionTerm* Next() const { return next_.get(); }
    int32_t GetOperator() const { return operator_; }

    // The and-level list from this node: operands joined by " and " or
    // " nand " (nothing for another code).
    std::u16string ToText() const;

private:
    friend class ConditionExpression;
    void LoadAt(InputStream& in, int32_t version, int depth);

    std::unique_ptr<ConditionOperand> operand_;
    std::unique_ptr<ConditionTerm> next_;
    int32_t operator_ = kEnd;
};

// One node of the or-level list; the first node is the condition.
class ConditionExpression {
public:
    enum Operator : int32_t { kEnd = 0, kOr = 2, kNor = 3, kXor = 5, kNxor = 6 };

    ConditionExpression();
    // Deletes the term list and, iteratively, the rest of the list.
    ~ConditionExpression();
    ConditionExpression(const ConditionExpression&) = delete;
    ConditionExpression& operator=(const ConditionExpression&) = delete;

    // Reads one condition record into this node, allocated empty by the
    // caller. Reader failures propagate; a condition nested deeper than the
    // library allows is InvalidFile.
    void Load(InputStream& in, int32_t version);

    const ConditionTerm* Terms() const { return terms_.get(); }
    const ConditionExpression* Next() const { return next_.get(); }
    int32_t GetOperator() const { return operator_; }

    // The condition from this node: term lists joined by " or ", " nor ",
    // " xor " or " nxor " (nothing for another code).
    std::u16string ToText() const;

private:
    friend class ConditionOperand;
    void LoadAt(InputStream& in, int32_t version, int depth);

    std::unique_ptr<ConditionTerm> terms_;
    std::unique_ptr<ConditionExpression> next_;
    int32_t operator_ = kEnd;
};

} // namespace msglib
