// Reads the modem layer's settings from the bulletin-board library's ini file
// (dialtor.ini). Section [Modems] lists the configured modems, one a line, as
// name=device; section [Telephony] adjusts the search for serial devices, the
// modem set-up and the time limits (in milliseconds):
//
//   [Modems]
//   Office Modem=/dev/ttyUSB0
//   [Telephony]
//   ScanDevices=1              DeviceDirectory=/dev
//   DevicePatterns=ttyS*,ttyUSB*,ttyACM*
//   DetectedModemName=Serial Modem
//   BaudRate=115200            InitCommand=ATE0V1Q0&C1&D2
//   AssumeCarrier=0
//   ProbeTimeout, CommandTimeout, ReplyTimeout, ConnectTimeout,
//   HangupTimeout, DtrDrop, ReinitPause, PollSlice
//
// A missing file or key keeps the default; a value that cannot be right (a
// negative time, an init command with control characters) keeps it too.
#pragma once

#include "platform/telephony/settings.h"

#include <string_view>

namespace dialtor {

platform::telephony::TelephonySettings ReadTelephonySettings(std::string_view iniPath);

} // namespace dialtor
