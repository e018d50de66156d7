// The evaluation depth budget: how many levels a run may nest on this
// thread's stack, and the 2022 that stops it before the stack runs out.
#include "mapper/values/quor_exception.h"
#include "quor_run_support.h"

#include <pthread.h>

#include <algorithm>

namespace mapper::runtime {

using mapper::values::ES_Error;
using mapper::values::QuorException;

namespace {

// The lowest address of this thread's stack and its size, asked once per
// thread (for the main thread the C library reads the process's mappings).
struct StackBounds {
    uintptr_t low = 0;
    size_t size = 0;
};

StackBounds ThisThreadsStack() {
    thread_local const StackBounds bounds = [] {
        StackBounds b;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0) return b;
        void* address = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attributes, &address, &size) == 0) {
            b.low = reinterpret_cast<uintptr_t>(address);
            b.size = size;
        }
        pthread_attr_destroy(&attributes);
        return b;
    }();
    return bounds;
}

// The levels and the floor for a run that starts at `here`.
int32_t LevelsBelow(uintptr_t here, uintptr_t& floor) {
    StackBounds stack = ThisThreadsStack();
    if (stack.low == 0 || here <= stack.low || here - stack.low > stack.size) {
        // A stack the system cannot describe: assume no more than 256 KiB.
        stack.size = 256 * 1024;
        stack.low = here - std::min<uintptr_t>(here, stack.size);
    }
    const size_t reserve = std::min(kEvaluationStackReserve, stack.size / 4);
    floor = stack.low + reserve / 2;
    const uintptr_t available = here - stack.low;
    if (available <= reserve) return 0;
    const size_t levels = (available - reserve) / kEvaluationStackPerLevel;
    return int32_t(std::min<size_t>(levels, size_t(kMaxEvaluationLevels)));
}

uintptr_t Here() {
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

thread_local uintptr_t tMeasureFrom = 0;
thread_local int32_t tMeasureDepth = 0;

} // namespace

int32_t EvaluationLevelsFromHere() {
    uintptr_t floor;
    return LevelsBelow(Here(), floor);
}

void EvaluationDepthExhausted(EvaluationDepthState& s, const std::string* callee) {
    if (s.limit == 0) {
        // Evaluation outside a run (a test evaluating a node on its own):
        // sized here, once per thread.
        s.limit = s.depth - 1 + LevelsBelow(Here(), s.floor);
        if (s.depth <= s.limit && Here() >= s.floor) return;
    }
    --s.depth;
    const std::string* name = callee ? callee : s.callee;
    throw QuorException(2022, ES_Error, u"Maximum recursion depth exceeded in function \"%S\"",
                        name ? name->c_str() : "");
}

EvaluationBudgetScope::EvaluationBudgetScope()
    : limit_(tEvaluationDepth.limit), floor_(tEvaluationDepth.floor) {
    EvaluationDepthState& s = tEvaluationDepth;
    // A zero budget still has to fail the first level, not size itself.
    s.limit = s.depth + std::max<int32_t>(LevelsBelow(Here(), s.floor), 0);
    if (s.limit == 0) s.limit = -1;
}

EvaluationBudgetScope::~EvaluationBudgetScope() {
    tEvaluationDepth.limit = limit_;
    tEvaluationDepth.floor = floor_;
}

void ResetEvaluationStackUse() {
    tMeasureFrom = Here();
    tMeasureDepth = tEvaluationDepth.depth;
    tEvaluationDepth.deepest = UINTPTR_MAX;
    tEvaluationDepth.deepestLevels = tEvaluationDepth.depth;
}

EvaluationStackUse GetEvaluationStackUse() {
    const EvaluationDepthState& s = tEvaluationDepth;
    EvaluationStackUse use;
    if (s.deepest == UINTPTR_MAX || tMeasureFrom == 0 || s.deepest > tMeasureFrom) return use;
    use.levels = s.deepestLevels - tMeasureDepth;
    use.bytes = tMeasureFrom - s.deepest;
    return use;
}

} // namespace mapper::runtime
