/*
 * Runs a Python program on the master side of a pseudo-terminal and turns the lines it prints into
 * events that tests can wait for. The constructor opens the pair, passes the program the master
 * and two pipes, and returns once READY has come. WaitForEvent and Events then call ReadEvents
 * with mutex_ held; it collects lines into events_ and, at end of output, has Reap record the
 * ending in ended_. The destructor must close the control pipe before it waits, since that tells
 * the program to end.
 */
#include "testsupport/fakemodem/fake_modem.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace testsupport::fakemodem {

namespace {

void SetCloexec(int fd) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Escapes only the quote and the backslash, so the text must hold no line breaks or other control
// characters, which JSON does not allow raw in a string.
std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

FakeModem::FakeModem(const std::string& scriptJson, const std::string& sessionFile) {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    devicePath_ = ::ttyname(slave) ? ::ttyname(slave) : "";
    // Raw from the start, so nothing the fake modem writes is echoed back to it.
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    // The child must not inherit the slave. The master gets no such flag, because it has to stay
    // open across exec under the number passed as --fd.
    SetCloexec(slave);
    slaveFd_ = slave;

    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        ::close(master);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string fdText = std::to_string(master);
    std::string script = std::string(FAKEMODEM_DIR) + "/fakemodem.py";
    std::vector<std::string> args{"python3", script, "--fd", fdText, "--script", scriptJson};
    if (!sessionFile.empty()) {
        args.push_back("--session");
        args.push_back(sessionFile);
    }
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(master); // only the fake modem holds the master side now
    ::close(in[0]);
    ::close(out[1]);
    controlFd_ = in[1];
    eventsFd_ = out[0];
    // posix_spawnp returns the error number instead of setting errno.
    if (rc != 0)
        throw std::runtime_error(std::string("cannot start python3: ") + std::strerror(rc));
    pid_ = pid;
    // A loaded machine can take long to start Python; the wait ends on READY.
    if (auto started = WaitForEvent("READY"); !started)
        throw std::runtime_error(std::string("fake modem did not start: ") + started.message());
}

FakeModem::~FakeModem() {
    if (controlFd_ >= 0) ::close(controlFd_);
    if (pid_ > 0) {
        // The fake modem ends when its standard input closes; do not wait for ever.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerWaitMs);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            pollfd p{eventsFd_, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                char buffer[512];
                // Discarding output keeps a full pipe from blocking the program as it shuts down.
                // At end of output poll reports ready at once, so the 5 ms pause keeps this loop
                // from spinning.
                if (::read(eventsFd_, buffer, sizeof buffer) <= 0) ::poll(nullptr, 0, 5);
            }
        }
    }
    if (eventsFd_ >= 0) ::close(eventsFd_);
    if (slaveFd_ >= 0) ::close(slaveFd_);
}

// Makes at most one read, after waiting up to timeoutMs. Bytes after the last newline stay in
// pending_: "READY\nRX A" adds the event "READY" and keeps "RX A" until its newline comes.
void FakeModem::ReadEvents(int timeoutMs) {
    pollfd p{eventsFd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return;
    char buffer[4096];
    ssize_t n = ::read(eventsFd_, buffer, sizeof buffer);
    if (n <= 0) {
        Reap(); // the fake modem has gone; nothing more will come
        return;
    }
    pending_.append(buffer, size_t(n));
    size_t cut;
    while ((cut = pending_.find('\n')) != std::string::npos) {
        events_.push_back(pending_.substr(0, cut));
        pending_.erase(0, cut + 1);
    }
}

void FakeModem::Reap() {
    if (!ended_.empty()) return;
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) {
        // The system may reuse a reaped pid, so it is forgotten here and the destructor neither
        // waits for it nor kills it.
        pid_ = -1;
        if (WIFEXITED(status))
            ended_ = "exit status " + std::to_string(WEXITSTATUS(status));
        else if (WIFSIGNALED(status))
            ended_ = "killed by signal " + std::to_string(WTERMSIG(status));
        else
            ended_ = "status " + std::to_string(status);
    } else {
        ended_ = "closed its output";
    }
}

::testing::AssertionResult FakeModem::WaitForEvent(const std::string& prefix, int timeoutMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t checked = 0;
    for (;;) {
        // Events are checked before ended_, so one that came just before the program ended still
        // counts. The index carries over between rounds, so no event is compared twice.
        for (; checked < events_.size(); ++checked)
            if (events_[checked].rfind(prefix, 0) == 0) return ::testing::AssertionSuccess();
        if (!ended_.empty())
            return ::testing::AssertionFailure() << "the fake modem ended (" << ended_
                                                 << ") before the event \"" << prefix << "\"";
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        // Stopping here also keeps a negative timeout from poll, which would wait without limit.
        if (left <= 0)
            return ::testing::AssertionFailure() << "no event \"" << prefix << "\" from the fake "
                                                 << "modem within " << timeoutMs << " ms";
        ReadEvents(int(left));
    }
}

std::vector<std::string> FakeModem::Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    ReadEvents(0);
    return events_;
}

// Takes no lock itself: Events() locks mutex_, which is not recursive. "RX ATZ" comes back as
// "ATZ".
std::vector<std::string> FakeModem::Commands() {
    std::vector<std::string> commands;
    for (const auto& e : Events())
        if (e.rfind("RX ", 0) == 0) commands.push_back(e.substr(3));
    return commands;
}

std::string FakeModem::SessionFile(const std::string& name) {
    return std::string(FAKEMODEM_DIR) + "/sessions/" + name + ".py";
}

std::string FakeModem::DialScript(const std::vector<std::string>& dialReplies) {
    std::string replies;
    for (const auto& r : dialReplies) {
        if (!replies.empty()) replies += ",";
        // Each dial attempt gets its own list, so {"BUSY", ""} becomes ["BUSY"],[] inside the
        // outer brackets.
        replies += r.empty() ? "[]" : "[" + JsonString(r) + "]";
    }
    return R"({"rules": [{"match": "ATD", "replies": [)" + replies + R"(]}], "default": ["OK"]})";
}

} // namespace testsupport::fakemodem
