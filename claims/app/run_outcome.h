// How the last Process and Send ended, and the exit status of a batch run
// ("BATCHRUN ... EXIT") that follows from them, so that a scheduled job can
// tell a refused or failed run from a good one. Claims that fail their
// checks are the run's normal work, not a failure of the run.
#pragma once

#include <string>

namespace corvix {

struct Ub92RunState;

enum class ProcessEnd {
    NotRun,  // no Process since start-up
    Done,    // the claims were processed (some may have failed their checks)
    Refused, // a check before the run stopped it: nothing was processed
    Failed,  // the run went wrong: its output cannot be trusted
};

struct ProcessOutcome {
    ProcessEnd end = ProcessEnd::NotRun;
    // One line saying why, for a refused or failed run.
    std::string reason;

    bool operator==(const ProcessOutcome&) const = default;
};

enum class SendEnd {
    NotRun, // no Send since start-up
    Done,   // the exchange ended without a known failure
    Failed, // the transfer client could not run or ended without completing
};

struct SendOutcome {
    SendEnd end = SendEnd::NotRun;
    std::string reason;

    bool operator==(const SendOutcome&) const = default;
};

// The one place where a UB-92 run's own failures decide how Process ended:
// a set-up that stopped the run refuses it; no claim file read when some
// were expected, a failed packaging of the upload, or system errors counted
// during the run (`systemErrors`) fail it. Everything else is done.
ProcessOutcome JudgeUb92Run(const Ub92RunState& run, int systemErrors);

// The exit statuses of the program.
enum ExitStatus : int {
    kExitDone = 0,         // the batch run did its work
    kExitNotStarted = 1,   // another copy runs, or the window could not be made
    kExitNeedsDisplay = 2, // a run that shows the window found no display
    kExitRunRefused = 3,   // start-up or pre-run checks stopped Process
    kExitRunFailed = 4,    // Process ran and failed (system errors, packaging)
    kExitSendFailed = 5,   // Send did not complete its exchange
};

struct BatchExit {
    int status = kExitDone;
    // The line that says why, empty for status 0.
    std::string line;

    bool operator==(const BatchExit&) const = default;
};

// The exit status of a batch run from its Process and Send: a refused or
// failed Process comes first, then a failed Send.
BatchExit BatchExitFor(const ProcessOutcome& process, const SendOutcome& send);

} // namespace corvix
