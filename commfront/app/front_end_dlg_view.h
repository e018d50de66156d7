// The front end's main dialog, "Corvlink": the status line the transfer
// library writes its progress to, the log box (filled only with
// "/SHOWLOG"), and the buttons Connect and transfer, Abort Transfer, Setup,
// Help (disabled) and Exit over the dialog's model.
#pragma once

#include "bbs/qt/QtWindows.h"
#include "commfront/front_end_dlg.h"
#include "commfront/tapi_modems.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace corvlink::app {

class CFrontEndDlgView : public QDialog {
public:
    // `runSession` runs one session on the worker thread; `prompter` shows
    // the dialog's boxes (a QtPrompter over this dialog when null);
    // `startProgram` starts a received program (StartDetached when null).
    CFrontEndDlgView(std::string startDirectory, bool showLog,
                     CFrontEndDlg::SessionRunner runSession,
                     platform::prompt::Prompter* prompter = nullptr,
                     CFrontEndDlg::ProgramStarter startProgram = {},
                     CFrontEndDlg::SetupRunner runSetup = {},
                     corvix::CommunicationModems* modems = nullptr);
    ~CFrontEndDlgView() override;

    CFrontEndDlg& Model() { return *model_; }
    dialtor::qt::QtOwnerWindow& Owner() { return *owner_; }

    QPushButton* ConnectButton() const { return connect_; }
    QPushButton* AbortButton() const { return abort_; }
    QPushButton* SetupButton() const { return setup_; }
    QPushButton* HelpButton() const { return help_; }
    QPushButton* ExitButton() const { return exit_; }
    QLabel* StatusLine() const { return status_; }
    QPlainTextEdit* LogBox() const { return log_; }

    // Exit, Esc and the close box: with a session running the dialog asks it
    // to stop and closes when it has ended.
    void reject() override;
    void done(int result) override;

private:
    void ShowButtons();
    void ShowAbout();

    std::unique_ptr<platform::prompt::Prompter> ownPrompter_;
    platform::prompt::Prompter* prompter_;
    QPushButton* connect_;
    QPushButton* abort_;
    QPushButton* setup_;
    QPushButton* help_;
    QPushButton* exit_;
    QLabel* status_;
    QPlainTextEdit* log_;
    std::unique_ptr<dialtor::qt::QtWindow> statusWindow_;
    std::unique_ptr<dialtor::qt::QtWindow> logWindow_;
    std::unique_ptr<dialtor::qt::QtOwnerWindow> owner_;
    std::unique_ptr<TapiModems> tapiModems_;
    std::unique_ptr<CFrontEndDlg> model_;
    bool destroyed_ = false;
};

} // namespace corvlink::app
