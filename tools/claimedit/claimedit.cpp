// claimedit [--answer ok|cancel|yes|no]... SUMMARY COMMAND...
//
// Opens the processing summary SUMMARY as the claim editor does, with the
// current directory as the program directory (ub92_db.dat is read there),
// and runs the commands in order:
//   next-error, prev-error, next-claim, prev-claim  the navigation commands
//   set FIELD TEXT   types TEXT into the form field FIELD (its standard name
//                    or its number) of the page shown
//   save             Save Claims
//   reprocess        writes a changed page back, moves the working copies
//                    over the claim files and closes without asking (the
//                    editor stays open when a claim file changed meanwhile)
//   close            closes the editor
//   wait             reads a line from standard input before going on, so
//                    that a caller can change files while the editor is open
// Questions are answered by the --answer options, in order (they may stand
// anywhere); once they run out a question gets its default answer. Every
// box is printed as "box: TEXT" on standard output.
//
// After opening and after each command the state is printed:
//   == COMMAND
//   file F page P error E display D box B line L errpage G
//   flags next-claim N previous-claim N next-error N previous-error N
//   | page line (one per line of the page, without its line end)
// Exit status 0; 1 when the summary is refused, or when a save or reprocess
// left something unwritten (a claim file changed since the editor opened
// it, or could not be written); 2 for bad usage or a command after the
// editor closed.
#include <cstdio>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "claims/editor/editor_doc.h"
#include "claims/shell/main_frame_host.h"
#include "claims/shell/shell_state.h"
#include "platform/prompt/prompt.h"
#include "platform/text/text.h"

namespace {

using platform::prompt::Answer;
using platform::prompt::Buttons;
using platform::prompt::Icon;

// Boxes to standard output, answered from the command line.
class AnsweringPrompter final : public platform::prompt::Prompter {
public:
    void Plan(Answer answer) { planned_.push_back(answer); }
    Answer Ask(std::string_view text, std::string_view, Buttons buttons, Icon) override {
        std::printf("box: %.*s\n", static_cast<int>(text.size()), text.data());
        Answer answer = platform::prompt::DefaultAnswer(buttons);
        if (!planned_.empty()) {
            answer = planned_.front();
            planned_.pop_front();
        }
        return answer;
    }

private:
    std::deque<Answer> planned_;
};

// The main window's part the editor uses: only its flags are kept.
class ConsoleFrame final : public corvix::MainFrameHost {
public:
    void SetMessageText(std::string_view) override {}
    void SetStatusMessage(std::string_view) override {}
    void SetStatusClaim(int, std::string_view) override {}
    corvix::NavigationFlags& Navigation() override { return flags; }
    void ChooseToolbar(corvix::ToolbarChoice) override {}
    void RunProcess(int) override {}

    corvix::NavigationFlags flags;
};

int Usage() {
    std::fputs("usage: claimedit [--answer ok|cancel|yes|no]... SUMMARY COMMAND...\n"
               "commands: next-error prev-error next-claim prev-claim set FIELD TEXT save "
               "reprocess close wait\n",
               stderr);
    return 2;
}

void PrintState(const std::string& title, corvix::CEditorDoc& doc,
                const corvix::NavigationFlags& flags) {
    std::printf("== %s\n", title.c_str());
    const corvix::CClaim* claim = doc.Claim();
    if (claim == nullptr) {
        std::printf("closed\n");
        return;
    }
    std::printf("file %d page %d error %d display %d box %s line %d errpage %d\n",
                claim->currentFileIndex, doc.currentPage, doc.currentError, doc.errorDisplayState,
                doc.errorBox.c_str(), doc.errorLine, doc.errorPage);
    std::printf("flags next-claim %d previous-claim %d next-error %d previous-error %d\n",
                flags.noNextClaim, flags.noPreviousClaim, flags.noNextError, flags.noPreviousError);
    for (int32_t row = 0; row < claim->linesPerPage; ++row) {
        std::string text = claim->PageLineText(row);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        std::printf("| %s\n", text.c_str());
    }
}

// The form record of a standard name or a field number; -1 when none.
int32_t FindField(const corvix::CEditorDoc& doc, const std::string& field) {
    const int32_t count = corvix::GetClaimFieldCount();
    std::optional<int32_t> number = platform::text::ParseInt32(field);
    for (int32_t i = 1; i <= count; ++i) {
        const corvix::FormFieldSpec* spec = doc.GetFieldSpec(i);
        if (spec == nullptr) continue;
        if (number ? spec->field_number == *number : spec->name == field) return i;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    AnsweringPrompter prompter;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg != "--answer") {
            args.emplace_back(arg);
            continue;
        }
        if (++i >= argc) return Usage();
        const std::string_view value = argv[i];
        if (value == "ok")
            prompter.Plan(Answer::Ok);
        else if (value == "cancel")
            prompter.Plan(Answer::Cancel);
        else if (value == "yes")
            prompter.Plan(Answer::Yes);
        else if (value == "no")
            prompter.Plan(Answer::No);
        else
            return Usage();
    }
    if (args.empty()) return Usage();

    std::error_code ec;
    const std::string programDir = std::filesystem::current_path(ec).string();
    corvix::ShellState& shell = corvix::StartShellIn(programDir, &prompter, false);
    shell.runType = corvix::kRunUb92;
    ConsoleFrame frame;
    corvix::SetMainFrameHost(&frame);

    int status = 0;
    bool notWritten = false;
    {
        corvix::CEditorDoc doc;
        if (!doc.OnOpenDocument(args[0])) {
            std::printf("refused\n");
            status = 1;
        } else {
            PrintState("open", doc, frame.flags);
        }
        for (size_t i = 1; status == 0 && i < args.size(); ++i) {
            const std::string& command = args[i];
            std::string title = command;
            if (doc.Claim() == nullptr) {
                std::fprintf(stderr, "claimedit: %s after the editor closed\n", command.c_str());
                status = 2;
                break;
            }
            if (command == "next-error") {
                doc.OnGoToNextError();
            } else if (command == "prev-error") {
                doc.OnGoToPreviousError();
            } else if (command == "next-claim") {
                doc.OnNextClaim();
            } else if (command == "prev-claim") {
                doc.OnPreviousClaim();
            } else if (command == "set" && i + 2 < args.size()) {
                const std::string& field = args[i + 1];
                const std::string& text = args[i + 2];
                title += " " + field + " " + text;
                i += 2;
                const int32_t record = FindField(doc, field);
                if (record < 0) {
                    std::fprintf(stderr, "claimedit: no field %s\n", field.c_str());
                    status = 2;
                    break;
                }
                corvix::ApplyFieldText(*doc.Claim(), doc.GetFieldLine(record),
                                       doc.GetFieldColumn(record), doc.GetFieldLength(record),
                                       text);
            } else if (command == "save") {
                if (!doc.OnSaveClaims()) notWritten = true;
            } else if (command == "reprocess") {
                if (!doc.PrepareReprocess()) notWritten = true;
            } else if (command == "close") {
                doc.OnCloseDocument();
            } else if (command == "wait") {
                // Everything printed so far is out before the wait, so the
                // caller knows where the editor stands.
                std::fflush(stdout);
                char line[256];
                if (std::fgets(line, sizeof line, stdin) == nullptr) {
                    std::fputs("claimedit: standard input ended during wait\n", stderr);
                    status = 2;
                    break;
                }
            } else {
                status = Usage();
                break;
            }
            PrintState(title, doc, frame.flags);
        }
    }
    std::fflush(stdout);
    corvix::SetMainFrameHost(nullptr);
    corvix::SetShellPrompter(nullptr);
    if (status == 0 && notWritten) status = 1;
    return status;
}
