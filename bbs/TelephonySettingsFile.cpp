/*
 * Reads modem settings from an INI file over a default-constructed settings object, so a failed
 * load or a rejected value leaves the default in place. Modem entries come from their own section;
 * the rest goes through small local readers that each check a value before storing it. Nothing is
 * reported to the caller about what was refused.
 */
#include "bbs/TelephonySettingsFile.h"

#include "platform/profile/profile.h"
#include "platform/text/text.h"

#include <optional>
#include <string>

namespace dialtor {

namespace {

constexpr const char* kSection = "Telephony";

bool HasControlCharacters(const std::string& s) {
    // Unsigned matters: where char is signed, bytes from 0x80 up would be negative, compare below
    // 0x20 and be refused.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

} // namespace

platform::telephony::TelephonySettings ReadTelephonySettings(std::string_view iniPath) {
    platform::telephony::TelephonySettings s;
    platform::profile::ProfileDocument doc;
    if (!doc.Load(iniPath)) return s;

    if (auto modems = doc.Section("Modems")) {
        for (const auto& [name, device] : *modems)
            if (!name.empty() && !device.empty()) s.modems.push_back({name, device});
    }

    auto text = [&](const char* key, std::string& field) {
        if (auto v = doc.Get(kSection, key); v && !v->empty() && !HasControlCharacters(*v))
            field = *v;
    };
    auto number = [&](const char* key, int& field, int lowest) {
        if (auto v = doc.Get(kSection, key)) {
            if (auto n = platform::text::ParseInt32(*v); n && *n >= lowest) field = *n;
        }
    };
    // Goes through number, so 2 gives true, while -1 or unparsable text keeps the default.
    auto flag = [&](const char* key, bool& field) {
        int value = field ? 1 : 0;
        number(key, value, 0);
        field = value != 0;
    };

    flag("ScanDevices", s.scanDevices);
    text("DeviceDirectory", s.deviceDirectory);
    // Unlike text, an empty value is accepted here and clears the default patterns.
    if (auto v = doc.Get(kSection, "DevicePatterns"); v && !HasControlCharacters(*v)) {
        std::vector<std::string> patterns;
        size_t start = 0;
        // At start == size, substr still yields an empty piece, which is dropped. "a, b" gives
        // "a", then "b"; start becomes 5, past size 4, and the loop ends.
        while (start <= v->size()) {
            size_t comma = v->find(',', start);
            if (comma == std::string::npos) comma = v->size();
            std::string p = v->substr(start, comma - start);
            while (!p.empty() && p.front() == ' ')
                p.erase(0, 1);
            while (!p.empty() && p.back() == ' ')
                p.pop_back();
            if (!p.empty()) patterns.push_back(p);
            start = comma + 1;
        }
        s.devicePatterns = patterns;
    }
    text("DetectedModemName", s.detectedModemName);
    number("BaudRate", s.baudRate, 1);
    text("InitCommand", s.initCommand);
    flag("AssumeCarrier", s.assumeCarrier);
    number("ProbeTimeout", s.probeTimeoutMs, 0);
    number("CommandTimeout", s.commandTimeoutMs, 0);
    number("ReplyTimeout", s.replyTimeoutMs, 0);
    number("ConnectTimeout", s.connectTimeoutMs, 0);
    number("HangupTimeout", s.hangupTimeoutMs, 0);
    number("DtrDrop", s.dtrDropMs, 0);
    number("ReinitPause", s.reinitPauseMs, 0);
    number("PollSlice", s.pollSliceMs, 1);
    return s;
}

} // namespace dialtor
