// The transfer client's settings: which claims desktop is installed beside
// it, its own ferrix.ini, the claims directory from corvix1.ini, the user's
// credentials from Corvlink.ini and the installed file versions from
// versions.ini. Also the small program-directory and existence helpers that
// the rest of the client uses.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace transfer {

// Desktop types as the sign-in reports them.
enum DesktopType : int { kDesktopNone = 0, kDesktopUb92 = 1, kDesktopHcfa = 2, kDesktopJava = 3 };

// Compiled-in defaults of the provider; ferrix.ini overrides them.
inline constexpr const char* kDefaultTransferHost = "transfer.pelloraclaims.com";
inline constexpr const char* kDefaultSupportContact = "1-800-555-0142";
// Seconds an exchange may go without a byte moving either way before it
// fails as timed out.
inline constexpr int32_t kDefaultStallTimeout = 120;

class CTransferSettings {
public:
    CTransferSettings() = default;
    virtual ~CTransferSettings() = default;

    // Detects the desktop and reads every settings file. False when no claims
    // desktop is found; nothing else is read then.
    bool Load();
    // Rewrites ferrix.ini from the fields, as one new file put in place by a
    // rename. Always returns 1, as the caller has nothing to do on failure.
    int Save();

    // "UB92", "HCFA", "Java" or "Unknown".
    std::string GetDesktopName() const;

    std::string edition;    // "Hux", "Zav" or "Unknown" for the Java desktop
    std::string lastBackup; // "%04d%02d%02d" or empty
    int32_t backupInterval = 0;
    std::vector<std::string> hosts;
    int32_t port = 0;
    std::string logFile;
    int32_t logSize = 0;
    int32_t logLevel = 0;
    std::string claimDir; // ends with '/'; empty for the Java desktop
    std::string userId;
    std::string password;
    std::string supportContact;
    int desktopType = kDesktopNone;
    std::map<std::string, std::string> fileVersions;
    // A PEM file of certificate authorities to trust instead of the system's
    // (CAFile in ferrix.ini, relative to the program directory); for a
    // provider server with a private authority.
    std::string caFile;
    // A PEM public key (UpdateKey in ferrix.ini, relative to the program
    // directory): the update key whose signature on a release's manifest
    // lets the programs, libraries and settings files it names in without
    // asking, and the update program start unasked.
    std::string updateKey;
    // UpdateSerial in ferrix.ini: the serial of the last release applied
    // under a signed manifest; an older release's manifest vouches for
    // nothing.
    int64_t updateSerial = 0;
    // StallTimeout in ferrix.ini: once connected, a request that sends and
    // receives nothing for this many seconds fails as timed out, so a
    // server that stops answering cannot hold an unattended run ("/s") for
    // ever. Values below 1 read as the default.
    int32_t stallTimeout = kDefaultStallTimeout;
};

// The directory of the running program, ending with '/'. Computed on first
// use from the executable's own path and kept for the process.
std::string GetProgramDirectory();
void GetProgramDirectory(std::string& out);
// Replaces the program directory for the rest of the process (tests, and
// callers that run the client from a program directory of their own).
void SetProgramDirectory(std::string_view dir);
// The program directory joined with a name (found ignoring case when it
// exists).
std::string ProgramFile(std::string_view name);

// True when the name is not empty and names an existing non-directory.
bool FileExists(std::string_view name);
// True when the name is not empty and names an existing directory.
bool DirectoryExists(std::string_view name);
// The system's text for the calling thread's last error, trailing white
// space removed.
void GetLastErrorText(std::string& out);

} // namespace transfer
