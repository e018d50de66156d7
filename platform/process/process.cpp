/*
 * Starts child programs and collects how they end. Both ways of starting go through Spawn, which
 * yields either a process id or an error number that Reason turns into text. The waiting form then
 * repeats waitpid, the caller's callback and a timed sleep until Decode can fill in the result.
 * The detached form returns at once and leaves the reaping to a background thread.
 */
#include "platform/process/process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/text/text.h"

extern char** environ;

namespace platform::process {
namespace {

std::string Reason(int err) {
    char buf[256];
    // The GNU strerror_r may return a static text and leave buf untouched, so the returned pointer
    // is what gets copied.
    return strerror_r(err, buf, sizeof buf);
}

struct Spawned {
    pid_t pid = -1;
    int err = 0;
};

// The argument pointers refer to argv's own strings, so argv must stay unchanged until
// posix_spawnp returns. An empty vector or program name gives EINVAL before there is anything to
// destroy.
Spawned Spawn(const std::vector<std::string>& argv, std::string_view workingDir, bool newSession,
              const std::vector<int>& passFds = {}) {
    Spawned out;
    if (argv.empty() || argv[0].empty()) {
        out.err = EINVAL;
        return out;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string dir(workingDir);
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    // Duplicating a descriptor onto itself clears its close-on-exec flag in
    // the child only, so the parent's copy stays private to this child.
    for (int fd : passFds) {
        if (fd < 0) {
            posix_spawn_file_actions_destroy(&actions);
            out.err = EBADF;
            return out;
        }
        posix_spawn_file_actions_adddup2(&actions, fd, fd);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A blocked or ignored signal would otherwise stay so across exec; the child starts with an
    // empty mask and default handling.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (newSession) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);

    // The error number is the return value, not errno. The pid is unspecified after a failure,
    // hence the reset to -1 that callers test for.
    out.err = posix_spawnp(&out.pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (out.err != 0) out.pid = -1;
    return out;
}

// SIGTERM, number 15, gives 143; signaled tells this apart from a program that itself exits with
// 143.
void Decode(int status, RunResult& r) {
    if (WIFEXITED(status)) {
        r.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.signaled = true;
        r.exitCode = 128 + WTERMSIG(status);
    }
}

} // namespace

RunResult RunProgramAndWait(const std::vector<std::string>& argv, std::string_view workingDir,
                            const std::function<void()>& whileWaiting,
                            std::chrono::milliseconds interval) {
    RunOptions options;
    options.workingDir = std::string(workingDir);
    options.whileWaiting = whileWaiting;
    options.interval = interval;
    return RunProgramAndWait(argv, options);
}

RunResult RunProgramAndWait(const std::vector<std::string>& argv, const RunOptions& options) {
    const auto& whileWaiting = options.whileWaiting;
    const auto interval = options.interval;
    RunResult r;
    Spawned s = Spawn(argv, options.workingDir, false, options.passFds);
    if (s.pid < 0) {
        r.error = Reason(s.err);
        return r;
    }
    r.started = true;

    // A pidfd becomes readable when the child ends, so the wait sleeps in
    // poll between the callbacks instead of spinning.
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, s.pid, 0));
    // poll takes a negative timeout as no limit, which would stop the callbacks, and zero would
    // spin, so both become 1 ms.
    int timeout = static_cast<int>(interval.count() > 0 ? interval.count() : 1);
    for (;;) {
        int status = 0;
        pid_t done = waitpid(s.pid, &status, WNOHANG);
        if (done == s.pid) {
            Decode(status, r);
            break;
        }
        // A failed wait leaves started true and exitCode at -1, with the reason in error.
        if (done < 0 && errno != EINTR) {
            r.error = Reason(errno);
            break;
        }
        if (whileWaiting) whileWaiting();
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            // The result is not needed: after a timeout, an interruption or the child's end, the
            // next waitpid decides.
            poll(&p, 1, timeout);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeout));
        }
    }
    if (pidfd >= 0) close(pidfd);
    return r;
}

StartResult StartDetached(const std::vector<std::string>& argv, std::string_view workingDir) {
    StartResult r;
    Spawned s = Spawn(argv, workingDir, true);
    if (s.pid < 0) {
        r.error = Reason(s.err);
        return r;
    }
    r.started = true;
    r.pid = s.pid;
    std::thread([pid = s.pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return r;
}

std::string ProgramName(std::string_view windowsName) {
    std::string name(windowsName);
    // A bare ".exe" has four characters and stays whole, so the name never becomes empty here;
    // "FILTER.BAT" is cut from ten characters to six.
    if (name.size() > 4) {
        std::string ext =
            platform::text::LowerAscii(std::string_view(name).substr(name.size() - 4));
        if (ext == ".exe" || ext == ".bat") name.resize(name.size() - 4);
    }
    return name;
}

} // namespace platform::process
