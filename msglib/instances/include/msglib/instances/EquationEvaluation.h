// Evaluation of the validation equations of segment items. A segment answers
// its fields' equations through these; the field validator compares a
// field's value with the result and the field writer may write the result.
#pragma once

#include <cstdint>
#include <string>

namespace msglib {

class EquationExpression;
class EquationOperand;
class EquationTerm;
class FieldDefn;
class InternalElement;
class MessageElement;
class ValidationEquation;

// The numeric result of the equation for a field of `segment`. Paths start at
// the segment's parent, or at the repeat's parent when that parent is a
// repeat. Field values are read as the leading decimal number of their
// narrowed text (0 when none); a sum adds the values of every element the
// path selects. A path that names nothing counts as 0. Lists associate to the
// right (10 - 4 - 3 is 9). Any other failure, such as a remainder by zero or
// of a value outside the 32-bit range, makes the whole result 0; so does an
// evaluation reached again while the same equation is being evaluated. Never
// throws. Only `segment` is used; the other arguments are the caller's field
// arrays.
double EvaluateNumber(const ValidationEquation& equation, const FieldDefn* fieldDefns,
                      int32_t fieldDefnCount, InternalElement& segment,
                      InternalElement* const* fields, int32_t fieldCount);

// The text result, for text fields: the text of the first operand of the
// first term alone (a field's value, the first value a sum selects, a
// constant in six-decimal fixed notation, or a parenthesised
// sub-expression's text by the same rule). Empty on re-entry, for a path that
// names nothing and on any failure. Never throws.
std::u16string EvaluateText(const ValidationEquation& equation, const FieldDefn* fieldDefns,
                            int32_t fieldDefnCount, InternalElement& segment,
                            InternalElement* const* fields, int32_t fieldCount);

// The lower levels, over the element that paths start from (null: no path
// resolves). The numeric forms throw IllegalOperation for a failed remainder
// and pass on lookup failures other than BadParameter; the equation-level
// forms turn those into their failure result.
double EvaluateNumber(const EquationExpression& expression, MessageElement* base);
double EvaluateNumber(const EquationTerm& terms, MessageElement* base);
double EvaluateNumber(const EquationOperand& operand, MessageElement* base);
std::u16string EvaluateText(const EquationExpression& expression, MessageElement* base);
std::u16string EvaluateText(const EquationTerm& terms, MessageElement* base);
std::u16string EvaluateText(const EquationOperand& operand, MessageElement* base);

} // namespace msglib
