// The transfer dialog "Sending Claims And Receiving Reports..." as the
// communication worker and the waiting side see it: the controls the
// bulletin-board library writes (the status, modem, speed and file texts, the
// percentage and times, the progress bar), the owner window whose boxes are
// asked on the user-interface thread, the abort pointer that the "Abort
// Connection" button stores through, and the reports-received flag. Qt-free:
// the view binds its widgets here, tests bind recording windows.
#pragma once

#include <atomic>
#include <string>

#include "bbs/CommParams.h"

namespace corvix {

class CCommentCommDlg {
public:
    // The controls, by their numbers; a control left null is skipped.
    struct Controls {
        dialtor::CWnd* status = nullptr;    // 1177
        dialtor::CWnd* speed = nullptr;     // 1192
        dialtor::CWnd* modemType = nullptr; // 1194
        dialtor::CWnd* modemPort = nullptr; // 1193
        dialtor::CWnd* fileName = nullptr;  // 1235
        dialtor::CWnd* percent = nullptr;   // 1236
        dialtor::CWnd* elapsed = nullptr;   // 1237
        dialtor::CWnd* timeLeft = nullptr;  // 1238
        dialtor::CWnd* progress = nullptr;  // 1191
        dialtor::CWnd* owner = nullptr;     // the dialog itself
    };
    static constexpr const char* kCaption = "Sending Claims And Receiving Reports...";
    static constexpr const char* kAbortingText = "Aborting connection...";

    Controls controls;

    // The "Abort Connection" button (1186): says so in the status text and,
    // while a worker runs, asks it to abort (the flag goes from 0 to 1 only).
    void OnAbortConnection();

    // The worker's abort flag while it runs, else null.
    void SetAbortPointer(std::atomic<int>* flag) { abort_ = flag; }
    std::atomic<int>* AbortPointer() const { return abort_; }

    // Set by the worker when reports arrived; read after the dialog closes.
    void SetReportsReceived(int received) { reports_ = received; }
    int ReportsReceived() const { return reports_; }

    // Where the dialog goes over its parent: centred, left = parent left +
    // (parent width - own width) / 2, top likewise.
    struct Rect {
        int left = 0, top = 0, width = 0, height = 0;
    };
    static Rect CentredOver(const Rect& parent, int width, int height);

private:
    std::atomic<std::atomic<int>*> abort_{nullptr};
    std::atomic<int> reports_{0};
};

} // namespace corvix
