#include "claims/shell/abort_program.h"

#include <cstdio>
#include <cstdlib>

#include "claims/shell/run_log.h"

namespace corvix {

void AbortProgram() {
    TheProcessLog().Close();
    std::fflush(nullptr);
    // No exit handlers: the orderly exit would save settings and destroy
    // windows of a program that has just found its tables defective.
    std::_Exit(kAbortExitCode);
}

} // namespace corvix
