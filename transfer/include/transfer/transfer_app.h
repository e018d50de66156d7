// The program around one exchange, free of any window: the start-up checks
// and switches, the worker's sequence of transactions, the state of the
// progress window (begin and end of the exchange, cancel and close), and
// what the program does at exit with a delivered message page and update
// program. The Qt window (transfer/qt) is a thin view over these.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/prompt/prompt.h"
#include "transfer/progress.h"
#include "transfer/runtime_log.h"
#include "transfer/settings.h"
#include "transfer/system_info.h"

namespace transfer {

inline constexpr const char* kAppTitle = "Pellora Claims File Transfer";
inline constexpr const char* kAppVersion = "4.00";
inline constexpr const char* kAppBuild = "0026";

// The program's exit statuses: 0 only for an exchange that completed.
enum TransferExitStatus : int {
    kTransferCompleted = 0,       // "Transfer completed successfully!"
    kTransferNotCompleted = 1,    // the exchange ended on a notice (sign-in refused, a
                                  // transfer failed, the server stopped answering)
    kTransferNeedsDisplay = 2,    // no display to show the progress window on
    kTransferNoConfiguration = 3, // no claims desktop beside the program
    kTransferNoCredentials = 4,   // the user id or the password is not set
    kTransferNoLog = 5,           // the runtime log could not be opened
    kTransferCancelled = 6,       // the user cancelled the exchange
};

// The text of the start-up box when no claims desktop is found: the
// program's own sentence, then the files it looked for and where.
std::string MissingConfigurationText(const std::string& programDirectory);

struct CommandSwitches {
    bool downloadOnly = false;   // " /u"
    bool closesByItself = false; // " /s"
};
// The switches of a command line: " /u" and " /s" (either case, the blank
// included) anywhere in it.
CommandSwitches ParseCommandLine(std::string_view commandLine);
// The program name and its arguments joined with blanks.
std::string JoinCommandLine(int argc, const char* const* argv);

// Shows and starts what a package delivered, when the program exits.
class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // Opens a local document (the message page) in the user's viewer.
    virtual bool OpenDocument(const std::string& path) = 0;
    // Makes the file executable and starts it as a program of its own,
    // without waiting for it.
    virtual bool StartProgram(const std::string& path) = 0;
};

// The launcher of a desktop session: documents through xdg-open, programs
// from their path; both from an argument vector, never through a shell.
class SystemLauncher : public ProgramLauncher {
public:
    bool OpenDocument(const std::string& path) override;
    bool StartProgram(const std::string& path) override;
};

// The worker's body: one exchange with the server, from WM_XFER_BEGIN to
// WM_XFER_END. A cancel (ctx.aborted) ends it after the step under way,
// without sign-off.
void TransferSessionThread(TransferContext& ctx, bool downloadOnly);

// What the progress window shows and does, driven by the worker's messages
// and the user's button presses, all on the user-interface thread.
class TransferWindowModel {
public:
    TransferWindowModel(TransferContext& ctx, bool closesByItself);

    // One message of the worker; `nowSeconds` is the current time.
    void Apply(const ProgressMessage& message, int64_t nowSeconds);

    enum class Action { None, CloseWindow };
    // The Cancel/Close button (and Escape): while the exchange runs, asks the
    // worker to stop; afterwards closes the window.
    Action PressButton();
    // The window's close box: does nothing while the exchange runs.
    Action CloseBox();

    // Between WM_XFER_END and the window's close.
    bool Ended() const { return ended_; }
    // The user cancelled; the worker has been asked to stop.
    bool CancelRequested() const { return ctx_.aborted.load() != 0; }
    // The exchange ended in a "/s" run: the window closes by itself.
    bool QuitRequested() const { return quit_; }
    // The status area shows a notice (in the error style).
    bool ErrorStyle() const { return ctx_.errorShown.load() != 0; }
    // The exit status the exchange earned: completed only when it ended
    // without a cancel and without a notice.
    int ExitStatus() const;

    ProgressModel progress;
    std::string buttonText = "Cancel";

private:
    void Begin();
    void End();
    void ClearSessionCookies();

    TransferContext& ctx_;
    bool closesByItself_;
    bool ended_ = false;
    bool quit_ = false;
};

// The application: start-up checks, the shared context of the exchange, and
// the work at exit.
class CTransferApp {
public:
    CTransferApp(platform::prompt::Prompter& prompter, ProgramLauncher& launcher);
    ~CTransferApp();
    CTransferApp(const CTransferApp&) = delete;
    CTransferApp& operator=(const CTransferApp&) = delete;

    // Start-up: removes an earlier run's message page and update program,
    // reads the switches, the settings and the credentials, opens the log
    // and collects the system information. True when the progress window
    // is to run; false after the reason was shown (or, with both "/u" and
    // "/s", not shown); StartStatus() then says why.
    bool InitInstance(std::string_view commandLine, SystemInfoSource& systemInfo);
    // The exit status of a start-up that InitInstance refused.
    int StartStatus() const { return startStatus_; }
    // At exit: shows the message page, starts a trusted update program,
    // saves the settings and closes the log.
    void ExitInstance();

    TransferContext& Context() { return ctx_; }
    CRuntimeLog* Log() { return log_.get(); }
    CTransferSettings* Settings() { return settings_.get(); }

    bool downloadOnly = false;
    bool closesByItself = false;
    std::string updateProgramPath;
    std::string messagePath;

private:
    void StartUpdateProgram();

    platform::prompt::Prompter& prompter_;
    ProgramLauncher& launcher_;
    std::unique_ptr<CRuntimeLog> log_;
    std::unique_ptr<CTransferSettings> settings_;
    TransferContext ctx_;
    int startStatus_ = kTransferCompleted;
};

} // namespace transfer
