// The fatal report and the hook that ends the program after it.
#include "claims/codes/fatal_report.h"

#include <cstdlib>
#include <utility>

#include "claims/shell/shell_process.h"
#include "claims/shell/shell_state.h"

namespace corvix {
namespace {

// The installed hook; empty for the default end.
struct FatalHook {
    FatalErrorHook hook;
};

FatalErrorHook& Hook() {
    return TheShellProcess().Part<FatalHook>().hook;
}

[[noreturn]] void DefaultEnd(const FatalReport& report) {
    ShellPrompter().Ask(report.message, "", platform::prompt::Buttons::Ok,
                        platform::prompt::Icon::Error);
    std::exit(1);
}

} // namespace

FatalErrorHook SetFatalErrorHook(FatalErrorHook hook) {
    return std::exchange(Hook(), std::move(hook));
}

std::string_view FatalSourceName(int flags) {
    switch (flags) {
    case 1:
        return "MCE";
    case 9:
        return "ICD";
    case 17:
        return "CPT";
    case 33:
        return "CPTM";
    case 65:
        return "POS";
    case 129:
        return "MOD";
    case 257:
        return "ICD9 PROC";
    case 1025:
        return "TOS-CPT";
    case 2049:
        return "POS-CPT";
    case 4097:
        return "CIM/UNM/QUAL INS";
    case 8193:
        return "CIM/UNM/QUAL PRV";
    case 16384:
    case 32768:
        return "CIM-26P";
    case 65537:
        return "GCE";
    default:
        return "Unknown";
    }
}

std::string FormatFatalMessage(int flags, int code, std::string_view text) {
    if (!text.empty()) return "Fatal error in " + std::string(text) + ".";
    return "Fatal error in " + std::string(FatalSourceName(flags)) +
           ":error code=" + std::to_string(code) + ". Notify Corvix with this information";
}

void ReportFatalError(int flags, int code, std::string_view text) {
    const FatalReport report{flags, code, FormatFatalMessage(flags, code, text)};
    // A copy, so a hook that installs another one while it runs stays alive.
    if (FatalErrorHook hook = Hook()) {
        hook(report);
        std::exit(1);
    }
    DefaultEnd(report);
}

} // namespace corvix
