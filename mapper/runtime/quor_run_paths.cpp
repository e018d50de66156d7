// Evaluation of path expressions: variables, steps, items, calls and the
// collection expressions with their enumerations.
#include "mapper/runtime/quor_declaration.h"
#include "mapper/runtime/quor_frames.h"
#include "mapper/runtime/quor_path.h"
#include "mapper/runtime/quor_seams.h"
#include "mapper/values/module_state.h"
#include "mapper/values/quor_exception.h"
#include "mapper/values/wide_text.h"
#include "quor_run_support.h"

#include <mutex>

namespace mapper::runtime {

using mapper::values::ConcatUtf8;
using mapper::values::EncodeReferent;
using mapper::values::ES_Error;
using mapper::values::QR_COLLECTION;
using mapper::values::QR_CONTEXT;
using mapper::values::QuorArgList;
using mapper::values::QuorCollection;
using mapper::values::QuorException;
using mapper::values::QuorRefValue;

// ---- shared helpers --------------------------------------------------------------

namespace {

// State of the innermost ActiveRunScope on this thread, null outside any scope and not owned.
// Statement lists fall back on it when they have no run state of their own.
thread_local QuorRunState* tActiveRunState = nullptr;

// Returns its argument so that the check can stand directly in front of a member call.
QuorContext* NeedContext(QuorContext* context, const char* node) {
    if (!context) ThrowNeedsContext(node);
    return context;
}

// The tag check is what makes the static_cast valid. The result points into the referent, so
// callers keep the handle in a local variable for as long as they use it.
QuorContext* AsContext(const QuorReferentPtr& r) {
    if (!r || r->getReferentType() != QR_CONTEXT) ThrowWrongReferent("a context");
    return static_cast<QuorContext*>(r.get());
}

// Same contract as AsContext, for collections; enumerate also calls it for the check alone.
QuorCollection* AsCollection(const QuorReferentPtr& r) {
    if (!r || r->getReferentType() != QR_COLLECTION) ThrowWrongReferent("a collection");
    return static_cast<QuorCollection*>(r.get());
}

} // namespace

QuorRunState* ActiveRunState() {
    return tActiveRunState;
}
// Remembers the enclosing scope's state, so runs can nest: when an inner scope ends, the outer
// state is active again. Scopes must end in reverse order and on the thread that opened them.
ActiveRunScope::ActiveRunScope(QuorRunState& state) : previous_(tActiveRunState) {
    tActiveRunState = &state;
}
ActiveRunScope::~ActiveRunScope() {
    tActiveRunState = previous_;
}

// The message format is wide but its %S takes narrow strings, which is why name and kind are
// passed as char pointers.
void ThrowNotCallable(const std::string& name, const char* kind) {
    throw QuorException(3999, ES_Error,
                        u"\"%S\" was not resolved to %S when the program was linked", name.c_str(),
                        kind);
}

void ThrowWrongReferent(const char* wanted) {
    throw QuorException(3999, ES_Error, u"Path step does not denote %S", wanted);
}

std::vector<QuorExpression*> Borrow(const std::vector<QuorExpressionPtr>& list) {
    std::vector<QuorExpression*> out;
    out.reserve(list.size());
    for (const auto& e : list)
        out.push_back(e.get());
    return out;
}

// ---- variable --------------------------------------------------------------------

QuorReferentPtr QuorVariable::evalReferent(QuorContext* context) {
    return NeedContext(context, "A variable")->getReferent(moniker_);
}
bool QuorVariable::exists(QuorContext* context) {
    // Asks for existence instead of calling getReferent, which may throw for an absent variable
    // or, in a target frame, create it.
    return NeedContext(context, "A variable")->optionalFieldExists(moniker_);
}
std::u16string QuorVariable::getEncodedValue(QuorContext* context) {
    return EncodeReferent(NeedContext(context, "A variable")->getReferent(moniker_));
}
bool QuorVariable::isNull(QuorContext* context) {
    return NeedContext(context, "A variable")->isNull(moniker_);
}
bool QuorVariable::isEmpty(QuorContext* context) {
    return NeedContext(context, "A variable")->isEmpty(moniker_);
}

// ---- member step -----------------------------------------------------------------

QuorReferentPtr QuorDotExpression::evalReferent(QuorContext* context) {
    DepthCharge level;
    // Keep this handle in scope until the child has been fetched: the base may be owned by the
    // handle alone.
    QuorReferentPtr base = base_->evalContext(context);
    return AsContext(base)->getReferent(child_);
}
bool QuorDotExpression::exists(QuorContext* context) {
    DepthCharge level;
    // The base is tested before it is evaluated, since evaluating an absent one could throw or
    // create it. For a.b.c this asks for a, then b, then c, and an absent a ends the test with
    // false.
    if (!base_->exists(context)) return false;
    QuorReferentPtr base = base_->evalContext(context);
    // A null base means absent here, whereas the other methods throw for it through AsContext.
    return base && static_cast<QuorContext*>(base.get())->optionalFieldExists(child_);
}
std::u16string QuorDotExpression::getEncodedValue(QuorContext* context) {
    DepthCharge level;
    QuorReferentPtr base = base_->evalContext(context);
    return EncodeReferent(AsContext(base)->getReferent(child_));
}
bool QuorDotExpression::isNull(QuorContext* context) {
    DepthCharge level;
    QuorReferentPtr base = base_->evalContext(context);
    return AsContext(base)->isNull(child_);
}
bool QuorDotExpression::isEmpty(QuorContext* context) {
    DepthCharge level;
    QuorReferentPtr base = base_->evalContext(context);
    return AsContext(base)->isEmpty(child_);
}

// ---- item step -------------------------------------------------------------------

namespace {

// Walks an enumeration to the element of an index; null when it ends first
// (a negative index runs through it).
QuorReferentPtr ElementAt(QuorEnumeration& elements, int32_t index) {
    // Index 2 drops two elements and returns the third. Dropped elements are still produced, so a
    // select evaluates its condition for them.
    while (elements.hasMoreElements()) {
        if (index == 0) return elements.nextElement();
        elements.nextElement();
        --index;
    }
    return QuorReferentPtr();
}

} // namespace

QuorReferentPtr QuorIndexExpression::evalReferent(QuorContext* context) {
    DepthCharge level;
    // A collection expression is walked from its start, because an enumeration has no access by
    // position; append_ and itemType_ play no part in this branch.
    if (auto* collection = dynamic_cast<QuorCollectionExpression*>(base_.get())) {
        const int32_t index = index_->evalInt(context);
        std::unique_ptr<QuorEnumeration> elements = collection->enumerate(context);
        if (index >= 0) {
            QuorReferentPtr element = ElementAt(*elements, index);
            if (element) return element;
        } else {
            // The result is not needed, but the walk still evaluates the elements, so an error
            // raised by a select's condition comes before the 2032 below.
            ElementAt(*elements, index);
        }
        throw QuorException(2032, u"Bad index.", ES_Error);
    }
    QuorReferentPtr base = base_->evalCollection(context);
    QuorCollection* items = AsCollection(base);
    // Appending asks for the position just past the end, 3 when there are 3 items. A target
    // collection creates the item there, while a plain local repeat throws 2017. The index
    // expression is not evaluated in that case.
    const int32_t index = append_ ? items->getCount() : index_->evalInt(context);
    return items->itemAt(index, itemType_);
}
bool QuorIndexExpression::exists(QuorContext* context) {
    DepthCharge level;
    if (auto* collection = dynamic_cast<QuorCollectionExpression*>(base_.get())) {
        const int32_t index = index_->evalInt(context);
        std::unique_ptr<QuorEnumeration> elements = collection->enumerate(context);
        // The walk stands first in the condition, so it also runs for a negative index, which then
        // yields false.
        return bool(ElementAt(*elements, index)) && index >= 0;
    }
    if (!base_->exists(context)) return false;
    QuorReferentPtr base = base_->evalCollection(context);
    const int32_t index = index_->evalInt(context);
    if (!base) return false;
    // Compares with the count instead of calling itemAt, which could create the item. With 3
    // items, 0 to 2 exist, even if a slot among them is empty.
    return index >= 0 && index < static_cast<QuorCollection*>(base.get())->getCount();
}
std::u16string QuorIndexExpression::getEncodedValue(QuorContext* context) {
    DepthCharge level;
    if (auto* collection = dynamic_cast<QuorCollectionExpression*>(base_.get())) {
        const int32_t index = index_->evalInt(context);
        std::unique_ptr<QuorEnumeration> elements = collection->enumerate(context);
        // A negative index gives empty text here, not the 2032 of evalReferent. The enumeration
        // has already been built, so a select has looked for its first match.
        if (index < 0) return std::u16string();
        return EncodeReferent(ElementAt(*elements, index));
    }
    QuorReferentPtr base = base_->evalCollection(context);
    QuorCollection* items = AsCollection(base);
    return EncodeReferent(items->itemAt(index_->evalInt(context), itemType_));
}
bool QuorIndexExpression::isNull(QuorContext* context) {
    DepthCharge level;
    QuorReferentPtr base = base_->evalCollection(context);
    QuorCollection* items = AsCollection(base);
    // No item type is passed, so this only tests an item that is there; a plain local repeat
    // throws 2017 for a missing one.
    return items->isNull(index_->evalInt(context));
}
bool QuorIndexExpression::isEmpty(QuorContext* context) {
    DepthCharge level;
    QuorReferentPtr base = base_->evalCollection(context);
    QuorCollection* items = AsCollection(base);
    return items->isEmpty(index_->evalInt(context));
}

// ---- calls -----------------------------------------------------------------------

QuorReferentPtr QuorFunctionCall::evalReferent(QuorContext* context) {
    DepthCharge level;
    // The cast yields null for a null callee as well as for a declaration of another kind, so both
    // end in the same 3999 error.
    auto* function = dynamic_cast<QuorFunction*>(callee_);
    if (!function) ThrowNotCallable(name_, "a function");
    // The arguments are handed over as expressions, unevaluated, together with the caller's
    // context.
    return function->call(context, Borrow(arguments_));
}

QuorReferentPtr QuorExternalFunctionCall::evalReferent(QuorContext* context) {
    DepthCharge level;
    auto* function = dynamic_cast<QuorExternalFunction*>(callee_);
    if (!function) ThrowNotCallable(name_, "an external function");
    QuorArgList arguments;
    arguments.reserve(arguments_.size());
    // Evaluated before the lock is taken, so a long evaluation does not hold up other threads'
    // module calls, and outside the try, so errors keep their own numbers.
    for (auto& a : arguments_)
        arguments.push_back(a->evalReferent(context));
    QuorRefValue* result = nullptr;
    try {
        // Held to the end of the try block, around the module call only. The mutex is recursive,
        // so a module call that leads to another on the same thread does not deadlock.
        std::lock_guard<std::recursive_mutex> lock(mapper::values::ExternalModuleLock());
        result = GetExternalModules().CallFunction(function->getModuleName(), function->getName(),
                                                   arguments);
    } catch (const QuorException&) {
        // An error already in the runtime's own form keeps its number and severity; everything
        // else becomes 2033.
        throw;
    } catch (...) {
        throw QuorException(2033, u"Unexpected error when executing external function", ES_Error);
    }
    // The handle takes ownership, so the module has to return an object it will not delete itself.
    // A null result gives an empty handle.
    return QuorReferentPtr(result, true);
}

// ---- collection path -------------------------------------------------------------

namespace {

// The items of one collection by position; the count is read afresh at every
// step, so items appended meanwhile are reached too.
class CollectionEnumeration : public QuorEnumeration {
public:
    explicit CollectionEnumeration(QuorReferentPtr collection)
        : collection_(std::move(collection)),
          items_(static_cast<QuorCollection*>(collection_.get())) {}
    bool hasMoreElements() override { return position_ < items_->getCount(); }
    QuorReferentPtr nextElement() override { return items_->getReferent(position_++); }

private:
    // Keeps the collection alive while it is walked. It must be declared before items_, which is
    // initialised from it, as the constructor's parameter has been moved from by then.
    QuorReferentPtr collection_;
    QuorCollection* items_;
    int32_t position_ = 0;
};

// The elements of a source enumeration for which a condition holds, looked
// ahead one element at a time.
class SelectEnumeration : public QuorEnumeration {
public:
    SelectEnumeration(std::unique_ptr<QuorEnumeration> source, const QuorMoniker& loop,
                      QuorExpression& condition, QuorContext* context)
        : source_(std::move(source)), loop_(loop), condition_(condition), context_(context) {
        // The first match is sought during construction, so creating the enumeration already
        // evaluates the condition and can throw.
        lookAhead();
    }
    bool hasMoreElements() override { return more_; }
    QuorReferentPtr nextElement() override {
        QuorReferentPtr element = std::move(current_);
        // The next match is found before this one is returned. For 4, 9, 12 and a condition of
        // more than 5, construction stops at 9; the first call returns 9 with the loop variable
        // already at 12, and the second returns 12 and clears more_.
        lookAhead();
        return element;
    }

private:
    void lookAhead() {
        while (source_->hasMoreElements()) {
            current_ = source_->nextElement();
            // The condition sees a borrowed handle; ownership stays in current_, so that
            // nextElement can pass it on.
            context_->setReferent(loop_, QuorReferentPtr(current_.get(), false));
            if (condition_.evalBool(context_)) return;
        }
        // current_ may still hold the last rejected element, which must not be handed out.
        current_.reset();
        more_ = false;
    }

    std::unique_ptr<QuorEnumeration> source_;
    QuorMoniker loop_;
    // Condition and context are borrowed, so the select expression and the frame must outlive the
    // enumeration.
    QuorExpression& condition_;
    QuorContext* context_;
    QuorReferentPtr current_;
    bool more_ = true;
};

} // namespace

QuorReferentPtr QuorCollectionPathExpression::evalReferent(QuorContext* context) {
    DepthCharge level;
    return path_->evalReferent(context);
}
std::unique_ptr<QuorEnumeration> QuorCollectionPathExpression::enumerate(QuorContext* context) {
    DepthCharge level;
    QuorReferentPtr collection = path_->evalCollection(context);
    // Called for its check alone, since CollectionEnumeration casts without one.
    AsCollection(collection);
    return std::make_unique<CollectionEnumeration>(std::move(collection));
}

std::unique_ptr<QuorEnumeration> QuorCollectionSelectExpression::enumerate(QuorContext* context) {
    DepthCharge level;
    // The loop variable is stored in the context, so even a source that needs no context cannot do
    // without one here.
    NeedContext(context, "A select expression");
    return std::make_unique<SelectEnumeration>(source_->enumerate(context), loop_, *condition_,
                                               context);
}
QuorReferentPtr QuorCollectionSelectExpression::evalReferent(QuorContext* context) {
    DepthCharge level;
    // Held by a unique_ptr while it is filled, so that a condition that throws does not leak the
    // cache.
    auto cached = std::make_unique<QuorIndexedCollection>("cached select");
    std::unique_ptr<QuorEnumeration> elements = enumerate(context);
    // Each element goes to the position equal to the count, 0, 1, 2 and so on, which keeps the
    // source order and leaves no gaps.
    while (elements->hasMoreElements()) {
        // An element the source handed out as owned stays owned by the
        // cache: message-side collections make a new adapter per element,
        // and a borrowed handle to it would dangle.
        cached->setReferent(cached->getCount(), elements->nextElement());
    }
    return QuorReferentPtr(cached.release(), true);
}

} // namespace mapper::runtime
