// The processing progress dialog drawn with Qt over its model: a modeless
// window without a title, centred on the desktop, whose static texts follow
// the model. A run changes the counts after every claim, far more often than
// the window is painted: a change only marks its label, and the labels take
// their texts when the window is about to take events (ShowChanges, which
// the message pump calls before every working call; a change seen by an
// event loop of its own, such as a box's, is shown by the next turn of that
// loop). The labels can be held to one change of texts per frame of time:
// a change asked for sooner waits for the frame's end, when whichever event
// loop runs then shows it. QtRunWindows gives Process its windows.
#pragma once

#include <QDialog>
#include <QTimer>

#include <array>
#include <chrono>
#include <functional>
#include <map>

#include "run_drivers.h"

#include "claims/dialogs/procs_dlg.h"

class QLabel;

namespace corvix::app {

class CProcsDlgView final : public QDialog {
public:
    CProcsDlgView(CProcsDlg& model, QWidget* parent = nullptr);
    ~CProcsDlgView() override;

    // The label of a control number (null for one the dialog lacks).
    QLabel* Control(int id) const;
    // Shows the window centred on the desktop and paints it at once.
    void ShowCentred();
    // Gives the labels the model's texts that changed since the last call;
    // within a frame of the last texts given, only arranges for them to be
    // given when the frame ends.
    void ShowChanges();

    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // The labels take new texts at most once per `frame` (zero, the start
    // value: whenever asked); `clock` tells the time, the steady clock when
    // empty.
    void SetLabelFrame(std::chrono::milliseconds frame, Clock clock = {});

protected:
    bool event(QEvent* event) override;

private:
    void Changed(int id);

    CProcsDlg& model_;
    std::map<int, QLabel*> labels_;
    // The controls whose text changed since the labels last took theirs.
    std::array<bool, CProcsDlg::kLastControl - CProcsDlg::kFirstControl + 1> changed_{};
    bool anyChanged_ = false;
    // An event that shows the changes is waiting in the queue.
    bool showPosted_ = false;
    std::chrono::milliseconds labelFrame_{0};
    Clock clock_;
    // When the labels last took texts, once they have.
    std::chrono::steady_clock::time_point lastTexts_{};
    bool textsGiven_ = false;
    // Shows the changes held back when their frame ends.
    QTimer frameEnd_;
};

// The progress window over the parent, and the results dialog.
class QtRunWindows final : public RunWindows {
public:
    explicit QtRunWindows(QWidget* parent) : parent_(parent) {}
    void ShowProgress(CProcsDlg& dialog) override;
    void CloseProgress(CProcsDlg& dialog) override;
    bool RunResults(CErrorsDlg& dialog) override;
    // The progress window's labels take the texts changed since the last
    // call; nothing when no window is open.
    void ShowChanges();
    // The frame of the progress windows shown from now on (see
    // CProcsDlgView::SetLabelFrame).
    void SetLabelFrame(std::chrono::milliseconds frame) { labelFrame_ = frame; }

private:
    QWidget* parent_;
    std::chrono::milliseconds labelFrame_{0};
    CProcsDlgView* progress_ = nullptr;
};

} // namespace corvix::app
