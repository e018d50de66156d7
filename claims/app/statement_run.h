// The main window's "Process Patient Statements" command as the program
// runs it: the patient-statement run over the program directory, showing
// its progress on a dialog that the factory makes for the run and that goes
// with it. Without a factory (or with one that makes nothing) the run shows
// no progress.
#pragma once

#include <functional>
#include <memory>

#include "app_interfaces.h"
#include "claims/shell/progress_display.h"

namespace corvix {

class StatementRunDriver final : public PatientStatementRun {
public:
    using DialogFactory = std::function<std::unique_ptr<ProgressDisplay>()>;

    explicit StatementRunDriver(DialogFactory makeDialog = nullptr)
        : makeDialog_(std::move(makeDialog)) {}
    void Run() override;

private:
    DialogFactory makeDialog_;
};

} // namespace corvix
