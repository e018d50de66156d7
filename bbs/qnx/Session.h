// The process's one bulletin-board session behind the entry points, and the
// frame every entry point runs its step in. For the library itself, the
// inspection tool and tests; the shared library exports none of it.
#pragma once

#include "QnxModem.h"
#include "bbs/TransferMonitor.h"

#include <exception>

namespace dialtor {

// The current session, null when there is none. Created only by
// QnxFindAndInstall, destroyed by it and by QnxDisconnectAndHangUp; a
// session left at exit is not destroyed.
CQnxModem* SessionObject();

// Runs `step` and returns its result. Nothing escapes: a confirmed abort
// (EndThreadRequest) gives 0 with the abort flag at 3, any other exception 0.
template <class Step> int RunExportStep(CommParams* params, Step&& step) noexcept {
    try {
        return step();
    } catch (const EndThreadRequest&) {
        if (params && params->AbortFlag) params->AbortFlag->store(3);
        return 0;
    } catch (...) {
        return 0;
    }
}

} // namespace dialtor
