// prerun [--test] DIR: the checks Process makes before a run, over the
// practice in DIR, without the main window.
//
// DIR is set up as the program's start-up does it (the shell's state, the
// start-up checks with their options record and payer list; boxes go to
// standard error after "box: " and get their default answers), then the
// pre-run checks run. The tool prints the resulting options.err, then
// "problems: N", and exits 0 when N is 0, else 1 (2 for bad usage).
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "claims/checks/pre_run_checks.h"
#include "claims/checks/startup_checks.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/app_options.h"
#include "platform/fs/fs.h"
#include "platform/fs/textfile.h"
#include "platform/prompt/prompt.h"

namespace {

// Start-up without windows: the setup sheet is cancelled and documents are
// not shown (options.err is printed at the end anyway).
class NoWindows final : public corvix::StartupWindows {
public:
    bool RunSetupSheet(std::string_view) override { return false; }
    void ShowTextDocument(std::string_view, std::string_view) override {}
};

int Usage() {
    std::fputs("usage: prerun [--test] DIR\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    bool test = false;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--test" && i < argc - 1)
            test = true;
        else if (i == argc - 1 && arg != "--test")
            dir = arg;
        else
            return Usage();
    }
    if (dir.empty()) return Usage();
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(dir, ec).lexically_normal().string();
    if (!ec) dir = absolute;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (!platform::fs::IsDirectory(dir)) {
        std::fprintf(stderr, "prerun: %s is not a directory\n", dir.c_str());
        return 2;
    }

    platform::prompt::StderrPrompter prompter("box: ");
    corvix::StartShellIn(dir, &prompter, test);
    NoWindows windows;
    corvix::StartupRequests requests;
    requests.test = test;
    corvix::RunStartupChecks(requests, windows);

    const int problems = corvix::CheckAllBeforeRun(true);

    platform::fs::TextFile err;
    if (err.Open(corvix::SystemErrorFilePath(), "r")) {
        const std::string text = err.ReadAll();
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    std::printf("problems: %d\n", problems);
    std::fflush(stdout);

    corvix::FreeInsuredIdPictures();
    corvix::FreeReferenceObjects();
    corvix::SetAppOptions(nullptr);
    corvix::SetShellPrompter(nullptr);
    return problems == 0 ? 0 : 1;
}
