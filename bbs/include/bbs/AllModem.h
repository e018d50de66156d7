// The modem session: the line manager that places the call, and the serial
// objects over the connected call that carry the host dialogue and the
// Zmodem transfers (one transfer object while a transfer runs).
#pragma once

#include "bbs/CommParams.h"
#include "bbs/TAPICalls.h"
#include "platform/commlib/GFZmodem.h"
#include "platform/commlib/comm.h"

#include <memory>

namespace dialtor {

class CAllModem {
public:
    CAllModem();
    virtual ~CAllModem();
    CAllModem(const CAllModem&) = delete;
    CAllModem& operator=(const CAllModem&) = delete;

    static const char* GetRuntimeClassName() { return "CAllModem"; }

    CTAPICalls& LineManager() { return lineManager_; }
    // Boxes of the session (the abort question) go to `prompter` (not owned).
    void SetPrompter(platform::prompt::Prompter* prompter);
    platform::prompt::Prompter* GetPrompter() const { return prompter_; }
    // The session's trace (diagnostics, never shown to the user): the line
    // manager's lines and the transfer layer's go to `handler`.
    void SetTraceHandler(TapiTraceHandler handler);
    void Trace(std::string_view text);

    // Once the call is connected: the comm link over its comm handle, the
    // serial port, the data format, the modem object and the line status, in
    // that order. False when the handle is not usable. The link looks at the
    // carrier line unless the line manager's settings assume carrier.
    bool CreateConnectionObjects(int commHandle);

    // Stops the call and shuts the line manager down; always 1.
    int HangUp();
    // Frees the line status, the running transfer, hangs up and frees the
    // modem object, the data format, the serial port and the comm link.
    void ReleaseConnection();

    // Sends one file, or every file a wildcard name matches, from the
    // library's working directory (ChangeDriveAndDirectory). 0 or a negative
    // Zmodem result. A confirmed abort does not return: it releases the
    // connection, sets the abort flag to 3 and throws EndThreadRequest.
    int ZmodemSend(CommParams* params, const char* fileName);
    // Receives whatever the host sends into the library's working directory.
    int ZmodemReceive(CommParams* params);

    platform::commlib::GFSerial* SerialPort() const { return serialPort_.get(); }
    platform::commlib::GFModem* Modem() const { return modem_.get(); }
    platform::commlib::GFLineStatus* LineStatus() const { return lineStatus_.get(); }
    platform::commlib::GFZmodem* RunningTransfer() const { return runningTransfer_.get(); }
    int CommHandle() const { return commHandle_; }

    // How long a transfer waits for the host's next frame (10 s by default).
    void SetZmodemTimeoutMs(int ms) { zmodemTimeoutMs_ = ms; }

private:
    int RunTransfer(CommParams* params, const char* fileName, bool send);

    CTAPICalls lineManager_;
    std::unique_ptr<platform::commlib::GFComWin32> commLink_;
    int commHandle_ = -1;
    std::unique_ptr<platform::commlib::GFSerial> serialPort_;
    std::unique_ptr<platform::commlib::GFModem> modem_;
    std::unique_ptr<platform::commlib::GFDataFormat> dataFormat_;
    std::unique_ptr<platform::commlib::GFZmodem> runningTransfer_;
    std::unique_ptr<platform::commlib::GFLineStatus> lineStatus_;
    platform::prompt::Prompter* prompter_ = nullptr;
    TapiTraceHandler trace_;
    int zmodemTimeoutMs_ = 10000;
};

} // namespace dialtor
