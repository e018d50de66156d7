// Starting other programs: from an argument vector with posix_spawn, never
// through a shell, so no argument can change what runs.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform::process {

struct RunResult {
    bool started = false; // false: the program could not be started
    int exitCode = -1;    // the exit status; 128 + signal when killed by one
    bool signaled = false;
    std::string error; // the system's reason when not started
};

// Starts argv[0] (looked up in PATH when it has no '/') with the arguments as
// given, in `workingDir` when not empty, and waits for it to end. While
// waiting, `whileWaiting` is called every `interval` so a window can stay
// alive.
RunResult RunProgramAndWait(const std::vector<std::string>& argv, std::string_view workingDir = {},
                            const std::function<void()>& whileWaiting = {},
                            std::chrono::milliseconds interval = std::chrono::milliseconds(200));

// The same, with descriptors handed to the child: each of `passFds` stays
// open in the child under its own number (a pipe the child reads a secret
// from, named on its command line as that number). Descriptors not listed
// reach the child only when they lack close-on-exec, as with the call above.
struct RunOptions {
    std::string workingDir;
    std::function<void()> whileWaiting;
    std::chrono::milliseconds interval{200};
    std::vector<int> passFds;
};
RunResult RunProgramAndWait(const std::vector<std::string>& argv, const RunOptions& options);

struct StartResult {
    bool started = false;
    pid_t pid = -1;
    std::string error;
};

// Starts a program in a session of its own and does not wait for it; it is
// reaped in the background when it ends.
StartResult StartDetached(const std::vector<std::string>& argv, std::string_view workingDir = {});

// The Linux name of a Windows program name from settings or callers: ".exe"
// and ".bat" (any case) are dropped, so "openssl.exe" runs "openssl" and a
// batch file becomes an executable script of the same base name.
std::string ProgramName(std::string_view windowsName);

} // namespace platform::process
