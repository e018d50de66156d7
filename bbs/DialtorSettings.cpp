/*
 * Reads the dialling settings from one section of an ini file, writes the update serial back to it
 * and builds the transfer key. Reading starts from the defaults and replaces just what the file
 * supplies.
 */
#include "bbs/DialtorSettings.h"

#include "platform/fs/fs.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"

#include <algorithm>

namespace dialtor {

namespace {

constexpr const char* kSection = "Dialtor";

} // namespace

DialtorSettings DefaultDialtorSettings() {
    return DialtorSettings{"tevo4", "rusk582", "Kx7pQ2vM9w", "", 0};
}

DialtorSettings ReadDialtorSettings(std::string_view iniPath) {
    DialtorSettings s = DefaultDialtorSettings();
    platform::profile::ProfileDocument doc;
    if (!doc.Load(iniPath)) return s;
    // An empty value counts as missing, so the default stays.
    auto text = [&](const char* key, std::string& field) {
        if (auto v = doc.Get(kSection, key); v && !v->empty()) field = *v;
    };
    text("ValidationUser", s.validationUser);
    text("ValidationPassword", s.validationPassword);
    text("KeyFiller", s.keyFiller);
    text("UpdateKey", s.updateKey);
    // A negative serial is raised to 0.
    if (auto v = doc.Get(kSection, "UpdateSerial"))
        s.updateSerial = std::max<int64_t>(0, platform::text::Atoi64Prefix(*v));
    return s;
}

bool WriteUpdateSerial(std::string_view iniPath, int64_t serial) {
    platform::profile::ProfileDocument doc;
    // The whole document is loaded first so that the other settings survive the rewrite; if that
    // fails, nothing is written.
    if (!doc.Load(iniPath)) return false;
    doc.Set(kSection, "UpdateSerial", std::to_string(serial));
    return platform::fs::WriteFileAtomically(iniPath, doc.Serialise(), 0600).ok();
}

std::string DialtorIniPath(std::string_view dataDir) {
    std::string dir = dataDir.empty() ? std::string(".") : platform::fs::MapWindowsPath(dataDir);
    return platform::fs::ResolveCase(platform::fs::JoinPath(dir, "dialtor.ini"));
}

std::string MakeTransferKey(std::string_view password, std::string_view userId,
                            std::string_view filler) {
    std::string upper(userId);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::string key;
    // With three empty parts the loop below would never end.
    if (password.empty() && upper.empty() && filler.empty()) return key;
    // Whole rounds are added and never cut: parts of 3, 2 and 4 characters make 9 a round, so the
    // key has 27.
    while (key.size() < 24) {
        key += password;
        key += upper;
        key += filler;
    }
    return key;
}

} // namespace dialtor
