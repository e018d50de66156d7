/*
 * Prepares the profile's place on disk, folders first and then the empty file, stopping at the
 * first folder that cannot be made.
 */
#include "app_profile.h"

#include <vector>

#include "platform/fs/fs.h"

namespace corvix {

bool CreatePrivateProfile(const std::string& path) {
    namespace fs = platform::fs;
    // Each missing folder on the way, from the top down.
    std::string dir = fs::DirName(path);
    std::vector<std::string> missing;
    // Collects the deepest folder first, hence the reversed walk below.
    while (!dir.empty() && dir != "/" && !fs::IsDirectory(dir)) {
        missing.push_back(dir);
        dir = fs::DirName(dir);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (!fs::MakeDirectory(*it)) return false;
    if (fs::Exists(path)) return true;
    return fs::WriteFileAtomically(path, "", 0600).ok();
}

} // namespace corvix
