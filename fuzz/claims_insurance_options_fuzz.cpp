// Feeds insurance options files (written by the practice's setup or sent by
// the provider) to the loader and builds the two tables from what it read,
// as a run does. The input is the plain text; it is stored scrambled, as the
// loader expects.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "testsupport/common/files.h"
#include "testsupport/common/temp_dir.h"

#include "claims/shell/scrambler.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/ins_opt.h"
#include "claims/tables/insurance_file_table.h"
#include "claims/tables/insurance_table.h"
#include "platform/prompt/prompt.h"

namespace {

const std::string& ScratchDir() {
    static const testsupport::common::TempDir dir("corvix-insoptfuzz");
    return dir.path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corvix;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    ScrambleBuffer(bytes.data(), bytes.size(), kOptionsScrambleKey);
    testsupport::common::WriteWholeFile(ScratchDir() + "/insUb92.opt", bytes);

    platform::prompt::ScriptedPrompter prompter;
    SetShellPrompter(&prompter);
    CInsOpt options;
    options.Load(ScratchDir(), CInsOpt::kUb92);
    CInsuranceTable insurances;
    insurances.Build(options.Insurances());
    CInsuranceFileTable files;
    files.Build(insurances, options.InsuranceFiles());
    for (const InsuranceFileStruct& record : options.InsuranceFiles())
        (void)IsCarrierDirectoryInside(record.config.carrierDirectory);
    SetShellPrompter(nullptr);
    return 0;
}
