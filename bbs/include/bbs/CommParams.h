// The session block every transfer receives from its caller: communication
// settings, directories, the caller's result counters and error text, the
// progress controls, the abort flag and the owner of message boxes. The
// caller owns the block and everything it points to.
#pragma once

#include "platform/prompt/prompt.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace dialtor {

// A window of the caller that the library writes to: a text control, a
// progress bar, a log window or the owner of the library's message boxes.
// The defaults keep what was set, which is all a headless caller needs.
class CWnd {
public:
    virtual ~CWnd() = default;
    virtual void SetWindowText(const std::string& text) { text_ = text; }
    virtual std::string GetWindowText() const { return text_; }
    // Progress bars.
    virtual void SetRange(int lower, int upper) {
        rangeLower_ = lower;
        rangeUpper_ = upper;
    }
    virtual void SetPos(int pos) { pos_ = pos; }
    virtual void RedrawWindow() {}
    // Message boxes owned by this window go here; without a prompter each box
    // takes its default button.
    virtual platform::prompt::Prompter* GetPrompter() { return nullptr; }

    int RangeLower() const { return rangeLower_; }
    int RangeUpper() const { return rangeUpper_; }
    int Pos() const { return pos_; }

private:
    std::string text_;
    int rangeLower_ = 0;
    int rangeUpper_ = 0;
    int pos_ = 0;
};

// The 33 slots, in their order.
struct CommParams {
    std::string ComPort;               // 0
    std::string ModemType;             // 1: "name (on port)" as the modem list gives it
    std::string BaudRate;              // 2
    std::string ExtraSettings;         // 3
    std::string UserID;                // 4
    std::string Password;              // 5
    std::string PhoneNumber;           // 6
    int32_t OutsideTown = 0;           // 7
    std::string Extension;             // 8
    std::string ClientName;            // 9
    std::string DataDir;               // 10: every transfer works in this directory
    std::string ClaimDir;              // 11
    int32_t RedialAttempts = 0;        // 12
    int32_t RedialWait = 0;            // 13
    int32_t WindowsOpt = 0;            // 14
    int* UpgradeFiles = nullptr;       // 15
    int* ReportFiles = nullptr;        // 16
    int* ClaimFilesSent = nullptr;     // 17
    int* StatsFilesSent = nullptr;     // 18
    int* StatementFilesSent = nullptr; // 19
    std::string* ErrorText = nullptr;  // 20
    CWnd* StatusLine = nullptr;        // 21: never null
    CWnd* SpeedText = nullptr;         // 22
    CWnd* ModemNameText = nullptr;     // 23
    CWnd* ModemPortText = nullptr;     // 24
    CWnd* FileNameText = nullptr;      // 25
    CWnd* PercentText = nullptr;       // 26
    CWnd* ElapsedText = nullptr;       // 27
    CWnd* TimeLeftText = nullptr;      // 28
    CWnd* LogWindow = nullptr;         // 29
    CWnd* ProgressBar = nullptr;       // 30
    // 31: 0 none, 1 the user asked to abort, 2 the question is showing,
    // 3 aborted. The caller's user-interface thread writes only 1.
    std::atomic<int>* AbortFlag = nullptr;
    CWnd* OwnerWindow = nullptr; // 32: owner of the library's message boxes

    // Not one of the slots: true when nobody watches the run (the claims
    // processor's batch run). The library then never asks whether to let a
    // received program or settings file in without its signature; it refuses.
    bool Unattended = false;
};

// Whether the caller's abort flag holds anything but "none": every session
// step stops at its next check when it does.
inline bool AbortRequested(const CommParams* params) {
    return params->AbortFlag && params->AbortFlag->load() != 0;
}

} // namespace dialtor
