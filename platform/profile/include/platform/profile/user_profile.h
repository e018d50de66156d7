// Where a program's application profile lives: one INI file per program in
// the user's configuration folder.
#pragma once

#include <string>
#include <string_view>

namespace platform::profile {

// $XDG_CONFIG_HOME/corvix/<fileName> when XDG_CONFIG_HOME is an absolute
// path, else ~/.config/corvix/<fileName> (the home folder from HOME, else the
// password database).
std::string UserProfilePath(std::string_view fileName);

} // namespace platform::profile
