// The front end's main dialog as a model: its buttons' states, Connect and
// transfer (starts one session on a worker thread), Abort Transfer, Setup
// (the Communication Setup dialog over both settings files) and the end of
// the program, which offers to run a received upgrade. The Qt view shows the
// buttons and passes its clicks here; everything runs on the user-interface
// thread except the session itself.
#pragma once

#include "claims/tables/modem_options.h"
#include "commfront/app_options.h"
#include "commfront/comm_setup_dlg.h"
#include "commfront/worker_context.h"
#include "platform/prompt/prompt.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace corvlink {

// "/SHOWLOG" anywhere in the command line, as written.
bool CommandLineShowsLog(const std::vector<std::string>& arguments);

struct ButtonStates {
    bool connect = true;
    bool abort = false;
    bool setup = true;
    bool exit = true;
    bool operator==(const ButtonStates&) const = default;
};

class CFrontEndDlg {
public:
    // Runs one session on the worker thread; returns its exit code.
    using SessionRunner = std::function<int(const WorkerContext&)>;
    // Runs `task` on the user-interface thread later (never at once).
    using Poster = std::function<void(std::function<void()> task)>;
    // Starts a received program; false when it could not be started.
    using ProgramStarter = std::function<bool(const std::string& path)>;
    // Runs the Communication Setup dialog modally; true when closed with OK.
    using SetupRunner = std::function<bool(CCommSetupDlg& dialog)>;

    struct Services {
        platform::prompt::Prompter* prompter = nullptr;
        SessionRunner runSession;
        Poster post;
        ProgramStarter startProgram;
        SetupRunner runSetup;
        corvix::CommunicationModems* modems = nullptr;
        // Called whenever the buttons or the busy state change.
        std::function<void()> changed;
    };

    CFrontEndDlg(std::string startDirectory, Services services);
    ~CFrontEndDlg();
    CFrontEndDlg(const CFrontEndDlg&) = delete;
    CFrontEndDlg& operator=(const CFrontEndDlg&) = delete;

    // The dialog's windows the library and the worker write to; set by the
    // view before the first session (the log box only with "/SHOWLOG").
    void SetWindows(dialtor::CWnd* statusLine, dialtor::CWnd* logWindow, dialtor::CWnd* owner);

    void OnInitDialog(bool showLog);
    void OnConnectAndTransfer();
    void OnAbortTransfer();
    void OnSetup();
    // The close box (or Exit, Esc): true when the dialog may close now. With
    // a session running it asks the session to stop and closes once the
    // worker has ended (CloseWhenDone then says so).
    bool OnClose();
    // The end of the program: starts a received upgrade or patch when the
    // release's signed manifest vouches for it, else asks the user first;
    // says so when it could not be started.
    void OnDestroy();

    const ButtonStates& Buttons() const { return buttons_; }
    bool SessionRunning() const { return worker_.joinable(); }
    bool Aborting() const { return aborting_; }
    bool CloseWhenDone() const { return closePending_; }
    bool ShowLog() const { return showLog_; }

    corvix::CModemOptions& ModemOptions() { return modemOptions_; }
    CAppOptions& AppOptions() { return appOptions_; }
    FrontEndFlags& Flags() { return flags_; }

    static constexpr const char* kAbortingText = "Aborting connection...";

private:
    void WorkerEnded();
    void ResetToIdle();
    void SetButtons(ButtonStates states);
    void OfferReceivedProgram(const char* name);

    std::string startDirectory_;
    Services services_;
    corvix::CModemOptions modemOptions_;
    CAppOptions appOptions_;
    FrontEndFlags flags_;
    dialtor::CWnd* statusLine_ = nullptr;
    dialtor::CWnd* logWindow_ = nullptr;
    dialtor::CWnd* owner_ = nullptr;
    bool showLog_ = false;
    ButtonStates buttons_;
    bool aborting_ = false;
    bool closePending_ = false;
    std::thread worker_;
};

} // namespace corvlink
