// CTAPICalls: the telephony line manager. It lists the modems that can make
// data calls, places one outgoing data call to the bulletin board, follows
// the call through the line layer's messages and hands the connected call's
// serial device to the modem session. Every failure leaves one human-readable
// error text (the first since it was last emptied); message boxes are shown
// only for conditions the user must repair outside the program.
#pragma once

#include "platform/prompt/prompt.h"
#include "platform/telephony/line_provider.h"
#include "platform/telephony/settings.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dialtor {

class CWnd;

// One [Modems] entry of dialtor.ini as the modem settings dialog edits it.
struct ModemSetupEntry {
    std::string name;
    std::string device; // path of the serial device
};

// Shows the modem settings dialog for `entry` over `owner` (may be null).
// True when the user confirmed, with `entry` holding the new values; false
// when the user cancelled.
using ModemSetupDialog = std::function<bool(ModemSetupEntry& entry, CWnd* owner)>;

// Receives the trace lines (diagnostics, never shown to the user).
using TapiTraceHandler = std::function<void(std::string_view)>;

// One usable modem as listed: the text the user sees ("name (on port)") kept
// together with the device it names.
struct ListedModem {
    std::string text;
    uint32_t deviceId = 0;
};

class CTAPICalls {
public:
    CTAPICalls();
    explicit CTAPICalls(platform::telephony::TelephonySettings settings);
    ~CTAPICalls();
    CTAPICalls(const CTAPICalls&) = delete;
    CTAPICalls& operator=(const CTAPICalls&) = delete;

    static const char* GetRuntimeClassName() { return "CTAPICalls"; }

    // Takes effect at the next initialisation.
    void SetTelephonySettings(platform::telephony::TelephonySettings settings);
    const platform::telephony::TelephonySettings& GetTelephonySettings() const { return settings_; }
    // Boxes go to `prompter` (not owned); without one each box takes its
    // default answer.
    void SetPrompter(platform::prompt::Prompter* prompter) { prompter_ = prompter; }
    void SetTraceHandler(TapiTraceHandler handler) { trace_ = std::move(handler); }

    bool InitializeTapi();
    bool ShutdownTapi();
    // Replaces `names` with the usable modems; true when there is at least one.
    bool ListModems(std::vector<std::string>& names);
    bool ListModems(std::vector<ListedModem>& modems);
    void SetDeviceId(uint32_t deviceId);
    // Selects the modem whose listed text is exactly `text` (as the last
    // ListModems gave it). False, and nothing changed, when none is.
    bool SelectModem(const std::string& text);
    uint32_t GetDeviceId() const { return selectedDevice_; }
    // The modem settings dialog and the dialtor.ini it writes (the data
    // folder's). Without a dialog ConfigureModem shows nothing and fails.
    void SetModemSetupDialog(ModemSetupDialog dialog) { setupDialog_ = std::move(dialog); }
    void SetModemSetupFile(std::string iniPath) { setupFile_ = std::move(iniPath); }
    // Opens the modem settings dialog for `deviceId` (as ListModems gave it)
    // and, when the user confirms, writes that modem's [Modems] line. True
    // when the dialog was shown and, if confirmed, the line was written.
    bool ConfigureModem(uint32_t deviceId, CWnd* owner);
    // Places the call. With `abortFlag` (the caller's), the waits for the
    // modem while the call is being placed end as soon as it holds 1: the
    // dial is given up and false returned ("Connection aborted while
    // dialing.").
    bool MakeCall(const char* address, const char* displayableName,
                  const std::atomic<int>* abortFlag = nullptr);
    // The abort flag is the caller's; only the value 1 ends the wait.
    bool WaitForConnect(const std::atomic<int>* abortFlag);
    // The connected call's serial device, owned by this object; -1 unless connected.
    int GetCommHandle() const { return commHandle_; }
    bool IsLineBusy() const { return lineBusy_; }
    std::string GetLastErrorText() const { return errorText_; }
    bool StopCall();

    // Entry points of the line layer's messages.
    static void TapiLineCallback(uint32_t device, uint32_t message, uintptr_t instance,
                                 uintptr_t param1, uintptr_t param2, uintptr_t param3);
    void lineCallbackFunc(uint32_t device, uint32_t message, uintptr_t instance, uintptr_t param1,
                          uintptr_t param2, uintptr_t param3);

    // Texts for a disconnected call, by disconnect mode.
    static std::string DisconnectModeText(uint32_t mode);

    // Result values of the two waits (besides a line result from WaitForReply).
    static constexpr int32_t WAIT_ABORTED = 1;
    static constexpr int32_t WAIT_TIMEDOUT = 2;

private:
    void OnCallState(uint32_t call, uint32_t state, uint32_t mode, uint32_t privilege);
    void OnLineClose();
    void OnLineDevState(uint32_t state, uintptr_t param2, uintptr_t param3);
    void OnLineReply(int32_t request, int32_t result);
    void OnLineCreate(uint32_t deviceId);

    bool DialCallInParts(const std::string& address, const std::string& name,
                         const std::atomic<int>* abortFlag);
    std::optional<platform::telephony::LineCallParams> CreateCallParams(const std::string& name);
    // Waits for the reply to request `value`; with `abortFlag`, a 1 there
    // ends the wait with WAIT_ABORTED.
    int32_t WaitForReply(int32_t value, const std::atomic<int>* abortFlag = nullptr);
    int32_t WaitForCallState(uint32_t state, const std::atomic<int>* abortFlag);
    uint32_t NegotiateApiVersion(uint32_t deviceId);

    std::optional<platform::telephony::LineIdValue> GetLineId(const std::string& deviceClass);
    std::optional<platform::telephony::LineDevCaps> GetDevCaps(uint32_t deviceId, uint32_t version);
    std::optional<platform::telephony::LineAddressStatus> GetAddressStatus(uint32_t line,
                                                                           uint32_t address);
    std::optional<platform::telephony::LineCallStatus> GetCallStatus(uint32_t call);
    std::optional<platform::telephony::LineAddressCaps>
    GetAddressCaps(uint32_t deviceId, uint32_t address, uint32_t version);

    bool HandleLineError(int32_t result);
    bool HandleCorruptConfiguration();
    bool HandleNoDriver();
    bool HandleNoMultipleInstance();
    bool HandleReInit();
    bool HandleOutOfMemory();
    bool HandleResourceUnavail();
    bool HandleNoModemInstalled();
    bool LaunchModemControlPanel();

    void SetErrorText(std::string_view text);
    void Trace(std::string_view text);
    platform::prompt::Answer ShowBox(std::string_view text, std::string_view caption,
                                     platform::prompt::Buttons buttons,
                                     platform::prompt::Icon icon);
    // Takes one message of the line layer, waiting at most `timeoutMs` for it.
    void Pump(int timeoutMs);
    bool Initialized() const { return lineApp_ != nullptr; }
    // Back to "not initialised": the line layer is given up. A layer that is
    // delivering a message just now is freed once the delivery has returned.
    void ReleaseLineApp();
    void CloseCommHandle();

    struct StopCharacter {
        int32_t error;
        const char* character;
        const char* prompt;
    };

    platform::telephony::TelephonySettings settings_;
    platform::prompt::Prompter* prompter_ = nullptr;
    TapiTraceHandler trace_;

    std::unique_ptr<platform::telephony::LineProvider> lineApp_; // null while not initialised
    std::vector<std::unique_ptr<platform::telephony::LineProvider>> releasedApps_;
    int pumpDepth_ = 0; // deliveries of the line layer's messages now running
    uint32_t deviceCount_ = 0;
    bool shuttingDown_ = false;
    bool stopping_ = false;
    bool initializing_ = false;
    bool lineInUse_ = false;
    uint32_t call_ = 0;
    uint32_t line_ = 0;
    uint32_t selectedDevice_ = 0;
    uint32_t apiVersion_ = 0;
    uint32_t callState_ = 0;
    std::string displayableName_;
    std::string dialableAddress_;
    bool connected_ = false;
    int commHandle_ = -1;
    bool replyReceived_ = false;
    int32_t awaitedRequest_ = 0;
    int32_t replyResult_ = platform::telephony::LINEERR_OPERATIONFAILED;
    bool stateChanged_ = false;
    StopCharacter stopCharacters_[5] = {};
    int stopCharacterCount_ = 0;
    std::string errorText_;
    bool lineBusy_ = false;
    // Set when a wait of each kind ends, so that an outer wait of the same
    // kind, still pumping around it, ends too.
    bool replyWaitEnded_ = false;
    bool stateWaitEnded_ = false;
    std::vector<ListedModem> listed_;
    ModemSetupDialog setupDialog_;
    std::string setupFile_;
};

} // namespace dialtor
