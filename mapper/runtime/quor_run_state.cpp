/*
 * Collects a run's errors and log lines, and decides by severity which errors end the run.
 */
#include "mapper/runtime/quor_run_state.h"

namespace mapper::runtime {

using mapper::values::QuorException;

QuorRunState::QuorRunState() = default;
QuorRunState::~QuorRunState() = default;

void QuorRunState::reset() {
    // The stop-on-error setting survives a reset.
    errors_.clear();
    log_.clear();
}

void QuorRunState::addError(const QuorException& exception) {
    errors_.push_back(exception);
}

const QuorException& QuorRunState::getError(int index) const {
    // An index out of range, negative ones included, throws std::out_of_range.
    return errors_.at(size_t(index));
}

// Fatal errors stop the run regardless of the setting; warnings do not stop it.
bool QuorRunState::stopsRun(const QuorException& exception) const {
    return exception.getSeverity() == mapper::values::ES_Fatal ||
           (exception.getSeverity() == mapper::values::ES_Error && stopOnError_);
}

void QuorRunState::appendLog(const std::u16string& text) {
    log_ += text;
    log_ += char16_t(10);
}

} // namespace mapper::runtime
