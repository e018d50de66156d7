// Calling procedures and functions, running the entry procedure, and
// Quor::run, which picks the entry for an input document.
#include "mapper/runtime/quor.h"
#include "mapper/runtime/quor_declaration.h"
#include "mapper/runtime/quor_frames.h"
#include "mapper/runtime/quor_seams.h"
#include "mapper/values/module_state.h"
#include "mapper/values/quor_exception.h"
#include "mapper/values/wide_text.h"
#include "quor_run_support.h"

#include <mutex>

namespace mapper::runtime {

using mapper::values::ConcatUtf8;
using mapper::values::ES_Error;
using mapper::values::ES_Fatal;
using mapper::values::QR_VALUE;
using mapper::values::QuorException;
using mapper::values::QuorRef;
using mapper::values::QuorRefValue;

namespace {

// Local i lives at position first + i (moniker "LOCAL", type 1) and starts as
// the int 0, not empty.
void StoreLocals(QuorOffsetContext& frame, int32_t first, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        frame.setReferent(first + i, QuorReferentPtr(new QuorRefValue(int32_t(0)), true));
}

// Each actual in the caller's context: a path passes its referent (so the
// callee can change the caller's variable or node), anything else a new
// owned value.
void BindActuals(QuorOffsetContext& frame, QuorContext* caller,
                 const std::vector<QuorExpression*>& actuals) {
    for (size_t i = 0; i < actuals.size(); ++i)
        frame.setReferent(int32_t(i), actuals[i]->evalReferent(caller));
}

// How deeply function calls nest on this thread: a function that recurses
// without end meets the same limit as procedures. (Each call is a level of
// the evaluation depth budget as well.)
thread_local int32_t tFunctionDepth = 0;

// The errors of a call, out of line: every call's frame is a level of the
// stack, and building a message in it would make every level larger.
[[noreturn, gnu::noinline, gnu::cold]] void ThrowTooDeep(const std::string& name) {
    throw QuorException(2022, ES_Error, u"Maximum recursion depth exceeded in function \"%S\"",
                        name.c_str());
}
[[noreturn, gnu::noinline, gnu::cold]] void ThrowWrongCount(int number, const std::string& name) {
    throw QuorException(
        number,
        ConcatUtf8(u"Different number of actual parameters and formal parameters in call ", name),
        ES_Error);
}

class FunctionDepth {
public:
    explicit FunctionDepth(const std::string& name) {
        if (tFunctionDepth >= mapper::values::GetMaxRecursionDepth()) ThrowTooDeep(name);
        ++tFunctionDepth;
    }
    ~FunctionDepth() { --tFunctionDepth; }
    FunctionDepth(const FunctionDepth&) = delete;
    FunctionDepth& operator=(const FunctionDepth&) = delete;
};

} // namespace

// ---- procedures ------------------------------------------------------------------

void QuorProcedure::runMain(QuorContext* source, QuorContext* target,
                            QuorGlobalsCollection* globals) {
    QuorOffsetContext program("Program", locals_ + 2);
    QuorOffsetContext* globalsFrame = nullptr;
    if (globals) {
        auto frame = std::make_unique<QuorOffsetContext>("Globals", int32_t(globals->size()));
        for (size_t i = 0; i < globals->size(); ++i) {
            frame->setReferent(
                int32_t(i),
                QuorReferentPtr(new QuorRefValue(globals->getAt(i)->getStartValue()), true));
        }
        globalsFrame = frame.release();
        program.setGlobalsLink(globalsFrame, true);
    }
    program.setReferent(0, QuorReferentPtr(source, false));
    program.setReferent(1, QuorReferentPtr(target, false));
    StoreLocals(program, int32_t(formals_.size()), locals_);
    CalleeScope innermost(name_);

    // A throw leaves here with the frames destroyed and the final values as
    // they were after the previous run.
    body_.execute(1, &program);

    if (globals) {
        for (size_t i = 0; i < globals->size(); ++i) {
            QuorReferentPtr cell = globalsFrame->getReferent(int32_t(i));
            if (cell && cell->getReferentType() == QR_VALUE)
                globals->getAt(i)->setFinalValue(static_cast<QuorRef*>(cell.get())->getValue());
        }
    }
}

void QuorProcedure::call(int32_t depth, QuorContext* caller,
                         const std::vector<QuorExpression*>& actuals) {
    if (actuals.size() != formals_.size()) ThrowWrongCount(2021, name_);
    QuorTargetOffsetContext frame(name_ + "Formals", int32_t(formals_.size()) + locals_);
    if (depth > mapper::values::GetMaxRecursionDepth()) ThrowTooDeep(name_);
    CallCharge level(name_);
    BindActuals(frame, caller, actuals);
    StoreLocals(frame, int32_t(formals_.size()), locals_);
    if (auto* callerFrame = dynamic_cast<QuorOffsetContext*>(caller))
        frame.setGlobalsLink(callerFrame->getGlobalsLink(), false);
    body_.execute(depth + 1, &frame);
}

// ---- functions -------------------------------------------------------------------

QuorReferentPtr QuorFunction::call(QuorContext* caller,
                                   const std::vector<QuorExpression*>& actuals) {
    if (actuals.size() != formals_.size()) ThrowWrongCount(2016, name_ + "()");
    FunctionDepth depth(name_);
    CallCharge level(name_);
    QuorTargetOffsetContext frame(name_ + "Formals", int32_t(formals_.size()));
    BindActuals(frame, caller, actuals);
    QuorReferentPtr result = body_->evalReferent(&frame);
    // A result that is one of the frame's own cells (a formal bound to a
    // computed argument, or one the body created) would die with the frame:
    // the result takes it over.
    if (result && !result.owns() && frame.releaseOwned(result.get()))
        return QuorReferentPtr(result.get(), true);
    return result;
}

// ---- the program's entry ---------------------------------------------------------

namespace {

// Ends the run's open transactions under the database lock.
void EndTransactions(bool commit) {
    std::lock_guard<std::recursive_mutex> lock(mapper::values::DatabaseLock());
    GetDatabaseCollection().EndTransactions(commit);
}

} // namespace

void Quor::run(QuorContext* source, QuorContext* target, const std::string& inputName,
               const OutputCheck& checkOutput) {
    runState_.reset();
    ActiveRunScope scope(runState_);
    EvaluationBudgetScope budget;
    // Only a run that completes commits. Whatever stops a run rolls its work
    // back before the error goes on, and a run that ends without committing
    // rolls back too: the connection is shared by the whole process, so an
    // open transaction left behind would be committed by the next run that
    // completes.
    try {
        const bool commits = runEntry(source, target, inputName);
        if (checkOutput) checkOutput(runState_);
        if (commits) {
            EndTransactions(true);
            return;
        }
    } catch (...) {
        try {
            EndTransactions(false);
        } catch (...) {
            // The error that stopped the run is the one to report.
        }
        throw;
    }
    EndTransactions(false);
}

bool Quor::runEntry(QuorContext* source, QuorContext* target, const std::string& inputName) {
    if (inputName.empty()) {
        if (main_) main_->runMain(source, target, nullptr);
        return false;
    }
    QuorProcedure* entry = nullptr;
    QuorGlobalsCollection* globals = nullptr;
    if (declarations_) {
        std::string name = "main" + inputName;
        ReplaceAll(name, "-", "~");
        ReplaceAll(name, ".", "^");
        QuorDeclaration* declaration = declarations_->find(name);
        if (!declaration)
            throw QuorException(2023, ES_Fatal, u"Could not find main procedure \"%S\"",
                                name.c_str());
        entry = dynamic_cast<QuorProcedure*>(declaration);
        if (!entry)
            throw QuorException(2024, ES_Fatal, u"Main declaration \"%S\" was not a procedure",
                                name.c_str());
        globals = globals_;
    } else {
        // A program of one procedure runs it for every accepted input.
        entry = main_;
        if (!entry)
            throw QuorException(2023, ES_Fatal, u"Could not find main procedure \"%S\"", "main");
    }
    entry->runMain(source, target, globals);
    return true;
}

} // namespace mapper::runtime
