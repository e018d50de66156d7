/*
 * Loads conditions from a definition file and writes them out as text. An expression is a linked
 * list of nodes, each with a linked list of terms; each term holds one operand, and an operand may
 * own a whole nested expression. Load enters LoadAt at depth 0, and the depth rises only where an
 * operand opens a nested expression. ToText runs the Append functions over the same structure, so
 * the text keeps the file's order. Lists are built and unlinked in loops, so their length costs no
 * stack.
 */
#include "msglib/defs/ConditionExpression.h"

#include "DefinitionFormat.h"
#include "msglib/defs/InputStream.h"
#include "msglib/text/Exceptions.h"

#include "platform/text/text.h"

namespace msglib {

namespace {

// The text form walks each list through `Next`; only a parenthesised
// sub-condition recurses, and the loader bounds how deep those nest.
void AppendExpression(std::u16string& out, const ConditionExpression& first);

void AppendPath(std::u16string& out, const ConditionValue& value) {
    out += platform::text::Widen(value.Path().View());
}

// A constant goes out as stored, without quotes or escapes.
void AppendValue(std::u16string& out, const ConditionValue& value) {
    if (value.IsPath())
        AppendPath(out, value);
    else
        out += value.Constant().View();
}

// The negation stands before the whole operand, so a negated comparison of path A with constant 5
// reads !( A == 5 ).
void AppendOperand(std::u16string& out, const ConditionOperand& operand) {
    if (operand.Negated()) out += u"!";
    switch (operand.GetKind()) {
    case ConditionOperand::kIsEmpty:
        out += u"IsEmpty( ";
        AppendPath(out, operand.Left());
        out += u" )";
        break;
    case ConditionOperand::kIsPresent:
        out += u"IsPresent( ";
        AppendPath(out, operand.Left());
        out += u" )";
        break;
    case ConditionOperand::kNested:
        out += u"( ";
        if (operand.Nested()) AppendExpression(out, *operand.Nested());
        out += u" )";
        break;
    case ConditionOperand::kComparison:
        out += u"( ";
        AppendValue(out, operand.Left());
        out += operand.GetComparison() == ConditionOperand::kEqual ? u" == " : u" != ";
        AppendValue(out, operand.Right());
        out += u" )";
        break;
    default:
        break; // other kinds have no text
    }
}

// A term's operator joins it to the term after it: kAnd on the first of two terms gives IsPresent(
// A ) and IsPresent( B ). The last term's operator is not printed.
void AppendTerms(std::u16string& out, const ConditionTerm& first) {
    for (const ConditionTerm* term = &first; term; term = term->Next()) {
        if (term->Operand()) AppendOperand(out, *term->Operand());
        if (!term->Next()) break;
        switch (term->GetOperator()) {
        case ConditionTerm::kAnd:
            out += u" and ";
            break;
        case ConditionTerm::kNand:
            out += u" nand ";
            break;
        default:
            break;
        }
    }
}

// These operators join whole term lists, and no parentheses are added around a node's terms.
void AppendExpression(std::u16string& out, const ConditionExpression& first) {
    for (const ConditionExpression* node = &first; node; node = node->Next()) {
        if (node->Terms()) AppendTerms(out, *node->Terms());
        if (!node->Next()) break;
        switch (node->GetOperator()) {
        case ConditionExpression::kOr:
            out += u" or ";
            break;
        case ConditionExpression::kNor:
            out += u" nor ";
            break;
        case ConditionExpression::kXor:
            out += u" xor ";
            break;
        case ConditionExpression::kNxor:
            out += u" nxor ";
            break;
        default:
            break;
        }
    }
}

} // namespace

// ---- ConditionOperand ----------------------------------------------------------

ConditionOperand::ConditionOperand() = default;
ConditionOperand::~ConditionOperand() = default;

void ConditionOperand::Load(InputStream& in, int32_t version) {
    LoadAt(in, version, 0);
}

// A first byte of 1 marks a path; any other value means a constant follows.
void ConditionOperand::LoadValue(InputStream& in, ConditionValue& value) {
    value.isPath_ = in.ReadByte() == 1;
    if (value.isPath_) {
        value.pathMode_ = in.ReadByte();
        in.ReadCharString(value.path_);
    } else {
        in.ReadWideString(value.constant_);
    }
}

void ConditionOperand::LoadAt(InputStream& in, int32_t version, int depth) {
    negated_ = in.ReadByte() == 1;
    kind_ = in.ReadByte();
    switch (kind_) {
    case kIsEmpty:
    case kIsPresent:
        // These two kinds store no path marker, so the flag is set here to make the left value
        // read as a path.
        left_.isPath_ = true;
        left_.pathMode_ = in.ReadByte();
        in.ReadCharString(left_.path_);
        break;
    case kNested:
        // Checked before anything is allocated. An operand at depth 63 may still open an
        // expression at depth 64; one at depth 64 may not open another.
        if (depth + 1 > kMaxRecordNesting) throw InvalidFile(loadtext::kUnexpectedError);
        nested_ = std::make_unique<ConditionExpression>();
        nested_->LoadAt(in, version, depth + 1);
        break;
    case kComparison:
        LoadValue(in, left_);
        comparison_ = in.ReadByte();
        LoadValue(in, right_);
        break;
    default:
        break; // other kinds carry no data
    }
}

std::u16string ConditionOperand::ToText() const {
    std::u16string out;
    AppendOperand(out, *this);
    return out;
}

// ---- ConditionTerm ---------------------------------------------------------------

ConditionTerm::ConditionTerm() = default;
ConditionTerm::~ConditionTerm() {
    // Unlinks the rest of the list one node at a time so that a long list
    // cannot exhaust the stack through nested destructor calls.
    std::unique_ptr<ConditionTerm> node = std::move(next_);
    while (node)
        node = std::move(node->next_);
}

void ConditionTerm::Load(InputStream& in, int32_t version) {
    LoadAt(in, version, 0);
}

void ConditionTerm::LoadAt(InputStream& in, int32_t version, int depth) {
    ConditionTerm* node = this;
    for (;;) {
        // Charged before the two allocations it stands for, the operand here and the term itself,
        // hence twice the overhead.
        in.Charge(1, sizeof(ConditionTerm) + sizeof(ConditionOperand) + 2 * kAllocationOverhead);
        node->operand_ = std::make_unique<ConditionOperand>();
        node->operand_->LoadAt(in, version, depth);
        node->operator_ = in.ReadByte();
        // A further node is made only after an operator other than kEnd, so a list that loads
        // fully has an operand in each term.
        if (node->operator_ == kEnd) break;
        node->next_ = std::make_unique<ConditionTerm>();
        node = node->next_.get();
    }
}

std::u16string ConditionTerm::ToText() const {
    std::u16string out;
    AppendTerms(out, *this);
    return out;
}

// ---- ConditionExpression -----------------------------------------------------------

ConditionExpression::ConditionExpression() = default;
// Each node gives up its next_ before it is deleted, so its own destructor finds no list left to
// unlink. Only nested conditions still recurse.
ConditionExpression::~ConditionExpression() {
    std::unique_ptr<ConditionExpression> node = std::move(next_);
    while (node)
        node = std::move(node->next_);
}

void ConditionExpression::Load(InputStream& in, int32_t version) {
    LoadAt(in, version, 0);
}

void ConditionExpression::LoadAt(InputStream& in, int32_t version, int depth) {
    ConditionExpression* node = this;
    for (;;) {
        // Covers the node alone; ConditionTerm::LoadAt charges for the terms and operands.
        in.Charge(1, sizeof(ConditionExpression) + kAllocationOverhead);
        node->terms_ = std::make_unique<ConditionTerm>();
        node->terms_->LoadAt(in, version, depth);
        node->operator_ = in.ReadByte();
        if (node->operator_ == kEnd) break;
        node->next_ = std::make_unique<ConditionExpression>();
        node = node->next_.get();
    }
}

std::u16string ConditionExpression::ToText() const {
    std::u16string out;
    AppendExpression(out, *this);
    return out;
}

} // namespace msglib
