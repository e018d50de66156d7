// The bulletin-board library's own settings in section [Dialtor] of
// dialtor.ini in the data folder, which both of the library's callers share:
//
//   [Dialtor]
//   ValidationUser=...        the host account the validation dialogue logs in with
//   ValidationPassword=...
//   KeyFiller=...             the filler of the transfer key (MakeTransferKey)
//   UpdateKey=...             the update key: a PEM public key file (relative
//                             to the data folder) whose signature on a
//                             release's manifest lets the upgrade's programs
//                             and settings files in without asking
//   UpdateSerial=...          the serial of the last release applied under a
//                             signed manifest, which the library keeps
//
// A missing file, key or empty value keeps the built-in value (no update key,
// serial 0). The library writes only UpdateSerial, keeping every other line
// and giving the file mode 0600, since it holds a password; whoever else
// writes it creates it with mode 0600 too. None of the account values is
// ever logged or shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dialtor {

struct DialtorSettings {
    std::string validationUser;
    std::string validationPassword;
    std::string keyFiller;
    std::string updateKey;
    int64_t updateSerial = 0;
};

// The built-in values (the account the provider's host knows, and our own
// filler of ten characters).
DialtorSettings DefaultDialtorSettings();
DialtorSettings ReadDialtorSettings(std::string_view iniPath);
// Keeps `serial` as UpdateSerial in the file at `iniPath` (created when
// missing); false when it cannot be written.
bool WriteUpdateSerial(std::string_view iniPath, int64_t serial);
// dialtor.ini in `dataDir` (found ignoring case); in the process's folder
// when `dataDir` is empty.
std::string DialtorIniPath(std::string_view dataDir);

// The transfer key: the password, the upper-cased user id and the filler,
// appended in turn until the key holds at least 24 characters. Empty only
// when all three parts are. The callers take the filler from
// ReadDialtorSettings(DialtorIniPath(dataDir)).keyFiller.
std::string MakeTransferKey(std::string_view password, std::string_view userId,
                            std::string_view filler);
} // namespace dialtor
