/*
 * Passes a worker's window changes and questions to the thread that owns the widget. Setters keep
 * the value on the calling thread, then hand a small function to Post, which runs it at once on
 * the widget's thread or queues it there without waiting. Questions do wait: Ask blocks a worker
 * until the prompter has answered, so the widget's thread must keep running its event loop
 * meanwhile.
 */
#include "bbs/qt/QtWindows.h"

#include "platform/prompt/qt/qt_prompter.h"
#include "platform/text/text.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextEdit>
#include <QThread>

namespace dialtor::qt {

namespace {

QString FromBytes(const std::string& text) {
    return QString::fromStdString(platform::text::Cp1252ToUtf8(text));
}

// Picks the setter by the widget's class; a widget of no listed class shows the text as its window
// title.
void ShowText(QWidget* widget, const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        plain->setPlainText(text);
        // Replacing the whole text puts the view back at the top, so it is scrolled down again to
        // keep the newest lines in sight.
        plain->verticalScrollBar()->setValue(plain->verticalScrollBar()->maximum());
    } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
        rich->setPlainText(text);
        rich->verticalScrollBar()->setValue(rich->verticalScrollBar()->maximum());
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
    } else {
        widget->setWindowTitle(text);
    }
}

} // namespace

QtWindow::QtWindow(QWidget* widget) : widget_(widget) {}

// `apply` may run after the caller has returned, so it must capture values, not references to the
// caller's locals.
template <class Apply> void QtWindow::Post(Apply apply) {
    QWidget* widget = widget_;
    if (!widget) return;
    if (QThread::currentThread() == widget->thread()) {
        apply(widget);
        return;
    }
    // The widget may be deleted while the call is queued; the guard is then null and the call does
    // nothing.
    QPointer<QWidget> guard(widget);
    QMetaObject::invokeMethod(
        widget,
        [guard, apply]() {
            if (guard) apply(guard.data());
        },
        Qt::QueuedConnection);
}

void QtWindow::SetWindowText(const std::string& text) {
    {
        // The lock ends before Post: on the widget's own thread Post changes the widget at once,
        // and a slot that then called GetWindowText would deadlock on a mutex still held.
        std::lock_guard<std::mutex> lock(mutex_);
        text_ = text;
    }
    QString shown = FromBytes(text);
    Post([shown](QWidget* w) { ShowText(w, shown); });
}

std::string QtWindow::GetWindowText() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
}

void QtWindow::SetRange(int lower, int upper) {
    CWnd::SetRange(lower, upper);
    Post([lower, upper](QWidget* w) {
        if (auto* bar = qobject_cast<QProgressBar*>(w)) bar->setRange(lower, upper);
    });
}

void QtWindow::SetPos(int pos) {
    CWnd::SetPos(pos);
    Post([pos](QWidget* w) {
        if (auto* bar = qobject_cast<QProgressBar*>(w)) bar->setValue(pos);
    });
}

void QtWindow::RedrawWindow() {
    Post([](QWidget* w) { w->update(); });
}

QtOwnerWindow::QtOwnerWindow(QWidget* widget, platform::prompt::Prompter* prompter)
    : QtWindow(widget), prompter_(prompter) {
    // Only a prompter made here is also kept in ownPrompter_. A given one stays the caller's, and
    // the destructor's delete then acts on null.
    if (!prompter_) prompter_ = ownPrompter_ = new platform::prompt::QtPrompter(widget);
}

QtOwnerWindow::~QtOwnerWindow() {
    delete ownPrompter_;
}

platform::prompt::Answer QtOwnerWindow::UiThreadPrompter::Ask(std::string_view text,
                                                              std::string_view caption,
                                                              platform::prompt::Buttons buttons,
                                                              platform::prompt::Icon icon) {
    platform::prompt::Prompter* prompter = owner_.prompter_;
    QWidget* widget = owner_.Widget();
    // A blocking queued call to the current thread would deadlock, so that case asks directly, as
    // does a window whose widget is gone.
    if (!widget || QThread::currentThread() == widget->thread())
        return prompter->Ask(text, caption, buttons, icon);
    // The worker waits here until the user-interface thread has the answer.
    platform::prompt::Answer answer = platform::prompt::DefaultAnswer(buttons);
    std::string t(text);
    std::string c(caption);
    // Capturing locals by reference works because the blocking connection returns only after the
    // function has run. If it could not be delivered, `answer` keeps the default for these
    // buttons.
    QMetaObject::invokeMethod(
        widget, [&]() { answer = prompter->Ask(t, c, buttons, icon); },
        Qt::BlockingQueuedConnection);
    return answer;
}

} // namespace dialtor::qt
