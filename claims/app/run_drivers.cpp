#include "run_drivers.h"

#include <cstdio>

#include "claims/run/ub92_run.h"
#include "claims/setup/app_options.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/run_counters.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "platform/fs/fs.h"
#include "platform/prompt/prompt.h"

namespace corvix {

void UbRunDrivers::Process(int reprocess) {
    ShellState& shell = Shell();
    if (!platform::fs::Exists(platform::fs::ResolveCase(CAppOptions::SettingsPath()))) {
        ShellPrompter().Ask("You need to complete the Setup procedure before you can process "
                            "claims. Select Setup from the Process menu and fill in the fields on "
                            "each section.",
                            "", platform::prompt::Buttons::Ok, platform::prompt::Icon::Warning);
        return;
    }
    if (const int errors = LogCounters().errorPreProc; errors != 0) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Found Some Errors: Can't Run Process! CheckAllBeforeRun reports %d errors, "
                      "ErrorPreProc=%d\n",
                      0, errors);
        ShellPrompter().Ask(text, "", platform::prompt::Buttons::Ok,
                            platform::prompt::Icon::Warning);
        return;
    }
    LoadRunCounters(TheRunCounters());
    TheProcessLog().Open("a");
    FormatClockStrings();
    LogCounters().Reset();
    Ub92Run().claimsRead = 0;
    Ub92Run().startTime = GetCurrentLocalTime();
    shell.runType = kRunUb92;
    ProcessUb92Claims(nullptr, reprocess);
    TheProcessLog().Close();
}

} // namespace corvix
