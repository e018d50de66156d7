// The modem session: the line manager that places the call, and the serial
// objects over the connected call that carry the host dialogue and the
// Zmodem transfers (one transfer object while a transfer runs).
#pragma once

#include "bbs/CommParams.h"
#include "bbs/SessionClock.h"
#include "bbs/TAPICalls.h"
#include "platform/commlib/GFZmodem.h"
#include "platform/commlib/comm.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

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
    const TapiTraceHandler& GetTraceHandler() const { return trace_; }
    void Trace(std::string_view text);

    // The session's clock (DefaultSessionClock at construction).
    SessionClock& Clock() const { return *clock_; }
    void SetClock(std::shared_ptr<SessionClock> clock);
    // Texts that never reach the log window as they stand (the password
    // sent to the host): the window shows asterisks in their place.
    void SetMaskedTexts(std::vector<std::string> texts);

    // Initialises the line manager and selects the modem whose listed text
    // is exactly CommParams::ModemType; shows its name and port in the
    // caller's controls. 1 selected, 0 not (after the box that says why).
    int InstallModem(CommParams* params);
    // Sets a control's text; a null control is skipped.
    static void SetStatusText(CWnd* control, const char* text);

    // Sends `text` to the host as one input line; nothing without a call.
    void SendText(const char* text);
    // Reads one line of host text into `buffer` (at most `maximum`
    // characters and a terminator): -1 with an empty text when carrier is
    // down or there never was a call (after the read's time-out has passed,
    // so a wait on a dead line does not spin), else 0 with the text, which is
    // empty when nothing came. The time-out runs on the session clock.
    int ReadLine(char* buffer, int maximum, int timeoutMs);
    // Appends a line end and `text` to the log window (null: nothing), keeping
    // at most 16 appended pieces, and repaints the owner at once.
    void AppendLogText(CWnd* logWindow, const char* text, CWnd* owner);
    // Waits up to `seconds` for a pass of host text that holds text1, text2
    // or text3 (an empty one never matches). `buffer` (at least 998
    // characters) keeps the last pass's text. 1 found (and no abort asked
    // for), 0 not.
    int WaitForHostText(char* buffer, const char* text1, const char* text2, const char* text3,
                        int seconds, CWnd* logWindow, int unused, std::atomic<int>* abortFlag,
                        CWnd* owner);
    int LogPieceCount() const { return logPieceCount_; }

    // Once the call is connected: the comm link over its comm handle, the
    // serial port, the data format, the modem object and the line status, in
    // that order. False when the handle is not usable. The link looks at the
    // carrier line unless the line manager's settings assume carrier.
    bool CreateConnectionObjects(int commHandle);

    // Frees the serial objects, stops the call and shuts the line manager
    // down; always 1.
    int HangUp();
    // Frees the serial objects (the line status, the running transfer, the
    // modem object, the data format, the serial port, the comm link) and,
    // when there was a connection, hangs up.
    void ReleaseConnection();

    // Sends one file, or every file a wildcard name matches, from the
    // session's working folder (WorkingDirectory). 0 or a negative
    // Zmodem result. A confirmed abort does not return: it releases the
    // connection, sets the abort flag to 3 and throws EndThreadRequest.
    int ZmodemSend(CommParams* params, const char* fileName);
    // Receives whatever the host sends into the session's working folder.
    int ZmodemReceive(CommParams* params);
    // Whether the last send ended because the host skipped a file (it keeps
    // one of that name): the file was not delivered, but the Zmodem session
    // closed properly and the host goes back to its menu.
    bool LastSendSkipped() const { return lastSendSkipped_; }

    // The session's working folder, where its transfers look for and receive
    // files and its result files go: "." (the process's folder) until one is
    // set. Each session keeps its own; the process's current directory is
    // never changed.
    const std::string& WorkingDirectory() const { return workingDirectory_; }
    // Makes the folder `path` names (ResolveDriveAndDirectory from the
    // current one) the working folder. 0 done, -1 when it names none (the
    // folder stays).
    int ChangeDriveAndDirectory(const char* path);

    const std::string& FirstTollFreeNumber() const { return firstTollFree_; }
    const std::string& SecondTollFreeNumber() const { return secondTollFree_; }

    platform::commlib::GFSerial* SerialPort() const { return serialPort_.get(); }
    platform::commlib::GFModem* Modem() const { return modem_.get(); }
    platform::commlib::GFLineStatus* LineStatus() const { return lineStatus_.get(); }
    platform::commlib::GFZmodem* RunningTransfer() const { return runningTransfer_.get(); }
    int CommHandle() const { return commHandle_; }

    // How long a transfer waits for the host's next frame (10 s by default).
    void SetZmodemTimeoutMs(int ms) { zmodemTimeoutMs_ = ms; }
    // How long the line must be quiet after a transfer cancels before the
    // session reads on (200 ms by default).
    void SetZmodemCancelQuietMs(int ms) { zmodemCancelQuietMs_ = ms; }

private:
    void FreeSerialObjects();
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
    int zmodemCancelQuietMs_ = 200;
    bool lastSendSkipped_ = false;
    std::shared_ptr<SessionClock> clock_;
    std::vector<std::string> masked_;
    int logPieceCount_ = 0;

protected:
    std::string workingDirectory_ = ".";
    std::string firstTollFree_;
    std::string secondTollFree_;
};

// Boxes of the session: one owned by the caller's owner window (its
// prompter, else the application's), and an application box.
void ShowOwnedBox(CommParams* params, std::string_view text, std::string_view caption,
                  platform::prompt::Icon icon);
void ShowApplicationBox(std::string_view text, platform::prompt::Icon icon);
// The caption of the library's application boxes.
inline constexpr const char* kApplicationName = "Dialtor";

} // namespace dialtor
