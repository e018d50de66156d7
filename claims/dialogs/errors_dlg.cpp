#include "claims/dialogs/errors_dlg.h"

#include "claims/run/ub92_run.h"
#include "claims/shell/shell_state.h"

namespace corvix {

void CErrorsDlg::OnInitDialog() {
    if (Shell().runType != kRunUb92) return;
    passed_ = std::to_string(Ub92Run().passed);
    failed_ = std::to_string(Ub92Run().failed);
}

} // namespace corvix
