// What one bulletin-board session of the front end shares with the main
// dialog: the four process-wide flags, the dialog's windows the transfer
// library writes to, and the directories of the program options as they
// were when the session started.
#pragma once

#include "bbs/CommParams.h"

#include <atomic>
#include <functional>
#include <string>

namespace corvlink {

// Shared by the user-interface thread and the worker without locks; each
// flag is written by one side at a time.
struct FrontEndFlags {
    std::atomic<int> upgradeReceived{0};
    std::atomic<int> patchReceived{0};
    std::atomic<int> workerRunning{0};
    // 0 none, 1 the user asked to stop, 2 and 3 the library's (its abort
    // question showing, confirmed).
    std::atomic<int> abortFlag{0};
    // The running session's abort flag, null while none runs: Abort Transfer
    // sets what it points at.
    std::atomic<std::atomic<int>*> sessionAbortFlag{nullptr};
};

struct WorkerContext {
    // Where Corvlink.ini lies (the folder the program started in).
    std::string startDirectory;
    // The program options' directories: the library's data folder, where
    // NeedUpgr.tmp, patchlog.all and patch.cvx are looked for, and the
    // claims folder.
    std::string programDirectory;
    std::string claimsDirectory;
    FrontEndFlags* flags = nullptr;
    dialtor::CWnd* statusLine = nullptr;
    // The log box, or null when the program was started without "/SHOWLOG".
    dialtor::CWnd* logWindow = nullptr;
    // Owner of every box; its prompter asks on the user-interface thread.
    dialtor::CWnd* owner = nullptr;
    // Returns the main dialog's buttons to idle (posted to its thread).
    std::function<void()> resetButtons;
};

} // namespace corvlink
