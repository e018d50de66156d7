// The Prompter shown as Qt message boxes, for the programs' user-interface
// thread.
#pragma once

#include "platform/prompt/prompt.h"

class QWidget;

namespace platform::prompt {

class QtPrompter final : public Prompter {
public:
    explicit QtPrompter(QWidget* parent = nullptr) : parent_(parent) {}
    Answer Ask(std::string_view text, std::string_view caption, Buttons buttons,
               Icon icon) override;

private:
    QWidget* parent_;
};

} // namespace platform::prompt
