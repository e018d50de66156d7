/*
 * Reduces a run's recorded failures to one outcome, and the outcomes of Process and Send to one
 * exit status, in two chains of tests where the first match wins, so the order of the tests is the
 * precedence.
 */
#include "run_outcome.h"

#include "claims/run/ub92_run.h"

namespace corvix {

ProcessOutcome JudgeUb92Run(const Ub92RunState& run, int systemErrors) {
    // The set-up's stop counts a system error too; it is the reason.
    if (!run.stopReason.empty())
        return {ProcessEnd::Refused, "the run stopped before its first claim: " + run.stopReason};
    // An unread file fails the run here only if no file was read; 0 files with no reason goes on
    // to the later tests.
    if (run.filesRead == 0 && !run.unreadReason.empty())
        return {ProcessEnd::Failed, "no claim file could be read: " + run.unreadReason};
    if (!run.translatorFailure.empty())
        return {ProcessEnd::Failed, "the 837 translator failed: " + run.translatorFailure};
    if (!run.reportWriteFailure.empty())
        return {ProcessEnd::Failed,
                "the run's reports could not be written: " + run.reportWriteFailure};
    if (run.packagingFailed)
        return {ProcessEnd::Failed, "the upload file could not be packed and encrypted; the "
                                    "carriers' files were kept (see corvix.out)"};
    if (systemErrors > 0)
        return {ProcessEnd::Failed, "system errors occurred during the run (see corvix.out)"};
    return {ProcessEnd::Done, ""};
}

BatchExit BatchExitFor(const ProcessOutcome& process, const SendOutcome& send) {
    switch (process.end) {
    case ProcessEnd::Refused:
        return {kExitRunRefused, "Process was refused: " + process.reason};
    case ProcessEnd::Failed:
        return {kExitRunFailed, "Process failed: " + process.reason};
    case ProcessEnd::NotRun:
    case ProcessEnd::Done:
        break;
    }
    // Reached only after Process is Done or NotRun: a refused Process with a failed Send gives
    // status 3, and the Send reason is dropped.
    if (send.end == SendEnd::Failed) return {kExitSendFailed, "Send failed: " + send.reason};
    return {};
}

} // namespace corvix
