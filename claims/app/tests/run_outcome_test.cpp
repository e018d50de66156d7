// How a run's own record decides the way Process ended, and the exit status
// a batch run takes from Process and Send.
#include "run_outcome.h"

#include <gtest/gtest.h>

#include "claims/run/ub92_run.h"

namespace corvix {
namespace {

TEST(RunOutcomeTest, TheRunsRecordDecidesHowProcessEnded) {
    struct Case {
        const char* what;
        std::string stopReason;
        int filesRead;
        std::string unreadReason;
        bool packagingFailed;
        int systemErrors;
        ProcessEnd end;
        std::string translatorFailure;
        std::string reportWriteFailure;
    };
    const Case cases[] = {
        {"a clean run", "", 2, "", false, 0, ProcessEnd::Done, "", ""},
        // Claims that fail their checks are the run's work, not its failure;
        // an empty claims folder has nothing to do.
        {"nothing waiting", "", 0, "", false, 0, ProcessEnd::Done, "", ""},
        {"one file of two unreadable", "", 1, "cannot open the claim file x", false, 0,
         ProcessEnd::Done, "", ""},
        {"set-up stopped", "***ERROR***  Unable to read pin.rules", 0, "", false, 1,
         ProcessEnd::Refused, "", ""},
        {"no file could be read", "", 0, "the claims directory /p/claims/ does not exist", false, 0,
         ProcessEnd::Failed, "", ""},
        {"packaging failed", "", 3, "", true, 1, ProcessEnd::Failed, "", ""},
        {"system errors", "", 3, "", false, 2, ProcessEnd::Failed, "", ""},
        // A failed translation or a report not written whole fails the run
        // even where no system error was counted for it.
        {"translator failed", "", 1, "", false, 0, ProcessEnd::Failed, "claims.837: exit status 2",
         ""},
        {"summary not written", "", 2, "", false, 0, ProcessEnd::Failed, "",
         "/p/summary.txt: No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ub92RunState run;
        run.stopReason = c.stopReason;
        run.filesRead = c.filesRead;
        run.unreadReason = c.unreadReason;
        run.packagingFailed = c.packagingFailed;
        run.translatorFailure = c.translatorFailure;
        run.reportWriteFailure = c.reportWriteFailure;
        const ProcessOutcome outcome = JudgeUb92Run(run, c.systemErrors);
        EXPECT_EQ(outcome.end, c.end);
        EXPECT_EQ(outcome.reason.empty(), c.end == ProcessEnd::Done) << outcome.reason;
        if (!c.stopReason.empty()) {
            EXPECT_NE(outcome.reason.find(c.stopReason), std::string::npos) << outcome.reason;
        }
        for (const std::string& cause : {c.translatorFailure, c.reportWriteFailure}) {
            if (!cause.empty()) {
                EXPECT_NE(outcome.reason.find(cause), std::string::npos) << outcome.reason;
            }
        }
        if (c.filesRead == 0 && !c.unreadReason.empty()) {
            EXPECT_NE(outcome.reason.find(c.unreadReason), std::string::npos) << outcome.reason;
        }
    }
}

TEST(RunOutcomeTest, TheExitStatusOfABatchRun) {
    const ProcessOutcome done{ProcessEnd::Done, ""};
    const ProcessOutcome refused{ProcessEnd::Refused, "no setup"};
    const ProcessOutcome failed{ProcessEnd::Failed, "packaging"};
    const SendOutcome notRun{};
    const SendOutcome sent{SendEnd::Done, ""};
    const SendOutcome sendFailed{SendEnd::Failed, "exit status 1"};
    struct Case {
        ProcessOutcome process;
        SendOutcome send;
        int status;
        const char* line;
    };
    const Case cases[] = {
        {done, notRun, kExitDone, ""},
        {done, sent, kExitDone, ""},
        {refused, notRun, kExitRunRefused, "Process was refused: no setup"},
        {failed, notRun, kExitRunFailed, "Process failed: packaging"},
        {done, sendFailed, kExitSendFailed, "Send failed: exit status 1"},
        // The run's own end comes first.
        {refused, sendFailed, kExitRunRefused, "Process was refused: no setup"},
        {failed, sendFailed, kExitRunFailed, "Process failed: packaging"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BatchExitFor(c.process, c.send), (BatchExit{c.status, c.line}))
            << static_cast<int>(c.process.end) << " " << static_cast<int>(c.send.end);
    // The statuses differ from each other and from a good run.
    EXPECT_NE(kExitRunRefused, kExitRunFailed);
    EXPECT_NE(kExitRunFailed, kExitSendFailed);
    EXPECT_NE(kExitNeedsDisplay, kExitDone);
}

} // namespace
} // namespace corvix
