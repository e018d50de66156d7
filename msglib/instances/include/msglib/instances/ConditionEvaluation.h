// Evaluation of situational rules over a message tree. Message, message-set,
// segment and group validators ask an item's rule whether the item must be
// there (1036) or may be there (1035).
#pragma once

namespace msglib {

class ConditionExpression;
class ConditionOperand;
class ConditionTerm;
class InternalElement;

// The value of the condition for `element` (the element whose item carries
// the rule). Every operand of every list is evaluated, left to right; the
// lists associate to the right. Paths of mode 1 start at the enclosing
// message, others at `element`; looking them up may create absent elements
// on the way. A path that names no element throws BadParameter (so does a
// mode-1 path of an element outside any message).
bool EvaluateCondition(const ConditionExpression& condition, InternalElement& element);
// The and-level list from `terms`.
bool EvaluateCondition(const ConditionTerm& terms, InternalElement& element);
// One operand, its negation applied.
bool EvaluateCondition(const ConditionOperand& operand, InternalElement& element);

} // namespace msglib
