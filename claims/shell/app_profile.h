// The claims processor's application profile (window placement, page setup,
// settings such as the upload pass phrase), named in one place. StartShellIn
// stores it in the shell's state, so the tools that share that start-up read
// the same settings as the program.
#pragma once

#include <string>

namespace corvix {

// Corvix.ini in the user's configuration folder.
std::string ClaimsProcessorProfilePath();

} // namespace corvix
