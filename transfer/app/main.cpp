// ferrix: the Internet transfer client. Runs one exchange with the transfer
// server in its progress window; " /u" fetches only, " /s" closes the window
// by itself at the end. The exit status says how the exchange ended
// (TransferExitStatus): 0 only for one that completed.
#include <QApplication>

#include <cstdio>

#include "platform/prompt/display.h"
#include "platform/prompt/qt/qt_prompter.h"
#include "transfer/qt/transfer_dlg.h"
#include "transfer/system_info.h"
#include "transfer/transfer_app.h"

int main(int argc, char** argv) {
    // The window toolkit would end the process without a display; the
    // program says why in one line instead.
    if (platform::prompt::FindDisplay() == platform::prompt::DisplayKind::Missing) {
        std::fprintf(stderr, "ferrix: %s\n", platform::prompt::kNeedsDisplayText);
        return transfer::kTransferNeedsDisplay;
    }
    const std::string commandLine = transfer::JoinCommandLine(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(transfer::kAppTitle);
    platform::prompt::QtPrompter prompter;
    transfer::SystemLauncher launcher;
    transfer::CSysInfoSource systemInfo;
    return transfer::qt::RunTransferProgram(commandLine, prompter, launcher, systemInfo);
}
