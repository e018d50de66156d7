// Message boxes and questions go through one Prompter, so that the programs'
// logic runs the same under a window, in a batch run and in tests.
#pragma once

#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::prompt {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class Icon { None, Information, Question, Warning, Error };
enum class Answer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

// Texts are the claims programs' bytes (Windows-1252); a window converts them
// at its boundary.
class Prompter {
public:
    virtual ~Prompter() = default;
    virtual Answer Ask(std::string_view text, std::string_view caption, Buttons buttons,
                       Icon icon) = 0;

    void Inform(std::string_view text, std::string_view caption = {}) {
        Ask(text, caption, Buttons::Ok, Icon::Information);
    }
    void Warn(std::string_view text, std::string_view caption = {}) {
        Ask(text, caption, Buttons::Ok, Icon::Warning);
    }
    void Error(std::string_view text, std::string_view caption = {}) {
        Ask(text, caption, Buttons::Ok, Icon::Error);
    }
    bool Confirm(std::string_view text, std::string_view caption = {}) {
        return Ask(text, caption, Buttons::YesNo, Icon::Question) == Answer::Yes;
    }
};

// The answer a box gives when nobody is there to press a button: its first
// (default) button.
Answer DefaultAnswer(Buttons buttons);
// Whether `answer` is one of the buttons the box shows.
bool Offers(Buttons buttons, Answer answer);

// A prompter for command-line tools and windowless runs: every box's text
// goes to standard error as one line, after `prefix` (so a checking script
// can tell the boxes from other output), and the box gets its default answer.
class StderrPrompter final : public Prompter {
public:
    StderrPrompter() = default;
    explicit StderrPrompter(std::string prefix) : prefix_(std::move(prefix)) {}
    Answer Ask(std::string_view text, std::string_view caption, Buttons buttons,
               Icon icon) override;

private:
    std::string prefix_;
};

// A prompter for the command-line tools that drive a session: every box is
// printed to `out` as "BOX caption: text" (flushed at once, so a checking
// script sees it while the session goes on) and answered with the next
// planned answer when the box offers it; an answer the box does not offer is
// used up and the box gets its default, as does every box once the plan has
// run out.
class PrintingPrompter final : public Prompter {
public:
    explicit PrintingPrompter(std::FILE* out = stdout) : out_(out) {}
    void Plan(Answer answer) { planned_.push_back(answer); }
    Answer Ask(std::string_view text, std::string_view caption, Buttons buttons,
               Icon icon) override;

private:
    std::FILE* out_;
    std::deque<Answer> planned_;
};

// The answer a command line names: ok, cancel, yes, no, retry, abort or
// ignore; nothing for any other text.
std::optional<Answer> AnswerNamed(std::string_view name);

// A prompter for tests and batch runs: it records every box and returns the
// planned answers in order; once they run out, each box gets its default.
class ScriptedPrompter final : public Prompter {
public:
    struct Shown {
        std::string text;
        std::string caption;
        Buttons buttons;
        Icon icon;
        Answer answer;
    };

    ScriptedPrompter() = default;
    explicit ScriptedPrompter(std::vector<Answer> planned)
        : planned_(planned.begin(), planned.end()) {}

    void Plan(Answer answer) { planned_.push_back(answer); }
    Answer Ask(std::string_view text, std::string_view caption, Buttons buttons,
               Icon icon) override;

    const std::vector<Shown>& History() const { return shown_; }
    std::vector<std::string> Texts() const;
    size_t PlannedLeft() const { return planned_.size(); }

private:
    std::deque<Answer> planned_;
    std::vector<Shown> shown_;
};

} // namespace platform::prompt
