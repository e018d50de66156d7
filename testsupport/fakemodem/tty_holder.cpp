/*
 * Forks a child that holds a terminal device for as long as a control pipe stays open. The child
 * sets the device to cooked mode, takes the hold and reports one byte, 'H' or 'F', on a second
 * pipe, which the constructor waits for. After that it copies what Write sends through the control
 * pipe to the device, until the destructor closes the pipe and waits for the child.
 */
#include "testsupport/fakemodem/tty_holder.h"

#include "testsupport/common/peer_wait.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport::fakemodem {

namespace {

// The child's whole life; only async-signal-safe calls, as it runs after fork.
[[noreturn]] void HoldInChild(const char* path, TtyHold hold, int control, int ready) {
    // Descriptors the test process had open stay with it: a copy here would
    // keep another holder's pipe, or a pseudo-terminal, open behind its back.
    int low = control < ready ? control : ready, high = control < ready ? ready : control;
    ::close_range(3, unsigned(low) - 1, 0);
    ::close_range(unsigned(low) + 1, unsigned(high) - 1, 0);
    ::close_range(unsigned(high) + 1, ~0u, 0);
    int fd = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    bool held = fd >= 0 && SetCooked9600(fd);
    if (held) {
        // LOCK_NB makes a lock held elsewhere fail at once, so the child reports 'F' instead of
        // hanging.
        held = hold == TtyHold::Flock ? ::flock(fd, LOCK_EX | LOCK_NB) == 0
                                      : ::ioctl(fd, TIOCEXCL) == 0;
    }
    char state = held ? 'H' : 'F';
    (void)!::write(ready, &state, 1);
    ::close(ready);
    if (!held) ::_exit(1);
    char buffer[256];
    for (;;) {
        ssize_t n = ::read(control, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // A terminal may accept fewer bytes than offered, so the rest is sent in further rounds.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(fd, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) ::_exit(2);
            done += w;
        }
    }
    // Exclusive mode belongs to the terminal, not to this descriptor, and would outlast the child
    // while another process keeps the device open. A flock needs no such step, as it goes when its
    // descriptor closes.
    if (hold == TtyHold::Exclusive) ::ioctl(fd, TIOCNXCL);
    ::_exit(0);
}

} // namespace

bool SetCooked9600(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return false;
    tio.c_iflag |= ICRNL | IXON;
    tio.c_oflag |= OPOST | ONLCR;
    tio.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN;
    tio.c_cflag |= CREAD;
    // These two matter only once a program turns ICANON off: a read then waits for at least one
    // byte, with no timer.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, B9600) != 0 || ::cfsetospeed(&tio, B9600) != 0) return false;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

std::string TerminalSettingsText(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return {};
    char text[128];
    std::snprintf(text, sizeof text,
                  "iflag=%#o oflag=%#o cflag=%#o lflag=%#o line=%u ispeed=%u "
                  "ospeed=%u cc=",
                  unsigned(tio.c_iflag), unsigned(tio.c_oflag), unsigned(tio.c_cflag),
                  unsigned(tio.c_lflag), unsigned(tio.c_line), unsigned(::cfgetispeed(&tio)),
                  unsigned(::cfgetospeed(&tio)));
    std::string out = text;
    for (cc_t c : tio.c_cc) {
        std::snprintf(text, sizeof text, "%02x", unsigned(c));
        out += text;
    }
    return out;
}

TtyHolder::TtyHolder(const std::string& path, TtyHold hold) {
    int control[2], ready[2];
    if (::pipe2(control, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        ::close(control[0]);
        ::close(control[1]);
        throw std::runtime_error("pipe failed");
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(control[1]);
        ::close(ready[0]);
        // Does not return, so the child never runs the parent's code below.
        HoldInChild(path.c_str(), hold, control[0], ready[1]);
    }
    ::close(control[0]);
    ::close(ready[1]);
    controlFd_ = control[1];
    if (pid < 0) {
        ::close(ready[0]);
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    pid_ = pid;
    // A child that dies without reporting also wakes this poll: its end of the pipe closes, the
    // read returns 0 and the hold counts as failed. That works because the parent has closed its
    // own copy of the write end.
    pollfd p{ready[0], POLLIN, 0};
    char state = 0;
    bool held =
        ::poll(&p, 1, common::kPeerWaitMs) > 0 && ::read(ready[0], &state, 1) == 1 && state == 'H';
    ::close(ready[0]);
    if (!held) throw std::runtime_error("the holding process could not hold " + path);
}

TtyHolder::~TtyHolder() {
    if (controlFd_ >= 0) ::close(controlFd_); // the child ends on end of input
    if (pid_ > 0) {
        int status = 0;
        // Waiting for the exit means the hold is gone when the destructor returns; a signal only
        // restarts the wait.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

// Returns once the pipe has taken the text, which can be before the child has written it to the
// device.
void TtyHolder::Write(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(controlFd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("the holding process has gone");
        done += size_t(n);
    }
}

} // namespace testsupport::fakemodem
