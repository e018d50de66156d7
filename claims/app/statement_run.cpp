#include "statement_run.h"

#include "claims/dialogs/procs_dlg.h"
#include "claims/editor/ps_run.h"
#include "run_drivers.h"

namespace corvix {

void StatementRunDriver::Run() {
    if (windows_ == nullptr) {
        ProcessPatientStatements(nullptr);
        return;
    }
    CProcsDlg dialog;
    dialog.Create();
    windows_->ShowProgress(dialog);
    // The window draws the dialog's model: it goes before the model does,
    // also when the run throws.
    struct CloseWindow {
        RunWindows* windows;
        CProcsDlg& dialog;
        ~CloseWindow() {
            windows->CloseProgress(dialog);
            dialog.Destroy();
        }
    } closeWindow{windows_, dialog};
    ProcessPatientStatements(&dialog);
}

} // namespace corvix
