// Test harness for the fake modem: makes a pseudo-terminal pair, starts
// fakemodem.py on its master side with a script, and follows the events the
// fake modem reports (commands received, lines sent, on line, off line).
// The program under test opens DevicePath() as its serial modem.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

class FakeModem {
public:
    // `scriptJson` is the script described in fakemodem.py. Starting waits
    // until the fake modem reports READY; failures throw std::runtime_error.
    // `sessionFile`, when given, is a Python file whose class Session is the
    // far end once the modem is on line (see fakemodem.py).
    explicit FakeModem(const std::string& scriptJson, const std::string& sessionFile = "");
    ~FakeModem();
    FakeModem(const FakeModem&) = delete;
    FakeModem& operator=(const FakeModem&) = delete;

    // The slave side of the pair (/dev/pts/N).
    const std::string& DevicePath() const { return devicePath_; }
    // Waits at most `timeoutMs` for an event that starts with `prefix`
    // (events already seen count). True when one came.
    bool WaitForEvent(const std::string& prefix, int timeoutMs);
    // Every event so far, without waiting for more.
    std::vector<std::string> Events();
    // The commands received so far ("RX " events without the prefix).
    std::vector<std::string> Commands();

    // A script that answers every command with "OK" and dialling with the
    // given replies in turn ("" stands for silence).
    // The path of a far end kept beside the fake modem (sessions/<name>.py).
    static std::string SessionFile(const std::string& name);

    static std::string DialScript(const std::vector<std::string>& dialReplies);

private:
    void ReadEvents(int timeoutMs);

    std::string devicePath_;
    int slaveFd_ = -1;   // kept open so the master never sees a hang-up between opens
    int controlFd_ = -1; // the fake modem's standard input; closing it ends the program
    int eventsFd_ = -1;  // its standard output
    int pid_ = -1;
    std::string pending_;
    std::vector<std::string> events_;
    std::mutex mutex_;
};

} // namespace testsupport
