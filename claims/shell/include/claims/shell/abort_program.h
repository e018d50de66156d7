// The program's fatal stop, used after a fatal report: what the run wrote to
// the process log reaches the disk, and the process ends at once with a
// non-zero status, without the orderly exit (no settings are saved, no
// window closes).
#pragma once

namespace corvix {

// The exit status of a fatal stop.
inline constexpr int kAbortExitCode = 3;

// Closes the process log and ends the process with kAbortExitCode.
[[noreturn]] void AbortProgram();

} // namespace corvix
