// insopt DIR: loads the insurance options file insUb92.opt of DIR and builds
// the insurance table and the carrier output file table from it, as a run
// does, and prints what it finds:
//   - every box text the load and the builds show, one per line (a line
//     feed inside a text is written as the two characters "\n");
//   - one line per carrier output file, in table order:
//       file CLASS STATE format=N route=N dir=DIR limits=N,N,N,N,N,N,N hipaa=N
//   - one line per insurance, in table order:
//       insurance ID CLASS STATE -> DESTCLASS DESTSTATE file=INDEX
// Exit status: 0 when the load and both builds succeed, else 1; 2 bad usage.
#include <cstdio>
#include <string>
#include <string_view>

#include "claims/record/carrier_class.h"
#include "claims/shell/run_messages.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/ins_opt.h"
#include "claims/tables/insurance_file_table.h"
#include "claims/tables/insurance_table.h"
#include "platform/prompt/prompt.h"

namespace {

using platform::prompt::Answer;
using platform::prompt::Buttons;
using platform::prompt::Icon;

// Prints each box as it is shown and gives it its default answer.
class PrintingPrompter final : public platform::prompt::Prompter {
public:
    Answer Ask(std::string_view text, std::string_view, Buttons buttons, Icon) override {
        std::string line;
        for (char c : text) {
            if (c == '\n')
                line += "\\n";
            else
                line += c;
        }
        std::printf("%s\n", line.c_str());
        return platform::prompt::DefaultAnswer(buttons);
    }
};

std::string ClassText(int32_t number) {
    std::string name = corvix::CarrierClassName(number);
    return name.empty() ? std::to_string(number) : name;
}

std::string StateText(int32_t number) {
    std::string abbrev = corvix::StateAbbrevFromCode(number);
    return abbrev.empty() ? std::to_string(number) : abbrev;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: insopt DIR\n");
        return 2;
    }
    PrintingPrompter prompter;
    corvix::SetShellPrompter(&prompter);

    corvix::CInsOpt options;
    bool ok = options.Load(argv[1], corvix::CInsOpt::kUb92);
    corvix::CInsuranceTable insurances;
    insurances.Build(options.Insurances());
    corvix::CInsuranceFileTable files;
    if (!files.Build(insurances, options.InsuranceFiles())) ok = false;

    for (size_t i = 0; i < files.GetSize(); ++i) {
        const corvix::CInsuranceFile& f = *files.GetAt(static_cast<int32_t>(i));
        std::string limits;
        for (size_t k = 0; k < f.limits.size(); ++k)
            limits += (k ? "," : "") + std::to_string(f.limits[k]);
        std::printf("file %s %s format=%d route=%d dir=%s limits=%s hipaa=%d\n",
                    ClassText(f.carrierClass).c_str(), StateText(f.stateKey).c_str(),
                    f.outputFormat, f.route, f.carrierDirectory.c_str(), limits.c_str(),
                    f.hipaaFlag);
    }
    for (size_t i = 0; i < insurances.GetSize(); ++i) {
        const corvix::CInsurance& r = *insurances.GetAt(i);
        std::printf("insurance %d %s %s -> %s %s file=%d\n", r.insuranceId,
                    ClassText(r.carrierId).c_str(), StateText(r.carrierStateId).c_str(),
                    ClassText(r.destinationCarrierId).c_str(),
                    StateText(r.destinationCarrierStateId).c_str(), r.fileIndex);
    }
    corvix::SetShellPrompter(nullptr);
    return ok ? 0 : 1;
}
