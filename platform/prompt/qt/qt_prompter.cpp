/*
 * Shows each question as a modal Qt message box and turns the button pressed into an Answer. Ask
 * converts the texts, maps icon and button set to their Qt counterparts, then blocks in exec()
 * until the box is closed.
 */
#include "platform/prompt/qt/qt_prompter.h"

#include <QMessageBox>
#include <QString>

#include "platform/text/text.h"

namespace platform::prompt {
namespace {

// QString::fromStdString expects UTF-8, so Windows-1252 bytes are converted first; otherwise
// accented letters would be garbled.
QString FromBytes(std::string_view s) {
    return QString::fromStdString(platform::text::Cp1252ToUtf8(s));
}

} // namespace

Answer QtPrompter::Ask(std::string_view text, std::string_view caption, Buttons buttons,
                       Icon icon) {
    QMessageBox box(parent_);
    box.setText(FromBytes(text));
    box.setWindowTitle(FromBytes(caption));
    switch (icon) {
    case Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    QMessageBox::StandardButtons set;
    // These sets match what Offers accepts for the same Buttons value. Keep both in step, or a
    // window could return an answer that a scripted plan may not give.
    switch (buttons) {
    case Buttons::Ok:
        set = QMessageBox::Ok;
        break;
    case Buttons::OkCancel:
        set = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case Buttons::YesNo:
        set = QMessageBox::Yes | QMessageBox::No;
        break;
    case Buttons::YesNoCancel:
        set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    case Buttons::RetryCancel:
        set = QMessageBox::Retry | QMessageBox::Cancel;
        break;
    case Buttons::AbortRetryIgnore:
        set = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        break;
    }
    box.setStandardButtons(set);
    switch (box.exec()) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Retry:
        return Answer::Retry;
    case QMessageBox::Abort:
        return Answer::Abort;
    case QMessageBox::Ignore:
        return Answer::Ignore;
    // Cancel has no case of its own: it arrives here, together with any other value exec() might
    // return.
    default:
        return Answer::Cancel;
    }
}

} // namespace platform::prompt
