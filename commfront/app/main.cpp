// corvlink: the communications front end. One modal main dialog; its
// settings files are read from the folder the program is started in, and
// the transfer library libdialtor.so is loaded from the program's own
// folder. Without a display it says so in one line and ends with status 2.
#include "bbs/DialtorExports.h"
#include "bbs/TransferMonitor.h"
#include "commfront/comm_worker.h"
#include "front_end_dlg_view.h"
#include "platform/prompt/display.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // The window toolkit would end the process without a display.
    if (platform::prompt::FindDisplay() == platform::prompt::DisplayKind::Missing) {
        std::fprintf(stderr, "corvlink: %s\n", platform::prompt::kNeedsDisplayText);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName("Corvlink");

    std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool showLog = corvlink::CommandLineShowsLog(arguments);
    std::error_code ec;
    const std::string startDirectory = std::filesystem::current_path(ec).string();

    dialtor::DialtorLibrary library;
    const bool loaded = library.Load(QCoreApplication::applicationDirPath().toStdString());
    if (!loaded)
        QMessageBox::critical(
            nullptr, "Corvlink",
            QString::fromStdString("The transfer library cannot be loaded: " + library.Error()));

    auto runSession = [&library, loaded](const corvlink::WorkerContext& context) {
        if (!loaded) {
            if (platform::prompt::Prompter* prompter =
                    context.owner ? context.owner->GetPrompter() : nullptr)
                prompter->Ask("The transfer library cannot be loaded: " + library.Error(),
                              "Corvlink", platform::prompt::Buttons::Ok,
                              platform::prompt::Icon::Error);
            if (context.resetButtons) context.resetButtons();
            return 1;
        }
        return corvlink::CommWorkerThread(context, library.Exports());
    };
    corvlink::app::CFrontEndDlgView dialog(startDirectory, showLog, runSession);
    // The library's boxes that no window owns are asked on this thread too.
    dialtor::InstallApplicationPrompter(library.Exports(), dialog.Owner().GetPrompter());
    dialog.exec();
    dialtor::InstallApplicationPrompter(library.Exports(), nullptr);
    return 0;
}
