// classify [--test] [--run-type N] DIR: classifies payer lines as a UB-92 run
// does, over the reference files of the practice in DIR: the insurance
// options insUb92.opt with the insurance and carrier output file tables built
// from it, the payer list payor.dat (payorRegr.dat with --test), the extra
// payer names xtraPr.dat, and corvix1.ini when there is one (its UNM_PIN
// special handling).
//
// Standard input holds lines
//   n|payer name|source-of-payment code|provider state|provider zip|from date
// where n (0 to 2) is the payer line; empty lines and lines beginning with
// "#" are skipped. A line for payer line 0 starts a new
// claim; lines for 1 and 2 add to the current claim, so that the primary
// destination found for line 0 decides their claim office codes. For each
// line the tool runs AssignCarrierClass and prints
//   CLASS|STATE KEY|SOURCE|PAYER ID|CLAIM OFFICE CODE|PAYER NAME
// with the class as its CARR_* name (its number when it has none) and the
// line's fields as stored afterwards.
//
// --test sets the regression mode (its clock and its payer list); --run-type
// sets the run type (default 1, UB-92). Boxes, setup errors and bad input
// lines go to standard error. Exit status: 0, 1 when a file did not load
// cleanly or an input line was bad, 2 for bad usage.
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "claims/classification/carrier_classification.h"
#include "claims/record/carrier_class.h"
#include "claims/record/ub92_claim_record.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/app_options.h"
#include "claims/tables/extra_payer_names.h"
#include "claims/tables/ins_opt.h"
#include "claims/tables/insurance_file_table.h"
#include "claims/tables/insurance_table.h"
#include "claims/tables/payor_data.h"
#include "platform/fs/fs.h"
#include "platform/prompt/prompt.h"
#include "platform/text/text.h"

namespace {

int Usage() {
    std::cerr << "usage: classify [--test] [--run-type N] DIR\n";
    return 2;
}

std::vector<std::string> SplitBars(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t bar = line.find('|', start);
        fields.push_back(line.substr(start, bar == std::string::npos ? bar : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return fields;
}

} // namespace

int main(int argc, char** argv) {
    bool test = false;
    int runType = corvix::kRunUb92;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--test") {
            test = true;
        } else if (arg == "--run-type" && i + 1 < argc) {
            std::optional<int32_t> n = platform::text::ParseInt32(argv[++i]);
            if (!n) return Usage();
            runType = *n;
        } else if (dir.empty() && !arg.starts_with("--")) {
            dir = arg;
        } else {
            return Usage();
        }
    }
    if (dir.empty()) return Usage();

    platform::prompt::StderrPrompter prompter;
    corvix::StartShellIn(dir, &prompter, test).runType = runType;

    bool clean = true;
    corvix::CAppOptions appOptions;
    if (platform::fs::Exists(platform::fs::ResolveCase(corvix::CAppOptions::SettingsPath()))) {
        if (!appOptions.Load()) clean = false;
        corvix::SetAppOptions(&appOptions);
    }

    corvix::CInsOpt options;
    if (!options.Load(dir, corvix::CInsOpt::kUb92)) clean = false;
    corvix::CInsuranceTable insurances;
    insurances.Build(options.Insurances());
    corvix::CInsuranceFileTable files;
    if (!files.Build(insurances, options.InsuranceFiles())) clean = false;

    corvix::CPayorData payors;
    const int errorsBefore = corvix::LogCounters().errorPreProc;
    payors.Load(dir);
    if (corvix::LogCounters().errorPreProc != errorsBefore) {
        std::cerr << "payer list: " << corvix::LogCounters().errorPreProc - errorsBefore
                  << " setup errors (see options.err)\n";
        clean = false;
    }
    corvix::SetPayorData(&payors);

    corvix::CExtraPayerNamesList extraNames;
    if (!extraNames.Load(dir)) {
        std::cerr << extraNames.GetErrorText() << "\n";
        clean = false;
    }

    const int paperClaims = corvix::AppOptions() ? corvix::AppOptions()->PaperVsNotify : 0;
    auto claim = std::make_unique<corvix::Ub92ClaimRecord>();
    int32_t destination = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f = SplitBars(line);
        f.resize(6);
        std::optional<int32_t> n = platform::text::ParseInt32(f[0]);
        if (!n || *n < 0 || *n > 2) {
            std::cerr << "bad payer line number: " << line << "\n";
            clean = false;
            continue;
        }
        if (*n == 0) {
            *claim = corvix::Ub92ClaimRecord{};
            destination = 0;
        }
        const size_t p = static_cast<size_t>(*n);
        claim->payer_name[p].Assign(f[1]);
        claim->source_of_payment[p].Assign(f[2]);
        claim->practice_state_text.Assign(f[3]);
        claim->practice_zip.Assign(f[4]);
        claim->statement_from.Assign(f[5]);

        corvix::AssignCarrierClass(*claim, *n, destination, insurances, &extraNames, options,
                                   paperClaims);

        const int32_t cls = claim->payer_carrier_class[p];
        std::string name = corvix::CarrierClassName(cls);
        if (name.empty()) name = std::to_string(cls);
        std::printf("%s|%d|%s|%s|%s|%s\n", name.c_str(), claim->payer_state_number[p],
                    claim->source_of_payment[p].text, claim->payer_id[p].text,
                    claim->payer_plan_code[p].text, claim->payer_name[p].text);
    }

    corvix::SetPayorData(nullptr);
    corvix::SetAppOptions(nullptr);
    corvix::SetShellPrompter(nullptr);
    return clean ? 0 : 1;
}
