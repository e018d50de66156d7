#include "msglib/instances/EquationEvaluation.h"

#include "msglib/defs/ValidationEquation.h"
#include "msglib/format/NumberText.h"
#include "msglib/instances/InternalElement.h"
#include "msglib/text/Exceptions.h"

#include "platform/text/text.h"

#include <cmath>
#include <limits>
#include <vector>

namespace msglib {

namespace {

const char* PathText(const EquationOperand& operand) {
    const char* path = operand.Path().Text();
    return path ? path : "";
}

// The element an operand's path names from the base; BadParameter when the
// path names nothing (or there is no base to start from).
MessageElement* Resolve(const EquationOperand& operand, MessageElement* base) {
    if (!base) throw BadParameter();
    MessageElement* found = base->GetElementByPath(PathText(operand));
    if (!found) throw BadParameter();
    return found;
}

ElementCollection Select(const EquationOperand& operand, MessageElement* base) {
    if (!base) throw BadParameter();
    return base->GetElementCollection(PathText(operand));
}

// A field's value as a number: its text narrowed to single bytes, then its
// leading decimal number ("12.5abc" is 12.5, "abc" is 0).
double ValueNumber(MessageElement& element) {
    const std::string narrow = platform::text::Narrow(element.GetValue());
    std::u16string bytes;
    bytes.reserve(narrow.size());
    for (char c : narrow)
        bytes.push_back(char16_t(static_cast<unsigned char>(c)));
    double value = 0;
    ReadCDouble(bytes, value);
    return value;
}

// True when `truncated` is the 32-bit truncation of `value`, not the
// indefinite value TruncateToInt32 gives for a value outside the range.
bool Fits(double value, int32_t truncated) {
    return truncated != std::numeric_limits<int32_t>::min() || std::trunc(value) == -2147483648.0;
}

// The remainder of the 32-bit truncations, with the sign of the dividend. A
// zero divisor, INT_MIN % -1 and a value that has no 32-bit truncation fail
// the evaluation instead of trapping or being undefined.
double Remainder(double v, double r) {
    const int32_t a = TruncateToInt32(v);
    const int32_t b = TruncateToInt32(r);
    int32_t result = 0;
    if (!Fits(v, a) || !Fits(r, b) || !CheckedRemainder(a, b, result)) throw IllegalOperation();
    return double(result);
}

// The segment's parent, or the repeat's parent when the segment is an
// occurrence of a repeat: where the equation's paths start.
MessageElement* BaseOf(InternalElement& segment) {
    MessageElement* parent = segment.GetParent();
    if (parent && parent->GetNodeType() == v3Repeating) parent = parent->GetParent();
    return parent;
}

} // namespace

double EvaluateNumber(const EquationOperand& operand, MessageElement* base) {
    switch (operand.GetType()) {
    case EquationOperand::kParenthesised:
        // The negation flag leaves sub-expressions and constants unsigned
        // (the text form still shows its "-"): the definitions in use rely
        // on this reading.
        return operand.Nested() ? EvaluateNumber(*operand.Nested(), base) : 0.0;
    case EquationOperand::kField: {
        double value = 0;
        try {
            value = ValueNumber(*Resolve(operand, base));
        } catch (const BadParameter&) {
            value = 0;
        }
        return operand.Negated() ? -value : value;
    }
    case EquationOperand::kSum: {
        double sum = 0;
        try {
            const ElementCollection selected = Select(operand, base);
            for (int32_t i = 0; i < selected.GetElementCount(); ++i)
                sum += ValueNumber(*selected.GetElementAt(i));
        } catch (const BadParameter&) {
            sum = 0;
        }
        return operand.Negated() ? -sum : sum;
    }
    case EquationOperand::kNumber:
        return operand.Number();
    default:
        return 0.0;
    }
}

// Lists may hold hundreds of thousands of nodes: their operands are evaluated
// left to right into a vector, then folded from the end, which gives the
// right association (a - b - c is a - (b - c)) without recursing along the
// list.
double EvaluateNumber(const EquationTerm& terms, MessageElement* base) {
    std::vector<const EquationTerm*> nodes;
    std::vector<double> values;
    for (const EquationTerm* node = &terms; node; node = node->Next()) {
        nodes.push_back(node);
        values.push_back(node->Operand() ? EvaluateNumber(*node->Operand(), base) : 0.0);
    }
    double rest = 0;
    for (size_t i = nodes.size(); i-- > 0;) {
        const double v = values[i];
        switch (nodes[i]->GetOperator()) {
        case EquationTerm::kEnd:
            rest = v;
            break;
        case EquationTerm::kTimes:
            rest = v * rest;
            break;
        case EquationTerm::kDivide:
            rest = v / rest; // a zero divisor gives an infinity or not-a-number
            break;
        case EquationTerm::kRemainder:
            rest = Remainder(v, rest);
            break;
        default:
            rest = 0;
            break;
        }
    }
    return rest;
}

double EvaluateNumber(const EquationExpression& expression, MessageElement* base) {
    std::vector<const EquationExpression*> nodes;
    std::vector<double> values;
    for (const EquationExpression* node = &expression; node; node = node->Next()) {
        nodes.push_back(node);
        values.push_back(node->Terms() ? EvaluateNumber(*node->Terms(), base) : 0.0);
    }
    double rest = 0;
    for (size_t i = nodes.size(); i-- > 0;) {
        const double v = values[i];
        switch (nodes[i]->GetOperator()) {
        case EquationExpression::kEnd:
            rest = v;
            break;
        case EquationExpression::kPlus:
            rest = v + rest;
            break;
        case EquationExpression::kMinus:
            rest = v - rest;
            break;
        default:
            rest = 0;
            break;
        }
    }
    return rest;
}

std::u16string EvaluateText(const EquationOperand& operand, MessageElement* base) {
    try {
        switch (operand.GetType()) {
        case EquationOperand::kParenthesised:
            return operand.Nested() ? EvaluateText(*operand.Nested(), base) : std::u16string();
        case EquationOperand::kField:
            return Resolve(operand, base)->GetValue();
        case EquationOperand::kSum: {
            const ElementCollection selected = Select(operand, base);
            if (selected.GetElementCount() == 0) return std::u16string();
            return selected.GetElementAt(0)->GetValue();
        }
        case EquationOperand::kNumber:
            return operand.NumberText();
        default:
            return std::u16string();
        }
    } catch (const BadParameter&) {
        return std::u16string();
    }
}

std::u16string EvaluateText(const EquationTerm& terms, MessageElement* base) {
    return terms.Operand() ? EvaluateText(*terms.Operand(), base) : std::u16string();
}

std::u16string EvaluateText(const EquationExpression& expression, MessageElement* base) {
    return expression.Terms() ? EvaluateText(*expression.Terms(), base) : std::u16string();
}

double EvaluateNumber(const ValidationEquation& equation, const FieldDefn*, int32_t,
                      InternalElement& segment, InternalElement* const*, int32_t) {
    if (equation.IsBusy()) return 0.0;
    ValidationEquation::BusyScope busy(equation);
    try {
        return equation.Expression() ? EvaluateNumber(*equation.Expression(), BaseOf(segment))
                                     : 0.0;
    } catch (...) {
        return 0.0;
    }
}

std::u16string EvaluateText(const ValidationEquation& equation, const FieldDefn*, int32_t,
                            InternalElement& segment, InternalElement* const*, int32_t) {
    if (equation.IsBusy()) return std::u16string();
    ValidationEquation::BusyScope busy(equation);
    try {
        return equation.Expression() ? EvaluateText(*equation.Expression(), BaseOf(segment))
                                     : std::u16string();
    } catch (...) {
        return std::u16string();
    }
}

} // namespace msglib
