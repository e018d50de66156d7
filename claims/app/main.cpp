// The claims processor's executable: the application object over its main
// window. The program directory is the current directory at start; the
// application profile lives in the user's configuration folder. Without a
// display (the offscreen platform) boxes go to standard error with their
// default answers and modal dialogs end at once with Cancel. A batch run
// that ends by itself ("BATCHRUN ... EXIT") shows no window and runs on the
// offscreen platform when no display can be reached; any other run needs
// one and says so. The exit statuses are those of run_outcome.h.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bbs/DialtorExports.h"
#include "bbs/TransferMonitor.h"
#include "bbs/qt/QtWindows.h"
#include "claims/codes/fatal_report.h"
#include "claims/editor/ps_options.h"
#include "claims/shell/abort_program.h"
#include "claims/shell/message_pump.h"
#include "claims/shell/shell_state.h"
#include "platform/fs/fs.h"
#include "platform/prompt/display.h"
#include "platform/prompt/prompt.h"
#include "platform/prompt/qt/qt_prompter.h"

#include "about_splash_view.h"
#include "app_profile.h"
#include "comment_comm_dlg_view.h"
#include "communication_worker.h"
#include "editor_window.h"
#include "instance_lock.h"
#include "main_frame_view.h"
#include "modem_bindings.h"
#include "procs_dlg_view.h"
#include "qt_app_dialogs.h"
#include "qt_dialog_runners.h"
#include "qt_message_pump.h"
#include "qt_text.h"
#include "run_drivers.h"
#include "splash_closer.h"
#include "statement_run.h"
#include "tolvane_app.h"

namespace {

using namespace corvix;

// The folder of the executable, where libdialtor.so is installed beside it.
std::string ExecutableDirectory() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

// A working pump call takes the waiting events: fifty milliseconds apart,
// they answer the user within a twentieth of a second; waits between pump
// calls still take events as they come.
constexpr std::chrono::milliseconds kPumpFrame{50};
// Laying out and repainting the progress window's changed labels costs far
// more than taking the events (each changed count is measured again and
// drawn, with the drawing code and data no longer in the processor's
// caches after the claims between). The labels take new texts at most ten
// times a second, which still moves the counts smoothly to the eye while a
// run of many claims spends half as much time painting.
constexpr std::chrono::milliseconds kLabelFrame{100};

std::string CurrentDirectory() {
    std::error_code ec;
    std::string dir = std::filesystem::current_path(ec).string();
    return ec ? std::string(".") : dir;
}

} // namespace

int main(int argc, char** argv) {
    // The command line as the program received it, before Qt takes its own
    // options out.
    const std::string commandLine = JoinArguments(argc, argv);
    const CommandLineSwitches switches = ReadCommandLine(commandLine);

    // The window toolkit ends the process when it finds no display. A batch
    // run that ends by itself shows no window and needs none; the offscreen
    // platform is asked for on the toolkit's command line, so that programs
    // this one starts do not inherit it.
    std::vector<char*> qtArgs(argv, argv + argc);
    char platformOption[] = "-platform";
    char offscreenPlatform[] = "offscreen";
    if (platform::prompt::FindDisplay() == platform::prompt::DisplayKind::Missing) {
        if (!(switches.batch && switches.exit)) {
            std::fprintf(stderr,
                         "corvix: %s; only a batch run with BATCHRUN and EXIT runs without one\n",
                         platform::prompt::kNeedsDisplayText);
            return kExitNeedsDisplay;
        }
        qtArgs.insert(qtArgs.begin() + 1, {platformOption, offscreenPlatform});
    }
    int qtArgc = static_cast<int>(qtArgs.size());
    qtArgs.push_back(nullptr);

    QApplication qapp(qtArgc, qtArgs.data());
    QApplication::setApplicationName("Corvix");
    const bool headless = QGuiApplication::platformName() == "offscreen";

    platform::prompt::StderrPrompter consolePrompter;
    app::QtAppDialogs dialogs;
    app::MainFrameView window(&dialogs);
    platform::prompt::QtPrompter windowPrompter(&window);
    platform::prompt::Prompter* prompter =
        headless ? static_cast<platform::prompt::Prompter*>(&consolePrompter) : &windowPrompter;

    ShellState& shell = StartShellIn(CurrentDirectory(), prompter, switches.test);
    CreatePrivateProfile(shell.appProfilePath);
    // The communication worker prepares the statement files through it.
    PSStatementPreparation statementPreparation;
    SetStatementPreparation(&statementPreparation);

    // A defective code table ends the program after its box.
    SetFatalErrorHook([](const FatalReport& report) {
        ShellPrompter().Ask(report.message, "", platform::prompt::Buttons::Ok,
                            platform::prompt::Icon::Error);
        AbortProgram();
    });

    InstanceLock lock;
    app::QtFileChooser chooser(&window);
    app::QtRunWindows runWindows(&window);
    runWindows.SetLabelFrame(kLabelFrame);
    StatementRunDriver statements(&runWindows);
    CTolvaneApp* appForBusy = nullptr;
    // The library's boxes that no window owns are asked on the
    // user-interface thread while the worker waits.
    dialtor::qt::QtOwnerWindow applicationBoxes(&window, prompter);
    // The bulletin-board library, loaded when the first transfer starts (a
    // run that sends nothing never needs it); without it a transfer says so
    // and sends nothing.
    dialtor::DialtorLibrary dialtorLibrary;
    dialtor::InstallApplicationPrompter(dialtorLibrary.Exports(), applicationBoxes.GetPrompter());
    WorkerServices workerServices;
    workerServices.bindExports = [&dialtorLibrary, &applicationBoxes](WorkerServices& services) {
        if (dialtorLibrary.Load(ExecutableDirectory())) {
            services.exports = dialtorLibrary.Exports();
            dialtor::InstallApplicationPrompter(dialtorLibrary.Exports(),
                                                applicationBoxes.GetPrompter());
        } else {
            services.exportsError = dialtorLibrary.Error();
        }
    };
    app::QtTransferDialogWindow transferWindow(&window, headless ? &consolePrompter : nullptr);
    ThreadedCommunicationWorker worker(transferWindow, workerServices);
    RunDriverParts driverParts;
    driverParts.worker = &worker;
    driverParts.window = &window;
    driverParts.dialogs = &dialogs;
    driverParts.chooser = &chooser;
    driverParts.windows = &runWindows;
    driverParts.setBusy = [&appForBusy](int busy) {
        if (appForBusy) appForBusy->Frame().SetBusy(busy);
    };
    UbRunDrivers drivers(driverParts);
    AppParts parts;
    parts.window = &window;
    parts.drivers = &drivers;
    parts.statements = &statements;
    parts.dialogs = &dialogs;
    parts.chooser = &chooser;
    app::QtEditorTemplate editor(&window);
    parts.editor = &editor;
    app::SplashOnDemand splash(&window);
    parts.splash = &splash;
    parts.acquireInstance = [&lock] { return lock.Acquire(); };
    CTolvaneApp theApp(parts);
    appForBusy = &theApp;
    window.Bind(&theApp);
    dialogs.Bind(&window, &theApp, &chooser);
    // The setup sheet's Communication and Eligibility pages list, set up and
    // detect modems through the line manager, over dialtor.ini in the program
    // directory (the folder the transfer library reads it from).
    app::TapiCommunicationModems pageModems(shell.programDir, &window);
    dialogs.SetModems(&pageModems, app::TapiModemDetector(shell.programDir));
    window.SetViewCommands(
        [&dialogs, &editor](int command) {
            return editor.RunCommand(command) || dialogs.RunCommand(command);
        },
        [&dialogs](int command) { return dialogs.IsChecked(command); });

    // Long work keeps the window alive: a working pump call takes the waiting
    // events, then the idle work; a quit seen meanwhile ends the main loop
    // after the call. Working calls are at least a frame apart.
    std::chrono::steady_clock::time_point lastWorkingCall{};
    app::QtMessagePump pump(
        [&theApp, &lastWorkingCall] {
            if (!theApp.Frame().Pump().NextCallWorks()) return false;
            const auto now = std::chrono::steady_clock::now();
            if (now - lastWorkingCall < kPumpFrame) return false;
            lastWorkingCall = now;
            return true;
        },
        [&theApp](int count) { return theApp.OnIdle(count); });
    // The progress window's labels take the run's latest texts only when a
    // frame is about to be painted.
    pump.SetBeforeEvents([&runWindows] { runWindows.ShowChanges(); });
    pump.Install();

    const StartResult started = theApp.InitInstance(commandLine, kShowNormal);
    if (started == StartResult::Failed || started == StartResult::ExitAtOnce) {
        dialtor::InstallApplicationPrompter(dialtorLibrary.Exports(), nullptr);
        if (started == StartResult::Failed) return kExitNotStarted;
        const BatchExit& end = theApp.BatchEnd();
        if (!end.line.empty()) std::fprintf(stderr, "corvix: %s\n", end.line.c_str());
        return end.status;
    }

    app::SplashCloser splashCloser(theApp);
    splashCloser.Start();

    const int code = QApplication::exec();
    theApp.ExitInstance();
    SetShellPrompter(nullptr);
    SetStatementPreparation(nullptr);
    dialtor::InstallApplicationPrompter(dialtorLibrary.Exports(), nullptr);
    return code;
}
