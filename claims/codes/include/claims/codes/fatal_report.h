// The fatal report: the one way the code tables and the edit engine stop the
// program when a reference file they depend on is defective. Claims must not
// be checked against a half-read table, so nothing after the report runs.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace corvix {

// What a fatal report says: the flags and code it was made with, and the
// message the box shows.
struct FatalReport {
    int flags = 0;
    int code = 0;
    std::string message;
};

// How the program ends after a fatal report. The default shows the message
// in an OK box through ShellPrompter() and exits with status 1. A tool
// prints it instead; a test records it and throws, which stops the caller
// without ending the test program. A hook that returns is followed by the
// exit with status 1.
using FatalErrorHook = std::function<void(const FatalReport&)>;
// Installs the hook (nullptr restores the default) and returns the previous
// one.
FatalErrorHook SetFatalErrorHook(FatalErrorHook hook);

// The source name of a flags value: 1 "MCE", 9 "ICD", 17 "CPT", 33 "CPTM",
// 65 "POS", 129 "MOD", 257 "ICD9 PROC", 1025 "TOS-CPT", 2049 "POS-CPT",
// 4097 "CIM/UNM/QUAL INS", 8193 "CIM/UNM/QUAL PRV", 16384 and 32768
// "CIM-26P", 65537 "GCE", anything else "Unknown".
std::string_view FatalSourceName(int flags);

// The box text: "Fatal error in <text>." for a text; without one, the source
// name of the flags and the code ("Fatal error in CPT:error code=200. Notify
// Corvix with this information").
std::string FormatFatalMessage(int flags, int code, std::string_view text);

// Reports the fatal error and ends the program; it does not return.
[[noreturn]] void ReportFatalError(int flags, int code, std::string_view text);

} // namespace corvix
