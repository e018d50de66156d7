/*
 * Runs the transfer program from start to exit. InitInstance() loads the settings, opens the log
 * and fills the TransferContext; TransferSessionThread() signs in, moves the files and signs off;
 * ExitInstance() opens a received message, deals with a received update program and saves the
 * settings. The worker reports through progress messages, which TransferWindowModel::Apply() turns
 * into window state, and a cancel goes the other way through the context's aborted flag. The
 * context holds plain pointers to the settings and the log, so the worker must have ended before
 * ExitInstance() releases them.
 */
#include "transfer/transfer_app.h"

#include <sys/stat.h>

#include "archive/update/update_rule.h"
#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "platform/text/text.h"
#include "transfer/cookie_store.h"
#include "transfer/download_transaction.h"
#include "transfer/https_transaction.h"
#include "transfer/sign_in.h"
#include "transfer/transfer_file.h"
#include "transfer/upload_transaction.h"

namespace transfer {

namespace fs = platform::fs;
namespace prompt = platform::prompt;
namespace process = platform::process;

std::string MissingConfigurationText(const std::string& programDirectory) {
    return "Failed to locate the required configuration files!\n\nLooked in " + programDirectory +
           " for Ostrander.settings, or for corvix1.ini with ClaimFileName or ClaimFileNameUb "
           "set in its [Setup] section.";
}

// Looks for a space, a slash and the letter anywhere in the line, so a longer word such as "
// /silent" also sets closesByItself.
CommandSwitches ParseCommandLine(std::string_view line) {
    CommandSwitches s;
    s.closesByItself =
        line.find(" /s") != std::string_view::npos || line.find(" /S") != std::string_view::npos;
    s.downloadOnly =
        line.find(" /u") != std::string_view::npos || line.find(" /U") != std::string_view::npos;
    return s;
}

// The single space put before each later argument is what ParseCommandLine() searches for: "app"
// and "/s" become "app /s". No quotes are added, so the bounds of arguments that contain spaces
// are lost.
std::string JoinCommandLine(int argc, const char* const* argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) line += ' ';
        line += argv[i] != nullptr ? argv[i] : "";
    }
    return line;
}

bool SystemLauncher::OpenDocument(const std::string& path) {
    return process::StartDetached({"xdg-open", path}).started;
}

// A received file may lack the execute bits, so they are added to the permissions it has: 0644
// becomes 0755. If that fails, nothing is started.
bool SystemLauncher::StartProgram(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    if (chmod(path.c_str(), (st.st_mode & 07777) | S_IXUSR | S_IXGRP | S_IXOTH) != 0) return false;
    return process::StartDetached({path}, fs::DirName(path)).started;
}

// ---- the worker ----

void TransferSessionThread(TransferContext& ctx, bool downloadOnly) {
    auto cancelled = [&] { return ctx.aborted.load() != 0; };
    // A server that stopped answering (or a lost connection) ends the
    // transfers: what is left waits for the next run, and the sign-off is
    // tried once with a short limit.
    auto goOn = [&] { return !cancelled() && ctx.serverLost.load() == 0; };
    // An exception from a transaction is logged and goes no further, so WM_XFER_END below is still
    // sent and the window can reach its Close state. The sign-off is skipped in that case.
    try {
        CLoginTransaction login(ctx);
        CBackupTransaction backup(ctx);
        CUploadTransaction upload(ctx);
        CDownloadTransaction download(ctx);
        CLogoffTransaction logoff(ctx);
        CTransferFileList uploads;
        CTransferFileList downloads;

        SendProgress(ctx, WM_XFER_BEGIN, 0, 0);
        // The sign-off is inside this branch, so a failed sign-in is not followed by one. A failed
        // backup skips both transfers but still signs off.
        if (login.Run() && goOn()) {
            if (downloadOnly) {
                if (download.RequestList(downloads) && goOn()) download.DownloadAll(downloads);
            } else if (backup.Run() && goOn()) {
                // The uploads are collected first so that their total size can be sent, yet the
                // downloads run before them. A failed list request skips just the downloads, as
                // UploadAll() depends on goOn() alone.
                upload.CollectFiles(uploads);
                SendProgress(ctx, WM_XFER_TOTAL_SIZE, 0, uploads.TotalSize());
                if (goOn() && download.RequestList(downloads) && goOn())
                    download.DownloadAll(downloads);
                if (goOn()) upload.UploadAll(uploads);
            }
            if (ctx.serverLost.load() != 0 && !cancelled())
                LogMessage(ctx.log, kLogWarning,
                           "The server stopped answering; the remaining transfers are left for "
                           "the next run");
            // A cancelled exchange is abandoned without signing off.
            if (!cancelled()) logoff.Run();
        }
    } catch (const std::exception& e) {
        LogMessage(ctx.log, kLogFatal, "Transfer session ended by an exception: %s", e.what());
    } catch (...) {
        LogMessage(ctx.log, kLogFatal, "Transfer session ended by an unknown exception");
    }
    // The window's end of the exchange runs whatever happened above.
    SendProgress(ctx, WM_XFER_END, 0, 0);
}

// ---- the window's state ----

TransferWindowModel::TransferWindowModel(TransferContext& ctx, bool closesByItself)
    : ctx_(ctx), closesByItself_(closesByItself) {}

void TransferWindowModel::Apply(const ProgressMessage& message, int64_t nowSeconds) {
    switch (message.id) {
    case WM_XFER_BEGIN:
        Begin();
        break;
    case WM_XFER_END:
        End();
        break;
    default:
        progress.Apply(message, nowSeconds);
        break;
    }
}

// Removes the result files before the session can report anything, and sets the button to Cancel,
// which makes PressButton() a request to stop.
void TransferWindowModel::Begin() {
    DeleteResultFiles(ctx_);
    LogMessage(ctx_.log, kLogInfo, "Session started");
    progress.fileLabel = "File progress";
    progress.filePercentText = "0%";
    progress.filePosition = 0;
    progress.overallLabel = "Overall progress";
    progress.overallPercentText = "0%";
    progress.overallPosition = 0;
    buttonText = "Cancel";
}

void TransferWindowModel::End() {
    // A second WM_XFER_END changes nothing, so the exchange is closed just once.
    if (ended_) return;
    ended_ = true;
    // A reply that was on its way when the user cancelled may have brought a
    // cookie back; the abandoned session keeps none.
    if (CancelRequested()) ClearSessionCookies();
    progress.EndExchange(ctx_);
    if (closesByItself_) quit_ = true;
    buttonText = "Close";
}

void TransferWindowModel::ClearSessionCookies() {
    if (ctx_.settings == nullptr) return;
    // Only the low 16 bits of the port are kept: 443 stays 443, and 65979 would become 443 as
    // well.
    const int port = static_cast<int>(static_cast<uint16_t>(ctx_.settings->port));
    for (const std::string& host : ctx_.settings->hosts)
        CookieStore::Global().Set(CookieUrl(host, port), kCookieName, "");
}

// The button's text decides what a press does. Until End() sets it to Close, a press only asks the
// worker to stop and the window stays open; a repeated press has no further effect.
TransferWindowModel::Action TransferWindowModel::PressButton() {
    if (!platform::text::EqualsNoCase(buttonText, "Close")) {
        // The worker sees the flag at its next step (a network wait checks
        // it several times a second) and ends; its WM_XFER_END then ends the
        // exchange here.
        if (!CancelRequested()) {
            ctx_.aborted = 1;
            ClearSessionCookies();
        }
        return Action::None;
    }
    if (CancelRequested())
        LogMessage(ctx_.log, kLogWarning, "Session aborted by user");
    else
        LogMessage(ctx_.log, kLogInfo, "Session ended normally");
    return Action::CloseWindow;
}

// A cancel outranks the rest, even when errors were shown too. A session whose WM_XFER_END has not
// arrived counts as not completed.
int TransferWindowModel::ExitStatus() const {
    if (CancelRequested()) return kTransferCancelled;
    if (!ended_ || ErrorStyle()) return kTransferNotCompleted;
    return kTransferCompleted;
}

// Unlike the button, the close box does not cancel a running session; it is ignored until the
// button says Close.
TransferWindowModel::Action TransferWindowModel::CloseBox() {
    if (platform::text::EqualsNoCase(buttonText, "Close")) return PressButton();
    return Action::None;
}

// ---- the application ----

CTransferApp::CTransferApp(prompt::Prompter& prompter, ProgramLauncher& launcher)
    : prompter_(prompter), launcher_(launcher) {}

CTransferApp::~CTransferApp() = default;

// The steps depend on each other: the settings name the log file, and the log must be open before
// missing credentials can be recorded. On false, startStatus_ holds the reason.
bool CTransferApp::InitInstance(std::string_view commandLine, SystemInfoSource& systemInfo) {
    updateProgramPath = ProgramFile(kUpdateProgramName);
    messagePath = ProgramFile(kMessageOfTheDayName);
    // Leftovers of an earlier run are never started or shown again.
    fs::RemoveFile(messagePath);
    fs::RemoveFile(updateProgramPath);

    const CommandSwitches switches = ParseCommandLine(commandLine);
    closesByItself = switches.closesByItself;
    downloadOnly = switches.downloadOnly;

    settings_ = std::make_unique<CTransferSettings>();
    if (!settings_->Load()) {
        startStatus_ = kTransferNoConfiguration;
        // The message is left out only when both switches are given; either one alone still shows
        // it.
        if (!(closesByItself && downloadOnly))
            prompter_.Ask(MissingConfigurationText(GetProgramDirectory()), kAppTitle,
                          prompt::Buttons::Ok, prompt::Icon::Error);
        // With no settings object left, ExitInstance() has nothing to save.
        settings_.reset();
        return false;
    }

    log_ = std::make_unique<CRuntimeLog>();
    if (!log_->Open(settings_->logFile, settings_->logSize, settings_->logLevel)) {
        startStatus_ = kTransferNoLog;
        prompter_.Ask("Failed to open the communications runtime log! Is your hard disk full?",
                      kAppTitle, prompt::Buttons::Ok, prompt::Icon::Error);
        log_.reset();
        return false;
    }
    // These pointers do not own anything; settings_ and log_ do, and ExitInstance() clears each
    // pointer before it frees the object.
    ctx_.settings = settings_.get();
    ctx_.log = log_.get();
    ctx_.prompter = &prompter_;
    ctx_.unattended = closesByItself;

    if (settings_->userId.empty() || settings_->password.empty()) {
        startStatus_ = kTransferNoCredentials;
        LogMessage(log_.get(), kLogError,
                   "Communications preferences not set; missing user ID or password");
        prompter_.Ask("You must configure your communication preferences before attempting to "
                      "send claims! You must set your Pellora Claims assigned User ID and "
                      "Password before continuing.",
                      kAppTitle, prompt::Buttons::Ok, prompt::Icon::Error);
        return false;
    }

    LogMessage(log_.get(), kLogInfo, "Application started (%s.%s)", kAppVersion, kAppBuild);
    CollectSystemInfo(systemInfo);
    return true;
}

// The order matters. StartUpdateProgram() reads updateKey and updateSerial, so it runs before the
// settings are released, and the log closes last so that the steps before it can still write to
// it. InitInstance() removes both files at the start, so one found here should have arrived during
// this run.
void CTransferApp::ExitInstance() {
    if (FileExists(messagePath)) {
        if (!launcher_.OpenDocument(messagePath))
            LogMessage(log_.get(), kLogWarning, "Failed to open %s", messagePath.c_str());
    }
    if (FileExists(updateProgramPath)) StartUpdateProgram();
    if (settings_) {
        settings_->Save();
        ctx_.settings = nullptr;
        settings_.reset();
    }
    if (log_) {
        LogMessage(log_.get(), kLogInfo, "Application exiting");
        ctx_.log = nullptr;
        log_->Close();
        log_.reset();
    }
}

// A delivered program starts unasked only when the signed manifest of its
// own package names it with exactly its bytes; otherwise only a user who is
// there may let it run, and an unattended run leaves it unrun.
void CTransferApp::StartUpdateProgram() {
    const std::string& program = updateProgramPath;
    // This reason is what gets logged when updateKey is empty and no check is made.
    std::string why = "no public key is configured";
    bool verified = false;
    if (settings_ && !settings_->updateKey.empty()) {
        const std::string key =
            fs::ResolveCase(fs::JoinPath(GetProgramDirectory(), settings_->updateKey));
        verified = archive::update::ProgramIsVouchedFor(program, GetProgramDirectory(), key,
                                                        settings_->updateSerial, why);
    }
    // From here on, only a Yes from the user can turn a false into true; any other answer leaves
    // the program unrun.
    bool start = verified;
    if (verified) {
        LogMessage(log_.get(), kLogInfo, "Update program %s verified", program.c_str());
    } else if (closesByItself) {
        LogMessage(log_.get(), kLogWarning,
                   "Update program %s not started: its signature could not be verified (%s)",
                   program.c_str(), why.c_str());
    } else {
        LogMessage(log_.get(), kLogWarning, "Update program %s could not be verified (%s)",
                   program.c_str(), why.c_str());
        start = prompter_.Ask("An update program was received but could not be verified as "
                              "coming from Pellora Claims. Do you want to run it now?",
                              kAppTitle, prompt::Buttons::YesNo,
                              prompt::Icon::Warning) == prompt::Answer::Yes;
        if (!start)
            LogMessage(log_.get(), kLogWarning, "Update program %s not started by the user",
                       program.c_str());
    }
    if (!start) return;
    if (launcher_.StartProgram(program))
        LogMessage(log_.get(), kLogInfo, "Started update program %s", program.c_str());
    else
        LogMessage(log_.get(), kLogError, "Failed to start update program %s", program.c_str());
}

} // namespace transfer
