// The Zmodem transfer layer's monitor and helpers: progress in the caller's
// controls, the user's abort turned into a confirmed abort, result codes
// turned into messages or counters, and how a session's working folder is
// changed.
#pragma once

#include "bbs/CommParams.h"
#include "platform/commlib/GFMonitor.h"
#include "platform/prompt/prompt.h"

#include <cstdint>
#include <ctime>
#include <exception>
#include <optional>
#include <string>

namespace dialtor {

class CAllModem;

// Thrown when the user confirmed an abort: the connection is released and the
// calling worker thread must end with ExitCode() (the library never returns
// to the export's caller). The worker catches it at its top.
class EndThreadRequest : public std::exception {
public:
    explicit EndThreadRequest(int exitCode) : exitCode_(exitCode) {}
    int ExitCode() const { return exitCode_; }
    const char* what() const noexcept override { return "communication aborted by the user"; }

private:
    int exitCode_;
};

class CTransferMonitor : public platform::commlib::GFMonitor {
public:
    // Raised inside Update when the user confirmed the abort; the transfer
    // layer turns it into the release of the connection and EndThreadRequest.
    struct AbortConfirmed {};

    CTransferMonitor() = default;

    // The progress call: the status, or -901 when the user refused an abort.
    // The abort question goes to the session's prompter (else the
    // application's, ApplicationPrompter); with neither, nobody can be asked:
    // the abort the user asked for is carried out without the boxes, and the
    // session's trace says it could not be confirmed. The percentage and the
    // bar are shown at most every kByteDisplayIntervalMs (and always for a
    // file's last byte), not once per 1 KiB subpacket.
    int Update(int status) override;
    static constexpr int kByteDisplayIntervalMs = 250;

    // Filled by the transfer layer before the transfer starts.
    std::time_t startTime = 0;
    std::atomic<int>* abortFlag = nullptr;
    CWnd* percentText = nullptr;
    CWnd* fileNameText = nullptr;
    CWnd* elapsedText = nullptr;
    CWnd* timeLeftText = nullptr;
    CAllModem* session = nullptr;
    CWnd* progressBar = nullptr;

    // Now, in whole seconds, from the process clock.
    static std::time_t Now();
    // Now, in milliseconds, from the process clock.
    static int64_t NowMs();
    // The display memory (last name, elapsed time and byte count shown) is
    // process-wide and kept between transfers; tests start from a clean one.
    static void ResetDisplayMemory();

private:
    int RunAbortProtocol();
};

// 1 = go on, 0 = the transfer failed. On 0 the code's text is appended to the
// caller's error text, and for every code but -901 the whole error text is
// shown: owned by the owner window when there is one with a prompter,
// otherwise as an application box (ApplicationPrompter). Counter selectors:
// 0 claim files, 1 reports, 2 upgrades, 3 statement files, 4 statistics
// archives; others count nothing.
int CheckZmodemResult(int code, CommParams* params, int counterSelector, const char* response);

// Where the library's boxes that no window owns go (the caller's application
// boxes); not owned, null (the start) when there is no one to show them to.
void SetApplicationPrompter(platform::prompt::Prompter* prompter);
platform::prompt::Prompter* ApplicationPrompter();

// The folder `path` (drive and directory in either spelling) names when the
// working folder is `current`, as a change of drive and directory would find
// it: a relative path is taken from `current`, an existing folder is found
// ignoring case. Nullopt when the path names no folder.
std::optional<std::string> ResolveDriveAndDirectory(const char* path, const std::string& current);

} // namespace dialtor
