/*
 * Describes the running machine by asking the system calls and parsing the text files of /proc and
 * os-release. Small helpers load a file and pick one value out of it, giving empty text or 0 when
 * it is missing, and Collect turns those values into the fields of CSysInfo. Most steps of Collect
 * stand alone, but the memory figures build on each other and depend on their order. FreeDiskBytes
 * is separate and shares no state with the class.
 */
#include "platform/sysinfo/sysinfo.h"

#include <climits>
#include <fstream>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

#include "platform/text/text.h"

namespace platform::sysinfo {
namespace {

constexpr std::string_view kBlanks = " \t\r\n";

// Copies until the stream ends instead of asking for a size first, since files in /proc report a
// size of 0. A file that cannot be opened gives an empty string, which callers take as missing.
std::string ReadText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The value of "key : value" lines of /proc files, for the first line of the
// key; empty when there is none.
std::string ProcValue(std::string_view text, std::string_view key) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        size_t colon = line.find(':');
        // The trimmed key must match as a whole, so "model" does not stop at the "model name"
        // line. Only the first colon splits the line; later ones stay in the value.
        if (colon != std::string_view::npos &&
            platform::text::Trim(line.substr(0, colon), kBlanks) == key)
            return std::string(platform::text::Trim(line.substr(colon + 1), kBlanks));
        // For a last line without a newline, end is the text's size, so start passes it and the
        // loop ends.
        start = end + 1;
    }
    return {};
}

// A /proc/meminfo value in bytes ("MemAvailable:  123 kB"); 0 when missing.
uint64_t MeminfoBytes(std::string_view meminfo, std::string_view key) {
    std::string value = ProcValue(meminfo, key);
    int64_t kb = platform::text::Atoi64Prefix(value);
    return kb > 0 ? static_cast<uint64_t>(kb) * 1024 : 0;
}

// The os-release value of the key, without its quotes.
std::string OsReleaseValue(std::string_view text, std::string_view key) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = platform::text::Trim(text.substr(start, end - start), kBlanks);
        // The size test comes first so that line[key.size()] is in range. Asking for '=' right
        // there rejects longer keys that begin the same way.
        if (line.size() > key.size() && line.substr(0, key.size()) == key &&
            line[key.size()] == '=') {
            std::string_view value = line.substr(key.size() + 1);
            // At least two characters, or a lone quote would count as both the opening and the
            // closing one.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            return std::string(value);
        }
        start = end + 1;
    }
    return {};
}

// Looks at the groups of the running process, not at the member list in the group database. The
// effective group is compared separately, because getgroups need not include it.
bool InSudoGroup() {
    const group* sudo = getgrnam("sudo");
    if (sudo == nullptr) return false;
    // A size of 0 only asks how many groups there are, so that the vector can be sized for the
    // second call.
    int count = getgroups(0, nullptr);
    if (count <= 0) return getegid() == sudo->gr_gid;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    count = getgroups(count, groups.data());
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<size_t>(i)] == sudo->gr_gid) return true;
    return getegid() == sudo->gr_gid;
}

} // namespace

// Joins the distribution's name and the kernel text, adding a space only between parts that are
// not empty. Nothing known at all gives an empty string.
std::string OperatingSystemText(std::string_view osRelease, std::string_view systemName,
                                std::string_view release) {
    std::string name = OsReleaseValue(osRelease, "PRETTY_NAME");
    if (name.empty()) name = OsReleaseValue(osRelease, "NAME");
    std::string kernel(systemName);
    if (!release.empty()) kernel += (kernel.empty() ? "" : " ") + std::string(release);
    if (name.empty()) return kernel;
    return kernel.empty() ? name : name + " " + kernel;
}

CSysInfo::CSysInfo() : created(std::time(nullptr)) {}

void CSysInfo::Collect() {
    utsname uts{};
    // When uname fails, the system text and the version numbers are left as they were.
    if (uname(&uts) == 0) {
        std::string osRelease = ReadText("/etc/os-release");
        if (osRelease.empty()) osRelease = ReadText("/usr/lib/os-release");
        operatingSystem = OperatingSystemText(osRelease, uts.sysname, uts.release);
        // "6.1.0-18-amd64": major, minor and build.
        std::string_view rest = uts.release;
        // Each round reads the leading number and then drops the text through the next dot:
        // "6.1.0-18-amd64" gives 6, "1.0-18-amd64" gives 1 and "0-18-amd64" gives 0. A release
        // with fewer dots ends the loop early and leaves the later parts untouched.
        int* parts[] = {&majorVersion, &minorVersion, &build};
        for (int* part : parts) {
            *part = platform::text::AtoiPrefix(rest);
            size_t dot = rest.find('.');
            if (dot == std::string_view::npos) break;
            rest.remove_prefix(dot + 1);
        }
    }

    // Counts the processors now online; sysconf returns -1 on failure, which becomes 0.
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    processors = online > 0 ? static_cast<int>(online) : 0;

    std::string cpuinfo = ReadText("/proc/cpuinfo");
    processorName = ProcValue(cpuinfo, "model name");
    processorVendor = ProcValue(cpuinfo, "vendor_id");
    std::string family = ProcValue(cpuinfo, "cpu family");
    // The family line decides whether there is an identifier at all, so a cpuinfo without one does
    // not yield a text with empty gaps.
    if (!family.empty())
        processorIdentifier = "Family " + family + " Model " + ProcValue(cpuinfo, "model") +
                              " Stepping " + ProcValue(cpuinfo, "stepping");
    std::string mhz = ProcValue(cpuinfo, "cpu MHz");
    if (!mhz.empty()) processorSpeed = platform::text::AtoiPrefix(mhz);

    struct sysinfo si {};
    // The leading :: is needed because inside this namespace a plain sysinfo would find the
    // namespace platform::sysinfo, not the system call.
    if (::sysinfo(&si) == 0) {
        // The memory fields count units of mem_unit bytes; a unit of 0 is taken as 1 so that the
        // totals do not vanish.
        uint64_t unit = si.mem_unit ? si.mem_unit : 1;
        totalPhysical = static_cast<uint64_t>(si.totalram) * unit;
        availablePhysical = static_cast<uint64_t>(si.freeram) * unit;
    }
    std::string meminfo = ReadText("/proc/meminfo");
    // Preferred to freeram, which leaves out cache the kernel can give back and so makes memory
    // look fuller than it is. A kernel without this line keeps the freeram value.
    if (uint64_t available = MeminfoBytes(meminfo, "MemAvailable")) availablePhysical = available;
    if (totalPhysical == 0) totalPhysical = MeminfoBytes(meminfo, "MemTotal");
    // Guards against dividing by zero and against the unsigned difference wrapping. Multiplying
    // first keeps the percentage: 16000 in total with 4000 available gives 12000 * 100 / 16000 =
    // 75.
    if (totalPhysical > 0 && availablePhysical <= totalPhysical)
        memoryLoad = static_cast<int>((totalPhysical - availablePhysical) * 100 / totalPhysical);
    totalPageFile = MeminfoBytes(meminfo, "CommitLimit");
    uint64_t committed = MeminfoBytes(meminfo, "Committed_AS");
    // With overcommit the kernel may have promised more than the limit, so the result stops at 0
    // instead of wrapping to a huge number.
    availablePageFile = totalPageFile > committed ? totalPageFile - committed : 0;

    // The address space a process may use: its limit, else the 47-bit user
    // half of x86-64; what the process has mapped is taken off.
    rlimit as{};
    totalVirtual = (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY)
                       ? static_cast<uint64_t>(as.rlim_cur)
                       : (uint64_t{1} << 47);
    // The status file writes VmSize in the same "key: number kB" form as meminfo, so the same
    // helper serves.
    uint64_t mapped = MeminfoBytes(ReadText("/proc/self/status"), "VmSize");
    availableVirtual = totalVirtual > mapped ? totalVirtual - mapped : 0;

    uid_t uid = geteuid();
    administrator = (uid == 0 || InSudoGroup()) ? 1 : 0;
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* found = nullptr;
    // A user without a passwd entry is not an error: the call returns 0 and leaves found null, so
    // both are tested. The name lies in buffer and is copied into userName while that still
    // exists.
    if (getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        userName = found->pw_name;
    else
        userName = std::to_string(uid);

    char exe[PATH_MAX];
    // readlink adds no terminating zero, so the path is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string path(exe, static_cast<size_t>(n));
        size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0) programDirectory = path.substr(0, slash + 1);
    }
}

int64_t FreeDiskBytes(std::string_view path) {
    struct statvfs st {};
    // statvfs needs a zero-terminated path, which a string_view does not promise. An empty path
    // means the current directory.
    std::string p(path.empty() ? std::string_view(".") : path);
    if (statvfs(p.c_str(), &st) != 0) return -1;
    // f_bavail leaves out the blocks reserved for root and is counted in units of f_frsize, not
    // f_bsize. Widening before the product keeps it from overflowing where the fields are 32 bits.
    return static_cast<int64_t>(static_cast<uint64_t>(st.f_bavail) * st.f_frsize);
}

} // namespace platform::sysinfo
