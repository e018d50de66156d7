#include "platform/commlib/comm.h"

#include "platform/telephony/serial_port.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace platform::commlib {

// ---- comm link ------------------------------------------------------------------

namespace {

// Sets O_NONBLOCK on `fd`; true when this call set it (it was blocking).
bool MakeNonBlocking(int fd) {
    if (fd < 0) return false;
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_NONBLOCK)) return false;
    return ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

void MakeBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

} // namespace

GFComWin32::GFComWin32(int handle, int inQueue, int outQueue, int /*flags*/)
    : GFComWin32(Pair{handle, handle}, inQueue, outQueue) {}

GFComWin32::GFComWin32(Pair fds, int inQueue, int outQueue)
    : readFd_(fds.readFd), writeFd_(fds.writeFd), inQueue_(size_t(std::max(inQueue, 256))),
      outQueue_(size_t(std::max(outQueue, 256))) {
    // Both are looked at before either changes: the two may share one open
    // file (a terminal on standard input and output), whose mode is one.
    madeReadNonBlocking_ = MakeNonBlocking(readFd_);
    madeWriteNonBlocking_ = MakeNonBlocking(writeFd_);
}

GFComWin32::~GFComWin32() {
    if (madeWriteNonBlocking_) MakeBlocking(writeFd_);
    if (madeReadNonBlocking_) MakeBlocking(readFd_);
}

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
    // A terminal that was hung up reports an error (and reads as ended).
    if (p.revents & (POLLERR | POLLNVAL)) return true;
    // Data still waiting counts as the other side being there.
    return (p.revents & POLLHUP) && !(p.revents & POLLIN);
}

int GFComWin32::Carrier() const {
    if (!assumeCarrier_ && readFd_ >= 0) {
        int bits = 0;
        if (::ioctl(readFd_, TIOCMGET, &bits) == 0) return (bits & TIOCM_CAR) ? 1 : 0;
    }
    return HungUp() ? 0 : 1;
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
    carrier_ = port_.Link().Carrier();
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
        if (c == '\n' && afterCr_ && !any) {
            // The LF of the last line's CR LF, which came in a later read: it
            // ends no line of its own.
            afterCr_ = false;
            continue;
        }
        afterCr_ = false;
        any = true;
        if (c == '\n') break;
        if (c == '\r') {
            // A CR LF pair is one line end, also when the LF is still on its way.
            int next = port_->PeekChar(0);
            if (next == '\n')
                port_->GetChar(0);
            else if (next < 0)
                afterCr_ = true;
            break;
        }
        buffer[length++] = char(c);
    }
    buffer[length] = '\0';
    // Silence is an empty text like a bare line end: the host dialogues count
    // such reads to tell a silent host from one that is still talking.
    return 0;
}

} // namespace platform::commlib
