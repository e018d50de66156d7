// The validation equation of a field: an additive list of multiplicative term
// lists of operands, as the definition file stores it, and the per-field table
// that segments, composites and segment items keep their equations in. Lists
// run to the right and may be long; walk them through `Next`. Only
// parenthesised sub-expressions nest, and their depth is bounded at load.
#pragma once

#include "msglib/text/CharString.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace msglib {

class InputStream;
class EquationExpression;

class EquationOperand {
public:
    enum Type : int32_t { kParenthesised = 0, kField = 1, kSum = 2, kNumber = 3 };

    EquationOperand();
    ~EquationOperand();
    EquationOperand(const EquationOperand&) = delete;
    EquationOperand& operator=(const EquationOperand&) = delete;

    void Load(InputStream& in, int32_t version);

    int32_t Negated() const { return negated_; }
    int32_t GetType() const { return type_; }
    const CharString& Path() const { return path_; }
    double Number() const { return number_; }
    const EquationExpression* Nested() const { return nested_.get(); }

    // The constant in fixed notation with six decimals ("2.000000"), the
    // form both the equation text and a text field's result show.
    std::u16string NumberText() const;
    // "-" when negated, then "( sub-expression )", the path widened byte by
    // byte, "SUM(path)" or the constant.
    std::u16string ToText() const;

private:
    friend class EquationTerm;
    void LoadAt(InputStream& in, int32_t version, int depth);

    int32_t negated_ = 0;
    int32_t type_ = 0;
    CharString path_;
    double number_ = 0;
    std::unique_ptr<EquationExpression> nested_;
};

// One node of a multiplicative list.
class EquationTerm {
public:
    enum Operator : int32_t { kEnd = 0, kTimes = 3, kDivide = 4, kRemainder = 5 };

    EquationTerm();
    ~EquationTerm();
    EquationTerm(const EquationTerm&) = delete;
    EquationTerm& operator=(const EquationTerm&) = delete;

    void Load(InputStream& in, int32_t version);

    const EquationOperand* Operand() const { return operand_.get(); }
    const EquationTerm* Next() const { return next_.get(); }
    int32_t GetOperator() const { return operator_; }

    // The multiplicative list from this node: operands joined by " * ",
    // " / " or " % " (nothing for another code).
    std::u16string ToText() const;

private:
    friend class EquationExpression;
    void LoadAt(InputStream& in, int32_t version, int depth);

    std::unique_ptr<EquationOperand> operand_;
    std::unique_ptr<EquationTerm> next_;
    int32_t operator_ = kEnd;
};

// One node of an additive list.
class EquationExpression {
public:
    enum Operator : int32_t { kEnd = 0, kPlus = 1, kMinus = 2 };

    EquationExpression();
    ~EquationExpression();
    EquationExpression(const EquationExpression&) = delete;
    EquationExpression& operator=(const EquationExpression&) = delete;

    void Load(InputStream& in, int32_t version);

    const EquationTerm* Terms() const { return terms_.get(); }
    const EquationExpression* Next() const { return next_.get(); }
    int32_t GetOperator() const { return operator_; }

    // The additive list from this node: term lists joined by " + " or
    // " - " (nothing for another code).
    std::u16string ToText() const;

private:
    friend class EquationOperand;
    friend class ValidationEquation;
    void LoadAt(InputStream& in, int32_t version, int depth);

    std::unique_ptr<EquationTerm> terms_;
    std::unique_ptr<EquationExpression> next_;
    int32_t operator_ = kEnd;
};

class ValidationEquation {
public:
    ValidationEquation();
    ~ValidationEquation();
    ValidationEquation(const ValidationEquation&) = delete;
    ValidationEquation& operator=(const ValidationEquation&) = delete;

    // Reads one equation record: the target field index, then the expression.
    void Load(InputStream& in, int32_t version);

    // The index of the field whose value the equation gives; -1 until loaded.
    int32_t Target() const { return target_; }
    const EquationExpression* Expression() const { return expression_.get(); }
    // Set only while an evaluation of this equation runs.
    bool IsBusy() const { return busy_; }

    // "target = expression", as the definition views show the equation.
    std::u16string ToText(std::u16string_view targetName) const;

    // Marks the equation busy for the scope's lifetime, however the scope is
    // left. An evaluation that reaches the same equation again through its
    // own operands (a field whose value is the equation's result) sees it
    // busy and answers 0 instead of recursing without end. The guard lives on
    // the loaded definition, which the library's callers use from one thread
    // at a time.
    class BusyScope {
    public:
        explicit BusyScope(const ValidationEquation& equation) : equation_(equation) {
            equation_.busy_ = true;
        }
        ~BusyScope() { equation_.busy_ = false; }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        const ValidationEquation& equation_;
    };

private:
    int32_t target_ = -1;
    std::unique_ptr<EquationExpression> expression_;
    mutable bool busy_ = false; // re-entry guard while the equation is evaluated
};

// The equations of one segment, composite or segment item: one slot per
// field, null where a field has none.
class EquationTable {
public:
    EquationTable() = default;

    // Reads a compact count and that many equations, each filed at its target
    // index. A target outside 0..fieldCount-1 is InvalidFile; a later
    // equation for the same field replaces an earlier one. The table keeps
    // no slots when the count is 0.
    void Load(InputStream& in, int32_t version, int32_t fieldCount);

    bool Empty() const { return slots_.empty(); }
    int32_t Size() const { return int32_t(slots_.size()); }
    // The equation of a field, or null (also for an index outside the table).
    const ValidationEquation* At(int32_t fieldIndex) const;

private:
    std::vector<std::unique_ptr<ValidationEquation>> slots_;
};

} // namespace msglib
