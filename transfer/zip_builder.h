// The backup archive: a standard ZIP file of named files under a root
// directory, deflated at level 8, each entry named as the list names it
// (backslashes written as '/').
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::zip {
class ZipWriter;
}

namespace transfer {

class CRuntimeLog;

class CZipBuilder {
public:
    // `root` is the directory the names are relative to (the program
    // directory); progress lines go to `log`, which may be null.
    CZipBuilder(std::string root, CRuntimeLog* log);

    // Creates the archive at `archivePath` (replacing one that exists) from
    // the named files. A name that is not a readable regular file is left
    // out with a warning, and a name given twice (in any case) is stored once. False, with
    // no archive left behind, when the archive cannot be written or holds no
    // file at all.
    bool Create(const std::string& archivePath, const std::vector<std::string>& names);

    // The compression level the provider's backups are made with.
    static constexpr int kLevel = 8;

private:
    bool AddFile(platform::zip::ZipWriter& zip, const std::string& entryName,
                 const std::string& source, bool& added);

    std::string root_;
    CRuntimeLog* log_;
};

} // namespace transfer
