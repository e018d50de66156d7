/*
 * Draws the progress model as a grid of labels and passes its changes on in batches. The model's
 * listener calls Changed, which marks a control and posts one event; ShowChanges, reached from
 * that event, the frame timer or a direct call, then copies the marked texts. QtRunWindows owns
 * the one progress window at a time and runs the results dialog. A label's object name and map key
 * are both its control number.
 */
#include "procs_dlg_view.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QScreen>

#include "claims/dialogs/errors_dlg.h"
#include "claims/dialogs/procs_dlg.h"
#include "errors_dlg_view.h"
#include "main_frame.h"
#include "qt_text.h"

namespace corvix::app {
namespace {

// The template's columns: carrier label, current-file and all-files counts
// on the left; caption, current value, "of", file total and run value on
// the right.
enum Column { kLabel, kCurrent, kRun, kGap, kCaption, kValue, kOf, kTotal, kRunValue };

// The event a change posts so that a loop other than the pump's shows it.
QEvent::Type ShowChangesEvent() {
    // The static registers the type on the first call, so posting and comparing use the same
    // number.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace

// CustomizeWindowHint switches off the default title bar hints.
CProcsDlgView::CProcsDlgView(CProcsDlg& model, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint), model_(model) {
    setWindowTitle(QString());
    setModal(false);
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(3);

    // Makes one label and files it under its control number, which is how later changes find it.
    // With value set, the label gets a sunken frame and right alignment for a count. Captions made
    // by head are not filed, so the model cannot change them.
    auto place = [&](int id, int row, int column, int span = 1, bool value = false) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::number(id));
        if (value) {
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            label->setMinimumWidth(48);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        grid->addWidget(label, row, column, 1, span);
        labels_[id] = label;
    };
    auto head = [&](const char* text, int row, int column) {
        auto* label = new QLabel(text, this);
        label->setAlignment(Qt::AlignCenter);
        grid->addWidget(label, row, column);
    };

    // kRunValue is 8, so a span of 9 covers the whole grid.
    place(CProcsDlg::kPhaseLine, 0, kLabel, kRunValue + 1);
    place(CProcsDlg::kFileLine, 1, kLabel, kRunValue + 1);
    place(CProcsDlg::kBillTypeLabel, 2, kLabel);
    place(CProcsDlg::kBillTypeValue, 2, kCurrent, 2);
    place(CProcsDlg::kTaxIdLabel, 2, kCaption);
    place(CProcsDlg::kTaxIdValue, 2, kValue, 4);
    head("Current File", 3, kCurrent);
    head("All Files", 3, kRun);
    head("Cur File", 3, kValue);
    head("All Files", 3, kRunValue);
    // The carrier rows start at grid row 4, beside the claim, passed and failed rows on the right;
    // the status line goes below the last carrier row.
    for (int i = 0; i < CProcsDlg::kCarrierRows; ++i) {
        const CProcsDlg::CarrierRow& row = CProcsDlg::kRows[static_cast<size_t>(i)];
        place(row.label, 4 + i, kLabel);
        place(row.current, 4 + i, kCurrent, 1, true);
        place(row.run, 4 + i, kRun, 1, true);
    }
    place(CProcsDlg::kClaimLabel, 4, kCaption);
    place(CProcsDlg::kClaimNumber, 4, kValue, 1, true);
    place(CProcsDlg::kOfLabel, 4, kOf);
    place(CProcsDlg::kFileTotal, 4, kTotal, 1, true);
    place(CProcsDlg::kRunTotal, 4, kRunValue, 1, true);
    place(CProcsDlg::kPassedLabel, 5, kCaption);
    place(CProcsDlg::kFilePassed, 5, kValue, 1, true);
    place(CProcsDlg::kRunPassed, 5, kRunValue, 1, true);
    place(CProcsDlg::kFailedLabel, 6, kCaption);
    place(CProcsDlg::kFileFailed, 6, kValue, 1, true);
    place(CProcsDlg::kRunFailed, 6, kRunValue, 1, true);
    place(CProcsDlg::kStatusLine, 4 + CProcsDlg::kCarrierRows, kLabel, kRunValue + 1);
    grid->setColumnMinimumWidth(kGap, 16);
    labels_[CProcsDlg::kPhaseLine]->setMinimumWidth(420);

    // The first texts are copied directly, since no listener has marked anything yet.
    for (const auto& [id, label] : labels_)
        label->setText(ToQt(model_.Text(id)));
    model_.SetChangeListener([this](int id) { Changed(id); });
    frameEnd_.setSingleShot(true);
    frameEnd_.setTimerType(Qt::PreciseTimer);
    connect(&frameEnd_, &QTimer::timeout, this, [this] { ShowChanges(); });
}

CProcsDlgView::~CProcsDlgView() {
    // The listener captures this view, so it must be gone from the model before the view is.
    model_.SetChangeListener(nullptr);
}

QLabel* CProcsDlgView::Control(int id) const {
    const auto it = labels_.find(id);
    return it == labels_.end() ? nullptr : it->second;
}

void CProcsDlgView::Changed(int id) {
    // The range check keeps the index inside changed_; a number in range without a label is marked
    // but never shown.
    if (id < CProcsDlg::kFirstControl || id > CProcsDlg::kLastControl) return;
    changed_[static_cast<size_t>(id - CProcsDlg::kFirstControl)] = true;
    anyChanged_ = true;
    // While an event waits, further changes just set marks: a hundred changes before the next turn
    // cost one event.
    if (!showPosted_) {
        showPosted_ = true;
        QCoreApplication::postEvent(this, new QEvent(ShowChangesEvent()));
    }
}

void CProcsDlgView::SetLabelFrame(std::chrono::milliseconds frame, Clock clock) {
    labelFrame_ = frame;
    clock_ = std::move(clock);
}

// Returns early when nothing is marked. When held back by the frame, the marks stay set for the
// timer's call.
void CProcsDlgView::ShowChanges() {
    if (!anyChanged_) return;
    if (labelFrame_.count() > 0) {
        const auto now = clock_ ? clock_() : std::chrono::steady_clock::now();
        const auto since = now - lastTexts_;
        if (textsGiven_ && since < labelFrame_) {
            // With a 40 ms frame and texts given 15 ms ago, the timer runs for 25 ms. Rounding up
            // keeps it from firing a fraction before the frame ends, and a timer already running
            // is left alone so that new changes cannot push the end back.
            if (!frameEnd_.isActive())
                frameEnd_.start(std::chrono::ceil<std::chrono::milliseconds>(labelFrame_ - since));
            return;
        }
        textsGiven_ = true;
        lastTexts_ = now;
        frameEnd_.stop();
    }
    anyChanged_ = false;
    for (const auto& [id, label] : labels_) {
        // This index is unchecked, so each placed label's number must lie between kFirstControl
        // and kLastControl.
        bool& changed = changed_[static_cast<size_t>(id - CProcsDlg::kFirstControl)];
        if (!changed) continue;
        changed = false;
        label->setText(ToQt(model_.Text(id)));
    }
}

bool CProcsDlgView::event(QEvent* event) {
    if (event->type() == ShowChangesEvent()) {
        // Cleared first, so that a change from here on posts a new event.
        showPosted_ = false;
        ShowChanges();
        return true;
    }
    return QDialog::event(event);
}

// Pending texts go in before adjustSize, because the size they need decides the centred position.
void CProcsDlgView::ShowCentred() {
    ShowChanges();
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->geometry();
        const Point at = CenterOnDesktop(desktop.width(), desktop.height(), width(), height());
        // The screen's own origin is added because its geometry need not start at 0,0.
        move(desktop.x() + at.x, desktop.y() + at.y);
    }
    show();
    // Paints now instead of waiting for an event loop.
    repaint();
}

void QtRunWindows::ShowProgress(CProcsDlg& dialog) {
    // The old view goes before the new one is made: its destructor clears the model's listener,
    // which would otherwise unhook the new view when both share a model.
    delete progress_;
    progress_ = new CProcsDlgView(dialog, parent_);
    progress_->SetLabelFrame(labelFrame_);
    progress_->ShowCentred();
}

void QtRunWindows::CloseProgress(CProcsDlg&) {
    delete progress_;
    // Null marks that no window is open, which ShowChanges tests.
    progress_ = nullptr;
}

void QtRunWindows::ShowChanges() {
    if (progress_) progress_->ShowChanges();
}

bool QtRunWindows::RunResults(CErrorsDlg& dialog) {
    return RunErrorsDialog(dialog, parent_) == static_cast<int>(CErrorsDlg::Result::Ok);
}

} // namespace corvix::app
