// ferrix: the Internet transfer client. Runs one exchange with the transfer
// server in its progress window; " /u" fetches only, " /s" closes the window
// by itself at the end.
#include <QApplication>

#include "platform/prompt/qt/qt_prompter.h"
#include "transfer/qt/transfer_dlg.h"
#include "transfer/system_info.h"
#include "transfer/transfer_app.h"

int main(int argc, char** argv) {
    const std::string commandLine = transfer::JoinCommandLine(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(transfer::kAppTitle);
    platform::prompt::QtPrompter prompter;
    transfer::SystemLauncher launcher;
    transfer::CSysInfoSource systemInfo;
    return transfer::qt::RunTransferProgram(commandLine, prompter, launcher, systemInfo);
}
