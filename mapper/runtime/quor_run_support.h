// What the running nodes of a mapping program share inside the runtime: the
// run state of the run in progress, the orderly errors for a program that
// asks for something it does not have, and argument lists.
#pragma once

#include "mapper/runtime/quor_expression.h"
#include "mapper/runtime/quor_run_state.h"

#include <string>
#include <vector>

namespace mapper::runtime {

// The run state of the run in progress on this thread; null outside a run.
// Nodes use it when linking never reached them (linking stops at the first
// name it cannot resolve).
QuorRunState* ActiveRunState();

class ActiveRunScope {
public:
    explicit ActiveRunScope(QuorRunState& state);
    ~ActiveRunScope();
    ActiveRunScope(const ActiveRunScope&) = delete;
    ActiveRunScope& operator=(const ActiveRunScope&) = delete;

private:
    QuorRunState* previous_;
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
