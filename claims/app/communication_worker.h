// The claims processor's one worker thread: a transfer with the provider's
// bulletin board. It reads Corvlink.ini, archives what was processed and
// gives the upload files their names, fills the session block and drives the
// bulletin-board library through one connection (modem, call and login,
// claims and statements, statistics, run counters, reports, upgrade, hang-up),
// tells the user the outcome in boxes of the transfer dialog and ends itself.
// The worker never touches a widget: the dialog's controls post to theirs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "bbs/DialtorExports.h"
#include "comment_comm_dlg.h"
#include "run_drivers.h"

namespace corvix {

// The flags the worker shares with the user-interface thread, besides the
// running flag (CommunicationRunning).
struct CommunicationFlags {
    // 0 none, 1 the dialog's button asked, 2 the library is asking the user,
    // 3 aborted (the worker then ends at once).
    std::atomic<int> abort{0};
    // An upgrade arrived: started when the program exits.
    std::atomic<int> upgradeOnExit{0};
    // A patch arrived with it (patch.cvx was there).
    std::atomic<int> patchOnExit{0};
};
CommunicationFlags& TheCommunicationFlags();

struct WorkerServices {
    // The library's entry points; an incomplete table sends nothing.
    dialtor::DialtorExports exports;
    // Why the table is incomplete, for the box that says so.
    std::string exportsError;
    // Binds `exports` (or fills `exportsError`) when a transfer first needs
    // the library: the threaded worker calls it once, on the thread that
    // starts it, before its first transfer begins. None: the table is as
    // given.
    std::function<void(WorkerServices& services)> bindExports;
    // Wall-clock seconds for the connected time; the process clock when
    // empty.
    std::function<int64_t()> nowSeconds;
};

// One transfer on the calling thread. Clears `running` as its last act,
// except after an abort the user confirmed inside the library, which ends it
// at once with the flag still set. 1 when the calling-area question was never
// answered, else 0.
int RunCommunicationWorker(CCommentCommDlg& dialog, const WorkerServices& services,
                           std::atomic<int>& running);

// The transfer dialog's window: the Qt view in the program, recording
// windows in tests.
class TransferDialogWindow {
public:
    virtual ~TransferDialogWindow() = default;
    // Creates the window modeless over the main window, binds its controls
    // into the dialog and shows it.
    virtual void Create(CCommentCommDlg& dialog) = 0;
    virtual void Destroy() = 0;
};

// The worker on a thread of its own, as Process and Send start it.
class ThreadedCommunicationWorker final : public CommunicationWorker {
public:
    ThreadedCommunicationWorker(TransferDialogWindow& window, WorkerServices services);
    ~ThreadedCommunicationWorker() override;

    void CreateDialog() override;
    void Start(std::atomic<int>& running) override;
    bool Ended() override { return ended_.load(); }
    void DestroyDialog() override;
    bool ReportsReceived() const override { return dialog_.ReportsReceived() != 0; }
    bool UpgradeArrived() const override;

    CCommentCommDlg& Dialog() { return dialog_; }

private:
    void Join();

    TransferDialogWindow& window_;
    WorkerServices services_;
    CCommentCommDlg dialog_;
    std::thread thread_;
    std::atomic<bool> ended_{false};
};

// "1 hours 2 minutes 5 seconds" of the success box, for a whole number of
// seconds.
std::string ConnectedTimeText(int64_t seconds);

} // namespace corvix
