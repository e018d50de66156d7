// ub92run [TEST] [-nochk] [BATCHRUN] DIR: one UB-92 processing run over the
// practice in DIR, without the main window. DIR is the program directory.
//
// The tool sets what start-up sets (the directories, corvix1.ini, the payer
// list, the archive directory, with TEST the regression clock), makes
// Process's preparations (corvix.out opened for appending, the clock texts,
// the counters zeroed, the run type UB-92) and runs the claims with a
// console progress view: phase, file and status lines go to standard error,
// as do the texts of message boxes, which are answered with their defaults.
// At the end it prints "Passed: N" and "Failed: N" to standard output.
// Exit status 2 for bad usage; 1, with the reason on standard error, when the
// run's set-up stopped, when no claim file could be read (a missing claims
// directory, inputs that cannot be opened, no form database; an empty
// directory, or files left out as too small, are no failure), when the 837
// translator did not translate an input file, when a report of the run (the
// summary, a brief error file, an edit report) could not be written whole
// (its path and the cause), or when packaging the upload failed; 0
// otherwise.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "claims/run/ub92_run.h"
#include "claims/shell/progress_display.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/run_counters.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/app_options.h"
#include "claims/tables/payor_data.h"
#include "platform/fs/fs.h"
#include "platform/prompt/prompt.h"

namespace {

// The run's lines on standard error; the counts after each claim are left
// out, so a run of many claims prints little.
class ConsoleProgress final : public corvix::ProgressDisplay {
public:
    void SetStatusLine(std::string_view text) override { Line("status", text); }
    void SetPhaseLine(std::string_view text) override { Line("phase", text); }
    void SetFileLine(std::string_view text) override { Line("file", text); }

private:
    static void Line(const char* what, std::string_view text) {
        if (text.empty()) return;
        std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(text.size()), text.data());
    }
};

int Usage() {
    std::fputs("usage: ub92run [TEST] [-nochk] [BATCHRUN] DIR\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    bool test = false, noCheck = false, batch = false;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i == argc - 1) {
            dir = arg;
        } else if (arg == "TEST") {
            test = true;
        } else if (arg == "-nochk") {
            noCheck = true;
        } else if (arg == "BATCHRUN") {
            batch = true;
        } else {
            return Usage();
        }
    }
    if (dir.empty() || dir == "TEST" || dir == "-nochk" || dir == "BATCHRUN") return Usage();
    std::error_code ec;
    std::string absolute = std::filesystem::absolute(dir, ec).lexically_normal().string();
    if (!ec) dir = absolute;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (!platform::fs::IsDirectory(dir)) {
        std::fprintf(stderr, "ub92run: %s is not a directory\n", dir.c_str());
        return 2;
    }

    // Start-up.
    platform::prompt::StderrPrompter prompter("box: ");
    corvix::ShellState& shell = corvix::StartShellIn(dir, &prompter, test);
    shell.checkFile = !noCheck;
    shell.batchRun = batch;

    corvix::CAppOptions options;
    options.Load();
    options.DataDir = shell.dataDir;
    corvix::SetAppOptions(&options);
    shell.claimsDir = corvix::InProgramDirectory(options.ClaimDir);
    shell.archiveDir = corvix::WithTrailingSeparator(shell.claimsDir) + "cvx/";
    if (!options.ClaimDir.empty() &&
        !platform::fs::IsDirectory(platform::fs::ResolveCase(shell.archiveDir)))
        platform::fs::MakeDirectory(shell.archiveDir);
    corvix::CPayorData payors;
    payors.Load(dir);
    corvix::SetPayorData(&payors);
    corvix::LoadRunCounters(corvix::TheRunCounters());

    // Process's preparations.
    corvix::TheProcessLog().Open("a");
    corvix::FormatClockStrings();
    corvix::LogCounters().Reset();
    corvix::Ub92RunState run;
    run.startTime = corvix::GetCurrentLocalTime();
    shell.runType = corvix::kRunUb92;

    ConsoleProgress progress;
    corvix::ProcessUb92Claims(&progress, 0, run);
    corvix::TheProcessLog().Close();

    std::printf("Passed: %d\nFailed: %d\n", run.passed, run.failed);
    std::fflush(stdout);
    int status = 0;
    for (const std::string& failure : corvix::Ub92RunFailures(run)) {
        std::fprintf(stderr, "ub92run: %s\n", failure.c_str());
        status = 1;
    }
    corvix::SetPayorData(nullptr);
    corvix::SetAppOptions(nullptr);
    corvix::SetShellPrompter(nullptr);
    return status;
}
