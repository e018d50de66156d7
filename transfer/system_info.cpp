/*
 * Gathers memory, disk, host, user, browser, OS and processor details into a SystemInfo record,
 * sizes already turned to text. The one-argument CollectSystemInfo holds a lock and passes the
 * program directory and the process-wide record to the three-argument one, which calls the
 * source's Collect before reading from it. A failed host, user or disk lookup leaves a placeholder
 * and the rest is still filled in.
 */
#include "transfer/system_info.h"

#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "transfer/settings.h"

namespace transfer {

namespace text = platform::text;

namespace {

// The server stores the computer name in a field of the length a computer
// name could have on the practices' machines.
constexpr size_t kHostNameLength = 15;
constexpr size_t kUserNameLength = 255;

std::string HostName() {
    char buffer[256] = {};
    // The zeroed buffer's last byte is held back, so a truncated name still ends in a null.
    if (gethostname(buffer, sizeof buffer - 1) != 0) return {};
    std::string name(buffer);
    if (name.size() > kHostNameLength) name.resize(kHostNameLength);
    return name;
}

std::string UserName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system sets no limit, hence the fallback size.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without a passwd entry gives a zero return with a null result, so both are checked.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_name == nullptr)
        return {};
    std::string name(found->pw_name);
    if (name.size() > kUserNameLength) name.resize(kUserNameLength);
    return name;
}

} // namespace

std::string SizeText(uint64_t bytes) {
    double value = static_cast<double>(bytes) / 1024;
    const char* unit = "KB";
    // Strictly greater: exactly 1024 KB stays in KB, while 1,610,612,736 bytes pass through 1536
    // MB to 1.5 GB.
    if (value > 1024) {
        value /= 1024;
        unit = "MB";
        if (value > 1024) {
            value /= 1024;
            unit = "GB";
        }
    }
    return text::FormatFixed(value, 2) + unit;
}

SystemInfo& GetSystemInfo() {
    static SystemInfo info;
    return info;
}

void CollectSystemInfo(SystemInfoSource& source, std::string_view directory, SystemInfo& out) {
    source.Collect();
    out.memoryTotal = SizeText(source.TotalMemory());
    out.memoryFree = SizeText(source.FreeMemory());
    struct statvfs disk {};
    const std::string dir = platform::fs::MapWindowsPath(directory);
    if (!dir.empty() && statvfs(dir.c_str(), &disk) == 0) {
        // Block counts are in f_frsize units; the cast makes the product 64-bit.
        out.diskTotal = SizeText(static_cast<uint64_t>(disk.f_blocks) * disk.f_frsize);
        out.diskFree = SizeText(static_cast<uint64_t>(disk.f_bfree) * disk.f_frsize);
    } else {
        out.diskTotal = "0.00";
        out.diskFree = "0.00";
    }
    out.hostName = HostName();
    out.userName = UserName();
    int major = 0, minor = 0, build = 0;
    source.BrowserVersion(major, minor, build);
    out.ie = text::FormatInt(major) + "." + text::FormatInt(minor) + "." + text::FormatInt(build);
    out.os = source.OsText();
    out.cpu = source.ProcessorText();
    out.administrator = source.IsAdministrator();
}

void CollectSystemInfo(SystemInfoSource& source) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    CollectSystemInfo(source, GetProgramDirectory(), GetSystemInfo());
}

} // namespace transfer
