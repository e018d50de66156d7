#include "statement_run.h"

#include "claims/editor/ps_run.h"

namespace corvix {

void StatementRunDriver::Run() {
    std::unique_ptr<ProgressDisplay> dialog = makeDialog_ ? makeDialog_() : nullptr;
    ProcessPatientStatements(dialog.get());
}

} // namespace corvix
