// The claims processor's application profile (named by
// ClaimsProcessorProfilePath, which start-up stores in the shell's state):
// one INI file in the user's configuration folder, holding window placement,
// fonts, page setup and the upload's pass phrase. Because of the pass phrase
// the file is private to its user from the moment it exists.
#pragma once

#include <string>

namespace corvix {

// Makes the profile's folders when missing and creates
// a missing profile empty with mode 0600, before anything writes to it. An
// existing file keeps its mode. False when the file could not be made.
bool CreatePrivateProfile(const std::string& path);

} // namespace corvix
