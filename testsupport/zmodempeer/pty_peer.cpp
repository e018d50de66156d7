/*
 * Runs a child program on raw pseudo-terminal or other descriptors and gives tests bounded control
 * over it, with helpers for test data. PtyPair owns the two descriptors, and a test passes one or
 * both to ChildProgram, which spawns the child and sends its standard error to a temporary file.
 * In ChildProgram, pid_ is above zero only while a child is still to be reaped; Wait, Signal and
 * the destructor rely on that. The error file lives as long as the ChildProgram object, so its
 * text must be read before then.
 */
#include "testsupport/zmodempeer/pty_peer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace testsupport::zmodempeer {

namespace {

void MakeRaw(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return;
    ::cfmakeraw(&tio);
    // A read returns as soon as one byte is there and otherwise blocks, with no timer.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &tio);
}

// Turns a waitpid status into one number: exit(3) gives 3, and death by SIGKILL (9) gives 137.
int DecodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

PtyPair::PtyPair() {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // Runs before any child can hold the slave side, so no byte passes through echo or line
    // editing first.
    MakeRaw(slave_);
}

PtyPair::~PtyPair() {
    CloseMaster();
    CloseSlave();
}

// May be called repeatedly: the -1 keeps a later call or the destructor from closing a descriptor
// number that has since been reused.
void PtyPair::CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

void PtyPair::CloseSlave() {
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
}

ChildProgram::ChildProgram(const std::vector<std::string>& argv, const std::string& workDir,
                           int stdioFd) {
    Start(argv, workDir, stdioFd, stdioFd);
}

ChildProgram::ChildProgram(const std::vector<std::string>& argv, const std::string& workDir,
                           int inFd, int outFd) {
    Start(argv, workDir, inFd, outFd);
}

void ChildProgram::Start(const std::vector<std::string>& argv, const std::string& workDir, int inFd,
                         int outFd) {
    // mkostemp replaces the X characters in place, so pattern holds the real path only after the
    // call.
    char pattern[] = "/tmp/child-stderr-XXXXXX";
    int errFd = ::mkostemp(pattern, O_CLOEXEC);
    if (errFd < 0) throw std::runtime_error("cannot make a file for standard error");
    errorPath_ = pattern;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copies, so the child keeps 0, 1 and 2 while the
    // close-on-exec originals vanish at exec.
    posix_spawn_file_actions_adddup2(&actions, inFd, 0);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own session, so the pseudo-terminal can become its controlling
    // terminal without touching ours.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    // posix_spawnp wants writable char pointers. They point into args, so args must stay unchanged
    // until the call returns.
    std::vector<std::string> args = argv;
    std::vector<char*> raw;
    for (auto& a : args)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, raw[0], &actions, &attr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(errFd);
    // posix_spawnp returns the error number itself, so rc is used here and not errno.
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    pid_ = pid;
}

// waitpid after the kill reaps the child, so no zombie outlives the object.
ChildProgram::~ChildProgram() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (!errorPath_.empty()) ::unlink(errorPath_.c_str());
}

// Reaps the child at most once; later calls return the stored status_, which stays -1 after a
// timeout.
int ChildProgram::Wait(int timeoutMs) {
    if (pid_ <= 0) return status_;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A process descriptor turns readable when the child ends, so poll wakes at once. When the
    // kernel has none, the value is negative and the loop below polls in steps.
    int pidfd = int(::syscall(SYS_pidfd_open, pid_, 0));
    for (;;) {
        int status = 0;
        // Checked before the deadline, so a child that has already ended gives its status even
        // with a timeout of 0.
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            if (pidfd >= 0) ::close(pidfd);
            pid_ = -1;
            status_ = DecodeStatus(status);
            return status_;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) break;
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            ::poll(&p, 1, int(left));
        } else {
            // No process descriptors: look again in small steps until the limit.
            pollfd none{-1, 0, 0};
            ::poll(&none, 0, int(std::min<long long>(left, 20)));
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // The status collected after the kill is dropped, so a timeout reads as -1 and not as 137.
    pid_ = -1;
    status_ = -1;
    return -1;
}

void ChildProgram::Signal(int signal) {
    // The guard matters beyond a finished child: kill with pid -1 would signal every process we
    // may signal.
    if (pid_ > 0) ::kill(pid_, signal);
}

std::string ChildProgram::ErrorOutput() const {
    return common::ReadWholeFile(errorPath_);
}

std::vector<std::string> ScriptedZmodemPeer(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"python3", std::string(ZMODEMPEER_DIR) + "/zmodem_peer.py"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::string WriteRandomFile(const std::string& path, size_t size, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::string data(size, '\0');
    // Each step fills 8 bytes and the last one only what is left: size 10 copies 8 bytes at 0 and
    // 2 bytes at 8.
    for (size_t i = 0; i < size; i += 8) {
        uint64_t word = gen();
        std::memcpy(data.data() + i, &word, std::min<size_t>(8, size - i));
    }
    // The temporary stream closes at the end of this statement, so the file is flushed before the
    // function returns.
    std::ofstream(path, std::ios::binary).write(data.data(), std::streamsize(data.size()));
    return data;
}

std::vector<std::string> ListDirectory(const std::string& dir) {
    std::vector<std::string> names;
    // With the error code, a directory that cannot be opened gives an empty list instead of an
    // exception.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace testsupport::zmodempeer
