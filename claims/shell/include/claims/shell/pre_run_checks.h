// Checks the run makes before and while it processes claims.
#pragma once

namespace corvix {

// A check that reports nothing and always passes (0 problems); the edit
// engine binds it to edit functions that have nothing to check.
inline int ReturnNoError() {
    return 0;
}

} // namespace corvix
