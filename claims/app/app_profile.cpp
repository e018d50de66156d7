#include "app_profile.h"

#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "platform/fs/fs.h"

namespace corvix {

std::string DefaultAppProfilePath() {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home && *home) {
            base = home;
        } else if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) {
            base = pw->pw_dir;
        } else {
            base = "/tmp";
        }
        base += "/.config";
    }
    return base + "/corvix/corvix.ini";
}

bool CreatePrivateProfile(const std::string& path) {
    namespace fs = platform::fs;
    // Each missing folder on the way, from the top down.
    std::string dir = fs::DirName(path);
    std::vector<std::string> missing;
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
