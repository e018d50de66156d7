#include "platform/telephony/serial_port.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace platform::telephony {

namespace {

speed_t SpeedFor(int baud) {
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    default:
        return B115200;
    }
}

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : int(left.count());
}

} // namespace

SerialPort::SerialPort(SerialPort&& other) noexcept
    : fd_(other.fd_), baudRate_(other.baudRate_), found_(other.found_) {
    other.fd_ = -1;
}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        baudRate_ = other.baudRate_;
        found_ = other.found_;
        other.fd_ = -1;
    }
    return *this;
}

SerialPort::~SerialPort() {
    Close();
}

SerialPort::OpenResult SerialPort::Open(const std::string& path, int baudRate, std::string* error) {
    Close();
    auto fail = [&](OpenResult r, const char* what, int err) {
        if (error)
            *error = path + ": " + what + (err ? std::string(": ") + std::strerror(err) : "");
        return r;
    };
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        if (err == ENOENT || err == ENXIO || err == ENODEV)
            return fail(OpenResult::Missing, "cannot open", err);
        if (err == EBUSY) return fail(OpenResult::InUse, "in use", err);
        return fail(OpenResult::Failed, "cannot open", err);
    }
    if (!::isatty(fd)) {
        ::close(fd);
        return fail(OpenResult::NotTerminal, "not a serial device", 0);
    }
    // A program that set the device to exclusive use owns it; root's open
    // gets past that, so the setting is read back before anything is touched.
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
        ::close(fd);
        return fail(OpenResult::InUse, "in use", EBUSY);
    }
    // Other programs that talk to modems take the same advisory lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        return fail(err == EWOULDBLOCK ? OpenResult::InUse : OpenResult::Failed, "in use", err);
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        int err = errno;
        ::close(fd);
        return fail(OpenResult::Failed, "cannot read terminal settings", err);
    }
    const termios found = tio;
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD | HUPCL;
    tio.c_cflag &= ~CRTSCTS;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, SpeedFor(baudRate));
    ::cfsetospeed(&tio, SpeedFor(baudRate));
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        int err = errno;
        ::tcsetattr(fd, TCSANOW, &found); // a part may have been taken
        ::close(fd);
        return fail(OpenResult::Failed, "cannot set terminal settings", err);
    }
    ::tcflush(fd, TCIOFLUSH);
    fd_ = fd;
    baudRate_ = baudRate;
    found_ = found;
    SetDtr(true);
    return OpenResult::Ok;
}

void SerialPort::Close() {
    if (fd_ >= 0) {
        // The next program to use the device finds it as we found it. What
        // the modem sent and nobody read goes first: in a cooked, echoing
        // mode it would be echoed back to the modem.
        ::tcflush(fd_, TCIFLUSH);
        ::tcsetattr(fd_, TCSANOW, &found_);
        ::close(fd_); // closing releases the lock
        fd_ = -1;
    }
}

bool WriteAllFd(int fd, std::string_view data, int timeoutMs) {
    if (fd < 0) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n > 0) {
            data.remove_prefix(size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        pollfd p{fd, POLLOUT, 0};
        int left = RemainingMs(deadline);
        if (left == 0) return false;
        int r = ::poll(&p, 1, left);
        if (r < 0 && errno != EINTR) return false;
        if (r > 0 && (p.revents & (POLLERR | POLLNVAL))) return false;
    }
    return true;
}

long ReadSomeFd(int fd, char* buffer, unsigned long size, int timeoutMs) {
    if (fd < 0) return -1;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    if (r < 0) return errno == EINTR ? 0 : -1;
    if (r == 0) return 0;
    if (p.revents & POLLIN) {
        ssize_t n = ::read(fd, buffer, size);
        if (n > 0) return long(n);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
        return -1;
    }
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) ? -1 : 0;
}

bool SerialPort::WriteAll(std::string_view data, int timeoutMs) {
    return WriteAllFd(fd_, data, timeoutMs);
}

long SerialPort::ReadSome(char* buffer, unsigned long size, int timeoutMs) {
    return ReadSomeFd(fd_, buffer, size, timeoutMs);
}

void SerialPort::DiscardInput() {
    if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
}

void SerialPort::SetDtr(bool on) {
    if (fd_ < 0) return;
    int bits = TIOCM_DTR;
    if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) == 0) return;
    // No modem-control lines: a zero output speed is the terminal interface's
    // own way of saying "hang up"; restoring the speed raises DTR again.
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) return;
    ::cfsetospeed(&tio, on ? SpeedFor(baudRate_) : B0);
    ::tcsetattr(fd_, TCSANOW, &tio);
}

std::optional<bool> SerialPort::Carrier() const {
    if (fd_ < 0) return std::nullopt;
    int bits = 0;
    if (::ioctl(fd_, TIOCMGET, &bits) != 0) return std::nullopt;
    return (bits & TIOCM_CAR) != 0;
}

bool SerialPort::LooksLikeSerialDevice(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == EBUSY; // held exclusively by someone: it exists
    bool ok = ::isatty(fd) != 0;
    if (ok) {
        serial_struct ss{};
        // UART drivers create device nodes for empty slots; those report
        // an unknown port type. Other drivers do not answer this request.
        if (::ioctl(fd, TIOCGSERIAL, &ss) == 0 && ss.type == PORT_UNKNOWN) ok = false;
    }
    ::close(fd);
    return ok;
}

} // namespace platform::telephony
