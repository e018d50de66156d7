// The processing progress dialog drawn with Qt over its model: a modeless
// window without a title, centred on the desktop, whose static texts follow
// every change of the model. QtRunWindows gives Process its windows.
#pragma once

#include <QDialog>

#include <map>

#include "run_drivers.h"

class QLabel;

namespace corvix {
class CProcsDlg;
}

namespace corvix::app {

class CProcsDlgView final : public QDialog {
public:
    CProcsDlgView(CProcsDlg& model, QWidget* parent = nullptr);
    ~CProcsDlgView() override;

    // The label of a control number (null for one the dialog lacks).
    QLabel* Control(int id) const;
    // Shows the window centred on the desktop and paints it at once.
    void ShowCentred();

private:
    void Changed(int id);

    CProcsDlg& model_;
    std::map<int, QLabel*> labels_;
};

// The progress window over the parent, and the results dialog.
class QtRunWindows final : public RunWindows {
public:
    explicit QtRunWindows(QWidget* parent) : parent_(parent) {}
    void ShowProgress(CProcsDlg& dialog) override;
    void CloseProgress(CProcsDlg& dialog) override;
    bool RunResults(CErrorsDlg& dialog) override;

private:
    QWidget* parent_;
    CProcsDlgView* progress_ = nullptr;
};

} // namespace corvix::app
