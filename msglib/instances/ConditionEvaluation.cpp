#include "msglib/instances/ConditionEvaluation.h"

#include "msglib/defs/ConditionExpression.h"
#include "msglib/instances/InternalElement.h"
#include "msglib/text/Exceptions.h"

#include <vector>

namespace msglib {

namespace {

// The element a path of the rule names. A mode-1 path starts at the enclosing
// message; an element outside any message has none, and its path resolves to
// nothing rather than being looked up from nowhere.
MessageElement* Resolve(const ConditionValue& value, InternalElement& element) {
    InternalElement* start = value.PathMode() == 1 ? element.GetEnclosingMessage() : &element;
    if (!start) throw BadParameter();
    const char* path = value.Path().Text();
    MessageElement* found = start->GetElementByPath(path ? path : "");
    if (!found) throw BadParameter();
    return found;
}

std::u16string SideText(const ConditionValue& value, InternalElement& element) {
    if (value.IsPath()) return Resolve(value, element)->GetValue();
    return std::u16string(value.Constant().View());
}

} // namespace

bool EvaluateCondition(const ConditionOperand& operand, InternalElement& element) {
    bool value = false;
    switch (operand.GetKind()) {
    case ConditionOperand::kIsEmpty:
        value = Resolve(operand.Left(), element)->IsEmpty();
        break;
    case ConditionOperand::kIsPresent:
        value = Resolve(operand.Left(), element)->IsPresent();
        break;
    case ConditionOperand::kNested:
        value = operand.Nested() && EvaluateCondition(*operand.Nested(), element);
        break;
    case ConditionOperand::kComparison: {
        // Both sides are looked up before they are compared, left first.
        std::u16string left = SideText(operand.Left(), element);
        std::u16string right = SideText(operand.Right(), element);
        if (operand.GetComparison() == ConditionOperand::kEqual)
            value = left == right;
        else if (operand.GetComparison() == ConditionOperand::kNotEqual)
            value = left != right;
        break;
    }
    default:
        break; // an operand of another kind is false
    }
    return operand.Negated() ? !value : value;
}

// Lists may hold hundreds of thousands of nodes: their operands are evaluated
// left to right into a vector, then folded from the end, which gives the
// right association without recursing along the list.
bool EvaluateCondition(const ConditionTerm& terms, InternalElement& element) {
    std::vector<const ConditionTerm*> nodes;
    std::vector<char> values;
    for (const ConditionTerm* node = &terms; node; node = node->Next()) {
        nodes.push_back(node);
        values.push_back(node->Operand() && EvaluateCondition(*node->Operand(), element));
    }
    bool rest = false;
    for (size_t i = nodes.size(); i-- > 0;) {
        const bool v = values[i] != 0;
        switch (nodes[i]->GetOperator()) {
        case ConditionTerm::kAnd:
            rest = v && rest;
            break;
        case ConditionTerm::kNand:
            rest = !(v && rest);
            break;
        default:
            rest = v;
            break;
        }
    }
    return rest;
}

bool EvaluateCondition(const ConditionExpression& condition, InternalElement& element) {
    std::vector<const ConditionExpression*> nodes;
    std::vector<char> values;
    for (const ConditionExpression* node = &condition; node; node = node->Next()) {
        nodes.push_back(node);
        values.push_back(node->Terms() && EvaluateCondition(*node->Terms(), element));
    }
    bool rest = false;
    for (size_t i = nodes.size(); i-- > 0;) {
        const bool v = values[i] != 0;
        switch (nodes[i]->GetOperator()) {
        case ConditionExpression::kOr:
            rest = v || rest;
            break;
        case ConditionExpression::kNor:
            rest = !(v || rest);
            break;
        // Codes 5 and 6 print as " xor " and " nxor ", but the definitions
        // in use rely on this reading: 5 holds when both sides agree, 6
        // when they differ.
        case ConditionExpression::kXor:
            rest = v == rest;
            break;
        case ConditionExpression::kNxor:
            rest = v != rest;
            break;
        default:
            rest = v;
            break;
        }
    }
    return rest;
}

} // namespace msglib
