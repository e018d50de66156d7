// The about box's texts: the product, its version, build and date, and the
// machine summary (operating system, browser version, processor, memory, the
// free space of the program directory's file system and the directory).
#pragma once

#include <cstdint>
#include <string>

#include "platform/sysinfo/sysinfo.h"

namespace corvix {

struct AboutBoxFields {
    std::string title;        // "About " + the product title
    std::string productTitle; // 1197
    std::string version;      // 1052
    std::string build;        // 1354
    std::string versionDate;  // 1053
    std::string operatingSystem;
    std::string browser; // empty, and its row not shown, without a browser version
    std::string processor;
    std::string physicalMemory;
    std::string availableMemory;
    std::string diskSpace;
    std::string workingDirectory;
};

class CAboutBox {
public:
    // Fills the texts from a collected machine summary, the free bytes of
    // the program directory's file system (negative when they could not be
    // read) and the program directory.
    static AboutBoxFields Fields(const platform::sysinfo::CSysInfo& info, int64_t freeDiskBytes,
                                 const std::string& programDir);
};

} // namespace corvix
