// The claims processor's application profile (window placement, page setup,
// settings such as the upload pass phrase), named in one place. StartShellIn
// stores it in the shell's state, so the tools that share that start-up read
// the same settings as the program.
#pragma once

#include <string>

namespace corvix {

// corvix.ini in the user's configuration folder: "$XDG_CONFIG_HOME/corvix/"
// (an absolute XDG_CONFIG_HOME only), else "$HOME/.config/corvix/". The name
// is the one the file has on disk, so it is found without folding case.
std::string ClaimsProcessorProfilePath();

} // namespace corvix
