#include "bbs/AllModem.h"

#include "bbs/TransferMonitor.h"

#include <cstring>

namespace dialtor {

using namespace platform::commlib;
using platform::prompt::Icon;

namespace {

// Stands in for an expected text the caller left empty: the host never sends it.
constexpr const char* kImpossibleText =
    "The impossible to find string................    ...564sdf654fs&^%&*%*^%*&^$%^$";

// How many appended pieces the log window keeps.
constexpr int kLogPieces = 16;

} // namespace

CAllModem::CAllModem() : clock_(DefaultSessionClock()) {}

CAllModem::~CAllModem() {
    ReleaseConnection();
}

void CAllModem::SetPrompter(platform::prompt::Prompter* prompter) {
    prompter_ = prompter;
    lineManager_.SetPrompter(prompter);
}

void CAllModem::SetTraceHandler(TapiTraceHandler handler) {
    trace_ = handler;
    lineManager_.SetTraceHandler(std::move(handler));
}

void CAllModem::Trace(std::string_view text) {
    if (trace_) trace_(text);
}

void CAllModem::SetClock(std::shared_ptr<SessionClock> clock) {
    clock_ = clock ? std::move(clock) : DefaultSessionClock();
}

void CAllModem::SetMaskedTexts(std::vector<std::string> texts) {
    masked_ = std::move(texts);
}

int CAllModem::InstallModem(CommParams* params) {
    if (!lineManager_.InitializeTapi()) {
        ShowApplicationBox("Could not initialize TAPI1!", Icon::Error);
        return 0;
    }
    std::vector<ListedModem> modems;
    lineManager_.ListModems(modems);
    const ListedModem* match = nullptr;
    for (const ListedModem& m : modems) {
        if (m.text == params->ModemType) { // exact: letter case counts
            match = &m;
            break;
        }
    }
    if (!match || !lineManager_.SelectModem(match->text)) {
        ShowApplicationBox("The selected modem is invalid. Please check the communication setup "
                           "and select a modem from the list.",
                           Icon::Information);
        return 0;
    }
    // "name (on port)": the name and the port go to their controls.
    const std::string& entry = match->text;
    size_t on = entry.find(" (on ");
    if (!entry.empty() && on != std::string::npos && entry.back() == ')') {
        if (params->ModemPortText)
            params->ModemPortText->SetWindowText(entry.substr(on + 5, entry.size() - on - 6));
        if (params->ModemNameText) params->ModemNameText->SetWindowText(entry.substr(0, on));
    }
    return 1;
}

void CAllModem::SetStatusText(CWnd* control, const char* text) {
    if (control) control->SetWindowText(text ? text : "");
}

void CAllModem::SendText(const char* text) {
    if (serialPort_) serialPort_->PutString(text ? text : "", -2);
}

int CAllModem::ReadLine(char* buffer, int maximum, int timeoutMs) {
    buffer[0] = '\0';
    if (!lineStatus_ || !modem_) {
        clock_->Sleep(timeoutMs);
        return -1;
    }
    lineStatus_->Status();
    if (lineStatus_->Carrier() != 1) {
        clock_->Sleep(timeoutMs);
        return -1;
    }
    int result = modem_->ReadLine(buffer, maximum, clock_->ReadTimeoutMs(timeoutMs));
    if (result < 0) buffer[0] = '\0';
    return result;
}

void CAllModem::AppendLogText(CWnd* logWindow, const char* text, CWnd* owner) {
    if (!logWindow) return;
    std::string shown = logWindow->GetWindowText();
    if (++logPieceCount_ > kLogPieces) {
        size_t lf = shown.find('\n');
        if (lf != std::string::npos) shown.erase(0, lf + 1);
        --logPieceCount_;
    }
    std::string piece = text ? text : "";
    // The host may echo what it was sent; a password never reaches the window.
    for (const std::string& secret : masked_) {
        if (secret.empty()) continue;
        for (size_t at = piece.find(secret); at != std::string::npos;
             at = piece.find(secret, at + secret.size()))
            piece.replace(at, secret.size(), std::string(secret.size(), '*'));
    }
    shown += "\r\n";
    shown += piece;
    logWindow->SetWindowText(shown);
    if (owner) owner->RedrawWindow();
}

int CAllModem::WaitForHostText(char* buffer, const char* text1, const char* text2,
                               const char* text3, int seconds, CWnd* logWindow, int /*unused*/,
                               std::atomic<int>* abortFlag, CWnd* owner) {
    const char* texts[3] = {text1, text2, text3};
    for (const char*& t : texts)
        if (!t || !*t) t = kImpossibleText;
    auto aborted = [&] { return abortFlag && abortFlag->load() != 0; };
    auto found = [&] {
        return std::strstr(buffer, texts[0]) || std::strstr(buffer, texts[1]) ||
               std::strstr(buffer, texts[2]);
    };
    char read[500];
    int64_t start = clock_->NowSeconds();
    for (;;) {
        buffer[0] = '\0';
        size_t length = 0;
        for (;;) {
            int result = ReadLine(read, 499, 100);
            if (length >= 499) break;
            size_t n = std::strlen(read);
            std::memcpy(buffer + length, read, n + 1);
            length += n;
            if (result != 0 || n == 0) break;
        }
        AppendLogText(logWindow, buffer, owner);
        if (found()) break;
        if (!(start + seconds > clock_->NowSeconds() && !aborted())) break;
    }
    return found() && !aborted() ? 1 : 0;
}

bool CAllModem::CreateConnectionObjects(int commHandle) {
    if (commHandle < 0) return false;
    commHandle_ = commHandle;
    commLink_ = std::make_unique<GFComWin32>(commHandle, 4096, 2048, 0);
    // A device whose carrier line says nothing must not end every transfer.
    commLink_->SetAssumeCarrier(lineManager_.GetTelephonySettings().assumeCarrier);
    serialPort_ = std::make_unique<GFSerial>(*commLink_);
    dataFormat_ = std::make_unique<GFDataFormat>(*serialPort_);
    dataFormat_->BaudRate(); // asked for, as the connect step does; not used
    modem_ = std::make_unique<GFModem>();
    modem_->Attach(serialPort_.get(), 0);
    lineStatus_ = std::make_unique<GFLineStatus>(*serialPort_);
    return true;
}

int CAllModem::ChangeDriveAndDirectory(const char* path) {
    std::optional<std::string> folder = ResolveDriveAndDirectory(path, workingDirectory_);
    if (!folder) return -1;
    workingDirectory_ = std::move(*folder);
    return 0;
}

int CAllModem::HangUp() {
    // The serial objects go before the line manager closes the call's
    // descriptor: none of them may keep a closed descriptor number, which the
    // next file opened would get. Without them the session sends nothing and
    // reads as without carrier, which is what a stopped call does.
    FreeSerialObjects();
    lineManager_.StopCall();
    lineManager_.ShutdownTapi();
    return 1;
}

void CAllModem::ReleaseConnection() {
    // A session that never connected (or has hung up) stops no call and
    // leaves the line manager as it is.
    if (modem_)
        HangUp();
    else
        FreeSerialObjects();
    // The comm handle itself belongs to the line manager, which closed it.
}

void CAllModem::FreeSerialObjects() {
    lineStatus_.reset();
    runningTransfer_.reset();
    modem_.reset();
    dataFormat_.reset();
    serialPort_.reset();
    commLink_.reset();
}

int CAllModem::ZmodemSend(CommParams* params, const char* fileName) {
    return RunTransfer(params, fileName, true);
}

int CAllModem::ZmodemReceive(CommParams* params) {
    return RunTransfer(params, nullptr, false);
}

int CAllModem::RunTransfer(CommParams* params, const char* fileName, bool send) {
    CTransferMonitor monitor;
    runningTransfer_ = std::make_unique<GFZmodem>(serialPort_.get(), &monitor);
    monitor.startTime = CTransferMonitor::Now();
    monitor.abortFlag = params->AbortFlag;
    monitor.percentText = params->PercentText;
    monitor.fileNameText = params->FileNameText;
    monitor.elapsedText = params->ElapsedText;
    monitor.timeLeftText = params->TimeLeftText;
    monitor.session = this;
    monitor.progressBar = params->ProgressBar;
    if (params->ElapsedText) params->ElapsedText->SetWindowText("0mn 0s");
    if (params->TimeLeftText) params->TimeLeftText->SetWindowText("?");

    GFZmodem& z = *runningTransfer_;
    z.SetStripPathOption(0);
    z.SetRecurseFlag(0);
    z.SetOverwriteOption(3);
    z.SetMaxErrors(120);
    z.SetCrashRecovery(0);
    z.SetBlockBeforeWrite(0);
    z.SetDirectory(workingDirectory_);
    z.SetTimeoutMs(zmodemTimeoutMs_);
    z.SetCancelQuietMs(zmodemCancelQuietMs_);

    int result;
    lastSendSkipped_ = false;
    try {
        result = send ? z.Send(fileName) : z.Receive(nullptr);
    } catch (const CTransferMonitor::AbortConfirmed&) {
        // The user confirmed the abort: the engine has unwound (its partial
        // file is gone); release the line and end the worker.
        runningTransfer_.reset();
        ReleaseConnection();
        if (params->AbortFlag) *params->AbortFlag = 3;
        throw EndThreadRequest(1);
    }

    if (params->PercentText) params->PercentText->SetWindowText("");
    if (params->FileNameText) params->FileNameText->SetWindowText("");
    if (params->ElapsedText) params->ElapsedText->SetWindowText("");
    if (params->TimeLeftText) params->TimeLeftText->SetWindowText("");
    if (params->ProgressBar) params->ProgressBar->SetPos(0);
    lastSendSkipped_ = send && !z.SkippedFiles().empty();
    runningTransfer_.reset();
    return result;
}

void ShowOwnedBox(CommParams* params, std::string_view text, std::string_view caption,
                  platform::prompt::Icon icon) {
    platform::prompt::Prompter* prompter =
        params && params->OwnerWindow ? params->OwnerWindow->GetPrompter() : nullptr;
    if (!prompter) prompter = ApplicationPrompter();
    if (prompter) prompter->Ask(text, caption, platform::prompt::Buttons::Ok, icon);
}

void ShowApplicationBox(std::string_view text, platform::prompt::Icon icon) {
    if (platform::prompt::Prompter* prompter = ApplicationPrompter())
        prompter->Ask(text, kApplicationName, platform::prompt::Buttons::Ok, icon);
}

} // namespace dialtor
