#include "platform/commlib/comm.h"

#include "platform/telephony/serial_port.h"

#include <algorithm>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace platform::commlib {

// ---- comm link ------------------------------------------------------------------

GFComWin32::GFComWin32(int handle, int inQueue, int outQueue, int /*flags*/)
    : readFd_(handle), writeFd_(handle), inQueue_(size_t(std::max(inQueue, 256))),
      outQueue_(size_t(std::max(outQueue, 256))) {}

GFComWin32::GFComWin32(Pair fds, int inQueue, int outQueue)
    : readFd_(fds.readFd), writeFd_(fds.writeFd), inQueue_(size_t(std::max(inQueue, 256))),
      outQueue_(size_t(std::max(outQueue, 256))) {}

GFComWin32::~GFComWin32() = default;

long GFComWin32::Read(char* buffer, size_t size, int timeoutMs) {
    return platform::telephony::ReadSomeFd(readFd_, buffer, size, timeoutMs);
}

bool GFComWin32::Write(std::string_view data, int timeoutMs) {
    return platform::telephony::WriteAllFd(writeFd_, data, timeoutMs);
}

void GFComWin32::Purge() {
    if (readFd_ >= 0) ::tcflush(readFd_, TCIFLUSH);
    if (writeFd_ >= 0) ::tcflush(writeFd_, TCOFLUSH);
}

bool GFComWin32::HungUp() const {
    if (readFd_ < 0) return true;
    pollfd p{readFd_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    // Data still waiting counts as the other side being there.
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLIN);
}

// ---- serial port ------------------------------------------------------------------

GFSerial::GFSerial(GFComWin32& link) : link_(link) {
    // Reading in large pieces keeps a fast line from costing one call per byte.
    buffer_.resize(std::max<size_t>(link.InQueue(), 16384));
}

GFSerial::~GFSerial() = default;

int GFSerial::PutString(const char* text, int length) {
    if (!text) text = "";
    if (length == -2) {
        std::string line(text);
        line += '\r';
        return PutBuffer(line);
    }
    if (length < 0) return PutBuffer(std::string_view(text));
    return PutBuffer(std::string_view(text, size_t(length)));
}

int GFSerial::PutBuffer(std::string_view data) {
    // In pieces of the output queue's size, each with the full time limit, so
    // a slow line is not taken for a stuck one.
    size_t piece = link_.OutQueue();
    while (!data.empty()) {
        size_t n = std::min(piece, data.size());
        if (!link_.Write(data.substr(0, n), writeTimeoutMs_)) return -1;
        data.remove_prefix(n);
    }
    return 0;
}

int GFSerial::Fill(int timeoutMs) {
    long n = link_.Read(buffer_.data(), buffer_.size(), timeoutMs);
    if (n < 0) return kHangUp;
    if (n == 0) return kTimeout;
    pos_ = 1;
    end_ = size_t(n);
    return static_cast<unsigned char>(buffer_[0]);
}

int GFSerial::PeekChar(int timeoutMs) {
    int c = GetChar(timeoutMs);
    if (c >= 0) --pos_;
    return c;
}

bool GFSerial::InputPending() {
    if (pos_ < end_) return true;
    return PeekChar(0) >= 0;
}

void GFSerial::ClearInput() {
    pos_ = end_ = 0;
    char scratch[4096];
    while (link_.Read(scratch, sizeof scratch, 0) > 0) {
    }
}

// ---- data format and line status ------------------------------------------------------

GFDataFormat::GFDataFormat(GFSerial& port) : port_(port) {}
GFDataFormat::~GFDataFormat() = default;

long GFDataFormat::BaudRate() const {
    termios tio{};
    if (::tcgetattr(port_.Link().ReadFd(), &tio) != 0) return 0;
    switch (::cfgetospeed(&tio)) {
    case B1200:
        return 1200;
    case B2400:
        return 2400;
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    case B230400:
        return 230400;
    case B460800:
        return 460800;
    default:
        return 0;
    }
}

GFLineStatus::GFLineStatus(GFSerial& port) : port_(port) {
    Status();
}
GFLineStatus::~GFLineStatus() = default;

void GFLineStatus::Status() {
    GFComWin32& link = port_.Link();
    int bits = 0;
    if (link.ReadFd() >= 0 && ::ioctl(link.ReadFd(), TIOCMGET, &bits) == 0) {
        carrier_ = (bits & TIOCM_CAR) ? 1 : 0;
        return;
    }
    carrier_ = link.HungUp() ? 0 : 1;
}

// ---- modem object ---------------------------------------------------------------------

GFModem::GFModem() = default;
GFModem::~GFModem() = default;

int GFModem::Attach(GFSerial* port, int /*flags*/) {
    port_ = port;
    return port ? 0 : -1;
}

int GFModem::ReadLine(char* buffer, int maximum, int timeoutMs) {
    if (!buffer) return -1;
    buffer[0] = '\0';
    if (!port_ || maximum < 0) return -1;
    int length = 0;
    bool any = false;
    while (length < maximum) {
        int c = port_->GetChar(timeoutMs);
        if (c == GFSerial::kHangUp) {
            buffer[length] = '\0';
            return any ? 0 : -1;
        }
        if (c == GFSerial::kTimeout) break;
        any = true;
        if (c == '\n') break;
        if (c == '\r') {
            // A CR LF pair is one line end.
            if (port_->PeekChar(0) == '\n') port_->GetChar(0);
            break;
        }
        buffer[length++] = char(c);
    }
    buffer[length] = '\0';
    return any ? 0 : 1;
}

} // namespace platform::commlib
