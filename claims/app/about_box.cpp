#include "about_box.h"

#include <cinttypes>
#include <cstdio>

#include "claims/shell/file_utils.h"
#include "tolvane_app.h"

namespace corvix {
namespace {

// "%lu KB Total" and its kin, in 64 bits: memory and disks pass 4 GB.
std::string Kilobytes(uint64_t bytes, const char* suffix) {
    char text[64];
    std::snprintf(text, sizeof text, "%" PRIu64 " KB %s", bytes / 1024, suffix);
    return text;
}

} // namespace

AboutBoxFields CAboutBox::Fields(const platform::sysinfo::CSysInfo& info, int64_t freeDiskBytes,
                                 const std::string& programDir) {
    AboutBoxFields f;
    f.title = std::string("About ") + kProductTitle;
    f.productTitle = kProductTitle;
    f.version = GetVersionString();
    f.build = GetBuildNumber();
    f.versionDate = GetVersionDate();
    f.operatingSystem = info.operatingSystem;
    // The version's first, second and third numbers, kept last to first.
    // A machine without the browser (every machine here) has no version:
    // the row is left out rather than showing zeros.
    const int* v = info.browserVersion;
    if (v[0] != 0 || v[1] != 0 || v[2] != 0 || v[3] != 0) {
        char browser[48];
        std::snprintf(browser, sizeof browser, "%d.%d.%d", v[3], v[2], v[1]);
        f.browser = browser;
    }
    f.processor = info.processorName;
    f.physicalMemory = Kilobytes(info.totalPhysical, "Total");
    f.availableMemory = Kilobytes(info.availablePhysical, "Free");
    f.diskSpace = freeDiskBytes < 0 ? std::string("Unavailable")
                                    : Kilobytes(static_cast<uint64_t>(freeDiskBytes), "Free");
    f.workingDirectory = programDir;
    return f;
}

} // namespace corvix
