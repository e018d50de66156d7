#include "commfront/front_end_dlg.h"

#include "archive/update/update_rule.h"
#include "bbs/DialtorSettings.h"
#include "claims/shell/text_helpers.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

#include <algorithm>
#include <memory>
#include <unistd.h>

namespace corvlink {
namespace {

using platform::prompt::Answer;
using platform::prompt::Buttons;
using platform::prompt::Icon;

constexpr size_t kDirectoryChars = 259;

constexpr ButtonStates kIdle{true, false, true, true};
constexpr ButtonStates kRunning{false, true, true, false};

} // namespace

bool CommandLineShowsLog(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& a) {
        return a.find("/SHOWLOG") != std::string::npos;
    });
}

CFrontEndDlg::CFrontEndDlg(std::string startDirectory, Services services)
    : startDirectory_(std::move(startDirectory)), services_(std::move(services)),
      modemOptions_(startDirectory_), appOptions_(startDirectory_, *services_.prompter) {}

CFrontEndDlg::~CFrontEndDlg() {
    // The view closes only once the worker has ended; this is the last guard.
    if (worker_.joinable()) {
        int none = 0;
        flags_.abortFlag.compare_exchange_strong(none, 1);
        worker_.join();
    }
}

void CFrontEndDlg::SetWindows(dialtor::CWnd* statusLine, dialtor::CWnd* logWindow,
                              dialtor::CWnd* owner) {
    statusLine_ = statusLine;
    logWindow_ = logWindow;
    owner_ = owner;
}

void CFrontEndDlg::SetButtons(ButtonStates states) {
    buttons_ = states;
    if (services_.changed) services_.changed();
}

void CFrontEndDlg::OnInitDialog(bool showLog) {
    showLog_ = showLog;
    modemOptions_.Load();
    appOptions_.Reset();
    appOptions_.Load();
    SetButtons(kIdle);
}

void CFrontEndDlg::OnConnectAndTransfer() {
    if (corvix::IsBlank(appOptions_.CorvixDir) || corvix::IsBlank(appOptions_.ClaimDir)) {
        services_.prompter->Ask("You need to enter an <Corvix Program Directory> and a <Claims "
                                "Directory> in the setup dialog box to be able to send!",
                                {}, Buttons::Ok, Icon::Warning);
        return;
    }
    // A worker that has already returned the buttons to idle is only
    // finishing; it ends before the next one starts.
    if (worker_.joinable()) worker_.join();

    WorkerContext context;
    context.startDirectory = startDirectory_;
    context.programDirectory = appOptions_.CorvixDir;
    context.claimsDirectory = appOptions_.ClaimDir;
    context.flags = &flags_;
    context.statusLine = statusLine_;
    context.logWindow = showLog_ ? logWindow_ : nullptr;
    context.owner = owner_;
    context.resetButtons = [this, post = services_.post]() {
        post([this]() {
            if (!aborting_) SetButtons(kIdle);
        });
    };

    aborting_ = false;
    SetButtons(kRunning);
    worker_ = std::thread([this, context = std::move(context)]() {
        try {
            services_.runSession(context);
        } catch (...) {
            // A session that failed unexpectedly still ends cleanly.
            flags_.workerRunning = 0;
            flags_.sessionAbortFlag = nullptr;
        }
        services_.post([this]() { WorkerEnded(); });
    });
}

void CFrontEndDlg::OnAbortTransfer() {
    // Only "none" becomes "stop": a question of the library that is showing
    // (2) or an abort it confirmed (3) stays as it is.
    if (std::atomic<int>* flag = flags_.sessionAbortFlag.load()) {
        int none = 0;
        flag->compare_exchange_strong(none, 1);
    }
    if (statusLine_) statusLine_->SetWindowText(kAbortingText);
    if (!worker_.joinable()) {
        ResetToIdle();
        return;
    }
    // The buttons return to idle when the worker has ended (WorkerEnded);
    // the user-interface thread goes on meanwhile.
    aborting_ = true;
    if (services_.changed) services_.changed();
}

void CFrontEndDlg::WorkerEnded() {
    if (worker_.joinable()) worker_.join();
    const bool wasAborting = aborting_;
    aborting_ = false;
    if (wasAborting) {
        ResetToIdle();
    } else {
        SetButtons(kIdle);
    }
}

void CFrontEndDlg::ResetToIdle() {
    if (statusLine_) statusLine_->SetWindowText("");
    SetButtons(kIdle);
}

void CFrontEndDlg::OnSetup() {
    CCommSetupDlg dialog(*services_.modems, *services_.prompter);
    dialog.programDirectory = appOptions_.CorvixDir;
    dialog.claimsDirectory = appOptions_.ClaimDir;
    dialog.userId = modemOptions_.UserID;
    dialog.password = modemOptions_.Password;
    dialog.extraSettings = modemOptions_.ExtraSettings;
    dialog.baudRate = modemOptions_.BaudRate;
    dialog.comPort = modemOptions_.ComPort;
    dialog.modem = modemOptions_.ModemType;
    dialog.extension = modemOptions_.Extension;
    dialog.redialAttempts = std::to_string(modemOptions_.RedialAttempts);
    dialog.redialWait = std::to_string(modemOptions_.RedialWait);
    dialog.outsideTown = modemOptions_.OutsideTown;
    if (!services_.runSetup(dialog)) return;

    appOptions_.CorvixDir = dialog.programDirectory.substr(0, kDirectoryChars);
    appOptions_.ClaimDir = dialog.claimsDirectory.substr(0, kDirectoryChars);
    modemOptions_.UserID = dialog.userId;
    modemOptions_.Password = dialog.password;
    modemOptions_.ExtraSettings = dialog.extraSettings;
    // The port and speed lists are hidden and hold nothing: both are written
    // empty, as the claims processor's modem page writes them.
    modemOptions_.BaudRate = dialog.baudRate.substr(0, 5);
    modemOptions_.ComPort = dialog.comPort;
    modemOptions_.ModemType = dialog.modem;
    modemOptions_.OutsideTown = dialog.outsideTown;
    modemOptions_.Extension = dialog.extension;
    modemOptions_.RedialAttempts = platform::text::AtoiPrefix(dialog.redialAttempts);
    modemOptions_.RedialWait = platform::text::AtoiPrefix(dialog.redialWait);
    modemOptions_.ClientName.clear();
    modemOptions_.Save();
    appOptions_.Save();
}

bool CFrontEndDlg::OnClose() {
    if (!worker_.joinable()) return true;
    closePending_ = true;
    OnAbortTransfer();
    return false;
}

void CFrontEndDlg::OfferReceivedProgram(const char* name) {
    std::string path = platform::fs::JoinPath(appOptions_.CorvixDir, name);
    if (path.empty() || path[0] != '/') path = platform::fs::JoinPath(startDirectory_, path);
    path = platform::fs::ResolveCase(path);
    if (!platform::fs::IsRegularFile(path)) return;
    // A program that arrived over the line starts by itself only when the
    // release's manifest, signed by the update key, names it with exactly
    // its bytes (the rule its upgrade was put in place under); otherwise
    // only when the user says so.
    const std::string directory = platform::fs::DirName(path);
    const dialtor::DialtorSettings settings =
        dialtor::ReadDialtorSettings(dialtor::DialtorIniPath(directory));
    std::string why = "no update key is configured";
    const bool vouched =
        !settings.updateKey.empty() &&
        archive::update::ProgramIsVouchedFor(
            path, directory,
            platform::fs::ResolveCase(platform::fs::JoinPath(directory, settings.updateKey)),
            settings.updateSerial, why);
    if (!vouched) {
        const std::string question =
            "A program was received from Corvix BBS:\n" + path + "\n\nDo you want to run it now?";
        if (services_.prompter->Ask(question, {}, Buttons::YesNo, Icon::Question) != Answer::Yes)
            return;
    }
    if (services_.startProgram(path)) return;
    // Nothing started: the user is told, rather than left to think the
    // upgrade ran.
    const std::string reason = ::access(path.c_str(), X_OK) != 0 ? "It is not executable."
                                                                 : "The system could not start it.";
    services_.prompter->Ask("The program received from Corvix BBS could not be started:\n" + path +
                                "\n\n" + reason,
                            {}, Buttons::Ok, Icon::Warning);
}

void CFrontEndDlg::OnDestroy() {
    flags_.sessionAbortFlag = nullptr;
    if (flags_.upgradeReceived.load()) OfferReceivedProgram("upgrade");
    if (flags_.patchReceived.load()) OfferReceivedProgram("patch.cvx");
}

} // namespace corvlink
