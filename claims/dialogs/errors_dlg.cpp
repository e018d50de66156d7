/*
 * Turns the passed and failed counts into display text, only for kRunUb92 runs.
 */
#include "claims/dialogs/errors_dlg.h"

#include "claims/shell/shell_state.h"

namespace corvix {

void CErrorsDlg::OnInitDialog() {
    if (Shell().runType != kRunUb92) return;
    passed_ = std::to_string(passedCount_);
    failed_ = std::to_string(failedCount_);
}

} // namespace corvix
