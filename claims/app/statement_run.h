// The main window's "Process Patient Statements" command as the program
// runs it: the patient-statement run over the program directory, showing
// its progress on the same processing dialog Process uses. Without windows
// (a headless caller) the run shows no progress.
#pragma once

#include "app_interfaces.h"

namespace corvix {

class RunWindows;

class StatementRunDriver final : public PatientStatementRun {
public:
    explicit StatementRunDriver(RunWindows* windows = nullptr) : windows_(windows) {}
    void Run() override;

private:
    RunWindows* windows_;
};

} // namespace corvix
