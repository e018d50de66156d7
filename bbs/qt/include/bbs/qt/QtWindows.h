// The caller's windows for the bulletin-board library under Qt. The library
// runs on the caller's worker thread and only calls CWnd; these keep what it
// set (the library reads its own log text back from here, never from a
// widget) and post every change to the widget on the user-interface thread.
// A widget must outlive the window object that shows it.
#pragma once

#include "bbs/CommParams.h"
#include "platform/prompt/prompt.h"

#include <QPointer>
#include <QWidget>

#include <mutex>
#include <string>

namespace dialtor::qt {

// A text control, log window or progress bar. Texts are the library's bytes
// (Windows-1252), converted for the widget.
class QtWindow : public CWnd {
public:
    explicit QtWindow(QWidget* widget);

    void SetWindowText(const std::string& text) override;
    std::string GetWindowText() const override;
    void SetRange(int lower, int upper) override;
    void SetPos(int pos) override;
    void RedrawWindow() override;

    QWidget* Widget() const { return widget_; }

private:
    // Runs `apply` with the widget on the widget's thread: at once when
    // called there, else posted to it.
    template <class Apply> void Post(Apply apply);

    QPointer<QWidget> widget_;
    mutable std::mutex mutex_;
    std::string text_;
};

// The owner window: its message boxes are asked on the user-interface thread
// (by `prompter`, a QtPrompter over the widget unless given) while the asking
// thread waits for the answer.
class QtOwnerWindow : public QtWindow {
public:
    explicit QtOwnerWindow(QWidget* widget, platform::prompt::Prompter* prompter = nullptr);
    ~QtOwnerWindow() override;

    platform::prompt::Prompter* GetPrompter() override { return &bridge_; }

private:
    class UiThreadPrompter : public platform::prompt::Prompter {
    public:
        UiThreadPrompter(QtOwnerWindow& owner) : owner_(owner) {}
        platform::prompt::Answer Ask(std::string_view text, std::string_view caption,
                                     platform::prompt::Buttons buttons,
                                     platform::prompt::Icon icon) override;

    private:
        QtOwnerWindow& owner_;
    };

    platform::prompt::Prompter* prompter_;
    platform::prompt::Prompter* ownPrompter_ = nullptr;
    UiThreadPrompter bridge_{*this};
};

} // namespace dialtor::qt
