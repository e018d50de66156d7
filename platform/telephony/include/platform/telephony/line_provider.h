// The line-device layer underneath the line manager: a list of modems (the
// configured ones, then the serial devices found), and line and call
// functions over them that speak AT commands. It keeps the shape of a
// telephony interface: results are codes, long operations return a request
// id and finish with a LINE_REPLY, and a call's progress arrives as
// LINE_CALLSTATE messages. Messages reach the callback only from Pump, on the
// thread that pumps, so a caller sees them exactly where it waits for them.
#pragma once

#include "platform/telephony/line_codes.h"
#include "platform/telephony/serial_port.h"
#include "platform/telephony/settings.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::telephony {

// ---- fault injection for tests ----
// Called at the start of every line function with the function's name
// ("lineInitialize", "lineNegotiateAPIVersion", "lineOpen", ...); a non-zero
// return is that function's result, and the function does nothing else.
// Pass nullptr to clear.
using LineFaultHook = std::function<int32_t(std::string_view function)>;
void SetLineFaultHook(LineFaultHook hook);

using LineCallback = void (*)(uint32_t device, uint32_t message, uintptr_t instance,
                              uintptr_t param1, uintptr_t param2, uintptr_t param3);

struct LineDevCaps {
    std::string name;
    std::string port;
    uint32_t mediaModes = 0;   // LINEMEDIAMODE_DATAMODEM when the device is a usable modem
    uint32_t lineFeatures = 0; // LINEFEATURE_MAKECALL likewise
};

struct LineAddressCaps {
    uint32_t addrCapFlags = 0;
};

struct LineAddressStatus {
    uint32_t addressFeatures = 0;
};

struct LineCallStatus {
    uint32_t callState = 0;
    uint32_t callFeatures = 0;
};

// What lineGetID gives for a device class: a text ("comm", "comm/datamodem/
// portname") or a handle ("comm/datamodem": a descriptor of the connected
// call's serial device that the receiver owns and must close).
struct LineIdValue {
    std::string text;
    int handle = -1;
};

struct LineCallParams {
    uint32_t bearerMode = LINEBEARERMODE_VOICE;
    uint32_t mediaMode = LINEMEDIAMODE_DATAMODEM;
    uint32_t callParamFlags = LINECALLPARAMFLAGS_IDLE;
    uint32_t addressMode = LINEADDRESSMODE_ADDRESSID;
    uint32_t addressId = 0;
    std::string displayableAddress;
};

// One entry of the device list, as built when the layer is initialised.
struct LineDevice {
    std::string name;
    std::string device;
    bool detected = false; // found by scanning rather than configured
};

class LineProvider {
public:
    explicit LineProvider(TelephonySettings settings);
    ~LineProvider();
    LineProvider(const LineProvider&) = delete;
    LineProvider& operator=(const LineProvider&) = delete;

    const TelephonySettings& Settings() const { return settings_; }

    int32_t Initialize(LineCallback callback, uintptr_t instance, uint32_t* deviceCount);
    int32_t Shutdown();
    bool IsInitialized() const { return initialized_; }
    const std::vector<LineDevice>& Devices() const { return devices_; }

    int32_t NegotiateAPIVersion(uint32_t device, uint32_t lowVersion, uint32_t highVersion,
                                uint32_t* version, uint32_t* extensionId);
    int32_t GetDevCaps(uint32_t device, uint32_t version, LineDevCaps* caps);
    int32_t Open(uint32_t device, uint32_t* line, uint32_t privileges, uint32_t mediaModes);
    int32_t Close(uint32_t line);
    int32_t SetStatusMessages(uint32_t line, uint32_t lineStates, uint32_t addressStates);
    int32_t GetAddressCaps(uint32_t device, uint32_t address, uint32_t version,
                           LineAddressCaps* caps);
    int32_t GetAddressStatus(uint32_t line, uint32_t address, LineAddressStatus* status);
    int32_t GetID(uint32_t line, uint32_t address, uint32_t call, uint32_t select,
                  const std::string& deviceClass, LineIdValue* value);
    // Starts a call: initialises the modem and dials `address` with ATDT. The
    // call handle is written to *call when the request succeeds, before its
    // LINE_REPLY is delivered. An address ending in ";" leaves the modem in
    // command mode for a later Dial.
    int32_t MakeCall(uint32_t line, uint32_t* call, const std::string& address,
                     uint32_t countryCode, const LineCallParams* params);
    int32_t Dial(uint32_t call, const std::string& address, uint32_t countryCode);
    // Hangs up: drops DTR, then sends ATH0; the call goes IDLE.
    int32_t Drop(uint32_t call);
    int32_t GetCallStatus(uint32_t call, LineCallStatus* status);
    int32_t DeallocateCall(uint32_t call);

    // Delivers at most one message to the callback. When none is pending it
    // first waits in poll for the modems for at most `timeoutMs`. Returns true
    // when a message was delivered.
    bool Pump(int timeoutMs);

    // The dial string as sent after "ATDT": formatting characters (blanks,
    // "-", "(", ")", ".") left out. Returns LINEERR_DIALBILLING when it holds
    // "$" (not every modem waits for a billing tone) and LINEERR_INVALADDRESS
    // for characters a modem dial string cannot hold, so that no text from the
    // caller can end the dial command and start another.
    static int32_t CleanDialString(const std::string& address, bool allowTrailingSemicolon,
                                   std::string* out);

private:
    enum class Phase {
        None,
        Initialising,
        Dialling,
        DiallingPart,
        PartDialled,
        Connected,
        DtrLow,
        HangingUp,
        Ended
    };
    struct Call {
        uint32_t handle = 0;
        uint32_t* handleOut = nullptr;
        uint32_t state = 0;
        uint32_t features = 0;
        Phase phase = Phase::None;
        int32_t request = 0; // request whose LINE_REPLY is still owed
        std::string pendingDial;
        std::chrono::steady_clock::time_point deadline{};
    };
    struct Line {
        uint32_t handle = 0;
        uint32_t device = 0;
        bool carriedCall = false; // a call was started on it: hang up when it closes
        SerialPort port;
        std::string input;
        std::unique_ptr<Call> call;
    };
    struct Message {
        uint32_t device, message;
        uintptr_t p1, p2, p3;
    };

    static bool ReadsResults(Phase phase);
    void ShutdownLines();
    static void CloseLine(Line& line);
    void ScanDevices();
    bool Probe(uint32_t device);
    Line* FindLine(uint32_t line);
    Line* FindCallLine(uint32_t call);
    int32_t NextRequest();
    void Post(uint32_t device, uint32_t message, uintptr_t p1, uintptr_t p2 = 0, uintptr_t p3 = 0);
    void SetCallState(Line& line, uint32_t state, uint32_t mode = 0);
    void Reply(Line& line, int32_t result);
    bool SendCommand(Line& line, const std::string& command);
    void StartDial(Line& line, const std::string& dialString);
    void Advance(Line& line, std::chrono::steady_clock::time_point now);
    void OnModemLine(Line& line, const std::string& text);
    void EndCall(Line& line, uint32_t state, uint32_t mode);

    TelephonySettings settings_;
    bool initialized_ = false;
    LineCallback callback_ = nullptr;
    uintptr_t instance_ = 0;
    std::vector<LineDevice> devices_;
    std::vector<int> probed_; // per device: -1 not yet, 0 no modem answered, 1 modem
    std::map<uint32_t, std::unique_ptr<Line>> lines_;
    std::deque<Message> queue_;
    uint32_t nextHandle_ = 1;
    int32_t nextRequest_ = 1;
};

} // namespace platform::telephony
