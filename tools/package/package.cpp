// package [--test] DIR: packs a practice's upload file as the end of a
// processing run does. The shell's directories become DIR; its corvix1.ini,
// insurance options file and run counters are loaded and the carrier output
// file tables built; then the carrier files of today (2001-09-01 with
// --test, which also turns on the regression mode) are packed into
// DIR/combined.out and encrypted with openssl. Prints every box text and
// status line as it is shown, then "result N" with PackageCombinedOutput's
// result. Exit status: 0 when the result is 1, else 1; 2 bad usage.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "claims/output/packaging.h"
#include "claims/shell/dbfile.h"
#include "claims/shell/progress_display.h"
#include "claims/shell/run_counters.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/app_options.h"
#include "claims/tables/ins_opt.h"
#include "claims/tables/insurance_file_table.h"
#include "claims/tables/insurance_table.h"
#include "platform/prompt/prompt.h"

namespace {

using platform::prompt::Answer;
using platform::prompt::Buttons;
using platform::prompt::Icon;

std::string OneLine(std::string_view text) {
    std::string line;
    for (char c : text)
        line += c == '\n' ? std::string("\\n") : std::string(1, c);
    return line;
}

class PrintingPrompter final : public platform::prompt::Prompter {
public:
    Answer Ask(std::string_view text, std::string_view, Buttons buttons, Icon) override {
        std::printf("box %s\n", OneLine(text).c_str());
        return platform::prompt::DefaultAnswer(buttons);
    }
};

class PrintingProgress final : public corvix::ProgressDisplay {
public:
    void SetStatusLine(std::string_view text) override {
        std::printf("status %s\n", OneLine(text).c_str());
    }
};

} // namespace

int main(int argc, char** argv) {
    bool test = argc == 3 && std::strcmp(argv[1], "--test") == 0;
    if (argc != 2 + (test ? 1 : 0) || argv[argc - 1][0] == '\0') {
        std::fprintf(stderr, "usage: package [--test] DIR\n");
        return 2;
    }
    std::error_code ec;
    std::string dir = std::filesystem::absolute(argv[argc - 1], ec).lexically_normal().string();
    if (ec) dir = argv[argc - 1];
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();

    PrintingPrompter prompter;
    corvix::ShellState& shell = corvix::StartShellIn(dir, &prompter, test);
    shell.runType = corvix::kRunUb92;

    corvix::CAppOptions options;
    options.Load();
    corvix::SetAppOptions(&options);
    shell.claimsDir = corvix::InProgramDirectory(options.ClaimDir);
    shell.archiveDir = corvix::WithTrailingSeparator(shell.claimsDir) + "cvx/";

    corvix::CInsOpt insuranceOptions;
    insuranceOptions.Load(dir, corvix::CInsOpt::kUb92);
    corvix::CInsuranceTable insurances;
    insurances.Build(insuranceOptions.Insurances());
    corvix::CInsuranceFileTable files;
    files.Build(insurances, insuranceOptions.InsuranceFiles());

    corvix::LoadRunCounters(corvix::TheRunCounters());
    corvix::CDBFile database;
    PrintingProgress progress;
    int result = corvix::PackageCombinedOutput(&progress, files, &database);
    std::printf("result %d\n", result);

    corvix::SetAppOptions(nullptr);
    corvix::SetShellPrompter(nullptr);
    return result == 1 ? 0 : 1;
}
