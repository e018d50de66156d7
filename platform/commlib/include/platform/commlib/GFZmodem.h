// A Zmodem engine for one transfer over a serial port: sends files or
// receives whatever the other side sends, reporting progress to a monitor.
// It speaks the protocol with ZDLE escaping, CRC-16 and CRC-32 frames,
// streaming data with recovery by ZRPOS and a limit on errors.
//
// Every round of every protocol loop looks at the call (a lost carrier or a
// hung-up line ends the transfer with ZM_GENERAL) and asks the monitor, and
// every round that does not move the transfer on is counted against the
// error limit; a ZCAN or ZABORT from the other side ends the transfer in any
// state. So neither a stubborn peer nor a dead line holds a transfer longer
// than the limits, and an abort is seen within one wait.
//
// Received files: the name the sender gives is reduced to a bare name (no
// directory, no "..", no control characters); the data goes to a temporary
// file (".zmodem-" and six characters) in the target directory, which is
// renamed to that name only when the whole file has arrived, replacing a file
// of the same name. A transfer that fails or is cancelled leaves no file
// under the final name; the temporary files of receives that were killed are
// removed by the next receive into the same directory.
#pragma once

#include "platform/commlib/GFMonitor.h"
#include "platform/commlib/comm.h"
#include "platform/commlib/zmodem_codes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::commlib {

class GFZmodem {
public:
    GFZmodem(GFSerial* port, GFMonitor* monitor);
    virtual ~GFZmodem();
    GFZmodem(const GFZmodem&) = delete;
    GFZmodem& operator=(const GFZmodem&) = delete;

    // Sends one file, or every file a DOS wildcard name matches (sorted by
    // name). A relative name is looked for in the directory (SetDirectory),
    // ignoring case. 0 or a ZmodemResult. A file the receiver skips (ZSKIP:
    // it keeps a file of that name, or will not take it) is not delivered:
    // the files after it still go, and the send ends with ZM_NO_FILE_SENT
    // (SkippedFiles names them).
    virtual int Send(const char* fileName);
    // Receives every file the other side sends into `path`, or into the
    // directory (SetDirectory) when `path` is null. 0 or a ZmodemResult.
    virtual int Receive(const char* path);

    // Sends the files in order in one session.
    int SendFiles(const std::vector<std::string>& paths);

    // Options of the next transfer. Paths are always stripped from names sent
    // and received and directories are never sent, whatever the first two say;
    // any overwrite option replaces an existing file of the same name once the
    // new one is complete; crash recovery and block-before-write are not used.
    void SetStripPathOption(int value) { stripPath_ = value; }
    void SetRecurseFlag(int value) { recurse_ = value; }
    void SetOverwriteOption(int value) { overwrite_ = value; }
    void SetMaxErrors(int value) { maxErrors_ = value < 1 ? 1 : value; }
    void SetCrashRecovery(int value) { crashRecovery_ = value; }
    void SetBlockBeforeWrite(int value) { blockBeforeWrite_ = value; }

    // Where relative names are found and received files land ("." = the
    // process's current directory, which the engine never changes).
    void SetDirectory(std::string dir) { directory_ = std::move(dir); }
    const std::string& Directory() const { return directory_; }
    // How long to wait for the other side's next header or byte (one wait),
    // and how many times a header is sent again when no answer comes. Writes
    // have their own limit, the serial port's (GFSerial::SetWriteTimeoutMs).
    void SetTimeoutMs(int ms) { timeoutMs_ = ms; }
    void SetMaxRetries(int n) { maxRetries_ = n < 1 ? 1 : n; }
    // After this side cancels, what the other side still sends is dropped
    // until the line has been quiet this long (200 ms unless set; the
    // dropping ends after 3 s in any case).
    void SetCancelQuietMs(int ms) { cancelQuietMs_ = ms < 0 ? 0 : ms; }
    // When a file offer is met by the receiver's init said again (an answer
    // to something earlier, or a receiver that missed the offer), how long
    // the sender waits for the answer to the offer before it offers again
    // (5 s unless set; never longer than the timeout).
    void SetRepeatedInitWaitMs(int ms) { repeatedInitWaitMs_ = ms < 0 ? 0 : ms; }
    // Data block size when sending (256..8192; 1024 by default).
    void SetBlockSize(int bytes);
    // When receiving: how much the sender may send before it waits for an
    // acknowledgement (0, the default: the whole file streams).
    void SetReceiveBufferSize(uint16_t bytes) { receiveBuffer_ = bytes; }
    // Received under these final paths, in order (this transfer).
    const std::vector<std::string>& ReceivedFiles() const { return received_; }
    // The files of this send that the receiver skipped, in order.
    const std::vector<std::string>& SkippedFiles() const { return skipped_; }
    // Errors counted in this transfer (bad blocks, repositions, time-outs).
    int ErrorCount() const { return errors_; }

private:
    class Session;
    friend class Session;

    GFSerial* port_;
    GFMonitor* monitor_;
    [[maybe_unused]] int stripPath_ = 0;
    [[maybe_unused]] int recurse_ = 0;
    [[maybe_unused]] int overwrite_ = 0;
    int maxErrors_ = 120;
    [[maybe_unused]] int crashRecovery_ = 0;
    [[maybe_unused]] int blockBeforeWrite_ = 0;
    std::string directory_ = ".";
    int timeoutMs_ = 10000;
    int maxRetries_ = 10;
    int cancelQuietMs_ = 200;
    int repeatedInitWaitMs_ = 5000;
    int blockSize_ = 1024;
    uint16_t receiveBuffer_ = 0;
    int errors_ = 0;
    std::vector<std::string> received_;
    std::vector<std::string> skipped_;
};

} // namespace platform::commlib
