// Feeds a payer list (payor.dat, delivered with the program) and an extra
// payer names list (xtraPr.dat, kept by the practice) to their loaders, and
// classifies payer names from the claims against what they hold. The input
// is the payer list, a NUL byte, the extra names, a NUL byte and payer names
// one per line; missing parts are empty.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/common/files.h"
#include "testsupport/common/temp_dir.h"

#include "claims/classification/carrier_classification.h"
#include "claims/record/carrier_class.h"
#include "claims/record/ub92_claim_record.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/extra_payer_names.h"
#include "claims/tables/ins_opt.h"
#include "claims/tables/insurance_table.h"
#include "claims/tables/payor_data.h"
#include "platform/prompt/prompt.h"

namespace {

const std::string& ScratchDir() {
    static const testsupport::common::TempDir dir("corvix-payerfuzz");
    return dir.path();
}

std::string_view NextPart(std::string_view& rest) {
    const size_t nul = rest.find('\0');
    std::string_view part = rest.substr(0, nul);
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    return part;
}

corvix::InsuranceStruct Insurance(int32_t id, int32_t carrier, int32_t state) {
    corvix::InsuranceStruct r;
    r.insuranceId = id;
    r.carrierId = carrier;
    r.carrierStateId = state;
    r.destinationCarrierId = carrier;
    r.payorSrc = 'F';
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corvix;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string& dir = ScratchDir();
    testsupport::common::WriteWholeFile(dir + "/payor.dat", NextPart(rest));
    testsupport::common::WriteWholeFile(dir + "/xtraPr.dat", NextPart(rest));
    const std::string_view names = NextPart(rest);

    platform::prompt::ScriptedPrompter prompter;
    SetShellPrompter(&prompter);
    Shell().programDir = dir;
    Shell().runType = kRunUb92;

    CPayorData payors;
    payors.Load(dir);
    SetPayorData(&payors);
    CExtraPayerNamesList extraNames;
    extraNames.Load(dir);

    // Every class a rule can reach finds an insurance, and so does IBC's.
    std::vector<InsuranceStruct> records;
    for (int32_t carrier = 0; carrier < CARR_LAST; ++carrier)
        records.push_back(Insurance(carrier + 1, carrier, carrier % 2 ? 0 : 33));
    records.push_back(Insurance(110, CARR_GULF, 0));
    CInsuranceTable insurances;
    insurances.Build(records);
    const CInsOpt options;

    auto claim = std::make_unique<Ub92ClaimRecord>();
    int32_t destination = 0;
    claim->practice_state_text.Assign("NM");
    claim->statement_from.Assign("070104");
    int line = 0;
    for (size_t start = 0; start < names.size();) {
        size_t end = names.find('\n', start);
        if (end == std::string_view::npos) end = names.size();
        const std::string_view name = names.substr(start, end - start);
        start = end + 1;
        const size_t n = static_cast<size_t>(line);
        claim->payer_name[n].Clear();
        claim->source_of_payment[n].Clear();
        claim->payer_id[n].Clear();
        claim->payer_plan_code[n].Clear();
        claim->payer_carrier_class[n] = 0;
        claim->payer_state_number[n] = 0;
        claim->payer_name[n].Assign(name);
        AssignCarrierClass(*claim, line, destination, insurances, &extraNames, options, 0);
        line = (line + 1) % 3;
    }

    SetPayorData(nullptr);
    SetShellPrompter(nullptr);
    // The setup errors of the lists would otherwise pile up from run to run.
    std::filesystem::remove(dir + "/options.err");
    std::filesystem::remove(dir + "/corvix.out");
    LogCounters().Reset();
    return 0;
}
