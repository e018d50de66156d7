#include "msglib/defs/ConditionExpression.h"

#include "DefinitionFormat.h"
#include "msglib/defs/InputStream.h"
#include "msglib/text/Exceptions.h"

namespace msglib {

// ---- ConditionOperand ----------------------------------------------------------

ConditionOperand::ConditionOperand() = default;
ConditionOperand::~ConditionOperand() = default;

void ConditionOperand::Load(InputStream& in, int32_t version) {
    LoadAt(in, version, 0);
}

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
        left_.isPath_ = true;
        left_.pathMode_ = in.ReadByte();
        in.ReadCharString(left_.path_);
        break;
    case kNested:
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
        in.Charge(1, sizeof(ConditionTerm) + sizeof(ConditionOperand) + 2 * kAllocationOverhead);
        node->operand_ = std::make_unique<ConditionOperand>();
        node->operand_->LoadAt(in, version, depth);
        node->operator_ = in.ReadByte();
        if (node->operator_ == kEnd) break;
        node->next_ = std::make_unique<ConditionTerm>();
        node = node->next_.get();
    }
}

// ---- ConditionExpression -----------------------------------------------------------

ConditionExpression::ConditionExpression() = default;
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
        in.Charge(1, sizeof(ConditionExpression) + kAllocationOverhead);
        node->terms_ = std::make_unique<ConditionTerm>();
        node->terms_->LoadAt(in, version, depth);
        node->operator_ = in.ReadByte();
        if (node->operator_ == kEnd) break;
        node->next_ = std::make_unique<ConditionExpression>();
        node = node->next_.get();
    }
}

} // namespace msglib
