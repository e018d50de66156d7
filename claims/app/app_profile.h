// The claims processor's application profile: one INI file in the user's
// configuration folder, holding window placement, fonts, page setup and the
// upload's pass phrase. Because of the pass phrase the file is private to
// its user from the moment it exists.
#pragma once

#include <string>

namespace corvix {

// "$XDG_CONFIG_HOME/corvix/corvix.ini" (an absolute XDG_CONFIG_HOME only),
// else "$HOME/.config/corvix/corvix.ini".
std::string DefaultAppProfilePath();

// Makes the profile's folders when missing and creates
// a missing profile empty with mode 0600, before anything writes to it. An
// existing file keeps its mode. False when the file could not be made.
bool CreatePrivateProfile(const std::string& path);

} // namespace corvix
