/*
 * Keeps one host pointer in the shell process's parts: null until set, replaced by each later set,
 * and not owned here.
 */
#include "claims/shell/main_frame_host.h"

#include "claims/shell/shell_process.h"

namespace corvix {
namespace {

struct InstalledHost {
    MainFrameHost* host = nullptr;
};

} // namespace

MainFrameHost* TheMainFrameHost() {
    return TheShellProcess().Part<InstalledHost>().host;
}

void SetMainFrameHost(MainFrameHost* host) {
    TheShellProcess().Part<InstalledHost>().host = host;
}

} // namespace corvix
