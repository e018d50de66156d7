// statements PROGRAMDIR: one patient-statement run over the practice in
// PROGRAMDIR, without the main window, in the regression mode TEST (the run
// clock pinned, the summary named ".sut", the run counters not saved).
//
// The tool makes what the main window's "Process Patient Statements"
// command makes: the directories of start-up (the claims directory from
// corvix1.ini, the program directory when it names none), corvix.out opened
// for appending, and a progress dialog, here one that prints every text it
// is given to standard output as "dialog <what>: <text>". Every message box
// is printed as "box: <text>" and answered No (or OK when it has no No), so
// the summary is never opened. Exit status 2 for bad usage; 1, with the path
// and the cause on standard error, when the run could not write its
// transfer file or its summary whole (the previous transfer file is then
// kept), or could not pack the transfer file; else 0.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "claims/editor/ps_run.h"
#include "claims/editor/ps_summary_file.h"
#include "claims/shell/progress_display.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/app_options.h"
#include "platform/fs/fs.h"
#include "platform/prompt/prompt.h"

namespace {

using platform::prompt::Answer;
using platform::prompt::Buttons;
using platform::prompt::Icon;

void Print(const char* what, std::string_view text) {
    std::printf("%s: %.*s\n", what, static_cast<int>(text.size()), text.data());
}

// The progress dialog's texts, in the order the run sets them.
class RecordingProgress final : public corvix::ProgressDisplay {
public:
    void SetStatusLine(std::string_view text) override { Print("dialog message", text); }
    void SetPhaseLine(std::string_view text) override { Print("dialog status", text); }
    void ClearFileInfo() override { Print("dialog clear", ""); }
    void SetClaimCounter(std::string_view text) override { Print("dialog claim", text); }
    void SetOfCounter(std::string_view text) override { Print("dialog of", text); }
    void ResetCarrierRows() override { Print("dialog carrier rows", ""); }
    void SetFileLine(std::string_view text) override { Print("dialog file", text); }
    void SetBillTypeLabel(std::string_view text) override { Print("dialog caption 1019", text); }
    void SetBillType(std::string_view text) override { Print("dialog practice", text); }
    void SetTaxIdLabel(std::string_view text) override { Print("dialog caption 1020", text); }
    void SetTaxId(std::string_view text) override { Print("dialog tax id", text); }
    void SetPassedCounter(std::string_view text) override { Print("dialog passed", text); }
    void SetFailedCounter(std::string_view text) override { Print("dialog failed", text); }
};

// Prints each box and answers No, so nothing is opened.
class NoPrompter final : public platform::prompt::Prompter {
public:
    Answer Ask(std::string_view text, std::string_view, Buttons buttons, Icon) override {
        Print("box", text);
        std::fflush(stdout);
        switch (buttons) {
        case Buttons::YesNo:
        case Buttons::YesNoCancel:
            return Answer::No;
        case Buttons::Ok:
        case Buttons::OkCancel:
            return Answer::Ok;
        case Buttons::RetryCancel:
        case Buttons::AbortRetryIgnore:
            return Answer::Cancel;
        }
        return Answer::Ok;
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: statements PROGRAMDIR\n", stderr);
        return 2;
    }
    std::string dir = argv[1];
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(dir, ec).lexically_normal().string();
    if (!ec) dir = absolute;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (!platform::fs::IsDirectory(dir)) {
        std::fprintf(stderr, "statements: %s is not a directory\n", dir.c_str());
        return 2;
    }

    NoPrompter prompter;
    corvix::ShellState& shell = corvix::StartShellIn(dir, &prompter, true);
    corvix::CAppOptions options;
    options.Load();
    corvix::SetAppOptions(&options);
    shell.claimsDir =
        options.ClaimDir.empty() ? shell.dataDir : corvix::InProgramDirectory(options.ClaimDir);
    shell.archiveDir = corvix::WithTrailingSeparator(shell.claimsDir) + "cvx/";
    if (!platform::fs::IsDirectory(shell.archiveDir)) platform::fs::MakeDirectory(shell.archiveDir);

    // What the command does around the run.
    shell.runType = corvix::kRunStatements;
    corvix::TheProcessLog().Open("a");
    RecordingProgress progress;
    const corvix::PsRunResult result = corvix::ProcessPatientStatements(&progress);
    corvix::TheProcessLog().Close();
    shell.runType = corvix::kRunNone;

    std::printf("summary: %s\n",
                platform::fs::ResolveCase(corvix::CSummaryFilePS::GetFileName()).c_str());
    std::fflush(stdout);
    int status = 0;
    if (!result.writeFailure.empty()) {
        std::fprintf(stderr, "statements: the run's output could not be written: %s\n",
                     result.writeFailure.c_str());
        status = 1;
    }
    if (result.packingFailed) {
        std::fputs("statements: the transfer file could not be packed\n", stderr);
        status = 1;
    }
    corvix::SetAppOptions(nullptr);
    corvix::SetShellPrompter(nullptr);
    return status;
}
