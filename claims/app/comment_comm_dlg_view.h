// The transfer dialog "Sending Claims And Receiving Reports..." drawn with Qt
// over its model: the status, modem, speed and file texts, the progress bar,
// the percentage and the two times, and "Abort Connection". The worker's
// library writes the controls through the bulletin-board library's Qt
// windows, which post each change to the widget here; the dialog's own boxes
// are asked on the user-interface thread while the worker waits.
#pragma once

#include <QDialog>

#include <memory>
#include <vector>

#include "bbs/qt/QtWindows.h"
#include "communication_worker.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace corvix::app {

class CCommentCommDlgView final : public QDialog {
public:
    // Binds the controls into the model; `prompter` answers the dialog's
    // boxes (a Qt box over the dialog unless given).
    CCommentCommDlgView(CCommentCommDlg& model, QWidget* parent = nullptr,
                        platform::prompt::Prompter* prompter = nullptr);
    ~CCommentCommDlgView() override;

    // Shows the dialog modeless, centred over its parent.
    void ShowCentred();

    QLabel* Control(int id) const;
    QProgressBar* ProgressBar() const { return progress_; }
    QPushButton* AbortButton() const { return abort_; }

private:
    CCommentCommDlg& model_;
    std::vector<std::pair<int, QLabel*>> labels_;
    QProgressBar* progress_;
    QPushButton* abort_;
    std::vector<std::unique_ptr<dialtor::qt::QtWindow>> windows_;
    std::unique_ptr<dialtor::qt::QtOwnerWindow> owner_;
};

// The program's transfer dialog for the worker: created over the main
// window when a transfer starts, destroyed when it ends.
class QtTransferDialogWindow final : public TransferDialogWindow {
public:
    // `prompter` answers the dialog's boxes (a Qt box over the dialog unless
    // given; a run without a display gives its own).
    explicit QtTransferDialogWindow(QWidget* parent, platform::prompt::Prompter* prompter = nullptr)
        : parent_(parent), prompter_(prompter) {}
    ~QtTransferDialogWindow() override { Destroy(); }
    void Create(CCommentCommDlg& dialog) override;
    void Destroy() override;
    CCommentCommDlgView* View() const { return view_; }

private:
    QWidget* parent_;
    platform::prompt::Prompter* prompter_;
    CCommentCommDlgView* view_ = nullptr;
};

} // namespace corvix::app
