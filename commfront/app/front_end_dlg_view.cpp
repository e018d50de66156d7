/*
 * Puts the main window over its model and passes events both ways. Button clicks call the model;
 * the model reports back through the changed service, which leads to ShowButtons, and writes
 * through the wrapped status and log controls. The constructor fills in a working default for each
 * service the caller left out, then creates the model, gives it the windows and starts it. Closing
 * may have to wait for a running session: reject asks the model first, and ShowButtons finishes
 * the job once the session has ended.
 */
#include "front_end_dlg_view.h"

#include "bbs/qt/ModemSetupDialog.h"
#include "comm_setup_dlg_view.h"
#include "platform/process/process.h"
#include "platform/prompt/qt/qt_prompter.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvlink::app {

CFrontEndDlgView::CFrontEndDlgView(std::string startDirectory, bool showLog,
                                   CFrontEndDlg::SessionRunner runSession,
                                   platform::prompt::Prompter* prompter,
                                   CFrontEndDlg::ProgramStarter startProgram,
                                   CFrontEndDlg::SetupRunner runSetup,
                                   corvix::CommunicationModems* modems) {
    setWindowTitle("Corvlink");
    // Without a prompter from the caller the window makes its own and keeps it in ownPrompter_; a
    // caller's prompter is only borrowed and must outlive the window.
    if (!prompter) {
        ownPrompter_ = std::make_unique<platform::prompt::QtPrompter>(this);
        prompter = ownPrompter_.get();
    }
    prompter_ = prompter;

    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout();
    connect_ = new QPushButton("Connect and transfer", this);
    abort_ = new QPushButton("Abort Transfer", this);
    setup_ = new QPushButton("Setup", this);
    help_ = new QPushButton("&Help", this);
    exit_ = new QPushButton("&Exit", this);
    connect_->setDefault(true);
    // ShowButtons does not touch this button, so it stays disabled.
    help_->setEnabled(false);
    for (QPushButton* b : {connect_, abort_, setup_, help_, exit_})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    status_ = new QLabel(this);
    status_->setAlignment(Qt::AlignCenter);
    status_->setMinimumWidth(420);
    layout->addWidget(status_);
    log_ = new QPlainTextEdit(this);
    log_->setReadOnly(true);
    log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    log_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    log_->setMinimumHeight(160);
    layout->addWidget(log_);

    // The About box is offered from the dialog's context menu.
    auto* about = new QAction("&About Corvlink...", this);
    addAction(about);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(about, &QAction::triggered, this, &CFrontEndDlgView::ShowAbout);

    // The model and the modem services get plain pointers to these wrappers, so the members must
    // stay alive as long as those use them.
    statusWindow_ = std::make_unique<dialtor::qt::QtWindow>(status_);
    logWindow_ = std::make_unique<dialtor::qt::QtWindow>(log_);
    owner_ = std::make_unique<dialtor::qt::QtOwnerWindow>(this, prompter_);

    CFrontEndDlg::Services services;
    services.prompter = prompter_;
    services.runSession = std::move(runSession);
    QPointer<CFrontEndDlgView> self(this);
    // Lets the session hand work to the window's thread. The queued call runs later from the event
    // loop, not inside the caller. The pointer turns null when the window is destroyed, and it is
    // tested again on running because the window can go while the task waits.
    services.post = [self](std::function<void()> task) {
        if (!self) return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, task = std::move(task)]() {
                if (self) task();
            },
            Qt::QueuedConnection);
    };
    services.startProgram = startProgram ? std::move(startProgram) : [](const std::string& path) {
        return platform::process::StartDetached({path}).started;
    };
    // The default shows the setup window modally over this one. It returns true only when OK was
    // pressed and the model's checks passed.
    services.runSetup = runSetup ? std::move(runSetup) : [this](CCommSetupDlg& dialog) {
        CCommSetupDlgView view(dialog, this);
        return view.exec() == QDialog::Accepted;
    };
    if (!modems) {
        // The first function reads model_, which does not exist until further down, so TapiModems
        // must not call it while being constructed.
        tapiModems_ = std::make_unique<TapiModems>(
            [this]() { return model_->AppOptions().CorvixDir; }, dialtor::qt::ShowModemSetupDialog,
            owner_.get(), prompter_);
        modems = tapiModems_.get();
    }
    services.modems = modems;
    // ShowButtons uses model_ as well, so this may be called only once the model's constructor has
    // returned.
    services.changed = [this]() { ShowButtons(); };
    model_ = std::make_unique<CFrontEndDlg>(std::move(startDirectory), std::move(services));
    model_->SetWindows(statusWindow_.get(), logWindow_.get(), owner_.get());

    connect(connect_, &QPushButton::clicked, this, [this]() { model_->OnConnectAndTransfer(); });
    connect(abort_, &QPushButton::clicked, this, [this]() { model_->OnAbortTransfer(); });
    connect(setup_, &QPushButton::clicked, this, [this]() { model_->OnSetup(); });
    connect(exit_, &QPushButton::clicked, this, &CFrontEndDlgView::reject);

    // Runs after the windows are set and the buttons connected, since the model may write to them
    // or report a change at once. ShowButtons then sets the buttons even if no change was
    // reported.
    model_->OnInitDialog(showLog);
    ShowButtons();
}

CFrontEndDlgView::~CFrontEndDlgView() = default;

void CFrontEndDlgView::ShowButtons() {
    const ButtonStates& b = model_->Buttons();
    connect_->setEnabled(b.connect);
    abort_->setEnabled(b.abort);
    setup_->setEnabled(b.setup);
    exit_->setEnabled(b.exit);
    // Completes a close that had to wait: the model remembers the wish, and the change reported
    // when the session ends brings control here.
    if (model_->CloseWhenDone() && !model_->SessionRunning()) done(QDialog::Rejected);
}

void CFrontEndDlgView::ShowAbout() {
    QMessageBox::about(this, "About Corvlink",
                       "Corvlink Version 1.0\n"
                       "Sends the practice's claim files to Corvix BBS.");
}

// The Exit button, the Escape key and the window's close box all arrive here. When the model
// declines, the window stays open.
void CFrontEndDlgView::reject() {
    if (!model_->OnClose()) return; // closes when the session has ended
    done(QDialog::Rejected);
}

// Can be entered again, for example when a change is reported while the window is closing. The
// flag is set before the base call, so a nested call takes the lower path and OnDestroy runs once,
// after the dialog has been closed.
void CFrontEndDlgView::done(int result) {
    if (!destroyed_) {
        destroyed_ = true;
        QDialog::done(result);
        model_->OnDestroy();
        return;
    }
    QDialog::done(result);
}

} // namespace corvlink::app
