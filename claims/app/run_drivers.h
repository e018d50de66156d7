// Process and Send as the program runs them until their drivers with the
// progress dialog and the communication worker are in: Process refuses to
// run over start-up problems and otherwise makes the run's preparations and
// runs the UB-92 processing run without a progress window; Send transfers
// nothing yet.
#pragma once

#include "app_interfaces.h"

namespace corvix {

class UbRunDrivers final : public RunDrivers {
public:
    void Process(int reprocess) override;
    void Send() override {}
    bool UpgradeReported() const override { return false; }
};

} // namespace corvix
