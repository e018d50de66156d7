/*
 * Reads validation equations from a definition stream and writes them back as text. An expression
 * is a linked list joined by plus and minus; its nodes own term lists joined by times, divide and
 * remainder, and each term owns one operand, which may own a nested expression. LoadAt hands the
 * nesting depth down through these three classes, and the Append functions take the same route to
 * print. EquationTable files equations under the index of the field they target, so lookup is a
 * plain index.
 */
#include "msglib/defs/ValidationEquation.h"

#include "DefinitionFormat.h"
#include "msglib/defs/InputStream.h"
#include "msglib/text/Exceptions.h"

#include "platform/text/text.h"

namespace msglib {

namespace {

// The text form walks each list through `Next`; only a parenthesised
// sub-expression recurses, and the loader bounds how deep those nest.
void AppendExpression(std::u16string& out, const EquationExpression& first);

// A negated parenthesised operand holding fields A and B joined by plus gives "-( A + B )".
void AppendOperand(std::u16string& out, const EquationOperand& operand) {
    if (operand.Negated()) out += u"-";
    switch (operand.GetType()) {
    case EquationOperand::kParenthesised:
        out += u"( ";
        if (operand.Nested()) AppendExpression(out, *operand.Nested());
        out += u" )";
        break;
    case EquationOperand::kField:
        out += platform::text::Widen(operand.Path().View());
        break;
    case EquationOperand::kSum:
        out += u"SUM(";
        out += platform::text::Widen(operand.Path().View());
        out += u")";
        break;
    case EquationOperand::kNumber:
        out += operand.NumberText();
        break;
    default:
        break; // other types have no text
    }
}

void AppendTerms(std::u16string& out, const EquationTerm& first) {
    for (const EquationTerm* term = &first; term; term = term->Next()) {
        if (term->Operand()) AppendOperand(out, *term->Operand());
        // The operator stored in a node joins it to its successor, so the end marker of the last
        // node is not looked at. An operator the switch does not know puts nothing between its two
        // operands.
        if (!term->Next()) break;
        switch (term->GetOperator()) {
        case EquationTerm::kTimes:
            out += u" * ";
            break;
        case EquationTerm::kDivide:
            out += u" / ";
            break;
        case EquationTerm::kRemainder:
            out += u" % ";
            break;
        default:
            break;
        }
    }
}

void AppendExpression(std::u16string& out, const EquationExpression& first) {
    for (const EquationExpression* node = &first; node; node = node->Next()) {
        if (node->Terms()) AppendTerms(out, *node->Terms());
        if (!node->Next()) break;
        switch (node->GetOperator()) {
        case EquationExpression::kPlus:
            out += u" + ";
            break;
        case EquationExpression::kMinus:
            out += u" - ";
            break;
        default:
            break;
        }
    }
}

} // namespace

// ---- EquationOperand ------------------------------------------------------------

EquationOperand::EquationOperand() = default;
EquationOperand::~EquationOperand() = default;

void EquationOperand::Load(InputStream& in, int32_t version) {
    LoadAt(in, version, 0);
}

void EquationOperand::LoadAt(InputStream& in, int32_t version, int depth) {
    uint8_t head = in.ReadByte();
    // The top bit of the head is the sign, the low seven bits a short type. Head 0x81 is a negated
    // sum with no type byte; head 0x80 is also negated, but takes its type from the next byte.
    negated_ = (head & 0x80) ? 1 : 0;
    // A sum is common enough to have a one-byte form.
    type_ = (head & 0x7F) == 1 ? int32_t(kSum) : int32_t(in.ReadByte());
    switch (type_) {
    case kParenthesised:
        // The depth counts enclosing parentheses and starts at 0, so kMaxRecordNesting levels load
        // and one more throws. The check precedes the recursion because input alone decides how
        // deep it goes.
        if (depth + 1 > kMaxRecordNesting) throw InvalidFile(loadtext::kUnexpectedError);
        nested_ = std::make_unique<EquationExpression>();
        nested_->LoadAt(in, version, depth + 1);
        break;
    case kField:
    case kSum:
        in.ReadCharString(path_);
        break;
    case kNumber:
        in.ReadInt64(number_);
        break;
    default:
        break; // other types carry no data
    }
}

std::u16string EquationOperand::NumberText() const {
    // Fixed notation with six decimals and "." whatever the locale, as the
    // C library's "%f" prints in the C locale ("inf" and "nan" included).
    return platform::text::Widen(platform::text::FormatFixed(number_, 6));
}

std::u16string EquationOperand::ToText() const {
    std::u16string out;
    AppendOperand(out, *this);
    return out;
}

// ---- EquationTerm -------------------------------------------------------------------

EquationTerm::EquationTerm() = default;

EquationTerm::~EquationTerm() {
    // Unlinks the rest of the list one node at a time so that a long list
    // cannot exhaust the stack through nested destructor calls.
    std::unique_ptr<EquationTerm> node = std::move(next_);
    // The move assignment empties next_ before it deletes the old node, so each destructor run
    // from here finds no successor and returns without going deeper.
    while (node)
        node = std::move(node->next_);
}

void EquationTerm::Load(InputStream& in, int32_t version) {
    LoadAt(in, version, 0);
}

void EquationTerm::LoadAt(InputStream& in, int32_t version, int depth) {
    EquationTerm* node = this;
    for (;;) {
        // Covers two allocations, the term and its operand, hence twice the overhead. Charging
        // inside the loop is needed because the list length is not stored ahead of the nodes.
        in.Charge(1, sizeof(EquationTerm) + sizeof(EquationOperand) + 2 * kAllocationOverhead);
        node->operand_ = std::make_unique<EquationOperand>();
        node->operand_->LoadAt(in, version, depth);
        node->operator_ = in.ReadByte();
        if (node->operator_ == kEnd) break;
        node->next_ = std::make_unique<EquationTerm>();
        node = node->next_.get();
    }
}

std::u16string EquationTerm::ToText() const {
    std::u16string out;
    AppendTerms(out, *this);
    return out;
}

// ---- EquationExpression -------------------------------------------------------------

EquationExpression::EquationExpression() = default;

// Unlinks as EquationTerm does. Parenthesised sub-expressions are still destroyed recursively,
// within the depth the loader allowed.
EquationExpression::~EquationExpression() {
    std::unique_ptr<EquationExpression> node = std::move(next_);
    while (node)
        node = std::move(node->next_);
}

void EquationExpression::Load(InputStream& in, int32_t version) {
    LoadAt(in, version, 0);
}

void EquationExpression::LoadAt(InputStream& in, int32_t version, int depth) {
    EquationExpression* node = this;
    for (;;) {
        in.Charge(1, sizeof(EquationExpression) + kAllocationOverhead);
        node->terms_ = std::make_unique<EquationTerm>();
        node->terms_->LoadAt(in, version, depth);
        // Follows the term list's own end byte, so an expression of one term ends with two end
        // bytes, the inner list's first.
        node->operator_ = in.ReadByte();
        if (node->operator_ == kEnd) break;
        node->next_ = std::make_unique<EquationExpression>();
        node = node->next_.get();
    }
}

std::u16string EquationExpression::ToText() const {
    std::u16string out;
    AppendExpression(out, *this);
    return out;
}

// ---- ValidationEquation ---------------------------------------------------------------

ValidationEquation::ValidationEquation() = default;
ValidationEquation::~ValidationEquation() = default;

void ValidationEquation::Load(InputStream& in, int32_t version) {
    // Stored unchecked, since the field count is known only to EquationTable::Load, which tests
    // the range afterwards.
    target_ = in.ReadInt32Value();
    expression_ = std::make_unique<EquationExpression>();
    expression_->LoadAt(in, version, 0);
}

std::u16string ValidationEquation::ToText(std::u16string_view targetName) const {
    std::u16string out(targetName);
    out += u" = ";
    if (expression_) AppendExpression(out, *expression_);
    return out;
}

// ---- EquationTable ----------------------------------------------------------------------

void EquationTable::Load(InputStream& in, int32_t version, int32_t fieldCount) {
    uint32_t count;
    in.ReadCount(count);
    // An equation is at least a target, an operand head and its type, and an
    // end byte.
    in.RequireItems(count, 7);
    slots_.clear();
    // Leaves no slots, so At answers null for any index. Returning before the field count test
    // lets a level without fields load an empty table.
    if (count == 0) return;
    if (fieldCount <= 0) throw InvalidFile(loadtext::kUnexpectedError);
    // One slot per field of the level, for however few equations.
    in.Charge(uint64_t(fieldCount), sizeof(std::unique_ptr<ValidationEquation>));
    in.Charge(count, sizeof(ValidationEquation) + kAllocationOverhead);
    slots_.resize(size_t(fieldCount));
    for (uint32_t i = 0; i < count; ++i) {
        auto equation = std::make_unique<ValidationEquation>();
        equation->Load(in, version);
        int32_t target = equation->Target();
        if (target < 0 || target >= fieldCount) throw InvalidFile(loadtext::kUnexpectedError);
        // Slots without an equation stay null: with three fields and one equation for target 2,
        // slots 0 and 1 are null. If two equations name the same target, the later one replaces
        // and frees the earlier.
        slots_[size_t(target)] = std::move(equation);
    }
}

// Null means either an index out of range or a field without an equation. The table keeps
// ownership, and the next Load invalidates the pointer.
const ValidationEquation* EquationTable::At(int32_t fieldIndex) const {
    if (fieldIndex < 0 || size_t(fieldIndex) >= slots_.size()) return nullptr;
    return slots_[size_t(fieldIndex)].get();
}

} // namespace msglib
