/*
 * Answers message boxes without a window and defines which buttons each box has. DefaultAnswer and
 * Offers are the shared rules: the prompters start from the default, and those with a plan test
 * the planned answer with Offers. The two planned prompters differ on an answer that does not fit:
 * the scripted one throws, the printing one falls back to the default.
 */
#include "platform/prompt/prompt.h"

#include <cstdio>
#include <stdexcept>

namespace platform::prompt {

Answer DefaultAnswer(Buttons buttons) {
    switch (buttons) {
    case Buttons::Ok:
    case Buttons::OkCancel:
        return Answer::Ok;
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
        return Answer::Yes;
    case Buttons::RetryCancel:
        return Answer::Retry;
    case Buttons::AbortRetryIgnore:
        return Answer::Abort;
    }
    // Reached only by a value outside the enumerators; the switch covers every named one.
    return Answer::Ok;
}

// Caption and icon are not written. The text goes out by length because a string_view need not end
// in a zero byte.
Answer StderrPrompter::Ask(std::string_view text, std::string_view, Buttons buttons, Icon) {
    std::string line = prefix_;
    line.append(text);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    return DefaultAnswer(buttons);
}

// A new button set must be added here and in DefaultAnswer, and its default must be one of the
// answers accepted here.
bool Offers(Buttons buttons, Answer answer) {
    switch (buttons) {
    case Buttons::Ok:
        return answer == Answer::Ok;
    case Buttons::OkCancel:
        return answer == Answer::Ok || answer == Answer::Cancel;
    case Buttons::YesNo:
        return answer == Answer::Yes || answer == Answer::No;
    case Buttons::YesNoCancel:
        return answer == Answer::Yes || answer == Answer::No || answer == Answer::Cancel;
    case Buttons::RetryCancel:
        return answer == Answer::Retry || answer == Answer::Cancel;
    case Buttons::AbortRetryIgnore:
        return answer == Answer::Abort || answer == Answer::Retry || answer == Answer::Ignore;
    }
    return false;
}

Answer ScriptedPrompter::Ask(std::string_view text, std::string_view caption, Buttons buttons,
                             Icon icon) {
    Answer answer = DefaultAnswer(buttons);
    if (!planned_.empty()) {
        answer = planned_.front();
        // The answer leaves the plan before the check, so a refused one is used up, and its box
        // never reaches the history.
        planned_.pop_front();
        // A plan that answers with a button the box does not have is a
        // broken test script: say so at once rather than mislead.
        if (!Offers(buttons, answer))
            throw std::logic_error("planned answer is not a button of the box: " +
                                   std::string(text));
    }
    shown_.push_back(Shown{std::string(text), std::string(caption), buttons, icon, answer});
    return answer;
}

Answer PrintingPrompter::Ask(std::string_view text, std::string_view caption, Buttons buttons,
                             Icon) {
    std::string line = "BOX ";
    line.append(caption).append(": ").append(text).push_back('\n');
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
    Answer answer = DefaultAnswer(buttons);
    if (!planned_.empty()) {
        if (Offers(buttons, planned_.front())) answer = planned_.front();
        // Removed whether it fitted or not, so later answers stay in step with their boxes.
        planned_.pop_front();
    }
    return answer;
}

// The comparison is exact, case included: "OK" yields nothing.
std::optional<Answer> AnswerNamed(std::string_view name) {
    static constexpr std::pair<std::string_view, Answer> kNames[] = {
        {"ok", Answer::Ok},        {"cancel", Answer::Cancel}, {"yes", Answer::Yes},
        {"no", Answer::No},        {"retry", Answer::Retry},   {"abort", Answer::Abort},
        {"ignore", Answer::Ignore}};
    for (const auto& [text, answer] : kNames)
        if (text == name) return answer;
    return std::nullopt;
}

std::vector<std::string> ScriptedPrompter::Texts() const {
    std::vector<std::string> out;
    out.reserve(shown_.size());
    for (const auto& s : shown_)
        out.push_back(s.text);
    return out;
}

} // namespace platform::prompt
