// corvlink-session [options]: runs one session of the communications front
// end headless, in the current folder, as Connect and transfer runs it: the
// settings come from Corvlink.ini and corvix1.ini of the current folder, the
// transfer library is linked in (not loaded from libdialtor.so). Every box is
// printed as "BOX caption: text" and answered from the options, every text
// the library sets on the status line as "StatusLine: text", and at the end
// "Flags: upgrade=N patch=N" and "Exit N" (the worker's exit code).
//
//   --answer ANSWER   the answer to the next box: ok, cancel, yes, no, retry,
//                     abort or ignore (repeatable; boxes beyond the answers
//                     take their first button)
//   --stretch N       session time runs N times slower than real time
//   --abort-on TEXT   presses Abort Transfer once, when the status line first
//                     shows a text that holds TEXT
//   --showlog         the library writes the host's text to the log box,
//                     printed as "LogWindow: line"
#include "bbs/SessionClock.h"
#include "bbs/TransferMonitor.h"
#include "bbs/qnx/LinkedExports.h"
#include "claims/shell/text_helpers.h"
#include "commfront/app_options.h"
#include "commfront/comm_worker.h"
#include "platform/prompt/prompt.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::prompt::Answer;

void Print(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The status line: prints each text and presses Abort Transfer once when
// the text holds the --abort-on text.
class StatusLine : public dialtor::CWnd {
public:
    void SetWindowText(const std::string& text) override {
        CWnd::SetWindowText(text);
        Print("StatusLine: " + text);
        if (!abortOn.empty() && !pressed && text.find(abortOn) != std::string::npos) {
            pressed = true;
            if (std::atomic<int>* flag = flags->sessionAbortFlag.load()) {
                int none = 0;
                flag->compare_exchange_strong(none, 1);
            }
        }
    }
    std::string abortOn;
    bool pressed = false;
    corvlink::FrontEndFlags* flags = nullptr;
};

class LogWindow : public dialtor::CWnd {
public:
    void SetWindowText(const std::string& text) override {
        CWnd::SetWindowText(text);
        std::string shown = text;
        const size_t lf = shown.rfind('\n');
        if (lf != std::string::npos) shown.erase(0, lf + 1);
        Print("LogWindow: " + shown);
    }
};

class Owner : public dialtor::CWnd {
public:
    platform::prompt::Prompter* GetPrompter() override { return &prompter; }
    platform::prompt::PrintingPrompter prompter;
};

int Usage(const std::string& problem) {
    std::fprintf(stderr,
                 "corvlink-session: %s\nusage: corvlink-session [--answer ANSWER]... "
                 "[--stretch N] [--abort-on TEXT] [--showlog]\n",
                 problem.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Owner owner;
    StatusLine status;
    LogWindow log;
    bool showLog = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--showlog") {
            showLog = true;
            continue;
        }
        if (arg != "--answer" && arg != "--stretch" && arg != "--abort-on")
            return Usage("unknown option " + arg);
        if (i + 1 >= argc) return Usage(arg + " needs a value");
        const std::string value = argv[++i];
        if (arg == "--answer") {
            std::optional<Answer> answer = platform::prompt::AnswerNamed(value);
            if (!answer) return Usage("unknown answer " + value);
            owner.prompter.Plan(*answer);
        } else if (arg == "--stretch") {
            int factor = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), factor);
            if (ec != std::errc() || end != value.data() + value.size() || factor < 1)
                return Usage("--stretch needs a number of 1 or more");
            dialtor::SetDefaultSessionClock(
                std::make_shared<dialtor::StretchedSessionClock>(factor));
        } else {
            status.abortOn = value;
        }
    }

    std::error_code ec;
    const std::string here = std::filesystem::current_path(ec).string();
    corvlink::CAppOptions options(here, owner.prompter);
    options.Reset();
    options.Load();
    corvlink::FrontEndFlags flags;
    status.flags = &flags;
    dialtor::SetApplicationPrompter(&owner.prompter);

    int exitCode = 0;
    if (corvix::IsBlank(options.CorvixDir) || corvix::IsBlank(options.ClaimDir)) {
        owner.prompter.Ask("You need to enter an <Corvix Program Directory> and a <Claims "
                           "Directory> in the setup dialog box to be able to send!",
                           {}, platform::prompt::Buttons::Ok, platform::prompt::Icon::Warning);
    } else {
        corvlink::WorkerContext context;
        context.startDirectory = here;
        context.programDirectory = options.CorvixDir;
        context.claimsDirectory = options.ClaimDir;
        context.flags = &flags;
        context.statusLine = &status;
        context.logWindow = showLog ? &log : nullptr;
        context.owner = &owner;
        exitCode = corvlink::CommWorkerThread(context, dialtor::LinkedDialtorExports());
    }
    Print("Flags: upgrade=" + std::to_string(flags.upgradeReceived.load()) +
          " patch=" + std::to_string(flags.patchReceived.load()));
    Print("Exit " + std::to_string(exitCode));
    dialtor::SetApplicationPrompter(nullptr);
    return 0;
}
