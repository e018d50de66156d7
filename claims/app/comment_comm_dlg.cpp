#include "comment_comm_dlg.h"

namespace corvix {

void CCommentCommDlg::OnAbortConnection() {
    if (controls.status) controls.status->SetWindowText(kAbortingText);
    if (std::atomic<int>* flag = abort_.load()) flag->store(1);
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
