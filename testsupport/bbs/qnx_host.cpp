/*
 * Sets up a bulletin-board session test from both ends: scripts and settings lead the session to
 * the fake modem, and recording windows and the host transcript show what came of it. The
 * telephony settings exist as a struct and as ini text holding the same values, so a change to one
 * belongs in the other. The two clocks stay tied to real time while a host is answering, until
 * GoFast() turns them into plain counters that sleeps and reads push forward.
 */
#include "testsupport/bbs/qnx_host.h"

#include "bbs/TransferMonitor.h"

#include <chrono>
#include <thread>

namespace testsupport::bbs {

std::string QnxHostScript(const std::vector<std::string>& dialReplies,
                          const std::string& hostKeys) {
    std::string script = FakeModem::DialScript(dialReplies);
    if (hostKeys.empty()) return script;
    // The host keys become further members of the same JSON object, so the script has to end in
    // its closing brace with nothing after it: {...} and "echo": true give {..., "echo": true}.
    script.pop_back(); // the closing brace
    return script + ", " + hostKeys + "}";
}

std::string QnxHostSession() {
    return FakeModem::SessionFile("qnxhost");
}

platform::telephony::TelephonySettings FakeModemSettings(const FakeModem& modem) {
    platform::telephony::TelephonySettings s;
    s.modems = {{"Test Modem", modem.DevicePath()}};
    s.scanDevices = false;
    s.assumeCarrier = true;
    s.probeTimeoutMs = s.commandTimeoutMs = s.replyTimeoutMs = s.connectTimeoutMs =
        s.hangupTimeoutMs = FakeModem::kPeerWaitMs;
    s.dtrDropMs = 0;
    s.reinitPauseMs = 0;
    s.pollSliceMs = 10;
    return s;
}

std::string FakeModemDialtorIni(const FakeModem& modem) {
    std::string limit = std::to_string(FakeModem::kPeerWaitMs);
    return "[Modems]\r\nTest Modem=" + modem.DevicePath() +
           "\r\n[Telephony]\r\nScanDevices=0\r\nAssumeCarrier=1\r\nProbeTimeout=" + limit +
           "\r\nCommandTimeout=" + limit + "\r\nReplyTimeout=" + limit +
           "\r\nConnectTimeout=" + limit + "\r\nHangupTimeout=" + limit +
           "\r\nDtrDrop=0\r\nReinitPause=0\r\nPollSlice=10\r\n";
}

std::string FakeModemListed(const FakeModem& modem) {
    return "Test Modem (on " + modem.DevicePath() + ")";
}

std::vector<std::string> HostTranscript(FakeModem& modem) {
    std::vector<std::string> lines;
    for (const std::string& e : modem.Events()) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. A bare LINE event is an empty line and is kept, so that positions in the result
        // still match the lines received.
        if (e.rfind("LINE ", 0) == 0)
            lines.push_back(e.substr(5));
        else if (e == "LINE")
            lines.emplace_back();
    }
    return lines;
}

void RecordingWindow::SetWindowText(const std::string& text) {
    CWnd::SetWindowText(text);
    {
        // The lock ends before onText runs: a callback may then call Texts() on this window, which
        // would otherwise deadlock, and it finds the new text already recorded.
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.push_back(text);
    }
    if (onText) onText(text);
}

std::vector<std::string> RecordingWindow::Texts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
}

CallerBlock::CallerBlock() {
    // The slots point at this block's own members, so the block must outlive whatever uses params.
    params.StatusLine = &status;
    params.SpeedText = &speed;
    params.ModemNameText = &modemName;
    params.ModemPortText = &modemPort;
    params.LogWindow = &log;
    params.OwnerWindow = &owner;
    params.AbortFlag = &abort;
    params.UserID = "user1";
    params.Password = "secret1";
    params.PhoneNumber = "5551212";
}

ApplicationBoxes::ApplicationBoxes() {
    dialtor::SetApplicationPrompter(&prompter);
}

ApplicationBoxes::~ApplicationBoxes() {
    // This runs before the prompter member is destroyed. It sets null rather than an earlier
    // prompter, so two of these should not overlap.
    dialtor::SetApplicationPrompter(nullptr);
}

int64_t SwitchingClock::RealSessionMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count() /
           kStretch;
}

int64_t SwitchingClock::NowMs() {
    return fast_ ? now_.load() : RealSessionMs();
}

void SwitchingClock::Sleep(int ms) {
    if (ms <= 0) return;
    if (fast_)
        now_ += ms;
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(int64_t(ms) * kStretch));
}

int SwitchingClock::ReadTimeoutMs(int ms) {
    // A read of 500 session ms may wait 1000 real ms, which NowMs() counts as 500 again.
    if (!fast_) return ms * kStretch;
    // Once fast, the full time-out is charged at once and the read is told not to wait.
    now_ += ms;
    return 0;
}

void SwitchingClock::GoFast() {
    // The time is stored before the flag, so a thread that sees fast_ set cannot read a now_ that
    // is still zero.
    now_ = RealSessionMs();
    fast_ = true;
}

int64_t HostPacedClock::NowMs() {
    if (fast_) return now_.load();
    int64_t real = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
    // With a kPeerWaitMs of 60000, kSlowdown is 20: a minute of real time counts as 3000 ms, and
    // pauses are added in full.
    return real / kSlowdown + paused_.load();
}

void HostPacedClock::Sleep(int ms) {
    if (ms <= 0) return;
    if (fast_)
        now_ += ms;
    else
        paused_ += ms;
}

int HostPacedClock::ReadTimeoutMs(int ms) {
    if (!fast_) return ms;
    now_ += ms;
    return 0;
}

void HostPacedClock::GoFast() {
    // NowMs() still takes the slow path here, so the pauses so far carry over and time does not
    // jump back.
    now_ = NowMs();
    fast_ = true;
}

} // namespace testsupport::bbs
