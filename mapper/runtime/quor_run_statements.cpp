// Executing statements, and the statement list's error policy: a failing
// statement is either recorded in the run state and the next one runs, or it
// stops the run after the open database transactions are rolled back.
#include "mapper/runtime/quor_declaration.h"
#include "mapper/runtime/quor_seams.h"
#include "mapper/runtime/quor_statement.h"
#include "mapper/values/module_state.h"
#include "mapper/values/quor_exception.h"
#include "mapper/values/wide_text.h"
#include "platform/xmldom/dom_error.h"
#include "quor_run_support.h"

#include <cstdio>
#include <mutex>

namespace mapper::runtime {

using mapper::values::ConcatUtf8;
using mapper::values::ES_Error;
using mapper::values::ES_Fatal;
using mapper::values::QR_VALUE;
using mapper::values::QuorArgList;
using mapper::values::QuorCollection;
using mapper::values::QuorException;
using mapper::values::QuorRef;
using mapper::values::QuorRefValue;
using mapper::values::QV_INT;

// ---- statement list and error policy ---------------------------------------------

namespace {

void RollBack() {
    std::lock_guard<std::recursive_mutex> lock(mapper::values::DatabaseLock());
    GetDatabaseCollection().EndTransactions(false);
}

// The text of a DOM error: its description, or a text for its result code
// when it has none.
std::u16string DomErrorText(const platform::xmldom::DomError& error) {
    if (!error.description().empty()) return error.description();
    char text[48];
    std::snprintf(text, sizeof text, "DOM operation failed with result 0x%08X",
                  unsigned(error.resultCode()));
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

} // namespace

namespace {

// The error policy for the failure in flight: records it and returns, or
// throws what stops the run. Out of line, so that the list's own frame, one
// of every nesting level, stays small.
[[gnu::noinline]] void ApplyErrorPolicy(QuorRunState* state) {
    try {
        throw;
    } catch (const QuorException& e) {
        if (!state || state->stopsRun(e)) {
            RollBack();
            throw;
        }
        state->addError(e);
    } catch (const platform::xmldom::DomError& e) {
        QuorException error(2053, u"Unexpected XML DOM error occured: " + DomErrorText(e),
                            ES_Error);
        if (!state || state->getStopOnError()) throw error;
        state->addError(error);
    } catch (...) {
        QuorException error(2030, u"Unexpected error in Statement", ES_Error);
        if (!state || state->getStopOnError()) throw error;
        state->addError(error);
    }
}

} // namespace

void QuorStatements::execute(int32_t depth, QuorContext* context) {
    DepthCharge level;
    QuorRunState* state = runState_ ? runState_ : ActiveRunState();
    for (auto& statement : statements_) {
        try {
            statement->execute(depth, context);
        } catch (...) {
            ApplyErrorPolicy(state);
        }
    }
}

// ---- simple statements -----------------------------------------------------------

void QuorEmptyStmt::execute(int32_t, QuorContext*) {}

void QuorAssignStmt::execute(int32_t, QuorContext* context) {
    // An absent optional source leaves the target alone: nothing is created.
    if (auto* source = dynamic_cast<QuorPathExpression*>(value_.get())) {
        if (!source->exists(context)) return;
    }
    const QuorValueObject value = value_->evalValue(context);
    QuorReferentPtr target = target_->evalRef(context);
    if (!target) ThrowWrongReferent("a value that can be assigned");
    static_cast<QuorRef*>(target.get())->setValue(value);
}

void QuorLocalStmt::execute(int32_t, QuorContext* context) {
    if (!context) ThrowNeedsContext("A local variable");
    if (!initialiser_) {
        context->setReferent(moniker_, QuorReferentPtr(new QuorRefValue(), true));
        return;
    }
    QuorValueObject value;
    try {
        value = initialiser_->evalValue(context);
    } catch (const QuorException& cause) {
        context->setReferent(moniker_, QuorReferentPtr(new QuorRefValue(), true));
        throw QuorException(
            2036,
            ConcatUtf8(u"Could not evaluate initialiser of local variable ", moniker_.getName()) +
                u" - " + cause.getMessage(),
            cause.getSeverity());
    }
    if (value.getType() == QV_INT && typeName_ == "double") value.promoteToDouble();
    context->setReferent(moniker_, QuorReferentPtr(new QuorRefValue(value), true));
}

void QuorIfThenElseStmt::execute(int32_t depth, QuorContext* context) {
    DepthCharge level;
    if (condition_->evalBool(context))
        then_->execute(depth, context);
    else
        else_->execute(depth, context);
}

void QuorWhile::execute(int32_t depth, QuorContext* context) {
    DepthCharge level;
    while (condition_->evalBool(context))
        body_->execute(depth, context);
}

void QuorFor::execute(int32_t depth, QuorContext* context) {
    DepthCharge level;
    initial_->execute(depth, context);
    while (condition_->evalBool(context)) {
        body_->execute(depth, context);
        step_->execute(depth, context);
    }
}

void QuorCaseHashedStmt::execute(int32_t depth, QuorContext* context) {
    DepthCharge level;
    const QuorValueObject selector = selector_->evalValue(context);
    // operator< of the values finds the label: a selector of another type
    // than the labels throws 2026 (2027 for binary labels).
    auto found = labels_.find(selector);
    if (found != labels_.end()) {
        found->second->execute(depth, context);
    } else if (otherwise_) {
        otherwise_->execute(depth, context);
    } else {
        throw QuorException(2001, u"No matching when in choose statement",
                            mapper::values::ES_Warning);
    }
}

void QuorDebug::execute(int32_t, QuorContext* context) {
    std::u16string line = label_;
    if (!line.empty()) line += u' ';
    line += expression_->evalValue(context).getEncodedValue();
    QuorRunState* state = runState_ ? runState_ : ActiveRunState();
    if (state) state->appendLog(line);
}

void QuorUserError::execute(int32_t, QuorContext*) {
    throw QuorException(errorNumber_, u"[USER ERROR] " + message_, severity_);
}

void QuorSetEncoded::execute(int32_t, QuorContext* context) {
    const std::u16string text = text_->evalString(context);
    QuorReferentPtr target = target_->evalReferent(context);
    if (!target || !GetMessageTargets().SetEncoded(*target, text))
        throw QuorException(2043, u"Cannot setEncodedValue on this type of item", ES_Error);
}

// ---- calls -----------------------------------------------------------------------

void QuorProcedureCall::execute(int32_t depth, QuorContext* context) {
    DepthCharge level;
    auto* procedure = dynamic_cast<QuorProcedure*>(callee_);
    if (!procedure) ThrowNotCallable(name_, "a procedure");
    procedure->call(depth, context, Borrow(arguments_));
}

namespace {

// Evaluates the actuals (before the lock is taken), then calls the entry
// under the external-module lock; any failure of the module call becomes the
// caller's error.
void CallExternalProcedure(QuorDeclaration* callee, const std::string& name,
                           const std::vector<QuorExpression*>& actuals, QuorContext* context,
                           int errorNumber, const char16_t* message) {
    auto* procedure = dynamic_cast<QuorExternalProcedure*>(callee);
    if (!procedure) ThrowNotCallable(name, "an external procedure");
    QuorArgList arguments;
    arguments.reserve(actuals.size());
    for (QuorExpression* a : actuals)
        arguments.push_back(a->evalReferent(context));
    try {
        std::lock_guard<std::recursive_mutex> lock(mapper::values::ExternalModuleLock());
        (void)GetExternalModules().CallProcedure(procedure->getModuleName(), procedure->getName(),
                                                 arguments, false);
    } catch (...) {
        throw QuorException(errorNumber, message, ES_Error);
    }
}

} // namespace

void QuorExternalProcedureCall::execute(int32_t, QuorContext* context) {
    CallExternalProcedure(callee_, name_, Borrow(arguments_), context, 2035,
                          u"Unexpected error when executing external procedure");
}

// ---- call over collections -------------------------------------------------------

namespace {

// What the two stand-in argument nodes of a call over collections share: they
// are built while the statement runs, never read or written, and have no
// text, null or empty test.
class StandInPath : public QuorPathExpression {
public:
    explicit StandInPath(const char* name) : name_(name) {}
    std::u16string getEncodedValue(QuorContext*) override { fail("getEncodedValue"); }
    bool isNull(QuorContext*) override { fail("isNull"); }
    bool isEmpty(QuorContext*) override { fail("isEmpty"); }
    bool read(QuorInputFile&) override { return true; }
    bool write(QuorOutputFile&) const override { return true; }
    void print(QuorPrinter& out) const override {
        out.open(name_);
        out.close();
    }

private:
    [[noreturn]] void fail(const char* operation) const {
        throw QuorException(3999, ES_Fatal,
                            u"QuorCallOverCollections::%S::%S - Should not be called", name_,
                            operation);
    }
    const char* name_;
};

// Stands for a source argument: each evaluation hands out the next element.
class NextSourceExpression : public StandInPath {
public:
    explicit NextSourceExpression(std::unique_ptr<QuorEnumeration> elements)
        : StandInPath("NextSourceExpression"), elements_(std::move(elements)) {}
    bool hasMore() { return elements_->hasMoreElements(); }
    QuorReferentPtr evalReferent(QuorContext*) override {
        if (!elements_->hasMoreElements())
            throw QuorException(2000, u"Source collections of different lengths.", ES_Error);
        return elements_->nextElement();
    }
    bool exists(QuorContext*) override { return elements_->hasMoreElements(); }
    int8_t getPathType() const override { return 2; }

private:
    std::unique_ptr<QuorEnumeration> elements_;
};

// Stands for a target argument: each evaluation appends a new item of the
// target collection.
class NextTargetExpression : public StandInPath {
public:
    NextTargetExpression(QuorPathExpression& path, int32_t itemType)
        : StandInPath("NextTargetExpression"), path_(path), itemType_(itemType) {}
    QuorReferentPtr evalReferent(QuorContext* context) override {
        if (!collection_) {
            collection_ = path_.evalCollection(context);
            if (!collection_) ThrowWrongReferent("a collection");
        }
        auto* items = static_cast<QuorCollection*>(collection_.get());
        return items->itemAt(items->getCount(), itemType_);
    }
    bool exists(QuorContext*) override { return true; }
    int8_t getPathType() const override { return 3; }

private:
    QuorPathExpression& path_;
    int32_t itemType_;
    QuorReferentPtr collection_;
};

bool ValidPosition(int32_t position, size_t count) {
    return position >= 0 && size_t(position) < count;
}

} // namespace

void QuorCallOverCollections::execute(int32_t depth, QuorContext* context) {
    DepthCharge level;
    std::vector<QuorExpression*> actuals = Borrow(arguments_);
    std::vector<std::unique_ptr<QuorPathExpression>> stand_ins;
    NextSourceExpression* driver = nullptr;
    for (int32_t position : sourcePositions_) {
        if (!ValidPosition(position, actuals.size())) ThrowWrongReferent("a source argument");
        auto* source = dynamic_cast<QuorCollectionExpression*>(actuals[size_t(position)]);
        if (!source) ThrowWrongReferent("a source collection");
        auto node = std::make_unique<NextSourceExpression>(source->enumerate(context));
        if (!driver) driver = node.get();
        actuals[size_t(position)] = node.get();
        stand_ins.push_back(std::move(node));
    }
    for (size_t i = 0; i < targetPositions_.size(); ++i) {
        const int32_t position = targetPositions_[i];
        if (!ValidPosition(position, actuals.size())) ThrowWrongReferent("a target argument");
        auto* target = dynamic_cast<QuorPathExpression*>(actuals[size_t(position)]);
        if (!target) ThrowWrongReferent("a target collection");
        const int32_t itemType = i < targetItemTypes_.size() ? targetItemTypes_[i] : 0;
        auto node = std::make_unique<NextTargetExpression>(*target, itemType);
        actuals[size_t(position)] = node.get();
        stand_ins.push_back(std::move(node));
    }
    // Without a source collection there are no elements to call for.
    if (!driver) return;
    while (driver->hasMore())
        call(depth, context, actuals);
}

void QuorProcedureCallOverCollections::call(int32_t depth, QuorContext* context,
                                            const std::vector<QuorExpression*>& actuals) {
    auto* procedure = dynamic_cast<QuorProcedure*>(callee_);
    if (!procedure) ThrowNotCallable(name_, "a procedure");
    try {
        procedure->call(depth, context, actuals);
    } catch (QuorException& e) {
        e.prefixMessage(u"Parameter in call over collections wasn't available");
        // A fatal error must still stop the run: it goes on to the
        // enclosing statement list, which rolls back. Lesser errors are
        // recorded and the loop goes on with the next element.
        if (e.getSeverity() == ES_Fatal) throw;
        QuorRunState* state = runState_ ? runState_ : ActiveRunState();
        if (!state) throw;
        state->addError(e);
    }
}

void QuorExternalCallOverCollections::call(int32_t, QuorContext* context,
                                           const std::vector<QuorExpression*>& actuals) {
    // A source that ran out throws 2000 while the actuals are evaluated, and
    // that leaves the statement.
    CallExternalProcedure(callee_, name_, actuals, context, 2034,
                          u"Unexpected error when executing external function");
}

} // namespace mapper::runtime
