#include "bbs/AllModem.h"

#include "bbs/TransferMonitor.h"

namespace dialtor {

using namespace platform::commlib;

CAllModem::CAllModem() = default;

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

int CAllModem::HangUp() {
    lineManager_.StopCall();
    lineManager_.ShutdownTapi();
    return 1;
}

void CAllModem::ReleaseConnection() {
    lineStatus_.reset();
    runningTransfer_.reset();
    if (modem_) {
        HangUp();
        modem_.reset();
    }
    dataFormat_.reset();
    serialPort_.reset();
    commLink_.reset();
    // The comm handle itself belongs to the line manager, which closed it.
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
    z.SetDirectory(TransferDirectory());
    z.SetTimeoutMs(zmodemTimeoutMs_);

    int result;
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
    runningTransfer_.reset();
    return result;
}

} // namespace dialtor
