// The progress window of the transfer client: a thin Qt view over
// TransferWindowModel. It starts the worker shortly after it is shown,
// receives the worker's messages on the user-interface thread (the worker
// waits until each is handled, the user-interface thread never waits for the
// worker), and maps the Cancel/Close button, Escape and the close box onto
// the model.
#pragma once

#include <QDialog>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/prompt/prompt.h"
#include "transfer/progress.h"
#include "transfer/system_info.h"
#include "transfer/transfer_app.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace transfer::qt {

class CTransferDlg;

// Delivers the worker's messages to the window on its thread. Byte counts
// (WM_XFER_FILE_BYTES, WM_XFER_TOTAL_BYTES), sent for every block of a
// transfer, only add to a shared tally that the window takes on a timer, so
// the worker never waits for the window while it moves data. Every other
// message waits until the window has handled it, after the tally so far, so
// the window sees the figures in order and always the final ones.
class QtProgressSink : public ProgressSink {
public:
    explicit QtProgressSink(CTransferDlg& dialog) : dialog_(dialog) {}
    void Send(const ProgressMessage& message) override;
    // Hands the waiting byte counts to the window (user-interface thread).
    void Flush();
    // After this, messages are dropped (the window is going away).
    void Close() { closed_ = true; }

private:
    CTransferDlg& dialog_;
    std::atomic<bool> closed_{false};
    std::mutex mutex_;
    int64_t fileBytes_ = 0;
    int64_t totalBytes_ = 0;
};

// Asks the user on the worker's behalf: the question is shown by the
// window's own prompter on the user-interface thread while the worker waits.
class QtWorkerPrompter : public platform::prompt::Prompter {
public:
    explicit QtWorkerPrompter(CTransferDlg& dialog) : dialog_(dialog) {}
    platform::prompt::Answer Ask(std::string_view text, std::string_view caption,
                                 platform::prompt::Buttons buttons,
                                 platform::prompt::Icon icon) override;
    // The prompter that shows the question; none answers No.
    platform::prompt::Prompter* inner = nullptr;

private:
    CTransferDlg& dialog_;
};

class CTransferDlg : public QDialog {
public:
    // Control ids of the window, also the widgets' object names.
    static constexpr int kFileBar = 1000, kOverallBar = 1001, kFileLabel = 1002,
                         kOverallLabel = 1003, kFilePercent = 1004, kOverallPercent = 1005,
                         kUserLine = 1006, kOperationLine = 1007, kStatusArea = 1008,
                         kButton = 1009;

    // `ctx` carries the settings and the log; its sink becomes this window's.
    CTransferDlg(TransferContext& ctx, bool downloadOnly, bool closesByItself,
                 QWidget* parent = nullptr);
    ~CTransferDlg() override;

    TransferWindowModel& Model() { return model_; }
    // Handles one message of the worker (on the user-interface thread).
    void Deliver(const ProgressMessage& message);
    // Called after each delivered message, on the user-interface thread.
    std::function<void(const ProgressMessage&)> afterMessage;
    // Whether the worker has been started (once the window is first drawn).
    bool WorkerStarted() const { return worker_.joinable(); }

    QLabel* Label(int id) const;
    QProgressBar* Bar(int id) const;
    QPushButton* Button() const { return button_; }
    // Dialog units of the window template to pixels of the window's font.
    int DialogUnitsX(int units) const;
    int DialogUnitsY(int units) const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Escape: the same as the Cancel/Close button.
    void reject() override;

private:
    void Layout();
    void Refresh();
    void PressButton();
    void StartWorker();
    void WaitForWorker();

    TransferContext& ctx_;
    bool downloadOnly_;
    TransferWindowModel model_;
    QtProgressSink sink_{*this};
    QtWorkerPrompter workerPrompter_{*this};
    platform::prompt::Prompter* appPrompter_ = nullptr;
    std::thread worker_;
    // Takes the worker's byte counts while it runs.
    QTimer* flushTimer_ = nullptr;
    std::atomic<bool> workerDone_{false};
    bool timerStarted_ = false;
    bool startQueued_ = false;
    bool closing_ = false;
    QPushButton* button_ = nullptr;
};

// The whole program: start-up, the window run modally, exit. `afterCreated`
// sees the window before it is shown (tests drive it from there). Returns the
// program's exit status (TransferExitStatus).
int RunTransferProgram(std::string_view commandLine, platform::prompt::Prompter& prompter,
                       ProgramLauncher& launcher, SystemInfoSource& systemInfo,
                       const std::function<void(CTransferDlg&)>& afterCreated = {});

} // namespace transfer::qt
