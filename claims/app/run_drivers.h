// Process and Send, the two main commands and the steps of the batch flow.
// Process checks that a run can start, runs the UB-92 processing run under
// the progress dialog, hands the output to the communication worker when
// the options ask for it and tells the user the result; Send does the
// exchange alone, through the worker or by starting the Internet transfer
// client. Qt-free: the windows, the worker and the viewer come in as
// interfaces.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app_interfaces.h"
#include "claims/run/ub92_run.h"

namespace corvix {

class CErrorsDlg;
class CProcsDlg;
class FileChooser;

// The communication worker with its transfer dialog.
class CommunicationWorker {
public:
    virtual ~CommunicationWorker() = default;
    // Creates the transfer dialog modeless over the main window and shows it.
    virtual void CreateDialog() = 0;
    // Starts the worker thread with the dialog. The worker clears `running`
    // as its last act; an abort confirmed inside a transfer ends the thread
    // with the flag still set.
    virtual void Start(std::atomic<int>& running) = 0;
    // True once the worker's thread has ended.
    virtual bool Ended() = 0;
    // Hides and destroys the dialog.
    virtual void DestroyDialog() = 0;
    // The dialog's reports-received flag.
    virtual bool ReportsReceived() const = 0;
    // Either upgrade flag (an upgrade or a patch waits for the exit).
    virtual bool UpgradeArrived() const = 0;
};

// The windows of a run.
class RunWindows {
public:
    virtual ~RunWindows() = default;
    // Shows a window over the progress dialog's model, painted at once;
    // closes it again.
    virtual void ShowProgress(CProcsDlg& dialog) = 0;
    virtual void CloseProgress(CProcsDlg& dialog) = 0;
    // The results dialog, modal; true when it ends with OK.
    virtual bool RunResults(CErrorsDlg& dialog) = 0;
};

// Opens a file in the text editor (OpenInTextEditor's contract).
using TextEditorOpener = std::function<int(std::string_view path, bool open)>;

struct RunDriverParts {
    FrameWindow* window = nullptr;
    AppDialogs* dialogs = nullptr;
    FileChooser* chooser = nullptr;
    RunWindows* windows = nullptr;
    // None: Upload and Send over the bulletin board transfer nothing.
    CommunicationWorker* worker = nullptr;
    // The main window's busy flag.
    std::function<void(int)> setBusy;
    // OpenInTextEditor when empty.
    TextEditorOpener openInEditor;
};

class UbRunDrivers final : public RunDrivers {
public:
    explicit UbRunDrivers(const RunDriverParts& parts = {});
    void SetParts(const RunDriverParts& parts) { parts_ = parts; }

    void Process(int reprocess) override;
    void Send() override;
    bool UpgradeReported() const override { return upgrade_; }
    ProcessOutcome LastProcess() const override { return lastProcess_; }
    SendOutcome LastSend() const override { return lastSend_; }

    // Where this run's part of corvix.out begins: the offset after the blank
    // Process writes first (-1 before any run).
    int64_t LogPosition() const { return logPosition_; }

    // Opens the day's insurance reports (ClaimDir's "cvx" folder, "MMDDYY.i*"
    // of the run clock's date) in the text editor, in name order ignoring case.
    void OpenTodaysReports();

private:
    void SetBusy(int busy);
    void ReportStartupErrors(int checkErrors);
    // Starts the worker with its dialog and waits for it; false without one.
    bool RunWorker(bool lookFirst);

    RunDriverParts parts_;
    int64_t logPosition_ = -1;
    bool upgrade_ = false;
    // The last UB-92 run's totals and outcome; the results dialog shows its
    // counts.
    Ub92RunState lastUb92Run_;
    ProcessOutcome lastProcess_;
    SendOutcome lastSend_;
};

// The header block of a run in corvix.out (the log must be open).
void WriteRunHeader(int runType);

// The worker's running flag: 1 while it works.
std::atomic<int>& CommunicationRunning();

inline constexpr const char* kUpgradeTitle = "An upgrade will occur when you exit the program";

} // namespace corvix
