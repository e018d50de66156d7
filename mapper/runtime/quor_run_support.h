// What the running nodes of a mapping program share inside the runtime: the
// evaluation depth budget, the orderly errors for a program that asks for
// something it does not have, and argument lists.
#pragma once

#include "mapper/runtime/quor_expression.h"
#include "mapper/runtime/quor_run_state.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mapper::runtime {

// ---- evaluation depth (see quor_run_state.h) -------------------------------------

// This thread's evaluation: the levels charged, the budget (0 until it is
// sized), the lowest stack address a level may start below, the deepest
// level's address, and the function or procedure running innermost.
struct EvaluationDepthState {
    int32_t depth = 0;
    int32_t limit = 0;
    uintptr_t floor = 0;
    uintptr_t deepest = UINTPTR_MAX;
    int32_t deepestLevels = 0;
    const std::string* callee = nullptr;
};
inline thread_local constinit EvaluationDepthState tEvaluationDepth{};

// Sizes the budget when it is not sized yet and lets the level go on; else
// takes the level back and throws 2022 naming `callee` (the innermost
// function or procedure when null).
void EvaluationDepthExhausted(EvaluationDepthState& state, const std::string* callee);

inline void ChargeEvaluationLevel(const std::string* callee) {
    EvaluationDepthState& s = tEvaluationDepth;
    const auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // The address check backs the count: a level that took more stack than
    // the budget allows for still stops before the reserve is reached.
    if (++s.depth > s.limit || frame < s.floor) EvaluationDepthExhausted(s, callee);
    if (frame < s.deepest) {
        s.deepest = frame;
        s.deepestLevels = s.depth;
    }
}

// One level of nesting for its lifetime: every node that evaluates or
// executes nodes below it holds one while it does. A call's level names its
// callee when the budget runs out there.
class DepthCharge {
public:
    explicit DepthCharge(const std::string* callee = nullptr) { ChargeEvaluationLevel(callee); }
    ~DepthCharge() { --tEvaluationDepth.depth; }
    DepthCharge(const DepthCharge&) = delete;
    DepthCharge& operator=(const DepthCharge&) = delete;
};

// Names a function or procedure as the innermost one for its lifetime.
class CalleeScope {
public:
    explicit CalleeScope(const std::string& callee) : outer_(tEvaluationDepth.callee) {
        tEvaluationDepth.callee = &callee;
    }
    ~CalleeScope() { tEvaluationDepth.callee = outer_; }
    CalleeScope(const CalleeScope&) = delete;
    CalleeScope& operator=(const CalleeScope&) = delete;

private:
    const std::string* outer_;
};

// A call's level, naming the callee as the innermost function or procedure
// for the levels below it.
class CallCharge {
public:
    explicit CallCharge(const std::string& callee) : level_(&callee), innermost_(callee) {}

private:
    DepthCharge level_;
    CalleeScope innermost_;
};

// Sizes this thread's budget from the stack left below the point where a
// run starts, for the run's lifetime.
class EvaluationBudgetScope {
public:
    EvaluationBudgetScope();
    ~EvaluationBudgetScope();
    EvaluationBudgetScope(const EvaluationBudgetScope&) = delete;
    EvaluationBudgetScope& operator=(const EvaluationBudgetScope&) = delete;

private:
    int32_t limit_;
    uintptr_t floor_;
};

// A calling node without a callee of the kind it calls (the name is not
// declared, is declared as another kind, or linking stopped before it):
// 3999, severity 1, naming the callee and the kind expected.
[[noreturn]] void ThrowNotCallable(const std::string& name, const char* kind);
// A path step that needs a context, a collection or a value and got
// something else: 3999, severity 1.
[[noreturn]] void ThrowWrongReferent(const char* wanted);

// The expressions of a list, borrowed.
std::vector<QuorExpression*> Borrow(const std::vector<QuorExpressionPtr>& list);

} // namespace mapper::runtime
