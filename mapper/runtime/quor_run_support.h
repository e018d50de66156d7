// What the running nodes of a mapping program share inside the runtime: the
// orderly errors for a program that asks for something it does not have, and
// argument lists.
#pragma once

#include "mapper/runtime/quor_expression.h"
#include "mapper/runtime/quor_run_state.h"

#include <string>
#include <vector>

namespace mapper::runtime {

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
