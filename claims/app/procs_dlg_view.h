// The processing progress dialog drawn with Qt over its model: a modeless
// window without a title, centred on the desktop, whose static texts follow
// the model. A run changes the counts after every claim, far more often than
// the window is painted: a change only marks its label, and the labels take
// their texts when the window is about to take events (ShowChanges, which
// the message pump calls before every working call; a change seen by an
// event loop of its own, such as a box's, is shown by the next turn of that
// loop). QtRunWindows gives Process its windows.
#pragma once

#include <QDialog>

#include <array>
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
    // Gives the labels the model's texts that changed since the last call.
    void ShowChanges();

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

private:
    QWidget* parent_;
    CProcsDlgView* progress_ = nullptr;
};

} // namespace corvix::app
