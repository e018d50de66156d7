// The eligibility package's two configuration files, envapi/bin/envhost.cfg
// and envapi/bin/envapi.cfg under the program directory, in the package's
// exact layout (CR LF lines), and the "Eligibility" page of the setup sheet
// that shows them, fills them with recommended modem values and saves them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace corvix {

// The eligibility service's values that this program writes unasked.
inline constexpr const char* kEligibilityDialInNumber = "18005550142";
inline constexpr const char* kEligibilitySerial = "300417205";

class CCalventCommOptions {
public:
    // The files under `programDir` (the shell's program directory when empty).
    explicit CCalventCommOptions(std::string programDir = {});

    // Resets every field and reads both files; false when either cannot be
    // opened (the fields of that file stay empty).
    bool Load();
    // Trims every text and writes both files, replacing them; a file that
    // cannot be written gets its warning box and the other is still written.
    bool Save();

    std::string HostPath() const;
    std::string ApiPath() const;

    int32_t DataBits = 0;
    int32_t StopBits = 0;
    std::string Parity;
    std::string Phone1, Phone2, Phone3;
    std::string UpdatePhone;
    std::string AccountId;
    std::string Delimiter;
    bool Diagnostics = false;
    std::string Device;
    std::string BaudRate;
    std::string Init;
    std::string FlowControl;
    std::string Terminator;
    std::string DialModifier;
    std::string DialCommand;
    int32_t ConnectTimeout = 0;
    std::string VerifyConnect;
    std::string HangupCommand;
    int32_t PhoneScan = 0;

private:
    void Reset();
    std::string programDir_;
};

// The first modem the modem layer lists, standing for the modem found in the
// system's setup: its device is the port, its name tells the speed.
struct DetectedModem {
    std::string name;
    std::string device;
};
using ModemDetector = std::function<std::optional<DetectedModem>()>;

class CEligibilityPropertyPage {
public:
    CEligibilityPropertyPage(ModemDetector detector, std::string programDir = {});

    void OnInitDialog();
    void OnLoadOptimalSettings();
    // The sheet closed with OK: warns for each empty required field and saves
    // only when all are filled.
    void OnOK();
    bool Opened() const { return opened_; }

    // The speed for a modem's name: "2400", "4800" or "9600".
    static std::string SpeedFor(const std::string& driverDesc);

    static const char* const kComPorts[4];
    static const char* const kBaudRates[3];

    // The fields as the page's controls hold them (all texts).
    std::string dataBits, stopBits, parity, phone1, phone2, phone3, updatePhone, accountId,
        delimiter, diagnostic, comPort, baudRate, init, flowControl, terminator, dialModifier,
        dialCommand, timeout, verifyConnect, hangup, phoneScan;

private:
    ModemDetector detector_;
    std::string programDir_;
    bool opened_ = false;
};

} // namespace corvix
