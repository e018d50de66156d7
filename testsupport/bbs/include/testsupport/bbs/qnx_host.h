// Helpers for tests of the bulletin-board session against the fake modem and
// the fake QNX host (testsupport/fakemodem/sessions/qnxhost.py).
#pragma once

#include "bbs/CommParams.h"
#include "bbs/SessionClock.h"
#include "platform/prompt/prompt.h"
#include "platform/telephony/settings.h"
#include "testsupport/fakemodem/fake_modem.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport::bbs {

using fakemodem::FakeModem;

// The fake modem's script for a host session: dialling gets `dialReplies` in
// turn (as FakeModem::DialScript), and `hostKeys` (JSON members without the
// braces, e.g. R"("echo": true)") go to the host.
std::string QnxHostScript(const std::vector<std::string>& dialReplies = {"CONNECT 28800"},
                          const std::string& hostKeys = "");
// The fake QNX host's session file.
std::string QnxHostSession();

// Telephony settings for the fake modem: the one configured modem "Test
// Modem", no device scan, carrier assumed (a pseudo-terminal has no carrier
// line), and every limit a minute (each ends on the modem's answer).
platform::telephony::TelephonySettings FakeModemSettings(const FakeModem& modem);
// The same as the text of a dialtor.ini.
std::string FakeModemDialtorIni(const FakeModem& modem);
// The listed text of the fake modem: "Test Modem (on /dev/pts/N)".
std::string FakeModemListed(const FakeModem& modem);

// The lines the host received so far ("LINE " events), in order.
std::vector<std::string> HostTranscript(FakeModem& modem);

// A window that records every text set on it; `onText` (when set) runs on
// each, on the setting thread.
class RecordingWindow : public dialtor::CWnd {
public:
    void SetWindowText(const std::string& text) override;
    std::vector<std::string> Texts() const;
    void RedrawWindow() override { ++redraws; }

    std::function<void(const std::string&)> onText;
    std::atomic<int> redraws{0};

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

// An owner window whose boxes a scripted prompter answers and records.
class RecordingOwner : public RecordingWindow {
public:
    platform::prompt::Prompter* GetPrompter() override { return &prompter; }
    platform::prompt::ScriptedPrompter prompter;
};

// The session block as a caller fills it: the account user1 / secret1, the
// number 5551212, and recording windows in the control slots the session's
// dialogues use.
struct CallerBlock {
    CallerBlock();
    CallerBlock(const CallerBlock&) = delete;
    CallerBlock& operator=(const CallerBlock&) = delete;
    dialtor::CommParams params;
    RecordingWindow status;
    RecordingWindow speed;
    RecordingWindow modemName;
    RecordingWindow modemPort;
    RecordingWindow log;
    RecordingOwner owner;
    std::atomic<int> abort{0};
};

// Boxes that no window owns (the library's application boxes) go to
// `prompter` while this lives.
struct ApplicationBoxes {
    ApplicationBoxes();
    ~ApplicationBoxes();
    platform::prompt::ScriptedPrompter prompter;
};

// Session time that runs stretched (twice as slow as real time) until
// GoFast(), then fast (FastSessionClock's way) from where it stood: a test
// lets a live host answer at its own pace, and runs the time-outs fast once
// the host has fallen silent.
class SwitchingClock : public dialtor::SessionClock {
public:
    int64_t NowMs() override;
    void Sleep(int ms) override;
    int ReadTimeoutMs(int ms) override;
    void GoFast();

private:
    static constexpr int kStretch = 2;
    int64_t RealSessionMs() const;
    std::atomic<bool> fast_{false};
    std::atomic<int64_t> now_{0};
};

// Session time for a live host that must never run out before the host has
// answered: while the session reads, it passes kSlowdown times slower than
// real time, so the shortest wait of a dialogue (3 s) gives the host
// kPeerWaitMs; a read still waits only its own time in real milliseconds, so
// a wait ends as soon as the host's text has come. A pause passes at once
// (it adds its session time without waiting): the waits that follow give the
// host its time. After GoFast() it runs fast (FastSessionClock's way) from
// where it stood, for the time-outs once the host has fallen silent.
class HostPacedClock : public dialtor::SessionClock {
public:
    static constexpr int kSlowdown = FakeModem::kPeerWaitMs / 3000;
    int64_t NowMs() override;
    void Sleep(int ms) override;
    int ReadTimeoutMs(int ms) override;
    void GoFast();

private:
    std::atomic<bool> fast_{false};
    std::atomic<int64_t> paused_{0}; // pauses before GoFast
    std::atomic<int64_t> now_{0};    // session time once fast
};

} // namespace testsupport::bbs
