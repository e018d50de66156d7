// A summary of the machine the program runs on (operating system, processor,
// memory, user, program directory, administrator rights), for the about box
// and for the reports the claims processor and the transfer client send. It
// reads only the machine: /etc/os-release, uname, /proc, sysinfo, getpwuid.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace platform::sysinfo {

class CSysInfo {
public:
    // Notes the time; every other value is empty or 0 until Collect.
    CSysInfo();
    virtual ~CSysInfo() = default;

    // Gathers everything below.
    void Collect();

    std::time_t created = 0;
    // The directory of the program file, with its final separator.
    std::string programDirectory;
    // The effective user.
    std::string userName;
    // 1 when the effective user is root or belongs to the group "sudo".
    int administrator = 0;
    std::string processorName;       // "model name", trimmed
    std::string processorIdentifier; // family, model and stepping
    std::string processorVendor;     // "vendor_id"
    // The distribution's name (PRETTY_NAME of /etc/os-release), then the
    // kernel's name and release, e.g. "Debian GNU/Linux 12 (bookworm) Linux
    // 6.1.0-18-amd64".
    std::string operatingSystem;
    // A multi-user system with per-user rights, as the NT family was.
    int ntFlag = 1;
    int processorSpeed = 0; // MHz
    int processors = 0;
    int servicePack = 0;
    // The kernel release's numbers: major.minor.build.
    int build = 0;
    int minorVersion = 0;
    int majorVersion = 0;
    int memoryLoad = 0; // percent of physical memory in use
    // Bytes. Virtual: the process's address-space limit and what is left of
    // it; page file: the commit limit and what is left of it.
    uint64_t availableVirtual = 0;
    uint64_t totalVirtual = 0;
    uint64_t availablePageFile = 0;
    uint64_t totalPageFile = 0;
    uint64_t availablePhysical = 0;
    uint64_t totalPhysical = 0;
    // No browser or data-access components to ask on this platform: 0.
    int browserVersion[4] = {0, 0, 0, 0};
    int dataAccessVersion[4] = {0, 0, 0, 0};
};

// Free bytes for an unprivileged user on the file system holding the path;
// -1 when it cannot be read.
int64_t FreeDiskBytes(std::string_view path);

// The operating-system text from the contents of /etc/os-release and uname's
// system name and release (the parts Collect reads, apart for tests).
std::string OperatingSystemText(std::string_view osRelease, std::string_view systemName,
                                std::string_view release);

} // namespace platform::sysinfo
