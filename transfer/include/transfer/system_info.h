// The description of the computer that the sign-in sends: host and user
// names, the operating system, processor, memory and the disk of the program
// directory. The texts are computed once at start-up and kept for the
// process; the machine values a system-information object knows come in
// through SystemInfoSource, so the client does not depend on how they are
// gathered.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sysinfo/sysinfo.h"

namespace transfer {

// The values of the machine's system-information object that the sign-in
// reports. A value that cannot be determined is empty or 0.
class SystemInfoSource {
public:
    virtual ~SystemInfoSource() = default;
    // Gathers every value; called once before the values are read.
    virtual void Collect() = 0;
    virtual std::string OsText() const = 0;
    virtual std::string ProcessorText() const = 0;
    virtual bool IsAdministrator() const = 0;
    virtual uint64_t TotalMemory() const = 0;
    virtual uint64_t FreeMemory() const = 0;
    // Major, minor and build of the installed web browser component; 0 each
    // where there is none (always, on Linux).
    virtual void BrowserVersion(int& major, int& minor, int& build) const = 0;
};

// The machine's own values, as the system-information object gathers them.
class CSysInfoSource : public SystemInfoSource {
public:
    void Collect() override { info_.Collect(); }
    std::string OsText() const override { return info_.operatingSystem; }
    std::string ProcessorText() const override { return info_.processorName; }
    bool IsAdministrator() const override { return info_.administrator != 0; }
    uint64_t TotalMemory() const override { return info_.totalPhysical; }
    uint64_t FreeMemory() const override { return info_.availablePhysical; }
    void BrowserVersion(int& major, int& minor, int& build) const override {
        major = info_.browserVersion[0];
        minor = info_.browserVersion[1];
        build = info_.browserVersion[2];
    }

private:
    platform::sysinfo::CSysInfo info_;
};

// The sign-in's texts, as sent.
struct SystemInfo {
    std::string hostName; // at most 15 characters
    std::string userName;
    bool administrator = false;
    std::string os;
    std::string ie; // "%d.%d.%d"
    std::string cpu;
    std::string memoryTotal, memoryFree; // size texts
    std::string diskTotal, diskFree;     // size texts, "0.00" when unknown
};

// The process-wide values filled by CollectSystemInfo. Tests and callers
// that know the values may replace them.
SystemInfo& GetSystemInfo();

// Fills GetSystemInfo(): lets `source` collect, formats its values, and
// reads the host name, the effective user's name and the figures of the file
// system that holds the program directory.
void CollectSystemInfo(SystemInfoSource& source);
// The same into `out`, with the disk figures of `directory`.
void CollectSystemInfo(SystemInfoSource& source, std::string_view directory, SystemInfo& out);

// A byte count as the sign-in shows it: KB, MB or GB with two decimals and
// the unit directly after ("1.50MB").
std::string SizeText(uint64_t bytes);

} // namespace transfer
