// QuorRunState: what one run of a mapping program collects, the errors that
// did not stop it and its log text, and whether an error stops it.
#pragma once

#include "mapper/values/quor_exception.h"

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

} // namespace mapper::runtime
