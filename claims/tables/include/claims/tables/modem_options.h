// The communication settings of the transfer to the provider (logon, modem,
// dialling, route), kept in Corvlink.ini: one "Key=value" line per setting,
// no sections. The claims processor, the communications front end and the
// Internet transfer client share the file. Each user loads a short-lived
// record of its own.
//
// The file holds the logon password as its format requires, so it is
// written with mode 0600, and nothing here ever logs a value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvix {

class CModemOptions {
public:
    // The file lives in the published options record's CorvixDir (the bare
    // file name when there is no record).
    CModemOptions();
    // The file lives in `directory` (the front end's own directory).
    explicit CModemOptions(std::string directory);

    // Resets every field, then reads the file when it can be opened; a
    // missing or unreadable file leaves the defaults.
    void Load();
    // Writes the fifteen lines to a temporary file and renames it over the
    // settings, so the old file stays whole when anything fails. False, with
    // the reason in LastError, when the file cannot be written.
    bool Save();
    const std::string& LastError() const { return lastError_; }

    std::string FilePath() const;

    std::string UserID;
    std::string Password;
    std::string BaudRate = "9600"; // kept upper-cased
    std::string ExtraSettings;
    std::string ModemType = "Default Config (Most modems)";
    std::string ComPort = "Auto-Detect";
    std::string ClientName;
    // Calling from outside the provider's local area.
    int32_t OutsideTown = 0;
    int32_t WindowsOpt = 1;
    std::string Extension; // dialled first for an outside line
    int32_t RedialAttempts = 2;
    int32_t RedialWait = 30;
    int32_t SendViaCorvix = 1;
    // Empty lets the transfer library choose its default number.
    std::string PhoneNumber;
    int32_t SendOverInternet = 0;

    static constexpr size_t kLineBuffer = 256;

private:
    void Reset();
    void TrimTexts();
    std::string Directory() const;

    std::optional<std::string> directory_;
    std::string lastError_;
};

} // namespace corvix
