// sysinfo: prints the machine summary the about box and the transfer
// client's reports use, one "name=value" line per value.
#include <cinttypes>
#include <cstdio>

#include "platform/sysinfo/sysinfo.h"

// Fills one CSysInfo with a single Collect call, then prints its fields in a fixed order through
// three small formatting lambdas. Collect has to come first, since the prints and the closing disk
// query read what is in info. Any argument ends the run with status 2 before anything is
// collected, so standard output stays empty.
int main(int argc, char**) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: sysinfo\n");
        return 2;
    }
    platform::sysinfo::CSysInfo info;
    info.Collect();
    auto text = [](const char* name, const std::string& value) {
        std::printf("%s=%s\n", name, value.c_str());
    };
    // PRIu64 supplies the right length modifier for uint64_t on each platform. Callers cast
    // narrower fields, and a negative one would wrap: -1 prints as 18446744073709551615.
    auto number = [](const char* name, uint64_t value) {
        std::printf("%s=%" PRIu64 "\n", name, value);
    };
    // The array holds the most significant part last, so {4, 3, 2, 1} prints as 1.2.3.4. The
    // reference parameter accepts only arrays of exactly four ints.
    auto version = [](const char* name, const int(&v)[4]) {
        std::printf("%s=%d.%d.%d.%d\n", name, v[3], v[2], v[1], v[0]);
    };
    number("created", static_cast<uint64_t>(info.created));
    text("programDirectory", info.programDirectory);
    text("userName", info.userName);
    number("administrator", static_cast<uint64_t>(info.administrator));
    text("processorName", info.processorName);
    text("processorIdentifier", info.processorIdentifier);
    text("processorVendor", info.processorVendor);
    text("operatingSystem", info.operatingSystem);
    number("ntFlag", static_cast<uint64_t>(info.ntFlag));
    number("processorSpeed", static_cast<uint64_t>(info.processorSpeed));
    number("processors", static_cast<uint64_t>(info.processors));
    number("servicePack", static_cast<uint64_t>(info.servicePack));
    number("build", static_cast<uint64_t>(info.build));
    number("minorVersion", static_cast<uint64_t>(info.minorVersion));
    number("majorVersion", static_cast<uint64_t>(info.majorVersion));
    number("memoryLoad", static_cast<uint64_t>(info.memoryLoad));
    number("availableVirtual", info.availableVirtual);
    number("totalVirtual", info.totalVirtual);
    number("availablePageFile", info.availablePageFile);
    number("totalPageFile", info.totalPageFile);
    number("availablePhysical", info.availablePhysical);
    number("totalPhysical", info.totalPhysical);
    version("browserVersion", info.browserVersion);
    version("dataAccessVersion", info.dataAccessVersion);
    // Kept signed and printed with PRId64, so a negative result would show as negative instead of
    // wrapping as it would through number.
    int64_t free = platform::sysinfo::FreeDiskBytes(info.programDirectory);
    std::printf("freeDiskBytes=%" PRId64 "\n", free);
    return 0;
}
