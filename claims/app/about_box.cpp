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
    char browser[48];
    // The version's first, second and third numbers, kept last to first.
    std::snprintf(browser, sizeof browser, "%d.%d.%d", info.browserVersion[3],
                  info.browserVersion[2], info.browserVersion[1]);
    f.browser = browser;
    f.processor = info.processorName;
    f.physicalMemory = Kilobytes(info.totalPhysical, "Total");
    f.availableMemory = Kilobytes(info.availablePhysical, "Free");
    f.diskSpace = freeDiskBytes < 0 ? std::string("Unavailable")
                                    : Kilobytes(static_cast<uint64_t>(freeDiskBytes), "Free");
    f.workingDirectory = programDir;
    return f;
}

} // namespace corvix
