// What the claim-list fuzz targets route claims with: a temporary program
// directory with the shell pointed at it, a prompter that answers every box,
// default program options, and three insurances (paper, New Mexico Medicare
// with its own carrier file, New Mexico Medicaid sent on paper) bound to two
// carrier files.
#pragma once

#include "claims/record/carrier_class.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/app_options.h"
#include "claims/tables/ins_opt.h"
#include "claims/tables/insurance_file_table.h"
#include "claims/tables/insurance_table.h"
#include "platform/prompt/prompt.h"
#include "testsupport/common/temp_dir.h"

namespace testsupport::claims {

struct RoutingWorld {
    testsupport::common::TempDir dir;
    platform::prompt::ScriptedPrompter prompter;
    corvix::CAppOptions appOptions;
    corvix::CInsOpt options;
    corvix::CInsuranceTable insurances;
    corvix::CInsuranceFileTable files;

    explicit RoutingWorld(const char* prefix) : dir(prefix) {
        using namespace corvix;
        ShellState& s = Shell();
        s.programDir = dir.path();
        s.dataDir = dir.path() + "/";
        s.checkFileDir = s.dataDir;
        SetShellPrompter(&prompter);
        SetAppOptions(&appOptions);
        insurances.Build({{1, CARR_PAPER, 0, CARR_PAPER, 0, "UBDOC1", 0, 'F', "PAPER"},
                          {2, CARR_MEDICARE, 33, CARR_MEDICARE, 33, "UBDOC2", 0, 'C', "MEDICARE"},
                          {3, CARR_MEDICAID, 33, CARR_PAPER, 0, "UBDOC3", 0, 'D', "MEDICAID"}});
        InsuranceFileStruct paper;
        paper.carrierId = CARR_PAPER;
        InsuranceFileStruct medicare;
        medicare.carrierId = CARR_MEDICARE;
        medicare.stateId = 33;
        files.Build(insurances, {paper, medicare});
    }
};

} // namespace testsupport::claims
