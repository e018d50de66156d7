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

// How deeply function calls nest on this thread. Every nested call runs on
// the stack, so a function that recurses without end must meet the same
// limit as procedures instead of overflowing the stack.
thread_local int32_t tFunctionDepth = 0;

class FunctionDepth {
public:
    explicit FunctionDepth(const std::string& name) {
        if (tFunctionDepth >= mapper::values::GetMaxRecursionDepth())
            throw QuorException(2022, ES_Error,
                                u"Maximum recursion depth exceeded in function \"%S\"",
                                name.c_str());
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
    if (actuals.size() != formals_.size())
        throw QuorException(
            2021,
            ConcatUtf8(u"Different number of actual parameters and formal parameters in call ",
                       name_),
            ES_Error);
    QuorTargetOffsetContext frame(name_ + "Formals", int32_t(formals_.size()) + locals_);
    if (depth > mapper::values::GetMaxRecursionDepth())
        throw QuorException(2022, ES_Error, u"Maximum recursion depth exceeded in function \"%S\"",
                            name_.c_str());
    BindActuals(frame, caller, actuals);
    StoreLocals(frame, int32_t(formals_.size()), locals_);
    if (auto* callerFrame = dynamic_cast<QuorOffsetContext*>(caller))
        frame.setGlobalsLink(callerFrame->getGlobalsLink(), false);
    body_.execute(depth + 1, &frame);
}

// ---- functions -------------------------------------------------------------------

QuorReferentPtr QuorFunction::call(QuorContext* caller,
                                   const std::vector<QuorExpression*>& actuals) {
    if (actuals.size() != formals_.size())
        throw QuorException(
            2016,
            ConcatUtf8(u"Different number of actual parameters and formal parameters in call ",
                       name_ + "()"),
            ES_Error);
    FunctionDepth depth(name_);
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

void Quor::run(QuorContext* source, QuorContext* target, const std::string& inputName) {
    runState_.reset();
    ActiveRunScope scope(runState_);
    if (inputName.empty()) {
        if (main_) main_->runMain(source, target, nullptr);
        return;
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
    std::lock_guard<std::recursive_mutex> lock(mapper::values::DatabaseLock());
    GetDatabaseCollection().EndTransactions(true);
}

} // namespace mapper::runtime
