#include "transfer/settings.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>
#include <optional>
#include <unistd.h>

#include "platform/fs/fs.h"
#include "platform/fs/textfile.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"

namespace transfer {

namespace fs = platform::fs;
namespace profile = platform::profile;
namespace text = platform::text;

namespace {

// Every ferrix.ini and corvix1.ini value was read into a buffer of this size.
constexpr size_t kValueBuffer = 260;
// Corvlink.ini was read with fgets into a buffer of this size.
constexpr size_t kLineBuffer = 4096;
// The numbered host keys stop here at the latest.
constexpr int kMaxHostNumber = 65534;

std::mutex g_dirMutex;
std::optional<std::string> g_programDir;

std::string ComputeProgramDirectory() {
    std::string exe(PATH_MAX, '\0');
    ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (n <= 0) return "./";
    exe.resize(static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

// Blanks around a setting's key and value, and a line end a line may carry.
constexpr std::string_view kBlanks = " \t\r\n";

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && text::EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// One "key = value" credential line of Corvlink.ini: the value when the line
// carries `key` followed (after blanks) by an equals sign, else nothing.
std::optional<std::string> CredentialValue(std::string_view line, std::string_view key) {
    if (!StartsWithNoCase(line, key)) return std::nullopt;
    std::string_view rest = text::TrimLeft(line.substr(key.size()), kBlanks);
    if (rest.empty() || rest.front() != '=') return std::nullopt;
    // Every equals sign and blank after the key goes, so "key == value" reads "VALUE".
    rest = text::TrimLeft(rest, "= \t\r\n");
    return text::UpperAscii(text::TrimRight(rest, kBlanks));
}

// The lines of one section of an ini file, as GetPrivateProfileSection hands
// them over: every non-empty line up to the next section header.
std::vector<std::string> SectionLines(const std::string& path, std::string_view section) {
    std::string contents;
    if (!fs::ReadFile(path, contents)) return {};
    std::vector<std::string> lines;
    bool inside = false;
    size_t pos = 0;
    while (pos < contents.size()) {
        size_t nl = contents.find('\n', pos);
        std::string_view line(contents.data() + pos,
                              (nl == std::string::npos ? contents.size() : nl) - pos);
        pos = nl == std::string::npos ? contents.size() : nl + 1;
        std::string_view t = text::Trim(line, kBlanks);
        if (!t.empty() && t.front() == '[') {
            size_t close = t.find(']');
            inside = close != std::string_view::npos &&
                     text::EqualsNoCase(text::Trim(t.substr(1, close - 1), kBlanks), section);
            continue;
        }
        if (inside && !t.empty() && t.front() != ';') lines.emplace_back(t);
    }
    return lines;
}

} // namespace

std::string GetProgramDirectory() {
    std::lock_guard lock(g_dirMutex);
    if (!g_programDir) g_programDir = ComputeProgramDirectory();
    return *g_programDir;
}

void GetProgramDirectory(std::string& out) {
    out = GetProgramDirectory();
}

void SetProgramDirectory(std::string_view dir) {
    std::lock_guard lock(g_dirMutex);
    std::string d(dir);
    if (d.empty()) d = "./";
    if (d.back() != '/' && d.back() != '\\') d += '/';
    g_programDir = fs::MapWindowsPath(d);
    if (g_programDir->back() != '/') *g_programDir += '/';
}

std::string ProgramFile(std::string_view name) {
    return fs::ResolveCase(GetProgramDirectory() + std::string(name));
}

bool FileExists(std::string_view name) {
    return !name.empty() && fs::Exists(name) && !fs::IsDirectory(name);
}

bool DirectoryExists(std::string_view name) {
    return !name.empty() && fs::IsDirectory(name);
}

void GetLastErrorText(std::string& out) {
    out = std::string(text::Trim(fs::ReasonText(errno), kBlanks));
}

std::string CTransferSettings::GetDesktopName() const {
    switch (desktopType) {
    case kDesktopUb92:
        return "UB92";
    case kDesktopHcfa:
        return "HCFA";
    case kDesktopJava:
        return "Java";
    default:
        return "Unknown";
    }
}

bool CTransferSettings::Load() {
    const std::string corvixIni = ProgramFile("corvix1.ini");

    // 1-3: which desktop is installed decides everything else.
    desktopType = kDesktopNone;
    if (FileExists(ProgramFile("Ostrander.settings"))) {
        desktopType = kDesktopJava;
        if (FileExists(ProgramFile("HuxUsed.txt")))
            edition = "Hux";
        else if (FileExists(ProgramFile("ZavUsed.txt")))
            edition = "Zav";
        else
            edition = "Unknown";
    } else if (FileExists(corvixIni)) {
        if (!profile::GetString(corvixIni, "Setup", "ClaimFileName", "", kValueBuffer).empty())
            desktopType = kDesktopHcfa;
        else if (!profile::GetString(corvixIni, "Setup", "ClaimFileNameUb", "", kValueBuffer)
                      .empty())
            desktopType = kDesktopUb92;
    }
    if (desktopType == kDesktopNone) return false;

    // 4-5: ferrix.ini, one document read once.
    const std::string ferrixIni = ProgramFile("ferrix.ini");
    profile::ProfileDocument ini;
    (void)ini.Load(ferrixIni);
    auto get = [&](std::string_view key, std::string_view def) {
        std::string v = ini.Get("Main", key).value_or(std::string(def));
        if (v.size() > kValueBuffer - 1) v.resize(kValueBuffer - 1);
        return v;
    };
    logFile = get("LogFile", "ferrix.txt");
    logLevel = text::AtoiPrefix(get("LogLevel", "1"));
    logSize = text::AtoiPrefix(get("LogSize", "524288"));
    hosts.clear();
    if (std::string host = get("Host", ""); !host.empty()) {
        hosts.push_back(host);
    } else {
        for (int n = 1; n <= kMaxHostNumber; ++n) {
            std::string h = get("Host" + std::to_string(n), "");
            if (h.empty()) break;
            hosts.push_back(std::move(h));
        }
    }
    if (hosts.empty()) hosts.emplace_back(kDefaultTransferHost);
    port = text::AtoiPrefix(get("Port", "443"));
    backupInterval = text::AtoiPrefix(get("BackupInterval", "1"));
    lastBackup = get("LastBackup", "");
    supportContact = get("TechSupportContact", kDefaultSupportContact);
    caFile = get("CAFile", "");
    updateKey = get("UpdateKey", "");
    updateSerial = std::max<int64_t>(0, text::Atoi64Prefix(get("UpdateSerial", "0")));
    stallTimeout = text::AtoiPrefix(get("StallTimeout", "120"));
    if (static_cast<uint32_t>(logLevel) > 4) logLevel = 1;
    if (stallTimeout < 1) stallTimeout = kDefaultStallTimeout;

    // 6: a first run leaves the values in use behind.
    if (!FileExists(ferrixIni)) Save();

    // 7: versions.ini; a later line of the same name wins.
    const std::string versionsIni = ProgramFile("versions.ini");
    if (FileExists(versionsIni)) {
        for (const std::string& line : SectionLines(versionsIni, "versions")) {
            size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            fileVersions[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }

    // 8: the claims directory, always with a trailing separator. The claims
    // processor may have stored it in the Windows spelling; it is used as a
    // path of this system ("C:\\claims" is "/claims/").
    if (desktopType != kDesktopJava) {
        claimDir = fs::MapWindowsPath(
            profile::GetString(corvixIni, "Setup", "ClaimDir", "", kValueBuffer));
        if (claimDir.empty() || claimDir.back() != '/') claimDir += '/';
    }

    // 9: credentials from Corvlink.ini, read line by line rather than as a
    // profile: the keys are found on any line, whatever section holds them.
    const std::string corvlinkIni = ProgramFile("Corvlink.ini");
    if (FileExists(corvlinkIni)) {
        fs::TextFile f;
        if (f.Open(corvlinkIni, "r")) {
            std::string line;
            while (f.Gets(line, kLineBuffer)) {
                if (auto v = CredentialValue(line, "UserID"))
                    userId = *v;
                else if (auto p = CredentialValue(line, "Password"))
                    password = *p;
            }
        }
    }
    return true;
}

int CTransferSettings::Save() {
    // A fresh document in a fixed key order, written to a temporary file and
    // renamed over ferrix.ini, so a failed write never loses the old file.
    profile::ProfileDocument ini;
    ini.Set("Main", "LogFile", logFile);
    ini.Set("Main", "LogLevel", std::to_string(logLevel));
    ini.Set("Main", "LogSize", std::to_string(logSize));
    for (size_t i = 0; i < hosts.size(); ++i)
        ini.Set("Main", "Host" + std::to_string(i + 1), hosts[i]);
    ini.Set("Main", "Port", std::to_string(port));
    ini.Set("Main", "BackupInterval", std::to_string(backupInterval));
    ini.Set("Main", "LastBackup", lastBackup);
    ini.Set("Main", "TechSupportContact", supportContact);
    if (!caFile.empty()) ini.Set("Main", "CAFile", caFile);
    if (!updateKey.empty()) ini.Set("Main", "UpdateKey", updateKey);
    if (updateSerial > 0) ini.Set("Main", "UpdateSerial", std::to_string(updateSerial));
    // Written only when set, so that a file nobody tuned keeps its keys.
    if (stallTimeout != kDefaultStallTimeout)
        ini.Set("Main", "StallTimeout", std::to_string(stallTimeout));
    (void)ini.Save(ProgramFile("ferrix.ini"));
    return 1;
}

} // namespace transfer
