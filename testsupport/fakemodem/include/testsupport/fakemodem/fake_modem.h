// Test harness for the fake modem: makes a pseudo-terminal pair, starts
// fakemodem.py on its master side with a script, and follows the events the
// fake modem reports (commands received, lines sent, on line, off line).
// The program under test opens DevicePath() as its serial modem.
#pragma once

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

#include "testsupport/common/peer_wait.h"

namespace testsupport::fakemodem {

class FakeModem {
public:
    // How long a test waits for the fake modem to start or to act; every
    // wait ends as soon as the awaited event comes.
    static constexpr int kPeerWaitMs = testsupport::common::kPeerWaitMs;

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
    // (events already seen count). Success when one came; a failure says
    // whether the time ran out or the fake modem ended, with its exit status
    // (an ended fake modem fails the wait at once).
    ::testing::AssertionResult WaitForEvent(const std::string& prefix, int timeoutMs = kPeerWaitMs);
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
    // Reaps the fake modem once its output has ended and records how it ended.
    void Reap();

    std::string devicePath_;
    int slaveFd_ = -1;   // kept open so the master never sees a hang-up between opens
    int controlFd_ = -1; // the fake modem's standard input; closing it ends the program
    int eventsFd_ = -1;  // its standard output
    int pid_ = -1;
    std::string ended_; // how the fake modem ended, once it has
    std::string pending_;
    std::vector<std::string> events_;
    std::mutex mutex_;
};

} // namespace testsupport::fakemodem
