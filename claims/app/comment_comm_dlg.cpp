#include "comment_comm_dlg.h"

namespace corvix {

void CCommentCommDlg::OnAbortConnection() {
    if (controls.status) controls.status->SetWindowText(kAbortingText);
    // Only "none" becomes "stop": the library's question that is showing (2)
    // or the abort it confirmed (3) stays as the library set it.
    if (std::atomic<int>* flag = abort_.load()) {
        int none = 0;
        flag->compare_exchange_strong(none, 1);
    }
}

CCommentCommDlg::Rect CCommentCommDlg::CentredOver(const Rect& parent, int width, int height) {
    Rect placed;
    placed.left = parent.left + (parent.width - width) / 2;
    placed.top = parent.top + (parent.height - height) / 2;
    placed.width = width;
    placed.height = height;
    return placed;
}

} // namespace corvix
