// Settings of the modem layer: which modems exist, how serial devices are
// found, how modems are spoken to, and every time limit. Callers fill these
// from their own configuration; the defaults suit a real modem.
#pragma once

#include <string>
#include <vector>

namespace platform::telephony {

// A modem the user configured by name, on a serial device.
struct ConfiguredModem {
    std::string name;
    std::string device; // path of the serial device, e.g. /dev/ttyUSB0
};

struct TelephonySettings {
    // Configured modems come first in the device list, in this order.
    std::vector<ConfiguredModem> modems;

    // Serial devices found in `deviceDirectory` whose names match one of the
    // patterns (shell wildcards) follow, sorted by name; a device that is
    // already configured is not listed twice. A found device is offered only
    // when it answers "AT" with "OK" within `probeTimeoutMs`.
    bool scanDevices = true;
    std::string deviceDirectory = "/dev";
    std::vector<std::string> devicePatterns{"ttyS*", "ttyUSB*", "ttyACM*"};
    std::string detectedModemName = "Serial Modem";

    int baudRate = 115200;
    // Sent before every dial. Verbose result codes are what the layer reads;
    // &C1 makes carrier follow the connection and &D2 makes a DTR drop hang up.
    std::string initCommand = "ATE0V1Q0&C1&D2";

    // Pseudo-terminals and some adapters have no carrier line. When set, a
    // connection is taken as carried without looking at the modem lines.
    bool assumeCarrier = false;

    int probeTimeoutMs = 1000;    // answer to the "AT" probe of a found device
    int commandTimeoutMs = 5000;  // "OK" to the initialisation command
    int replyTimeoutMs = 30000;   // a request's reply
    int connectTimeoutMs = 60000; // from dialling until connected
    int hangupTimeoutMs = 5000;   // "OK" to the hang-up command
    int dtrDropMs = 1000;         // how long DTR stays low to hang up
    int reinitPauseMs = 5000;     // pause before initialising again after a configuration change
    int pollSliceMs = 100;        // how often a wait looks at the caller's abort flag
};

} // namespace platform::telephony
