// QuorRunState: what one run of a mapping program collects, the errors that
// did not stop it and its log text, and whether an error stops it.
#pragma once

#include "mapper/values/quor_exception.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mapper::runtime {

class QuorRunState {
public:
    QuorRunState();
    virtual ~QuorRunState();

    // Empties the collected errors and the log text.
    void reset();
    void setStopOnError(bool stop) { stopOnError_ = stop; }
    bool getStopOnError() const { return stopOnError_; }

    void addError(const mapper::values::QuorException& exception);
    int getErrorCount() const { return static_cast<int>(errors_.size()); }
    // The error at a 0-based index; the index must be below the count.
    const mapper::values::QuorException& getError(int index) const;

    // Whether a statement's exception ends the run: always when fatal, when
    // an error and stop-on-error is set, never for a warning.
    bool stopsRun(const mapper::values::QuorException& exception) const;

    // Appends the text and a line feed to the log.
    void appendLog(const std::u16string& text);
    const std::u16string& getLog() const { return log_; }

private:
    bool stopOnError_ = false;
    std::vector<mapper::values::QuorException> errors_;
    std::u16string log_;
};

// The run state of the run in progress on this thread; null outside a run.
// Nodes use it when linking never reached them (linking stops at the first
// name it cannot resolve); the document adapters record there what fails
// where nothing may throw (a value written back when its handle dies).
QuorRunState* ActiveRunState();

// Makes a run state the active one for its lifetime.
class ActiveRunScope {
public:
    explicit ActiveRunScope(QuorRunState& state);
    ~ActiveRunScope();
    ActiveRunScope(const ActiveRunScope&) = delete;
    ActiveRunScope& operator=(const ActiveRunScope&) = delete;

private:
    QuorRunState* previous_;
};

// ---- evaluation depth ----------------------------------------------------------
//
// Evaluating a program recurses on the machine stack along its nesting:
// every nested expression, path step and statement, and every function and
// procedure call, is a level. The file bounds each tree's nesting and
// MaxRecursionDepth bounds the calls, but not their product, so all levels
// charge one per-thread budget sized from the stack the thread really has
// (a host's thread may have far less than the main thread's 8 MiB). Spending
// it throws 2022, severity 1, naming the innermost function or procedure,
// before the stack can overflow.

// The stack one level may take, in bytes: the most any shape of the
// evaluation-depth tests measured per level (quor_depth_test.cpp prints
// them), with a quarter or more to spare. Measured, in bytes per level:
//
//   shape                      -O2 release   -O1 with ASan and UBSan
//   nested operators               270              511
//   function calls                 198              465
//   calls in call arguments        198              465
//   procedure calls                104              269
//   nested blocks                   66              288
//   nested conditionals             52               90
//   nested ifs                      50               87
//
// So the budget of a run started near the top of an 8 MiB main thread is
// about 23,000 levels (release) and 12,700 (ASan), after the reserve below.
#if defined(__SANITIZE_ADDRESS__)
#define QUOR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUOR_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(QUOR_ADDRESS_SANITIZER)
inline constexpr size_t kEvaluationStackPerLevel = 640;
#else
inline constexpr size_t kEvaluationStackPerLevel = 352;
#endif
// Kept below the last level for what runs beyond it: the handlers that
// record or roll back, calls into external modules, the XML layer and the
// database driver. A quarter of the stack on threads with less than 1 MiB.
inline constexpr size_t kEvaluationStackReserve = 256 * 1024;
// No thread gets more levels than this, however large its stack.
inline constexpr int32_t kMaxEvaluationLevels = 1 << 20;

// The levels a run started at this point of this thread's stack may use.
int32_t EvaluationLevelsFromHere();

// What evaluation used on this thread since the last reset: the levels
// charged at the deepest point and the stack bytes between the reset and
// the deepest level. For the tests that measure the stack per level.
struct EvaluationStackUse {
    int32_t levels = 0;
    size_t bytes = 0;
};
void ResetEvaluationStackUse();
EvaluationStackUse GetEvaluationStackUse();

} // namespace mapper::runtime
